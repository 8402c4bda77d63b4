// The match loop: runs one part of a match (a half, an extra-time half, a
// shoot-out, a practice period) frame by frame on the main thread, and paces
// the simulation at a fixed number of steps a second whatever the frame rate.
//
// A 100 Hz timer callback earns step credit and makes steps due; once per
// displayed frame the main thread runs every due step. Each step runs in one
// of six run modes, agreed at every step with the in-match menus, the replay
// viewer and the other machines of a link.
#pragma once
#include <atomic>
#include <cstdint>

enum : int32_t {
    RUNMODE_PLAY = 0,
    RUNMODE_MENU = 1,         // stopped for an in-match menu
    RUNMODE_REPLAY = 2,       // a replay is shown
    RUNMODE_TRANSITION = 3,   // waiting for a screen transition between play and replay
    RUNMODE_LIMITED = 4,      // play until the limit step, then hold
    RUNMODE_HOLD = 5,         // nothing until the hold step, then back to the saved mode
};

enum : int32_t {
    STOPSTATE_RUNNING = 0,
    STOPSTATE_PARTOVER = 1,
    STOPSTATE_MATCHOVER = 2,
    STOPSTATE_QUIT = 3,
    STOPSTATE_RESTART = 5,
};

// Replay mode byte values the loop acts on.
enum : int32_t { REPLAYMODE_LIVE = 0, REPLAYMODE_ACTIONDUE = 1, REPLAYMODE_SAVEDVIEW = 3 };

constexpr int32_t MATCH_STEPRATE = 30;
// A link that delivers no frame for this many ticks is dead; a cut stops
// waiting for it then.
constexpr uint32_t MATCH_LINKTIMEOUT = 1500;

// The pacing variables. pendingsteps is the one value both threads write:
// the timer thread adds, the main thread takes off what it consumed.
struct MatchPacer {
    int32_t steprate = MATCH_STEPRATE;
    int32_t stepcredit = 0;           // timer thread only
    std::atomic<int32_t> pendingsteps = 0;
    int32_t stepsatentry = 0, stepsleft = 0;
    int32_t runmode = 0;
    int32_t lastrunmode = 0;
    int32_t stopstate = 0;
    uint32_t frameticks = 0;
    uint32_t hotkeyholdoff = 0;
    uint32_t democamtick = 0;
    int32_t transitiondone = 0;
    int32_t modeaftertransition = -1; // -1 none
    uint32_t tickmarks[5] = {};
    int32_t cutrequested = 0, cutbusy = 0;
    uint32_t stepcount = 0;           // never reset
    uint32_t limitendstep = 0, holdendstep = 0;
    int32_t savedrunmode = 0;
};
// Read-only view for inspection.
const MatchPacer& getmatchpacer();

// Back to the state before the first match: no credit, nothing due, play,
// nothing pending. The step count carries on.
void initmatchloop();

void startmatchtimer();
void stopmatchtimer();
void matchtimertick();   // the timer thread's callback

int32_t matchloop();     // the stop state of the part
// 1 while matchloop runs its frames (any thread may ask).
int matchloopplaying();
void runpendingsteps();
// Fast pacing (the program's VAROVM_FASTMATCH): the steps of play run back
// to back instead of at the timer's pace, a frame drawn every 30 of them; a
// stop's screens and linked machines keep the timer's pace. Nothing but the
// time a match takes changes.
void setmatchfastpacing(int on);
int getmatchfastpacing();
// One fast frame's steps (the loop calls it in place of runpendingsteps).
void runfaststeps();
int matchstep(int32_t dt);
int32_t syncmatchmode(int32_t mode);
int matchhotkeys();
void runmatchcut();

void pausematch();
void resumematch();
void quitmatch();
void finishmatch();
void restartmatch();
int ismatchstopping();
int ismatchquit();
int ismatchinreplay();

uint32_t getmatchstepcount();
uint32_t getmatchticks(int32_t counter);
void resetmatchticks();
void setmatchplaylimit(uint32_t playsteps, uint32_t holdsteps);

void addmatchkeyevents();
void requestmatchcut(int id);
void startactionreplay();
void endactionreplay();

// What the loop asks of the links, the replay viewer and the clock, so that a
// test can stand in a scripted link and clock. sendcontrols and backlog run
// on the timer thread. The real program runs with the defaults.
struct MatchLoopCalls {
    void* (*getnetsession)();
    int (*checknetbacklog)();
    void (*sendlinkcontrols)();
    int (*receivelinkcontrols)();
    uint32_t (*getlinkticks)();
    void (*checknetlink)(int where);
    int (*getreplaymode)();
    uint32_t (*ticks)();   // the timer's tick counter
    int (*anycontrolpressed)();
    int32_t (*getlocallinkselection)();
    int32_t (*getlinkselectioncode)();
    void (*takemenuowner)();
    int (*syncnetmachines)();
    void (*setnetframestamp)(uint32_t value);
};
const MatchLoopCalls& defaultmatchloopcalls();

// What the loop asks of the presentation: the frame, its transitions and the
// camera views of the hot keys. A test stands in traced ones; the real
// program runs with the presentation's own, which it registers as the
// defaults (registermatchpresentation).
using FrameCallback = void (*)();
struct MatchFrameCalls {
    void (*drawmatchframe)();
    void (*startfadein)(FrameCallback callback, int32_t kind);
    void (*startdelayedfade)(int32_t steps, int32_t kind);
    void (*runtransition)(int32_t kind);
    void (*selectcameraview)(int32_t view, int force);
    int (*setcameraview)(int32_t view);
    int (*nextcameraview)();
    void (*savecamerastate)();
    void (*restorecamerastate)();
};
const MatchFrameCalls& defaultmatchframecalls();
// Test hook: null goes back to the defaults.
void setmatchframecalls(const MatchFrameCalls* calls);

// What the loop asks of the presentation and the match sound besides the
// frame: the replay viewer (recording, playing, its mode byte), the cameras'
// update, the view's and overlays' hot keys, and the sound's frame service,
// mute key and replay line. The match stands below both and never names
// them: the presentation registers its own tables when a match starts
// (registermatchpresentation); until then, and in the headless runner, the
// frame calls do nothing and these answer as a match without a replay.
struct CameraRecord;
struct MatchPresentCalls {
    int (*getreplaymode)();
    void (*setreplaymode)(int32_t mode);
    int32_t (*getreplaystate)();
    int32_t (*getreplayrunning)();
    void (*setreplayrunning)(int32_t amount);
    void (*startreplay)();
    int (*stepreplay)(int32_t n);
    void (*stopreplay)();
    uint32_t (*rplgetframecount)();
    void (*rplrecordframe)();
    CameraRecord* (*getmaincamera)();
    int32_t (*camflushqueue)(CameraRecord* camera);
    void (*camupdateall)(int32_t timestep);
    void (*resetballtrail)();
    int (*ispolyengine3d)();
    void (*toggleradarmode)();
    void (*setviewresize)(int32_t state);
    void (*clearviewborders)();
    void (*selectmatchtarget)();
    void (*audupdatematch)();
    void (*togglematchsound)();
    void (*cmtsayreplay)();
};
// The frame calls the defaults stand for and the calls above; null for
// either goes back to the do-nothing table.
void registermatchpresentation(const MatchFrameCalls* frame, const MatchPresentCalls* present);
const MatchPresentCalls& matchpresentcalls();
// Test hook: null goes back to the defaults. Set it only while the match
// timer is stopped.
void setmatchloopcalls(const MatchLoopCalls* calls);
