// The database writer and the parser of its readable source.
#include "db/dbwrite.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "db/dbinternal.h"

namespace {

// Works from an offset because resize may move the buffer and leave an earlier pointer dangling.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    writele32(out.data() + at, v);
}

// Appends exactly width bytes, padded with zeros. At most width - 1 characters are copied, so the
// field always ends in a zero: "Rovers" in a width of 6 becomes "Rover". width must not be 0.
void putfixed(std::vector<uint8_t>& out, const char* text, size_t width)
{
    const size_t at = out.size();
    out.resize(at + width, 0);
    const size_t n = std::min(std::strlen(text), width - 1);
    std::memcpy(out.data() + at, text, n);
}

// A relocatable table at the end of out: count, flag 0, offsets from the
// table start, then the items in order.
void puttable(std::vector<uint8_t>& out, const std::vector<std::vector<uint8_t>>& items)
{
    const size_t start = out.size();
    put32(out, uint32_t(items.size()));
    put32(out, 0);
    const size_t entries = out.size();
    // Room for the offsets is made first and each is filled in once its item's place is known. Two
    // items of 32 bytes start at 16 (8 bytes of head, 8 of offsets) and 48.
    out.resize(entries + 4 * items.size());
    for (size_t i = 0; i < items.size(); i++) {
        writele32(out.data() + entries + 4 * i, uint32_t(out.size() - start));
        out.insert(out.end(), items[i].begin(), items[i].end());
    }
}

// Works on its own copy, so the source keeps its order. The sort is stable: items with equal ids
// stay in the order they were given.
template <class T, class Id>
std::vector<T> sortedbyid(std::vector<T> v, Id id)
{
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return id(a) < id(b); });
    return v;
}

}  // namespace

// Builds all three images from the same sorted lists, so that an index means the same team or
// player in the records and in the name tables. teams and players are not const because packing
// may clamp their fields.
DbImages dbwriteimages(const DbSource& source)
{
    const auto lists = sortedbyid(source.lists, [](const DbSourceList& l) { return l.id; });
    auto teams = sortedbyid(source.teams, [](const TeamInfo& t) { return int(t.id); });
    auto players = sortedbyid(source.players, [](const PlayerInfo& p) { return int(p.id); });
    DbImages img;

    // "common\fcdb.dbi": header, list table, teams, players.
    std::vector<uint8_t>& f = img.fcdb;
    f.insert(f.end(), {'F', 'C', 'D', 'B'});
    put32(f, DB_VERSION);
    // The header is 20 bytes. Its offset slots start as zero and are filled in when each section
    // begins, taking the current size as the section's start.
    f.resize(20);
    writele32(f.data() + DB_HEADER_LISTS, uint32_t(f.size()));
    std::vector<std::vector<uint8_t>> items;
    for (const auto& l : lists) {
        std::vector<uint8_t> r(4);
        // The count has six bits, so 63 members is the most a list can hold; any further ones are
        // dropped.
        const size_t members = std::min<size_t>(l.members.size(), 63);
        uint32_t w = 0;
        w = putbits(w, 0, 12, l.id);
        w = putbits(w, 12, 12, l.parent);
        w = putbits(w, 24, 1, l.sublists);
        w = putbits(w, 25, 1, l.flag2);
        w = putbits(w, 26, 6, int64_t(members));
        writele32(r.data(), w);
        // The size follows the count: three members make an item of 4 + 6 = 10 bytes.
        r.resize(4 + 2 * members);
        for (size_t i = 0; i < members; i++)
            writele16(r.data() + 4 + 2 * i, uint32_t(l.members[i]));
        items.push_back(std::move(r));
    }
    puttable(f, items);
    writele32(f.data() + DB_HEADER_TEAMS, uint32_t(f.size()));
    // Records have a fixed size, so this section has a count and a zero word but no offsets,
    // unlike the tables made by puttable.
    put32(f, uint32_t(teams.size()));
    put32(f, 0);
    for (auto& t : teams) {
        const size_t at = f.size();
        // Pack only after the resize: growing the vector can move it, so the pointer has to be
        // taken afresh for each record.
        f.resize(at + DB_TEAMRECORD);
        dbpackteamentry(&t, f.data() + at);
    }
    writele32(f.data() + DB_HEADER_PLAYERS, uint32_t(f.size()));
    put32(f, uint32_t(players.size()));
    put32(f, 0);
    for (auto& p : players) {
        const size_t at = f.size();
        f.resize(at + DB_PLAYERRECORD);
        dbpackplayerentry(&p, f.data() + at);
    }

    // The language file: list names and team name blocks.
    std::vector<uint8_t>& g = img.lang;
    g.insert(g.end(), {'F', 'C', 'D', 'L'});
    put32(g, DB_VERSION);
    g.resize(20);
    items.clear();
    for (const auto& l : lists) {
        std::vector<uint8_t> r;
        putfixed(r, l.name.c_str(), 32);
        items.push_back(std::move(r));
    }
    // This image uses header slots 8 (list names) and 12 (team names); the player name image uses
    // slot 16. The slots an image does not use stay zero.
    writele32(g.data() + 8, uint32_t(g.size()));
    puttable(g, items);
    items.clear();
    for (const auto& t : teams) {
        std::vector<uint8_t> r;
        // One byte longer than the longest name field, so that a name filling its whole field
        // still gets a terminator before putfixed measures it.
        char name[33];
        copyname(name, 7, t.shortname, 6);
        // The widths 6, 11 and 32 must match the offsets 0, 6 and 17 at which dbgetteam reads the
        // block.
        putfixed(r, name, 6);
        copyname(name, 12, t.medname, 11);
        putfixed(r, name, 11);
        copyname(name, 33, t.fullname, 32);
        putfixed(r, name, 32);
        items.push_back(std::move(r));
    }
    writele32(g.data() + 12, uint32_t(g.size()));
    puttable(g, items);

    // "common\fcdbpeng.dbi": player names.
    std::vector<uint8_t>& h = img.peng;
    h.insert(h.end(), {'F', 'C', 'D', 'P'});
    put32(h, DB_VERSION);
    h.resize(20);
    items.clear();
    for (const auto& p : players) {
        std::vector<uint8_t> r;
        char name[DB_PLAYERNAME + 1];
        copyname(name, int(sizeof name), p.name, DB_PLAYERNAME);
        putfixed(r, name, DB_PLAYERNAME);
        items.push_back(std::move(r));
    }
    writele32(h.data() + 16, uint32_t(h.size()));
    puttable(h, items);
    return img;
}

