// Front-end speech: the slots are read one at a time through the background
// loader; each completion registers its sound and starts the next, and the
// last one speaks them all as one sentence.
#include "audio/fespeech.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "db/database.h"
#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "lib/sound/speech.h"
#include "shell/paths.h"

namespace {

constexpr int SAMPLEGROUP = 1;
constexpr int32_t FIXEDLINETEAM = 815;
constexpr int32_t FIXEDLINELANGUAGE = 1;
constexpr int DEFAULTPHRASE = 161;

// loaded and group are kept together because unregister needs both to find the pack again. A team
// name takes the group its pack was registered under, any other sound SAMPLEGROUP.
struct Slot {
    int kind = FESPEECH_EMPTY;
    int32_t value = 0;
    bool loaded = false;
    int group = SAMPLEGROUP;
};

// buffers is one block cut into FESPEECH_SLOTS equal parts. busy holds from fespeechplay until
// speak or giveup, and started is set only by speak, so the two together tell a play that failed
// from one that spoke.
struct FeSpeech {
    bool open = false;
    bool busy = false;
    bool started = false;
    int current = 0;
    uint8_t* buffers = nullptr;
    Slot slots[FESPEECH_SLOTS];
    bool voicea = true;
    bool voicechosen = false;
    int32_t candidates[FESPEECH_CANDIDATES] = {};
    int candidatecount = 0;
    std::vector<std::string> marked;
};
FeSpeech fe;

// Range r covers starts[r] .. starts[r + 1] - 1; a range whose next start
// lies lower is empty.
constexpr int32_t RANGESTARTS[FESPEECH_RANGES + 1] = {
    0,   5,   10,  15,  20,  25,  30,  35,  40,  45,  50,  55,  60,  65,  70,  75,  80,  85,  90,  95,
    105, 115, 125, 130, 135, 140, 145, 150, 155, 160, 41,  42,  80,  81,  0,   5,   10,  15,  20,  25,
    30,  35,  40,  45,  50,  55,  60,  65,  70,  75,  80,  85,  90,  95,  100, 105, 110, 115, 120, 125};

struct TeamPhrase {
    int16_t team, phrase;
};
constexpr TeamPhrase TEAMPHRASES[] = {
    {86, 161},  {87, 162},  {88, 163},  {57, 164},  {59, 165},  {60, 166},  {61, 167},  {63, 168},
    {64, 169},  {65, 170},  {599, 172}, {67, 173},  {69, 174},  {71, 175},  {72, 176},  {41, 177},
    {54, 178},  {760, 180}, {47, 181},  {49, 182},  {52, 185},  {53, 186},  {56, 187},  {26, 189},
    {796, 190}, {29, 192},  {31, 194},  {32, 195},  {33, 196},  {34, 197},  {35, 198},  {36, 199},
    {37, 200},  {38, 201},  {39, 202},  {635, 204}, {815, 207}, {752, 210}, {62, 211},  {704, 214}};

// Numbers a filter rejects: single numbers and inclusive spans.
struct Span {
    int from, to;
};
// The lists without a digit hold in every language; a digit at the end is the speechlanguage value
// that adds its list to them.
constexpr Span SCHEDULE[] = {{23, 23}, {31, 31}, {34, 34}, {37, 38}, {50, 50}, {62, 62}, {85, 85}, {133, 133}};
constexpr Span SCHEDULE1[] = {{16, 16},   {35, 35},   {97, 100},  {104, 104}, {108, 108},
                              {110, 110}, {113, 115}, {124, 125}, {127, 132}};
constexpr Span SCHEDULE3[] = {{9, 9}};
constexpr Span STANDINGS[] = {{5, 8},   {11, 11}, {13, 13},   {17, 18},   {39, 39},   {43, 44},   {46, 47},
                              {50, 50}, {53, 54}, {95, 98},   {120, 122}, {125, 125}, {127, 127}, {130, 132}};
constexpr Span STANDINGS1[] = {{10, 10},   {34, 35},   {38, 38},   {40, 41},   {48, 49},   {52, 52},
                               {61, 62},   {64, 66},   {68, 68},   {70, 70},   {73, 73},   {81, 81},
                               {84, 84},   {87, 87},   {89, 89},   {108, 108}, {117, 117}, {119, 119},
                               {126, 126}, {138, 138}, {142, 142}, {144, 147}};
constexpr Span STANDINGS3[] = {{67, 67}};

template <size_t N>
bool within(const Span (&spans)[N], int n)
{
    for (const Span& s : spans)
        if (n >= s.from && n <= s.to)
            return true;
    return false;
}

// Tests the number before fespeechaddcandidates adds 1 to it, so an entry of 23 keeps candidate 24
// out. For the schedule, 9 is refused in language 3 only. A kind other than the two lists accepts
// every number.
bool accepts(int kind, int n)
{
    const int32_t language = speechlanguage;
    if (kind == FESPEECH_SCHEDULE)
        return !within(SCHEDULE, n) && !(language == 1 && within(SCHEDULE1, n)) &&
               !(language == 3 && within(SCHEDULE3, n));
    if (kind == FESPEECH_STANDINGS)
        return !within(STANDINGS, n) && !(language == 1 && within(STANDINGS1, n)) &&
               !(language == 3 && within(STANDINGS3, n));
    return true;
}

bool samename(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // One string has ended here, so the names are equal only if both have: "menu" does not match
    // "menu2".
    return *a == *b;
}

// Kind 1 for the one team whose name the recordings have as a line of its
// own in that language.
int kindofslot(const Slot& s)
{
    // Worked out afresh at each call while the slot keeps its own kind. The file name, the read
    // offset and the way of registering all ask here, so they agree only while speechlanguage
    // stays the same during a play.
    if (s.kind == FESPEECH_TEAMNAME && s.value == FIXEDLINETEAM && speechlanguage == FIXEDLINELANGUAGE)
        return FESPEECH_FIXEDLINE;
    return s.kind;
}

bool active()
{
    return audisenabled() && audspeechloaded();
}

uint8_t* bufferof(int slot)
{
    return fe.buffers + static_cast<size_t>(slot) * FESPEECH_BUFFERSIZE;
}

// Must run before the slot's fields are overwritten, since the recorded group is what finds the
// pack.
void unregister(int slot)
{
    Slot& s = fe.slots[slot];
    if (s.loaded)
        audunloadpack(audfindpack(s.group, slot));
    s.loaded = false;
}

// The slot's file, as the data-file search names it; false when its kind
// has none (the fixed line has no voice G recording).
bool filename(int slot, char* name, size_t size)
{
    const Slot& s = fe.slots[slot];
    const int kind = kindofslot(s);
    const char voice = fe.voicea ? 'A' : 'G';
    switch (kind) {
    case FESPEECH_TEAMNAME: {
        TeamInfo team;
        if (!dbgetteam(&team, s.value))
            return false;
        // snprintf answers the length it wanted to write, so a name cut short by the buffer counts
        // as no name.
        return std::snprintf(name, size, "AUDIO\\team\\%c_T%04d.pbk", voice,
                             static_cast<int>(audteamnamepack(&team))) < static_cast<int>(size);
    }
    case FESPEECH_SCHEDULE:
    case FESPEECH_STANDINGS: {
        const bool schedule = kind == FESPEECH_SCHEDULE;
        // The number is padded to three digits: voice A with schedule value 7 gives A_sch007.smp.
        return std::snprintf(name, size, schedule ? "AUDIO\\pbp\\schedule\\%c_sch%03d.smp"
                                                  : "AUDIO\\pbp\\standing\\%c_std%03d.smp",
                             voice, static_cast<int>(s.value)) < static_cast<int>(size);
    }
    case FESPEECH_FIXEDLINE:
        if (!fe.voicea)
            return false;
        std::snprintf(name, size, "AUDIO\\team\\A_FE_USA.SMP");
        return true;
    default:
        return false;
    }
}

// The play ends without a sentence: later plays may start.
void giveup()
{
    fe.busy = false;
}

void loadslot(int slot);

// Queues entry 0 of each registered slot in slot order, then starts them as one sentence. A slot
// whose registration failed is left out and the others are still spoken.
void speak(int last)
{
    const int bank = audgetpackbank();
    for (int i = 0; i <= last; i++)
        if (const SoundPackEntry* e = fe.slots[i].loaded ? audfindentry(fe.slots[i].group, i, 0) : nullptr)
            if (e->bankindex >= 0)
                SNDphraseadd(bank, e->bankindex, 0);
    SNDsentencestart();
    audservice();
    fe.busy = false;
    fe.started = true;
}

// Runs when a slot's read completes; the argument is the slot number itself, cast to a pointer by
// loadslot. It registers the sound and then carries the chain on.
void slotloaded(void* argument, int32_t size)
{
    const int slot = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    Slot& s = fe.slots[slot];
    SoundPack* pack = nullptr;
    if (kindofslot(s) == FESPEECH_TEAMNAME) {
        pack = audregisterpack(slot, bufferof(slot), static_cast<uint32_t>(size));
        // The buffer is ours, whoever frees the group.
        if (pack)
            pack->borrowed = true;
    } else {
        // The file was read in at FESPEECH_SAMPLEOFFSET, which leaves the front of the buffer
        // free; the two addresses are handed over separately.
        uint8_t* buffer = bufferof(slot);
        pack = audregisterpatch(slot, SAMPLEGROUP, buffer, buffer + FESPEECH_SAMPLEOFFSET,
                                static_cast<uint32_t>(size));
    }
    s.loaded = pack != nullptr;
    s.group = pack ? pack->group : SAMPLEGROUP;
    if (s.loaded && audfindentry(s.group, slot, 0))
        fe.current = slot + 1;
    // The chain ends at the first empty slot, so slots must be filled from 0 without gaps: with
    // slot 1 empty, a filled slot 2 is neither loaded nor spoken.
    if (slot + 1 < FESPEECH_SLOTS && fe.slots[slot + 1].kind != FESPEECH_EMPTY)
        loadslot(slot + 1);
    else
        speak(slot);
}

void slotfailed(void*)
{
    giveup();
}

// Starts the read of one slot. A slot without a name or a file ends the whole play, even when
// earlier slots have loaded; those stay registered until the next play, a new value or a clear.
void loadslot(int slot)
{
    char name[GAMEPATH_SIZE], path[GAMEPATH_SIZE];
    if (!filename(slot, name, sizeof name) || !gamefileexists(name)) {
        giveup();
        return;
    }
    makegamefilepath(path, name);
    const int32_t offset = kindofslot(fe.slots[slot]) == FESPEECH_TEAMNAME ? 0 : FESPEECH_SAMPLEOFFSET;
    const AudFileLoad load = {path, bufferof(slot) + offset, FESPEECH_BUFFERSIZE - offset,
                              reinterpret_cast<void*>(static_cast<intptr_t>(slot)), slotloaded, slotfailed};
    // A load not started has told its failure already when the file went
    // missing; for any other refusal the play ends here.
    if (audloadfileasync(&load) == 0)
        giveup();
}

}  // namespace

