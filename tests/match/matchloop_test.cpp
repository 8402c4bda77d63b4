// The match loop and its step pacing, driven through a scripted link and clock
// (and once through the real timer), over the real engine with the recording
// stand-ins of the presentation, audio and link services.
#include <gtest/gtest.h>
#include "audio/audio.h"
#include "audio/cmtrecorder.h"
#include "audio/commentary.h"
#include <atomic>
#include <string>
#include <vector>
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/matchloop.h"
#include "shell/fecalls.h"
#include "match/matchstate.h"
#include "db/competition.h"
#include "link/linkplay.h"
#include "match/calltrace.h"
#include "match/igstops.h"
#include "match/scenes.h"
#include "match/viewoptions.h"
#include "match/referee.h"
#include "os/clock.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/wins.h"
#include "lib/core/timer.h"
#include "present/camera.h"
#include "present/display.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/shellcalls.h"
#include "present/view.h"
#include "testarena.h"

namespace {

// A link of one machine or several: every due step sends the local controls
// into a queue, a frame is received while the queue holds one and frames are
// not withheld (the other machines' part is missing). Three link ticks per
// received frame, as the link clock counts them.
struct FakeLink {
    std::atomic<int32_t> sent{0};
    std::atomic<int32_t> queued{0};
    int32_t received = 0;
    int32_t arrivals = -1;     // frames the other machines have sent; -1 all of them
    bool linked = false;
    uint32_t now = 0;          // the timer's ticks
    uint32_t tickperread = 0;  // the clock moves this much at each read
    int frames = 0;            // frames of the match loop (checknetlink calls)
    void (*onframe)(int frame) = nullptr;
    void (*onreceive)() = nullptr;
};
FakeLink link;

struct Session {
} session;

// What the link's selections and backlog answer, as a test sets them.
int32_t pendinglocalselection = 0;
int32_t pendinglinkselection = 0;
int pendingnetbacklog = 0;

void* fakesession() { return link.linked ? &session : nullptr; }
int fakebacklog() { return pendingnetbacklog; }
int32_t fakelocalselection() { return pendinglocalselection; }
int32_t fakelinkselection() { return pendinglinkselection; }
void faketakemenuowner() { notepending("takemenuowner", 0); }
int fakesyncnetmachines()
{
    notepending("syncnetmachines", 0);
    return 1;
}
void fakesetnetframestamp(uint32_t word) { notepending("setnetframestamp", static_cast<int32_t>(word)); }
void fakesend()
{
    link.sent.fetch_add(1);
    link.queued.fetch_add(1);
}
int fakereceive()
{
    if (link.onreceive)
        link.onreceive();
    if (link.arrivals == 0 || link.queued.load() <= 0)
        return 0;
    if (link.arrivals > 0)
        link.arrivals--;
    link.queued.fetch_sub(1);
    link.received++;
    return 1;
}
uint32_t fakelinkticks() { return static_cast<uint32_t>(link.received) * 3; }
void fakechecknetlink(int)
{
    ++link.frames;
    if (link.onframe)
        link.onframe(link.frames);
}
int fakereplaymode() { return getreplaymode(); }
uint32_t faketicks()
{
    const uint32_t t = link.now;
    link.now += link.tickperread;
    return t;
}

void resetlink()
{
    link.sent = 0;
    link.queued = 0;
    link.received = 0;
    link.arrivals = -1;
    link.linked = false;
    setreplaymode(REPLAYMODE_LIVE);
    link.now = 1000;
    link.tickperread = 0;
    link.frames = 0;
    link.onframe = nullptr;
    link.onreceive = nullptr;
}

// The match cut selects the back page: a memory window stands in for it.
bool makebackwindow()
{
    if (!testarenaup())
        return false;
    setrowspacewords(ROWSPACE_WORDS);
    initrow();
    WindowRecord* back = createwindow(640, 480, 8, 0);
    if (!back)
        return false;
    *getbackwindowrec() = *back;
    return true;
}

int pendinganycontrol = 0;   // what the control scan answers
int fakeanycontrol()
{
    return pendinganycontrol;
}

const MatchLoopCalls fakecalls = {fakesession,        fakebacklog,          fakesend,        fakereceive,
                                  fakelinkticks,      fakechecknetlink,     fakereplaymode,  faketicks,
                                  fakeanycontrol,     fakelocalselection,   fakelinkselection, faketakemenuowner,
                                  fakesyncnetmachines, fakesetnetframestamp};

// The presentation's side of the loop, traced: a transition takes no time.
void traceframe()
{
    notepending("drawmatchframe", 0);
}
void tracefadein(FrameCallback callback, int32_t kind)
{
    notepending("startfadein", kind);
    if (callback)
        callback();
}
void tracedelayedfade(int32_t steps, int32_t kind)
{
    notepending("startdelayedfade", steps * 16 + kind);
}
void tracetransition(int32_t kind)
{
    notepending("runtransition", kind);
}
void traceview(int32_t view, int)
{
    notepending("selectcameraview", view);
}
int cameraswitch = 1;   // what the traced nextcameraview answers
int tracesetview(int32_t view)
{
    notepending("setcameraview", view);
    return 1;
}
int tracenextview()
{
    notepending("nextcameraview", cameraswitch);
    return cameraswitch;
}
void tracesavecamera()
{
    notepending("savecamerastate", 0);
}
void tracerestorecamera()
{
    notepending("restorecamerastate", 0);
}
const MatchFrameCalls tracedframe = {traceframe,    tracefadein,   tracedelayedfade, tracetransition,
                                     traceview,     tracesetview,  tracenextview,    tracesavecamera,
                                     tracerestorecamera};

std::vector<std::string> trace;
int32_t askedstop;   // the kind of the last stop asked of the in-match screens
void record(const char* name, int32_t arg)
{
    trace.push_back(name);
    if (trace.back() == "igopenmenu" || trace.back() == "igopenmenuforced")
        askedstop = arg;
}
int count(const std::string& name)
{
    int n = 0;
    for (const std::string& s : trace)
        n += s == name;
    return n;
}

// The simulated time so far, from the event clock that every update advances.
int64_t eventtime() { return (static_cast<int64_t>(matchstate.eventclock) << 16) | matchstate.eventfraction; }

// What the simulation did: its clocks, its random generator and where the
// players stand.
uint64_t simhash()
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull; };
    mix(eventtime());
    mix(matchstate.matchticks);
    mix(matchstate.lastrandom);
    for (const PlayerContext& p : matchstate.players) {
        mix(p.mover.x);
        mix(p.mover.z);
    }
    return h;
}

