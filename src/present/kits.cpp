// The kit-clash resolver (see kits.h).
#include "present/kits.h"

#include <algorithm>

#include "lib/core/bytes.h"
#include "lib/core/maths.h"
#include "present/rendersetup.h"

namespace {
// Colours each colour is easily taken for; -1 ends a row.
constexpr int8_t similar[32][6] = {
    {1, 5, -1},          {0, 2, 5, 4, 22, -1}, {1, 5, 22, -1},     {4, 7, -1},      {3, 5, 7, -1},
    {4, 0, 1, 2, -1},    {7, -1},              {6, 8, 3, 4, -1},   {7, -1},         {10, -1},
    {9, 11, -1},         {10, -1},             {13, -1},           {12, 14, 15, -1}, {13, 15, 18, -1},
    {13, 14, 22, 18, -1}, {17, -1},            {16, 17, -1},       {17, 15, 22, -1}, {20, -1},
    {19, 21, -1},        {20, 22, -1},         {15, 18, 21, 2, 1, -1},
    {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1},
};

// One row per kit style. check and colours steer the clash test and the folding of repeated
// colours, flag goes to words[20], and afrom and bfrom count from byte 1 of the kit group. Style
// 22 has bfrom 2, so its words[11] comes from byte 3.
struct KitStyle {
    int8_t check, colours, flag, afrom, bfrom;
};
constexpr KitStyle styles[33] = {
    {1, 2, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 2, 0, 1}, {1, 2, 1, 0, 1}, {1, 3, 1, 0, 1}, {1, 2, 0, 1, 0},
    {1, 2, 1, 0, 1}, {1, 2, 0, 0, 0}, {1, 2, 0, 0, 0}, {1, 2, 2, 0, 1}, {1, 2, 0, 0, 0}, {1, 2, 0, 0, 0},
    {1, 2, 0, 0, 0}, {2, 2, 0, 0, 0}, {1, 2, 2, 0, 1}, {1, 3, 1, 0, 1}, {1, 2, 2, 0, 1}, {2, 2, 2, 0, 1},
    {1, 2, 2, 0, 1}, {2, 2, 2, 1, 0}, {2, 3, 2, 1, 0}, {2, 2, 2, 0, 1}, {1, 2, 1, 0, 2}, {1, 2, 0, 0, 0},
    {2, 3, 0, 0, 0}, {2, 2, 0, 0, 0}, {2, 2, 0, 0, 0}, {1, 2, 0, 0, 0}, {2, 3, 0, 1, 0}, {1, 2, 0, 0, 0},
    {1, 2, 0, 0, 0}, {1, 2, 0, 0, 0}, {1, 2, 0, 0, 0},
};

// Column n of a row lands in words[n + 1], so column 2 is the shirt colour in words[3] that the
// clash tests read. The last two columns are overwritten by contrast after the copy.
constexpr int32_t keepersets[12][15] = {
    {0, 0, 6, 22, 21, 22, 6, 19, 22, 6, 6, 19, 31, 0, 0},    {0, 0, 7, 22, 1, 22, 7, 19, 22, 7, 7, 19, 31, 0, 0},
    {0, 0, 22, 1, 19, 22, 1, 19, 22, 22, 22, 19, 31, 0, 0},  {0, 0, 22, 7, 1, 22, 7, 19, 22, 22, 22, 19, 31, 0, 0},
    {0, 0, 11, 15, 22, 22, 11, 19, 22, 11, 11, 19, 31, 0, 0}, {0, 0, 17, 22, 21, 22, 17, 19, 22, 17, 17, 19, 31, 0, 0},
    {0, 0, 14, 22, 21, 22, 14, 19, 22, 14, 14, 19, 31, 0, 0}, {0, 0, 1, 22, 17, 22, 1, 19, 22, 1, 1, 19, 31, 0, 0},
    {0, 0, 22, 13, 19, 22, 13, 19, 22, 22, 22, 19, 31, 0, 0}, {0, 0, 22, 20, 17, 22, 17, 19, 22, 22, 22, 19, 31, 0, 0},
    {0, 0, 22, 6, 21, 22, 6, 19, 22, 22, 22, 19, 31, 0, 0},  {0, 0, 14, 22, 21, 22, 14, 19, 22, 14, 14, 19, 31, 0, 0},
};

constexpr int32_t refereesets[3][15] = {
    {0, 0, 22, 1, 19, 22, 19, 22, 19, 22, 19, 19, 31, 0, 0},
    {0, 0, 22, 12, 19, 22, 19, 22, 19, 15, 15, 19, 31, 0, 0},
    {0, 0, 22, 19, 19, 22, 19, 22, 19, 18, 18, 19, 31, 0, 0},
};
constexpr int32_t appearances[4][2] = {{23, 27}, {26, 30}, {24, 28}, {25, 28}};

// -1 until the first keepers are chosen, then 0..5, the pair of keeper sets in use.
int32_t keepercycle = -1;
// Ids from the last choosekeeperkits call, in order: the same two teams swapped round count as a
// new fixture.
uint32_t lastteams[2];

// Tables are read with checked indices: a value out of range counts as 0.
int colourindex(int32_t c)
{
    return c >= 0 && c < 32 ? int(c) : 0;
}
const KitStyle& styleof(int32_t s)
{
    return styles[s >= 0 && s < 33 ? s : 0];
}
// Reads the style from words[16], so the record must be filled first.
int checkof(const KitColours* k)
{
    return styleof(k->words[16]).check;
}

uint32_t teamid(const TeamRender* t)
{
    return readle16(t->team + TEAMBLOCK_ID);
}

// Derives words[14] and words[15] from words[3], so it has to run after the shirt colour is set.
void contrast(KitColours* rec)
{
    getkitcolourpair(rec->words[3], &rec->words[14], &rec->words[15]);
}

// The second shirt colour joins the test only for a kit whose style has check 2; with both at 2,
// all four pairings are compared.
bool teamsclash(const KitColours* a, const KitColours* b)
{
    const bool a2 = checkof(a) == 2, b2 = checkof(b) == 2;
    return coloursclash(a->words[3], b->words[3]) || (a2 && coloursclash(a->words[4], b->words[3])) ||
           (b2 && coloursclash(a->words[3], b->words[4])) || (a2 && b2 && coloursclash(a->words[4], b->words[4]));
}
}  // namespace

