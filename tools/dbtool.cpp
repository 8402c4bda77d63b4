// dbtool: writes the team database files from their readable source, and
// prints the lists, teams and players of written files.
//
//   dbtool write SOURCE.txt OUTDIR     fcdb.dbi, fcdb_<language>.dbi (all eight), fcdbpeng.dbi;
//                                      refused when a team cannot field eleven
//   dbtool dump DIR [LANGUAGE]         prints what DIR holds (language code, default eng)
//   dbtool useredit GAMEDIR TEAM BUDGET
//                                      keeps a team edit (the team's budget) in the install
//                                      tree's user files, as the front end keeps the player's edits
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "db/database.h"
#include "db/dbwrite.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/io/files.h"
#include "os/files.h"

namespace {

const char* const languages[8] = {"dut", "eng", "fre", "ger", "ita", "dan", "spa", "swe"};

bool writefile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool readfile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Every competition the game plays is eleven-a-side: a team whose squad
// cannot put eleven on the pitch would forfeit its result-only fixtures and
// hand its few scorers the awards. Its match squad is built as the game
// builds it, from its formation and its players.
bool fieldseleven(const DbImages& img, const char* source)
{
    static const bool ready = [] {
        initthreads();
        return initmemory(16 * 1024 * 1024) != 0;
    }();
    std::vector<uint8_t> fcdb = img.fcdb, lang = img.lang, peng = img.peng;
    if (!ready || !dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) || !dbcreatestats(0) ||
        !dbattach(fcdb.data(), uint32_t(fcdb.size()), lang.data(), uint32_t(lang.size()), peng.data(),
                  uint32_t(peng.size()), 1)) {
        std::fprintf(stderr, "dbtool: %s: the database written does not attach\n", source);
        return false;
    }
    bool ok = true;
    const DbList* teams = dblist(DB_TEAMS);
    for (int i = 0; i < teams->length; i++) {
        TeamInfo t;
        const int id = dbteamidofindex(i);
        const int starters = dbcountstarters(id);
        if (starters < 11 && dbgetteam(&t, id)) {
            std::fprintf(stderr, "dbtool: %s: team %d (%s) fields %d of eleven (formation %d, %d players)\n",
                         source, id, t.fullname, starters, t.formation, t.squadcount);
            ok = false;
        }
    }
    dbfreeall();
    dbfreestats();
    return ok;
}

int write(const char* source, const std::string& dir)
{
    std::ifstream in(source);
    if (!in) {
        std::fprintf(stderr, "dbtool: cannot read %s\n", source);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    DbSource src;
    std::string error;
    if (!dbparsesource(text.str(), src, error)) {
        std::fprintf(stderr, "dbtool: %s: %s\n", source, error.c_str());
        return 1;
    }
    const DbImages img = dbwriteimages(src);
    if (!fieldseleven(img, source))
        return 1;
    bool ok = writefile(dir + "/fcdb.dbi", img.fcdb) && writefile(dir + "/fcdbpeng.dbi", img.peng);
    for (const char* code : languages)
        ok = ok && writefile(dir + "/fcdb_" + code + ".dbi", img.lang);
    if (!ok) {
        std::fprintf(stderr, "dbtool: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("dbtool: %zu lists, %zu teams, %zu players\n", src.lists.size(), src.teams.size(),
                src.players.size());
    return 0;
}

int dump(const std::string& dir, const char* language)
{
    std::vector<uint8_t> fcdb, lang, peng;
    if (!readfile(dir + "/fcdb.dbi", fcdb) || !readfile(dir + "/fcdb_" + language + ".dbi", lang) ||
        !readfile(dir + "/fcdbpeng.dbi", peng)) {
        std::fprintf(stderr, "dbtool: %s does not hold the three database files\n", dir.c_str());
        return 1;
    }
    if (!dbattach(fcdb.data(), uint32_t(fcdb.size()), lang.data(), uint32_t(lang.size()), peng.data(),
                  uint32_t(peng.size()), 1))
        return 1;
    const DbList* lists = dblist(DB_LISTRECORDS);
    std::printf("%d lists\n", lists->length);
    for (int i = 0; i < lists->length; i++) {
        const uint8_t* rec;
        std::memcpy(&rec, lists->elements + size_t(i) * size_t(lists->elemsize), sizeof rec);
        DbListRecord r;
        dbgetlist(&r, int(readle32(rec) & 0xFFF));
        std::printf("list %d \"%s\" parent %d%s%s:", r.id, r.name, r.parent, r.sublists ? " lists" : "",
                    r.flag2 ? " flag2" : "");
        for (int m = 0; m < r.membercount; m++)
            std::printf(" %d", r.members[m]);
        std::printf("\n");
    }
    const DbList* teams = dblist(DB_TEAMS);
    std::printf("%d teams\n", teams->length);
    for (int i = 0; i < teams->length; i++) {
        TeamInfo t;
        dbgetteam(&t, dbteamidofindex(i));
        std::printf("team %d \"%s\" \"%s\" \"%s\" nation %d%s budget %d formation %d ratings %d %d %d %d %d\n", t.id,
                    t.fullname, t.medname, t.shortname, t.nation, t.club ? " club" : "", t.budget, t.formation,
                    t.lines[0], t.lines[1], t.lines[2], t.lines[3], t.overall);
        for (int j = 0; j < t.squadcount; j++) {
            PlayerInfo p;
            dbgetplayer(&p, t.squad[j]);
            std::printf("  %2d %5d %-17s pos %2d rating %3d value %5d nation %d\n", t.shirtnumbers[j], p.id, p.name,
                        p.position, p.rating, p.value, p.nation);
        }
    }
    std::printf("%d players\n", dblist(DB_PLAYERS)->length);
    return 0;
}

// The user files written by the database itself, from the install tree's
// own database: what the next start-up of the program reads.
int useredit(const std::string& game, int team, int budget)
{
    std::vector<uint8_t> fcdb, lang, peng;
    const std::string common = game + "/common";
    if (!readfile(common + "/fcdb.dbi", fcdb) || !readfile(common + "/fcdb_eng.dbi", lang) ||
        !readfile(common + "/fcdbpeng.dbi", peng)) {
        std::fprintf(stderr, "dbtool: %s does not hold the three database files\n", common.c_str());
        return 1;
    }
    initthreads();
    os::setinstalldir(game);
    TeamInfo t;
    if (!initmemory(16 * 1024 * 1024) || !initfiles() || !dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) ||
        !dbattach(fcdb.data(), uint32_t(fcdb.size()), lang.data(), uint32_t(lang.size()), peng.data(),
                  uint32_t(peng.size()), 1) ||
        !dbgetteam(&t, team)) {
        std::fprintf(stderr, "dbtool: no team %d in %s\n", team, common.c_str());
        return 1;
    }
    t.budget = budget;
    if (!dbstoreteam(&t, team) || !dbsaveuserfiles(DB_USER_ALL)) {
        std::fprintf(stderr, "dbtool: the user files were not written into %s/user\n", game.c_str());
        return 1;
    }
    std::printf("dbtool: team %d budget %d kept in %s/user\n", team, budget, game.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0)
        return write(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "dump") == 0)
        return dump(argv[2], argc == 4 ? argv[3] : "eng");
    if (argc == 5 && std::strcmp(argv[1], "useredit") == 0)
        return useredit(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr,
                 "usage: dbtool write SOURCE.txt OUTDIR | dbtool dump DIR [LANGUAGE] | "
                 "dbtool useredit GAMEDIR TEAM BUDGET\n");
    return 2;
}
