// The teams and players of the data set's database, read from the install
// tree's common\fcdb.dbi through the database module.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/audio.h"
#include "db/database.h"
#include "soundkit/kit.h"

namespace soundkit {

namespace {

std::vector<uint8_t> dbreadall(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

const std::vector<KitTeam>& Kit::teams()
{
    if (teamsread)
        return teamlist;
    teamsread = true;
    // The database keeps pointers into the images while attached: it is let
    // go once the teams are copied, so it never outlives them.
    const std::filesystem::path common = std::filesystem::path(game) / "common";
    std::vector<uint8_t> dbimages[3];
    dbimages[0] = dbreadall(common / "fcdb.dbi");
    dbimages[1] = dbreadall(common / "fcdb_eng.dbi");
    dbimages[2] = dbreadall(common / "fcdbpeng.dbi");
    if (dbimages[0].empty() || dbimages[1].empty() || dbimages[2].empty() ||
        !dbattach(dbimages[0].data(), uint32_t(dbimages[0].size()), dbimages[1].data(),
                  uint32_t(dbimages[1].size()), dbimages[2].data(), uint32_t(dbimages[2].size()), 1)) {
        fault("the database in " + common.string() + " cannot be read (build the database first)");
        return teamlist;
    }
    const DbList* list = dblist(DB_TEAMS);
    for (int i = 0; list && i < list->length; ++i) {
        TeamInfo t;
        if (!dbgetteam(&t, dbteamidofindex(i)))
            continue;
        KitTeam team;
        team.id = t.id;
        team.namepack = audteamnamepack(&t);
        team.name = t.fullname;
        for (int j = 0; j < t.squadcount; ++j) {
            PlayerInfo p;
            if (!dbgetplayer(&p, t.squad[j]))
                continue;
            team.players.push_back({p.id, audplayernamesample(&p), p.name});
        }
        teamlist.push_back(std::move(team));
    }
    dbclosefiles();
    if (teamlist.empty())
        fault("the database holds no team");
    return teamlist;
}

}  // namespace soundkit
