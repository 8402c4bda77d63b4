// Human control: the controller input (directions, edges, hold time,
// attaching), the gesture recogniser and the situation choice, and the
// reaction events a human's gestures send.
#include <gtest/gtest.h>
#include <vector>
#include "match/ball.h"
#include "match/controllers.h"
#include "match/gestures.h"
#include "match/reactions.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/teammove.h"
#include "teamfixture.h"

namespace {

using namespace teamfixture;

constexpr uint32_t B(int bit) { return 1u << bit; }

// The input hook reads one word per slot from here.
uint32_t words[CONTROLLERS];
uint32_t scripted(int32_t slot) { return words[slot]; }

class HumanControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetfordecisions();
        aiinitcontrollers();
        for (uint32_t& w : words)
            w = 0;
        aisetinputhook(scripted);
    }
    void TearDown() override
    {
        pendingtrace = nullptr;
        aiinitcontrollers();
    }
    // Attaches controller c to player (team, i) alone: everybody else of the
    // team is farther from the ball.
    ControllerRecord* attach(int32_t c, int team, int i, int32_t layout = 0, uint32_t options = 0)
    {
        place(player(team, i), 0, 0);
        setball(0, 0, 0);
        aiattachcontroller(c, team, 0, layout, options);
        return aicontroller(c);
    }
    // Feeds one word to controller c's slot and reads it, `ticks` ticks.
    void feed(ControllerRecord* c, uint32_t word, uint32_t ticks = 2)
    {
        words[c->slot] = word;
        aiupdatecontroller(c, ticks, c->slot);
    }
};

// --- input -----------------------------------------------------------------------

TEST_F(HumanControl, DirectionCodesAndTheirVectors)
{
    struct Case {
        uint32_t bits;
        int32_t code, x, z;
    } cases[] = {
        {0, 0, 0, 0},   {B(0), 1, 1, 0},         {B(0) | B(2), 2, 1, -1}, {B(2), 3, 0, -1},
        {B(1) | B(2), 4, -1, -1}, {B(1), 5, -1, 0}, {B(1) | B(3), 6, -1, 1}, {B(3), 7, 0, 1},
        {B(0) | B(3), 8, 1, 1},
        // Opposite directions together are no direction.
        {B(0) | B(1), 0, 0, 0}, {B(2) | B(3), 0, 0, 0}, {15, 0, 0, 0},
        // Only the low four bits count.
        {B(0) | B(4) | B(14), 1, 1, 0},
    };
    for (const Case& c : cases) {
        int32_t x = 9, z = 9;
        EXPECT_EQ(aidirectioncode(c.bits, &x, &z), c.code) << c.bits;
        EXPECT_EQ(x, c.x) << c.bits;
        EXPECT_EQ(z, c.z) << c.bits;
    }
}

TEST_F(HumanControl, TheViewQuarterTurnsTheStickOntoThePitch)
{
    ControllerRecord* c = attach(0, 0, 5);
    // The stick's +x (bit 0) and -z (bit 2) in each view quarter.
    struct Case {
        uint32_t quarter, stick, pitch;
    } cases[] = {
        {0, B(0), B(3)}, {1, B(0), B(1)}, {2, B(0), B(2)}, {3, B(0), B(0)},
        {0, B(2), B(0)}, {1, B(2), B(3)}, {2, B(2), B(1)}, {3, B(2), B(2)},
    };
    for (const Case& k : cases) {
        feed(c, k.stick | (k.quarter << 14) | B(9));
        EXPECT_EQ(c->buttons & 15, k.pitch) << "quarter " << k.quarter << " stick " << k.stick;
        EXPECT_EQ(c->rawbuttons, k.stick | (k.quarter << 14) | B(9));
        // Buttons go through; the quarter bits do not.
        EXPECT_EQ(c->buttons & ~15u, B(9));
        EXPECT_EQ(c->rawdirection, aidirectioncode(k.stick, nullptr, nullptr));
    }
    // In quarter 0 the stick's +x runs along the pitch's +z.
    feed(c, B(0));
    EXPECT_EQ(c->direction, 7);
    EXPECT_EQ(c->dirx, 0);
    EXPECT_EQ(c->dirz, 1);
    EXPECT_EQ(c->rawdirx, 1);
}