void startmatch(uint32_t seed)
{
    matchstate = MatchState{};
    matchstate.halflength = 45;
    matchstate.pitchsize = 2;
    for (MatchTeamSetup& t : matchstate.teamsetup) {
        t = MatchTeamSetup{};
        t.level = 1;
        t.startingplayers = 11;
        t.squadplayers = 16;
    }
    aiinitmatch(nullptr, nullptr, nullptr, 32);
    aistartmatch(seed);
    aisetperiods(0, 0);
    aistartperiod(0);
    // The referee's kick-off stands aside: these tests pace the engine alone.
    airefereereset();
}

class MatchLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool windows = makebackwindow();
        ASSERT_TRUE(windows);
        aiclearball();
        aiinitscenes();
        matchstate.practice.practicekind = 0;
        startmatch(7);
        // The replay viewer, the cameras and the match sound are the
        // presentation's, as in a match it starts.
        installmatchpresentation();
        setmatchframecalls(&tracedframe);
        resetlink();
        igleavepart = 0;
        igpracticechosen = 0;
        igsetmenustate(0);
        igsetmenukind(0);
        askedstop = 0;
        // A fresh recorder on every set-up, recording the live match.
        rplclose();
        rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
        resetreplaymarks();
        cameraswitch = 1;
        pendinganycontrol = 0;
        pendinglocalselection = 0;
        pendinglinkselection = 0;
        pendingnetbacklog = 0;
        setviewsize(10);
        setmatchloopcalls(&fakecalls);
        initmatchloop();
        trace.clear();
        pendingtrace = record;
    }
    void TearDown() override
    {
        pendingtrace = nullptr;
        setmatchloopcalls(nullptr);
        setmatchframecalls(nullptr);
    }

    static void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            matchtimertick();
    }
    static int32_t pending() { return getmatchpacer().pendingsteps.load(); }
    // One step due, its frame sent, run.
    static int stepone()
    {
        ticks(4);
        const uint32_t before = getmatchstepcount();
        runpendingsteps();
        return static_cast<int>(getmatchstepcount() - before);
    }
};

