/*
 * Checks that two teams, their keepers and the referee are dressed so that they can be told apart.
 * Team blocks are built by hand, run through the choosing functions and judged by the words of
 * KitColours: word 3 is the shirt colour, and word 16 is the style, keeper set or referee kit that
 * was taken. The team kits are settled first, because the referee's choice, and the keepers' in
 * choosekits, are made against them. The keeper cycle and the random generator keep their state
 * between calls, so tests that need a known start reset or seed them.
 */
#include "present/kits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/maths.h"
#include "present/rendersetup.h"

namespace {

// The first four bytes of a kit group in the team block: the style and then up to three shirt
// colours. How many of them count depends on the style.
struct Group {
    uint8_t style, c1, c2, c3;
};

// Gives a zeroed team block with its id and both kit groups filled in. The id is stored low byte
// first.
TeamRender team(uint16_t id, Group home, Group away)
{
    TeamRender t{};
    writele16(t.team + TEAMBLOCK_ID, id);
    const Group groups[2] = {home, away};
    for (int g = 0; g < 2; g++) {
        uint8_t* p = t.team + (g ? TEAMBLOCK_AWAYKIT : TEAMBLOCK_HOMEKIT);
        p[0] = groups[g].style, p[1] = groups[g].c1, p[2] = groups[g].c2, p[3] = groups[g].c3;
        // Both groups get the same remaining bytes, a flag followed by two colours, twice. The
        // flag 1 before 9 and 10 keeps both colours, while the flag 0 before 12 and 13 folds the
        // second into 12.
        p[4] = 1, p[5] = 9, p[6] = 10, p[7] = 0, p[8] = 12, p[9] = 13;
    }
    return t;
}

TEST(Kits, TeamKitsAvoidClashingShirts)
{
    // A choice of 0 is the home kit and 1 the away kit. When every combination clashes both stay
    // at home, but a team playing itself still sends the second side to its away kit. Teams 599,
    // 796 and 815 end in shirts 19 and 1, which are in neither of their groups.
    struct Case {
        const char* what;
        uint16_t ida, idb;
        Group ahome, aaway, bhome, baway;
        int choicea, choiceb, shirta, shirtb;
    } cases[] = {
        {"no clash: both at home", 1, 2, {1, 0, 0, 0}, {1, 9, 0, 0}, {1, 12, 0, 0}, {1, 16, 0, 0}, 0, 0, 0, 12},
        {"home shirts clash: B away", 1, 2, {1, 0, 0, 0}, {1, 9, 0, 0}, {1, 1, 0, 0}, {1, 16, 0, 0}, 0, 1, 0, 16},
        {"only away/away works", 1, 2, {1, 0, 0, 0}, {1, 22, 0, 0}, {1, 1, 0, 0}, {1, 5, 0, 0}, 1, 1, 22, 5},
        {"a team against itself", 7, 7, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, 0, 1, 0, 0},
        {"everything clashes: home", 1, 2, {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 5, 0, 0}, 0, 0, 0, 1},
        // Style 13 tests its second colour: A's second colour 12 meets B's home 12.
        {"check-2 second colour", 1, 2, {13, 0, 12, 0}, {1, 9, 0, 0}, {1, 12, 0, 0}, {1, 16, 0, 0}, 0, 1, 0, 16},
        {"one-colour style ignores its second", 1, 2, {1, 0, 12, 0}, {1, 9, 0, 0}, {1, 12, 0, 0}, {1, 16, 0, 0}, 0, 0, 0, 12},
        {"599 against 796", 599, 796, {1, 0, 0, 0}, {1, 9, 0, 0}, {1, 12, 0, 0}, {1, 16, 0, 0}, 0, 0, 19, 1},
        {"796 against 599", 796, 599, {1, 0, 0, 0}, {1, 9, 0, 0}, {1, 12, 0, 0}, {1, 16, 0, 0}, 0, 0, 1, 19},
        {"796 against 815", 796, 815, {1, 0, 0, 0}, {1, 9, 0, 0}, {1, 12, 0, 0}, {1, 16, 0, 0}, 0, 1, 1, 19},
        {"a style out of range counts as 0", 1, 2, {200, 0, 0, 0}, {1, 9, 0, 0}, {1, 12, 0, 0}, {1, 16, 0, 0}, 0, 0, 0, 12},
    };
    for (const Case& c : cases) {
        const TeamRender a = team(c.ida, c.ahome, c.aaway), b = team(c.idb, c.bhome, c.baway);
        KitColours ka{}, kb{};
        chooseteamkits(&a, &b, &ka, &kb);
        EXPECT_EQ(ka.words[0], c.choicea) << c.what;
        EXPECT_EQ(kb.words[0], c.choiceb) << c.what;
        EXPECT_EQ(ka.words[3], c.shirta) << c.what;
        EXPECT_EQ(kb.words[3], c.shirtb) << c.what;
    }
}

TEST(Kits, FillTakesTheStyleAndFoldsUnusedColours)
{
    const TeamRender t = team(1, {1, 3, 4, 5}, {22, 6, 7, 8});
    KitColours k{};
    fillkitcolours(&t, &k, 0);   // style 1: one colour
    EXPECT_EQ(k.words[4], 3);
    // The group's second colour is 4, but a one-colour style ignores it and repeats 3.
    EXPECT_EQ(k.words[5], 3);
    EXPECT_EQ(k.words[13], 31);
    EXPECT_EQ(k.words[14], 22);   // 3 is a dark colour
    EXPECT_EQ(k.words[15], 20);
    EXPECT_EQ(k.words[7], 10) << "pair 1 has two colours";
    EXPECT_EQ(k.words[9], 12) << "pair 2's flag is 0";
    fillkitcolours(&t, &k, 1);   // style 22: flag 1, A from colour 1, B from colour 3
    EXPECT_EQ(k.words[16], 22);
    EXPECT_EQ(k.words[17], 22);
    EXPECT_EQ(k.words[20], 1);
    EXPECT_EQ(k.words[10], 6);
    EXPECT_EQ(k.words[11], 8);
    EXPECT_EQ(k.words[5], 6) << "a two-colour style's third colour is its first";
}

TEST(Kits, ClashesAndContrastPairs)
{
    EXPECT_EQ(coloursclash(3, 3), 1);
    EXPECT_EQ(coloursclash(0, 5), 1);
    EXPECT_EQ(coloursclash(5, 0), 1);
    // Row 2 need not name 22: one entry in either colour's row is enough for a clash.
    EXPECT_EQ(coloursclash(22, 2), 1) << "listed only in 22's row";
    EXPECT_EQ(coloursclash(0, 12), 0);
    EXPECT_EQ(coloursclash(23, 24), 0);
    EXPECT_EQ(coloursclash(-4, 1), 1) << "an out-of-range colour counts as 0";
    int32_t f, s;
    getkitcolourpair(25, &f, &s);
    EXPECT_EQ(f + s, 0);
    getkitcolourpair(13, &f, &s);
    EXPECT_EQ(f, 20);
    EXPECT_EQ(s, 22);
}

TEST(Kits, KeeperPairsCycleFromMatchToMatch)
{
    // The pair must stay when the same teams meet in the same order, so the tests swap a and b to
    // make the cycle move.
    const TeamRender a = team(1, {1, 0, 0, 0}, {1, 9, 0, 0}), b = team(2, {1, 12, 0, 0}, {1, 16, 0, 0});
    KitColours ka{}, kb{};
    // Returns the first keeper's set number and leaves the second keeper's kit in kb for the
    // checks that follow.
    auto play = [&](const TeamRender& x, const TeamRender& y) {
        choosekeeperkits(&x, &y, &ka, &kb);
        return ka.words[16];
    };
    resetkeeperkitcycle();
    EXPECT_EQ(play(a, b), 0);
    EXPECT_EQ(kb.words[16], 1);
    EXPECT_EQ(kb.words[0], 1);
    EXPECT_EQ(ka.words[3], 6) << "keeper set 0";
    EXPECT_EQ(play(a, b), 0) << "the same two teams keep their pair";
    EXPECT_EQ(play(b, a), 2) << "another order advances";
    // The order alternates, so each call counts as a new match: 4, 6, 8 and 10. The next swap
    // wraps round to 0.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(play(i % 2 ? b : a, i % 2 ? a : b), 4 + 2 * i);
    EXPECT_EQ(play(a, b), 0) << "six pairs, then round again";
    resetkeeperkitcycle();
    EXPECT_EQ(play(b, a), 0) << "after a reset the first pair";
    // Team 867 has a fixed pair. Set 1 for the first keeper cannot come from the cycle, which
    // gives him even numbers only.
    const TeamRender c = team(867, {1, 0, 0, 0}, {1, 9, 0, 0});
    play(c, a);
    EXPECT_EQ(ka.words[16], 1);
    EXPECT_EQ(kb.words[16], 2);
    EXPECT_EQ(kb.words[3], 22);
}

TEST(Kits, AKeeperIsNeverDressedLikeEitherTeam)
{
    // Keeper set 0 wears colour 6, set 1 colour 7 (taken for 6), set 2 and
    // set 3 white (22), set 4 colour 11, set 5 colour 17.
    struct Case {
        const char* what;
        uint8_t shirta, shirtb;
        int keepera, keeperb;
    } cases[] = {
        {"no team clash: keeper 1 keeps apart from keeper 0", 0, 12, 0, 3},
        {"keeper 0 in his own team's shirt moves on", 6, 12, 2, 5},
        {"keeper 1 in the other team's shirt moves on", 0, 7, 2, 5},
        {"white shirts too: both move further", 6, 22, 4, 5},
    };
    for (const Case& c : cases) {
        // Home and away are the same, so the choice of team kit cannot change the shirt under
        // test.
        const TeamRender a = team(1, {1, c.shirta, 0, 0}, {1, c.shirta, 0, 0});
        const TeamRender b = team(2, {1, c.shirtb, 0, 0}, {1, c.shirtb, 0, 0});
        KitColours ka{}, kb{}, ga{}, gb{}, ref{};
        resetkeeperkitcycle();
        choosekits(&a, &b, &ka, &kb, &ga, &gb, &ref);
        EXPECT_EQ(ga.words[16], c.keepera) << c.what;
        EXPECT_EQ(gb.words[16], c.keeperb) << c.what;
        EXPECT_EQ(ga.words[17], c.keepera % 6) << c.what;
        for (const KitColours* k : {&ga, &gb})
            for (const KitColours* t : {&ka, &kb})
                EXPECT_FALSE(coloursclash(k->words[3], t->words[3])) << c.what;
        EXPECT_FALSE(coloursclash(ga.words[3], gb.words[3])) << c.what;
    }
    // Every set of his side clashes: the other side's first that does not.
    KitColours ka{}, kb{}, ga{}, gb{}, ref{};
    // Style 13 has its second colour tested too, so these teams block 6, 7, 22 and 11. That rules
    // out sets 0 to 4 and leaves only set 5 with colour 17.
    const TeamRender a = team(1, {13, 6, 7, 0}, {13, 6, 7, 0}), b = team(2, {13, 22, 11, 0}, {13, 22, 11, 0});
    resetkeeperkitcycle();
    choosekits(&a, &b, &ka, &kb, &ga, &gb, &ref);
    EXPECT_EQ(ga.words[16], 5) << "colour 17 clashes with neither";
    EXPECT_EQ(gb.words[16], 1) << "none clashes with neither team nor keeper 0";
    // Every set clashes: the cycle's pair stays.
    const TeamRender c = team(1, {13, 6, 17, 0}, {13, 6, 17, 0});
    resetkeeperkitcycle();
    choosekits(&c, &b, &ka, &kb, &ga, &gb, &ref);
    EXPECT_EQ(ga.words[16], 0);
    EXPECT_EQ(gb.words[16], 1);
    // The cycle is shared by the whole program, so it is left at its start for whatever runs next.
    resetkeeperkitcycle();
}

TEST(Kits, TheRefereeAvoidsBothTeams)
{
    const TeamRender a = team(1, {1, 1, 0, 0}, {1, 1, 0, 0}), b = team(2, {1, 12, 0, 0}, {1, 12, 0, 0});
    KitColours ka{}, kb{}, ref{};
    chooseteamkits(&a, &b, &ka, &kb);
    // Kit 0 (colour 1) and kit 1 (colour 12) clash; only kit 2 is left.
    for (uint32_t seed = 1; seed < 20; seed++) {
        seedrandom(seed);
        chooserefereekit(&ref, &ka, &kb);
        ASSERT_EQ(ref.words[16], 2) << seed;
        EXPECT_EQ(ref.words[20], 1);
        EXPECT_GE(ref.words[1], 23);
    }
    // With every kit clashing the first drawn is worn.
    const TeamRender c = team(3, {13, 19, 1, 0}, {13, 19, 1, 0});
    KitColours kc{};
    fillkitcolours(&c, &kc, 0);
    // These checks hold the premise: kits 0 and 2 clash with the first team and kit 1 with the
    // second. If the colour tables change, the test stops here instead of failing further down for
    // no clear reason.
    ASSERT_TRUE(refereeclashes(0, &kc) && refereeclashes(2, &kc));
    ASSERT_TRUE(refereeclashes(1, &kb));
    for (uint32_t seed = 1; seed < 20; seed++) {
        seedrandom(seed);
        const int first = int(librandom() % 3u);
        // Seeding again replays the number just read, so the expected kit is the function's own
        // first draw. This holds only while chooserefereekit takes no other random number before
        // it.
        seedrandom(seed);
        chooserefereekit(&ref, &kc, &kb);
        EXPECT_EQ(ref.words[16], first) << seed;
    }
}

}  // namespace
