// The team searches: their skip filters, the first-best-wins rule, the
// unreachable 65535, and the team helpers.
#include <gtest/gtest.h>
#include <functional>
#include "match/matchstats.h"
#include "match/teamsearch.h"
#include "teamfixture.h"

using namespace teamfixture;

namespace {

class Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
        // Everybody far away; the tests bring the candidates in.
        for (int i = 0; i < 11; i++)
            place(player(0, i), 30000, 30000);
        setball(0, 0, 0);
    }
    void TearDown() override { pendingtrace = nullptr; }
};

const PitchVector origin = {0, 0, 0};

// Every player of team 0 but the listed ones is excluded.
void onlythese(std::initializer_list<int> keep)
{
    for (int i = 0; i < 11; i++) {
        bool kept = false;
        for (int k : keep)
            kept |= k == i;
        if (!kept)
            player(0, i)->flags |= PFLAG_EXCLUDED;
    }
}

using Finder = std::function<PlayerContext*(int32_t key)>;

struct Family {
    const char* name;
    Finder find;
    bool skipsE, skipsG, skipsK, skipsC, skipsP, skipsR, skipsbarred;
};

std::vector<Family> families()
{
    MatchTeamBlock* b = &matchstate.teams[0];
    return {
        {"nearest", [b](int32_t k) { return aifindnearest(&origin, nullptr, b, k); }, 1, 1, 1, 0, 0, 0, 0},
        {"nearestfree", [b](int32_t k) { return aifindnearestfree(&origin, b, k); }, 1, 1, 1, 1, 0, 0, 0},
        {"freeoutfield", [b](int32_t k) { return aifindnearestfreeoutfield(&origin, b, k); }, 1, 1, 1, 1, 1, 1, 0},
        {"allowing", [b](int32_t k) { return aifindnearestallowing(&origin, b, k, 99, 1); }, 1, 1, 1, 1, 1, 1, 0},
        {"untouched", [b](int32_t k) { return aifindnearestuntouched(&origin, b, k); }, 1, 1, 1, 0, 0, 0, 1},
        {"inz", [b](int32_t k) { return aifindnearestinz(0, b, k); }, 1, 1, 1, 0, 0, 0, 0},
        {"toball", [b](int32_t k) { return aifindnearesttoball(b, k); }, 1, 1, 1, 0, 0, 0, 0},
        {"challenger", [b](int32_t k) { return aifindchallenger(b, k); }, 1, 1, 1, 0, 0, 0, 0},
        {"bestdefender", [b](int32_t k) { return aifindbestdefender(b, k); }, 1, 1, 1, 1, 1, 0, 0},
        {"goalside", [b](int32_t k) { return aifindgoalside(&origin, b, k); }, 1, 1, 1, 0, 0, 0, 0},
        {"aim", [b](int32_t k) { return aifindnearestaim(&origin, nullptr, b, k); }, 1, 1, 1, 0, 0, 0, 0},
        {"aimany", [b](int32_t k) { return aifindnearestaimany(&origin, b, k); }, 1, 0, 1, 0, 0, 0, 0},
        // The four found in one walk, each filtered as its separate search.
        {"four.any", [b](int32_t k) { return aifindnearestfour(&origin, b, k).any; }, 1, 1, 0, 0, 0, 0, 0},
        {"four.keyed", [b](int32_t k) { return aifindnearestfour(&origin, b, k).keyed; }, 1, 1, 1, 0, 0, 0, 0},
        {"four.untouched", [b](int32_t k) { return aifindnearestfour(&origin, b, k).untouched; }, 1, 1, 0, 0, 0, 0, 1},
        {"four.untouchedkeyed", [b](int32_t k) { return aifindnearestfour(&origin, b, k).untouchedkeyed; },
         1, 1, 1, 0, 0, 0, 1},
        // The challenger of the walk is the one with no key, whatever the key.
        {"four.challenger", [b](int32_t k) { return aifindnearestfour(&origin, b, k).challenger; },
         1, 1, 0, 0, 0, 0, 0},
    };
}

// Two equal candidates at (0, -100) and (0, -100): list positions 3 and 6.
void twins()
{
    place(player(0, 3), 0, -100);
    place(player(0, 6), 0, -100);
    setball(0, 0, 0);
}