// The two speech calls run on every call, the rest only when not yet open. If the memory is
// refused, open stays false and fespeechplay does nothing.
void fespeechopen()
{
    if (!audisenabled())
        return;
    audinitspeech();
    audopenphrasedata();
    if (fe.open)
        return;
    // Front-end memory: the main arena, as the front end's screens use.
    fe.buffers = static_cast<uint8_t*>(reservememadr("FESPEECH", FESPEECH_SLOTS * FESPEECH_BUFFERSIZE, 0));
    if (!fe.buffers)
        return;
    for (Slot& s : fe.slots)
        s = Slot{};
    fe.open = true;
}

// The order matters: the sentence stops, pending reads are cancelled and the slots are
// unregistered before the buffers go, because both the reads and the registered sounds use that
// memory.
void fespeechclose()
{
    if (!fe.open)
        return;
    if (active()) {
        while (audsentenceplaying())
            SNDsentencestop();
        audcancelphraseloads();
        fespeechclearslots();
    }
    freememadr(fe.buffers);
    fe.buffers = nullptr;
    fe.open = false;
    // Closing can cut the chain before speak or giveup clears the flag; left set, it would make
    // fespeechplay refuse after the next open.
    fe.busy = false;
}

void fespeechclearslots()
{
    if (!active())
        return;
    for (int i = 0; i < FESPEECH_SLOTS; i++) {
        unregister(i);
        fe.slots[i] = Slot{};
    }
}

