// A competition's save block comes back from a saved game as it is: any bytes
// must be read or refused, and a block that is read must rebuild the
// competition (or be refused by the rebuild) and let it be played on to its
// end without a byte read or written out of bounds.
//
// The seeds are save blocks of a tournament on the sample data set with a
// human team, written at its draw, during its groups, at the group end and
// at its end. See tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <memory>
#include <string>

#include "db/competition.h"
#include "db/database.h"
#include "db/dbwrite.h"
#include "fuzzing.h"
#include "samplefuzz.h"
#include "shell/gamerandom.h"

namespace {

constexpr int HUMAN = 65;
constexpr int MOVES = 300;  // a tournament needs far fewer

bool ready()
{
    return fuzzattachsample();
}

// What the front end does after a match: record, rebuild, apply.
void playhumanfixture(Competition* c, int home, int away)
{
    if (!tourpreparematch(c) || !tourpackstate(c) || !tourrecordresult(c, home, away) || tourloadstate(c) != 1)
        return;
    static const TourPlayerResult none[2][20] = {};
    tourapplyresult(c, none);
}

bool athumanfixture(Competition* c)
{
    CompGroup* g;
    const Fixture* f = tourcurrentfixture(c, &g);
    return !c->paused && !c->finished && f && f->human && !f->played;
}

// Plays on as the front end would, human fixtures by the result-only choice.
void playon(Competition* c)
{
    for (int move = 0; move < MOVES && !c->finished; move++) {
        c->paused = 0;
        if (athumanfixture(c))
            toursimulatecurrent(c);
        else
            touradvance(c);
    }
    if (c->finished && !c->stage0.complete)
        tourstart(c);
}

const char* checksaveblock(const uint8_t* data, size_t size)
{
    if (!ready())
        return "the sample database does not attach";
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    std::memcpy(bytes.get(), data, size);
    auto block = std::make_unique<CompSaveBlock>();
    tourclearsaveblock(block.get());
    const auto before = std::make_unique<CompSaveBlock>(*block);
    const int read = tourreadsaveblock(block.get(), bytes.get(), uint32_t(size));
    if (read != 0 && read != 1)
        return "tourreadsaveblock answered neither 0 nor 1";
    if (read == 0) {
        if (std::memcmp(block.get(), before.get(), sizeof(CompSaveBlock)) != 0)
            return "a refused block changed the block read into";
        return nullptr;
    }
    auto comp = std::make_unique<Competition>();
    std::memset(comp.get(), 0, sizeof(Competition));
    comp->saveblock = block.get();
    dbresetstats();
    const int loaded = tourloadstate(comp.get());
    if (loaded < -1 || loaded > 1)
        return "tourloadstate answered outside -1..1";
    if (loaded != 0) {
        tourpackstate(comp.get());
        if (athumanfixture(comp.get()))
            playhumanfixture(comp.get(), 2, 1);
        playon(comp.get());
    }
    return nullptr;
}

std::vector<FuzzBytes> saveblockseeds()
{
    std::vector<FuzzBytes> seeds;
    if (!ready())
        return seeds;
    auto comp = std::make_unique<Competition>();
    auto block = std::make_unique<CompSaveBlock>();
    Competition* c = comp.get();
    std::memset(c, 0, sizeof *c);
    tourclearsaveblock(block.get());
    dbresetstats();
    c->kind = COMP_TOURNAMENT;
    c->saveblock = block.get();
    seedgamerandom(7);
    uint32_t words[6];
    for (uint32_t& w : words)
        w = uint32_t(gamerandom());
    tourseed(c, words);
    CompStage* s = tourgetstage(c, 0);
    tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0);
    tourpushteam(s, HUMAN);
    tourdraw(s);
    tourmakefixtures(s);
    tourmarkhumanfixtures(s);
    tourgetallteams(c);
    auto keep = [&] {
        FuzzBytes bytes(COMP_SAVEDBYTES);
        if (tourpackstate(c) && tourwritesaveblock(block.get(), bytes.data(), uint32_t(bytes.size())))
            seeds.push_back(bytes);
    };
    keep();
    touradvance(c);
    keep();
    for (int played = 0; played < 2 && athumanfixture(c); played++) {
        playhumanfixture(c, 1, played);
        keep();
    }
    playon(c);
    keep();
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(CompSaveFuzz, checksaveblock, saveblockseeds)