TEST_F(Search, FirstOfEqualsWins)
{
    for (const Family& f : families()) {
        SetUp();
        twins();
        EXPECT_EQ(f.find(SEARCH_NOKEY), player(0, 3)) << f.name;
    }
}

TEST_F(Search, FiltersOfEachSearch)
{
    ControllerRecord pad = {};
    struct Filter { const char* what; std::function<void(PlayerContext*)> apply; bool Family::*skips; };
    const Filter filters[] = {
        {"excluded", [](PlayerContext* p) { p->flags |= PFLAG_EXCLUDED; }, &Family::skipsE},
        {"grounded", [](PlayerContext* p) { p->flags |= PFLAG_GROUNDED; }, &Family::skipsG},
        {"human", [&pad](PlayerContext* p) { p->control = &pad; }, &Family::skipsC},
        {"keeper", [](PlayerContext* p) { p->place = 0; }, &Family::skipsP},
        {"runner", [](PlayerContext* p) { p->team->controlledrunner = p; }, &Family::skipsR},
        {"barred", [](PlayerContext* p) { aiball.barred = p; }, &Family::skipsbarred},
        {"falling", [](PlayerContext* p) { p->state = 130; }, &Family::skipsbarred},
    };
    for (const Family& f : families()) {
        for (const Filter& flt : filters) {
            SetUp();
            twins();
            flt.apply(player(0, 3));
            EXPECT_EQ(f.find(SEARCH_NOKEY), f.*flt.skips ? player(0, 6) : player(0, 3)) << f.name << " " << flt.what;
        }
        // The key skips the player in that position.
        SetUp();
        twins();
        EXPECT_EQ(f.find(3), f.skipsK ? player(0, 6) : player(0, 3)) << f.name;
    }
}

// The scattered layouts' numbers: a fixed sequence from a seed, each below
// the range asked.
struct ScatterDraw {
    uint32_t seed;
    int32_t operator()(int32_t range)
    {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
    }
};

// The one walk of the team update against the separate searches and a line
// walked player by player, over scattered teams: coarse places (so that
// equal distances meet), some far beyond the limit or on either side of
// the point, players screened in every way, and line records that already
// hold an offer.
TEST_F(Search, OneWalkAgreesWithTheSeparateSearches)
{
    MatchTeamBlock* b = &matchstate.teams[0];
    ScatterDraw draw{12345};
    const int32_t spread[] = {64, 900, 70000};
    for (int layout = 0; layout < 300; layout++) {
        SetUp();
        const int32_t range = spread[layout % 3];
        matchstate.teams[0].onpitch = 5 + static_cast<uint32_t>(layout % 7);
        for (int i = 0; i < 11; i++)
            place(player(0, i), (draw(2 * range) - range) & ~15, (draw(2 * range) - range) & ~15);
        setball(draw(200) - 100, 0, draw(200) - 100);
        for (int i = 0; i < 11; i++) {
            PlayerContext* p = player(0, i);
            p->position = draw(8) == 0 ? SEARCH_NOKEY : draw(4);
            p->mover.toball.distance = draw(8) == 0 ? 65535 + draw(3) - 1 : draw(400);
            p->mover.toball.heading = draw(1024);
            const int32_t screen = draw(12);
            if (screen == 0)
                p->flags |= PFLAG_EXCLUDED;
            else if (screen == 1)
                p->flags |= PFLAG_GROUNDED;
            else if (screen == 2)
                p->state = 128 + draw(128);
            else if (screen == 3)
                aiball.barred = p;
        }
        const PitchVector at = {draw(2 * range) - range, 0, draw(2 * range) - range};
        const int32_t key = draw(4);
        LineEnds ends = {draw(600) - 300, draw(600) - 300};
        if (layout % 2) {
            ends.offer(player(1, 0), draw(600) - 300);
            ends.offer(player(1, 1), draw(600) - 300);
        }
        LineEnds walked = ends;
        for (uint32_t i = 0; i < b->onpitch; i++) {
            PlayerContext* p = player(0, i);
            if (!(p->flags & (PFLAG_EXCLUDED | PFLAG_GROUNDED)) && p->position != 0)
                walked.offer(p, p->mover.z);
        }

        const NearestFour four = aifindnearestfour(&at, b, key, &ends);
        // Without a line record the searches come out the same.
        const NearestFour alone = aifindnearestfour(&at, b, key);
        EXPECT_EQ(alone.untouchedkeyed, four.untouchedkeyed) << layout;
        EXPECT_EQ(alone.challenger, four.challenger) << layout;
        EXPECT_EQ(ends.advanced, walked.advanced) << layout;
        EXPECT_EQ(ends.defender, walked.defender) << layout;
        EXPECT_EQ(ends.bestadv, walked.bestadv) << layout;
        EXPECT_EQ(ends.bestdef, walked.bestdef) << layout;
        // The walk's searches pass over position SEARCH_NOKEY whatever the
        // key: screened out here, the separate searches do the same.
        for (int i = 0; i < 11; i++)
            if (player(0, i)->position == SEARCH_NOKEY)
                player(0, i)->flags |= PFLAG_EXCLUDED;
        EXPECT_EQ(four.any, aifindnearest(&at, nullptr, b, SEARCH_NOKEY)) << layout;
        EXPECT_EQ(four.keyed, aifindnearest(&at, nullptr, b, key)) << layout;
        EXPECT_EQ(four.untouched, aifindnearestuntouched(&at, b, SEARCH_NOKEY)) << layout;
        EXPECT_EQ(four.untouchedkeyed, aifindnearestuntouched(&at, b, key)) << layout;
        EXPECT_EQ(four.challenger, aifindchallenger(b, SEARCH_NOKEY)) << layout;
    }
}

