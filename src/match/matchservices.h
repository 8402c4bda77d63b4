// The one way the simulation reaches the match's commentary and sounds: a
// table of the calls it makes to them. The game runs with its own table;
// the headless runner installs the null table, which does nothing but the
// one random draw the commentary's set-up makes, so that both make the same
// draws and play the same match. The simulation's own functions (the board
// test, the ground distance, the random word, the venue points) are not
// services: both paths run them.
#pragma once
#include <cstdint>

struct PitchVector;
struct PlayerContext;

struct MatchServices {
    void (*cmtinitsim)();
    void (*cmtresetplay)();
    void (*cmtupdate)();
    void (*cmtoutofplay)();
    void (*cmtposthit)(int32_t vz, int32_t sound);
    void (*cmtbarhit)(int32_t vz, int32_t sound);
    void (*cmtplaysfxat)(const PitchVector* point, int32_t sound);
    void (*cmtbouncesound)();
    void (*cmtnoteaction)(PlayerContext* player, int32_t action);
    void (*cmtnoteholder)(PlayerContext* player);
    void (*cmtsetplayflag)();
    void (*cmtsaykick)(PlayerContext* player);
    void (*cmtsayaddedtime)(int32_t seconds);
    void (*cmtcrowdgoal)(int32_t team);
    void (*cmtcrowdreaction)(int32_t reaction);
    void (*cmtsaytaker)(PlayerContext* player);
    void (*cmtnotewall)(PlayerContext* player);
    void (*cmtclearhistory)();
    void (*cmtcrowdcheer)();
    void (*cmtcrowdkickoff)();
    void (*cmtkicksound)(PlayerContext* player);
    void (*cmtnotestrike)(PlayerContext* player, int32_t touchkind);
    void (*cmtnoteteamevent)(PlayerContext* player);
    void (*cmtperiodstart)();
    void (*cmtplaysfx)(int32_t sound, int32_t argument);
    void (*cmtqueuesfx)(int32_t sound);
    void (*cmtsayoffside)(PlayerContext* player);
    void (*cmtsaystoppage)(PlayerContext* keeper);
    void (*cmtschedulefollowup)(PlayerContext* player);
    void (*cmtsetsecondcaution)(int32_t flag);
    // The challenges' commentary and contact sounds.
    void (*cmtchallengestart)(PlayerContext* player);
    void (*cmtchallengeend)(PlayerContext* challenger, int32_t won, PlayerContext* opponent, int32_t fell);
    void (*cmtchallengemark)();
    void (*cmtcontactthud)(const PitchVector* position);
    void (*cmtcontactsounds)(const PitchVector* position);
    void (*cmtcrowdfoulreact)();
    void (*cmtsetplaycode)(int32_t code);
    // The goalkeeper's saves: the crowd's reaction to one, the commentary on
    // a save by its outcome class, on a smother and on a rush's grab.
    void (*cmtcrowdreactkeeper)();
    void (*cmtkeeperaction)(PlayerContext* keeper, int32_t outcome);
    void (*cmtkeepersmother)(PlayerContext* keeper);
    void (*cmtkeepercatch)(PlayerContext* keeper);
};

extern const MatchServices gamematchservices;
extern const MatchServices nullmatchservices;
// The table in use; the game's unless one was installed.
extern const MatchServices* aiservices;
// Installs a table; null puts the game's back.
void aisetservices(const MatchServices* services);