TEST_F(MatchLoop, HundredTicksMakeThirtyStepsAndTheNextFrameRunsThemAll)
{
    // Credit 30, 60, 90, 120 -> 20, ...: steps fall due at ticks 4, 7, 10, 14.
    std::vector<int> dueat;
    for (int t = 1; t <= 100; t++) {
        const int32_t before = pending();
        matchtimertick();
        if (pending() != before)
            dueat.push_back(t);
    }
    EXPECT_EQ(pending(), 30);
    EXPECT_EQ(link.sent.load(), 30);
    ASSERT_GE(dueat.size(), 4u);
    EXPECT_EQ((std::vector<int>{dueat[0], dueat[1], dueat[2], dueat[3]}), (std::vector<int>{4, 7, 10, 14}));

    const int64_t t0 = eventtime();
    const uint32_t s0 = getmatchstepcount();
    runpendingsteps();
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(getmatchstepcount() - s0, 30u);
    EXPECT_EQ(eventtime() - t0, 30 * (2 << 16));   // 2.0 ticks a step
    EXPECT_EQ(rplgetframecount(), 30u);
    EXPECT_EQ(count("igontick"), 30);

    // Nothing due: nothing runs.
    runpendingsteps();
    EXPECT_EQ(getmatchstepcount() - s0, 30u);
}

TEST_F(MatchLoop, BackloggedControlsAreHeldButTheStepStillFallsDue)
{
    pendingnetbacklog = 1;
    ticks(10);
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(link.sent.load(), 0);
}

// A menu opened while 3 steps are due runs none of them; a step that falls
// due during the call stays due.
TEST_F(MatchLoop, MenuOpenedWhileStepsAreDueRunsNoneAndKeepsLaterSteps)
{
    struct Case {
        const char* how;
        void (*open)();
    };
    const Case cases[] = {
        {"stop requested", [] { igsetmenustate(1); }},
        {"menu opened by the screens", [] { pausematch(); }},
        {"pause selected on a controller", [] { pendinglinkselection = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SetUp();
        ticks(10);
        ASSERT_EQ(pending(), 3);
        c.open();
        link.onreceive = [] {
            link.onreceive = nullptr;
            ticks(4);   // one more step falls due while the frame runs
        };
        const int64_t t0 = eventtime();
        const uint32_t s0 = getmatchstepcount();
        runpendingsteps();
        EXPECT_EQ(pending(), 1);
        EXPECT_EQ(getmatchstepcount(), s0);
        EXPECT_EQ(eventtime(), t0);
        EXPECT_EQ(rplgetframecount(), 0u);
    }
}

TEST_F(MatchLoop, RunModeChangeCostsTheStepAndLeavesTheSimulationAlone)
{
    EXPECT_EQ(stepone(), 1);
    const uint64_t h0 = simhash();
    const uint32_t s0 = getmatchstepcount();

    pausematch();
    EXPECT_EQ(matchstep(2 << 16), 0);
    EXPECT_EQ(getmatchstepcount(), s0);
    EXPECT_EQ(simhash(), h0);
    EXPECT_EQ(count("syncnetmachines"), 1);

    // In the menu a step counts but only ticks the screens and the viewer.
    trace.clear();
    EXPECT_EQ(matchstep(2 << 16), 1);
    EXPECT_EQ(getmatchstepcount(), s0 + 1);
    EXPECT_EQ(simhash(), h0);
    EXPECT_EQ(trace, (std::vector<std::string>{"igontick"}));

    // Back to play: one more step for the change, then the simulation runs.
    resumematch();
    EXPECT_EQ(matchstep(2 << 16), 0);
    EXPECT_EQ(simhash(), h0);
    EXPECT_EQ(matchstep(2 << 16), 1);
    EXPECT_NE(simhash(), h0);
}

TEST_F(MatchLoop, PauseAndResumeSetTheLinkPhase)
{
    startmatchtimer();
    stopmatchtimer();
    EXPECT_EQ(getlinkphase(), 1);
    pausematch();
    EXPECT_EQ(getlinkphase(), 0);
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_MENU);
    resumematch();
    EXPECT_EQ(getlinkphase(), 1);
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_PLAY);
}

