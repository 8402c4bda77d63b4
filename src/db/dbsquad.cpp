// Match-day squads: the players on the seventeen places of a team's three
// tactic modes, the set-piece role holders and the players left out, built
// from the team's stored team-management record (repaired against today's
// squad, suspensions and absences) or automatically from its formation and
// its players' positions and ratings; and the store back into that record.
#include <algorithm>
#include <climits>

#include "db/dbinternal.h"

namespace {

// Lines of a formation, in the order of its bytes.
enum { KEEPER, SWEEPER, DEFENCE, MIDFIELD, ATTACK, LINES };

constexpr int maxplayers = 22;
constexpr int storedplaces = 11;  // the record keeps mode 0's first eleven active places
constexpr int maxtactic = 4;
constexpr int maxsetting = 3;
constexpr int maxline = 5;
constexpr int tiers = 6;  // tiers 0..4 by mask, tier 5 anybody

const SquadFormation formationtable[15] = {
    {1, 1, 4, 4, 1, 0, 0}, {1, 1, 4, 3, 2, 0, 0}, {1, 1, 3, 5, 1, 0, 0}, {1, 1, 3, 4, 2, 0, 0},
    {1, 1, 3, 3, 3, 0, 0}, {1, 0, 4, 4, 2, 0, 0}, {1, 0, 4, 3, 3, 0, 0}, {1, 0, 3, 5, 2, 0, 0},
    {1, 0, 3, 4, 3, 0, 0}, {1, 0, 4, 5, 1, 0, 0}, {1, 1, 2, 5, 2, 0, 0}, {1, 0, 2, 3, 5, 0, 0},
    {1, 0, 3, 2, 5, 0, 0}, {1, 0, 4, 2, 4, 0, 0}, {1, 0, 2, 1, 1, 0, 0},
};
// The other tactic modes of an automatic squad.
const SquadFormation modeoneformation = {1, 0, 5, 4, 1, 0, 0};
const SquadFormation modetwoformation = {1, 0, 3, 4, 3, 0, 0};

// Slots (bit k = slot k of the line's five) used by a line of n players.
const uint8_t lineslots[6] = {0x00, 0x04, 0x0A, 0x0E, 0x1B, 0x1F};

// Default place by position code; codes above 11 play up front.
const uint8_t defaultplaces[12] = {0, 1, 6, 4, 2, 11, 9, 7, 16, 14, 12, 12};

struct FillRow {
    uint8_t place;
    uint32_t bycode[5];
    uint32_t byplace[5];
};
const FillRow fillorder[DB_SQUADPLACES] = {
    {0, {0x1, 0, 0, 0, 0}, {0x1, 0, 0, 0, 0}},
    {1, {0x2, 0x1E, 0x40, 0x7FE, 0}, {0x2, 0x10, 0x7E, 0x700, 0xF80}},
    {4, {0x8, 0x1E, 0x40, 0x7FE, 0}, {0x10, 0x10, 0x7E, 0x700, 0xF80}},
    {5, {0x8, 0x1E, 0x40, 0x7FE, 0}, {0x10, 0x10, 0x7E, 0x700, 0xF80}},
    {3, {0x8, 0x1E, 0x40, 0x7FE, 0}, {0x10, 0x10, 0x7E, 0x700, 0xF80}},
    {14, {0x200, 0x700, 0x500, 0x7FE, 0}, {0x4000, 0x4000, 0x1F000, 0x700, 0xF80}},
    {15, {0x200, 0x700, 0x500, 0x7FE, 0}, {0x4000, 0x4000, 0x1F000, 0x700, 0xF80}},
    {13, {0x200, 0x700, 0x500, 0x7FE, 0}, {0x4000, 0x4000, 0x1F000, 0x700, 0xF80}},
    {9, {0x40, 0xE0, 0x1E, 0x7FE, 0}, {0, 0, 0, 0x700, 0x4010}},
    {10, {0x40, 0xE0, 0x1E, 0x7FE, 0}, {0, 0, 0, 0x700, 0x4010}},
    {8, {0x40, 0xE0, 0x1E, 0x7FE, 0}, {0, 0, 0, 0x200, 0x4010}},
    {16, {0x100, 0x700, 0xA0, 0x7FE, 0}, {0x10000, 0x800, 0x4000, 0x1F000, 0xF80}},
    {12, {0x400, 0x700, 0xA0, 0x7FE, 0}, {0x1000, 0x80, 0x4000, 0x1F000, 0xF80}},
    {11, {0x20, 0xE0, 0x700, 0x7FE, 0}, {0, 0, 0, 0x800, 0x10040}},
    {7, {0x80, 0xE0, 0x700, 0x7FE, 0}, {0, 0, 0, 0x80, 0x1004}},
    {6, {0x4, 0x1E, 0x40, 0x7FE, 0}, {0x40, 0x10, 0x800, 0x3A, 0xF80}},
    {2, {0x10, 0x1E, 0x40, 0x7FE, 0}, {0x4, 0x10, 0x800, 0x3A, 0xF80}},
};

// Places tried in turn for the two side takers.
const uint8_t takerorder[2][DB_SQUADPLACES] = {
    {16, 11, 10, 6, 5, 15, 14, 1, 9, 4, 13, 8, 3, 12, 7, 2, 0},
    {12, 7, 8, 2, 3, 13, 14, 1, 9, 4, 15, 10, 5, 16, 11, 6, 0},
};

struct Candidate {
    uint16_t id;
    uint8_t rating;
    uint8_t position;
    uint8_t defplace;
    uint8_t skill10;
    uint8_t skill11;
    bool absent;
    bool suspended;
    bool preferred;
    bool used;
    bool placed;
    bool usable;
    int key;
};

struct Squad {
    Candidate c[maxplayers];
    int n = 0;
    int available = 0;
    bool club = false;
};

int startcount(const SquadFormation& f)
{
    return f.keeper + f.sweeper + f.defence + f.midfield + f.attack;
}

int linesize(const SquadFormation& f, int line)
{
    const uint8_t sizes[LINES] = {f.keeper, f.sweeper, f.defence, f.midfield, f.attack};
    return sizes[line];
}

uint8_t& linebyte(SquadFormation& f, int line)
{
    uint8_t* bytes[LINES] = {&f.keeper, &f.sweeper, &f.defence, &f.midfield, &f.attack};
    return *bytes[line];
}

int lineofplace(int place)
{
    return place == 0 ? KEEPER : place == 1 ? SWEEPER : DEFENCE + (place - 2) / 5;
}

bool placeinformation(const SquadFormation& f, int place)
{
    const int line = lineofplace(place);
    if (line == KEEPER || line == SWEEPER)
        return linesize(f, line) == 1;
    return (lineslots[std::min(linesize(f, line), maxline)] >> ((place - 2) % 5)) & 1;
}

// Sets the active flags and the starting count from a formation; a place
// that leaves the formation leaves empty.
void activate(SquadRecord* s, const SquadFormation& f)
{
    for (int p = 0; p < DB_SQUADPLACES; p++) {
        s->places[p].active = placeinformation(f, p) ? 1 : 0;
        if (!s->places[p].active)
            s->places[p] = SquadPlace{};
    }
    s->count = uint8_t(startcount(f));
}

void clearline(SquadRecord* s, int line)
{
    for (int p = 0; p < DB_SQUADPLACES; p++)
        if (lineofplace(p) == line)
            s->places[p] = SquadPlace{};
}

void clampformation(SquadFormation& f)
{
    for (uint8_t* b : {&f.keeper, &f.sweeper, &f.flaga, &f.flagb})
        clampfield(*b, 1);
    for (uint8_t* b : {&f.defence, &f.midfield, &f.attack})
        clampfield(*b, maxline);
}

// The sweeper when present; else the fullest of defence, midfield and attack
// (the first on a tie); else the goalkeeper.
int shrinkline(SquadFormation& f)
{
    int line = -1;
    if (f.sweeper)
        line = SWEEPER;
    else
        for (int l = DEFENCE; l <= ATTACK; l++)
            if (linesize(f, l) > 0 && (line < 0 || linesize(f, l) > linesize(f, line)))
                line = l;
    if (line < 0 && f.keeper)
        line = KEEPER;
    if (line >= 0)
        linebyte(f, line)--;
    return line;
}

// The goalkeeper when absent; else the emptiest line below five among
// defence, midfield and attack (the first on a tie); else the sweeper.
int growline(SquadFormation& f)
{
    int line = -1;
    if (!f.keeper)
        line = KEEPER;
    else
        for (int l = DEFENCE; l <= ATTACK; l++)
            if (linesize(f, l) < maxline && (line < 0 || linesize(f, l) < linesize(f, line)))
                line = l;
    if (line < 0 && !f.sweeper)
        line = SWEEPER;
    if (line >= 0)
        linebyte(f, line)++;
    return line;
}

int candidateof(const Squad& q, int id)
{
    for (int i = 0; i < q.n; i++)
        if (id != 0 && q.c[i].id == id)
            return i;
    return -1;
}

int placeof(const SquadRecord* s, int id)
{
    for (int p = 0; p < DB_SQUADPLACES; p++)
        if (id != 0 && s->places[p].active && s->places[p].player == id)
            return p;
    return -1;
}

bool makesquad(int teamid, Squad& q, TeamInfo& team)
{
    if (!dbgetteam(&team, teamid))
        return false;
    q.club = team.club != 0;
    for (int i = 0; i < team.squadcount && i < maxplayers; i++) {
        PlayerInfo p;
        if (!dbgetplayer(&p, team.squad[i]))
            continue;
        PlayerStats st;
        dbgetplayerstats(&st, p.id);
        Candidate& c = q.c[q.n++];
        c = Candidate{};
        c.id = p.id;
        c.rating = p.rating;
        c.position = p.position;
        c.defplace = p.position < 12 ? defaultplaces[p.position] : 12;
        c.skill10 = p.skills[10];
        c.skill11 = p.skills[11];
        c.absent = st.absence > 0;
        c.suspended = st.suspension > 0;
        c.preferred = (q.club ? p.flag3 : p.flag2) != 0;
        if (!c.suspended)
            q.available++;
    }
    return true;
}

// The best usable candidate whose key the mask holds (any with tier 5): the
// preferred ones when there are some, then the highest rating, the first in
// squad order on a tie.
int choose(const Squad& q, uint32_t mask, bool any)
{
    int best = -1;
    for (int i = 0; i < q.n; i++) {
        const Candidate& c = q.c[i];
        if (!c.usable || c.used || !(any || (c.key < 32 && ((mask >> c.key) & 1))))
            continue;
        if (best < 0 || (c.preferred && !q.c[best].preferred) ||
            (c.preferred == q.c[best].preferred && c.rating > q.c[best].rating))
            best = i;
    }
    return best;
}

bool allfilled(const SquadRecord* s)
{
    for (const SquadPlace& p : s->places)
        if (p.active && !p.player)
            return false;
    return true;
}

// Up to six tiers over the fill order with the usable candidates.
void filltiers(SquadRecord* s, Squad& q, bool byplace)
{
    for (int tier = 0; tier < tiers && !allfilled(s); tier++) {
        for (const FillRow& row : fillorder) {
            SquadPlace& place = s->places[row.place];
            if (!place.active || place.player)
                continue;
            const uint32_t mask = tier < 5 ? (byplace ? row.byplace[tier] : row.bycode[tier]) : 0;
            const int i = choose(q, mask, tier == 5);
            if (i < 0)
                continue;
            place.player = q.c[i].id;
            q.c[i].used = true;
        }
    }
}

// Fills the empty active places from the fit candidates who hold no place,
// then, when places are still empty, from the absent ones.
void fillplaces(SquadRecord* s, Squad& q, bool byplace)
{
    for (int i = 0; i < q.n; i++) {
        Candidate& c = q.c[i];
        const int held = placeof(s, c.id);
        c.placed = held >= 0;
        c.used = false;
        c.usable = !c.absent && !c.suspended && !c.placed;
        c.key = !byplace ? c.position : c.placed ? held : c.defplace;
    }
    filltiers(s, q, byplace);
    if (allfilled(s))
        return;
    for (int i = 0; i < q.n; i++) {
        Candidate& c = q.c[i];
        c.usable = c.absent && !c.suspended && !c.placed && !c.used;
    }
    filltiers(s, q, byplace);
}

// Chooses every empty role from the players on the places; roles 5-9 that
// are already held use up their holder's place.
void chooseroles(SquadRecord* s, const Squad& q, bool smallmatch)
{
    constexpr int usedup = INT_MIN;
    int scorea[DB_SQUADPLACES], scoreb[DB_SQUADPLACES];
    for (int p = 0; p < DB_SQUADPLACES; p++) {
        const int i = s->places[p].active ? candidateof(q, s->places[p].player) : -1;
        if (i < 0 || q.c[i].absent) {
            scorea[p] = scoreb[p] = -1;
        } else {
            scorea[p] = 100 * q.c[i].skill10 + q.c[i].skill11;
            scoreb[p] = q.c[i].skill10 * q.c[i].skill11;
        }
        if (p == 0) {
            scorea[p] = std::min(scorea[p], 0);
            scoreb[p] = std::min(scoreb[p], 0);
        }
    }
    auto best = [](const int* scores) {
        int at = 0;
        for (int p = 1; p < DB_SQUADPLACES; p++)
            if (scores[p] > scores[at])
                at = p;
        return at;
    };
    for (int r : {2, 3})
        if (!s->roles[r])
            s->roles[r] = s->places[best(scorea)].player;
    if (smallmatch)
        return;
    for (int r = 0; r < 2; r++) {
        if (s->roles[r])
            continue;
        int chosen = -1, firstactive = -1;
        for (int p : takerorder[r]) {
            const SquadPlace& place = s->places[p];
            if (!place.active)
                continue;
            if (firstactive < 0)
                firstactive = p;
            const int i = candidateof(q, place.player);
            if (i >= 0 && !q.c[i].absent) {
                chosen = p;
                break;
            }
        }
        if (chosen < 0)
            chosen = firstactive;
        if (chosen >= 0)
            s->roles[r] = s->places[chosen].player;
    }
    const int lastrole = s->count < 5 ? 4 + s->count : 9;  // roles numbered 1..9
    for (int r = 4; r < 9; r++)
        if (s->roles[r] && placeof(s, s->roles[r]) >= 0)
            scoreb[placeof(s, s->roles[r])] = usedup;
    for (int r = 4; r < lastrole; r++) {
        if (s->roles[r])
            continue;
        const int p = best(scoreb);
        if (scoreb[p] == usedup)
            break;
        s->roles[r] = s->places[p].player;
        scoreb[p] = usedup;
    }
}

// Roles whose player holds no place become empty before they are chosen again.
void checkroles(SquadRecord* s)
{
    for (uint16_t& role : s->roles)
        if (role && placeof(s, role) < 0)
            role = 0;
}

// The squad holds 16 players for a club and 18 otherwise: stored left-out
// players who are still candidates off the pitch are kept at the front, then
// the squad is trimmed with the suspended, the absent and the weakest.
void chooseleftout(SquadRecord* s, Squad& q)
{
    const int limit = q.club ? 16 : 18;
    uint16_t kept[4] = {};
    int nkept = 0;
    for (uint16_t id : s->leftout)
        if (candidateof(q, id) >= 0 && placeof(s, id) < 0 && std::find(kept, kept + nkept, id) == kept + nkept)
            kept[nkept++] = id;
    std::copy(kept, kept + 4, s->leftout);
    const int r = q.n - nkept;
    if (r < limit) {
        for (int i = 0; i < std::min(limit - r, 4); i++)
            s->leftout[i] = 0;
        return;
    }
    int want = std::min(r - limit, 4 - nkept);
    auto eligible = [&](const Candidate& c) {
        return placeof(s, c.id) < 0 && std::find(s->leftout, s->leftout + 4, c.id) == s->leftout + 4;
    };
    auto add = [&](const Candidate& c) { s->leftout[nkept++] = c.id, want--; };
    for (int i = 0; i < q.n && want > 0; i++)
        if (q.c[i].suspended && eligible(q.c[i]))
            add(q.c[i]);
    for (int i = 0; i < q.n && want > 0; i++)
        if (q.c[i].absent && eligible(q.c[i]))
            add(q.c[i]);
    while (want > 0) {
        int low = -1;
        for (int i = 0; i < q.n; i++)
            if (eligible(q.c[i]) && (low < 0 || q.c[i].rating < q.c[low].rating))
                low = i;
        if (low < 0)
            break;
        add(q.c[low]);
    }
}

// ---- the team-management record -------------------------------------------------

// Bit positions of a mode's formation: defence, midfield and attack three
// bits each, then goalkeeper, sweeper, flag A and flag B one bit each.
struct FormationBits {
    int word, defence, midfield, attack, flags;
};
const FormationBits formationbits[3] = {{0, 11, 14, 17, 20}, {1, 6, 9, 12, 15}, {1, 19, 22, 25, 28}};
// Word and bit of each mode's tactic value.
const int tacticbits[3][2] = {{7, 13}, {1, 0}, {1, 3}};

// The 14-bit player ids of the record: active place k, left-out j, role r.
struct IdSlot {
    int word, lo;
};
IdSlot placeslot(int k) { return {10 + k / 2, (k & 1) * 14}; }
IdSlot leftoutslot(int j) { return j == 0 ? IdSlot{7, 16} : IdSlot{8 + j / 3, ((j - 1) % 2) * 14}; }
IdSlot roleslot(int r) { return r == 0 ? IdSlot{15, 14} : IdSlot{16 + (r - 1) / 2, ((r - 1) & 1) * 14}; }
// x + 32 and y + 32 of active place k, six bits each.
int coordword(int k) { return 2 + k / 2; }
int coordlo(int k) { return (k & 1) * 12; }

struct MngWords {
    uint32_t w[20];
    uint32_t get(int word, int lo, int width) const { return getbits(w[word], lo, width); }
    uint32_t get(IdSlot s) const { return getbits(w[s.word], s.lo, 14); }
    void put(int word, int lo, int width, int64_t v) { w[word] = putbits(w[word], lo, width, v); }
    void put(IdSlot s, int64_t v) { w[s.word] = putbits(w[s.word], s.lo, 14, v); }
};

MngWords loadwords(const uint8_t* record)
{
    MngWords m{};
    for (int i = 0; i < 20; i++)
        m.w[i] = recordword(record, i);
    return m;
}

// A stored formation, clamped: the record's fields are wider than the lines.
SquadFormation readformation(const MngWords& m, int mode)
{
    const FormationBits& b = formationbits[mode];
    SquadFormation f;
    f.defence = uint8_t(m.get(b.word, b.defence, 3));
    f.midfield = uint8_t(m.get(b.word, b.midfield, 3));
    f.attack = uint8_t(m.get(b.word, b.attack, 3));
    f.keeper = uint8_t(m.get(b.word, b.flags, 1));
    f.sweeper = uint8_t(m.get(b.word, b.flags + 1, 1));
    f.flaga = uint8_t(m.get(b.word, b.flags + 2, 1));
    f.flagb = uint8_t(m.get(b.word, b.flags + 3, 1));
    clampformation(f);
    return f;
}

void writeformation(MngWords& m, int mode, const SquadFormation& f)
{
    const FormationBits& b = formationbits[mode];
    m.put(b.word, b.defence, 3, f.defence);
    m.put(b.word, b.midfield, 3, f.midfield);
    m.put(b.word, b.attack, 3, f.attack);
    m.put(b.word, b.flags, 1, f.keeper);
    m.put(b.word, b.flags + 1, 1, f.sweeper);
    m.put(b.word, b.flags + 2, 1, f.flaga);
    m.put(b.word, b.flags + 3, 1, f.flagb);
}

void clearsquad(SquadRecord* s, int teamid, int mode)
{
    *s = SquadRecord{};
    s->team = uint16_t(teamid);
    s->mode = uint8_t(mode);
}

void buildautomatic(SquadRecord* s, Squad& q, const TeamInfo& team, int smallmatch, int mode, int maxcount)
{
    clearsquad(s, team.id, mode);
    s->tactics[0] = uint8_t(std::min<int>(team.tactic, maxtactic));
    s->tactics[1] = 4;
    s->tactics[2] = 0;
    const SquadFormation row = dbformationrow(team.formation);
    s->formations[0] = row;
    s->formations[1] = smallmatch ? row : modeoneformation;
    s->formations[2] = smallmatch ? row : modetwoformation;
    SquadFormation& f = s->formations[mode];
    while (startcount(f) > std::min(q.available, maxcount) && shrinkline(f) >= 0) {
    }
    activate(s, f);
    if (s->count == 0)
        return;
    fillplaces(s, q, false);
    if (mode == 0)
        chooseroles(s, q, smallmatch != 0);
    chooseleftout(s, q);
}

// Returns false when the squad was emptied (nobody can play).
bool buildfromrecord(SquadRecord* s, Squad& q, const MngWords& m, int teamid, int smallmatch, int mode,
                     int maxcount)
{
    s->team = uint16_t(teamid);
    for (int i = 0; i < 3; i++)
        s->settings[i] = uint8_t(m.get(0, 24 + 2 * i, 2));
    s->setting5 = uint8_t(std::min<uint32_t>(m.get(0, 30, 2), 1));
    // The roles are read once: the mode-0 pass repairs them, and a later
    // pass must not bring back a holder who has since been taken off.
    for (int r = 0; r < 9; r++)
        s->roles[r] = uint16_t(m.get(roleslot(r)));
    for (int j = 0; j < 4; j++)
        s->leftout[j] = uint16_t(m.get(leftoutslot(j)));
    int pass = (mode + 2) % 3;
    for (int step = 0; step < 4; step++) {
        pass = (pass + 1) % 3;
        s->mode = uint8_t(pass);
        for (SquadPlace& p : s->places)
            p = SquadPlace{};
        SquadFormation& f = s->formations[pass];
        f = readformation(m, pass);
        s->tactics[pass] = uint8_t(std::min<uint32_t>(m.get(tacticbits[pass][0], tacticbits[pass][1], 3), maxtactic));
        activate(s, f);
        for (int p = 0, k = 0; p < DB_SQUADPLACES && k < storedplaces; p++) {
            if (!s->places[p].active)
                continue;
            s->places[p].x = int8_t(int(m.get(coordword(k), coordlo(k), 6)) - 32);
            s->places[p].y = int8_t(int(m.get(coordword(k), coordlo(k) + 6, 6)) - 32);
            s->places[p].player = uint16_t(m.get(placeslot(k)));
            k++;
        }
        bool changed = false;
        for (int p = 0; p < DB_SQUADPLACES; p++) {
            SquadPlace& place = s->places[p];
            if (!place.active)
                continue;
            const int i = candidateof(q, place.player);
            // A player stored twice keeps only his first place.
            if (i < 0 || q.c[i].absent || q.c[i].suspended || placeof(s, place.player) != p) {
                place.player = 0;
                changed = true;
            }
        }
        // One player at a time onto or off the line the rule names; the
        // places of a line that changed are filled again.
        const int target = std::min(q.available, maxcount);
        for (int (*rule)(SquadFormation&) : {growline, shrinkline}) {
            while (rule == growline ? s->count < target : s->count > target) {
                const int line = rule(f);
                if (line < 0)
                    break;
                clearline(s, line);
                activate(s, f);
                changed = true;
            }
        }
        if (s->count == 0)
            return false;
        if (changed)
            fillplaces(s, q, true);
        if (pass == 0) {
            checkroles(s);
            chooseroles(s, q, smallmatch != 0);
        }
    }
    return true;
}

// In mode 0 the lines whose active places no longer match the formation are
// cleared and refilled by place from the players who held places before.
void repairstoredplaces(SquadRecord* s, const Squad& team)
{
    const SquadFormation& f = s->formations[0];
    bool changed[LINES] = {};
    int counts[LINES] = {};
    for (int p = 0; p < DB_SQUADPLACES; p++)
        counts[lineofplace(p)] += s->places[p].active ? 1 : 0;
    bool any = false;
    for (int l = 0; l < LINES; l++)
        any |= changed[l] = counts[l] != linesize(f, l);
    if (!any)
        return;
    if (changed[DEFENCE] && changed[ATTACK])
        changed[MIDFIELD] = true;
    Squad held;
    held.club = team.club;
    for (int p = 0; p < DB_SQUADPLACES && held.n < maxplayers; p++) {
        const SquadPlace& place = s->places[p];
        if (!place.active || !place.player || candidateof(held, place.player) >= 0)
            continue;
        Candidate& c = held.c[held.n++];
        c = Candidate{};
        c.id = place.player;
        c.defplace = uint8_t(p);
        const int i = candidateof(team, place.player);
        if (i >= 0) {
            c.rating = team.c[i].rating;
            c.preferred = team.c[i].preferred;
        }
    }
    for (int l = 0; l < LINES; l++)
        if (changed[l])
            clearline(s, l);
    activate(s, f);
    fillplaces(s, held, true);
}

}  // namespace

