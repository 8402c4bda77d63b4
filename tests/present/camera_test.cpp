// The camera: the queue of mode changes, the cubic moves, the stick
// quadrant, the focus history and the reactions to match events.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/maths.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/fixmath.h"
#include "match/scenes.h"
#include "match/referee.h"
#include "present/camera.h"
#include "shell/controllers.h"
#include "presenttest.h"

namespace {

// Drives the camera code against a match state that each test fills by hand, then checks the
// camera record and the snapshot the camera keeps of the match. The base fixture installs two fake
// hooks, points the camera focus at its own vector and creates one camera; the later fixtures add
// a pitch, penalty spots or the menu pointer on top. A test queues a mode or raises a match event,
// steps time with camupdateall and reads the result. The variables here feed the hooks. Setup
// clears the gate but not the point, so a test that moves the point puts it back.
int gateanswer = 0;
int32_t hookpoint[3] = {};
// An answer of 1 makes the camera behave as in a replay: it takes its focus from fakehook's point,
// and user views are accepted while a restart is being set up.
int fakegate() { return gateanswer; }
void fakehook(int32_t* xyz)
{
    for (int i = 0; i < 3; i++)
        xyz[i] = hookpoint[i];
}

class Camera : public MemoryTest {
protected:
    // Borrowed: the camera module creates and destroys it, so it must be fetched again after
    // camdestroyall.
    CameraRecord* cam = nullptr;
    // matchstate.camerafocus points here, so a test moves the play by writing to it. The history
    // takes the new value at the next MATCHEVENT_UPDATEEND.
    PitchVector focus = {};

    // Runs after the match state is cleared and before camcreate, so a derived fixture's pitch is
    // in place when the camera is made.
    virtual void setpitch() {}

