// The database writer: builds the three database files from a readable source
// (data/db) or from records made in code (test fixtures).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/database.h"

struct DbSourceList {
    int id = 0;
    int parent = 0;
    int sublists = 0;
    int flag2 = 0;
    std::string name;
    std::vector<int> members;
};

// Teams carry their squad (squad, squadcount) and their three names; players
// their name. Records are written in ascending order of id whatever the order
// here.
struct DbSource {
    std::vector<DbSourceList> lists;
    std::vector<TeamInfo> teams;
    std::vector<PlayerInfo> players;
};

struct DbImages {
    std::vector<uint8_t> fcdb;  // "common\fcdb.dbi"
    std::vector<uint8_t> lang;  // "common\fcdb_%s.dbi"
    std::vector<uint8_t> peng;  // "common\fcdbpeng.dbi"
};

DbImages dbwriteimages(const DbSource& source);

// Offsets in the written files, for tools and tests that look inside them.
constexpr uint32_t DB_HEADER_LISTS = 8;
constexpr uint32_t DB_HEADER_TEAMS = 12;
constexpr uint32_t DB_HEADER_PLAYERS = 16;

// The readable source: one record a line, '#' starts a comment.
//   list ID name="..." [parent=ID] [sublists=1] [flag2=1] members=ID,ID,...
//   team ID name="..." short="..." medium="..." nation=N [club=1] budget=N
//        formation=N tactic=N attrs=a1,a2,a3,a4,a5,a6 attrs9=a9,a10,a11,a12,a13
//        home=style,shirt1,shirt2,shirt3,socksflag,shorts,socks,trimflag,trim1,trim2
//        away=(the same ten)
//   player ID team=ID name="..." nation=N pos=N shirt=N rating=N value=N
//        skills=s0,...,s16 attrs=a1,a2,a3,a4,a5,a7 flags=f1,f2,f3,f4
// A player's team line puts him at the end of that team's squad (team=0: in
// no squad). False with a message naming the line on a malformed source.
bool dbparsesource(const std::string& text, DbSource& out, std::string& error);
