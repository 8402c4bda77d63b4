// The ball. There is one, and its flight is not integrated as the match
// runs: whenever it is struck or placed its whole path is simulated ahead,
// tick by tick, into a ring of 180 predicted positions (three seconds at 60
// ticks a second), and the real ball then walks that ring one entry a tick.
// Every decision about the ball (where it lands, when it can be reached, how
// high it goes) reads the ring. The simulation's contact pass marks in each
// entry what the real ball will meet there (bounces, goal, woodwork, nets,
// the lines), and the walk acts on those marks when it reaches them.
//
// Positions are pitch units (x across, y the height of the ball's lowest
// point, z along), whole or 16.16 as stated; velocities are units per tick
// (16.16); a tick is 1/60 s. Everything is integer so that linked machines
// fly the same ball.
#pragma once
#include <cstdint>
#include "match/fixmath.h"
#include "match/formation.h"

struct PlayerContext;

constexpr int32_t PATHSLOTS = 180;

// Event flags of a path entry.
enum : uint32_t {
    PATH_OUT = 1u << 4,           // left the pitch
    PATH_GOAL = 1u << 5,
    PATH_BOUNCE = 1u << 6,        // ground bounce
    PATH_PENALTYAREA = 1u << 7,
    PATH_GOALAREA = 1u << 8,
    PATH_DESCENDING = 1u << 9,    // y velocity <= 0
    PATH_HIGHCROSS = 1u << 10,    // crossed height 142
    PATH_LOWCROSS = 1u << 11,     // crossed height 85
    PATH_POST = 1u << 12,
    PATH_BAR = 1u << 13,
    PATH_NETPARTS = 0xFFu << 16,  // the goal or net part touched, one bit per part 1..8
    PATH_INGOAL = 1u << 24,
    PATH_APEX = 1u << 25,
    PATH_ROLLING = 1u << 26,
};

struct PathEntry {
    int32_t x, y, z;   // 16.16
    uint32_t flags;    // PATH_*
};

// The extremes of the entries ahead on the path (16.16), each with the slot
// of the latest entry that has it: kept as entries are simulated, so that a
// search for a height or a line that nothing ahead reaches ends at once.
// Walking past that entry forgets the extreme until it is next asked for.
enum : int { EXTREME_HIGHESTY, EXTREME_LARGESTZ, EXTREME_SMALLESTZ, EXTREMES };
struct PathExtremes {
    int32_t value[EXTREMES];
    int16_t slot[EXTREMES];
    uint8_t known;      // a bit per extreme
};

// The flight's stamps: the flight step of an event, -1 until it happens.
enum : int {
    STAMP_XTURN,        // x velocity changed sign
    STAMP_ZTURN,
    STAMP_REST,         // came to rest (the latest resting step)
    STAMP_SPARE,
    STAMP_BOUNCE,       // first bounce
    STAMP_OUT,          // left the pitch
    STAMP_GOAL,
    STAMP_NETHOOK,      // met the stadium's boundary
    STAMP_WOODWORK,
    STAMP_PENALTYAREA,
    STAMP_GOALAREA,
    STAMP_ROLLING,      // first rolling step
    STAMPCOUNT
};

// A flight's path flag: its newest entry began and ended lying still, so the
// next simulated tick has its flags (stillflags) and need not be worked out.
constexpr uint8_t FLIGHT_COPYSTILL = 4;

struct BallFlight {
    PathEntry ring[PATHSLOTS];
    int32_t start;          // slot of the next entry the real ball walks to
    int32_t head;           // slot of the newest simulated entry, -1 none
    int32_t free;           // slots not yet simulated
    int32_t count;          // entries simulated and not yet walked
    int32_t launchtick;     // match tick of the launch
    int32_t step;           // entries simulated since the launch: the number of the next one
    int32_t netcountdown;
    int32_t contactstate;   // 0 free, 1 counting down after the net let go, 2 held by the goal
    int32_t netpart;        // 1..8 in state 2
    PitchVector launchposition, launchvelocity;
    int32_t launchspin;
    PitchVector restpoint, contactfrom;
    PitchVector simvelocity, simposition, simprevious;
    int32_t simspin;
    int16_t stamps[STAMPCOUNT];
    int16_t apexcount, bouncecount, highcrosscount, lowcrosscount;
    int16_t apexsteps[12];
    int16_t bouncesteps[12];
    int16_t highcrosssteps[8], lowcrosssteps[8];
    uint8_t pathflags;      // bit 0: the path ends at rest; FLIGHT_COPYSTILL
    uint32_t stillflags;    // the flags of the newest entry, a tick that began and ended lying still
    PathExtremes extremes;
};

