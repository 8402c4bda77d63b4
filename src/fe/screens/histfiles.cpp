/*
 * Reads, checks and builds the game's knowledge files: team histories, head-to-head results and
 * trivia, with the credits file checked through its own module. A lookup loads the whole file,
 * checks its layout once and then follows the offsets without testing them again, so the check has
 * to come first. The check functions return null for a good file and a reason otherwise. The
 * match's record and the three trivia items are kept here after their files are freed, and stay
 * until the next load. The make functions write the same layouts the checks accept.
 */
#include "fe/screens/histfiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fe/gametype.h"
#include "fe/options.h"
#include "fe/screens/credits.h"
#include "lib/core/bytes.h"
#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace histfiles {

// The index is the language number from the options, so the order is fixed. Index 1 with the
// extension "his" gives fe\teamhist.eng\en.his.
constexpr const char* LETTERS[LANGUAGE_COUNT] = {"du", "en", "fr", "ge", "it", "da", "sp", "sw"};
constexpr const char* RESULTSNAMES[2] = {"fe\\teamhist.eng\\zvelm.res", "fe\\teamhist.eng\\zinter.res"};
constexpr int TRIVIA_TEXTS = 5;

struct ClassicPair {
    uint16_t team, uses;
};
// Classic teams on the left borrow the trivia of the team on the right. Several may share one, as
// 866 and 871 both use 59, while 864 and 865 keep their own.
constexpr ClassicPair CLASSICMAP[] = {{861, 865}, {862, 86}, {863, 47}, {864, 864}, {865, 865}, {866, 59},
                                      {867, 72},  {868, 864}, {869, 69}, {870, 72},  {871, 59},  {872, 47},
                                      {873, 72},  {874, 54},  {875, 47}, {876, 72}};

HeadToHeadRecord matchrecord = {0, 0, 0, HEADTOHEAD_NONE};
TriviaItem trivia[TRIVIA_ITEMS];

int optionslanguage()
{
    return getliveoptions()->bytes[OPT_LANGUAGE];
}

// The whole file of that game path, or null; `size` gets its length.
uint8_t* loadwhole(const char* name, size_t* size)
{
    // The length comes from the memory block, and the caller has to free the block with
    // freememadr.
    auto* block = static_cast<uint8_t*>(loadgamefile(name, 0));
    *size = block ? getmemsize(block) : 0;
    return block;
}

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Overwrites four bytes that have to exist already. The make functions first reserve an offset
// table with resize and fill it this way once the positions are known.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    writele32(&out[at], v);
}

// The index of the last key equal to `key` among n keys at `keys`, read in
// blocks as the file is; -1 when none is.
int lastkeyindex(const uint8_t* keys, int n, int key)
{
    // The search runs on after a match, so a later duplicate wins: for keys 5, 7, 5 and the key 5
    // the result is 2, where firstkeyindex gives 0. The blocks don't affect the result.
    int found = -1;
    for (int first = 0; first < n; first += HISTKEYS_BLOCK)
        for (int i = first; i < std::min(n, first + HISTKEYS_BLOCK); i++)
            if (int(readle16(keys + 2 * i)) == key)
                found = i;
    return found;
}

int firstkeyindex(const uint8_t* keys, int n, int key)
{
    for (int i = 0; i < n; i++)
        if (int(readle16(keys + 2 * i)) == key)
            return i;
    return -1;
}

// ---- trivia -------------------------------------------------------------------------------------

struct TriviaView {
    const uint8_t* data;
    size_t size;
    int n;
    const uint8_t* keys;
    // The offsets follow the 2-byte count and the 2-byte keys, so with three keys the offset of
    // block 1 is at byte 12. The table has n + 1 entries, which makes an index of n valid: it
    // gives the end of the last block.
    uint32_t blockat(int index) const { return readle32(data + 2 + 2 * n + 4 * index); }
};

// Null when the question of `length` bytes holds its five texts.
const char* checkquestion(const uint8_t* q, uint32_t length)
{
    int terminators = 0;
    for (uint32_t i = 0; i < length && terminators < TRIVIA_TEXTS; i++)
        terminators += q[i] == 0;
    return terminators < TRIVIA_TEXTS ? "a question without its five texts" : nullptr;
}

