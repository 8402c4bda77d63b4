// User files and edit-list blocks come back from the user directory and from
// saved games as they are: any bytes must be read or refused, and edits that
// were read must serve every team, player and squad built from them without
// a byte read out of bounds.
//
// An input is a selector byte and the bytes: selector bit 3 clear, a packed
// user image read for the kinds in bits 4-7 (0: all four); bit 3 set, an
// edit-list block read into the list of bits 0-1 (transfers, team
// management, team edits, player edits). The seeds are what the database's
// writers make of edits on the sample data set. See tests/fuzzing.h for the
// two ways to run it.
#include <cstring>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/dbinternal.h"
#include "db/dbwrite.h"
#include "fuzzing.h"
#include "samplefuzz.h"

namespace {

const int editlists[4] = {DB_TRANSFERS, DB_TEAMMNG, DB_TEAMEDITS, DB_PLAYEREDITS};

// The sample data set attached once for every input.
bool ready()
{
    return fuzzattachsample();
}

// Everything that reads the edit lists, over the teams and players they name.
const char* useedits()
{
    for (int n : editlists) {
        const DbList* l = dblist(n);
        if (l->length < 0 || l->length > l->capacity)
            return "an edit list longer than its pool";
    }
    const DbList* teams = dblist(DB_TEAMS);
    for (int i = 0; i < teams->length; i++) {
        TeamInfo t;
        if (dbgetteam(&t, dbteamidofindex(i)) && (t.squadcount > 22 || !std::memchr(t.fullname, 0, sizeof t.fullname)))
            return "a team decoded with more than 22 players or an endless name";
    }
    for (int n : {DB_TEAMMNG, DB_TEAMEDITS, DB_PLAYEREDITS}) {
        const DbList* l = dblist(n);
        for (int i = 0; i < l->length; i++) {
            const int key = dbkeyof(l, dbelement(l, i));
            if (n == DB_PLAYEREDITS) {
                PlayerInfo p;
                if (dbgetplayer(&p, key) && !std::memchr(p.name, 0, sizeof p.name))
                    return "a player decoded with an endless name";
            } else {
                SquadRecord s{};
                for (int mode = 0; mode < 3; mode++)
                    if (dbbuildmatchsquad(&s, key, 0, mode) && s.count > DB_SQUADPLACES)
                        return "a squad with more places than it has";
            }
        }
    }
    return nullptr;
}

const char* checkuserfile(const uint8_t* data, size_t size)
{
    if (!ready())
        return "the sample database does not attach";
    if (size < 1)
        return nullptr;
    dbclearedits();
    const uint8_t selector = data[0];
    const size_t n = size - 1;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[n ? n : 1]);
    std::memcpy(bytes.get(), data + 1, n);
    if (selector & 8) {
        const int read = dbreadblock(editlists[selector & 3], bytes.get(), int(n));
        if (read < 0 || size_t(read) > n)
            return "dbreadblock claimed more than it was given";
        if (read == 0 && dblist(editlists[selector & 3])->length != 0)
            return "a refused block changed its list";
    } else {
        const int kinds = selector >> 4 ? selector >> 4 : DB_USER_ALL;
        const int read = dbreaduserimage(bytes.get(), n, kinds);
        if (read != 0 && read != 1)
            return "dbreaduserimage answered neither 0 nor 1";
        if (read == 0)
            for (int list : editlists)
                if (dblist(list)->length != 0)
                    return "a refused image changed a list";
    }
    return useedits();
}

// Edits of every kind, as a player makes them in the front end.
void makeedits()
{
    for (int id : {26, 65, 861}) {
        TeamInfo t;
        if (dbgetteam(&t, id)) {
            t.budget += 5000;
            std::strcpy(t.fullname, "Renamed Side");
            dbstoreteam(&t, id);
        }
    }
    for (int id : {26, 65, 108}) {
        TeamInfo t;
        if (!dbgetteam(&t, id) || t.squadcount < 3)
            continue;
        PlayerInfo p;
        if (dbgetplayer(&p, t.squad[1])) {
            p.skills[2] = 14;
            std::strcpy(p.name, "A. Renamed");
            dbstoreplayer(&p, t.squad[1]);
        }
        dbtransferplayer(t.squad[2], id, 100);
        SquadRecord s{};
        for (int mode = 0; mode < 3; mode++)
            if (dbbuildmatchsquad(&s, id, 0, mode))
                dbstoresquad(&s, id, mode);
    }
}

std::vector<FuzzBytes> userfileseeds()
{
    std::vector<FuzzBytes> seeds;
    if (!ready())
        return seeds;
    dbclearedits();
    makeedits();
    auto add = [&](uint8_t selector, const std::vector<uint8_t>& bytes) {
        FuzzBytes seed{selector};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.push_back(seed);
    };
    add(0, dbbuilduserimage(DB_USER_ALL));
    for (int kind : {DB_USER_TRANSFERS, DB_USER_TEAMMNG, DB_USER_TEAMEDITS, DB_USER_PLAYEREDITS})
        add(uint8_t(kind << 4), dbbuilduserimage(kind));
    for (uint8_t i = 0; i < 4; i++) {
        std::vector<uint8_t> block(size_t(dbblocksize(editlists[i], 0)));
        dbwriteblock(editlists[i], block.data(), int(block.size()), 0);
        add(uint8_t(8 | i), block);
        dbwriteplaneblock(editlists[i], block.data(), int(block.size()), 0);
        add(uint8_t(8 | i), block);
    }
    dbclearedits();
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(UserFilesFuzz, checkuserfile, userfileseeds)