// The early-ending check against the full search, over scattered teams:
// coarse places (so that equal distances meet before and after the one
// asked about), some beyond the limit, players screened, and the one asked
// about screened himself, in another team, or nobody.
TEST_F(Search, NearestIsOrNobodyAgreesWithTheFullSearch)
{
    MatchTeamBlock* b = &matchstate.teams[0];
    ScatterDraw draw{777};
    const int32_t spread[] = {48, 600, 70000};
    int found = 0, beaten = 0;
    for (int layout = 0; layout < 600; layout++) {
        SetUp();
        const int32_t range = spread[layout % 3];
        b->onpitch = 4 + static_cast<uint32_t>(layout % 8);
        for (int i = 0; i < 11; i++) {
            PlayerContext* p = player(0, i);
            place(p, (draw(2 * range) - range) & ~15, (draw(2 * range) - range) & ~15);
            p->position = draw(6) == 0 ? SEARCH_NOKEY : draw(4);
            const int32_t screen = draw(8);
            if (screen == 0)
                p->flags |= PFLAG_EXCLUDED;
            else if (screen == 1)
                p->flags |= PFLAG_GROUNDED;
        }
        const PitchVector at = {(draw(2 * range) - range) & ~15, 0, (draw(2 * range) - range) & ~15};
        const int32_t key = draw(3) == 0 ? SEARCH_NOKEY : draw(4);
        const int pick = draw(14);
        const PlayerContext* who = pick < 11 ? player(0, pick) : pick == 11 ? player(1, 2) : nullptr;
        const PlayerContext* nearest = aifindnearest(&at, nullptr, b, key);
        const bool expected = !nearest || nearest == who;
        EXPECT_EQ(aifindnearestisor(&at, b, key, who), expected) << layout;
        found += nearest && nearest == who;
        beaten += !expected;
    }
    // Both answers came up, and the one asked about was found, not only nobody.
    EXPECT_GT(found, 20);
    EXPECT_GT(beaten, 20);
    EXPECT_TRUE(aifindnearestisor(&origin, nullptr, SEARCH_NOKEY, player(0, 0)));
}

