// The commentary engine's frame: the hook tables, the blocks of a match, the
// match lifecycle, the timer list, the engine's own generator and the order
// of the work of one update.
#include <cstring>

#include "audio/cmtinternal.h"
#include "match/matchstate.h"

namespace {

// Runs the commentary from match open to match close and owns what its parts share: hooks, memory
// blocks, timers and the random generator. Hooks come first, because cmtopenmatch gets its memory,
// tuning files and variant counts through them. cmtresetmatch then seeds the generator and clears
// the state, cmtupdate does the work of one step, and cmtclosematch hands the blocks back. Slots
// without an installed hook hold a do-nothing function, so the engine calls hooks without a null
// test.
constexpr const char* VERSIONTAG = "$VAROVER$AUDIOCMNV18-9-9     ";
constexpr int TIMERS = 5;

// The null result makes release() clear the owner, although nothing is freed.
void* nofree(void*)
{
    return nullptr;
}
int noreserve(const char*, void** owner, uint32_t)
{
    if (owner)
        *owner = nullptr;
    return 0;
}
// 0 means there is no file, so cmtloadtables carries on with the table it has.
int noload(const char*, void*, uint32_t)
{
    return 0;
}
const char* noversion()
{
    return "V8-4-0";
}
int nosayname(int32_t, int32_t)
{
    return 0;
}
int nounused(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}
// With no variants for any row cmtopenmatch returns 0, so a match needs a real hook here.
int novariants(int32_t)
{
    return 0;
}
int nosayevent(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}
int noaddphrase(int32_t, int32_t, int32_t)
{
    return 0;
}
void noplain() {}
int noplay()
{
    return 0;
}
void nosfx(int32_t, int32_t) {}
void nopansfx(int32_t, int32_t, int32_t, int32_t) {}
void novolume(int32_t) {}
void nochant(int32_t, int32_t, int32_t, int32_t, int32_t) {}

// The order must follow the members of CmtHookTables. Several slots share a signature, so a
// swapped pair can still compile.
CmtHookTables hooks = {nofree,   noreserve,  noload,   noversion, nosayname, nounused, novariants,
                       nosayevent, noaddphrase, noplay, nosfx,    nopansfx,  nosfx,    novolume,
                       novolume,  nochant,    novolume, nosfx,     noplain,   novolume, nosfx};

CmtBlocks blocks;

// A record is either linked in the running list or waiting on the free stack, not both. `start`
// and `delay` are in match ticks.
struct CmtTimer {
    CmtTimer* prev;
    CmtTimer* next;
    uint32_t start;
    int32_t delay;
    CmtTimerCallback callback;
};

CmtTimer* timerhead;
bool tablesready;   // the built-in tables were made

// The engine's generator: s5 the least significant word of 192 bits.
uint32_t rs[6];
uint32_t seedindex;
// Counts the reseeds since the seed was chosen and tells reseed() how many values to throw away.
uint32_t reseeds;
bool seedindexset;

constexpr uint32_t SEEDS[16] = {0x01234567, 0x12345678, 0xA4F65BC8, 0x35BC97DE, 0xD76CB96A, 0x876BCDF7,
                                0xE74BC5AB, 0x43BE9D78, 0x26301457, 0x37412568, 0xFC6A45B8, 0xBDC3597E,
                                0x66CD7B9A, 0x6FB87CD7, 0x4ABE7C5B, 0xB7E439D8};

// Null while no match holds the block or its reservation failed, hence the tests before use.
CmtTimer* timers()
{
    return static_cast<CmtTimer*>(blocks.timerlist);
}
CmtTimer** freestack()
{
    return static_cast<CmtTimer**>(blocks.freelist);
}
// The free stack: entry 0 is the null sentinel, entries 1..5 the records.
int freetop;

// Drops running timers without calling them and puts the five records on the stack. If a block is
// missing, freetop stays 0 and cmtaddtimer takes nothing.
void resettimers()
{
    timerhead = nullptr;
    freetop = 0;
    if (!timers() || !freestack())
        return;
    std::memset(timers(), 0, sizeof(CmtTimer) * TIMERS);
    freestack()[0] = nullptr;
    for (int i = 0; i < TIMERS; i++)
        freestack()[++freetop] = &timers()[i];
}

void reseed()
{
    cmtseedrandom(SEEDS[seedindex & 15]);
    // The seed stays the same, so the start point is moved instead: the first reseed skips no
    // value, the second one, the third two.
    for (uint32_t i = 0; i < reseeds; i++)
        cmtrandom();
    reseeds++;
    cmtshufflevariants();
    cmtrandomcursors();
}

void runtimers()
{
    if (!timers() || !freestack())
        return;
    const uint32_t now = cmtnow();
    CmtTimer* t = timerhead;
    while (t) {
        // Saved before the callback, because a finished record is wiped below. A timer added by a
        // callback goes in at the head and waits for the next pass.
        CmtTimer* next = t->next;
        // The unsigned difference survives a wrap of the clock: start 0xFFFFFFF0 and now 0x10 give
        // 32 ticks.
        if (t->callback && static_cast<int32_t>(now - t->start) >= t->delay) {
            // A callback returning 0 runs again after the same delay; any other result retires the
            // timer.
            if (t->callback() == 0) {
                t->start = cmtnow();
            } else {
                if (t->prev)
                    t->prev->next = t->next;
                else
                    timerhead = t->next;
                if (t->next)
                    t->next->prev = t->prev;
                *t = CmtTimer{};
                freestack()[++freetop] = t;
            }
        }
        t = next;
    }
}

template <typename T>
void reserve(const char* name, T** owner, uint32_t size)
{
    void* p = nullptr;
    // Both the hook's result and the pointer must be good, otherwise the owner becomes null.
    if (!hooks.reserve(name, &p, size) || !p) {
        *owner = nullptr;
        return;
    }
    // Cleared here, so a hook may hand out memory with old contents.
    std::memset(p, 0, size);
    *owner = static_cast<T*>(p);
}

template <typename T>
void release(T** owner)
{
    if (*owner)
        *owner = static_cast<T*>(hooks.freeblock(*owner));
}

void ensuretables()
{
    if (!tablesready) {
        cmtresettables();
        tablesready = true;
    }
}

}  // namespace