// Ball flags.
enum : uint8_t {
    BALL_OUTOFPLAY = 1u << 0,
    BALL_GOALNOTED = 1u << 1,
    BALL_OWNSIDE = 1u << 2,
    BALL_SAVED = 1u << 3,       // cleared by the strikes, set by nothing here
    BALL_PLACED = 1u << 4,
    BALL_INHANDS = 1u << 5,
    BALL_DRIBBLESTEP = 1u << 6,
    BALL_NOLANDING = 1u << 7,
};

struct GroundRange {
    int32_t distance, dx, dz;
};

struct BallRecord {
    int32_t spin;                  // 16.16, given at the last launch
    GroundRange landingrange;      // from the ball to the first landing point
    PitchVector velocity;          // the real ball's displacement over its last tick, 16.16
    int32_t speed;                 // horizontal, 16.16
    int32_t snapshotdelay;
    PlayerContext* owner;          // who last struck it
    int32_t apexheight;            // whole units; 0 while it rolls
    int32_t landingstep;           // flight step of the first bounce
    int32_t flightstep;            // ticks walked since the last placement or launch
    int32_t highcrossstep, lowcrossstep;
    int32_t launchcount;
    BallFlight flight;
    PitchVector position;          // whole units
    PitchVector prevposition;
    PitchVector placepoint;
    PitchVector landingpoint;      // y 0; from the first landing on, the ball's position
    PitchVector outpoint;
    PitchVector highcrosspoint, lowcrosspoint;
    PitchVector restartspot;
    PitchVector possnapshot;
    PlayerContext* lasttoucher[2];
    ZoneRecord zone;
    int32_t prevzone, zoneticks;
    int32_t radius;                // whole units
    int32_t rollphase;             // 16.16, 0..4.0
    int32_t rollframe;
    int32_t rollheading;
    int32_t bouncecount;
    int32_t restitution, retention, friction;   // 16.16
    uint32_t entryflags;           // of the entry the ball is at
    int32_t holdertick;
    int32_t framecontact;          // 0, 1 goal frame or net, 2 that while inside the goal
    int32_t framepart;             // 0 or 1..8
    PitchVector position16, prevposition16, velocitysnapshot;
    PlayerContext* carrier;
    PitchVector dribblepoint;
    int32_t strikequality, touchkind;
    uint8_t flags;                 // BALL_*
    PlayerContext* holder;
    PlayerContext* prevholder;
    PlayerContext* prevholder2;
    PlayerContext* barred;         // a restart's taker, until another player has touched the ball
};

extern BallRecord aiball;

// --- the record, the flight and the walk -----------------------------------------
void aiclearball();                 // the whole record to zero (match initialisation)
void aiballupdate();                // the ball's part of a match update
void aiflightlaunch(BallFlight* flight, int32_t vx, int32_t vy, int32_t vz, int32_t spin, int32_t steps);
void aiflightsimulate(int32_t n);
void aiflightcarry(int32_t ticks);
void aiballfollowpath(int32_t ticks);
void aiplaceball(const PitchVector* point, int keepcarrier, int is16);
void aiballmatchstart();
void aiballperiodstart();
void aisetballconditions(BallRecord* ball, int32_t condition);   // none: the one ball
void aisetballholder(PlayerContext* player, int32_t inhands);
void aireleaseball(PlayerContext* player);
void aisetballinhands(int32_t on);
void aisetdribblepoint(const PitchVector* point);
// The player barred from the next touch: whoever played the ball while play
// was stopped (the restart's taker), until another player touches it.
PlayerContext* aibarredplayer();

// Path queries, n ticks ahead of the ball; extend lets them simulate further.
// 2: answered, 0: not.
int aigetpathposition(int32_t n, int extend, PitchVector* out);
int aigetpathvelocity(int32_t n, int extend, PitchVector* out);
int aigetpathheight(int32_t n, int extend, int32_t* out);
int aipredictposition(int32_t n, int extend, PitchVector* out);
// aipredictposition for `count` ticks from `from` on, unextended, into out:
// how many it answered, stopping at the first it could not.
int32_t aipredictpoints(int32_t from, int32_t count, PitchVector* out);
// The first of those points, from `from` to the end of the ring, whose z is
// at or beyond `line` (upward: >= line, else <= line), whole; 0 when none is.
int aipredictzcross(int32_t from, int32_t line, int up, PitchVector* out);
int aipredictvelocity(int32_t n, int extend, PitchVector* out);
int aipredictheight(int32_t n, int extend, int32_t* out);
// aipredictposition(n, 1, position), then, when it answered,
// aipredictvelocity(n, 1, velocity) with its result in *vresult: as the two
// calls give them, for a walk that asks both at every point of a path.
int aipredictmotion(int32_t n, PitchVector* position, PitchVector* velocity, int* vresult);

