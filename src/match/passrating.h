// Pass and shot option rating. A computer player about to kick does not
// search: he rates a pass to every team-mate and five shots across the goal
// mouth, and the on-ball decisions pick among the ratings with thresholds and
// draws. A rating is about 0..150: a safety or chance figure (0..100) times a
// direction figure (0..120) over 100, plus positional bonuses by the team's
// tactic and style and the player's skills.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;
struct MatchTeamBlock;

struct PassOption {
    int32_t kind;        // 0 forward, 1 square, 2 back
    PitchVector target;
    int32_t lift;        // 0 a ground pass
    int32_t safety;      // 0..100
    int32_t dirfactor;
    int32_t posvalue;
    int32_t kindbonus;
    int32_t score;       // 0: not possible
};

// Indices into the options: the best score, and the best among strong
// passes (position and kind value above 140).
struct PassChoice {
    int32_t best;
    int32_t clean;
};

struct ShotOption {
    int32_t unused;
    PitchVector target;
    int32_t lift;        // -1 the kick's own choice, 0 a low drive, else a chip
    int32_t chance;      // 0..100; 0 blocked
    int32_t dirfactor;
    int32_t rangefactor;
    int32_t anglefactor;
    int32_t score;
};

constexpr int SHOTOPTIONS = 5;

// The opponents as the player on the ball sees them while he decides. Nobody
// moves meanwhile, so the blockers, his passes and his shots all read the
// same few figures: each is read from his team's tables (or measured) the
// first time it is asked, and kept. Indices follow the other team's list of
// players on the pitch. Valid only while nobody moves.
class OpponentView {
public:
    static constexpr int PLAYERS = 11;   // a team's players on the pitch, at most
    explicit OpponentView(PlayerContext* player);
    PlayerContext* const player;
    uint32_t count() const { return n; }
    const PlayerContext* opponent(uint32_t i) const { return who[i]; }
    // His distance and heading to opponent i, as his team's tables have them.
    int32_t distance(uint32_t i) { return ((known[DISTANCE] >> i) & 1) ? dist[i] : filldistance(i); }
    int32_t heading(uint32_t i) { return ((known[HEADING] >> i) & 1) ? head[i] : fillheading(i); }
    // The half-angle of a lane of a pass, 96 wide, at opponent i's distance.
    int32_t lanecone(uint32_t i) { return ((known[CONE] >> i) & 1) ? cone[i] : fillcone(i); }
    // The nearest opponent to a point as aifindnearest(point, nullptr,
    // opponents, SEARCH_NOKEY) finds him: the grounded and the excluded
    // skipped, the first of equals, nobody 65535 or more away.
    const PlayerContext* nearest(const PitchVector* point) const;

private:
    enum { DISTANCE, HEADING, CONE, FIGURES };
    int32_t filldistance(uint32_t i);
    int32_t fillheading(uint32_t i);
    int32_t fillcone(uint32_t i);
    static constexpr int LANES = 12;     // PLAYERS in whole four-lane vectors
    static_assert(LANES % 4 == 0 && LANES >= PLAYERS);
    uint32_t n;
    const PlayerContext* who[PLAYERS];
    // Where the nearest search sees them; far away for those it skips and
    // for the lanes beyond the last.
    alignas(16) int32_t x[LANES];
    alignas(16) int32_t z[LANES];
    int32_t dist[PLAYERS], head[PLAYERS], cone[PLAYERS];
    uint32_t known[FIGURES];
};

// Skill tables, by a skill 0..19.
extern const int32_t goodanglevalue[20];
extern const int32_t pooranglevalue[20];
extern const int32_t shotrange[20];
extern const int32_t shoterror[20];
// The arcsine table: entry i is asin(i / 512) in 1024ths of a turn.
extern const uint8_t ASINTABLE[512];

// Zones of a point for a team (side s attacks away from the goal it defends).
bool inattackinghalf(int32_t z, int32_t side);
bool inattackingthird(int32_t z, int32_t side);
bool inownthird(int32_t z, int32_t side);
bool inopponentsbox(const PitchVector* pos, int32_t side);
// The heading to the goal a team attacks, and the z of its goal line.
int32_t attackheading(int32_t side);
int32_t attackline(int32_t side);
// Two headings' difference folded into 0..512.
int32_t headingangle(int32_t a, int32_t b);
// A skill of the player's match record, 0..19 (0 without a record).
int32_t playerskill(const PlayerContext* p, int skill);
// Skill 10, his ball control: how long he keeps dribbling, how well he takes
// the ball and keeps it in a challenge. The one reading of it.
int32_t dribbleskill(const PlayerContext* p);
// Skill 7 of his record: how near he lets a challenger come before he must
// decide, and how far off a presser stands from him.
int32_t holdskill(const PlayerContext* p);

int32_t aiasin(int32_t ratio);
int32_t aiacos(int32_t ratio);
int32_t zoneangle(int32_t radius, int32_t distance);

void airatepasses(PlayerContext* passer, PassOption* options, PassChoice* bykind, PassChoice* overall);
void airatepasses(OpponentView& view, PassOption* options, PassChoice* bykind, PassChoice* overall);
void airatepass(PlayerContext* passer, PlayerContext* receiver, const PitchVector* target, int32_t good, int32_t poor,
                int32_t goalheading, PassOption* option, TargetVector* range);
int32_t aipasskind(const PlayerContext* passer, int32_t x, int32_t angle, int32_t depth, int32_t distance);
int32_t aipasssafety(PlayerContext* passer, PlayerContext* receiver, const PitchVector* target,
                     const TargetVector* range, int32_t* lift);
int32_t aikickdirfactor(const PlayerContext* player, int32_t heading, int32_t good, int32_t poor);
int32_t aishotdirfactor(const PlayerContext* player, int32_t heading, int32_t good, int32_t poor);
int32_t aipassposvalue(const PlayerContext* passer, const PlayerContext* receiver, int32_t distance, int32_t lift);
int32_t aipasskindbonus(const PlayerContext* passer, const PlayerContext* receiver, int32_t kind);
int32_t aitimetoreach(const PlayerContext* player, const PitchVector* point);
int32_t aiballtime(int32_t distance, int ground);
int32_t ailoftsafety(int32_t receiver, int32_t opponent, int32_t ball);
int32_t aigroundsafety(int32_t margin, int ownthird);

int32_t airateshots(PlayerContext* shooter, ShotOption* options);
int32_t airateshots(OpponentView& view, ShotOption* options);
int32_t aishotchance(PlayerContext* shooter, PitchVector* target, int32_t* lift, const TargetVector* range);
int32_t aishotrangefactor(const PlayerContext* shooter, int32_t distance, int32_t lift);
int32_t aishotanglefactor(const PlayerContext* shooter);
int aicanshootfirst(const PlayerContext* shooter, const PlayerContext* opponent, int32_t heading);
int32_t aikeeperbeatfactor(int32_t angle, int32_t body, int32_t reach);
