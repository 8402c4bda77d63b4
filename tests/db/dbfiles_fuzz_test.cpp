// The three database files come from the install tree as they are: any bytes
// in place of one of them must attach or be refused, and a database that
// attaches must decode every list, team and player it lists without a byte
// read out of bounds.
//
// An input is a selector byte (which file: 0 the database, 1 the language
// file, 2 the player names) and the bytes of that file; the other two are
// the sample data set's, written by the database writer. See tests/fuzzing.h
// for the two ways to run it.
#include <cstring>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/dbinternal.h"
#include "db/dbwrite.h"
#include "fuzzing.h"
#include "samplefuzz.h"
#include "lib/core/bytes.h"

namespace {

const char* checkdbfiles(const uint8_t* data, size_t size)
{
    if (!fuzzdbstore())
        return "the store could not be made";
    if (size < 1)
        return nullptr;
    const DbImages& sample = fuzzsampleimages();
    const int which = data[0] % 3;
    const std::vector<uint8_t>* given[3] = {&sample.fcdb, &sample.lang, &sample.peng};
    std::unique_ptr<uint8_t[]> files[3];
    uint32_t sizes[3];
    for (int i = 0; i < 3; i++) {
        const uint8_t* from = i == which ? data + 1 : given[i]->data();
        sizes[i] = uint32_t(i == which ? size - 1 : given[i]->size());
        files[i].reset(new uint8_t[sizes[i] ? sizes[i] : 1]);
        std::memcpy(files[i].get(), from, sizes[i]);
    }
    const int attached = dbattach(files[0].get(), sizes[0], files[1].get(), sizes[1], files[2].get(), sizes[2], 1);
    const char* broken = nullptr;
    if (attached != 0 && attached != 1)
        broken = "dbattach answered neither 0 nor 1";
    else if (attached != dbisattached())
        broken = "dbattach's answer and dbisattached differ";
    if (attached == 1) {
        const DbList* lists = dblist(DB_LISTRECORDS);
        for (int i = 0; i < lists->length; i++) {
            DbListRecord r;
            dbgetlist(&r, int(readle32(dblistrecordat(i)) & 0xFFF));
            if (r.membercount > 63)
                broken = "a list record with more than 63 members";
        }
        const DbList* teams = dblist(DB_TEAMS);
        for (int i = 0; i < teams->length; i++) {
            TeamInfo t;
            if (dbgetteam(&t, dbteamidofindex(i)) && t.squadcount > 22)
                broken = "a team with more than 22 players";
            if (!broken && std::memchr(t.fullname, 0, sizeof t.fullname) == nullptr)
                broken = "a team name without its end";
        }
        const DbList* players = dblist(DB_PLAYERS);
        for (int i = 0; i < players->length; i++) {
            PlayerInfo p;
            if (dbgetplayer(&p, int(readle32(dbplayerrecordat(i)) & 0x3FFF)) &&
                std::memchr(p.name, 0, sizeof p.name) == nullptr)
                broken = "a player name without its end";
        }
    }
    // Detaching frees the statistics store; the pools stay for the next input.
    dbclosefiles();
    return broken;
}

std::vector<FuzzBytes> dbfileseeds()
{
    const DbImages& sample = fuzzsampleimages();
    std::vector<FuzzBytes> seeds;
    const std::vector<uint8_t>* files[3] = {&sample.fcdb, &sample.lang, &sample.peng};
    for (uint8_t which = 0; which < 3; which++) {
        FuzzBytes seed{which};
        seed.insert(seed.end(), files[which]->begin(), files[which]->end());
        seeds.push_back(seed);
    }
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(DbFilesFuzz, checkdbfiles, dbfileseeds)
