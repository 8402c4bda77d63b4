// Transfers: moves of players between teams, one 4-byte entry per player and
// source team in the transfer list. The database itself never changes; the
// team decoder drops the players a team gave away and adds those it took in.
#include "db/dbinternal.h"

namespace {

DbList* transfers() { return dblist(DB_TRANSFERS); }

uint32_t entryat(const DbList* l, int i) { return readle32(dbelement(l, i)); }

// Record index of a team id; 0 means none. -1 for an id the database lacks.
int teamslot(int teamid)
{
    return teamid == 0 ? DB_NOTEAM : dbteamindex(teamid);
}

// Counts the entries for which match returns true; the counting functions below differ only in
// that test.
template <class Match>
int countentries(Match match)
{
    const DbList* l = transfers();
    int n = 0;
    for (int i = 0; i < l->length; i++)
        n += match(entryat(l, i)) ? 1 : 0;
    return n;
}

}  // namespace

// Finds the entry that moves a player out of a team (bysource set) or into it. A teamindex of -1
// asks for it to be worked out from teamid. Returns -1 if there is no such entry, team or list.
int dbfindtransfer(const DbList* list, int playerid, int bysource, int teamid, int teamindex)
{
    if (teamindex == -1)
        teamindex = teamslot(teamid);
    if (teamindex < 0 || !list)
        return -1;
    int i = dbfindid(list, playerid, nullptr);
    if (i < 0)
        return -1;
    // A player can have several entries, one per source team, and they lie next to each other. The
    // search may land on any of them, so step back to the first before comparing teams.
    while (i > 0 && dbkeyof(list, dbelement(list, i - 1)) == playerid)
        i--;
    for (; i < list->length && dbkeyof(list, dbelement(list, i)) == playerid; i++) {
        const uint32_t e = entryat(list, i);
        if ((bysource ? dbtransfersource(e) : dbtransferdest(e)) == teamindex)
            return i;
    }
    return -1;
}

int dbtransferredout(int playerid, int teamid)
{
    return dbfindtransfer(transfers(), playerid, 1, teamid, -1);
}

int dbtransferredin(int playerid, int teamid)
{
    return dbfindtransfer(transfers(), playerid, 0, teamid, -1);
}

// Appends to squad from position count and returns the new count, stopping at 22, the size of the
// array. It uses dbteamindex and not teamslot, so id 0 is not turned into DB_NOTEAM.
int dbaddtransferredin(int teamid, uint16_t* squad, int count)
{
    const int index = dbteamindex(teamid);
    const DbList* l = transfers();
    if (index < 0)
        return count;
    for (int i = 0; i < l->length && count < 22; i++) {
        const uint32_t e = entryat(l, i);
        if (dbtransferdest(e) == index)
            squad[count++] = uint16_t(dbtransferplayerid(e));
    }
    return count;
}

// Changes nothing. Teams are read through dbgetteam, so squad sizes and funds already include
// earlier transfers. An id of 0 on either side stands for no team.
int dbchecktransfer(int playerid, int fromid, int toid)
{
    if (fromid == toid)
        return DB_TRANSFER_REFUSED;
    TeamInfo from{}, to{};
    PlayerInfo p;
    if (!dbgetplayer(&p, playerid))
        return DB_TRANSFER_REFUSED;
    if (fromid) {
        if (!dbgetteam(&from, fromid))
            return DB_TRANSFER_REFUSED;
        // A team must keep eleven players: with 12 it may give one away, with 11 it may not.
        if (from.squadcount <= 11)
            return DB_TRANSFER_TOOFEW;
        if (dbsquadplace(from, playerid) < 0)
            return DB_TRANSFER_REFUSED;
        // A club sells only to a team; a national side only releases.
        if (from.club ? toid == 0 : toid != 0)
            return DB_TRANSFER_REFUSED;
    }
    if (toid) {
        if (!dbgetteam(&to, toid))
            return DB_TRANSFER_REFUSED;
        if (to.squadcount >= (to.club ? 20 : 22))
            return DB_TRANSFER_FULL;
        if (dbsquadplace(to, playerid) >= 0)
            return DB_TRANSFER_REFUSED;
        // A club buys only from another club and must be able to pay. A national side takes
        // players only from no team, and only those of its own nation.
        if (to.club) {
            if (!fromid || !from.club)
                return DB_TRANSFER_REFUSED;
            if (p.value > to.funds)
                return DB_TRANSFER_FUNDS;
        } else if (fromid || to.nation != p.nation) {
            return DB_TRANSFER_REFUSED;
        }
    }
    // With fromid 0 this finds a player already called up by a national side, so a second one
    // cannot have him.
    if (dbtransferredout(playerid, fromid) >= 0 || dbtransferredin(playerid, toid) >= 0)
        return DB_TRANSFER_REFUSED;
    return DB_TRANSFER_OK;
}