SquadFormation dbformationrow(int index)
{
    return formationtable[index >= 0 && index < 15 ? index : 0];
}

int dbbuildmatchsquad(SquadRecord* squad, int teamid, int smallmatch, int mode)
{
    if (!squad)
        return 0;
    const uint8_t previous = squad->mode;
    Squad q;
    TeamInfo team;
    if (mode < 0 || mode > 2 || !makesquad(teamid, q, team)) {
        squad->mode = previous;
        return 0;
    }
    squad->mode = uint8_t(mode);
    const int maxcount = smallmatch ? 5 : 11;
    const DbList* mng = dblist(DB_TEAMMNG);
    const int at = dbfindid(mng, teamid, nullptr);
    if (at < 0) {
        buildautomatic(squad, q, team, smallmatch, mode, maxcount);
        return 1;
    }
    if (!buildfromrecord(squad, q, loadwords(dbelement(mng, at)), teamid, smallmatch, mode, maxcount)) {
        clearsquad(squad, teamid, mode);
        return 1;
    }
    chooseleftout(squad, q);
    return 1;
}

int dbstoresquad(SquadRecord* squad, int teamid, int mode)
{
    if (!squad)
        return 0;
    const uint8_t previous = squad->mode;
    Squad q;
    TeamInfo team;
    DbList* mng = dblist(DB_TEAMMNG);
    const int at = mode < 0 || mode > 2 || !makesquad(teamid, q, team) ? -1 : dbfindorinsert(0, mng, teamid);
    if (at < 0) {
        squad->mode = previous;
        return 0;
    }
    squad->mode = uint8_t(mode);
    SquadRecord* s = squad;
    clampfield(s->setting5, 1);
    clampfield(s->tactics[mode], maxtactic);
    for (uint8_t& v : s->settings)
        clampfield(v, maxsetting);
    clampformation(s->formations[mode]);
    for (SquadPlace& p : s->places) {
        p.x = int8_t(std::clamp<int>(p.x, -32, 31));
        p.y = int8_t(std::clamp<int>(p.y, -32, 31));
    }
    if (mode == 0)
        repairstoredplaces(s, q);

    uint8_t* record = dbelement(mng, at);
    MngWords m = loadwords(record);
    m.put(0, 0, 11, teamid);
    writeformation(m, 0, s->formations[0]);
    for (int i = 0; i < 3; i++)
        m.put(0, 24 + 2 * i, 2, s->settings[i]);
    m.put(0, 30, 2, s->setting5);
    for (int i = 1; i < 3; i++)
        writeformation(m, i, s->formations[i]);
    for (int i = 0; i < 3; i++)
        m.put(tacticbits[i][0], tacticbits[i][1], 3, s->tactics[i]);
    m.put(7, 12, 1, s->setting5);
    for (int j = 0; j < 4; j++)
        m.put(leftoutslot(j), s->leftout[j]);
    for (int r = 0; r < 9; r++)
        m.put(roleslot(r), s->roles[r]);
    if (mode == 0) {
        for (int k = 0; k < storedplaces; k++) {
            m.put(coordword(k), coordlo(k), 12, 0);
            m.put(placeslot(k), 0);
        }
        for (int p = 0, k = 0; p < DB_SQUADPLACES && k < storedplaces; p++) {
            const SquadPlace& place = s->places[p];
            if (!place.active)
                continue;
            m.put(coordword(k), coordlo(k), 6, place.x + 32);
            m.put(coordword(k), coordlo(k) + 6, 6, place.y + 32);
            m.put(placeslot(k), place.player);
            k++;
        }
    }
    for (int i = 0; i < 20; i++)
        writele32(record + 4 * i, m.w[i]);
    return 1;
}

int dbinmatchsquad(int playerid, const SquadRecord* squad)
{
    if (!squad)
        return 0;
    if (placeof(squad, playerid) >= 0)
        return 1;
    for (uint16_t id : squad->leftout)
        if (playerid != 0 && id == playerid)
            return 0;
    PlayerStats st;
    dbgetplayerstats(&st, playerid);
    return st.suspension == 0 && st.absence == 0;
}

namespace {
int countsquads(int club)
{
    const DbList* mng = dblist(DB_TEAMMNG);
    int n = 0;
    for (int i = 0; i < mng->length; i++) {
        const uint8_t* team = dbteamrecordat(dbteamindex(dbkeyof(mng, dbelement(mng, i))));
        if (team && int(getbits(recordword(team, 4), 30, 1)) == club)
            n++;
    }
    return n;
}
}  // namespace

int dbcountclubsquads() { return countsquads(1); }

int dbcountnationsquads() { return countsquads(0); }

int dbcountstarters(int teamid)
{
    SquadRecord squad{};
    if (!dbbuildmatchsquad(&squad, teamid, 0, 0))
        return 0;
    int n = 0;
    for (const SquadPlace& p : squad.places)
        n += p.active && p.player;
    return n;
}
