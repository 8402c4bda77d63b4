// The match engine's state: one set of globals, read and written directly by
// every part of the engine and read by the presentation, audio and front end.
// Positions are whole pitch units (1/48 yard): x across, y up, z along the
// pitch, the centre spot at the origin; end 0 is the goal at negative z.
#pragma once
#include <cstdint>
#include "match/ball.h"
#include "match/fixmath.h"
#include "match/matchstats.h"
#include "db/competition.h"
#include "match/playerctx.h"
#include "match/shootout.h"
#include "match/practice.h"
#include "match/substitutions.h"
#include "match/teamblock.h"

// Game types as the engine treats them; 1..8 are competition kinds.
enum : int32_t {
    GAMETYPE_FRIENDLY = 0,
    GAMETYPE_CLASSIC = 9,
    GAMETYPE_PRACTICE = 10,
    GAMETYPE_DEMO = 11,
    GAMETYPE_SHOOTOUT = 12,
    GAMETYPE_LAST = 15,
};

// Period kinds.
enum : uint32_t { PERIOD_FIRSTHALF = 0, PERIOD_SECONDHALF = 1, PERIOD_EXTRATIME = 2, PERIOD_SHOOTOUT = 3 };

// Restart kinds the engine itself sets.
enum : int32_t { RESTART_KICKOFF = 0, RESTART_SHOOTOUT = 6, RESTART_INPLAY = 9 };

// Flags word. The "second flags" are its second byte (bits 8..15).
enum : uint32_t {
    MATCHFLAG_HANDICAPS = 1u << 3,    // handicaps to be recomputed
    MATCHFLAG_PERIODEND = 1u << 5,
    MATCHFLAG_FAST = 1u << 6,         // fast mode
    MATCHFLAG_FASTWAIT = 1u << 7,     // fast mode with a wait on event 36
    MATCHFLAG_WAITING = 1u << 8,      // the tasks of event 36 are being waited for
    MATCHFLAG_FROZEN = 1u << 11,      // the engine does not step
    MATCHFLAG_WAITALLOWED = 1u << 14, // fast mode with a wait is allowed
    MATCHFLAG_PERIODSTART_CLEAR = (1u << 6) | (1u << 7) | (1u << 8) | (1u << 10) | (1u << 12) | (1u << 14) |
                                  (1u << 15) | (1u << 16),
    MATCHFLAG_RESETPLAY_CLEAR = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) |
                                (1u << 8) | (1u << 9),
    MATCHFLAG_MATCHSTART_CLEAR = (1u << 11) | (1u << 16),
};

// Option flags of the set-up (written by the front end).
enum : uint32_t {
    MATCHOPT_BOOKINGS = 1u << 0,
    MATCHOPT_OFFSIDE = 1u << 1,
    MATCHOPT_INJURIES = 1u << 2,
    MATCHOPT_REFEREEWALKS = 1u << 6,
    MATCHOPT_SILLYMOVES = 1u << 10,
    MATCHOPT_CRAZYBALL = 1u << 11,
    MATCHOPT_TAKEADIVE = 1u << 12,
    MATCHOPT_HOTPOTATO = 1u << 13,
    MATCHOPT_KEEPERTURN = 1u << 16,
};

// End flags.
enum : uint8_t {
    ENDFLAG_STOPPED = 0x01,   // play stopped, a restart is pending
    ENDFLAG_KICKOFF = 0x02,   // the period's kick-off is pending
    ENDFLAG_ADDED = 0x04,     // added time is running
    ENDFLAG_TIMEUP = 0x08,    // the period's time is over
    ENDFLAG_OVER = 0x10,      // the match is over
    ENDFLAG_HELD = 0x20,      // the engine is held: aistep does nothing
    ENDFLAG_KEEP = 0x80,      // kept from one match to the next
};

struct MatchPeriod {
    uint32_t kind;         // PERIOD_*
    uint32_t length;       // seconds of simulation time
    uint32_t team0side;    // the end team 0 defends; team 1 defends the other
    uint32_t kickoffteam;
};
static_assert(sizeof(MatchPeriod) == 16);

