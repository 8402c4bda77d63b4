// Teams: decoding a team with its edit, transfers and statistics into a
// TeamInfo, storing an edited TeamInfo, ratings, shirt numbers, team lists.
#include <initializer_list>

#include "db/dbinternal.h"

namespace {

// Fits the 17 bits a team record gives the budget (up to 131071) as well as the 20 bits of an
// edit.
constexpr int maxbudget = 131000;
constexpr int maxcolour = 22;
constexpr int maxstyle = 32;
constexpr int maxflag = 2;

// Kit fields of a record word laid out as w1/w3: shirt 1, shirt 2, style,
// shirt 3, shorts, (attribute), socks flag.
void decodekitword(uint32_t w, TeamKit& k)
{
    k.shirt1 = uint8_t(getbits(w, 0, 5));
    k.shirt2 = uint8_t(getbits(w, 5, 5));
    k.style = uint8_t(getbits(w, 10, 6));
    k.shirt3 = uint8_t(getbits(w, 16, 5));
    k.shorts = uint8_t(getbits(w, 21, 5));
    k.socksflag = uint8_t(getbits(w, 30, 2));
}

// Inverse of decodekitword, except that it also fills bits 26-29 with an attribute. The decoder
// skips those bits, so its callers read them separately into attr11 for the home kit or attr13 for
// the away kit.
uint32_t packkitword(const TeamKit& k, int attribute)
{
    uint32_t w = 0;
    w = putbits(w, 0, 5, k.shirt1);
    w = putbits(w, 5, 5, k.shirt2);
    w = putbits(w, 10, 6, k.style);
    w = putbits(w, 16, 5, k.shirt3);
    w = putbits(w, 21, 5, k.shorts);
    w = putbits(w, 26, 4, attribute);
    w = putbits(w, 30, 2, k.socksflag);
    return w;
}

// w2 of the record and e2 of the edit: home socks and trims, attributes 10
// and 12; bits 21-25 differ (attribute 4 in the record, away socks in the edit).
void decodetrimword(uint32_t w, TeamInfo* t)
{
    t->home.socks = uint8_t(getbits(w, 0, 5));
    t->home.trim1 = uint8_t(getbits(w, 5, 5));
    t->attr10 = uint8_t(getbits(w, 10, 6));
    t->home.trim2 = uint8_t(getbits(w, 16, 5));
    t->attr12 = uint8_t(getbits(w, 26, 4));
    t->home.trimflag = uint8_t(getbits(w, 30, 2));
}

// bits21 is whatever the target layout keeps in bits 21-25: attr4 for a team record, the away
// socks for an edit. Passing the wrong one still yields a word that decodes, but into another
// field.
uint32_t packtrimword(const TeamInfo* t, int bits21)
{
    uint32_t w = 0;
    w = putbits(w, 0, 5, t->home.socks);
    w = putbits(w, 5, 5, t->home.trim1);
    w = putbits(w, 10, 6, t->attr10);
    w = putbits(w, 16, 5, t->home.trim2);
    w = putbits(w, 21, 5, bits21);
    w = putbits(w, 26, 4, t->attr12);
    w = putbits(w, 30, 2, t->home.trimflag);
    return w;
}

// Overwrites only what an edit carries, so t must already hold the decoded record: the id, attr1
// to attr6, tactic, formation, club, nation and squad stay as they were. The low 11 bits of the
// last half word are the team id and are skipped here.
void decodeteamedit(const uint8_t* e, TeamInfo* t)
{
    const uint32_t e0 = recordword(e, 0), e1 = recordword(e, 1), e2 = recordword(e, 2), e3 = recordword(e, 3);
    const uint32_t e4 = readle16(e + 16);
    t->budget = int32_t(getbits(e0, 0, 20));
    t->attr9 = uint8_t(getbits(e0, 20, 4));
    t->away.trim1 = uint8_t(getbits(e0, 24, 5));
    t->away.trimflag = uint8_t(getbits(e0, 29, 3));
    decodekitword(e1, t->home);
    t->attr11 = uint8_t(getbits(e1, 26, 4));
    decodetrimword(e2, t);
    t->away.socks = uint8_t(getbits(e2, 21, 5));
    decodekitword(e3, t->away);
    t->attr13 = uint8_t(getbits(e3, 26, 4));
    t->away.trim2 = uint8_t(getbits(e4, 11, 5));
}

void clampkit(TeamKit& k)
{
    clampfield(k.style, maxstyle);
    // The list holds pointers so that clampfield changes the kit itself and not copies of its
    // colours.
    for (uint8_t* c : {&k.shirt1, &k.shirt2, &k.shirt3, &k.shorts, &k.socks, &k.trim1, &k.trim2})
        clampfield(*c, maxcolour);
    clampfield(k.socksflag, maxflag);
    clampfield(k.trimflag, maxflag);
}

// Adds one player's skills to four line totals. Each line has a total weight of four, either four
// skills once or two skills doubled, so the lines stay comparable. With s[0] = 10 and s[12] = 12,
// sums[1] grows by 44.
void addlines(const uint8_t* s, int* sums)
{
    sums[0] += s[2] + s[7] + s[10] + s[11];
    sums[1] += 2 * s[0] + 2 * s[12];
    sums[2] += 2 * s[8] + 2 * s[15];
    sums[3] += s[3] + s[6] + s[13] + s[14];
}

// A team with nobody in it gets ratings of 0.
void rate(const int* sums, int count, uint8_t* lines, uint8_t* overall)
{
    int total = 0;
    for (int i = 0; i < 4; i++) {
        // Adding half the count rounds to the nearest whole number: a sum of 450 over 20 players
        // gives 460 / 20 = 23. The overall rating rounds the mean of the four lines the same way,
        // so 20, 21, 22 and 23 give 88 / 4 = 22.
        lines[i] = count > 0 ? uint8_t((sums[i] + count / 2) / count) : 0;
        total += lines[i];
    }
    *overall = uint8_t((total + 2) / 4);
}

}  // namespace