TEST_F(HumanControl, EdgesAndHoldTime)
{
    ControllerRecord* c = attach(0, 0, 5);
    feed(c, B(4) | B(25));
    EXPECT_EQ(c->newbuttons, B(4) | B(25));
    EXPECT_EQ(c->releasedbuttons, 0u);
    // Bits outside the button mask are neither buttons nor edges.
    feed(c, B(4) | B(26) | B(12));
    EXPECT_EQ(c->newbuttons, 0u);
    EXPECT_EQ(c->releasedbuttons, B(25));
    EXPECT_EQ(c->buttons, B(4));
    EXPECT_EQ(c->heldtime, 4u);
    // On the release the hold time stays for that update, then goes.
    feed(c, 0);
    EXPECT_EQ(c->releasedbuttons, B(4));
    EXPECT_EQ(c->heldtime, 4u);
    feed(c, 0);
    EXPECT_EQ(c->heldtime, 0u);
    // Held for 300 ticks: it stops at the first count at or above 250.
    for (int i = 0; i < 100; i++)
        feed(c, B(5), 3);
    EXPECT_EQ(c->heldtime, 252u);
}

TEST_F(HumanControl, AttachingTakesTheNearestFreePlayer)
{
    setball(0, 0, 0);
    for (int i = 0; i < 11; i++)
        place(player(0, i), 100 * i, 0);
    aicomputermanager(0) = 1;
    aiattachcontroller(3, 0, 0, 2, 0xFF);
    ControllerRecord* c = aicontroller(3);
    // The keeper (player 0) stands on the ball: an outfield player is preferred.
    EXPECT_EQ(c->player, player(0, 1));
    EXPECT_EQ(player(0, 1)->control, c);
    EXPECT_EQ(c->options, 0x3Fu);
    EXPECT_EQ(c->layout, 2);
    EXPECT_EQ(matchstate.teams[0].humans, 1u);
    EXPECT_EQ(aicomputermanager(0), 1u);   // option bit 5: the computer keeps managing
    EXPECT_NE(matchstate.flags & MATCHFLAG_HANDICAPS, 0u);
    // Attached again without bit 5: the same controller moves, counted once.
    aiattachcontroller(3, 0, 0, 2, 0);
    EXPECT_EQ(matchstate.teams[0].humans, 1u);
    EXPECT_EQ(aicomputermanager(0), 0u);
    // Released to no team: the team is the computer's again.
    aiattachcontroller(3, 2, 0, 0, 0);
    EXPECT_EQ(c->player, nullptr);
    EXPECT_EQ(player(0, 1)->control, nullptr);
    EXPECT_EQ(matchstate.teams[0].humans, 0u);
    aiupdatecomputerflag(0);
    EXPECT_EQ(aicomputermanager(0), 1u);
    // Controller 20 or more: nothing.
    aiattachcontroller(20, 0, 0, 0, 0);
    EXPECT_EQ(matchstate.teams[0].humans, 0u);
}

TEST_F(HumanControl, AttachingToAFullyControlledTeamAttachesNobodyYetUpdatesTheManager)
{
    for (int32_t i = 0; i < 11; i++)
        aiattachcontroller(i, 1, 0, 0, CONTROLOPT_COMPUTERMANAGES);
    ASSERT_EQ(matchstate.teams[1].humans, 11u);
    EXPECT_EQ(aicomputermanager(1), 1u);
    aiattachcontroller(11, 1, 0, 0, 0);
    EXPECT_EQ(aicontroller(11)->player, nullptr);
    EXPECT_EQ(matchstate.teams[1].humans, 11u);
    // Still the manager's word is worked out again: every human lets the
    // computer manage.
    aicomputermanager(1) = 7;
    aiattachcontroller(11, 1, 0, 0, 0);
    EXPECT_EQ(aicomputermanager(1), 1u);
}

TEST_F(HumanControl, ALayoutOutsideTheTablesPlaysAsLayoutZero)
{
    for (int32_t layout : {12, 9, -1, 0x7FFFFFFF}) {
        aiattachcontroller(0, 0, 0, layout, 0);
        ControllerRecord* c = aicontroller(0);
        EXPECT_EQ(c->layout, 0) << layout;
        EXPECT_EQ(c->recognizer.masks, aibuttonlayout(0)) << layout;
        EXPECT_EQ(c->recognizer.table, aisituationrecord(0, 0)) << layout;
    }
}