// Step queries, by flight step number.
int32_t aigetballpathslot(const BallFlight* flight, int32_t s);
int32_t aigetpathsteps(const BallFlight* flight, int32_t slot);
int aigetpathpoint(int32_t s, PitchVector* point, int32_t* ticks, uint32_t* flags);
int aigetpathpoint16(int32_t s, PitchVector* point, int32_t* ticks, uint32_t* flags);
// Whether a marked flight step (a stamp, unset -1, or one of the ball's step
// fields, unset 0) is still ahead of the walked position and in the ring.
// Inline: the keepers' plans ask it of several marks every step.
inline int aipathmarkahead(const BallFlight* flight, int32_t mark, int32_t unset = -1)
{
    if (mark == unset)
        return 0;
    return flight->step - flight->count <= mark && mark < flight->step ? 1 : 0;
}
// An extreme (EXTREME_*) of the entries ahead on the ball's path; false when
// none lies ahead.
bool aipathextreme(int which, int32_t* value);

// The spin frame of the drawn ball; 1 for the octants drawn side-on.
int aigetheadingzone(int32_t kind, int32_t heading, int32_t offset, int32_t* frame);

// What the rest of the engine asks of the ball (the plain reads inline: every
// player's update asks them).
inline const PitchVector* aiballposition() { return &aiball.position; }
int32_t aiballownerteam();                   // the holder's team, -1 when nobody has the ball
const PitchVector* aiballownerposition();    // the holder's position, null when nobody has it
inline PlayerContext* aiballholder() { return aiball.holder; }
// The point the team searches measure from.
inline const PitchVector* aiballreference() { return &aiball.landingpoint; }
PlayerContext* airesolveballcontact(PlayerContext* player);   // the player who loses the ball, or none

// Reflects a velocity about a unit normal and scales it by a restitution.
void aireflectvector(PitchVector* velocity, const PitchVector* normal, int32_t restitution);

// Word arithmetic of the ball's modules: sums that wrap as 32-bit words, and
// whole units to 16.16.
namespace ballword {
inline int32_t wadd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t wsub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t absi(int32_t a) { return a < 0 ? -a : a; }
inline int32_t fx(int32_t units) { return static_cast<int32_t>(static_cast<uint32_t>(units) << 16); }
} // namespace ballword

// --- contacts with the ground, the goal frame, the nets and the stadium -----------
// Net depths behind the goal line (16.16, the line included): outer top,
// inner bottom, inner top, outer bottom.
extern int32_t NETDEPTH[4];
enum : int { NET_OUTERTOP = 0, NET_INNERBOTTOM = 1, NET_INNERTOP = 2, NET_OUTERBOTTOM = 3 };
void aibuildnetshape();
void aiballcontacts(BallRecord* ball, BallFlight* flight, PathEntry* entry);
// The penalty and goal areas of a pitch: an entry whose |z| is beyond the
// area's z and whose |x| is within its x (16.16) lies in it.
struct AreaBounds {
    int32_t penaltyz, penaltyx, goalz, goalx;
};
inline AreaBounds aiareabounds(int32_t halflength)
{
    using namespace ballword;
    return {fx(halflength - 864), fx(1056), fx(halflength - 288), fx(480)};
}
// The areas the entry of flight step `step` lies in, from its |x| and |z|
// (16.16), as path flags; the stamps of the first entry in each set.
inline uint32_t aimarkareas(int16_t* stamps, int32_t step, int32_t ax, int32_t az, const AreaBounds& areas)
{
    uint32_t flags = 0;
    if (az > areas.penaltyz && ax < areas.penaltyx) {
        flags |= PATH_PENALTYAREA;
        if (stamps[STAMP_PENALTYAREA] == -1)
            stamps[STAMP_PENALTYAREA] = static_cast<int16_t>(step);
    }
    if (az > areas.goalz && ax < areas.goalx) {
        flags |= PATH_GOALAREA;
        if (stamps[STAMP_GOALAREA] == -1)
            stamps[STAMP_GOALAREA] = static_cast<int16_t>(step);
    }
    return flags;
}
// Where a tick on the ground or low in the air meets nothing but the areas:
// clear of the nets (contact state 0), ending at or above the ground and
// below the lower crossing height, starting no higher than it (so crossing
// neither height nor bouncing), with both ends' |z| below `reach` and the
// end's |x| at most `side` (16.16), it comes near neither goal nor any line,
// so its contacts are aimarkareas' alone.
struct QuietGround {
    static constexpr int32_t LOWCROSS = 85 << 16;   // PATH_LOWCROSS's height
    int32_t reach, side;
    AreaBounds areas;
    bool holds(const BallFlight& f) const
    {
        using namespace ballword;
        const PitchVector& p = f.simposition;
        const PitchVector& q = f.simprevious;
        return f.contactstate == 0 && p.y >= 0 && p.y < LOWCROSS && q.y <= LOWCROSS && absi(p.z) < reach &&
               absi(q.z) < reach && absi(p.x) <= side;
    }
};
QuietGround aiquietground();
// The contacts of a tick on quiet ground (as aiballcontacts would make them).
void aiquietcontacts(const QuietGround& ground, BallFlight* flight, PathEntry* entry);
// For a simulation that marked ticks on quiet ground itself: the flags of
// the last, which the contact pass of the next tick may carry on.
void aiquietcontactsmade(uint32_t flags);
void aiballnetrestrain(BallFlight* flight);
void aiballnetmove(BallFlight* flight);
void aireflectvelocity(BallFlight* flight, const PitchVector* normal, int32_t restitution);
void aiballricochet(PlayerContext* player);
// The first crossing (16.16 fraction of the segment q..p) of a circle of
// whole-unit radius around c, all in one plane's two coordinates (16.16);
// -1 when there is none.
int32_t aisegmentcircle(int32_t qa, int32_t qb, int32_t pa, int32_t pb, int32_t ca, int32_t cb, int32_t radius);