const char* checktriviablock(const uint8_t* block, uint32_t length)
{
    if (length == 0)
        return nullptr;  // a key without questions
    if (length < 2)
        return "a block too short for its question count";
    const uint32_t m = readle16(block);
    // A block starts with its question count and one more offset than questions. For two questions
    // that is 2 + 12 = 14 bytes, so no question may start before byte 14 of the block.
    const uint64_t table = 2 + 4 * (uint64_t(m) + 1);
    if (table > length)
        return "a question table past its block";
    uint32_t last = uint32_t(table);
    for (uint32_t q = 0; q <= m; q++) {
        const uint32_t at = readle32(block + 2 + 4 * q);
        if (at < last || at > length)
            return "question offsets out of order or outside their block";
        // Offset 0 only opens the first question; each later one closes the question before it,
        // which can then be checked.
        if (q > 0) {
            if (const char* why = checkquestion(block + last, at - last))
                return why;
        }
        last = at;
    }
    return nullptr;
}

// The item from a question's five texts, each cut to its room.
void fillitem(TriviaItem& item, const uint8_t* q, uint32_t length)
{
    // Relies on checkquestion having found five terminators, so each text ends inside the
    // question. The order is the question, three choices and the answer.
    const char* texts[TRIVIA_TEXTS];
    uint32_t at = 0;
    for (int t = 0; t < TRIVIA_TEXTS; t++) {
        texts[t] = reinterpret_cast<const char*>(q + at);
        while (at < length && q[at] != 0)
            at++;
        at++;
    }
    std::snprintf(item.question, sizeof item.question, "%s", texts[0]);
    for (int c = 0; c < 3; c++)
        std::snprintf(item.choices[c], sizeof item.choices[c], "%s", texts[1 + c]);
    std::snprintf(item.answer, sizeof item.answer, "%s", texts[4]);
}

// Question 0 after the partial shuffle of key `index`'s block into `item`;
// a block without questions takes the general one's, and with that empty
// too the item stays as it was.
void takequestion(const TriviaView& v, int index, int general, TriviaItem& item)
{
    auto blockof = [&](int k, uint32_t* length) -> const uint8_t* {
        // A missing key counts as an empty block. The tests below look at the length first, so the
        // null pointer is never read.
        if (k < 0) {
            *length = 0;
            return nullptr;
        }
        const uint32_t start = v.blockat(k);
        *length = v.blockat(k + 1) - start;
        return v.data + start;
    };
    uint32_t length;
    const uint8_t* block = blockof(index, &length);
    if (length == 0 || readle16(block) == 0)
        block = blockof(general, &length);
    if (length == 0 || readle16(block) == 0)
        return;
    const int m = int(readle16(block));
    std::vector<int> order(static_cast<size_t>(m));
    for (int i = 0; i < m; i++)
        order[size_t(i)] = i;
    // Only order[0] is used, and the first swap settles it: with four questions, librandom() % 4
    // picks one. The later swaps don't change the choice but still draw from the generator, so
    // leaving them out would shift every later random number. A single question draws nothing.
    for (int i = 0; i < std::min(m - 1, 3); i++) {
        const int j = i + int(librandom() % uint32_t(m - i));
        std::swap(order[size_t(i)], order[size_t(j)]);
    }
    const uint32_t start = readle32(block + 2 + 4 * order[0]);
    const uint32_t end = readle32(block + 2 + 4 * (order[0] + 1));
    fillitem(item, block + start, end - start);
}

}  // namespace histfiles

using namespace histfiles;

void historyfilename(char* out, int size, int language, const char* extension)
{
    // A language outside the table falls back to English, which keeps the index valid.
    if (language < 0 || language >= LANGUAGE_COUNT)
        language = LANGUAGE_ENGLISH;
    std::snprintf(out, size_t(size), "fe\\teamhist.eng\\%s.%s", LETTERS[language], extension);
}

// ---- team history -------------------------------------------------------------------------------

const char* checkhistoryfile(const uint8_t* data, size_t size)
{
    // The layout is a team count, a column count, the team keys and then one offset per team and
    // column, plus a final end. With two teams and three columns the table starts at byte 8, holds
    // seven offsets and ends at 36. The sums are 64-bit because the largest counts would overflow
    // 32 bits.
    if (!data || size < 4)
        return "shorter than its header";
    const uint64_t n = readle16(data), k = readle16(data + 2);
    const uint64_t table = 4 + 2 * n, end = table + 4 * (n * k + 1);
    if (end > size)
        return "the offset table runs past the end";
    uint64_t last = end;
    for (uint64_t i = 0; i <= n * k; i++) {
        const uint32_t at = readle32(data + table + 4 * i);
        // Equal neighbours are allowed and mean an empty text. Offsets that never fall let a
        // length be taken as the difference of two neighbours.
        if (at < last || at > size)
            return "text offsets out of order or past the end";
        last = at;
    }
    return nullptr;
}