TEST_F(HumanControl, TeamControllerCountsAroundTheTeamsHumans)
{
    EXPECT_EQ(aigetteamcontroller(0, 0), nullptr);
    aiattachcontroller(2, 1, 0, 0, 0);
    aiattachcontroller(4, 0, 0, 0, 0);
    aiattachcontroller(7, 0, 0, 0, 0);
    EXPECT_EQ(aigetteamcontroller(0, 0), aicontroller(4));
    EXPECT_EQ(aigetteamcontroller(0, 5), aicontroller(7));
    EXPECT_EQ(aigetteamcontroller(0, 6), aicontroller(4));
    EXPECT_EQ(aigetteamcontroller(1, 5), aicontroller(2));
}

TEST_F(HumanControl, GivingAndSwappingControl)
{
    ControllerRecord* a = attach(0, 0, 3);
    ControllerRecord* b = attach(1, 0, 4);
    player(0, 3)->controlx = 11;
    player(0, 4)->controlx = 22;
    // A controlled player given controller 0 swaps with its holder.
    aigivecontrol(0, player(0, 4));
    EXPECT_EQ(player(0, 4)->control, a);
    EXPECT_EQ(player(0, 3)->control, b);
    EXPECT_EQ(a->player, player(0, 4));
    EXPECT_EQ(player(0, 4)->controlx, 11);
    // A free player takes it over.
    aigivecontrol(0, player(0, 8));
    EXPECT_EQ(player(0, 8)->control, a);
    EXPECT_EQ(player(0, 4)->control, nullptr);
    EXPECT_EQ(matchstate.teams[0].humans, 2u);
}

TEST_F(HumanControl, SkipRequestAfterAGoalIsTheScorersOnly)
{
    ControllerRecord* own = attach(0, 0, 5);
    ControllerRecord* other = attach(1, 1, 5);
    matchstate.restartkind = RESTART_GOAL;
    matchstate.scorer = player(1, 9);
    feed(own, CONTROLLER_SKIP);
    EXPECT_EQ(matchstate.flags & MATCHFLAG_SKIP, 0u);
    feed(other, CONTROLLER_SKIP);
    EXPECT_NE(matchstate.flags & MATCHFLAG_SKIP, 0u);
    // An own goal counts for the other team; the update clears the request first.
    matchstate.owngoalplayer = player(1, 2);
    words[other->slot] = 0;
    words[own->slot] = CONTROLLER_SKIP;
    aiupdatehumaninput();
    EXPECT_NE(matchstate.flags & MATCHFLAG_SKIP, 0u);
    words[own->slot] = 0;
    aiupdatehumaninput();
    EXPECT_EQ(matchstate.flags & MATCHFLAG_SKIP, 0u);
}

// --- gestures ----------------------------------------------------------------------

struct Produced {
    int step;
    int slot;
    int kind;
    bool operator==(const Produced&) const = default;
};

void PrintTo(const Produced& p, std::ostream* os) { *os << "{" << p.step << "," << p.slot << "," << p.kind << "}"; }

// Steps a recogniser through words, two ticks a step; what each step produced.
std::vector<Produced> recognise(GestureRecognizer& r, const std::vector<uint32_t>& script)
{
    std::vector<Produced> out;
    for (size_t i = 0; i < script.size(); i++) {
        const GestureInfo* info = nullptr;
        aireadgestures(&r, &info, 2, script[i]);
        if (info)
            for (int s = 0; s < GESTURE_SLOTS; s++)
                if (info == &r.slots[s].info)
                    out.push_back({int(i), s, info->kind});
    }
    return out;
}

// Words: `down` steps with `bits` held, then `up` steps with nothing.
std::vector<uint32_t> press(uint32_t bits, int down, int up, std::vector<uint32_t> before = {})
{
    for (int i = 0; i < down; i++)
        before.push_back(bits);
    for (int i = 0; i < up; i++)
        before.push_back(0);
    return before;
}

// Words from runs of (word, steps).
std::vector<uint32_t> runs(std::initializer_list<std::pair<uint32_t, int>> list)
{
    std::vector<uint32_t> out;
    for (const auto& [word, n] : list)
        out.insert(out.end(), size_t(n), word);
    return out;
}