// With the other machines' frames withheld the due steps wait, and run when
// the frames arrive; the match is the one that never waited.
TEST_F(MatchLoop, WithheldLinkFramesKeepStepsDueUntilTheyArrive)
{
    startmatch(11);
    ticks(300);   // 90 steps at an even pace
    runpendingsteps();
    const uint64_t unhindered = simhash();

    startmatch(11);
    initmatchloop();
    link.queued = 0;
    link.arrivals = 0;
    const uint32_t s0 = getmatchstepcount();
    for (int frame = 0; frame < 10; frame++) {
        ticks(10);
        runpendingsteps();
    }
    EXPECT_EQ(pending(), 30);
    EXPECT_EQ(getmatchstepcount(), s0);

    // Some frames arrive: exactly that many steps run, the rest wait.
    link.arrivals = 12;
    runpendingsteps();
    EXPECT_EQ(getmatchstepcount() - s0, 12u);
    EXPECT_EQ(pending(), 18);

    link.arrivals = -1;
    ticks(200);
    runpendingsteps();
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(getmatchstepcount() - s0, 90u);
    EXPECT_EQ(simhash(), unhindered);
}

struct EndCase {
    uint8_t endflags;
    int32_t stop;
};
class MatchLoopEnd : public MatchLoop, public ::testing::WithParamInterface<EndCase> {};

TEST_P(MatchLoopEnd, LeaveFlagEndsThePartByTheEndFlags)
{
    link.onframe = [](int frame) {
        if (frame == 3) {
            matchstate.endflags = GetParam().endflags;
            igleavepart = 1;
        }
    };
    ticks(4);
    EXPECT_EQ(matchloop(), GetParam().stop);
    EXPECT_EQ(link.frames, 3);
    EXPECT_EQ(count("drawmatchframe"), 4);   // three frames and the closing one
    EXPECT_EQ(igleavepart, 0);
}
INSTANTIATE_TEST_SUITE_P(Flags, MatchLoopEnd,
                         ::testing::Values(EndCase{ENDFLAG_OVER | ENDFLAG_TIMEUP, STOPSTATE_MATCHOVER},
                                           EndCase{ENDFLAG_OVER, STOPSTATE_MATCHOVER},
                                           EndCase{ENDFLAG_TIMEUP, STOPSTATE_PARTOVER},
                                           EndCase{0, STOPSTATE_RUNNING}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return "endflags" + std::to_string(info.param.endflags);
                         });

TEST_F(MatchLoop, StopStateSetByTheScreensEndsThePartWithoutAClosingFrame)
{
    const struct {
        void (*stop)();
        int32_t state;
    } cases[] = {{quitmatch, STOPSTATE_QUIT}, {finishmatch, STOPSTATE_MATCHOVER}, {restartmatch, STOPSTATE_RESTART}};
    for (const auto& c : cases) {
        SetUp();
        static void (*stop)();
        stop = c.stop;
        link.onframe = [](int frame) {
            if (frame == 2)
                stop();
        };
        EXPECT_EQ(matchloop(), c.state);
        EXPECT_EQ(count("drawmatchframe"), 2);
        EXPECT_EQ(ismatchstopping(), 1);
        EXPECT_EQ(ismatchquit(), c.state == STOPSTATE_QUIT);
    }
    // The next part starts running again.
    link.onframe = [](int) { igleavepart = 1; };
    EXPECT_EQ(matchloop(), STOPSTATE_RUNNING);
}