const CmtHookTables& cmthooks()
{
    return hooks;
}

CmtBlocks& cmtblocks()
{
    return blocks;
}

// Sets the whole group at once; a null argument puts that slot back to its default.
void cmtsetbasehooks(CmtFreeHook freeblock, CmtReserveHook reservehook, CmtLoadHook load, CmtVersionHook version)
{
    hooks.freeblock = freeblock ? freeblock : nofree;
    hooks.reserve = reservehook ? reservehook : noreserve;
    hooks.load = load ? load : noload;
    hooks.version = version ? version : noversion;
}

void cmtsetspeechhooks(CmtSayNameHook saynamenow, CmtUnusedHook unused, CmtVariantsHook variants,
                       CmtSayEventHook sayevent, CmtAddPhraseHook addphrase, CmtPlaySentenceHook playsentence)
{
    hooks.saynamenow = saynamenow ? saynamenow : nosayname;
    hooks.unused = unused ? unused : nounused;
    hooks.variants = variants ? variants : novariants;
    hooks.sayevent = sayevent ? sayevent : nosayevent;
    hooks.addphrase = addphrase ? addphrase : noaddphrase;
    hooks.playsentence = playsentence ? playsentence : noplay;
}

void cmtseteventhooks(CmtSfxHook playsfx, CmtPanSfxHook playpansfx, CmtReactionHook reaction,
                      CmtVolumeHook ambience, CmtVolumeHook level, CmtChantHook startchant,
                      CmtVolumeHook fadechants, CmtAnthemHook anthem, CmtPlainHook fadeanthem, CmtVolumeHook cheer,
                      CmtSfxHook playsfxboost)
{
    hooks.playsfx = playsfx ? playsfx : nosfx;
    hooks.playpansfx = playpansfx ? playpansfx : nopansfx;
    hooks.reaction = reaction ? reaction : nosfx;
    hooks.ambience = ambience ? ambience : novolume;
    hooks.level = level ? level : novolume;
    hooks.startchant = startchant ? startchant : nochant;
    hooks.fadechants = fadechants ? fadechants : novolume;
    hooks.anthem = anthem ? anthem : nosfx;
    hooks.fadeanthem = fadeanthem ? fadeanthem : noplain;
    hooks.cheer = cheer ? cheer : novolume;
    hooks.playsfxboost = playsfxboost ? playsfxboost : nosfx;
}