TEST(Gestures, PressesHoldsAndTaps)
{
    const uint32_t b = B(4);
    struct Case {
        const char* name;
        std::vector<uint32_t> script;
        std::vector<Produced> expect;
    } cases[] = {
        // 4 steps of 2 ticks: exactly 8 ticks down is a hold.
        {"hold of 8", press(b, 4, 2), {{0, 0, 0}, {4, 0, 1}, {5, 0, 2}}},
        {"tap of 6", press(b, 3, 8), {{0, 0, 0}, {3, 0, 3}, {9, 0, 4}}},
        // A gap of exactly 12 ticks ends the sequence: the next press starts over.
        {"gap of 12", runs({{b, 1}, {0, 6}, {b, 2}}), {{0, 0, 0}, {1, 0, 3}, {7, 0, 4}, {8, 0, 0}}},
        {"gap of 10", runs({{b, 1}, {0, 5}, {b, 1}, {0, 1}}), {{0, 0, 0}, {1, 0, 3}, {6, 0, 7}, {7, 0, 3}}},
        {"double tap", runs({{b, 1}, {0, 1}, {b, 1}, {0, 7}}), {{0, 0, 0}, {1, 0, 3}, {2, 0, 7}, {3, 0, 3}, {9, 0, 5}}},
        {"second press held", runs({{b, 1}, {0, 1}, {b, 5}, {0, 1}}),
         {{0, 0, 0}, {1, 0, 3}, {2, 0, 7}, {6, 0, 10}, {7, 0, 13}}},
        // After three quick taps the slot waits however long for the next press.
        {"three taps, then one more", runs({{b, 1}, {0, 1}, {b, 1}, {0, 1}, {b, 1}, {0, 61}, {b, 1}, {0, 1}}),
         {{0, 0, 0}, {1, 0, 3}, {2, 0, 7}, {3, 0, 3}, {4, 0, 8}, {5, 0, 6}, {66, 0, 9}, {67, 0, 6}}},
        {"held after three taps", runs({{b, 1}, {0, 1}, {b, 1}, {0, 1}, {b, 1}, {0, 2}, {b, 5}, {0, 1}}),
         {{0, 0, 0}, {1, 0, 3}, {2, 0, 7}, {3, 0, 3}, {4, 0, 8}, {5, 0, 6}, {7, 0, 9}, {11, 0, 12}, {12, 0, 15}}},
    };
    for (const Case& c : cases) {
        GestureRecognizer r{};
        aiinitgestures(&r, 0, 0);
        EXPECT_EQ(recognise(r, c.script), c.expect) << c.name;
    }
}

TEST(Gestures, DurationsAndTapCountsGoOutWithTheCode)
{
    GestureRecognizer r{};
    aiinitgestures(&r, 0, 0);
    const GestureInfo* info = nullptr;
    // Idle 3 steps, then a press: its duration is the idle time, 8 ticks
    // with the press's own step.
    for (int i = 0; i < 3; i++)
        aireadgestures(&r, &info, 2, 0);
    EXPECT_EQ(aireadgestures(&r, &info, 2, B(4)), 0u);   // a press in situation 0 slot 0 is no code
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, GESTURE_PRESS);
    EXPECT_EQ(info->duration, 8);
    aireadgestures(&r, &info, 2, 0);   // tap release after 2 ticks
    EXPECT_EQ(info->taps, 1u);
    uint32_t code = 0;
    for (int i = 0; i < 6 && !code; i++)
        code = aireadgestures(&r, &info, 2, 0);
    EXPECT_EQ(code, 1u);   // single tap of slot 0: code 1
    EXPECT_EQ(info->kind, GESTURE_SINGLETAP);
    EXPECT_EQ(info->duration, 12);
    EXPECT_EQ(info->taps, 1u);
    EXPECT_EQ(r.lastcode, 1u);
    aireadgestures(&r, &info, 2, 0);
    EXPECT_EQ(r.lastcode, 0u);
}

TEST(Gestures, TheLowerSlotWinsAndTheHigherWaits)
{
    GestureRecognizer r{};
    aiinitgestures(&r, 0, 0);
    const GestureInfo* info = nullptr;
    aireadgestures(&r, &info, 2, 0);
    aireadgestures(&r, &info, 2, B(4) | B(5));
    EXPECT_EQ(info, &r.slots[0].info);
    EXPECT_EQ(r.slots[1].phase, 0);
    EXPECT_EQ(r.slots[1].timer, 2);   // did not advance in the step slot 0 used
    // Next step slot 1 gives its press: code 2 in situation 0.
    EXPECT_EQ(aireadgestures(&r, &info, 2, B(4) | B(5)), 2u);
    EXPECT_EQ(info, &r.slots[1].info);
    EXPECT_EQ(info->duration, 4);
}