struct PitchGeometry {
    int32_t pitchwidth, pitchlength;
    int32_t penaltyareawidth, penaltyareadepth;
    int32_t penaltyspotdistance;
    int32_t goalareawidth, goalareadepth;
    int32_t goalheight;
    int32_t goalframewidth;
    int32_t goalframevalue;
    int32_t goaldepth;
    int32_t postthickness, barthickness;
    int32_t goalmouthwidth;
    int32_t reserved;
    int32_t surroundlength, surroundwidth;
    int32_t halfwidth, halflength;
    int32_t penaltyareahalfwidth;
    int32_t penaltyareafront;
    int32_t goalareahalfwidth;
    int32_t goalhalfwidth;
    int32_t halfsurroundwidth, halfsurroundlength;
    int32_t goalareafront;
    PitchVector centrespot;
    PitchVector penaltyspots[2];
    PitchVector venuepoints[4];   // gathering points of end 0 and 1; line-up points of the two sides
    int32_t defaultvenuepoints;
    int32_t goallines[2];
    int32_t thirdlines[2];
    int32_t invhalflength;        // 16.16
    int32_t widthfifth, lengthfifth, widthquarter, lengthquarter, widththird, lengththird;
    int32_t halfpenaltydepth;
    int32_t sizeindex;
    PitchVector goalpoints[14];
    int32_t goalheadings[8];
};

struct MatchState {
    // Engine data given to aiinitmatch.
    const void* formationdata;
    const void* animdata;
    const void* animindex;
    const void* reserveddata;

    MatchPeriod periods[6];

    // Restart and play state.
    int32_t restartkind;
    int32_t restarttaken;
    int32_t restartpending;
    int32_t restartword;
    uint8_t updatetoggle;
    uint8_t reviewtoggle;
    int32_t restartside;
    int32_t restartteam;
    int32_t possessionteam;
    int32_t setpiecewords[2];
    int32_t lasttouch[2];
    int32_t scenecounter;
    int32_t whistle;
    int32_t endkind;
    int32_t winner;            // of the period-end record: 0, 1, or 2 for none

    uint32_t flags;
    int32_t cmtwarmup;
    uint32_t faststeps;

    // Players of the play.
    PlayerContext* owngoalplayer;
    PlayerContext* scorer;
    PlayerContext* selectedplayer;
    PlayerContext* lastcontrolled;
    PlayerContext* passreceiver;       // the preselected pass receiver
    PlayerContext* passasker;          // ... and the player who asked for it
    PlayerContext* aimtaker;           // the set-piece aim: the player who aims
    PlayerContext* aimreceiver;        // ... and the team-mate he has chosen
    PlayerContext* takerplayer;
    PlayerContext* currentplayer;
    const PitchVector* camerafocus;
    int32_t restartsubmode;
    PitchVector restartaim;

    uint32_t team0side;
    uint32_t lastrandom;
    uint8_t restartaimactive;
    uint8_t restartcounters[6];

    // Score.
    uint32_t score[2];
    uint32_t goalcount;   // 0..80
    uint32_t cardcount;   // 0..20
    GoalLogEntry goallog[GOALLOGSIZE];
    CardLogEntry cardlog[CARDLOGSIZE];
    MatchTeamRecord teamrecords[2];

    // Set-up, written before aiinitmatch.
    int32_t gametype;
    int32_t handicapmode;
    uint32_t speed;            // 0..3
    uint32_t pitchcondition;   // 0..4
    uint32_t sidekind;         // 0 six a side, 1 eleven a side
    uint32_t setupflag;        // 0..1: played at a venue (the turf's condition then counts for the ball)
    uint32_t halflength;       // a half lasts 60 x this many seconds
    uint32_t pitchsize;        // 0..5
    uint32_t subsallowed;      // 9999: no limit counted
    uint32_t drawrule;
    uint32_t squadreview;
    uint32_t handicapoption;
    uint32_t controlmode;
    uint32_t cmtoptions;
    int32_t refereestrictness;
    uint32_t optionflags;      // MATCHOPT_*
    MatchTeamSetup teamsetup[2];

    // Clocks. Times marked 16.16 are in simulation ticks (60 a second).
    uint32_t periodlength;     // seconds
    uint32_t elapsedbefore;    // seconds of all earlier periods
    uint32_t elapsed;          // seconds in this period
    uint32_t displayclock[2];
    uint32_t matchticks;
    uint32_t eventclock;
    uint32_t eventfraction;    // 16.16 below one tick
    uint32_t simticks;         // whole ticks of the current update
    int32_t tickfraction;      // 16.16 below one tick after each update
    uint32_t refereeclock[2];
    int32_t stepaccum;         // 16.16
    uint32_t stepticks;
    int32_t setpiececountdown;
    uint32_t tick30;
    uint32_t reviewinterval;
    uint32_t reviewcounter;
    uint32_t lastsubcheck;     // seconds
    uint32_t randomstoppage;   // 9999 or 10..25
    uint32_t periodactions[2];
    uint32_t periodkind;
    uint32_t periodnumber;     // 0..5
    uint8_t endflags;          // ENDFLAG_*