int dbteamindex(int id)
{
    return dbfindid(dblist(DB_TEAMS), id, nullptr);
}

// Returns 0 when the index has no record. The mask keeps the low 11 bits, where dbdecodeteamentry
// also finds the id.
int dbteamidofindex(int index)
{
    const uint8_t* r = dbteamrecordat(index);
    return r ? int(readle32(r) & 0x7FF) : 0;
}

// Fills only the fields stored in the record. Names, shirt numbers, ratings and money totals are
// left alone, so callers pass a fresh TeamInfo.
void dbdecodeteamentry(const uint8_t* r, TeamInfo* t)
{
    const uint32_t w0 = recordword(r, 0), w1 = recordword(r, 1), w2 = recordword(r, 2), w3 = recordword(r, 3),
                   w4 = recordword(r, 4), w5 = recordword(r, 5);
    t->id = uint16_t(getbits(w0, 0, 11));
    t->budget = int32_t(getbits(w0, 11, 17));
    t->attr9 = uint8_t(getbits(w0, 28, 4));
    decodekitword(w1, t->home);
    t->attr11 = uint8_t(getbits(w1, 26, 4));
    decodetrimword(w2, t);
    t->attr4 = uint8_t(getbits(w2, 21, 5));
    decodekitword(w3, t->away);
    t->attr13 = uint8_t(getbits(w3, 26, 4));
    t->away.socks = uint8_t(getbits(w4, 0, 5));
    t->away.trim1 = uint8_t(getbits(w4, 5, 5));
    t->attr1 = uint8_t(getbits(w4, 10, 3));
    t->tactic = uint8_t(getbits(w4, 13, 3));
    t->away.trim2 = uint8_t(getbits(w4, 16, 5));
    t->attr2 = uint8_t(getbits(w4, 21, 5));
    t->attr6 = uint8_t(getbits(w4, 26, 2));
    t->away.trimflag = uint8_t(getbits(w4, 28, 2));
    t->club = uint8_t(getbits(w4, 30, 1));
    t->attr5 = uint8_t(getbits(w5, 0, 5));
    t->attr3 = uint8_t(getbits(w5, 5, 5));
    t->formation = uint8_t(getbits(w5, 10, 5));
    t->squadcount = uint8_t(getbits(w5, 15, 5));
    t->nation = uint16_t(getbits(w5, 20, 8));
    // The 5-bit count can say up to 31, but record and TeamInfo have 22 places; without the cap
    // later loops over the squad would run past the array.
    if (t->squadcount > 22)
        t->squadcount = 22;
    for (int i = 0; i < 22; i++)
        t->squad[i] = i < t->squadcount ? uint16_t(readle16(r + 24 + 2 * i)) : 0;
}