TEST(Gestures, LayoutsPutTheButtonsOnOtherSlots)
{
    struct Case {
        int32_t layout;
        int bit, slot;
    } cases[] = {{0, 4, 0}, {2, 6, 0}, {2, 4, 1}, {4, 5, 4}, {4, 8, 3}, {6, 8, 3}, {6, 7, 4}, {8, 11, 7}};
    for (const Case& c : cases) {
        GestureRecognizer r{};
        aiinitgestures(&r, 0, c.layout);
        const std::vector<Produced> got = recognise(r, {B(c.bit)});
        ASSERT_EQ(got.size(), 1u) << c.layout;
        EXPECT_EQ(got[0].slot, c.slot) << "layout " << c.layout << " bit " << c.bit;
    }
}

TEST(Gestures, MapsOfTheSituations)
{
    struct Case {
        int32_t layout, situation, kind, slot, code;
    } cases[] = {
        {0, 0, 2, 0, 1},   {0, 0, 12, 0, 10}, {0, 0, 1, 2, 3},   {0, 0, 0, 3, 65},  {0, 1, 9, 5, 7},
        {0, 2, 3, 7, 49},  {0, 3, 0, 5, 42},  {5, 3, 0, 0, 69},  {5, 3, 4, 1, 42},  {5, 3, 6, 1, 43},
        {0, 4, 4, 2, 26},  {0, 4, 15, 1, 14}, {0, 6, 6, 0, 30},  {0, 7, 5, 2, 30},  {0, 8, 6, 5, 81},
        {0, 9, 0, 3, 44},  {0, 10, 3, 4, 34}, {5, 10, 3, 4, 33}, {5, 10, 3, 5, 34}, {0, 11, 1, 1, 15},
        {0, 11, 6, 2, 91}, {0, 12, 0, 4, 80}, {0, 13, 8, 1, 96}, {0, 5, 1, 0, 0},   {0, 13, 0, 4, 0},
    };
    for (const Case& c : cases) {
        const SituationRecord* s = aisituationrecord(c.layout, c.situation);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->slots, 8u);
        EXPECT_EQ(s->situation, c.situation);
        EXPECT_EQ(s->map[c.kind * 8 + c.slot], c.code)
            << "layout " << c.layout << " situation " << c.situation << " kind " << c.kind << " slot " << c.slot;
    }
    EXPECT_EQ(aisituationrecord(9, 0), nullptr);
    EXPECT_EQ(aisituationrecord(0, 14), nullptr);
}

TEST_F(HumanControl, AButtonHeldAcrossAChangeWaitsForItsRelease)
{
    ControllerRecord* c = attach(0, 0, 5);
    GestureRecognizer& r = c->recognizer;
    const GestureInfo* info = nullptr;
    aisetcontrolsituation(c, 0);
    aireadgestures(&r, &info, 2, B(4));
    ASSERT_EQ(r.slots[0].phase, 1);
    r.slots[6].phase = 7;   // after three taps: waits for a press, silent
    // 0 to 1 keeps slots 6 and 7 only.
    aisetcontrolsituation(c, 1);
    EXPECT_EQ(r.slots[0].phase, 12);
    EXPECT_EQ(r.slots[6].phase, 7);
    std::vector<Produced> got = recognise(r, press(B(4), 6, 1, {}));
    EXPECT_EQ(got, (std::vector<Produced>{}));
    got = recognise(r, press(B(4), 1, 0));
    EXPECT_EQ(got, (std::vector<Produced>{{0, 0, 0}}));
    // Off, then on again with the button down: ignored until let go.
    aisetcontrolsituation(c, SITUATION_OFF);
    EXPECT_EQ(aireadgestures(&r, &info, 2, B(5)), 0u);
    aisetcontrolsituation(c, 5);
    EXPECT_EQ(recognise(r, press(B(5), 6, 0)), (std::vector<Produced>{}));
    EXPECT_EQ(recognise(r, press(B(5), 1, 0, {0})), (std::vector<Produced>{{1, 1, 0}}));
    // The same situation again changes nothing; a change that keeps all keeps all.
    r.slots[2].phase = 4;
    aisetcontrolsituation(c, 5);
    EXPECT_EQ(r.slots[2].phase, 4);
    aisetcontrolsituation(c, 7);   // 5 to 7 keeps slot 1 only
    EXPECT_EQ(r.slots[2].phase, 12);
    EXPECT_EQ(r.slots[1].phase, 1);
}

// --- the situation choice ---------------------------------------------------------------

