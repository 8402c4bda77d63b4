// The competition generator, the seeded draw with chosen teams, pot shuffles
// and random quota draws, and the fixtures the draw leads to.
#include <algorithm>
#include <map>
#include <set>

#include "comptest.h"

namespace {

// Flattens the entries in draw order, four to a group: index 4 * g + p is position p of group g,
// the same order seeding() uses.
std::vector<int> entryteams(const Competition* c)
{
    std::vector<int> v;
    for (int i = 0; i < c->entrycount; i++)
        v.push_back(c->entries[i].team);
    return v;
}

std::vector<int> seeding()
{
    std::vector<int> v;
    for (const auto& g : tourseeding)
        v.insert(v.end(), g, g + 4);
    return v;
}

TEST(CompGenerator, KnownSequences)
{
    // Each case gives six seed words and the first eight values that must follow. The values are
    // exact, so another step or carry rule fails here.
    const struct {
        uint32_t seed[6];
        std::vector<int> values;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 1, 7, 28, 84, 210, 462, 924}},
        // The game generator seeded 0 gives the same words after its key.
        {{65, 114, 67, 97, 68, 101}, {512, 1829, 4927, 11195, 22605, 41818, 6755, 52849}},
        // The counter wraps at once and carries all the way up.
        {{0, 0, 0, 0, 1, 0xFFFF}, {1, 5, 16, 42, 98, 210, 420, 792}},
    };
    for (const auto& c : cases) {
        auto comp = std::make_unique<Competition>();
        std::memset(comp.get(), 0, sizeof(Competition));
        tourseed(comp.get(), c.seed);
        std::vector<int> got;
        for (size_t i = 0; i < c.values.size(); i++)
            got.push_back(tourrandom(comp.get()));
        EXPECT_EQ(got, c.values);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(comp->seedcopy[i], c.seed[i]);  // the copy stays as seeded
    }
}

TEST_F(CompTest, NoChosenTeamsGivesTheSeedingTable)
{
    create(live.get(), 0);
    EXPECT_EQ(entryteams(live.get()), seeding());
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(live->entries[i].origin, 0);
        EXPECT_EQ(live->entries[i].flag, 1);
    }
    for (int g = 0; g < 8; g++)
        EXPECT_EQ(groupteams(live.get(), g), std::vector<int>(tourseeding[g], tourseeding[g] + 4)) << g;
    EXPECT_EQ(std::vector<int>(live->drawlist, live->drawlist + live->drawcount), seeding());
    const uint16_t* ids;
    ASSERT_EQ(tourteamlist(&ids), 32);
    EXPECT_EQ(std::vector<int>(ids, ids + 32), seeding());
    EXPECT_EQ(tourfindteamindex(26), 3);
    // Team 1 is not in the tournament. The answer is then 32, one past the last valid index, so a
    // caller must check it before indexing.
    EXPECT_EQ(tourfindteamindex(1), 32);
}

