// Team moves a human orders his team to make (state group 8): the line
// stepping up to just beyond the opponents' most advanced player, the run
// into the far corner, the overlapping run up the ball's wing, and the
// press of two midfielders or forwards on the opponent with the ball. A
// start chooses the members; the team update keeps the move going and each
// member's state steers him and ends his part.
#pragma once
#include <cstdint>

struct PlayerContext;

enum : int32_t { TEAMMOVE_NONE = 0, TEAMMOVE_STEPUP = 1, TEAMMOVE_FARRUN = 2, TEAMMOVE_OVERLAP = 3, TEAMMOVE_PRESS = 4 };
enum : int32_t { STATE_STEPUP = 1024, STATE_FARRUN = 1025, STATE_OVERLAP = 1026, STATE_MOVEPRESS = 1027 };
constexpr int32_t STEPUP_MAXPLAYERS = 6;
constexpr int32_t STEPUP_MAXTICKS = 360;
constexpr int32_t PRESS_SEPARATION = 114;

void aistartlinestep(int team);
void aistartfarrun(int team);
void aistartoverlap(int team);
void aistartpress(int team);
void aiupdateteammove(int team);
void aiendteammove(int team);
void aiclearmovemembers(int team);
void aichoosepressers(int team, PlayerContext* opponent);

int aimovestepup(PlayerContext* player);
int aimovefarrun(PlayerContext* player);
int aimoveoverlap(PlayerContext* player);
int aimovepress(PlayerContext* player);