TEST_F(Search, NothingFoundAndTheFarLimit)
{
    int32_t d = 5;
    for (int i = 0; i < 11; i++)
        player(0, i)->flags |= PFLAG_EXCLUDED;
    EXPECT_EQ(aifindnearest(&origin, &d, &matchstate.teams[0], SEARCH_NOKEY), nullptr);
    EXPECT_EQ(d, SEARCH_NONE);
    d = 5;
    EXPECT_EQ(aifindnearestaim(&origin, &d, &matchstate.teams[0], SEARCH_NOKEY), nullptr);
    EXPECT_EQ(d, SEARCH_NONE);

    // 65535 or farther is never chosen; 65534 is.
    SetUp();
    onlythese({4});
    place(player(0, 4), 0, 65535);
    EXPECT_EQ(aifindnearestinz(0, &matchstate.teams[0], SEARCH_NOKEY), nullptr);
    EXPECT_EQ(aifindnearest(&origin, &d, &matchstate.teams[0], SEARCH_NOKEY), nullptr);
    EXPECT_EQ(d, SEARCH_NONE);
    place(player(0, 4), 0, 65534);
    EXPECT_EQ(aifindnearestinz(0, &matchstate.teams[0], SEARCH_NOKEY), player(0, 4));
    EXPECT_EQ(aifindnearest(&origin, &d, &matchstate.teams[0], SEARCH_NOKEY), player(0, 4));
    EXPECT_EQ(d, 65534);
    place(player(0, 4), 0, 400);
    EXPECT_EQ(aifindnearest(&origin, &d, &matchstate.teams[0], SEARCH_NOKEY), player(0, 4));
    EXPECT_EQ(d, 400);
    // Only the players on the pitch are searched.
    matchstate.teams[0].onpitch = 4;
    EXPECT_EQ(aifindnearest(&origin, &d, &matchstate.teams[0], SEARCH_NOKEY), nullptr);
    EXPECT_EQ(aifindnearest(&origin, &d, nullptr, SEARCH_NOKEY), nullptr);
}

TEST_F(Search, CombinedSearchesFallBack)
{
    MatchTeamBlock* b = &matchstate.teams[0];
    onlythese({0, 5});
    place(player(0, 0), 0, -50);   // the keeper, nearest
    place(player(0, 5), 0, 300);
    setball(0, 0, 0);
    EXPECT_EQ(aifindnearestfreeorany(&origin, b, SEARCH_NOKEY), player(0, 5));
    player(0, 5)->flags |= PFLAG_EXCLUDED;
    EXPECT_EQ(aifindnearestfreeorany(&origin, b, SEARCH_NOKEY), player(0, 0));

    // The best defender skips the keeper; without outfield candidates the
    // fallback skips him too.
    SetUp();
    place(player(0, 0), 0, -50);
    setball(0, 0, 0);
    EXPECT_EQ(aifindbestdefenderornearest(&origin, b, SEARCH_NOKEY), player(0, 1));   // all equally far: 1 first
    onlythese({0});
    EXPECT_EQ(aifindbestdefenderornearest(&origin, b, SEARCH_NOKEY), nullptr);
    EXPECT_EQ(aifindnearestallowingany(&origin, b, 99, 0), player(0, 0));
}

TEST_F(Search, AllowingLetsOnlyTheAllowedHuman)
{
    MatchTeamBlock* b = &matchstate.teams[0];
    ControllerRecord pad = {};
    place(player(0, 3), 0, -100);
    place(player(0, 6), 0, -200);
    player(0, 3)->control = &pad;
    EXPECT_EQ(aifindnearestallowing(&origin, b, SEARCH_NOKEY, 5, 0), player(0, 6));
    EXPECT_EQ(aifindnearestallowing(&origin, b, SEARCH_NOKEY, 3, 0), player(0, 3));
    EXPECT_EQ(aifindnearestallowingany(&origin, b, 3, 1), player(0, 3));
}