std::vector<uint8_t> makehistoryfile(const std::vector<HistoryTeam>& teams)
{
    // The first team sets the number of columns. A team with fewer gets empty texts for the rest,
    // and extra columns are left out.
    const size_t k = teams.empty() ? 0 : teams[0].columns.size();
    std::vector<uint8_t> out;
    put16(out, uint32_t(teams.size()));
    put16(out, uint32_t(k));
    for (const HistoryTeam& t : teams)
        put16(out, t.key);
    const size_t table = out.size();
    out.resize(table + 4 * (teams.size() * k + 1));
    size_t slot = 0;
    for (const HistoryTeam& t : teams)
        for (size_t c = 0; c < k; c++) {
            set32(out, table + 4 * slot++, uint32_t(out.size()));
            if (c < t.columns.size())
                out.insert(out.end(), t.columns[c].begin(), t.columns[c].end());
        }
    // The last entry holds the end of the file, so the final text has a length too.
    set32(out, table + 4 * slot, uint32_t(out.size()));
    return out;
}

// Gives the place of a text in the file, not the text itself, since the block is freed before the
// return. The path needs room for HISTPATH_SIZE characters and is filled in even when the result
// is 0.
int findteamhistentry(char* path, int column, int teamkey, int32_t* offset, int32_t* length)
{
    *offset = 0;
    *length = 0;
    char name[HISTPATH_SIZE];
    historyfilename(name, sizeof name, optionslanguage(), "his");
    makegamefilepath(path, name, HISTPATH_SIZE);
    size_t size;
    uint8_t* file = loadwhole(name, &size);
    if (!file)
        return 0;
    int found = 0;
    if (!checkhistoryfile(file, size)) {
        const int n = int(readle16(file)), k = int(readle16(file + 2));
        const int i = firstkeyindex(file + 4, n, teamkey);
        if (i >= 0 && column >= 0 && column < k) {
            // Rows run by team, then by column. With two teams and three columns, team 1 and
            // column 2 is entry 5 at byte 28, and the next entry, at byte 32, gives its end.
            const uint8_t* at = file + 4 + 2 * n + 4 * (i * k + column);
            const uint32_t start = readle32(at), end = readle32(at + 4);
            *offset = int32_t(start);
            *length = int32_t(end - start);
            found = 1;
        }
    }
    freememadr(file);
    return found;
}

// ---- head-to-head -------------------------------------------------------------------------------

const char* checkresultsfile(const uint8_t* data, size_t size)
{
    if (!data || size < 2)
        return "shorter than its count";
    const uint64_t n = readle16(data);
    // Each pair of teams is stored once in three bytes, so four teams need 2 + 8 + 18 = 28 bytes
    // exactly. The inner test keeps n - 1 from wrapping when there are no teams.
    if (size != 2 + 2 * n + 3 * n * (n ? n - 1 : 0) / 2)
        return "not the size its team count gives";
    return nullptr;
}

std::vector<uint8_t> makeresultsfile(const std::vector<uint16_t>& keys, const std::vector<PairRecord>& pairs)
{
    std::vector<uint8_t> out;
    put16(out, uint32_t(keys.size()));
    for (uint16_t k : keys)
        put16(out, k);
    const size_t n = keys.size();
    // The pairs have to come in the order of pairindex, which getheadtohead uses to find them.
    // Missing ones are written as zeros and extra ones are dropped.
    for (size_t p = 0; p < n * (n ? n - 1 : 0) / 2; p++) {
        const PairRecord r = p < pairs.size() ? pairs[p] : PairRecord{};
        out.push_back(r.won);
        out.push_back(r.drawn);
        out.push_back(r.lost);
    }
    return out;
}

// The caller frees the block with freeresultsfile. The keys point into it and are valid only until
// then; with a bad or absent file the block and keys are null and the count is 0.
void* loadresultsfile(int which, int* count, const uint8_t** keys)
{
    *count = 0;
    *keys = nullptr;
    if (which != RESULTS_TOURNAMENT && which != RESULTS_INTERNATIONALS)
        return nullptr;
    size_t size;
    uint8_t* file = loadwhole(RESULTSNAMES[which], &size);
    if (file && checkresultsfile(file, size)) {
        freememadr(file);
        file = nullptr;
    }
    if (file) {
        *count = int(readle16(file));
        *keys = *count ? file + 2 : nullptr;
    }
    return file;
}