// The range test relies on FESPEECH_EMPTY being the lowest kind and FESPEECH_FIXEDLINE the
// highest. The value is not checked here; a team that does not exist shows only when its file name
// is made.
void fespeechsetslot(int slot, int kind, int32_t value)
{
    if (!active() || slot < 0 || slot >= FESPEECH_SLOTS || kind < FESPEECH_EMPTY || kind > FESPEECH_FIXEDLINE)
        return;
    unregister(slot);
    fe.slots[slot].kind = kind;
    fe.slots[slot].value = value;
}

// Returns while the first read is still under way; the outcome shows in fespeechbusy and
// fespeechstarted. Calls during loading or speaking are ignored.
void fespeechplay()
{
    if (!active() || !fe.open || fe.busy || audsentenceplaying())
        return;
    // A buffer is about to be read over: what a previous play registered
    // from it goes first, or the bank would play the new bytes by the old
    // sound's description.
    for (int i = 0; i < FESPEECH_SLOTS; i++)
        unregister(i);
    fe.current = 0;
    fe.started = false;
    fe.busy = true;
    if (fe.slots[0].kind != FESPEECH_EMPTY)
        loadslot(0);
    else
        giveup();
}

// A team without an entry gets the default, which is also team 86's phrase: 815 gives 207, an
// unlisted team 161.
int fespeechteamphrase(int32_t team)
{
    for (const TeamPhrase& p : TEAMPHRASES)
        if (p.team == team)
            return p.phrase;
    return DEFAULTPHRASE;
}