int kitstylecheck(int32_t style)
{
    return styleof(style).check;
}

int kitstylecolours(int32_t style)
{
    return styleof(style).colours;
}

// Looks in both colours' rows because the table is not symmetric: row 4 does not list 1, but row 1
// lists 4, so the two clash in either order. Rows 23 to 31 are empty, so those colours clash only
// with themselves.
int coloursclash(int a, int b)
{
    if (a == b)
        return 1;
    auto lists = [](int x, int y) {
        x = colourindex(x);
        for (int i = 0; i < 6 && similar[x][i] != -1; i++)
            if (similar[x][i] == y)
                return true;
        return false;
    };
    return lists(a, b) || lists(b, a) ? 1 : 0;
}

void getkitcolourpair(int colour, int32_t* first, int32_t* second)
{
    const int c = colourindex(colour);
    if (c >= 23) {
        *first = *second = 0;
        return;
    }
    // Dark colours get 22 then 20, the rest up to 22 get 20 then 22: colour 3 gives 22, 20 and
    // colour 5 gives 20, 22. An out-of-range colour has become 0 by now and counts as dark.
    const bool dark = c == 0 || c == 3 || c == 6 || c == 7 || c == 9 || c == 12 || c == 19 || c == 20;
    *first = dark ? 22 : 20;
    *second = dark ? 20 : 22;
}