// Gives one bit per slot, in the order of the setter's parameters, set when the slot differs from
// its default. With the recorder installed the speech group gives 61, as slot 1 keeps its default.
// An unknown table gives 0.
uint32_t cmtinstalledhooks(int table)
{
    uint32_t bits = 0;
    const auto note = [&bits](int slot, bool installed) { bits |= installed ? 1u << slot : 0u; };
    switch (table) {
    case CMTHOOKS_BASE:
        note(0, hooks.freeblock != nofree);
        note(1, hooks.reserve != noreserve);
        note(2, hooks.load != noload);
        note(3, hooks.version != noversion);
        break;
    case CMTHOOKS_SPEECH:
        note(0, hooks.saynamenow != nosayname);
        note(1, hooks.unused != nounused);
        note(2, hooks.variants != novariants);
        note(3, hooks.sayevent != nosayevent);
        note(4, hooks.addphrase != noaddphrase);
        note(5, hooks.playsentence != noplay);
        break;
    case CMTHOOKS_EVENT:
        note(0, hooks.playsfx != nosfx);
        note(1, hooks.playpansfx != nopansfx);
        note(2, hooks.reaction != nosfx);
        note(3, hooks.ambience != novolume);
        note(4, hooks.level != novolume);
        note(5, hooks.startchant != nochant);
        note(6, hooks.fadechants != novolume);
        note(7, hooks.anthem != nosfx);
        note(8, hooks.fadeanthem != noplain);
        note(9, hooks.cheer != novolume);
        note(10, hooks.playsfxboost != nosfx);
        break;
    default:
        break;
    }
    return bits;
}

const char* cmtgetversion()
{
    return VERSIONTAG;
}

uint32_t cmtnow()
{
    return matchstate.matchticks;
}

uint32_t cmtunits()
{
    return matchstate.simticks;
}

// Puts back the built-in tables and forgets the seed, so the next match draws a new one. The
// installed hooks stay.
void cmtresetengine()
{
    cmtclosematch();
    cmtresettables();
    tablesready = true;
    seedindexset = false;
    seedindex = reseeds = 0;
}

// Returns 0 when a tuning file is refused or no row has variants. Call cmtclosematch even then,
// since the timer blocks may already be held.
int cmtopenmatch()
{
    ensuretables();
    cmtobserveopen();
    if (!cmtloadtables())
        return 0;
    reserve("sfx tbl", &blocks.sfxtimes, CMT_SFXCLASSES * 4);
    reserve("crowd tbl", &blocks.crowdtimes, CMT_REACTIONS * 4);
    reserve("timer list", &blocks.timerlist, static_cast<uint32_t>(sizeof(CmtTimer) * TIMERS));
    // One entry more than there are timers, for the null sentinel at the bottom.
    reserve("free list", &blocks.freelist, static_cast<uint32_t>(sizeof(CmtTimer*) * (TIMERS + 1)));
    resettimers();
    int32_t largest = 0;
    for (int32_t row = 0; row < CMT_ROWS; row++) {
        // Only the low byte of the count is used: 259 counts as 3 and 256 as none.
        const int32_t n = hooks.variants(row) & 0xFF;
        if (n > largest)
            largest = n;
    }
    blocks.variantcount = largest;
    if (largest == 0)
        return 0;
    reserve("event tbl", &blocks.rows, static_cast<uint32_t>(sizeof(PhraseRowState) * CMT_ROWS));
    reserve("event list", &blocks.candidates, static_cast<uint32_t>(sizeof(CmtCandidate) * CMT_CANDIDATES));
    reserve("event ndx", &blocks.order, CMT_CANDIDATES);
    // Sized by the largest count of any row, so the block fits whichever row is chosen.
    reserve("sample tbl", &blocks.variantorder, static_cast<uint32_t>(largest));
    reserve("player", &blocks.nametimes, 2 * CMT_TEAMPLAYERS * 4);
    return blocks.nametimes != nullptr;
}