TEST_F(MatchLoop, DemoMatchEndsOnAnyControlAndCyclesTheCamera)
{
    matchstate.gametype = GAMETYPE_DEMO;
    link.tickperread = 25;
    link.onframe = [](int frame) {
        ticks(4);
        if (frame == 40)
            pendinganycontrol = 1;
    };
    EXPECT_EQ(matchloop(), STOPSTATE_QUIT);
    EXPECT_EQ(link.frames, 40);
    // The camera moves on once more than 1500 ticks have passed since the last change.
    EXPECT_GE(count("nextcameraview"), 1);
    EXPECT_LE(count("nextcameraview"), 3);

    // Outside the demo match a control does nothing of the kind.
    SetUp();
    pendinganycontrol = 1;
    link.onframe = [](int frame) {
        ticks(4);
        if (frame == 5)
            igleavepart = 1;
    };
    EXPECT_EQ(matchloop(), STOPSTATE_RUNNING);
    EXPECT_EQ(count("nextcameraview"), 0);
}

TEST_F(MatchLoop, DemoCameraChangesOnlyAfterFifteenHundredTicks)
{
    matchstate.gametype = GAMETYPE_DEMO;
    link.now = 0;
    link.onframe = [](int frame) {
        link.now = static_cast<uint32_t>(frame - 1) * 100;
        if (frame == 40)
            igleavepart = 1;
    };
    cameraswitch = 1;
    matchloop();
    // Ticks 0..3800: a change at 1600 and at 3200.
    EXPECT_EQ(count("nextcameraview"), 2);
}

TEST_F(MatchLoop, CameraGetsThePreviousFrameTime)
{
    // Each frame's camera update sees the time the frame before it took; a
    // frame reads what the previous frame's update stored.
    CameraRecord* camera = camcreate(0, 0);
    ASSERT_NE(camera, nullptr);
    static std::vector<int32_t> times;
    static CameraRecord* seen;
    times.clear();
    seen = camera;
    link.onframe = [](int frame) {
        if (frame > 1)
            times.push_back(seen->timestep);
        link.now += frame == 1 ? 3 : 150;
        if (frame == 3)
            igleavepart = 1;
    };
    matchloop();
    times.push_back(camera->timestep);
    camdestroy(camera);
    // Frame 1 gets 0 (nothing measured yet), then 3 and 150 ticks: 0.03 s and 1.5 s.
    EXPECT_EQ(times, (std::vector<int32_t>{0, 1966, 98304}));
}

TEST_F(MatchLoop, MatchTicksCountersAreIndependent)
{
    link.now = 100;
    for (int c = 0; c < 5; c++)
        getmatchticks(c);
    link.now = 130;
    EXPECT_EQ(getmatchticks(2), 30u);
    link.now = 150;
    EXPECT_EQ(getmatchticks(2), 20u);
    EXPECT_EQ(getmatchticks(4), 50u);
    for (int32_t bad : {5, -1, 1000})
        EXPECT_EQ(getmatchticks(bad), 0u);
    EXPECT_EQ(getmatchticks(0), 50u);
}

TEST_F(MatchLoop, PlayLimitRunsThenHoldsThenGoesBack)
{
    setmatchplaylimit(3, 2);
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_LIMITED);
    // Which of the next steps advanced the simulation.
    std::string ran;
    for (int i = 0; i < 10; i++) {
        const int64_t t0 = eventtime();
        const int r = matchstep(2 << 16);
        ran += r == 0 ? '-' : eventtime() != t0 ? 'S' : 'h';
    }
    // Change to 4, three steps, change to 5, two held, change back, play.
    EXPECT_EQ(ran, "-SSS-hh-SS");
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_PLAY);

    setmatchplaylimit(0, 1);
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_HOLD);
}