void fillkitcolours(const TeamRender* team, KitColours* rec, int choice)
{
    const uint8_t* g = team->team + (choice ? TEAMBLOCK_AWAYKIT : TEAMBLOCK_HOMEKIT);
    int32_t* w = rec->words;
    w[0] = choice;
    // Starts words 1 to 15 at the first shirt colour; words 1, 2 and 12 are not set again below
    // and keep it.
    for (int i = 1; i <= 15; i++)
        w[i] = g[1];
    w[16] = g[0];
    w[3] = g[1], w[4] = g[2], w[5] = g[3];
    w[18] = g[4], w[6] = g[5], w[7] = g[6];
    w[19] = g[7], w[8] = g[8], w[9] = g[9];
    w[13] = 31;
    contrast(rec);
    const KitStyle& style = styleof(w[16]);
    w[20] = style.flag;
    // Read from the group's bytes, not from words[3..5], so the folding below does not change
    // which colours are picked here.
    w[10] = g[1 + style.afrom];
    w[11] = g[1 + style.bfrom];
    // Unused colours repeat the first: style 1 shows one colour, so words[3], words[4] and
    // words[5] end up equal.
    if (style.colours < 2)
        w[4] = w[3];
    if (style.colours < 3)
        w[5] = w[3];
    // A zero in words[18], words[19] or words[20] makes the second colour of its pair repeat the
    // first.
    if (w[18] == 0)
        w[7] = w[6];
    if (w[19] == 0)
        w[9] = w[8];
    if (w[20] == 0)
        w[11] = w[10];
    w[17] = w[16];
}

// A team meeting itself gets home against away with no clash test. Otherwise the first pairing
// that does not clash is taken, and then a few fixed pairs of ids override the result.
void chooseteamkits(const TeamRender* a, const TeamRender* b, KitColours* kita, KitColours* kitb)
{
    const uint32_t ida = teamid(a), idb = teamid(b);
    if (ida == idb) {
        fillkitcolours(a, kita, 0);
        fillkitcolours(b, kitb, 1);
        return;
    }
    bool found = false;
    for (int i = 0; i < 4 && !found; i++) {
        // Tries home/home, home/away, away/home, then away/away, so the second team is the first
        // to change.
        fillkitcolours(a, kita, i / 2);
        fillkitcolours(b, kitb, i % 2);
        found = !teamsclash(kita, kitb);
    }
    // The last try left both sides in away kits; when nothing fits they go back to home kits.
    if (!found) {
        fillkitcolours(a, kita, 0);
        fillkitcolours(b, kitb, 0);
    }
    // Pairs whose kits the tables cannot tell apart well enough.
    if (ida == 599 && idb == 796) {
        // Whichever side they are on, team 599 gets 19 and team 796 gets 1.
        kita->words[3] = 19, kitb->words[3] = 1;
    } else if (idb == 599 && ida == 796) {
        kita->words[3] = 1, kitb->words[3] = 19;
    } else if (idb == 815 && ida == 796) {
        // The search may have settled on other kits, so both records are filled again before the
        // shirt colours are replaced.
        fillkitcolours(a, kita, 0);
        fillkitcolours(b, kitb, 1);
        kita->words[3] = 1, kitb->words[3] = 19;
    }
}

// Leaves words[0] and words[16] to the caller. A number outside 0..11 dresses set 0, and words[17]
// holds the number modulo 6, so set 7 gives 1.
void setkeeperkit(KitColours* rec, int keeperkit)
{
    const int k = keeperkit >= 0 && keeperkit < 12 ? keeperkit : 0;
    std::copy(keepersets[k], keepersets[k] + 15, rec->words + 1);
    rec->words[18] = rec->words[19] = rec->words[20] = 0;
    contrast(rec);
    rec->words[17] = k % 6;
}

void choosekeeperkits(const TeamRender* a, const TeamRender* b, KitColours* keepera, KitColours* keeperb)
{
    const uint32_t ida = teamid(a), idb = teamid(b);
    if (keepercycle == -1)
        keepercycle = 0;
    else if (!(ida == lastteams[0] && idb == lastteams[1]))
        keepercycle = (keepercycle + 1) % 6;
    keepera->words[16] = 2 * keepercycle;
    keeperb->words[16] = 2 * keepercycle + 1;
    keepera->words[0] = 0;
    keeperb->words[0] = 1;
    setkeeperkit(keepera, keepera->words[16]);
    setkeeperkit(keeperb, keeperb->words[16]);
    lastteams[0] = ida, lastteams[1] = idb;
    // With this team first the sets are fixed at 1 and 2, though the cycle has already moved on
    // for the next fixture.
    if (ida == 867) {
        keepera->words[16] = 1;
        setkeeperkit(keepera, 1);
        keeperb->words[16] = 2;
        setkeeperkit(keeperb, 2);
    }
}

