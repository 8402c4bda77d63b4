// Phrase rows: the speaking gate (chance, spacing, repeats), the candidate
// list and its least-said choice, sentences, the hold of a period's end, the
// variant order, the classic-match rows, player names said alone and the
// ball-touch history.
#include <cstring>

#include "audio/cmtinternal.h"
#include "db/database.h"
#include "match/matchstate.h"

namespace {

constexpr uint16_t NOROW = 0xFFFF;
// Waits in cmtnow ticks, indexed by a row's repeat class. Class 0 waits for nothing; cmtcansay
// turns away class 14 and above before it indexes here.
constexpr uint32_t REPEATS[14] = {0, 120, 300, 600, 900, 1200, 1800, 2700, 3600, 7200, 18000, 36000, 72000, 162000};

struct HeldRow {
    uint16_t row;
    PlayerContext* player;
};

struct TouchEntry {
    uint16_t action;
    PlayerContext* player;
};

// What the gate, the name logic and the touch history remember between calls. A zeroed record is
// not an empty one, because an empty held slot must be NOROW and row 0 is a real row, so
// cmtphrasesmatchreset has to run before the first hold.
struct SpeechState {
    uint16_t lastsaidrow;
    uint32_t lastcomment;
    bool hold;
    bool released;
    HeldRow held[2];
    uint32_t lastnametime;
    uint16_t namecount;
    uint8_t lastnamekind;
    PlayerContext* lastnamed;
    int32_t followupkind;
    TouchEntry touches[5];
    uint16_t touchindex;
    uint8_t candidatecount;
};

SpeechState st;

// Classic-match rows: spans of rows and the first row they become.
struct ClassicSpan {
    int16_t first, last, to;
};
// Spans are inclusive at both ends and do not overlap. Row 47 lies in 45 to 48 and becomes 916 + 2
// = 918.
constexpr ClassicSpan CLASSIC[] = {
    {0, 4, 893},     {8, 8, 898},     {9, 10, 833},    {11, 12, 836},   {15, 15, 925},   {16, 16, 884},
    {17, 20, 840},   {21, 21, 852},   {23, 23, 849},   {28, 28, 855},   {29, 29, 850},   {30, 30, 853},
    {31, 31, 851},   {32, 33, 845},   {45, 48, 916},   {60, 65, 826},   {66, 68, 887},   {69, 69, 920},
    {77, 77, 813},   {78, 78, 808},   {79, 79, 811},   {80, 80, 815},   {81, 81, 812},   {82, 82, 807},
    {83, 83, 809},   {84, 84, 814},   {85, 85, 810},   {88, 88, 805},   {90, 90, 856},   {91, 91, 847},
    {127, 127, 816}, {128, 129, 890}, {132, 135, 921}, {137, 137, 832}, {171, 171, 806}, {222, 222, 73},
    {224, 224, 844}, {225, 226, 838}, {227, 227, 848}, {228, 228, 863}, {229, 229, 862}, {230, 230, 857},
    {279, 279, 892}, {305, 305, 926}, {311, 311, 858}, {312, 312, 854}, {313, 315, 859}, {322, 322, 886},
    {323, 323, 885}, {354, 368, 354}, {369, 374, 715}, {464, 465, 747}, {466, 466, 835}, {467, 470, 743},
    {484, 503, 864}, {504, 512, 817}, {513, 513, 771}, {514, 514, 899}, {515, 515, 915}, {537, 538, 803},
    {583, 604, 721}, {605, 626, 749}, {627, 647, 772}, {650, 659, 793}, {665, 679, 900}, {706, 707, 704},
};

bool classicmatch()
{
    return matchstate.gametype == GAMETYPE_CLASSIC && cmtspeechlanguage() == 0;
}

PhraseRowState* rowstate(int32_t row)
{
    CmtBlocks& b = cmtblocks();
    if (!b.rows || row < 0 || row >= CMT_ROWS)
        return nullptr;
    return &b.rows[row];
}

void countsaid(PhraseRowState* s)
{
    const uint32_t now = cmtnow();
    s->lastsaid = now;
    s->timessaid++;
    st.lastcomment = now;
}

// Says a row already through the gate: variant, the hook, the bookkeeping.
void sayrownow(int32_t row, PlayerContext* player)
{
    PhraseRowState* s = rowstate(row);
    if (!s)
        return;
    const int32_t variant = cmtnextvariant(row);
    const int32_t nameid = player ? cmtnameid(player) : -1;
    const int32_t team = player ? cmtteamof(player) : -1;
    // A row the hook turns down does not become the last said row, yet countsaid below still moves
    // its time and count, so the repeat wait applies to it as well.
    if (cmthooks().sayevent(nameid, team, row, variant, static_cast<int32_t>(cmtrowurgency(row))))
        st.lastsaidrow = static_cast<uint16_t>(row);
    countsaid(s);
}

int32_t timessaid(int32_t row)
{
    const PhraseRowState* s = rowstate(row);
    return s ? s->timessaid : 0;
}

uint32_t* nametime(const PlayerContext* p)
{
    CmtBlocks& b = cmtblocks();
    const int team = cmtteamof(p);
    const int index = cmtsquadindex(p);
    if (!b.nametimes || team < 0 || index < 0 || index >= CMT_TEAMPLAYERS)
        return nullptr;
    return &b.nametimes[team * CMT_TEAMPLAYERS + index];
}

// Says at most two names in a run counted by namecount. The first takes kind 0 or 1 from where the
// player stands; a second is possible only after a kind 0 and is itself kind 1. A waiting tackle
// follow-up silences names.
void saynamecore(PlayerContext* player, uint32_t* time)
{
    if (st.followupkind != 0 || st.namecount > 1)
        return;
    const uint32_t now = cmtnow();
    const uint32_t w = static_cast<uint32_t>(cmtnamewindowdraw(cmtpitchzone()));
    if (now - *time < w || now - st.lastcomment < w)
        return;
    if (st.namecount != 0 && st.lastnamekind == 1)
        return;
    int kind;
    if (st.namecount != 0) {
        kind = 1;
    } else {
        const int32_t z = player->mover.z;
        const int s = cmtsideof(player);
        const int32_t d = matchstate.pitch.thirdlines[s & 1];
        // The comparison with s != 0 turns the test round for the other side. For side 1 with d =
        // 400, z = -500 gives kind 1, z = 0 gives kind 0, and z = 500 goes on to the penalty-area
        // test.
        if ((z + d >= 0) != (s != 0))
            kind = 1;
        else if ((z - d >= 0) != (s != 0))
            kind = 0;
        else
            kind = cmtinpenaltyarea(player) ? 1 : 0;
    }
    st.lastnamekind = static_cast<uint8_t>(kind);
    const int started = cmthooks().saynamenow(cmtnameid(player), kind);
    *time = now;
    // The player's own time above moves even when the hook starts nothing; the shared name time
    // and the run count need a name that started.
    if (started) {
        st.lastnametime = now;
        st.lastnamed = player;
        st.namecount++;
    }
}

}  // namespace

