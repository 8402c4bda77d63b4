// The goalkeeper: his own per-step update, the planning his state handlers
// lean on (is the shot going in, which save and when, whether to come out to
// an attacker or claim a cross, how quickly he reacts) and his states,
// group 5 of the state machine (640..687).
//
// Plans are kept per team and reused for as long as the ball's flight is the
// same (its launchcount), so a plan is made once per kick.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;
struct MatchTeamBlock;

struct KeeperPointPlan {
    int32_t serial;          // launchcount when made, -1 none
    int32_t deadline;        // match tick
    PitchVector point;
    PlayerContext* ballplayer;
    int32_t evaltick;        // last evaluation
    int32_t valid;
};

struct KeeperRushPlan {
    KeeperPointPlan plan;
    int32_t anim;            // 215 or 196
    int32_t meetearly;
    PitchVector from;        // the keeper's position when planned
};

// A catch's start point as last worked out from the animation's probes,
// with what it was worked out from: a flight's crossing point and the ball's
// velocity there stay the same from step to step while the keeper closes in,
// and the probes are the dearest part of a catch plan.
struct KeeperCatchStart {
    const void* anim;        // the animation's record, null: nothing kept
    const void* data;        // and the motion data bound to it then
    int32_t heading;         // its added heading then
    int32_t turn;            // the keeper-turn option then
    PitchVector point;       // the crossing point
    int32_t vx, vz;          // the ball's velocity there
    PitchVector start;
};

// The crossing of a catch row's hand height that a walk of the flight's path
// found, kept while the ball has not reached it; or that the walk found none,
// kept while the ball and the entries added since stay on the same side.
struct KeeperCrossing {
    int32_t launch;          // the flight: its launch count, -1 none
    int32_t launchtick;      // and its launch tick
    int32_t height;
    int32_t tick;            // the flight step of the crossing's point; with none, the first not yet seen
    int32_t passed;          // that of a rising crossing passed over first, -1 none
    PitchVector point;
    int32_t none;            // the walk met no crossing: the ball and the path on one side
    int32_t below;           // with none: that side is below the height
};

struct KeeperCatchPlan {
    PitchVector start;
    int32_t serial;
    int32_t deadline;
    PitchVector contact;
    int32_t used;
    int32_t valid;
    PlayerContext* ballplayer;
    KeeperCatchStart kept;
    KeeperCrossing crossing;
};

struct KeeperPlans {
    // The save plan.
    int32_t divestate;       // the chosen dive, -1 none
    int32_t cell;            // the planned goal cell 1..9 (a penalty's), -1 none
    int32_t reaction;        // the reaction delay of the last dive choice, frames
    int32_t saveserial;      // the flight a save move of his has dealt with
    int32_t saveflag;
    int32_t lastcell;        // the goal-mouth cell (3 x 5) of his last save that ended an attack
    KeeperPointPlan cross;
    KeeperRushPlan rush;
    KeeperPointPlan block;
    KeeperPointPlan intercept;
    KeeperCatchPlan catches[4];
    int32_t blockstale;
    int32_t replan;
    int32_t nosave;
    int32_t norush;
    int32_t holding;         // set while he holds the ball and has walked it
    int32_t diveflags[2];
};

// The team's planning record (team 0 or 1).
KeeperPlans& keeperplans(int team);
void clearkeeperplans();
// What the commentary reads of a team's keeper: the goal-mouth cell (1..15,
// -1 none this period) of his last save that ended an attack, stored before
// the save is reported, and the shots he has stopped in the match.
int32_t aigetsavemove(int team);
int32_t aigetsavetally(int team);

// --- update and planning ------------------------------------------------------
void updatekeeper(PlayerContext* keeper);
void passcontroltonearest(PlayerContext* keeper);
void clampholdpoint(const PlayerContext* keeper, PitchVector* point);
int32_t randomgoalkicktarget(const PlayerContext* keeper, PitchVector* out);
void keeperlost(PlayerContext* keeper);
void keeperrecover(PlayerContext* keeper);
void keeperresetposition(PlayerContext* keeper);
int isshotcontested(PlayerContext* keeper);
int plansave(PlayerContext* keeper, int32_t* state);
int32_t choosedive(PlayerContext* keeper, const PitchVector* point, int32_t time);
int plandivestart(PlayerContext* keeper, int32_t state, PitchVector* start, int32_t* time, PitchVector* point,
                  int32_t* anim);
int planrush(PlayerContext* keeper, PitchVector* point, int32_t* time);
int plancross(PlayerContext* keeper, PitchVector* point, int32_t* time);
int plancatch(PlayerContext* keeper, int32_t state, PitchVector* start, PitchVector* point, int32_t* time);
// plancatch in two parts, for a keeper who asks every row in turn: the
// checks that are the same for every row (0: no row plans; they first mark
// the plans used when a re-plan is due), then one row's own planning.
int catchplansopen(PlayerContext* keeper);
int plancatchrow(PlayerContext* keeper, int32_t state, PitchVector* start, PitchVector* point, int32_t* time);
int planparry(PlayerContext* keeper, PitchVector* point, int32_t* time);
int isshotongoal(const PlayerContext* keeper);
int isgoingout(const PlayerContext* keeper);
int stepintest(const PlayerContext* keeper);
void keeperbodycheck(PlayerContext* keeper);
int beforewoodwork(int32_t time);
int32_t catcherror(const PlayerContext* keeper);
int32_t reactiondelay(const PlayerContext* keeper);
int32_t savecell(int32_t cell);
int32_t humansavechoice(const PlayerContext* keeper);
int ispathgoalward(const PlayerContext* keeper);
int meetpoint(const PlayerContext* keeper, PitchVector* point, int32_t* time);
PlayerContext* chooseopponent(MatchTeamBlock* block);

// --- the goalkeeper's states (group 5) -----------------------------------------
int aikeeperguard(PlayerContext* keeper);     // 640
int aikeeperhold(PlayerContext* keeper);      // 641
int aikeeperstepin(PlayerContext* keeper);    // 642
int aikeeperpenalty(PlayerContext* keeper);   // 643
int aikeeperblock(PlayerContext* keeper);     // 644
int aikeeperclaim(PlayerContext* keeper);     // 645
int aikeepersmother(PlayerContext* keeper);   // 646
int aikeeperrush(PlayerContext* keeper);      // 647
int aikeepercatch(PlayerContext* keeper);     // 648..651
int aikeeperdive(PlayerContext* keeper);      // 652..687
void aikeeperposition(const PlayerContext* keeper, PitchVector* point);
int aiballwideinarea(const PlayerContext* keeper);
int aikeeperreachpoint(const PlayerContext* keeper, const PitchVector* to, const PitchVector* ball, int32_t reach,
                       PitchVector* point, int32_t* heading);
void aikeepercontact(PlayerContext* keeper, int* past, int* taken, int* ended);
void aikeeperafter(PlayerContext* keeper, int* release, int* caught, int* playon);
void aikeeperdeflect(PlayerContext* keeper);
int32_t aikeeperfollowup(int32_t ended, int32_t fallback);
// The distribution's kick choice, written by the human controls (codes 74..80).
extern int32_t aikeeperkickchoice;
// The holding record of both keepers and the kick choice, cleared with the plans.
void clearkeeperholding();