    void SetUp() override
    {
        MemoryTest::SetUp();
        matchstate = MatchState{};
        aiball = BallRecord{};
        setpitch();
        matchstate.restartkind = RESTART_INPLAY;
        matchstate.restarttaken = RESTART_INPLAY;
        matchstate.camerafocus = &focus;
        // Two ticks to a simulation step: a focus that moves 20 between samples moves 10 a tick.
        matchstate.simticks = 2;
        gateanswer = 0;
        camsethooks(fakegate, fakehook);
        // Handlers are cleared before camregisterevents adds the camera's own, so an event raised
        // by a test does not run handlers left from an earlier one.
        aiclearevents();
        cam = camcreate(0, 0);
        ASSERT_NE(cam, nullptr);
        camregisterevents();
    }
    void TearDown() override
    {
        camdestroyall();
        aiclearevents();
        // The focus is a member of the fixture and dies with it; the global must not keep its
        // address.
        matchstate.camerafocus = nullptr;
    }
    // The waiting modes with the head of the queue first; the delays and params lie at the same
    // indexes in their own arrays.
    std::vector<int32_t> queued() const
    {
        return std::vector<int32_t>(cam->queuemodes, cam->queuemodes + cam->queuecount);
    }
    void raise(int id)
    {
        aicalleventhandlers(id);
    }
    // The last sample written to the focus history.
    int32_t lastx() const
    {
        // historyindex is the slot to be written next in a ring of 20, so the newest sample lies
        // one behind it. Adding 19 steps back without going negative: index 0 gives slot 19, index
        // 5 gives slot 4.
        const CamMatchSnapshot* s = camgetsnapshot();
        return s->history[(s->historyindex + 19) % 20][0];
    }
};

// Time is 16.16 fixed point, so 0x8000 is half a second and an update of 1 is the smallest step.
constexpr int32_t SECOND = 0x10000;

TEST_F(Camera, ASixthChangeIsDroppedAndEachDelayStartsAtTheHead)
{
    for (int32_t mode = 1; mode <= 6; mode++)
        camqueuemode(mode, 0, SECOND, cam);
    EXPECT_EQ(queued(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // A second for each: the later delays do not run while they wait.
    std::vector<int32_t> modes;
    // Half-second frames: mode 1 falls due on the second, and mode 2's delay starts only then, so
    // it falls due on the fourth. Delays running side by side would have made all five due on the
    // second frame.
    for (int frame = 0; frame < 10; frame++) {
        camupdateall(SECOND / 2);
        modes.push_back(cam->mode);
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5}));
    EXPECT_EQ(cam->queuecount, 0);
}

TEST_F(Camera, RequeuingTheCurrentModeKeepsTheParamButRunsTheEnterHandler)
{
    // Param 1 asks for a move, so after one tiny update the current zoom is still the old one and
    // just the goal has changed.
    camqueuemode(5, 1, 0, cam);
    camupdateall(1);
    ASSERT_EQ(cam->mode, 5);
    EXPECT_EQ(cam->current.zoom, 3264);   // a smooth change from the creation zoom
    EXPECT_EQ(cam->goal.zoom, 2176);
    EXPECT_EQ(camgetstatus(cam) & 2, 2);
    // Moves the zoom away from the mode's own value, so that an enter handler that runs again has
    // a distance to cover.
    CameraKey k = cam->current;
    k.zoom = 1000;
    camsetzoomnow(&k, cam);
    camqueuemode(5, 0, 0, cam);
    camupdateall(1);
    EXPECT_EQ(cam->param, 1);
    // The enter handler ran with the old param: a move, not a cut.
    EXPECT_EQ(camgetstatus(cam), 2);
    EXPECT_EQ(cam->goal.zoom, 2176);
}

TEST_F(Camera, AFixedViewAcceptsOnlyModeEleven)
{
    camsetview(11, cam);
    // A refusal returns the fixed view's number, 11, and an accepted change returns 0. The queue
    // checked below therefore holds a single entry.
    EXPECT_EQ(camqueuemode(3, 0, 0, cam), 11);
    EXPECT_EQ(camqueuemode(12, 0, 0, cam), 11);
    EXPECT_EQ(camqueuemode(11, 0, 0, cam), 0);
    EXPECT_EQ(queued(), std::vector<int32_t>{11});
}

TEST_F(Camera, HoldStopsTheQueue)
{
    camqueuemode(4, 0, 0, cam);
    camsethold(1, cam);
    // The queued change has no delay, so a whole second would have been ample; the hold alone
    // keeps it waiting, and it is kept rather than dropped.
    camupdateall(SECOND);
    EXPECT_EQ(cam->mode, 0);
    EXPECT_EQ(cam->queuecount, 1);
    camsethold(0, cam);
    camupdateall(SECOND);
    EXPECT_EQ(cam->mode, 4);
}

TEST_F(Camera, AMoveIsHalfWayAtHalfTimeAndExactAtTheEnd)
{
    CameraKey from = {}, to = {};
    to.x = 1000;
    to.y = -333;
    to.z = 7;
    // A move of 1.5 seconds, so each step of 0xC000 is half of it. camstepmove returns 0 while
    // under way, 1 on the step that ends the move and -1 when none is running.
    camstartmove(&from, &to, 0x18000, cam);
    int32_t overrun = 0;
    EXPECT_EQ(camstepmove(0xC000, &overrun, cam), 0);
    // Negative overrun is the time still to run; positive is the part of the step left after the
    // end, here 5.
    EXPECT_EQ(overrun, -0xC000);
    EXPECT_EQ(cam->current.x, 500);
    EXPECT_EQ(camstepmove(0xC000 + 5, &overrun, cam), 1);
    EXPECT_EQ(overrun, 5);
    EXPECT_EQ(cam->current.x, 1000);
    EXPECT_EQ(cam->current.y, -333);
    EXPECT_EQ(cam->current.z, 7);
    EXPECT_EQ(camstepmove(SECOND, &overrun, cam), -1);
    EXPECT_EQ(overrun, 0);
}

TEST_F(Camera, AHeadingMoveTakesTheShortWayRound)
{
    CameraKey from = {}, to = {};
    from.heading = 0xF000;
    to.heading = 0x1000;
    from.pitch = 0x100;
    to.pitch = 0xFF00;   // a little below level: down, not round
    camstartturn(&from, &to, SECOND, cam);
    // Plain subtraction would give -0xE000, the long way. The goal is kept unwrapped at 0xF000 +
    // 0x2000 = 0x11000, which is why the headings below are masked to 16 bits before comparing.
    EXPECT_EQ(cam->goal.heading - cam->current.heading, 0x2000);
    EXPECT_EQ(cam->goal.pitch - cam->current.pitch, -0x200);
    int32_t overrun;
    camstepturn(SECOND / 2, &overrun, cam);
    EXPECT_EQ(cam->current.heading & 0xFFFF, 0);
    camstepturn(SECOND, &overrun, cam);
    EXPECT_EQ(cam->current.heading & 0xFFFF, 0x1000);
}

TEST_F(Camera, AUserViewNeedsTheBallInPlayOrAReplay)
{
    matchstate.restartkind = 2;   // a throw-in being set up
    // Reads the changed restart kind into the camera's snapshot before the request is made.
    camreadmatch();
    EXPECT_EQ(camrequestmode(3, 0, 0, cam), 0);
    EXPECT_EQ(cam->queuecount, 0);
    EXPECT_EQ(camrequestmode(14, 0, 0, cam), 1);   // shots are never refused
    gateanswer = 1;
    EXPECT_EQ(camrequestmode(3, 0, 0, cam), 1);
    EXPECT_EQ(queued(), (std::vector<int32_t>{14, 3}));
}

TEST_F(Camera, TheStickQuadrantFollowsTheScreen)
{
    // Mode 6 has two answers, changing just after 0x4000 and just after 0xC000. Mode 3 has
    // quarters centred on the axes, so 0x2000, an eighth of a turn, still belongs to quadrant 0
    // and 0x2001 to 1. 0x1E001 shows that bits above the sixteenth are ignored. Modes 0 and 27
    // give 1 at the headings tried.
    const struct {
        int32_t mode, heading, quadrant;
    } cases[] = {
        {6, 0x8000, 2}, {6, 0x4000, 0}, {6, 0xC000, 2}, {6, 0xC001, 0}, {3, 0x8000, 2}, {3, 0x2000, 0},
        {3, 0x2001, 1}, {3, 0xE001, 0}, {3, 0x1E001, 0}, {0, 0x8000, 1}, {27, 0, 1},
    };
    for (const auto& c : cases) {
        cam->mode = c.mode;
        cam->current.heading = c.heading;
        EXPECT_EQ(camgetstickquadrant(cam), c.quadrant) << c.mode << " " << c.heading;
    }
}

TEST_F(Camera, AFourthCameraIsRefusedAndDestroyCloses)
{
    CameraRecord* second = camcreate(1, 0);
    CameraRecord* third = camcreate(2, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(camcreate(3, 0), nullptr);
    camdestroy(second);
    camdestroy(second);   // no longer listed: ignored
    EXPECT_EQ(camgetcount(), 2);
    // The list closes up: the third camera moves from index 2 to index 1, so an index is not a
    // lasting name for a camera.
    EXPECT_EQ(camgetcamera(1), third);
    EXPECT_EQ(maincamera, cam);
}

TEST_F(Camera, CopyKeepsTheDestinationsHold)
{
    CameraRecord* spare = camnewbuffer();
    ASSERT_NE(spare, nullptr);
    // The source is not held, so a plain copy of the whole record would clear this bit in the
    // spare.
    camsethold(1, spare);
    cam->mode = 7;
    camcopy(cam, spare);
    EXPECT_EQ(spare->mode, 7);
    EXPECT_EQ(spare->flags & CAMFLAG_HOLD, CAMFLAG_HOLD);
    camfreebuffer(spare);
}

TEST_F(Camera, TheSampledFocusHoldsSmallRisesAndFollowsFalls)
{
    std::vector<int32_t> up, down;
    // The focus goes 20, 40, 60, 80. A rise of 20 over the last sample is held back and one of 40
    // is taken, hence 0, 40, 40, 80.
    for (int step = 0; step < 4; step++) {
        focus.x += 20;   // 10 a tick
        raise(MATCHEVENT_UPDATEEND);
        up.push_back(lastx());
    }
    EXPECT_EQ(up, (std::vector<int32_t>{0, 40, 40, 80}));
    for (int step = 0; step < 3; step++) {
        focus.x -= 20;
        raise(MATCHEVENT_UPDATEEND);
        down.push_back(lastx());
    }
    EXPECT_EQ(down, (std::vector<int32_t>{56, 40, 16}));   // 60, 40, 20 down to multiples of 8
}

TEST_F(Camera, AfterAReplayTheHistoryRestartsFromTheLiveFocus)
{
    focus = {800, 0, -400};
    raise(MATCHEVENT_UPDATEEND);
    gateanswer = 1;
    hookpoint[0] = -1600;
    // With the gate at 1 the smoothed focus jumps to the hook's point. When the gate drops it must
    // jump back to 800 rather than glide there from -1600.
    camupdateall(1);
    EXPECT_EQ(camgetsnapshot()->smoothed[0], -1600);
    gateanswer = 0;
    camupdateall(1);
    EXPECT_EQ(camgetsnapshot()->smoothed[0], 800);
    EXPECT_EQ(camgetsnapshot()->smoothed[2], -400);
    hookpoint[0] = 0;
}

// A match that ended while a replay was shown: the next match's camera
// starts from its own focus, not from where the last match's live play was.
TEST_F(Camera, TheNextMatchKeepsNothingOfAReplayTheLastOneEndedIn)
{
    focus = {800, 0, -400};
    raise(MATCHEVENT_UPDATEEND);
    gateanswer = 1;
    hookpoint[0] = -1600;
    camupdateall(1);
    // Destroyed with the gate still at 1, so the return to live play that would use up the
    // remembered focus never happens.
    camdestroyall();
    hookpoint[0] = 0;
    gateanswer = 0;
    focus = {};
    // Must drop that memory: otherwise the first update with the gate at 0 would look like the end
    // of a replay and bring back 800 and -400.
    camstartmatch();
    cam = camcreate(0, 0);
    ASSERT_NE(cam, nullptr);
    camupdateall(1);
    EXPECT_EQ(camgetsnapshot()->smoothed[0], 0);
    EXPECT_EQ(camgetsnapshot()->smoothed[2], 0);
}

TEST_F(Camera, ARestartOfKindTwoReturnsToTheViewASecondAfterPlayResumes)
{
    matchstate.restartkind = matchstate.restarttaken = 2;
    raise(20);
    EXPECT_EQ(queued(), std::vector<int32_t>{14});
    camupdateall(1);
    ASSERT_EQ(cam->mode, 14);
    matchstate.restartkind = RESTART_INPLAY;
    raise(0);
    // The first reaction uses the restore request, the second the reset one.
    ASSERT_EQ(queued(), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(cam->queueparams[0], 0);
    EXPECT_EQ(cam->queuedelays[0], SECOND);
    EXPECT_EQ(cam->queueparams[1], 1);
    EXPECT_EQ(cam->queuedelays[1], 0);
    // Stops one unit short of the delay, and the next update of 1 completes it. The second entry
    // has no delay but still waits behind the first.
    camupdateall(SECOND - 1);
    EXPECT_EQ(cam->mode, 14);
    camupdateall(1);
    EXPECT_EQ(cam->mode, 0);
}

TEST_F(Camera, APenaltyInPracticeKeepsThePenaltyShot)
{
    matchstate.gametype = GAMETYPE_PRACTICE;
    matchstate.restartkind = matchstate.restarttaken = 4;
    // In practice the shot starts without the second's wait it has in a match, and the resumed
    // play below queues no return to the view.
    raise(20);
    camupdateall(1);
    ASSERT_EQ(cam->mode, 16);
    matchstate.restartkind = RESTART_INPLAY;
    raise(0);
    EXPECT_EQ(cam->queuecount, 0);
    camupdateall(SECOND);
    EXPECT_EQ(cam->mode, 16);
}

TEST_F(Camera, APenaltyInAMatchWaitsASecond)
{
    matchstate.restartkind = matchstate.restarttaken = 4;
    raise(20);
    ASSERT_EQ(queued(), std::vector<int32_t>{16});
    EXPECT_EQ(cam->queuedelays[0], SECOND);
    int32_t enabled, param, delay;
    // The restore request holds what the return to the user's view will use: param 0 and a delay
    // of one second, the values seen in the queue when play resumes after a restart of kind two.
    camgetrestore(&enabled, &param, &delay);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(param, 0);
    EXPECT_EQ(delay, SECOND);
}

TEST_F(Camera, PointCIsFollowedOnlyInModeTwentyOne)
{
    // Raised in the starting mode first, to show that the event alone does not set the flag.
    raise(25);
    EXPECT_EQ(cam->flags2 & CAMFLAG2_POINTC, 0);
    camqueuemode(21, 0, 0, cam);
    camupdateall(1);
    raise(25);
    EXPECT_EQ(cam->flags2 & CAMFLAG2_POINTC, CAMFLAG2_POINTC);
}

TEST_F(Camera, AThrowInSetUpChoosesTheCloseUpTarget)
{
    matchstate.restartkind = matchstate.restarttaken = 3;
    // Ball and restart spot differ on purpose: the target's x comes out as 30, the spot, and not
    // 10, the ball.
    aiball.position = {10, 0, 20};
    aiball.restartspot = {30, 0, 40};
    raise(20);
    EXPECT_EQ(queued(), std::vector<int32_t>{12});
    EXPECT_EQ(camgetclosetarget()[0], 30);
    EXPECT_EQ(cam->variant, 0);
}

TEST_F(Camera, TheSnapshotKeepsThePlayersOfTheRestartAndTheCard)
{
    // Index 11 is in the second team and index 3 in the first, which gives the expected team
    // numbers 1 and 0.
    PlayerContext& keeper = matchstate.players[11];
    PlayerContext& taker = matchstate.players[3];
    matchstate.teams[1].side = 1;
    keeper.mover.facing = -200;
    taker.mover.x = 640, taker.mover.y = 0, taker.mover.z = -900;
    taker.mover.facing = 256;
    aiball.holder = &keeper;
    matchstate.takerplayer = &taker;
    camreadmatch();
    // Points at the live snapshot, so after the next camreadmatch the same pointer shows the new
    // values.
    const CamMatchSnapshot* s = camgetsnapshot();
    EXPECT_EQ(s->playerapresent, 1);
    EXPECT_EQ(s->playeraheading, -200);
    EXPECT_EQ(s->playerateam, 1);
    EXPECT_EQ(s->playerb[0], 640);
    EXPECT_EQ(s->playerb[2], -900);
    EXPECT_EQ(s->playercheading, 256);
    EXPECT_EQ(s->playercteam, 0);
    // Nobody named: the values stay, only the present flag drops.
    aiball.holder = nullptr;
    matchstate.takerplayer = nullptr;
    camreadmatch();
    EXPECT_EQ(s->playerapresent, 0);
    EXPECT_EQ(s->playeraheading, -200);
    EXPECT_EQ(s->playerb[0], 640);

    // A booking shows its shot only when a card is shown.
    camqueuemode(3, 0, 0, cam);
    raise(4);
    EXPECT_EQ(cam->queuecount, 0);
    matchstate.flags |= MATCHFLAG_CARDSHOWN;
    raise(4);
    EXPECT_EQ(queued(), std::vector<int32_t>{25});
}

TEST_F(Camera, TheScenesCommandsMoveAimAndZoomTheActionShot)
{
    raise(45);   // the scene takes the camera
    camupdateall(1);
    ASSERT_EQ(cam->mode, 29);
    // The scene's handler reads this global when event 43 is raised, so each command is filled in
    // completely first. Clearing it between commands keeps an old duration or offset from leaking
    // into the next.
    SceneCameraCommand& c = scenecameracommand;
    c = SceneCameraCommand{};
    c.command = 4;
    c.eye[0] = 100, c.eye[1] = 200, c.eye[2] = 300;
    raise(43);
    EXPECT_EQ(cam->current.x, 100);
    EXPECT_EQ(cam->current.y, 200);
    EXPECT_EQ(cam->current.z, 300);
    c.command = 12;
    c.eye[0] = 4000;
    raise(43);
    EXPECT_EQ(cam->current.zoom, 4000);
    // Aim at a point to the eye's +x side.
    c = SceneCameraCommand{};
    // The offset is added to the target: (1000, 200, 0) plus 300 in z is (1000, 200, 300), level
    // with the eye at (100, 200, 300) and straight along +x, which is heading 0xC000.
    c.command = 9;
    c.target[0] = 1000, c.target[1] = 200;
    c.offset[2] = 300;
    raise(43);
    EXPECT_EQ(cam->current.heading & 0xFFFF, 0xC000);
    EXPECT_EQ(cam->action.command, 9);
    // A timed move runs with the simulation's steps once tracking is on:
    // 30 steps of 2 ticks are about one second.
    c = SceneCameraCommand{};
    c.command = 4;
    c.duration = SECOND;
    c.eye[0] = 700, c.eye[1] = 200, c.eye[2] = 300;
    raise(43);
    raise(44);
    // Half of the 30 steps brings x from 100 to the middle, 400. The 16 that follow make 31, one
    // to spare for rounding in the step length.
    for (int step = 0; step < 15; step++)
        raise(MATCHEVENT_UPDATEEND);
    EXPECT_NEAR(cam->current.x, 400, 1);
    for (int step = 0; step < 16; step++)
        raise(MATCHEVENT_UPDATEEND);
    EXPECT_EQ(cam->current.x, 700);
    // The fixture's setup does not clear this global, so the last command is removed for the tests
    // after this one.
    scenecameracommand = SceneCameraCommand{};
}

TEST_F(Camera, TheCameraNeverTouchesTheMatch)
{
    // A whole round of reactions and frames leaves the match state as it was.
    matchstate.restartkind = matchstate.restarttaken = 5;
    // The whole record is compared, so a handler that writes to a field nobody thought of is
    // noticed too.
    const MatchState before = matchstate;
    for (int id : {20, 22, 24, 23, 32, 0, 31, 38, 37, 45, 44, 46})
        raise(id);
    camupdateall(SECOND);
    EXPECT_EQ(std::memcmp(&before, &matchstate, sizeof before), 0);
}

}  // namespace

namespace {

class TableView : public Camera {
protected:
    void setpitch() override
    {
        matchstate.pitch.halfwidth = 1824;   // the standard pitch
        matchstate.pitch.halflength = 2544;
    }
    // Makes the camera again so that it is created with the new width. The old pointer is invalid
    // from the first line on.
    void onpitch(int32_t halfwidth)
    {
        camdestroyall();
        matchstate.pitch.halfwidth = halfwidth;
        cam = camcreate(0, 0);
    }
    // Sets the smoothed focus directly and works out the view once, without any time passing, so
    // the result depends on the given point and the pitch, plus the raw focus last sampled.
    CameraKey viewat(int32_t x, int32_t z)
    {
        camresetfocus(x, 0, z);
        camtableview(0, cam);
        return cam->desired;
    }
};

TEST_F(TableView, ACellStartsOnItsBoundary)
{
    // The first boundary lies at -1824 + 912 = -912. Neighbouring points on either side give 1149
    // and 1150, so the eye does not jump as the focus crosses it.
    const struct {
        int32_t x, eyex;
    } cases[] = {
        {-912, 1150},     // on the boundary: column 1 with no offset
        {-913, 1149},     // just before it: column 0 at its far end
        {1824, 3500},     // the far touch line: cell 3 with dx = W / 2
        {-1824, 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewat(c.x, 0).x, c.eyex) << c.x;
    EXPECT_EQ(viewat(0, 0).z, 8);
    EXPECT_EQ(viewat(0, 2544).z, 2200);
}

TEST_F(TableView, ALargerPitchMovesTheEyeOut)
{
    const int32_t standard = viewat(1824, 0).x;
    onpitch(2000);
    ASSERT_NE(cam, nullptr);
    EXPECT_GT(viewat(2000, 0).x, standard);
}

TEST_F(TableView, AFocusFarAsideTurnsTheCameraUntilItIsHalfTheZoomIn)
{
    focus = {0, 0, -2500};
    raise(MATCHEVENT_UPDATEEND);   // the raw focus
    const CameraKey k = viewat(0, 0);
    // The bearing from the eye to the raw focus, with a quarter turn added to bring fixatan2's
    // angle to the camera's heading. The camera stops turning when that focus is half the zoom off
    // its axis.
    const int32_t d = (fixatan2(k.z + 2500, k.x) + 0x4000) & 0xFFFF;
    EXPECT_EQ(d - k.heading, cam->desired.zoom / 2);
}

TEST_F(TableView, TheUpdateSetsTheViewAtOnce)
{
    camresetfocus(0, 0, 0);
    camupdateall(1);
    EXPECT_EQ(cam->current.x, cam->desired.x);
    EXPECT_EQ(cam->current.y, 784);
    EXPECT_EQ(cam->param, 1);
}

TEST_F(TableView, TheOrbitKeepsItsLimits)
{
    // The arguments are changes to heading, distance, elevation and zoom. Each result is clamped,
    // so huge steps land exactly on the limits.
    camorbitadjust(0, -1000, 0, 0, cam);
    EXPECT_EQ(cam->freedistance, 400);
    camorbitadjust(0, 0, 20000, 99999, cam);
    EXPECT_EQ(cam->freeelevation, 9600);
    EXPECT_EQ(cam->freezoom, 6400);
    camqueuemode(8, 0, 0, cam);
    camupdateall(1);
    EXPECT_EQ(cam->current.zoom, 6400);
    EXPECT_LT(cam->current.z, 0);   // heading 0 puts the eye at -z of the focus
}

// The end view: behind the end play heads for, swinging round when play has
// stayed at the other end.
class EndView : public TableView {
protected:
    // 65536 / 25 is cut to 2621, so 25 frames fall 11 units short of a second. A wait of 4 seconds
    // therefore needs 101 frames, which is why the bounds below allow a frame or two more.
    static constexpr int32_t FRAME = SECOND / 25;
    void SetUp() override
    {
        TableView::SetUp();
        matchstate.teams[0].side = 0;
        matchstate.teams[1].side = 1;
        matchstate.restartteam = 0;
        camqueuemode(6, 0, 0, cam);
    }
    // Sets the raw and the smoothed focus to the same point, so the view has nothing left to catch
    // up with.
    void focuson(int32_t x, int32_t y, int32_t z)
    {
        focus = {x, y, z};
        raise(MATCHEVENT_UPDATEEND);
        camresetfocus(x, y, z);
    }
    // Measured from the origin, so it is the eye's distance from the focus only while the focus is
    // at x = z = 0.
    int32_t distance() const
    {
        const int64_t dx = cam->current.x, dz = cam->current.z;
        return int32_t(intsqrt(uint32_t(dx * dx + dz * dz)));
    }
};

TEST_F(EndView, StaysAtItsEndWhileTheBallIsInTheAir)
{
    focuson(0, 200, 0);
    aiball.owner = &matchstate.players[11];   // the other team has it
    // Ten seconds is well past the four after which a ball on the ground starts the swing; with
    // the ball at height 200 the wait does not even begin to count.
    for (int frame = 0; frame < 25 * 10; frame++)
        camupdateall(FRAME);
    EXPECT_EQ(cam->endview.end, 0);
    EXPECT_EQ(cam->endview.changing, 0);
    EXPECT_EQ(cam->endview.timeatend, 0);
    EXPECT_EQ(cam->current.z, -960);   // behind the focus, facing the goal at +z
    EXPECT_EQ(cam->current.heading, 0);
}

TEST_F(EndView, SwingsRoundAndStopsFacingTheNewGoal)
{
    focuson(0, 0, 0);
    camupdateall(FRAME);
    EXPECT_EQ(cam->current.z, -960);
    aiball.owner = &matchstate.players[11];
    int began = -1, ended = -1;
    // The limit of 12 seconds ends the loop if the swing never starts or never stops; the asserts
    // on began and ended then fail.
    for (int frame = 1; frame < 25 * 12 && ended < 0; frame++) {
        camupdateall(FRAME);
        if (began < 0 && cam->endview.changing)
            began = frame;
        if (began >= 0 && cam->endview.changing) {
            // Round the focus at the eye's distance, never cutting across.
            EXPECT_NEAR(distance(), 960, 2) << frame;
        }
        if (began >= 0 && !cam->endview.changing)
            ended = frame;
    }
    ASSERT_GT(began, 0);
    EXPECT_GE(began, 4 * 25);   // 4 s at the wrong end first
    EXPECT_LE(began, 4 * 25 + 2);
    ASSERT_GT(ended, began);
    EXPECT_LE(ended - began, 4 * 25 / 2 + 1);   // half a turn at a turn per 4 s
    EXPECT_EQ(cam->endview.end, 1);
    camupdateall(FRAME);
    EXPECT_EQ(cam->current.z, 960);
    EXPECT_EQ(cam->current.heading, 0x8000);
}

TEST_F(EndView, TheLeadGrowsTowardTheRawFocusAndShrinksBack)
{
    focuson(0, 0, 0);
    focus = {1000, 0, 0};   // the raw focus races ahead of the smoothed one
    raise(MATCHEVENT_UPDATEEND);
    int32_t f[3] = {0, 0, 0};
    // camendviewlead adds the lead to the point it is given, so x is cleared on each pass. Ten
    // passes of 16 reach 160 and the other ten must leave it there; without the limit it would be
    // 320.
    for (int i = 0; i < 20; i++) {
        f[0] = 0;
        camendviewlead(f, cam);
    }
    EXPECT_EQ(cam->endview.leadx, 160);   // 16 a frame while below 160
    EXPECT_EQ(f[0], 160);
    focus = {0, 0, 0};
    raise(MATCHEVENT_UPDATEEND);
    camendviewlead(f, cam);
    EXPECT_EQ(cam->endview.leadx, 144);
}

// The restart shots and their scripts.
class Shots : public TableView {
protected:
    static constexpr int32_t FRAME = SECOND / 25;
    void setpitch() override
    {
        TableView::setpitch();
        matchstate.pitch.penaltyspots[0] = {0, 0, 1800};
        matchstate.pitch.penaltyspots[1] = {0, 0, -1800};
    }
    // Rounds up to whole frames: a second takes 26, since 25 stop just short of it, and run(FRAME)
    // is a single update.
    void run(int32_t seconds16)
    {
        for (int32_t t = 0; t < seconds16; t += FRAME)
            camupdateall(FRAME);
    }
    // Sets both places because a shot may aim at the restart spot instead of the ball.
    void ballat(int32_t x, int32_t z)
    {
        aiball.position = {x, 0, z};
        aiball.restartspot = {x, 0, z};
    }
};

TEST_F(Shots, AStepZeroCutsWithParamZeroAndMovesWithParamOne)
{
    const int32_t origin[3] = {100, 0, -200};
    for (int32_t param : {0, 1}) {
        SCOPED_TRACE(param);
        const CameraKey away = {};
        camsetposnow(&away, cam);
        cam->param = param;
        // The script takes its time from this field; it is set by hand because the test does not
        // go through camupdateall.
        cam->timestep = FRAME;
        camrunscript(CAMSCRIPT_START, nullptr, nullptr, camgetscript(7), cam);
        camrunscript(CAMSCRIPT_RUN, origin, origin, nullptr, cam);
        // Script 7 stands at the origin point plus (3216, 278): 100 + 3216 = 3316 and -200 + 278 =
        // 78. Param 0 is there after one run, while param 1 has just set out and keeps its script
        // flag.
        const bool there = cam->current.x == 3316 && cam->current.z == 78;
        EXPECT_EQ(there, param == 0);
        EXPECT_EQ((cam->flags & CAMFLAG_SCRIPT) != 0, param == 1);
        for (int i = 0; i < 3 * 25 + 1; i++)
            camrunscript(CAMSCRIPT_RUN, origin, origin, nullptr, cam);
        EXPECT_EQ(cam->current.x, 3316);
        EXPECT_EQ(cam->current.y, 560);
        EXPECT_EQ(cam->current.z, 78);
        EXPECT_EQ(cam->current.zoom, 3160);
        EXPECT_EQ(cam->flags & CAMFLAG_SCRIPT, 0);
    }
}

TEST_F(Shots, ACornerFromTheLeftOfThePositiveEndRunsItsOwnScript)
{
    ballat(-1824, 2544);
    matchstate.restartkind = 2;
    raise(22);   // the set-piece's first stage asks for the restart shot
    run(SECOND / 2);
    EXPECT_EQ(cam->mode, 13);
    EXPECT_NE(cam->current.x, -1824 + 3216);   // still on its way
    run(4 * SECOND);
    EXPECT_EQ(cam->current.x, -1824 + 3216);
    EXPECT_EQ(cam->current.y, 560);
    // The z offset is 278 towards the middle of the pitch, the opposite sign to script 7's.
    EXPECT_EQ(cam->current.z, 2544 - 278);
    EXPECT_EQ(cam->current.zoom, 3160);
}

TEST_F(Shots, APenaltyIsShotFromTheSpotOfTheBallsEnd)
{
    for (int32_t z : {1800, -1800}) {
        SCOPED_TRACE(z);
        ballat(0, z);
        camqueuemode(16, 1, 0, cam);
        run(3 * SECOND);
        EXPECT_EQ(cam->mode, 16);
        EXPECT_EQ(cam->current.x, 0);
        EXPECT_EQ(cam->current.y, 240);
        // The eye stands 992 from the spot towards the middle of the pitch, at z = 808 for one end
        // and -808 for the other.
        EXPECT_EQ(cam->current.z, z > 0 ? 1800 - 992 : -1800 + 992);
        EXPECT_EQ(cam->current.zoom, 2120);
        // Leaves the shot, so that the second pass enters mode 16 afresh for the other end.
        camqueuemode(0, 0, 0, cam);
        run(FRAME);
    }
}

TEST_F(Shots, ThePanoramaTurnsOnceIn136Seconds)
{
    camqueuemode(26, 0, 0, cam);
    run(FRAME);
    EXPECT_EQ(cam->current.y, 160);
    const int32_t start = cam->current.heading;
    int32_t turned = 0, last = start;
    for (int i = 0; i < 68; i++) {
        camupdateall(SECOND);
        // Masking each difference counts a step past 0xFFFF as forward. It works because a step is
        // about 65536 / 136 = 482, far less than a turn.
        turned += (cam->current.heading - last) & 0xFFFF;
        last = cam->current.heading;
    }
    EXPECT_NEAR(turned, 0x8000, 0x8000 / 100);   // half a turn in half the time
}

TEST_F(Shots, BesideTheBallStandsOutsideOneTouchLineAndInsideTheOther)
{
    for (int32_t x : {1000, -1000}) {
        SCOPED_TRACE(x);
        ballat(x, 0);
        camqueuemode(24, 1, 0, cam);
        run(2 * SECOND);
        // Both eyes are on the ball's +x side: 2464 is beyond the touch line at 1824, and -544 is
        // on the pitch.
        EXPECT_EQ(cam->current.x, x > 0 ? 1824 + 640 : -1824 + 1280);
        EXPECT_EQ(cam->current.y, 320);
        camqueuemode(0, 0, 0, cam);
        run(FRAME);
    }
}

TEST_F(Shots, PlacementsTakeTheirTurnAndWaitForTheRelease)
{
    ballat(500, 500);
    std::vector<int32_t> placements;
    for (int i = 0; i < 4; i++) {
        camqueuemode(14, 0, 0, cam);
        run(FRAME);
        placements.push_back(cam->placement);
        camqueuemode(0, 0, 0, cam);
        run(FRAME);
    }
    // Three placements take turns, and leaving the shot does not restart the order, so the fourth
    // entry is back at 2.
    EXPECT_EQ(placements, (std::vector<int32_t>{2, 4, 3, 2}));
    camqueuemode(14, 0, 0, cam);
    run(FRAME);
    const int32_t frozenx = cam->current.x;
    matchstate.setpiecewords[0] = 1;
    raise(32);   // the release: frozen shots follow again
    run(FRAME);
    EXPECT_NE(cam->current.x, frozenx);
    EXPECT_EQ(cam->current.y, 48 + camtan(960, 4096));
}

// The menu owner's pointer as a one-machine frame brings it.
void pointerframe(uint32_t word)
{
    LinkControls r{};
    setlinkpointer(r, word);
    ASSERT_NE(sendnetcontrols(r.bytes), nullptr);
    ASSERT_EQ(receivelinkcontrols(), 1);
}

// The game's views and the spare records around replays.
class CameraControl : public TableView {
protected:
    void SetUp() override
    {
        TableView::SetUp();
        camopenmatch();
        initnetlinks();
        // The pointer comes in the menus' frames: a match played before
        // this test leaves the link in its own phase.
        int32_t menus = 0;
        setlinkphase(&menus);
        // Starts at the centre of the 640 by 480 screen with no button down, so a test does not
        // inherit a pointer position from an earlier one.
        pointerframe(320 | 240u << 10);
    }
    void TearDown() override
    {
        camclosematch();
        matchstate.gametype = 0;
        freenetlinks();
        TableView::TearDown();
    }
};

TEST_F(CameraControl, TheDemoCycleSkipsTheFreeOrbitButStepsBackToIt)
{
    matchstate.gametype = GAMETYPE_DEMO;
    camreadmatch();
    std::vector<int32_t> views;
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(nextcameraview(), 1);
        views.push_back(camgetcycleview());
    }
    // Stepping forward goes from 7 to 0 and passes over 8, the free orbit; stepping back from 0
    // does reach it.
    EXPECT_EQ(views, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2}));
    camsetcycleposition(0);
    EXPECT_EQ(prevcameraview(), 1);
    EXPECT_EQ(camgetcycleview(), 8);
    EXPECT_EQ(camgetviewlabel(), 3450);
    // A view the camera refuses keeps the cycle where it was.
    matchstate.restartkind = 2;
    camreadmatch();
    camsetcycleposition(3);
    EXPECT_EQ(nextcameraview(), 0);
    EXPECT_EQ(camgetcycleview(), 3);
}

TEST_F(CameraControl, ThePointerTurnsAndMovesTheFreeOrbit)
{
    // The difference brings the distance to 600, clear of the lower limit of 400, so the changes
    // measured below are not clamped.
    camorbitadjust(0, 600 - cam->freedistance, 0, 0, cam);   // inside the orbit's limits
    const int32_t heading = cam->freeheading, elevation = cam->freeelevation;
    pointerframe(400 | 240u << 10 | 1u << 19);   // right of centre, first button
    camorbitfrompointer();
    // The pointer stays as last received, so each call applies it again: 32 of heading a call, 64
    // in all. Its y is on the centre line, so the elevation does not change.
    camorbitfrompointer();
    EXPECT_EQ(cam->freeheading - heading, 64);
    EXPECT_EQ(cam->freeelevation, elevation);
    const int32_t distance = cam->freedistance;
    pointerframe(320 | 300u << 10 | 2u << 19);   // below centre, second button
    camorbitfrompointer();
    EXPECT_EQ(cam->freedistance - distance, 4);
    pointerframe(400 | 240u << 10);   // no button: nothing moves
    camorbitfrompointer();
    EXPECT_EQ(cam->freeheading - heading, 64);
}

TEST_F(CameraControl, TheLiveCameraComesBackAfterEachReplay)
{
    cam->current.x = 111;
    restorecamerastate();   // nothing saved yet: nothing happens
    EXPECT_EQ(cam->current.x, 111);
    savecamerastate();
    cam->current.x = 222;   // the replay moves the camera
    restorecamerastate();
    EXPECT_EQ(cam->current.x, 111);
    // Saving also brings back the camera the last replay ended with, so save and restore act as a
    // swap between the live record and the replay's.
    savecamerastate();   // the next replay starts where the last one left off
    EXPECT_EQ(cam->current.x, 222);
}

}  // namespace