// ---- the readable source ---------------------------------------------------------

namespace {

// One record of the source text: its kind, its id and its key=value pairs, still as text.
struct Line {
    std::string kind;
    long id = 0;
    std::map<std::string, std::string> fields;
};

// Splits "kind id key=value ..." into line. Returns false with a message in error; line may then
// be partly filled. Which keys a kind needs is checked later through Fields.
bool splitline(const std::string& text, Line& line, std::string& error)
{
    size_t i = 0;
    auto skipspace = [&] {
        // Carriage returns count as space, so text with Windows line ends parses the same.
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
            i++;
    };
    auto word = [&] {
        const size_t start = i;
        // Stopping at '=' separates a key from its value. It also means that an unquoted value can
        // hold neither spaces nor '='.
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '=')
            i++;
        return text.substr(start, i - start);
    };
    skipspace();
    line.kind = word();
    skipspace();
    const std::string id = word();
    char* end = nullptr;
    line.id = std::strtol(id.c_str(), &end, 10);
    // strtol accepts an empty string and stops quietly at a bad character, so both are tested:
    // "12a" leaves end at the 'a' and is refused.
    if (id.empty() || *end) {
        error = "expected an id after '" + line.kind + "'";
        return false;
    }
    for (;;) {
        skipspace();
        // A '#' starts a comment only where a key could begin; inside a value it is an ordinary
        // character.
        if (i >= text.size() || text[i] == '#')
            return true;
        const std::string key = word();
        // The '=' must follow the key directly, with no space between.
        if (i >= text.size() || text[i] != '=') {
            error = "expected key=value at '" + key + "'";
            return false;
        }
        i++;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            // There are no escapes: the value runs to the next quote and so cannot contain one.
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos) {
                error = "unclosed quote";
                return false;
            }
            value = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            value = word();
        }
        // A key given twice keeps its last value.
        line.fields[key] = value;
    }
}

// Typed access to the fields of one line. It holds references, so line and error must outlive it.
// Readers return false after setting error; a missing optional key is no failure and leaves the
// caller's default in place.
struct Fields {
    const Line& line;
    std::string& error;