void fespeechaddcandidates(int range, int kind)
{
    if (range < 0 || range >= FESPEECH_RANGES)
        return;
    // Range 0 runs over 0 to 4 and adds candidates 1 to 5. Further calls append, a number added
    // twice is twice as likely to be picked, and numbers beyond FESPEECH_CANDIDATES are dropped.
    for (int32_t n = RANGESTARTS[range]; n < RANGESTARTS[range + 1]; n++)
        if (fe.candidatecount < FESPEECH_CANDIDATES && accepts(kind, n))
            fe.candidates[fe.candidatecount++] = n + 1;
}

int fespeechpickcandidate()
{
    if (fe.candidatecount == 0)
        return -1;
    const int64_t u = librandom() & 0xFFFF;
    // Scales 0..65535 onto the list: with 10 candidates, 32768 gives index 5. The top draw, 65535,
    // gives 10, one past the end, hence the clamp below.
    int index = static_cast<int>(u * fe.candidatecount / 65535);
    if (index >= fe.candidatecount)
        index = fe.candidatecount - 1;
    return fe.candidates[index];
}

void fespeechclearcandidates()
{
    fe.candidatecount = 0;
}

void fespeechpickvoice()
{
    if (fe.voicechosen)
        return;
    // Set whatever the language, so the choice is made once and a later language change does not
    // draw again. Only language 0 draws, with even odds; the others keep voice A.
    fe.voicechosen = true;
    if (speechlanguage == 0)
        fe.voicea = (librandom() & 0xFFFF) < 0x8000;
}

void fespeechmarkscreen(const char* name)
{
    // The name is copied, so the caller's string need not outlive the call.
    if (name)
        fe.marked.emplace_back(name);
}

int fespeechscreenmarked(const char* name)
{
    if (!name)
        return 0;
    for (const std::string& m : fe.marked)
        if (samename(m.c_str(), name))
            return 1;
    return 0;
}

void fespeechclearmarks()
{
    fe.marked.clear();
}

void fespeechprematch() {}

int fespeechisopen()
{
    return fe.open ? 1 : 0;
}

// Covers the loading only: it falls to 0 as the sentence starts, not when it ends.
int fespeechbusy()
{
    return fe.busy ? 1 : 0;
}

// Stays 1 after the sentence has ended, until the next accepted fespeechplay resets it.
int fespeechstarted()
{
    return fe.started ? 1 : 0;
}

int fespeechvoicea()
{
    return fe.voicea ? 1 : 0;
}

int fespeechcandidatecount()
{
    return fe.candidatecount;
}