// Must be applied once per row: row 17 becomes 840, but 840 itself is in no span and would give
// CMT_ROWS, which callers take as a row with no classic words.
int32_t cmtclassicrow(int32_t row)
{
    for (const ClassicSpan& s : CLASSIC)
        if (row >= s.first && row <= s.last)
            return s.to + (row - s.first);
    return CMT_ROWS;
}

void cmtphrasesmatchreset()
{
    st.lastsaidrow = NOROW;
    st.lastcomment = 0;
    st.hold = st.released = false;
    st.held[0] = st.held[1] = HeldRow{NOROW, nullptr};
    st.lastnametime = 0;
    st.namecount = 0;
    st.lastnamekind = 0;
    st.lastnamed = nullptr;
    st.followupkind = 0;
    st.candidatecount = 0;
    CmtBlocks& b = cmtblocks();
    if (b.rows)
        for (int32_t r = 0; r < CMT_ROWS; r++) {
            b.rows[r].lastsaid = 0;
            b.rows[r].timessaid = 0;
        }
    if (b.nametimes)
        std::memset(b.nametimes, 0, 2 * CMT_TEAMPLAYERS * 4);
}

void cmtphrasesperiodreset()
{
    // Nothing in the simulation lets the rows held at a period's end go, so
    // they are said as the next period opens rather than lost.
    if (st.hold && !st.released)
        cmtreleaseheld();
    st.held[0] = st.held[1] = HeldRow{NOROW, nullptr};
    st.hold = st.released = false;
    st.followupkind = 0;
    // The period's opening breath: a timer that only waits.
    cmtaddtimer([] { return 1; }, 45);
}

uint32_t cmtlastcommenttime()
{
    return st.lastcomment;
}
uint32_t cmtlastnametime()
{
    return st.lastnametime;
}
void cmtsetlastnametime(uint32_t t)
{
    st.lastnametime = t;
}
int32_t cmtlastsaidrow()
{
    return st.lastsaidrow;
}
void cmtsethold(int on)
{
    st.hold = on != 0;
    if (!on)
        st.released = false;
}
int32_t cmtfollowupkind()
{
    return st.followupkind;
}
void cmtsetfollowupkind(int32_t kind)
{
    st.followupkind = kind;
}