// The stadium's boundary: from the tick's start and end (16.16) the fraction
// 0..65536 of the tick at which the ball meets it, with a unit normal; any
// other value: no contact.
using GoalCollisionHook = int32_t (*)(const PitchVector* start, const PitchVector* end, PitchVector* normal);
void setgoalcollisionhook(GoalCollisionHook hook);
GoalCollisionHook getgoalcollisionhook();
// The stadium's advertising boards around the pitch, for the venue and the
// match runner to install: an end wall 496 behind each goal line, a side wall
// 304 beyond each touch line with an opening of 576 at the halfway line on the
// -x side; a ball above 64.0 passes over.
int32_t adboardhit(const PitchVector* start, const PitchVector* end, PitchVector* normal);
constexpr int32_t BOARDS_BEYONDEND = 496, BOARDS_BEYONDSIDE = 304;

// --- launches and trajectory solving ----------------------------------------------
struct LobRow {
    int32_t lift;       // 16.16 upward launch speed
    int32_t reach;      // raw: picks the row
    int32_t landstep;
    int32_t landx;      // 16.16
};
extern uint16_t LOBRECIP[320];
extern uint16_t SPINDEFLECT[320];
extern LobRow LOBROWS[12];
extern const int32_t POWER[20];
extern const int32_t LOBSPIN[16];

void aicalibrateflight();
void aisetballowner(PlayerContext* player, int32_t touchkind);
void aiballpasstopoint(PlayerContext* player, const PitchVector* point, int32_t ticks, int32_t touchkind);
void aiballlob(PlayerContext* player, PitchVector target, int32_t ticks, int32_t spinmode, int32_t touchkind);
void aiballstrike(PlayerContext* player, const TargetVector* aim, int32_t apex, int32_t targetheight, int32_t spin,
                  int32_t kind);
void aiballlaunch(PlayerContext* player, PitchVector velocity, int32_t spin, int32_t quality, int32_t touchkind);
void aiballdeflect(PlayerContext* player, const PitchVector* normal, int32_t restitution, int32_t quality);
void aiballknock(PlayerContext* player, int32_t heading, int32_t speed);
void aiballstop();

int aisolverollpass(const PitchVector* from, const PitchVector* to, int32_t ticks, int32_t limit, PitchVector* out);
int aisolvelob(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t ticks, PitchVector* out);
int aisolvedrive(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t power, int32_t vmax,
                 PitchVector* out);
int aisolvechip(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t apex, int32_t flag,
                int32_t hmax, int32_t vmax, PitchVector* out);
// The angle (65536 a turn) by which `aisolvechip` turns the kick off the
// line to the target against the spin's curl; 0 when it finds no flight.
int32_t aichipaimoff(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t apex);
void aiaimlob(int32_t heading, int32_t hspeed, int32_t vspeed, int32_t ignored, TargetVector* landing,
              int32_t* apex);
int32_t aiticksforpower(int32_t distance, int32_t power);