// Must mirror dbdecodeteamentry bit for bit. The squad count is clamped in t itself, so the
// caller's TeamInfo can change. Writes 68 bytes: six words, then 22 player ids with the unused
// places set to 0.
void dbpackteamentry(TeamInfo* t, uint8_t* r)
{
    clampfield(t->squadcount, 22);
    uint32_t w[6] = {};
    w[0] = putbits(w[0], 0, 11, t->id);
    w[0] = putbits(w[0], 11, 17, t->budget);
    w[0] = putbits(w[0], 28, 4, t->attr9);
    w[1] = packkitword(t->home, t->attr11);
    w[2] = packtrimword(t, t->attr4);
    w[3] = packkitword(t->away, t->attr13);
    w[4] = putbits(w[4], 0, 5, t->away.socks);
    w[4] = putbits(w[4], 5, 5, t->away.trim1);
    w[4] = putbits(w[4], 10, 3, t->attr1);
    w[4] = putbits(w[4], 13, 3, t->tactic);
    w[4] = putbits(w[4], 16, 5, t->away.trim2);
    w[4] = putbits(w[4], 21, 5, t->attr2);
    w[4] = putbits(w[4], 26, 2, t->attr6);
    w[4] = putbits(w[4], 28, 2, t->away.trimflag);
    w[4] = putbits(w[4], 30, 1, t->club);
    w[5] = putbits(w[5], 0, 5, t->attr5);
    w[5] = putbits(w[5], 5, 5, t->attr3);
    w[5] = putbits(w[5], 10, 5, t->formation);
    w[5] = putbits(w[5], 15, 5, t->squadcount);
    w[5] = putbits(w[5], 20, 8, t->nation);
    for (int i = 0; i < 6; i++)
        writele32(r + 4 * i, w[i]);
    for (int i = 0; i < 22; i++)
        writele16(r + 24 + 2 * i, i < t->squadcount ? t->squad[i] : 0);
}