void freeresultsfile(void* block)
{
    if (block)
        freememadr(block);
}

int getheadtohead(const void* block, int i, int j, PairRecord* out)
{
    *out = PairRecord{};
    const auto* data = static_cast<const uint8_t*>(block);
    const int n = data ? int(readle16(data)) : 0;
    if (i == j || i < 0 || j < 0 || i >= n || j >= n)
        return 0;
    // The record is stored from the side of the lower index. Asked the other way round, wins and
    // losses change places: a stored 5, 2, 1 is returned as 1, 2, 5.
    const int a = std::min(i, j), b = std::max(i, j);
    const uint8_t* r = data + 2 + 2 * n + 3 * pairindex(n, a, b);
    *out = i < j ? PairRecord{r[0], r[1], r[2]} : PairRecord{r[2], r[1], r[0]};
    return 1;
}

int findresultsteam(const void* block, int team)
{
    const auto* data = static_cast<const uint8_t*>(block);
    return data ? firstkeyindex(data + 2, int(readle16(data)), team) : -1;
}

// An unknown team gives the index -1, which getheadtohead refuses, leaving a zero record and the
// result 0.
int findheadtohead(const void* block, int team1, int team2, PairRecord* out)
{
    return getheadtohead(block, findresultsteam(block, team1), findresultsteam(block, team2), out);
}

void loadheadtohead(int team1, int team2)
{
    // The record is reset first, so a classic match or a team against itself leaves no trace of
    // the last match.
    matchrecord = HeadToHeadRecord{0, 0, 0, HEADTOHEAD_NONE};
    if (team1 == team2 || gametype == GAMETYPE_CLASSICMATCH)
        return;
    const bool tournament = gametype >= 3 && gametype <= GAMETYPE_TOURNAMENTLAST && gametype != 7;
    int count;
    const uint8_t* keys;
    void* block = loadresultsfile(tournament ? RESULTS_TOURNAMENT : RESULTS_INTERNATIONALS, &count, &keys);
    PairRecord r;
    // The result is not tested: without the file or one of the teams the record is all zeros, but
    // its kind still names the file that was asked.
    findheadtohead(block, team1, team2, &r);
    freeresultsfile(block);
    // The two structures order their fields differently: losses come before draws here and after
    // them in the file.
    matchrecord = HeadToHeadRecord{r.won, r.lost, r.drawn,
                                   uint8_t(tournament ? HEADTOHEAD_TOURNAMENT : HEADTOHEAD_INTERNATIONALS)};
}

const HeadToHeadRecord& getmatchheadtohead()
{
    return matchrecord;
}

// ---- trivia -------------------------------------------------------------------------------------

const char* checktriviafile(const uint8_t* data, size_t size)
{
    if (!data || size < 2)
        return "shorter than its key count";
    const uint64_t n = readle16(data);
    // With two keys the offset table starts at byte 6 and ends at 18, so no block may begin before
    // that.
    const uint64_t table = 2 + 2 * n, end = table + 4 * (n + 1);
    if (end > size)
        return "the block table runs past the end";
    uint64_t last = end;
    for (uint64_t i = 0; i <= n; i++) {
        const uint32_t at = readle32(data + table + 4 * i);
        if (at < last || at > size)
            return "block offsets out of order or past the end";
        if (i > 0) {
            if (const char* why = checktriviablock(data + last, uint32_t(at - last)))
                return why;
        }
        last = at;
    }
    return nullptr;
}

std::vector<uint8_t> maketriviafile(const std::vector<TriviaBlock>& blocks)
{
    std::vector<uint8_t> out;
    put16(out, uint32_t(blocks.size()));
    for (const TriviaBlock& b : blocks)
        put16(out, b.key);
    const size_t table = out.size();
    out.resize(table + 4 * (blocks.size() + 1));
    for (size_t k = 0; k < blocks.size(); k++) {
        const size_t start = out.size();
        set32(out, table + 4 * k, uint32_t(start));
        const auto& qs = blocks[k].questions;
        put16(out, uint32_t(qs.size()));
        const size_t offsets = out.size();
        out.resize(offsets + 4 * (qs.size() + 1));
        for (size_t q = 0; q <= qs.size(); q++) {
            // Question offsets count from the start of their block, while the block offsets count
            // from the start of the file.
            set32(out, offsets + 4 * q, uint32_t(out.size() - start));
            if (q == qs.size())
                break;
            for (const std::string* t : {&qs[q].question, &qs[q].choices[0], &qs[q].choices[1], &qs[q].choices[2],
                                         &qs[q].answer}) {
                out.insert(out.end(), t->begin(), t->end());
                out.push_back(0);
            }
        }
    }
    set32(out, table + 4 * blocks.size(), uint32_t(out.size()));
    return out;
}