// The blocks go back through the freeblock hook, so the hooks that reserved them must still be
// installed.
void cmtclosematch()
{
    release(&blocks.nametimes);
    release(&blocks.freelist);
    release(&blocks.timerlist);
    release(&blocks.crowdtimes);
    release(&blocks.sfxtimes);
    release(&blocks.variantorder);
    release(&blocks.order);
    release(&blocks.candidates);
    release(&blocks.rows);
    timerhead = nullptr;
    freetop = 0;
    blocks.variantcount = 0;
}

void cmtresetmatch()
{
    ensuretables();
    // The index is drawn once and kept. Later matches reuse the seed and differ through the
    // growing number of skipped values.
    if (!seedindexset) {
        seedindex = cmtgamerandom() % 16;
        reseeds = 0;
        seedindexset = true;
    }
    resettimers();
    cmtobservematchreset();
    cmtplaymatchreset();
    cmtclearhistory();
    reseed();
    cmtphrasesmatchreset();
    cmtcrowdmatchreset();
}

// Replaces the seed with one drawn from airandom. reseed() leaves the counter at 1, so a
// cmtresetmatch that follows keeps this seed and skips one value.
void cmtinitsim()
{
    cmtobserveinitsim();
    seedindex = airandom() % 16;
    reseeds = 0;
    seedindexset = true;
    reseed();
}

// Reshuffles the variants without reseeding, and leaves the timers running.
void cmtresetplay()
{
    cmtobserveperiodreset();
    cmtshufflevariants();
    cmtcrowdperiodreset();
    cmtplayperiodreset();
    cmtphrasesperiodreset();
}

void cmtupdate()
{
    cmtobserveupdate();
    cmtremarksupdate();
    cmtplayupdate();
    cmtcrowdupdate();
    // Timers come last, so one added earlier in this update with a delay of 0 runs at once.
    runtimers();
}

// The request is dropped silently when the callback is null, the blocks are missing or all five
// records are running.
void cmtaddtimer(CmtTimerCallback callback, int32_t delay)
{
    if (!timers() || !freestack() || !callback || freetop <= 0)
        return;
    CmtTimer* t = freestack()[freetop];
    freestack()[freetop--] = nullptr;
    t->prev = nullptr;
    t->next = timerhead;
    if (timerhead)
        timerhead->prev = t;
    timerhead = t;
    t->callback = callback;
    t->delay = delay;
    t->start = cmtnow();
}

// Adds neighbouring words of the 192-bit state with carry, from the lowest upwards, then adds 1 to
// the whole number. The result is the top word.
uint32_t cmtrandom()
{
    uint32_t t = rs[4] + rs[5];
    // An unsigned sum smaller than one of its terms has wrapped: 0x80000000 twice gives 0 and a
    // carry of 1.
    uint32_t c = (t < rs[5] || t < rs[4]) ? 1 : 0;
    rs[4] = t;
    for (int i = 3; i >= 0; i--) {
        const uint32_t old = rs[i];
        rs[i] = rs[i] + rs[i + 1] + c;
        c = rs[i] < old ? 1 : 0;
    }
    const uint32_t result = rs[0];
    for (int i = 5; i >= 1; i--) {
        // The increment moves to the next word only when this one wraps to 0, so it usually ends
        // at rs[5].
        if (++rs[i] != 0)
            return result;
    }
    rs[0] = result + 1;
    return rs[0];
}

// Derives all six words from x in a chain that wraps at 32 bits, so equal seeds give equal
// sequences. Seed 0x01234567 makes rs[0] 0xF35053BD.
void cmtseedrandom(uint32_t x)
{
    rs[0] = x - 0x0DD2F1AAu;
    rs[1] = rs[0] - 0x69FBE76Du;
    rs[2] = rs[1] + 0x3DF3B646u;
    rs[3] = rs[2] + 0x40DDE76Du;
    rs[4] = rs[3] - 0x68CD851Fu;
    rs[5] = rs[4] - 0x2E560419u;
}

namespace {
// The match reaches the commentary and the match sound only through the hooks
// the audio registers (matchservices.cpp): linking the commentary wires them.
[[maybe_unused]] const int matchwired = audwirematch();
}