    // Per-play words.
    int32_t kickedthisupdate;
    int32_t practicemarker;
    int32_t playstarted;
    PitchVector lastballposition;

    uint32_t competition[9];

    PitchGeometry pitch;

    int32_t territoryticks[3];
    uint16_t territory[3];

    // The players and the two teams on the pitch: team 0's players are
    // records 0..10, team 1's 11..21.
    PlayerContext players[22];
    MatchTeamBlock teams[2];
    SubstitutionRecord subs[2];
    PlayerContext* ballclaimant;        // the player who has claimed the next touch
    // The set-piece aim: its mode (0 off, 1 direct, 2 pass to a chosen
    // team-mate, 3 free cursor) and cursor; the pass target flag (1 while a
    // taker waits for the human's kick) and the kick kind chosen.
    int32_t aimmode;
    PitchVector aimcursor;
    int32_t passtarget;
    int32_t setpiecekick;
    uint32_t possessionticks;           // ticks with a player on the ball
    uint32_t slowpossessionticks;       // ... moving slower than 1.9
    ShootoutRecord shootout;            // cleared at the match start and the shoot-out's
    PracticeState practice;             // the drill of a practice match
};

extern MatchState matchstate;

// Fills the period table; format 0..4 as the match runner and menus use them.
void aisetperiods(uint32_t index, uint32_t format);
// Pitch measures of a size 0..5, then the goal points and headings.
void aisetpitchsize(uint32_t size);
void aisetpitchpoints(const PitchVector* p0, const PitchVector* p1, const PitchVector* p2, const PitchVector* p3);

// The area tests and the clamp to the pitch are inline: the keepers and the
// players off the ball ask them every step.
inline int isinpenaltyarea(const PitchVector* pos)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t x = pos->x < 0 ? -pos->x : pos->x, z = pos->z < 0 ? -pos->z : pos->z;
    return z > g.penaltyareafront && x < g.penaltyareahalfwidth;
}
// Whether a point lies in the box of an end (1: positive z) reaching
// `halfwidth` either side of the axis and from `front` to the end line.
inline int isinboxofend(int end, const PitchVector* pos, int32_t halfwidth, int32_t front)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t x = pos->x < 0 ? -pos->x : pos->x, z = pos->z < 0 ? -pos->z : pos->z;
    if (x > halfwidth || z > g.halflength)
        return 0;
    return end == 1 ? pos->z >= front : pos->z <= -front;
}
inline int isinpenaltyareaofend(int end, const PitchVector* pos)
{
    const PitchGeometry& g = matchstate.pitch;
    return isinboxofend(end, pos, g.penaltyareahalfwidth, g.penaltyareafront);
}
inline int isingoalareaofend(int end, const PitchVector* pos)
{
    const PitchGeometry& g = matchstate.pitch;
    return isinboxofend(end, pos, g.goalareahalfwidth, g.goalareafront);
}
int isinsidegoal(int end, const PitchVector* pos);
int isonpitch(const PitchVector* pos);
// v held within -limit..limit.
inline int32_t clampwithin(int32_t v, int32_t limit)
{
    return v < -limit ? -limit : (v > limit ? limit : v);
}
inline void clamptopitch(PitchVector* pos)
{
    const PitchGeometry& g = matchstate.pitch;
    pos->x = clampwithin(pos->x, g.halfwidth);
    pos->z = clampwithin(pos->z, g.halflength);
}
void clampinsidepitch(PitchVector* pos);
void aigoalkickspot(const PitchVector* pos, PitchVector* out);
void aicornerspot(const PitchVector* pos, PitchVector* out);
void keepoutofpenaltyarea(int end, const PitchVector* pos, PitchVector* target);

// What the overlays read of the match besides its clock and score. The engine
// runs no countdown, sets no display-state bits, no match phase and no extra
// flag of restart kind 10, and gives no team a numbered setting, so each
// answers its "nothing to show" value: the countdown 9999 (none), display
// state 0 (bits 3 and 4 would switch the radar off), phase 0 (3 would),
// extra flag 0, and setting 3 (none) with its show flag clear.
constexpr int32_t COUNTDOWN_NONE = 9999;
constexpr int32_t TEAMSETTING_NONE = 3;
int32_t aigetcountdown();
uint8_t aidisplaystate();
int32_t aimatchphase();
int airestartextraflag();
int32_t aiteamsetting(int team, int* shown);
