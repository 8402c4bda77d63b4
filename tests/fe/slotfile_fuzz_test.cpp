// Slot files come back from the user directory (and from a link server) as
// they are: any bytes must be loaded whole or refused with the competition,
// its save block and every edit list as they were, and a file the check
// refuses must never load.
//
// The seeds are slot files of a tournament on the sample data set with a
// human team: at its draw, after a match of its own and deeper into its
// groups, with edits of a team and a squad. See tests/fuzzing.h for the two
// ways to run it.
#include <cstring>
#include <memory>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "db/samplefuzz.h"
#include "fe/screens/saveslots.h"
#include "fuzzing.h"

namespace {

constexpr int HUMAN = 65;

struct Base {
    Competition comp;
    CompSaveBlock block;
};

bool ready()
{
    return fuzzattachsample();
}

// The competition every input is loaded into: a tournament just drawn. Each
// input gets a byte copy, whose inner pointers still lead into this one: a
// load rebuilds the copy whole, and a refused one must not touch it.
const Base& base()
{
    static const std::unique_ptr<Base> b = [] {
        auto made = std::make_unique<Base>();
        uint32_t words[6];
        const int human = HUMAN;
        tournewtournament(&made->comp, &made->block, 3, &human, 1, words);
        return made;
    }();
    return *b;
}

void makeedits()
{
    TeamInfo t;
    if (dbgetteam(&t, 26)) {
        std::strcpy(t.fullname, "Renamed Side");
        dbstoreteam(&t, 26);
    }
    SquadRecord s{};
    if (dbbuildmatchsquad(&s, HUMAN, 0, 0))
        dbstoresquad(&s, HUMAN, 0);
}

const char* checkslot(const uint8_t* data, size_t size)
{
    if (!ready())
        return "the sample database does not attach";
    const Base& from = base();
    auto work = std::make_unique<Base>(from);
    work->comp.saveblock = &work->block;
    const auto before = std::make_unique<Base>(*work);
    dbclearedits();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    std::memcpy(bytes.get(), data, size);
    const bool refused = checkslotfile(bytes.get(), size) != nullptr;
    int kind = -1;
    const int loaded = loadsaveimage(bytes.get(), size, &work->comp, &kind);
    if (loaded != 0 && loaded != 1)
        return "loadsaveimage answered neither 0 nor 1";
    if (refused && loaded)
        return "a file the check refuses was loaded";
    if (!loaded) {
        if (std::memcmp(work.get(), before.get(), sizeof(Base)) != 0)
            return "a refused load changed the competition or its block";
        for (int list : {DB_TRANSFERS, DB_TEAMMNG, DB_TEAMEDITS, DB_PLAYEREDITS})
            if (dblist(list)->length != 0)
                return "a refused load changed an edit list";
        return nullptr;
    }
    if (work->comp.saveblock != &work->block || !tourchecksaveblock(&work->block))
        return "a loaded competition's block fails its checks";
    if (kind != work->block.kind)
        return "the kind told is not the loaded state's";
    return nullptr;
}

std::vector<FuzzBytes> slotseeds()
{
    std::vector<FuzzBytes> seeds;
    if (!ready())
        return seeds;
    dbclearedits();
    dbresetstats();
    // A competition of its own: a copy of the base would point into it.
    auto work = std::make_unique<Base>();
    uint32_t words[6];
    const int human = HUMAN;
    tournewtournament(&work->comp, &work->block, 3, &human, 1, words);
    Competition* c = &work->comp;
    seeds.push_back(buildsaveimage(c, "00"));
    makeedits();
    for (int step = 0; step < 40 && !c->finished; step++) {
        c->paused = 0;
        CompGroup* g;
        const Fixture* f = tourcurrentfixture(c, &g);
        if (f && f->human && !f->played)
            toursimulatecurrent(c);
        else
            touradvance(c);
        if (step % 13 == 0)
            seeds.push_back(buildsaveimage(c, "later"));
    }
    dbclearedits();
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(SlotFileFuzz, checkslot, slotseeds)