TEST_F(HumanControl, SituationByContext)
{
    struct Case {
        const char* name;
        void (*set)(PlayerContext* p);
        int32_t expect;
    } cases[] = {
        {"on the ball", [](PlayerContext* p) { p->state = 904; }, 0},
        {"modifier 1", [](PlayerContext* p) { p->state = 904, p->control->buttons = B(10), p->control->options = 2; }, 1},
        {"modifier 2", [](PlayerContext* p) { p->state = 905, p->control->buttons = B(11), p->control->options = 2; }, 2},
        {"modifier without the option", [](PlayerContext* p) { p->state = 910, p->control->buttons = B(11); }, 0},
        {"both held", [](PlayerContext* p) { p->control->buttons = B(10) | B(11); }, 3},
        {"kick-off taker", [](PlayerContext* p) { p->state = 512; }, SITUATION_OFF},
        {"opponent on the ball", [](PlayerContext*) { aiball.holder = player(1, 4); }, 5},
        {"ball high", [](PlayerContext*) { aiball.apexheight = 85; }, 4},
        {"designated receiver", [](PlayerContext* p) { p->team->receiver = p; }, 6},
        {"claimant", [](PlayerContext* p) { matchstate.ballclaimant = p; }, 6},
        {"controlled runner", [](PlayerContext* p) { p->team->controlledrunner = p; }, 9},
        {"ball long in flight", [](PlayerContext*) { aiball.flightstep = 21; }, 7},
        {"in the box he attacks", [](PlayerContext* p) { place(p, 0, matchstate.pitch.halflength - 100); }, 7},
        {"nothing decides", [](PlayerContext*) {}, 13},
        {"goal", [](PlayerContext*) { matchstate.restartkind = RESTART_GOAL; }, 10},
        {"match over", [](PlayerContext*) { matchstate.endflags |= ENDFLAG_OVER; }, 10},
        {"keeper holding", [](PlayerContext* p) { p->state = 641; }, 12},
        {"restart for the others", [](PlayerContext*) { matchstate.restartkind = RESTART_CORNER; }, 5},
        {"restart aimed by a mate",
         [](PlayerContext*) {
             matchstate.restartkind = RESTART_CORNER, matchstate.passtarget = 1, matchstate.aimmode = 1;
             aiball.holder = player(0, 9);
         },
         11},
        {"short restart",
         [](PlayerContext*) {
             matchstate.restartkind = RESTART_CORNER, matchstate.passtarget = 1, matchstate.aimmode = 2;
             aiball.holder = player(0, 9);
         },
         8},
        {"penalty taker aiming",
         [](PlayerContext* p) {
             matchstate.restartkind = RESTART_PENALTY, matchstate.passtarget = 1;
             p->state = 517;
         },
         13},
        {"penalty taker waiting",
         [](PlayerContext* p) {
             matchstate.restartkind = RESTART_PENALTY;
             p->state = 517;
         },
         SITUATION_OFF},
        {"keeper facing a penalty",
         [](PlayerContext* p) {
             matchstate.restartkind = RESTART_PENALTY, matchstate.restartteam = 1;
             p->place = 0;
         },
         SITUATION_OFF},
    };
    for (const Case& c : cases) {
        resetfordecisions();
        aiinitcontrollers();
        ControllerRecord* k = attach(0, 0, 5);
        PlayerContext* p = k->player;
        ASSERT_EQ(p, player(0, 5));
        aisetcontrolsituation(k, 13);   // where nothing else decides, it stays
        c.set(p);
        aiselectcontrolsituation(p);
        EXPECT_EQ(aicontrolsituation(&k->recognizer), c.expect) << c.name;
    }
}

TEST_F(HumanControl, ExtraButtonsOnlyInLayoutOne)
{
    for (int32_t layout : {0, 1, 5}) {
        resetfordecisions();
        aiinitcontrollers();
        ControllerRecord* k = attach(0, 0, 5, layout, 1u << 4);
        PlayerContext* p = k->player;
        MatchTeamBlock& t = *p->team;
        t.teammovecontroller = -1;
        // A team-move button in play: code 72, the overlap.
        k->newbuttons = B(18);
        aiselectcontrolsituation(p);
        EXPECT_EQ(t.teammovecontroller, layout == 1 ? 0 : -1) << layout;
        // On the ball, bit 22: code 42, he becomes the controlled runner.
        k->newbuttons = B(22);
        p->state = 904;
        aiball.holder = p;
        aiselectcontrolsituation(p);
        EXPECT_EQ(t.controlledrunner, layout == 1 ? p : nullptr) << layout;
        // Steering the runner, bit 23: code 44 lets him go.
        t.controlledrunner = p;
        aiball.holder = nullptr;
        p->state = 0;
        k->newbuttons = B(23);
        aiselectcontrolsituation(p);
        EXPECT_EQ(t.controlledrunner, layout == 1 ? nullptr : p) << layout;
    }
}