TEST_F(Search, ChallengerAndBestDefenderWeighGoalSide)
{
    MatchTeamBlock* b = &matchstate.teams[0];   // defends negative z
    // Ball at (0, 0). Player 2 behind the ball toward his goal, 300 away;
    // player 4 beyond the ball, 250 away.
    place(player(0, 2), 0, -300);
    place(player(0, 4), 0, 250);
    setball(0, 0, 0);
    // 250 is 193 or more and he stands on the wrong side: only 2 counts.
    EXPECT_EQ(aifindchallenger(b, SEARCH_NOKEY), player(0, 2));
    // Close to the ball anybody counts.
    place(player(0, 4), 0, 192);
    setball(0, 0, 0);
    EXPECT_EQ(aifindchallenger(b, SEARCH_NOKEY), player(0, 4));

    // Best defender: 300 x 7500 against 192 x 27500.
    EXPECT_EQ(aifindbestdefender(b, SEARCH_NOKEY), player(0, 2));
    place(player(0, 4), 0, 80);
    setball(0, 0, 0);
    EXPECT_EQ(aifindbestdefender(b, SEARCH_NOKEY), player(0, 4));   // 80 x 27500 < 300 x 7500

    // A score at or beyond 2^31 - 1 never wins, and does not wrap.
    SetUp();
    place(player(0, 2), 0, -300000);
    setball(0, 0, 0);
    for (int i = 0; i < 11; i++)
        if (i != 2)
            player(0, i)->flags |= PFLAG_EXCLUDED;
    EXPECT_EQ(aifindbestdefender(b, SEARCH_NOKEY), nullptr);

    EXPECT_EQ(aigoalsideweight(0), 7500);
    EXPECT_EQ(aigoalsideweight(15), 7500);
    EXPECT_EQ(aigoalsideweight(16), 7521);
    EXPECT_EQ(aigoalsideweight(512), 27500);
}

TEST_F(Search, GoalSide)
{
    MatchTeamBlock* b = &matchstate.teams[0];
    const PitchVector target = {0, 0, 1000};
    setball(0, 0, 500);
    place(player(0, 2), 0, 900);    // beyond the ball: not goal-side, but within 192 of the point? 100: yes
    place(player(0, 3), 0, 1400);   // beyond the ball and 400 from the point
    place(player(0, 4), 0, 0);      // goal-side, 1000 from the point
    setball(0, 0, 500);
    EXPECT_EQ(aifindgoalside(&target, b, SEARCH_NOKEY), player(0, 2));
    place(player(0, 2), 0, 700);    // 300 from the point, wrong side
    setball(0, 0, 500);
    EXPECT_EQ(aifindgoalside(&target, b, SEARCH_NOKEY), player(0, 4));
    // Team 1 defends positive z: the player beyond the ball at 1400 is goal-side for it.
    MatchTeamBlock* c = &matchstate.teams[1];
    for (int i = 0; i < 11; i++)
        place(player(1, i), 30000, 30000);
    place(player(1, 5), 0, 1400);
    place(player(1, 6), 0, 300);    // not goal-side, 700 from the point
    setball(0, 0, 500);
    EXPECT_EQ(aifindgoalside(&target, c, SEARCH_NOKEY), player(1, 5));
    place(player(1, 6), 0, 850);    // goal-side for team 1 and nearer
    setball(0, 0, 500);
    EXPECT_EQ(aifindgoalside(&target, c, SEARCH_NOKEY), player(1, 6));
}

TEST_F(Search, AimSearchesMeasureFromTheAimPoint)
{
    MatchTeamBlock* b = &matchstate.teams[0];
    place(player(0, 2), 0, 0);
    player(0, 2)->mover.target = {0, 0, 900};
    place(player(0, 5), 0, 2000);
    player(0, 5)->mover.target = {0, 0, 100};
    int32_t d = 0;
    EXPECT_EQ(aifindnearestaim(&origin, &d, b, SEARCH_NOKEY), player(0, 5));
    EXPECT_EQ(d, 100);
    player(0, 5)->flags |= PFLAG_GROUNDED;
    EXPECT_EQ(aifindnearestaimany(&origin, b, SEARCH_NOKEY), player(0, 5));
}