int refereeclashes(int refereekit, const KitColours* team)
{
    // Column 3 is what tells the sets apart (1, 12 and 19); column 2 is 22 in all three.
    const int32_t c = refereesets[refereekit >= 0 && refereekit < 3 ? refereekit : 0][3];
    return coloursclash(c, team->words[3]) || (checkof(team) == 2 && coloursclash(c, team->words[4])) ? 1 : 0;
}

// Starts from a random set and steps to the next while it clashes with either team. After three
// clashes r is back at its start, so that set is worn anyway. Two random numbers are drawn
// whatever the outcome.
void chooserefereekit(KitColours* referee, const KitColours* kita, const KitColours* kitb)
{
    int r = int(librandom() % 3u);
    for (int tries = 0; tries < 3; tries++) {
        if (!refereeclashes(r, kita) && !refereeclashes(r, kitb))
            break;
        r = (r + 1) % 3;
    }
    const int m = int(librandom() & 3u);
    int32_t* w = referee->words;
    w[16] = r;
    std::copy(refereesets[r], refereesets[r] + 15, w + 1);
    w[18] = w[19] = 0;
    w[20] = 1;
    contrast(referee);
    // Must follow the copy, which puts the row's zeros into these two words.
    w[1] = appearances[m][0], w[2] = appearances[m][1];
    w[17] = 0;
}

// Set 7, for instance, is tested with shirt 1 from its own row and shirt 7 from row 1.
int keeperclashes(int keeperkit, const KitColours* team)
{
    // The kit file is named by the number modulo 6: its shirt counts too.
    const int k = keeperkit >= 0 && keeperkit < 12 ? keeperkit : 0;
    for (const int32_t c : {keepersets[k][2], keepersets[k % 6][2]})
        if (coloursclash(c, team->words[3]) || (checkof(team) == 2 && coloursclash(c, team->words[4])))
            return 1;
    return 0;
}

void dresskeepersapart(const KitColours* kita, const KitColours* kitb, KitColours* keepera, KitColours* keeperb)
{
    // The cycle alone may put a keeper in his own team's shirt colour (or
    // the other side's), and then nobody on the pitch can tell him from
    // the outfield players: he takes the next set of his side of the pairs
    // whose shirt clashes with neither team's, then the next of the other
    // side's, or keeps his own when every one clashes; the second keeper
    // keeps apart from the first too. It depends on the teams' kits alone,
    // so linked machines still dress the keepers alike.
    for (KitColours* keeper : {keepera, keeperb}) {
        const int first = int(keeper->words[16]);
        for (int tries = 0; tries < 12; tries++) {
            // Steps by two through the keeper's own side, then through the other: from set 3 the
            // order is 3, 5, 7, 9, 11, 1, then 4, 6, 8, 10, 0, 2.
            const int k = (first + 2 * (tries % 6) + tries / 6) % 12;
            if (keeperclashes(k, kita) || keeperclashes(k, kitb))
                continue;
            // The first keeper is settled by now, since the loop handles him first, so his final
            // shirt is the one compared.
            if (keeper == keeperb && (coloursclash(keepersets[k][2], keepera->words[3]) ||
                                      coloursclash(keepersets[k % 6][2], keepera->words[3])))
                continue;
            if (k != first) {
                keeper->words[16] = k;
                setkeeperkit(keeper, k);
            }
            break;
        }
    }
}

// The order matters: keepers and referee are tested against the finished team kits, and
// dresskeepersapart starts from the sets that choosekeeperkits left in words[16].
void choosekits(const TeamRender* a, const TeamRender* b, KitColours* kita, KitColours* kitb, KitColours* keepera,
                KitColours* keeperb, KitColours* referee)
{
    chooseteamkits(a, b, kita, kitb);
    choosekeeperkits(a, b, keepera, keeperb);
    dresskeepersapart(kita, kitb, keepera, keeperb);
    chooserefereekit(referee, kita, kitb);
}

void resetkeeperkitcycle()
{
    // lastteams can stay as it is, because -1 is tested before the ids are compared.
    keepercycle = -1;
}