// --- reactions --------------------------------------------------------------------------

class Reactions : public HumanControl {
protected:
    void SetUp() override
    {
        HumanControl::SetUp();
        k = attach(0, 0, 5);
        p = k->player;
        p->flags |= PFLAG_INTERRUPTIBLE;
    }
    ControllerRecord* k = nullptr;
    PlayerContext* p = nullptr;
};

TEST_F(Reactions, TheActionLockRefusesOnlyLockableCodes)
{
    for (int32_t code : {1, 3, 12, 23, 42, 68, 80, 97})
        EXPECT_EQ(aireactionlocked(code), 1) << code;
    for (int32_t code : {0, 4, 14, 15, 16, 24, 31, 43, 69, 81, 82, 96, 98})
        EXPECT_EQ(aireactionlocked(code), 0) << code;
    aiball.holder = p;
    p->motion.chanflags |= CHAN_NOBLOCK;
    aiplayerevent(k, 1, nullptr);
    EXPECT_NE(p->state, 896);
    // Code 14 still runs: out of the chase, back to his default state.
    p->state = 907;
    aiplayerevent(k, 14, nullptr);
    EXPECT_NE(p->state, 907);
    p->motion.chanflags &= ~CHAN_NOBLOCK;
    p->flags |= PFLAG_INTERRUPTIBLE;
    aiball.holder = p;
    aiplayerevent(k, 1, nullptr);
    EXPECT_EQ(p->state, 896);
}

TEST_F(Reactions, StartKickNeedsTheBallOrTheWayToIt)
{
    // Another player has it: nothing.
    aiball.holder = player(0, 8);
    aistartkick(p, 4);
    EXPECT_NE(p->state, 896);
    // Nobody has it: only from beyond the contact distance.
    aiball.holder = nullptr;
    p->mover.toball.distance = 160;
    aistartkick(p, 4);
    EXPECT_NE(p->state, 907);
    p->mover.toball.distance = 161;
    aistartkick(p, 4);
    EXPECT_EQ(p->state, 907);
    EXPECT_EQ(p->kickkind, 4);
    // Out of play: nothing.
    p->state = 0;
    p->flags |= PFLAG_INTERRUPTIBLE;
    matchstate.restartkind = RESTART_CORNER;
    aistartkick(p, 4);
    EXPECT_EQ(p->state, 0);
}

TEST_F(Reactions, CrossingPowerGrowsWithTheHold)
{
    struct Case {
        int32_t duration, power;
    } cases[] = {{0, 58982}, {35, 58982 + 32768}, {41, 58982 + 38385}, {42, 98303}, {500, 98303},
                 {0x7FFFFFFF, 98303}, {-3, 58982}};
    for (const Case& c : cases)
        EXPECT_EQ(aicrosspower(c.duration), c.power) << c.duration;
    // Code 1 in crossing position stores it and kicks kind 19.
    const PitchGeometry& g = matchstate.pitch;
    place(p, g.penaltyareahalfwidth, g.halflength - g.penaltyareadepth);
    setball(p->mover.x, 0, p->mover.z);
    aiball.holder = p;
    k->options = 1u << 3;
    ASSERT_EQ(aiincrossingposition(p), 1);
    const GestureInfo info{GESTURE_SINGLETAP, 0, 1};
    aiplayerevent(k, 1, &info);
    EXPECT_EQ(p->actwork[0], 58982);
    EXPECT_EQ(p->state, 896);
    // Without option bit 3 a human is never in crossing position.
    k->options = 0;
    EXPECT_EQ(aiincrossingposition(p), 0);
}