TEST_F(MatchLoop, CutRunsTenFramesBehindItThenHoldsTwoSteps)
{
    addmatchkeyevents();
    for (int id : {12, 33, 36, 48}) {
        SCOPED_TRACE(id);
        SetUp();
        addmatchkeyevents();
        aicalleventhandlers(id);
        EXPECT_EQ(getmatchpacer().cutrequested, 1);
        link.queued = 20;   // the frames that come in while the cut runs
        const uint32_t s0 = getmatchstepcount();
        EXPECT_EQ(stepone(), 11);   // the due step and ten frames behind the cut
        EXPECT_EQ(link.received, 11);
        EXPECT_EQ(getmatchpacer().runmode, RUNMODE_HOLD);
        EXPECT_EQ(getmatchpacer().cutrequested, 0);
        EXPECT_EQ(getmatchpacer().frameticks, 0u);
        EXPECT_EQ(count("runtransition"), 1);
        EXPECT_EQ(count("startdelayedfade"), 1);
        EXPECT_EQ(getmatchstepcount() - s0, 11u);
        aideleventhandler(id, requestmatchcut);
    }
}

TEST_F(MatchLoop, CutIsDroppedOutsidePlay)
{
    requestmatchcut(12);
    pausematch();
    runmatchcut();
    EXPECT_EQ(getmatchpacer().cutrequested, 0);
    EXPECT_EQ(count("runtransition"), 0);
}

// A link that dies during a cut never delivers its ticks; the cut gives up
// after the link's time-out instead of waiting for ever.
TEST_F(MatchLoop, CutStopsWaitingForADeadLink)
{
    requestmatchcut(33);
    link.tickperread = 1;
    link.arrivals = 0;
    const uint32_t t0 = link.now;
    runmatchcut();
    EXPECT_GE(link.now - t0, MATCH_LINKTIMEOUT);
    EXPECT_EQ(getmatchpacer().cutbusy, 0);
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_HOLD);
}

// Unpaced, the timer makes no frames due: the cut makes its ten itself and
// does not sit out the link's time-out.
TEST_F(MatchLoop, AnUnpacedCutMakesItsOwnFrames)
{
    requestmatchcut(33);
    setmatchfastpacing(1);
    const uint32_t t0 = link.now;
    const uint32_t s0 = getmatchstepcount();
    runmatchcut();
    setmatchfastpacing(0);
    EXPECT_EQ(getmatchstepcount() - s0, 10u);
    EXPECT_EQ(link.sent.load(), 10);
    EXPECT_LT(link.now - t0, MATCH_LINKTIMEOUT);
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_HOLD);
}

// A highlight marked one recorded step ago: the replay shows that one frame,
// reaches its end by itself and hands back to play under a fade.
TEST_F(MatchLoop, ActionReplayGoesThroughTransitionsAndBack)
{
    EXPECT_EQ(stepone(), 1);
    onreplayevent(2);
    onreplayevent(42);
    ASSERT_EQ(getreplaymode(), REPLAYMODE_ACTIONDUE);
    link.queued = 100;
    std::vector<int32_t> modes;
    auto step = [&] {
        matchstep(2 << 16);
        modes.push_back(getmatchpacer().runmode);
    };
    // The commentary, recording, says the replay's line.
    cmtstartrecording(nullptr, nullptr);
    cmtopenmatch();
    cmtresetmatch();
    const unsigned long before = cmtrecordedlines();
    step();   // due: the fade in starts the replay
    EXPECT_EQ(rplisplaying(), 1);
    EXPECT_EQ(cmtrecordedlines(), before + 1);
    cmtclosematch();
    cmtstoprecording();
    const uint32_t recorded = rplgetframecount();
    step();   // the transition has run: the replay shows
    step();
    EXPECT_EQ(ismatchinreplay(), 1);
    EXPECT_EQ(getreplaystate(), 1);   // its end is reached
    step();
    EXPECT_EQ(rplisplaying(), 0);
    EXPECT_EQ(getreplaymode(), REPLAYMODE_LIVE);
    EXPECT_EQ(count("restorecamerastate"), 1);
    EXPECT_EQ(rplgetframecount(), recorded);   // nothing recorded while it showed
    step();
    step();
    EXPECT_EQ(modes, (std::vector<int32_t>{RUNMODE_TRANSITION, RUNMODE_REPLAY, RUNMODE_REPLAY, RUNMODE_TRANSITION,
                                           RUNMODE_PLAY, RUNMODE_PLAY}));
}