// Answers 0 when the row may be said, 1 when it does not exist or has no variants, 3 when chance,
// spacing or repeat holds it back. Each call past the first test draws from cmtgamerandom, so
// asking twice can give two answers.
int cmtcansay(int32_t row)
{
    const PhraseRowState* s = rowstate(row);
    if (row < 0 || row >= CMT_ROWS || cmthooks().variants(row) <= 0)
        return 1;
    if (cmtgamerandom() % 100 >= cmtrowchance(row))
        return 3;
    const uint32_t now = cmtnow();
    if (cmtrowurgency(row) == 0) {
        const uint32_t w = static_cast<uint32_t>(cmtphrasewindowdraw(cmtpitchzone()));
        if (now - st.lastnametime < w || now - st.lastcomment < w)
            return 3;
    }
    if (!s || s->timessaid == 0)
        return 0;
    const uint32_t cls = cmtrowrepeat(row);
    if (cls >= 14)   // 14 once per reset; past the table counts as once too
        return 3;
    return now - s->lastsaid < REPEATS[cls] ? 3 : 0;
}

// Walks the shuffled order shared by all rows from the row's own cursor, skipping entries the row
// lacks. With order 3, 0, 2, 1 and two variants, cursor 0 skips 3 and returns 0, the next call
// skips 2 and returns 1, then the walk wraps.
int32_t cmtnextvariant(int32_t row)
{
    CmtBlocks& b = cmtblocks();
    PhraseRowState* s = rowstate(row);
    if (!s || !b.variantorder || b.variantcount <= 0)
        return 0;
    const int32_t v = cmthooks().variants(row);
    if (v <= 0)
        return 0;
    // A row's own count above the largest cannot happen with one hook, but
    // the walk must end whatever the hook answers.
    for (int32_t guard = 0; guard < 2 * b.variantcount; guard++) {
        if (s->cursor >= b.variantcount)
            s->cursor = 0;
        const uint8_t entry = b.variantorder[s->cursor++];
        if (entry < v)
            return entry;
    }
    return 0;
}

void cmtshufflevariants()
{
    CmtBlocks& b = cmtblocks();
    const int32_t n = b.variantcount;
    if (!b.variantorder || n <= 0)
        return;
    for (int32_t i = 0; i < n; i++)
        b.variantorder[i] = static_cast<uint8_t>(i);
    // Swapping keeps each number present exactly once, which cmtnextvariant needs to reach all of
    // a row's variants in one pass.
    for (int32_t i = 0; i < n; i++) {
        const uint32_t j = cmtrandom() % static_cast<uint32_t>(n);
        const uint8_t t = b.variantorder[i];
        b.variantorder[i] = b.variantorder[j];
        b.variantorder[j] = t;
    }
}

void cmtrandomcursors()
{
    CmtBlocks& b = cmtblocks();
    const int32_t n = b.variantcount;
    if (!b.rows || n <= 0)
        return;
    for (int32_t r = 0; r < CMT_ROWS; r++)
        b.rows[r].cursor = static_cast<uint8_t>(cmtrandom() % static_cast<uint32_t>(n));
}

void cmtsayrow(int32_t row, PlayerContext* player)
{
    // During a hold the row is stored before any mapping or gate, so chance and spacing are judged
    // at release. There are two slots; a third row is dropped.
    if (st.hold && !st.released) {
        for (HeldRow& h : st.held)
            if (h.row == NOROW) {
                h = HeldRow{static_cast<uint16_t>(row), player};
                return;
            }
        return;
    }
    if (classicmatch()) {
        row = cmtclassicrow(row);
        if (row >= CMT_ROWS)
            return;
    }
    if (!rowstate(row) || cmtcansay(row) != 0)
        return;
    sayrownow(row, player);
}

void cmtclearcandidates()
{
    CmtBlocks& b = cmtblocks();
    if (b.candidates)
        for (int i = 0; i < CMT_CANDIDATES; i++)
            b.candidates[i] = CmtCandidate{};
    st.candidatecount = 0;
}

void cmtaddcandidate(int32_t row, int32_t followup, PlayerContext* player)
{
    CmtBlocks& b = cmtblocks();
    if (!b.candidates || !b.order || !b.rows || st.candidatecount >= CMT_CANDIDATES)
        return;
    if (classicmatch()) {
        row = cmtclassicrow(row);
        if (row >= CMT_ROWS)
            return;
        followup = CMT_NOFOLLOWUP;
    }
    if (cmtcansay(row) != 0)
        return;
    const int n = st.candidatecount;
    b.candidates[n] = CmtCandidate{static_cast<uint16_t>(row), static_cast<uint16_t>(followup), player};
    const int32_t said = timessaid(row);
    // The new entry goes before the first one said more often, so ties keep their order. With
    // counts 0, 2, 2 in the list, a row said once goes to place 1.
    int at = n;
    for (int i = 0; i < n; i++)
        if (timessaid(b.candidates[b.order[i]].row) > said) {
            at = i;
            break;
        }
    for (int i = n; i > at; i--)
        b.order[i] = b.order[i - 1];
    b.order[at] = static_cast<uint8_t>(n);
    st.candidatecount++;
}