// Each group of four plays six matches, 8 * 6 = 48, stored group after group in the stage. The
// calendar holds the same matches by match number, with 16 knock-out slots behind them.
TEST_F(CompTest, DrawMakesTheGroupFixturesAndCalendar)
{
    create(live.get(), 0, {59});
    const CompStage& s = live->stage0;
    ASSERT_EQ(s.fixturecount, 48);
    // Group A's list: 0-1, 2-3, 1-3, 0-2, 1-2, 0-3.
    const int pairs[6][2] = {{0, 1}, {2, 3}, {1, 3}, {0, 2}, {1, 2}, {0, 3}};
    const CompGroup& a = s.groups[0];
    EXPECT_EQ(a.fixturecount, 6);
    // The group points into the stage's array at its own first fixture, six further on for each
    // group, so group 7 starts at 7 * 6 = 42.
    EXPECT_EQ(a.fixtures, &s.fixtures[0]);
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(a.fixtures[k].hometeam, a.teams[pairs[k][0]]);
        EXPECT_EQ(a.fixtures[k].awayteam, a.teams[pairs[k][1]]);
    }
    EXPECT_EQ(a.fixtures[0].matchno, 0);
    EXPECT_EQ(a.fixtures[0].day, 10);
    EXPECT_EQ(a.fixtures[0].month, 5);
    EXPECT_EQ(a.fixtures[0].hour, 17);
    EXPECT_EQ(a.fixtures[0].minute, 30);
    EXPECT_EQ(a.fixtures[0].yearoffset, 2);
    EXPECT_EQ(s.groups[7].firstfixture, 42);
    int human = 0;
    std::set<int> slots;
    for (int i = 0; i < 48; i++) {
        const Fixture& f = s.fixtures[i];
        EXPECT_TRUE(f.link == nullptr || f.link == &f);
        EXPECT_EQ(f.human, f.hometeam == 59 || f.awayteam == 59);
        human += f.human;
        slots.insert(f.matchno);
        // matchno is the index into the calendar, which need not follow the stage's order; teams
        // and date key must agree in both places.
        const Fixture& copy = live->calendar[f.matchno];
        EXPECT_EQ(copy.hometeam, f.hometeam);
        EXPECT_EQ(copy.awayteam, f.awayteam);
        EXPECT_EQ(fixturedatekey(copy), fixturedatekey(f));
    }
    EXPECT_EQ(human, 3);
    EXPECT_EQ(slots.size(), 48u);
    // 48 different slots with 47 as the highest fill 0 to 47 without a gap, since a slot is an
    // array index and cannot be negative.
    EXPECT_EQ(*slots.rbegin(), 47);
    // Knock-out slots hold labelled placeholders without teams.
    std::set<int> labels;
    for (int m = 48; m < 64; m++) {
        const Fixture& f = live->calendar[m];
        EXPECT_EQ(f.matchno, m);
        EXPECT_EQ(f.hometeam, 0);
        EXPECT_EQ(f.played, 0);
        labels.insert(f.calpending);
    }
    EXPECT_EQ(labels.size(), 16u);
    EXPECT_EQ(*labels.begin(), 1);
    EXPECT_EQ(*labels.rbegin(), 16);
    EXPECT_EQ(live->calendar[63].day, 12);  // the final
    EXPECT_EQ(live->calendar[63].calpending, 16);
}

// A chosen team outside the seeding table takes over the exact place of a seeded one. A candidate
// of its own class is tried first, then a fallback order; a seeded team that was itself chosen or
// already replaced is passed over.
TEST_F(CompTest, ChosenTeamsReplaceByClassThenFallback)
{
    std::vector<int> many;
    for (int i = 0; i < 32; i++)
        many.push_back(2001 + i);
    const struct {
        const char* what;
        std::vector<int> humans;
        std::vector<int> entrants;
        // 31 pushes out 63, the first of class 0, but 33 pushes out 796 when 63 is among the
        // chosen. Likewise 87 takes the place of 760, and that of 61 once 760 is chosen too.
        std::map<int, int> replaced;  // seeded team -> chosen team
    } cases[] = {
        {"seeded team stays", {59}, {}, {}},
        {"class 5 (last of list 217)", {29}, {}, {{36, 29}}},
        {"class 1 candidate is itself: fallback", {87}, {}, {{760, 87}}},
        {"no list: class 0 in order", {31, 62}, {}, {{63, 31}, {796, 62}}},
        {"chosen candidates are skipped", {33}, {63}, {{796, 33}}},
        {"class runs out", {EXTRA4A, EXTRA4B, EXTRA4C, EXTRA4D}, {}, {{704, EXTRA4A}, {815, EXTRA4B}, {52, EXTRA4C}, {760, EXTRA4D}}},
        {"fallback skips chosen and replaced", {87, 29, 760}, {}, {{61, 87}, {36, 29}}},
        {"a team chosen twice counts once", {29}, {29, 31}, {{36, 29}, {63, 31}}},
    };
    for (const auto& c : cases) {
        auto comp = std::make_unique<Competition>();
        std::memset(comp.get(), 0, sizeof(Competition));
        CompStage* s = tourgetstage(comp.get(), 0);
        // The script has to run first, as it sets up the stage the teams are pushed to, and the
        // pushes must come before tourdraw(), which places them.
        ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
        for (int h : c.humans)
            tourpushteam(s, h);
        for (int e : c.entrants)
            tourpushentrant(s, e);
        ASSERT_EQ(tourdraw(s), 1);
        std::vector<int> want = seeding();
        for (int& t : want)
            if (c.replaced.count(t))
                t = c.replaced.at(t);
        EXPECT_EQ(entryteams(comp.get()), want) << c.what;
        for (int g = 0; g < 8; g++)
            EXPECT_EQ(groupteams(comp.get(), g), std::vector<int>(want.begin() + 4 * g, want.begin() + 4 * g + 4));
    }
    // More chosen teams than places: the first 32 take every place.
    auto comp = std::make_unique<Competition>();
    std::memset(comp.get(), 0, sizeof(Competition));
    CompStage* s = tourgetstage(comp.get(), 0);
    ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
    // 32 humans and 32 entrants for 32 places: each push still returns 1, so the surplus is
    // dropped in the draw and not on entry.
    for (int t : many)
        ASSERT_EQ(tourpushteam(s, t), 1);
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(tourpushentrant(s, 3001 + i), 1);
    ASSERT_EQ(tourdraw(s), 1);
    std::vector<int> got = entryteams(comp.get());
    // Sorted because only the selection matters here. many already ascends from 2001 to 2032, so
    // equality means that no entrant (3001 and up) got in.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, many);
}