// The viewer the saved replay's match opens plays it once and stops it; an
// empty replay ends at its first step.
TEST_F(MatchLoop, SavedReplayEndsWithQuitWhenPlaybackStops)
{
    setreplaymode(REPLAYMODE_SAVEDVIEW);
    link.onframe = [](int) { ticks(4); };
    const int64_t t0 = eventtime();
    EXPECT_EQ(matchloop(), STOPSTATE_QUIT);
    EXPECT_EQ(count("igopenmenuforced"), 1);
    EXPECT_EQ(askedstop, 10);
    EXPECT_EQ(getreplaystate(), 2);
    EXPECT_EQ(rplisplaying(), 0);
    EXPECT_EQ(rplgetframecount(), 0u);   // nothing recorded
    EXPECT_EQ(eventtime(), t0);   // the live match never stepped
}

TEST_F(MatchLoop, PracticeOpensItsMenuUntilADrillIsChosen)
{
    matchstate.gametype = GAMETYPE_PRACTICE;
    EXPECT_EQ(syncmatchmode(RUNMODE_PLAY), RUNMODE_MENU);
    EXPECT_EQ(askedstop, 1);
    igpracticechosen = 1;
    EXPECT_EQ(syncmatchmode(RUNMODE_PLAY), RUNMODE_PLAY);
}