// Builds the entry without storing it; entry may be null. Returns 1 for a new move, 0 when it
// continues an earlier one and 2 when the player ends where he started. Teams the database lacks
// become DB_NOTEAM.
int dbmaketransfer(int playerid, uint32_t* entry, int fromid, int toid)
{
    int source = teamslot(fromid);
    int dest = teamslot(toid);
    if (source < 0)
        source = DB_NOTEAM;
    if (dest < 0)
        dest = DB_NOTEAM;
    int result = 1;
    // A player already moved into the from team keeps the team he came from
    // in the database: X -> Y -> Z is one entry X -> Z.
    const int in = dbtransferredin(playerid, fromid);
    if (in >= 0) {
        source = dbtransfersource(entryat(transfers(), in));
        result = 0;
    }
    if (entry)
        *entry = dbtransferentry(playerid, source, dest);
    // After X -> Y, a move from Y to X has its source replaced by X, so both ends match and no
    // entry is needed.
    return source == dest ? 2 : result;
}

int dbisreturntransfer(int playerid, int fromid, int toid)
{
    return dbmaketransfer(playerid, nullptr, fromid, toid);
}

int dbtransferplayer(int playerid, int fromid, int toid)
{
    if (dbchecktransfer(playerid, fromid, toid) != DB_TRANSFER_OK)
        return 0;
    uint32_t e;
    dbmaketransfer(playerid, &e, fromid, toid);
    const int source = dbtransfersource(e);
    // The source may be the original team and not fromid, so a continued move overwrites its old
    // entry instead of adding a second one.
    const int i = dbfindorinsert(source, transfers(), playerid);
    if (i < 0)
        return 0;  // the transfer list is full
    writele32(dbelement(transfers(), i), e);
    dbsetstatsteam(playerid, toid);
    // Back at the original team: the entry just written would move him from a team to itself, so
    // it is dropped.
    if (source == dbtransferdest(e))
        dbremoveid(transfers(), playerid, source);
    return 1;
}

void dbremoveteamtransfers(int teamid)
{
    const int index = teamslot(teamid);
    DbList* l = transfers();
    if (index < 0 || !l->elements)
        return;
    int kept = 0;
    // Compacts the list in place. kept never passes i, so no unread entry is overwritten, and the
    // order that dbfindtransfer needs is preserved.
    for (int i = 0; i < l->length; i++) {
        const uint32_t e = entryat(l, i);
        if (dbtransfersource(e) != index && dbtransferdest(e) != index)
            writele32(dbelement(l, kept++), e);
    }
    l->length = kept;
}

int dbcountteamtransfers(int teamid)
{
    const int index = teamslot(teamid);
    if (index < 0)
        return 0;
    return countentries([&](uint32_t e) { return dbtransfersource(e) == index || dbtransferdest(e) == index; });
}

int dbcountteamtoteam()
{
    return countentries([](uint32_t e) { return dbtransfersource(e) != DB_NOTEAM && dbtransferdest(e) != DB_NOTEAM; });
}

// The exact opposite of the test in dbcountteamtoteam, so the two counts add up to the length of
// the list.
int dbcountwithnone()
{
    return countentries([](uint32_t e) { return dbtransfersource(e) == DB_NOTEAM || dbtransferdest(e) == DB_NOTEAM; });
}