    bool text(const char* key, std::string& out, bool required = true)
    {
        auto it = line.fields.find(key);
        if (it == line.fields.end()) {
            if (required)
                error = std::string("missing ") + key;
            return !required;
        }
        out = it->second;
        return true;
    }
    bool numbers(const char* key, long* out, size_t count, bool required = true)
    {
        std::string s;
        if (!text(key, s, required))
            return false;
        // An absent optional key arrives here as an empty string; out is left as the caller set
        // it.
        if (s.empty() && !required)
            return true;
        std::stringstream in(s);
        for (size_t i = 0; i < count; i++) {
            std::string part;
            // Fewer numbers than count, or a gap as in "3,,5", is an error. Numbers after the
            // first count are not looked at.
            if (!std::getline(in, part, ',') || part.empty()) {
                error = std::string(key) + " needs " + std::to_string(count) + " numbers";
                return false;
            }
            char* end = nullptr;
            out[i] = std::strtol(part.c_str(), &end, 10);
            if (*end) {
                error = std::string("bad number in ") + key;
                return false;
            }
        }
        return true;
    }
    bool number(const char* key, long& out, bool required = true) { return numbers(key, &out, 1, required); }
    // The key is optional, and without it out gets nothing. Empty parts are skipped, so "4,,7"
    // adds 4 and 7.
    bool list(const char* key, std::vector<int>& out)
    {
        std::string s;
        if (!text(key, s, false))
            return false;
        std::stringstream in(s);
        std::string part;
        while (std::getline(in, part, ','))
            if (!part.empty())
                out.push_back(std::atoi(part.c_str()));
        return true;
    }
};

// The ten numbers come in the order of the source text: style, three shirt colours, socks flag,
// shorts, socks, trim flag, two trims. This is not the order of the bits in the record.
void setkit(TeamKit& k, const long* v)
{
    k.style = uint8_t(v[0]), k.shirt1 = uint8_t(v[1]), k.shirt2 = uint8_t(v[2]), k.shirt3 = uint8_t(v[3]);
    k.socksflag = uint8_t(v[4]), k.shorts = uint8_t(v[5]), k.socks = uint8_t(v[6]);
    k.trimflag = uint8_t(v[7]), k.trim1 = uint8_t(v[8]), k.trim2 = uint8_t(v[9]);
}

bool parseteam(Fields& f, TeamInfo& t)
{
    std::string full, shortname, medium;
    long nation, club = 0, budget, formation, tactic, attrs[6], attrs9[5], home[10], away[10];
    // The chain stops at the first bad field, so its message is the one reported. t is not written
    // until everything has been read, which is also why most of these variables need no starting
    // value; only the optional club does.
    if (!f.text("name", full) || !f.text("short", shortname) || !f.text("medium", medium) ||
        !f.number("nation", nation) || !f.number("club", club, false) || !f.number("budget", budget) ||
        !f.number("formation", formation) || !f.number("tactic", tactic) || !f.numbers("attrs", attrs, 6) ||
        !f.numbers("attrs9", attrs9, 5) || !f.numbers("home", home, 10) || !f.numbers("away", away, 10))
        return false;
    t = TeamInfo{};
    t.id = uint16_t(f.line.id);
    copyname(t.fullname, 32, full.c_str(), int(full.size()));
    copyname(t.shortname, 6, shortname.c_str(), int(shortname.size()));
    copyname(t.medname, 11, medium.c_str(), int(medium.size()));
    t.nation = uint16_t(nation);
    t.club = uint8_t(club);
    t.budget = int32_t(budget);
    t.formation = uint8_t(formation);
    t.tactic = uint8_t(tactic);
    t.attr1 = uint8_t(attrs[0]), t.attr2 = uint8_t(attrs[1]), t.attr3 = uint8_t(attrs[2]);
    t.attr4 = uint8_t(attrs[3]), t.attr5 = uint8_t(attrs[4]), t.attr6 = uint8_t(attrs[5]);
    // attrs9 holds attr9 to attr13, while attrs above holds attr1 to attr6.
    t.attr9 = uint8_t(attrs9[0]), t.attr10 = uint8_t(attrs9[1]), t.attr11 = uint8_t(attrs9[2]);
    t.attr12 = uint8_t(attrs9[3]), t.attr13 = uint8_t(attrs9[4]);
    setkit(t.home, home);
    setkit(t.away, away);
    return true;
}

