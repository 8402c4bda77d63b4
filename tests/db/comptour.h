// Tournament tests on the sample data set: the tournament as the front end
// runs it, with a save block, matches whose results a test scripts, and the
// checks that a competition rebuilt from its block equals the live one.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "comptest.h"
#include "db/dbwrite.h"

// Every statistics entry of the store, for comparing two states of it.
inline std::vector<PlayerStats> allstats()
{
    std::vector<PlayerStats> v;
    const DbList* store = dbgetstatslist();
    for (int i = 0; i < store->length; i++) {
        PlayerStats s;
        dbunpackstats(store->elements + size_t(i) * DB_STATSENTRY, &s);
        v.push_back(s);
    }
    return v;
}

inline bool operator==(const PlayerStats& a, const PlayerStats& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A copy of a competition whose pointers point into the copy.
inline std::unique_ptr<Competition> snapshot(const Competition& c)
{
    auto n = std::make_unique<Competition>(c);
    auto rebase = [&](Fixture* p) { return p ? n->stage0.fixtures + (p - c.stage0.fixtures) : nullptr; };
    n->stage0.competition = n.get();
    for (CompGroup& g : n->stage0.groups)
        g.fixtures = rebase(g.fixtures);
    for (Fixture& f : n->stage0.fixtures)
        f.link = rebase(f.link);
    for (Fixture& f : n->calendar)
        f.link = rebase(f.link);
    return n;
}

class TourTest : public CompTest {
protected:
    void SetUp() override
    {
        CompTest::SetUp();
        std::ifstream in(VAROVM_SOURCE_DIR "/data/db/fcdb.txt");
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        DbSource source;
        ASSERT_TRUE(dbparsesource(text.str(), source, error)) << error;
        ASSERT_TRUE(attach(dbwriteimages(source)));
        dbresetstats();
        block = std::make_unique<CompSaveBlock>();
        tourclearsaveblock(block.get());
    }

    // A new tournament with its save block, as the front end starts one.
    void start(int32_t seed, std::initializer_list<int> humans)
    {
        create(live.get(), seed, humans);
        tourclearsaveblock(block.get());
        live->saveblock = block.get();
        dbresetstats();
    }

    // Packs the live competition, carries the block through the bytes of a
    // saved game, rebuilds another competition from it and compares; the
    // statistics store must come back as it was.
    void expectrebuilds(const std::string& step)
    {
        SCOPED_TRACE(step);
        ASSERT_EQ(tourpackstate(live.get()), 1);
        const std::vector<PlayerStats> stats = allstats();
        std::vector<uint8_t> bytes(COMP_SAVEDBYTES);
        ASSERT_EQ(tourwritesaveblock(block.get(), bytes.data(), uint32_t(bytes.size())), COMP_SAVEDBYTES);
        auto copy = std::make_unique<CompSaveBlock>();
        ASSERT_EQ(tourreadsaveblock(copy.get(), bytes.data(), uint32_t(bytes.size())), 1);
        std::memset(other.get(), 0, sizeof(Competition));
        other->saveblock = copy.get();
        ASSERT_EQ(tourloadstate(other.get()), 1);
        expectsamecompetition(*live, *other);
        EXPECT_EQ(allstats(), stats);
        // The copy's history must not have been written by the rebuild.
        EXPECT_EQ(std::memcmp(copy->actions, block->actions, sizeof block->actions), 0);
    }

    // What the front end does around a human fixture: prepare, save, play
    // (the score given), record, rebuild, apply the match's records.
    void playmatch(int home, int away, const TourPlayerResult (*records)[20] = nullptr)
    {
        ASSERT_EQ(tourpreparematch(live.get()), 1);
        ASSERT_EQ(tourpackstate(live.get()), 1);
        ASSERT_EQ(tourrecordresult(live.get(), home, away), 1);
        ASSERT_EQ(tourloadstate(live.get()), 1);
        static const TourPlayerResult none[2][20] = {};
        tourapplyresult(live.get(), records ? records : none);
    }

    const Fixture* current()
    {
        CompGroup* g;
        return tourcurrentfixture(live.get(), &g);
    }

    bool athumanfixture()
    {
        const Fixture* f = current();
        return !live->paused && !live->finished && f && f->human && !f->played;
    }

    std::unique_ptr<CompSaveBlock> block;
};