// Builds the team as it stands now: record first, then transfers, then the edit. Returns 0 for an
// id the database lacks, even if an edit exists for it. A null t just asks whether the team
// exists.
int dbgetteam(TeamInfo* t, int id)
{
    const DbList* edits = dblist(DB_TEAMEDITS);
    const int e = dbfindid(edits, id, nullptr);
    const int index = dbteamindex(id);
    if (index < 0)
        return 0;
    if (!t)
        return 1;
    const uint8_t* r = dbteamrecordat(index);
    *t = TeamInfo{};
    // The untouched record is kept apart because the loop below reads its squad while t->squad is
    // being rebuilt.
    TeamInfo db{};
    dbdecodeteamentry(r, &db);
    *t = db;
    t->nameid = t->id;
    t->goals = t->points = 0;

    // The database squad, less those transferred out, plus those transferred in.
    int dbvalue = 0;
    int count = 0;
    PlayerInfo p;
    for (int i = 0; i < db.squadcount; i++) {
        if (!dbgetplayer(&p, db.squad[i]))
            continue;
        // Counts players who have since left too: dbvalue is the worth of the original squad, the
        // base for the funds below.
        dbvalue += p.value;
        if (dbtransferredout(db.squad[i], id) < 0)
            t->squad[count++] = db.squad[i];
    }
    for (int i = count; i < 22; i++)
        t->squad[i] = 0;
    count = dbaddtransferredin(id, t->squad, count);
    // The same limits as in dbchecktransfer. Players beyond the limit are cut from the end, where
    // those transferred in were appended.
    const int limit = t->club ? 20 : 22;
    if (count > limit)
        count = limit;
    for (int i = count; i < 22; i++)
        t->squad[i] = 0;
    t->squadcount = uint8_t(count);

    // Shared by the whole loop, so two players cannot get the same number and those earlier in the
    // squad choose first.
    uint8_t used[100] = {};
    int sums[4] = {};
    int value = 0;
    for (int j = 0; j < count; j++) {
        PlayerStats s;
        // A player who cannot be read is replaced by a default PlayerInfo, which keeps the
        // previous player's data from being counted twice. He still counts in the divisor of the
        // ratings.
        if (!dbgetplayer(&p, t->squad[j]))
            p = PlayerInfo{};
        dbgetplayerstats(&s, t->squad[j]);
        value += p.value;
        t->shirtnumbers[j] = uint8_t(shirtnumber(p.shirt, p.position, used));
        addlines(p.skills, sums);
        t->goals = uint16_t(t->goals + s.goals);
        t->points = uint16_t(t->points + s.points);
    }
    rate(sums, count, t->lines, &t->overall);

    // The edited budget is needed before the rest of the edit is decoded, because the sums below
    // depend on it.
    if (e >= 0)
        t->budget = int32_t(getbits(recordword(dbelement(edits, e), 0), 0, 20));
    // Funds change only by the difference between the old and the present squad. With a budget of
    // 5000, a database squad worth 3000 and a present one worth 3500, the funds are 8000 - 3500 =
    // 4500.
    t->budgetplusdb = t->budget + dbvalue;
    t->squadvalue = value;
    t->funds = t->budgetplusdb - value;

    // The name block holds three fixed fields: 6 bytes short, 11 medium and 32 full, hence the
    // offsets 0, 6 and 17.
    if (const uint8_t* names = dbteamnamesat(index)) {
        copyname(t->shortname, 6, names, 6);
        copyname(t->medname, 11, names + 6, 11);
        copyname(t->fullname, 32, names + 17, 32);
    }
    if (e >= 0) {
        const uint8_t* edit = dbelement(edits, e);
        const int32_t budget = t->budget;
        decodeteamedit(edit, t);
        t->budget = budget;
        char name[18];
        copyname(name, 18, edit + 18, 18);
        // An edit stores one name. If it differs from the database name it replaces all three
        // forms, cut to fit each, and nameid 0 marks the team as having a name of its own, which
        // dbfindteamname looks for.
        if (std::strcmp(name, t->fullname) != 0) {
            copyname(t->shortname, 6, name, 18);
            copyname(t->medname, 11, name, 18);
            copyname(t->fullname, 32, name, 18);
            t->nameid = 0;
        }
    }
    return 1;
}

// Saves the editable part of t; tactic, formation and squad are not stored. Returns 0 if the
// database lacks the team or no edit entry can be had. The clamping changes the caller's TeamInfo.
int dbstoreteam(TeamInfo* t, int id)
{
    if (dbteamindex(id) < 0)
        return 0;
    DbList* edits = dblist(DB_TEAMEDITS);
    const int e = dbfindorinsert(0, edits, id);
    if (e < 0)
        return 0;
    clampfield(t->budget, maxbudget);
    clampfield(t->attr9, 15);
    clampkit(t->home);
    clampkit(t->away);
    clampfield(t->attr11, 12);
    clampfield(t->attr12, 12);
    clampfield(t->attr13, 12);
    clampfield(t->attr10, 49);

    uint8_t* r = dbelement(edits, e);
    uint32_t e0 = 0;
    e0 = putbits(e0, 0, 20, t->budget);
    e0 = putbits(e0, 20, 4, t->attr9);
    e0 = putbits(e0, 24, 5, t->away.trim1);
    e0 = putbits(e0, 29, 3, t->away.trimflag);
    writele32(r, e0);
    writele32(r + 4, packkitword(t->home, t->attr11));
    // The away socks take the bits that hold attr4 in a team record; decodeteamedit reads them
    // back from there.
    writele32(r + 8, packtrimword(t, t->away.socks));
    writele32(r + 12, packkitword(t->away, t->attr13));
    // The team id shares this half word with the away trim: id in bits 0-10, trim in bits 11-15.
    writele16(r + 16, putbits(putbits(0, 0, 11, id), 11, 5, t->away.trim2));
    copyname(reinterpret_cast<char*>(r + 18), 18, t->fullname, 32);
    return 1;
}

