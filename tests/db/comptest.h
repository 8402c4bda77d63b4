// Competition tests: a database holding the draw's six class lists (written
// by the database writer), tournament set-up as the front end does it, and a
// deep compare of two competitions that ignores where they live in memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "db/competition.h"
#include "dbfixture.h"
#include "shell/gamerandom.h"

// Unseeded teams in class 4's list, so that the class can run out.
enum : int { EXTRA4A = 1001, EXTRA4B = 1002, EXTRA4C = 1003, EXTRA4D = 1004 };

inline DbSource drawsource()
{
    DbSource s = tinysource();
    s.lists.push_back({215, 0, 0, 0, "Draw class 3", {57, 26, 35, 88, 67, 60, 599, 32, 752, 54, 38, 71, 47, 69, 72}});
    s.lists.push_back({216, 0, 0, 0, "Draw class 0", {63, 796, 65, 86, 59}});
    s.lists.push_back({217, 0, 0, 0, "Draw class 5", {36, 635, 61, 53, 56, 29}});
    s.lists.push_back({218, 0, 0, 0, "Draw class 2", {760, 49, 34, 37}});
    s.lists.push_back({219, 0, 0, 0, "Draw class 4", {704, 815, 52, EXTRA4A, EXTRA4B, EXTRA4C, EXTRA4D}});
    s.lists.push_back({220, 0, 0, 0, "Draw class 1", {87}});
    return s;
}

// What a load does with the draw's part of the history.
inline void rebuildcompetition(Competition* c, const CompSaveBlock* block)
{
    std::memset(c, 0, sizeof *c);
    CompStage* s = tourgetstage(c, 0);
    ASSERT_EQ(tourrestoredraw(c, block), 1);
    ASSERT_EQ(tourrunscript(s, tourbuiltinscript(c->kind), 0), 1);
    ASSERT_EQ(tourdraw(s), 1);
    tourmakefixtures(s);
    tourmarkhumanfixtures(s);
    tourgetallteams(c);
    tourreplayrandomdraws(c);
    tourreplayshuffles(c);
}


class CompTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(attach(dbwriteimages(drawsource())));
        live = std::make_unique<Competition>();
        other = std::make_unique<Competition>();
    }

    // The front end's way: clear, seed from the game generator, stage 0, the
    // tournament script, chosen teams, the seeded draw and its fixtures.
    static void create(Competition* c, int32_t seed, std::initializer_list<int> humans = {},
                       std::initializer_list<int> entrants = {})
    {
        std::memset(c, 0, sizeof *c);
        c->kind = COMP_TOURNAMENT;
        seedgamerandom(seed);
        uint32_t words[6];
        for (uint32_t& w : words)
            w = uint32_t(gamerandom());
        tourseed(c, words);
        CompStage* s = tourgetstage(c, 0);
        ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
        for (int h : humans)
            tourpushteam(s, h);
        for (int e : entrants)
            tourpushentrant(s, e);
        ASSERT_EQ(tourdraw(s), 1);
        tourmakefixtures(s);
        tourmarkhumanfixtures(s);
        tourgetallteams(c);
    }

    static std::vector<int> groupteams(const Competition* c, int g)
    {
        const CompGroup& grp = c->stage0.groups[g];
        return std::vector<int>(grp.teams, grp.teams + grp.teamsplaced);
    }

    std::unique_ptr<Competition> live;
    std::unique_ptr<Competition> other;
};

// A copy whose pointers are replaced by what they mean: a link or group
// pointer into the stage's fixtures becomes that fixture's index + 1.
inline std::unique_ptr<Competition> normalised(const Competition& c)
{
    auto n = std::make_unique<Competition>(c);
    auto index = [&](const Fixture* p) -> Fixture* {
        if (!p)
            return nullptr;
        const ptrdiff_t i = p - c.stage0.fixtures;
        EXPECT_TRUE(i >= 0 && i < COMP_FIXTURES) << "pointer outside the stage's fixtures";
        return reinterpret_cast<Fixture*>(uintptr_t(i + 1));
    };
    n->stage0.competition = nullptr;
    n->saveblock = nullptr;
    n->stage0.script = nullptr;
    for (CompGroup& g : n->stage0.groups)
        g.fixtures = index(g.fixtures);
    for (Fixture& f : n->stage0.fixtures)
        f.link = index(f.link);
    for (Fixture& f : n->calendar)
        f.link = index(f.link);
    return n;
}

inline void expectsamecompetition(const Competition& a, const Competition& b)
{
    auto na = normalised(a);
    auto nb = normalised(b);
    EXPECT_EQ(a.stage0.script, b.stage0.script);
    const uint8_t* x = reinterpret_cast<const uint8_t*>(na.get());
    const uint8_t* y = reinterpret_cast<const uint8_t*>(nb.get());
    for (size_t i = 0; i < sizeof(Competition); i++)
        if (x[i] != y[i]) {
            ADD_FAILURE() << "competitions differ first at byte " << i;
            break;
        }
}
