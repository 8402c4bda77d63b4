/*
 * Builds a small database in memory and gives each test a fresh store with it attached. tinysource
 * puts teams and players together through maketeam, makeplayer and addsquad; the database writer
 * turns the result into three images, and attach passes those to dbattach. SetUp depends on its
 * order: threads and memory first, then empty pools and the statistics store, and the images last.
 * The images stay in the fixture, so their bytes live as long as the test object.
 */
#include "dbfixture.h"

#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/core/threads.h"

PlayerInfo makeplayer(int id, int nation, int position, int shirt, int rating, int value, const char* name)
{
    PlayerInfo p{};
    p.id = uint16_t(id);
    p.nameid = p.id;
    p.nation = uint16_t(nation);
    p.position = uint8_t(position);
    p.shirt = uint8_t(shirt);
    p.rating = uint8_t(rating);
    p.value = uint16_t(value);
    // Skills and attributes are worked out from the id, so players differ and a test can predict
    // any value. Player 101 has skill 0 = 707 % 16 = 3 and skill 1 = 710 % 16 = 6.
    for (int k = 0; k < 17; k++)
        p.skills[k] = uint8_t((id * 7 + k * 3) % 16);
    p.attr1 = uint8_t(id % 4);
    p.attr2 = uint8_t((id / 4) % 4);
    p.attr3 = uint8_t(id % 14);
    p.attr4 = uint8_t(id % 7);
    p.attr5 = uint8_t(id % 9);
    p.attr7 = uint8_t(id % 200);
    p.flag1 = uint8_t(id & 1);
    p.flag2 = uint8_t((id >> 1) & 1);
    p.flag3 = uint8_t((id >> 2) & 1);
    p.flag4 = uint8_t((id >> 3) & 1);
    std::snprintf(p.name, sizeof p.name, "%s", name);
    return p;
}

TeamInfo maketeam(int id, const char* full, int nation, int club, int budget)
{
    TeamInfo t{};
    t.id = uint16_t(id);
    t.nation = uint16_t(nation);
    t.club = uint8_t(club);
    t.budget = budget;
    std::snprintf(t.fullname, sizeof t.fullname, "%s", full);
    // The shorter names are cut from the full one: "Harrowgate Rovers" becomes "Harrowgate" and
    // "Harro".
    std::snprintf(t.medname, sizeof t.medname, "%.10s", full);
    std::snprintf(t.shortname, sizeof t.shortname, "%.5s", full);
    t.formation = 5;
    t.tactic = 2;
    t.attr1 = 3, t.attr2 = 17, t.attr3 = 9, t.attr4 = 21, t.attr5 = 30, t.attr6 = 2;
    t.attr9 = 11, t.attr10 = 44, t.attr11 = 7, t.attr12 = 12, t.attr13 = 1;
    t.home = TeamKit{5, 1, 2, 3, 1, 4, 6, 2, 7, 8};
    t.away = TeamKit{31, 22, 21, 20, 2, 19, 18, 1, 17, 16};
    return t;
}

namespace {

// Appends to both the source's players and the team's squad, so it must run before the team is
// copied into s.teams.
void addsquad(DbSource& s, TeamInfo& t, int first, int count)
{
    // Positions: keeper, four defenders, four midfielders, two forwards, then round again.
    static const int positions[11] = {0, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9};
    for (int i = 0; i < count; i++) {
        char name[18];
        std::snprintf(name, sizeof name, "Player %d", first + i);
        const int id = first + i;
        // In clubs every fifth player gets nation 99, at i = 4, 9 and so on; national sides keep
        // their own nation throughout. Player 301 gets rating 40 + 1 = 41 and value 100 * (1 + 4)
        // = 500.
        s.players.push_back(makeplayer(id, i % 5 == 4 && t.club ? 99 : t.nation, positions[i % 11], i + 1,
                                       40 + (id % 50), 100 * (1 + id % 9), name));
        t.squad[t.squadcount++] = uint16_t(id);
    }
}

}  // namespace

DbSource tinysource()
{
    DbSource s;
    TeamInfo north = maketeam(NORTHMARCH, "Northmarch", 5, 0, 0);
    TeamInfo est = maketeam(ESTVALE, "Estvale", 6, 0, 0);
    TeamInfo harrow = maketeam(HARROW, "Harrowgate Rovers", 70, 1, 50000);
    TeamInfo keldby = maketeam(KELDBY, "Keldby Athletic", 71, 1, 90000);
    TeamInfo brack = maketeam(BRACK, "Brackwater", 72, 1, 1000);
    addsquad(s, north, 101, 14);
    addsquad(s, est, 201, 12);
    addsquad(s, harrow, 301, 16);
    addsquad(s, keldby, 401, 22);
    TeamInfo salt = maketeam(SALTMERE, "Saltmere", 73, 1, 80000);
    addsquad(s, brack, 501, 12);
    addsquad(s, salt, 601, 14);
    s.teams = {brack, north, harrow, salt, est, keldby};  // the writer sorts them
    // The shirt numbers 0 and 255 are the two ends of what the byte can hold.
    s.players.push_back(makeplayer(901, 5, 8, 0, 60, 300, "Loose Ende"));
    s.players.push_back(makeplayer(902, 5, 2, 255, 61, 300, "Ari Vandt"));
    s.players.push_back(makeplayer(903, 6, 5, 7, 62, 300, "Oskel Mar"));
    // List 1 reaches its teams only through lists 2 and 3. List 4 names itself, so expanding it
    // must stop on its own, and list 7 has no members.
    s.lists = {
        {1, 0, 1, 0, "Everything", {2, 3}},
        {2, 1, 0, 1, "Nations", {NORTHMARCH, ESTVALE}},
        {3, 1, 0, 1, "Clubs", {HARROW, KELDBY, BRACK}},
        {4, 0, 1, 0, "Loop", {4, 2}},
        {7, 0, 0, 0, "Nobody", {}},
    };
    return s;
}

void initdbtestenv()
{
    static bool done = false;
    if (done)
        return;
    initthreads();
    // A fuzz target run earlier may have made the arena already: a fresh one
    // made under its pools would leave them pointing into freed memory.
    if (!getmemclass(0))
        initmemory(16 * 1024 * 1024);
    done = true;
}

void DbTest::SetUp()
{
    initdbtestenv();
    // Drops whatever an earlier test or fuzz target left in the store before new pools are made.
    dbfreeall();
    ASSERT_GT(dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0u);
    ASSERT_TRUE(dbcreatestats(0));
    images = dbwriteimages(tinysource());
    ASSERT_TRUE(attach(images));
}

void DbTest::TearDown()
{
    dbfreeplayerindex();
    dbfreeall();
    dbfreestats();
}

bool DbTest::attach(const DbImages& img)
{
    // Copied first, so the pointers passed on are into the fixture's own images and not the
    // caller's. SetUp passes that very member, which makes this a harmless self-assignment.
    images = img;
    return dbattach(images.fcdb.data(), uint32_t(images.fcdb.size()), images.lang.data(),
                    uint32_t(images.lang.size()), images.peng.data(), uint32_t(images.peng.size()), 1) == 1;
}