// A shuffle may move a team to another group but not to another position, the position being its
// pot. With seed 7, team 59 goes from group 0 to group 4 and stays at position 0.
TEST_F(CompTest, PotShufflesKeepPotsAndRepeat)
{
    create(live.get(), 7, {59});
    tourshufflepots(live.get());
    EXPECT_EQ(live->shufflecount, 1);
    for (int pot = 0; pot < 4; pot++) {
        std::multiset<int> want, got;
        for (int g = 0; g < 8; g++) {
            want.insert(tourseeding[g][pot]);
            got.insert(live->stage0.groups[g].teams[pot]);
        }
        EXPECT_EQ(got, want) << pot;
    }
    EXPECT_NE(entryteams(live.get()), seeding());
    // The exact order for seed 7, four teams to a group. It pins how the shuffle uses the random
    // values; a change there breaks this check even when the pots still hold.
    EXPECT_EQ(entryteams(live.get()), (std::vector<int>{47, 36, 53, 26, 32, 63, 61, 599, 72, 57, 796, 760, 38, 56,
                                                        69, 52, 59, 35, 752, 88, 86, 49, 704, 60, 54, 815, 37, 635,
                                                        71, 65, 34, 67}));
    // The fixtures and human flags follow the new groups.
    const CompGroup& a = live->stage0.groups[0];
    EXPECT_EQ(a.fixtures[0].hometeam, a.teams[0]);
    EXPECT_EQ(a.fixtures[0].awayteam, a.teams[1]);
    for (int i = 0; i < 48; i++) {
        // Team 59 has changed groups, so flags left over from the first draw would mark the wrong
        // matches.
        const Fixture& f = live->stage0.fixtures[i];
        EXPECT_EQ(f.human, f.hometeam == 59 || f.awayteam == 59);
    }
    create(other.get(), 7, {59});
    tourshufflepots(other.get());
    expectsamecompetition(*live, *other);
}

// Runs parallel to fullquotas: 5 teams from list 216, 1 from 220, 3 from 218 and so on, 5 + 1 + 3
// + 15 + 3 + 5 = 32 in all. The order matters, as the last quota, list 217, is the one that gives
// way.
const int quotalists[6] = {216, 220, 218, 215, 219, 217};
const std::vector<int> fullquotas = {5, 1, 3, 15, 3, 5};