// Does not empty the list, so callers clear it before gathering the next set. The chosen row is
// said even during a hold; its follow-up goes through cmtsayrow and so through hold and gate.
void cmtsaybestcandidate()
{
    CmtBlocks& b = cmtblocks();
    if (!b.candidates || !b.order || !b.rows || st.candidatecount == 0)
        return;
    const int32_t least = timessaid(b.candidates[b.order[0]].row);
    // k counts the leading entries that share the lowest count, and one of them is drawn: counts
    // 0, 0, 1 give k = 2.
    uint32_t k = 1;
    while (k < st.candidatecount && timessaid(b.candidates[b.order[k]].row) == least)
        k++;
    const CmtCandidate c = b.candidates[b.order[cmtgamerandom() % k]];
    sayrownow(c.row, c.player);
    if (c.followup != CMT_NOFOLLOWUP && c.followup < CMT_ROWS)
        cmtsayrow(c.followup, nullptr);
}

// No gate applies here. A row without variants answers 1, so an empty part does not read as a
// refusal; 0 means an invalid row or a hook that declined.
int cmtaddtosentence(int32_t row)
{
    PhraseRowState* s = rowstate(row);
    if (!s)
        return 0;
    if (cmthooks().variants(row) <= 0)
        return 1;
    const int32_t variant = cmtnextvariant(row);
    const int accepted = cmthooks().addphrase(row, variant, static_cast<int32_t>(cmtrowurgency(row)));
    countsaid(s);
    return accepted ? 1 : 0;
}

// released has to be set first, or cmtsayrow would queue the rows again. The first row's comment
// time then counts against the second, which at urgency 0 may fail the spacing test.
void cmtreleaseheld()
{
    st.released = true;
    const HeldRow first = st.held[0], second = st.held[1];
    st.held[0] = st.held[1] = HeldRow{NOROW, nullptr};
    if (first.row != NOROW)
        cmtsayrow(first.row, first.player);
    if (second.row != NOROW)
        cmtsayrow(second.row, second.player);
}

void cmtsaynamemaybe(PlayerContext* player)
{
    uint32_t* t = player ? nametime(player) : nullptr;
    if (!t || cmtiskeeper(player) || cmtscoreremarkpending() || cmtdisplayclock() < 3)
        return;
    if (cmtgamerandom() % 100 >= 75 || player == st.lastnamed || cmtnow() - st.lastnametime < 180)
        return;
    st.namecount = 0;
    saynamecore(player, t);
}

// Skips the chance, the keeper test and the 180-tick gap of cmtsaynamemaybe, but the windows in
// saynamecore still apply. The run count survives when the same player was named last, which is
// what allows a second name.
void cmtsaynameforced(PlayerContext* player)
{
    uint32_t* t = player ? nametime(player) : nullptr;
    if (cmtdisplayclock() < 3 || !t || cmtscoreremarkpending())
        return;
    if (player != st.lastnamed)
        st.namecount = 0;
    saynamecore(player, t);
}

// The ring advances only when the player changes, so repeated touches by one player share one
// entry. A goalkeeper's touch keeps play flags 0 and 1, which owngoalwords reads.
void cmtnotetouch(PlayerContext* player)
{
    cmtclearwoodwork();
    cmtclearplayflags(player && !cmtiskeeper(player) ? 1 : 0);
    if (player != st.touches[st.touchindex].player) {
        st.touchindex = static_cast<uint16_t>((st.touchindex + 1) % 5);
        st.touches[st.touchindex] = TouchEntry{0, player};
    }
}

void cmtnoteaction(PlayerContext* player, int32_t action)
{
    cmtclearwoodwork();
    if (player == st.touches[st.touchindex].player) {
        st.touches[st.touchindex].action = static_cast<uint16_t>(action);
        if (action == 0)
            cmtclearplayflags(1);
        return;
    }
    cmtnotetouch(player);
    st.touches[st.touchindex].action = static_cast<uint16_t>(action);
}

int cmttouchwas(int32_t n, const PlayerContext* player, int32_t action)
{
    if (n < 1 || n > 5)
        return 0;
    // n = 1 is the newest entry. With touchindex 1, n = 3 gives (1 + 5 - 2) % 5 = 4; the added 5
    // keeps the sum from going negative.
    const TouchEntry& e = st.touches[(st.touchindex + 5 - (n - 1)) % 5];
    return e.action == action && (!player || e.player == player);
}

void cmtclearhistory()
{
    for (TouchEntry& e : st.touches)
        e = TouchEntry{0, nullptr};
    st.touchindex = 0;
}