TEST_F(Search, TeamHelpers)
{
    MatchTeamBlock* b = &matchstate.teams[0];
    PlayerMatchRecord recs[11] = {};
    for (int i = 0; i < 11; i++) {
        recs[i].skills[SKILL_REACTION] = static_cast<uint8_t>(2 + i);
        recs[i].squadindex = 20 - i;
        player(0, i)->matchrec = &recs[i];
    }
    aisetreactiondelays(b, 10, 1);
    EXPECT_EQ(player(0, 0)->countdown, 0);               // the keeper left alone
    EXPECT_EQ(player(0, 1)->countdown, 10 + (17 >> 1));  // skill 3
    EXPECT_EQ(player(0, 10)->countdown, 10 + (8 >> 1));  // skill 12
    aisetreactiondelays(b, 0, 0);
    EXPECT_EQ(player(0, 0)->countdown, 9);

    EXPECT_EQ(aifindsquadplayer(0, 15), player(0, 5));
    EXPECT_EQ(aifindsquadplayer(0, 99), nullptr);

    EXPECT_EQ(aiteamanyturnlock(0), 0);
    aisetteamturnlock(0, 3);
    EXPECT_EQ(aiteamanyturnlock(0), 1);
    EXPECT_EQ(player(0, 7)->flags & PFLAG_TURNLOCK, PFLAG_TURNLOCK);
    aisetteamturnlock(0, 2);
    EXPECT_EQ(aiteamanyturnlock(0), 0);
    EXPECT_EQ(aiteamanyrestartflag(1), 0);
    player(1, 10)->flags |= PFLAG_RESTARTFLAG;
    EXPECT_EQ(aiteamanyrestartflag(1), 1);
    matchstate.teams[1].onpitch = 10;   // he is off the pitch
    EXPECT_EQ(aiteamanyrestartflag(1), 0);

    EXPECT_EQ(aigetteamkeeper(b), player(0, 0));
    player(0, 0)->place = 4;
    EXPECT_EQ(aigetteamkeeper(b), nullptr);
    EXPECT_EQ(aiteamhaskeeper(b), 0);
    b->goalkeeper = player(0, 0);
    EXPECT_EQ(aiteamhaskeeper(b), 1);

    // Team 0 defends end 0 (negative z).
    EXPECT_EQ(aiisteam0half(-5), 1);
    EXPECT_EQ(aiisteam0half(0), 1);
    EXPECT_EQ(aiisteam0half(5), 0);
    matchstate.teams[0].side = 1;
    EXPECT_EQ(aiisteam0half(5), 1);
}

TEST_F(Search, TakeAndPassControl)
{
    ControllerRecord near = {}, far = {};
    PlayerContext* p = player(0, 5);
    PlayerContext* a = player(0, 2);
    PlayerContext* c = player(0, 8);
    place(p, 0, 0);
    place(a, 200, 0);
    place(c, -900, 0);
    a->control = &near;
    near.player = a;
    c->control = &far;
    far.player = c;
    matchstate.teams[0].humans = 2;

    // The farthest other than the excluded one hands over.
    takecontrol(p, c);
    EXPECT_EQ(p->control, &near);
    EXPECT_EQ(a->control, nullptr);
    // Already controlled: nothing.
    takecontrol(p, nullptr);
    EXPECT_EQ(p->control, &near);
    EXPECT_EQ(c->control, &far);
    // No humans on the team: nothing.
    PlayerContext* q = player(0, 9);
    matchstate.teams[0].humans = 0;
    takecontrol(q, nullptr);
    EXPECT_EQ(q->control, nullptr);

    // passcontrol only from a controlled player to a free one.
    passcontrol(p, c);
    EXPECT_EQ(p->control, &near);
    passcontrol(q, a);
    EXPECT_EQ(a->control, nullptr);
    passcontrol(p, nullptr);
    EXPECT_EQ(p->control, &near);
}

} // namespace

namespace {

// The restart's taker is barred from the next touch: whoever plays the ball
// while play is stopped, until another player touches it in play.
TEST_F(Search, TheRestartTakerIsBarredUntilAnotherTouch)
{
    PlayerContext* taker = player(0, 5);
    PlayerContext* mate = player(0, 6);
    matchstate.restartkind = 3;
    aisetballowner(taker, 0);
    EXPECT_EQ(aibarredplayer(), taker);
    matchstate.restartkind = RESTART_INPLAY;
    aisetballowner(taker, 0);   // his own kick going on does not free him
    EXPECT_EQ(aibarredplayer(), taker);
    aisetballowner(mate, 0);
    EXPECT_EQ(aibarredplayer(), nullptr);
}

}  // namespace