TEST_F(Reactions, RestartKickClampsTheDistanceAndSetsTheLift)
{
    PlayerContext* taker = player(0, 2);
    aiball.holder = taker;
    matchstate.aimmode = 3;
    matchstate.passtarget = 1;
    struct Case {
        int32_t restart, code, dx, distance, lift, touch;
    } cases[] = {
        {RESTART_THROWIN, 85, 10, 160, 119, 9},
        {RESTART_THROWIN, 83, 2000, 1600, 314, 9},
        {RESTART_THROWIN, 89, 500, 500, 114, 9},
        {RESTART_FREEKICK, 84, 600, 600, 100, 1},
        {RESTART_FREEKICK, 86, 10, 64, 5, 3},
        {RESTART_FREEKICK, 90, 3000, 2880, 0, 2},
    };
    for (const Case& c : cases) {
        matchstate.restartkind = c.restart;
        matchstate.passtarget = 1;
        setball(0, 0, 0);
        matchstate.aimcursor = {c.dx, 0, 0};
        aiclearstrike(&taker->strike, taker);
        aikickrestart(taker, c.code);
        EXPECT_EQ(taker->strike.aim.distance, c.distance) << c.code << " " << c.dx;
        EXPECT_EQ(taker->strike.lift, c.lift) << c.code << " " << c.dx;
        EXPECT_EQ(taker->strike.touchkind, c.touch) << c.code << " " << c.dx;
        EXPECT_EQ(matchstate.passtarget, 0);
    }
    // Only the player in possession kicks.
    aiclearstrike(&taker->strike, taker);
    matchstate.passtarget = 1;
    aikickrestart(p, 85);
    EXPECT_EQ(matchstate.passtarget, 1);
}

TEST_F(Reactions, NextPenaltyTakerNeedsThreeOnThePitch)
{
    p->state = 517;
    matchstate.restarttaken = RESTART_PENALTY;
    matchstate.restartkind = RESTART_PENALTY;
    matchstate.restartpending = RESTART_PENALTY;
    // The keeper and two others: nothing.
    matchstate.teams[0].onpitch = 3;
    aiplayerevent(k, 96, nullptr);
    EXPECT_EQ(p->state, 517);
    // A full side: the next outfield player after him takes it.
    matchstate.teams[0].onpitch = 11;
    p->motion.chanflags |= CHAN_NOBLOCK;   // 96 is never locked out
    aiplayerevent(k, 96, nullptr);
    EXPECT_NE(p->state, 517);
    EXPECT_EQ(player(0, 6)->state, 517);
}

TEST_F(Reactions, RunOrdersShoutsAndSetPieceChoices)
{
    constexpr int32_t orders[7] = {5, 4, 6, 1, 2, 8, 7};
    for (int32_t code = 35; code <= 41; code++) {
        aiplayerevent(k, code, nullptr);
        EXPECT_EQ(p->team->runorder, orders[code - 35]) << code;
    }
    constexpr int32_t kicks[7] = {13, 12, 4, 15, 14, 16, 11};
    for (int32_t code = 74; code <= 80; code++) {
        aiplayerevent(k, code, nullptr);
        EXPECT_EQ(matchstate.setpiecekick, kicks[code - 74]) << code;
    }
    matchstate.passtarget = 1;
    aiplayerevent(k, 95, nullptr);
    EXPECT_EQ(matchstate.setpiecekick, 4);
    EXPECT_EQ(matchstate.passtarget, 0);
    // Shouts after a booking: the own side's column when the restart is theirs.
    matchstate.restartkind = RESTART_BOOKING;
    matchstate.restartside = p->team->side;
    trace.clear();
    aiplayerevent(k, 33, nullptr);
    matchstate.restartside = 1 - p->team->side;
    aiplayerevent(k, 33, nullptr);
    matchstate.restartkind = RESTART_CORNER;
    aiplayerevent(k, 33, nullptr);   // no stoppage of that kind: no shout
    std::vector<int32_t> sounds;
    for (const Call& c : trace)
        if (c.name == "cmtplaysfxboost")
            sounds.push_back(c.arg);
    EXPECT_EQ(sounds, (std::vector<int32_t>{48, 50}));
}

TEST_F(Reactions, PenaltyTakerStepsBesideTheSpot)
{
    matchstate.passtarget = 1;
    aiball.restartspot = {0, 0, 1000};
    place(p, 50, 900);
    aiplayerevent(k, 97, nullptr);
    EXPECT_EQ(p->mover.target.x, -32);
    EXPECT_EQ(p->mover.target.z, 936);
    EXPECT_EQ(p->statearg, 7);
    EXPECT_EQ(aisetpieceoffset(16) >> 16, 64u);
    EXPECT_EQ(aisetpieceoffset(17), 0u);
}

TEST_F(Reactions, TeamStyleSteps)
{
    MatchTeamBlock& t = *p->team;
    for (int32_t expect : {1, 2, 0}) {
        aiplayerevent(k, 69, nullptr);
        EXPECT_EQ(t.squad.unused165, expect);
        EXPECT_EQ(t.style, expect);
        EXPECT_EQ(t.styletime, 120u);
    }
    matchstate.periodkind = PERIOD_SHOOTOUT;
    aiplayerevent(k, 69, nullptr);
    EXPECT_EQ(t.squad.unused165, 0);
}

} // namespace