TEST_F(MatchLoop, LocalSelectionsActAndAreHeldOffThirtyTicks)
{
    const struct {
        int32_t code;
        int oncard;
        const char* call;   // null: nothing
        int32_t viewsize;
        int32_t resize;     // the view resize state afterwards
    } cases[] = {
        {2, 0, "selectcameraview", 10, 0},  {9, 0, "selectcameraview", 10, 0},   {21, 0, nullptr, 10, 0},
        {23, 0, "togglematchsound", 10, 0}, {24, 0, nullptr, 10, 0}, {25, 1, nullptr, 10, 0},
        {26, 0, nullptr, 10, 2},            {27, 0, nullptr, 9, 2},              {29, 1, nullptr, 10, 0},
        {10, 0, nullptr, 10, 0},            {22, 0, nullptr, 10, 0},             {30, 0, nullptr, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        setviewresize(0);
        if (c.oncard) {
            // The selections that resize the view are for software only.
            use3dcard = 1;
            ASSERT_EQ(initpolyengine(1, 1, 1, 0, 0), 1);
            use3dcard = 0;
        }
        pendinglocalselection = c.code;
        // Selection 23 is the options' mute key (the front end's call);
        // selection 24 flips the first detail switch's options byte.
        FrontEndCalls fe{};
        fe.togglematchsound = [] { notepending("togglematchsound", 0); };
        setfrontendcalls(fe);
        const uint8_t detail = getoptionbytes()[20];
        EXPECT_EQ(matchhotkeys(), 0);
        shutpolyengine();
        EXPECT_EQ(getoptionbytes()[20] != detail, c.code == 24);
        const std::vector<std::string> expect = c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(trace, expect);
        EXPECT_EQ(getviewsize(), c.viewsize);
        EXPECT_EQ(getviewresize(), c.resize);
        EXPECT_EQ(getmatchpacer().hotkeyholdoff, link.now + 30);
    }

    // Selection 21 flips the radar and its options byte.
    SetUp();
    const uint8_t radar = getoptionbytes()[OPTIONBYTE_RADAR];
    pendinglocalselection = 21;
    matchhotkeys();
    EXPECT_EQ(getoptionbytes()[OPTIONBYTE_RADAR], radar ^ 1);

    SetUp();
    pendinglocalselection = 28;
    setviewsize(4);
    matchhotkeys();
    EXPECT_EQ(getviewsize(), 5);
    link.now += 29;
    matchhotkeys();
    EXPECT_EQ(getviewsize(), 5);
    link.now += 1;
    matchhotkeys();
    EXPECT_EQ(getviewsize(), 6);
    // Not while a stop is pending.
    link.now += 100;
    igsetmenustate(3);
    matchhotkeys();
    EXPECT_EQ(getviewsize(), 6);
}

TEST_F(MatchLoop, ScannedSelectionsOpenTheirStops)
{
    const struct {
        int32_t code;
        bool linked;
        int32_t gametype;
        uint32_t replayframes;
        int32_t kind;   // 0: none
        bool forced;
    } cases[] = {
        {1, false, 0, 0, 1, false},
        {5, false, 0, 0, 0, false},
        {10, false, 0, 0, 0, false},
        {10, true, 0, 0, 3, true},
        {11, false, 0, 0, 4, true},
        {12, false, 0, 0, 0, false},
        {12, true, 0, 0, 5, true},
        {13, false, 0, 0, 6, true},
        {14, false, 0, 0, 7, true},
        {15, false, 0, 0, 8, true},
        {15, false, GAMETYPE_PRACTICE, 0, 0, false},
        {15, false, GAMETYPE_SHOOTOUT, 0, 0, false},
        {16, false, 0, 0, 9, true},
        {17, false, 0, 0, 0, false},
        {17, false, 0, 1, 10, true},
        {18, false, 0, 0, 11, true},
        {20, false, 0, 0, 13, true},
        {21, false, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        link.linked = c.linked;
        matchstate.gametype = c.gametype;
        for (uint32_t i = 0; i < c.replayframes; i++)
            rplrecordframe();
        pendinglinkselection = c.code;
        EXPECT_EQ(matchhotkeys(), c.kind != 0);
        EXPECT_EQ(askedstop, c.kind);
        EXPECT_EQ(count("igopenmenuforced"), c.forced ? 1 : 0);
        EXPECT_EQ(count("takemenuowner"), c.kind != 0 ? 1 : 0);
    }

    // A stop opened during the line-up's scene (asked for at a period's
    // start) skips the rest of the scene; during another scene it does not.
    for (const int32_t code : {16, 32}) {
        SCOPED_TRACE(code);
        SetUp();
        matchstate.restartkind = 12;
        matchstate.flags = MATCHFLAG_WAITALLOWED;
        aiscenerequest(code);
        pendinglinkselection = 1;
        EXPECT_EQ(matchhotkeys(), 1);
        EXPECT_EQ((matchstate.flags & MATCHFLAG_FASTWAIT) != 0, code == 16);
    }
}

TEST_F(MatchLoop, LinkedStepCarriesTheRandomWord)
{
    link.linked = true;
    uint32_t stamp = 0;
    static uint32_t* out;
    out = &stamp;
    pendingtrace = [](const char* name, int32_t arg) {
        if (std::string(name) == "setnetframestamp")
            *out = static_cast<uint32_t>(arg);
    };
    EXPECT_EQ(stepone(), 1);
    EXPECT_EQ(stamp, matchstate.lastrandom);
}

// The real timer on its own thread: two seconds make 60 steps due, within
// one, and every step made due is run by the main thread exactly once.
TEST(MatchLoopTimer, RealTimerPacesThirtyStepsASecond)
{
    startmatch(3);
    resetlink();
    setmatchloopcalls(&fakecalls);
    initmatchloop();
    pendingnetbacklog = 0;
    igsetmenustate(0);
    pendinglinkselection = pendinglocalselection = 0;
    igleavepart = 0;
    const uint32_t s0 = getmatchstepcount();

    inittimer(100);
    ASSERT_NE(timerhz.load(), 0u);
    const uint32_t start = timerticks.load();
    startmatchtimer();
    const uint32_t deadline = os::milliseconds() + 120000;   // far beyond 2 s: a loaded machine
    while (timerticks.load() - start < 200 && static_cast<int32_t>(deadline - os::milliseconds()) > 0)
        runpendingsteps();
    stopmatchtimer();
    const uint32_t elapsed = timerticks.load() - start;
    shuttimer();
    runpendingsteps();

    ASSERT_GE(elapsed, 200u) << "the timer did not tick in 120 s";
    EXPECT_NEAR(link.sent.load(), static_cast<int>(elapsed) * 30 / 100, 1);
    EXPECT_NEAR(link.sent.load(), 60, 1 + (static_cast<int>(elapsed) - 200) * 30 / 100);
    EXPECT_EQ(getmatchpacer().pendingsteps.load(), 0);
    EXPECT_EQ(getmatchstepcount() - s0, static_cast<uint32_t>(link.sent.load()));
    setmatchloopcalls(nullptr);
}

}  // namespace