// A team that isn't in the map is returned unchanged.
int classictriviateam(int team)
{
    for (const ClassicPair& p : CLASSICMAP)
        if (p.team == team)
            return p.uses;
    return team;
}

void loadtrivia(int team1, int team2)
{
    // Key 0 stands for the general questions, which also fill in for a team without its own.
    int wanted[TRIVIA_ITEMS] = {0, team1, team2};
    if (gametype == GAMETYPE_CLASSICMATCH)
        for (int k = 1; k < TRIVIA_ITEMS; k++)
            wanted[k] = classictriviateam(wanted[k]);
    char name[HISTPATH_SIZE];
    historyfilename(name, sizeof name, optionslanguage(), "tri");
    size_t size;
    uint8_t* file = loadwhole(name, &size);
    if (!file)
        return;
    // A missing or bad file leaves the items of the last load in place.
    if (checktriviafile(file, size)) {
        freememadr(file);
        return;
    }
    const TriviaView v{file, size, int(readle16(file)), file + 2};
    int index[TRIVIA_ITEMS];
    for (int k = 0; k < TRIVIA_ITEMS; k++)
        index[k] = lastkeyindex(v.keys, v.n, wanted[k]);
    // The general index may itself be -1; takequestion treats that as an empty block and leaves
    // the item alone.
    for (int k = 1; k < TRIVIA_ITEMS; k++)
        if (index[k] < 0)
            index[k] = index[0];
    int order[TRIVIA_ITEMS] = {0, 1, 2};
    const int r = int(librandom() % 9);
    // The general item keeps place 0 for seven of the nine remainders, 0 and 3 to 8, and moves to
    // place 1 or 2 for the other two. The next swap then mixes what the last two places hold.
    if (r < 3)
        std::swap(order[0], order[r]);
    std::swap(order[1], order[1 + int(librandom() % 2)]);
    for (int k = 0; k < TRIVIA_ITEMS; k++)
        takequestion(v, index[k], index[0], trivia[order[k]]);
    freememadr(file);
}

// The pointer leads to shared storage that the next loadtrivia may overwrite; an index out of
// range gives null.
const TriviaItem* gettriviaitem(int index)
{
    return index >= 0 && index < TRIVIA_ITEMS ? &trivia[index] : nullptr;
}

// ---- the checks by name -------------------------------------------------------------------------

const char* checkknowledgefile(const char* name, const uint8_t* data, size_t size, const char** kind, int* count)
{
    // The last dot decides, whatever the letter case, so "EN.HIS" is checked as a history file.
    // The kind is set even when the check fails. For the first three kinds the count is the file's
    // leading 16-bit number and stays 0 on failure; for credits, checkcreditsfile writes it.
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    *kind = "";
    *count = 0;
    if (!dot)
        return "a name without an extension";
    const char* why;
    if (strcasecmp(dot, ".his") == 0) {
        *kind = "his";
        why = checkhistoryfile(data, size);
        if (!why)
            *count = int(readle16(data));
    } else if (strcasecmp(dot, ".res") == 0) {
        *kind = "res";
        why = checkresultsfile(data, size);
        if (!why)
            *count = int(readle16(data));
    } else if (strcasecmp(dot, ".tri") == 0) {
        *kind = "tri";
        why = checktriviafile(data, size);
        if (!why)
            *count = int(readle16(data));
    } else if (strcasecmp(dot, ".bin") == 0) {
        *kind = "credits";
        why = checkcreditsfile(data, size, count);
    } else {
        why = "not a history, results, trivia or credits file";
    }
    return why;
}

namespace histfiles {
const HeadToHeadRecord* matchrecordcall()
{
    // The address stays the same for the whole run, so a caller that keeps it sees each newly
    // loaded record.
    return &matchrecord;
}
FrontEndCalls recordwiring()
{
    FrontEndCalls c{};
    c.getmatchheadtohead = matchrecordcall;
    return c;
}
// The initialiser runs at program start-up and is there for its side effect: it registers the
// record's function without a call from elsewhere.
[[maybe_unused]] const int wiredrecord = (setfrontendcalls(recordwiring()), 0);
}  // namespace histfiles