// Rates the squad of the database record, without transfers, so the result can differ from
// dbgetteam. ratings needs room for five bytes: four lines, then the overall value.
int dbgetteamratings(uint8_t* ratings, int id)
{
    const uint8_t* r = dbteamrecordat(dbteamindex(id));
    if (!r)
        return 0;
    TeamInfo t{};
    dbdecodeteamentry(r, &t);
    int sums[4] = {};
    for (int i = 0; i < t.squadcount; i++) {
        uint8_t skills[17];
        if (dbgetplayerskills(skills, nullptr, t.squad[i]))
            addlines(skills, sums);
    }
    rate(sums, t.squadcount, ratings, ratings + 4);
    return 1;
}

// Gives the wanted number p if it is free, else the first free one in the row for position c, else
// the first free one from 22 to 99. Marks the result in used, which needs 100 entries; returns 0
// if nothing is left. An attacker wanting 9 when 9 is taken gets 11 if that is free.
int shirtnumber(int p, int c, uint8_t* used)
{
    static const uint8_t keeper[] = {1, 12, 13, 16, 18, 20, 21, 22, 30, 33, 28, 29, 31, 32};
    static const uint8_t defence[] = {2, 3, 4, 5, 6, 13, 14, 15, 16, 25, 26, 28, 29, 31, 32};
    static const uint8_t midfield[] = {6, 7, 8, 10, 4, 5, 14, 15, 16, 18, 28, 29, 31, 32};
    static const uint8_t attack[] = {9, 11, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 27, 23, 29, 31, 32};
    // 255 means "no preference"; so does anything the table cannot hold.
    if (p < 0 || p >= 100)
        p = 0;
    int n = 0;
    if (p != 0 && !used[p]) {
        n = p;
    } else {
        // Position 0 is a keeper, 1-4 defence, 5-7 midfield and anything else attack. The length
        // below must follow the same choice as the row.
        const uint8_t* row = c == 0 ? keeper : c <= 4 ? defence : c <= 7 ? midfield : attack;
        const size_t len = c == 0 ? sizeof keeper : c <= 4 ? sizeof defence : c <= 7 ? sizeof midfield : sizeof attack;
        for (size_t i = 0; i < len && !n; i++)
            if (!used[row[i]])
                n = row[i];
        for (int k = 22; k < 100 && !n; k++)
            if (!used[k])
                n = k;
    }
    if (n)
        used[n] = 1;
    return n;
}

// Gives a team with its own name (nameid 0) the id of the first database team whose full name
// matches. Only the first letter is folded; the rest must be equal. Returns 0 if nameid is already
// set or nothing matches.
int dbfindteamname(TeamInfo* t)
{
    if (t->nameid != 0)
        return 0;
    char name[33];
    copyname(name, int(sizeof name), t->fullname, 32);
    name[0] = char(dbfoldchar(uint8_t(name[0])));
    for (int i = 0; i < dblist(DB_TEAMS)->length; i++) {
        char dbname[33];
        copyname(dbname, int(sizeof dbname), dbteamnamesat(i) + 17, 32);
        if (std::strcmp(name, dbname) == 0) {
            t->nameid = uint16_t(dbteamidofindex(i));
            return 1;
        }
    }
    return 0;
}

// The result stays in the shared work list, which dbloadeditedteams fills too, so each call
// replaces the previous result.
int dbloadteamlist(int listid)
{
    DbList* work = dblist(DB_TEAMWORK);
    dbclearlist(work);
    dbexpandteams(listid, 0);
    return work->length;
}

int dbloadeditedteams()
{
    return dbloadkeys(DB_TEAMWORK, DB_TEAMEDITS);
}