// The team goes out separately because PlayerInfo is filled without it; dbparsesource uses it to
// build the squads.
bool parseplayer(Fields& f, PlayerInfo& p, long& team)
{
    std::string name;
    long nation, pos, shirt, rating, value, skills[17], attrs[6], flags[4];
    if (!f.number("team", team) || !f.text("name", name) || !f.number("nation", nation) ||
        !f.number("pos", pos) || !f.number("shirt", shirt) || !f.number("rating", rating) ||
        !f.number("value", value) || !f.numbers("skills", skills, 17) || !f.numbers("attrs", attrs, 6) ||
        !f.numbers("flags", flags, 4))
        return false;
    p = PlayerInfo{};
    p.id = uint16_t(f.line.id);
    // A player from the source starts with his own name, so both ids are equal.
    p.nameid = p.id;
    copyname(p.name, DB_PLAYERNAME, name.c_str(), int(name.size()));
    p.nation = uint16_t(nation);
    p.position = uint8_t(pos);
    p.shirt = uint8_t(shirt);
    p.rating = uint8_t(rating);
    p.value = uint16_t(value);
    for (int k = 0; k < 17; k++)
        p.skills[k] = uint8_t(skills[k]);
    p.attr1 = uint8_t(attrs[0]), p.attr2 = uint8_t(attrs[1]), p.attr3 = uint8_t(attrs[2]);
    // The sixth number goes to attr7, not attr6.
    p.attr4 = uint8_t(attrs[3]), p.attr5 = uint8_t(attrs[4]), p.attr7 = uint8_t(attrs[5]);
    p.flag1 = uint8_t(flags[0]), p.flag2 = uint8_t(flags[1]), p.flag3 = uint8_t(flags[2]), p.flag4 = uint8_t(flags[3]);
    return true;
}

}  // namespace

// Reads the records line by line, then joins players to teams. out is reset at the start and may
// be partly filled when false is returned, so use it only on success.
bool dbparsesource(const std::string& text, DbSource& out, std::string& error)
{
    out = DbSource{};
    // Holds positions and not pointers, because out.teams may move as it grows. If a team id is
    // repeated, players join the later one.
    std::map<long, size_t> teamat;
    // Squads wait until the whole text is read, so a player line may come before the line of his
    // team.
    std::vector<std::pair<long, uint16_t>> squads;  // team id, player id, in order
    std::stringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); number++) {
        const size_t first = raw.find_first_not_of(" \t\r");
        if (first == std::string::npos || raw[first] == '#')
            continue;
        Line line;
        std::string why;
        // Built before splitline runs, but it only refers to line and why and so sees what is
        // filled in later.
        Fields f{line, why};
        bool ok = splitline(raw, line, why);
        if (ok && line.kind == "list") {
            DbSourceList l;
            long parent = 0, sublists = 0, flag2 = 0;
            ok = f.text("name", l.name) && f.number("parent", parent, false) &&
                 f.number("sublists", sublists, false) && f.number("flag2", flag2, false) && f.list("members", l.members);
            l.id = int(line.id), l.parent = int(parent), l.sublists = int(sublists), l.flag2 = int(flag2);
            out.lists.push_back(l);
        } else if (ok && line.kind == "team") {
            TeamInfo t;
            ok = parseteam(f, t);
            teamat[line.id] = out.teams.size();
            out.teams.push_back(t);
        } else if (ok && line.kind == "player") {
            PlayerInfo p;
            long team = 0;
            ok = parseplayer(f, p, team);
            out.players.push_back(p);
            // Team 0 means the player belongs to no squad.
            if (team)
                squads.emplace_back(team, p.id);
        } else if (ok) {
            why = "unknown record '" + line.kind + "'";
            ok = false;
        }
        if (!ok) {
            // The number counts blank and comment lines too, so it matches what a text editor
            // shows.
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    for (const auto& [team, player] : squads) {
        auto it = teamat.find(team);
        if (it == teamat.end()) {
            error = "player " + std::to_string(player) + " names unknown team " + std::to_string(team);
            return false;
        }
        TeamInfo& t = out.teams[it->second];
        // Checked before adding, since the squad array has 22 places. Players take their places in
        // the order of their lines.
        if (t.squadcount >= 22) {
            error = "team " + std::to_string(team) + " has more than 22 players";
            return false;
        }
        t.squad[t.squadcount++] = player;
    }
    return true;
}