// Checks a finished random draw: 32 different teams, the chosen ones among them, and the expected
// number from each list. It must return void, since a failed ASSERT_EQ returns from it; the
// calling test then carries on.
void expectquotas(const Competition* c, const std::vector<int>& chosen, const std::vector<int>& counts = fullquotas)
{
    std::vector<int> teams = entryteams(c);
    ASSERT_EQ(teams.size(), 32u);
    EXPECT_EQ(std::set<int>(teams.begin(), teams.end()).size(), 32u);
    for (int t : chosen)
        EXPECT_NE(std::find(teams.begin(), teams.end(), t), teams.end()) << t;
    for (int q = 0; q < 6; q++) {
        int n = 0;
        for (int t : teams)
            n += tourteaminlist(t, quotalists[q]);
        EXPECT_EQ(n, counts[size_t(q)]) << quotalists[q];
    }
    // The last member of list 217 is never drawn.
    EXPECT_EQ(std::find(teams.begin(), teams.end(), 29), teams.end());
}

TEST_F(CompTest, RandomDrawsFillTheQuotas)
{
    for (int seed = 0; seed < 16; seed++) {
        create(live.get(), seed);
        tourrandomdraw(live.get());
        EXPECT_EQ(live->randomdrawcount, 1);
        expectquotas(live.get(), {});
        EXPECT_EQ(live->entrycursor, 0);
        EXPECT_EQ(live->stage0.fixturecount, 48);
    }
    create(live.get(), 3);
    tourrandomdraw(live.get());
    EXPECT_EQ(entryteams(live.get()), (std::vector<int>{760, 72, 49, 53, 796, 47, 1003, 88, 86, 67, 59, 56, 704, 26,
                                                        52, 34, 36, 63, 599, 752, 65, 71, 54, 57, 38, 87, 35, 69, 32,
                                                        61, 635, 60}));
    // Chosen teams are always in and count towards their list's quota; one
    // in no list takes a place, so the last quota comes up one short.
    create(live.get(), 5, {31, 87}, {EXTRA4A});
    tourrandomdraw(live.get());
    // 31 and 87 use up places of their own lists, EXTRA4A is in none. So the lists supply 5 + 1 +
    // 3 + 15 + 3 + 4 = 31 teams and EXTRA4A is the 32nd.
    expectquotas(live.get(), {31, 87, EXTRA4A}, {5, 1, 3, 15, 3, 4});
}

TEST_F(CompTest, RandomDrawSurvivesShortAndOverfullLists)
{
    // List 216 empty and list 220 missing: nothing to draw from, no division
    // by a zero count; the seeded teams fill what the lists cannot.
    DbSource src = drawsource();
    // Steps forward only when nothing was erased: erase() already returns the next element, and a
    // second step would skip it or run past the end.
    for (auto it = src.lists.begin(); it != src.lists.end();) {
        if (it->id == 216)
            it->members.clear();
        if (it->id == 220)
            it = src.lists.erase(it);
        else
            ++it;
    }
    ASSERT_TRUE(attach(dbwriteimages(src)));
    create(live.get(), 1);
    tourrandomdraw(live.get());
    std::vector<int> teams = entryteams(live.get());
    ASSERT_EQ(teams.size(), 32u);
    // Lists 216 and 220 normally supply 5 + 1 = 6 teams. Those places must still get different
    // teams, and none may be left at 0.
    EXPECT_EQ(std::set<int>(teams.begin(), teams.end()).size(), 32u);
    EXPECT_EQ(std::count(teams.begin(), teams.end(), 0), 0);

    // 32 human teams and 32 entrants: only 32 go into the draw.
    std::memset(live.get(), 0, sizeof(Competition));
    CompStage* s = tourgetstage(live.get(), 0);
    ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
    // The two kinds are pushed alternately, so a draw that simply took the first 32 pushes would
    // let entrants in and fail the range check below.
    for (int i = 0; i < 32; i++) {
        tourpushteam(s, 2001 + i);
        tourpushentrant(s, 3001 + i);
    }
    tourrandomdraw(live.get());
    teams = entryteams(live.get());
    ASSERT_EQ(teams.size(), 32u);
    EXPECT_EQ(*std::min_element(teams.begin(), teams.end()), 2001);
    EXPECT_EQ(*std::max_element(teams.begin(), teams.end()), 2032);
}

}  // namespace
