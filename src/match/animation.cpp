// Player animation control (see animation.h).
#include "match/animation.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "match/ball.h"
#include "match/matchsnapshot.h"
#include "match/mover.h"
#include "match/animblock.h"
#include "match/calltrace.h"
#include "match/fixmath.h"
#include "motion/motion.h"

int32_t animrestheight = 80 * FX_ONE;

namespace {

constexpr int SETS = 5;
constexpr int KINDS = 11;
constexpr int32_t SPEED_03 = 19661;     // 0.3
constexpr int32_t RATE_ONE = FX_ONE;    // the global rate / 256
constexpr int32_t RATE_SPAN = 78640;    // how far the speed may pull the rate
constexpr int32_t TRACKFLOOR = 8;       // the tracked point's height at the ground

// Kind by speed in whole units (rows 0..10 gait 0 by the current kind, 11
// backwards, 12 and 13 sideways to each side).
constexpr uint8_t KINDBYSPEED[14][18] = {
    {0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
    {0, 9, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {0, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
};

// Animation by set and kind: straight, turning one way, turning the other way.
constexpr int16_t BYKIND[3][SETS][KINDS] = {
    {{458, 532, 234, 321, 457, 67, 235, 464, 426, 465, 427},
     {458, 532, 236, 236, 236, 67, 67, 464, 426, 465, 427},
     {214, 205, 203, 204, 457, 202, 202, 216, 216, 217, 217},
     {223, 232, 232, 232, 232, 314, 314, 232, 232, 232, 232},
     {462, 533, 306, 321, 457, 297, 305, 298, 307, 299, 308}},
    {{458, 513, 499, 505, 505, 67, 235, 464, 426, 465, 427},
     {458, 513, 236, 236, 236, 67, 67, 464, 426, 465, 427},
     {214, 205, 203, 204, 505, 67, 235, 216, 216, 217, 217},
     {223, 232, 232, 232, 232, 314, 314, 232, 232, 232, 232},
     {462, 533, 306, 505, 505, 297, 305, 298, 298, 299, 299}},
    {{458, 514, 500, 506, 506, 67, 235, 464, 426, 465, 427},
     {458, 514, 236, 236, 236, 67, 67, 464, 426, 465, 427},
     {214, 205, 203, 204, 506, 67, 235, 216, 216, 217, 217},
     {223, 232, 232, 232, 232, 314, 314, 232, 232, 232, 232},
     {462, 533, 306, 506, 506, 297, 305, 298, 298, 299, 299}},
};

// Turning animations by table, turn kind and column (534: none).
constexpr int16_t N = ANIM_NONE;
constexpr int16_t TURNS[3][6][KINDS] = {
    {{N, N, N, N, N, N, N, N, N, N, N},
     {N, N, 485, 501, 509, N, N, N, N, N, N},
     {N, N, 486, 502, 510, N, N, N, N, N, N},
     {N, N, 495, 530, 507, N, N, N, N, N, N},
     {N, N, 496, 531, 508, N, N, N, N, N, N},
     {N, N, N, N, N, N, N, N, N, N, N}},
    {{29, 29, 29, 29, N, N, N, N, N, N, N},
     {N, N, 485, 489, 489, N, N, N, N, N, N},
     {N, N, 486, 490, 490, N, N, N, N, N, N},
     {N, 493, 483, 487, 491, N, N, N, N, N, N},
     {N, 494, 484, 488, 492, N, N, N, N, N, N},
     {N, N, N, N, N, N, N, N, N, N, N}},
    {{29, 29, 29, 29, N, N, N, N, N, N, N},
     {N, N, 122, 111, 116, N, N, N, N, N, N},
     {N, N, 123, 112, 117, N, N, N, N, N, N},
     {N, 493, 483, 487, 491, N, N, N, N, N, N},
     {N, 494, 484, 488, 492, N, N, N, N, N, N},
     {N, N, N, N, N, N, N, N, N, N, N}},
};

struct LocoEntry {
    int16_t anim;
    uint16_t refspeed;
};

// A motion's frames whose tag asks for a new locomotion choice (bit n for
// frame n), read once from the data it was bound to; motions of more frames
// than the mask holds are read frame by frame. A power of two in size: every
// locomotion tick looks one up by number, and the table's length is then a
// shift of its bytes rather than a division.
struct alignas(32) ChoiceFrames {
    const MotionData* data = nullptr;   // null: not marked
    uint64_t frames = 0;
    int32_t shift = 9;                  // time >> shift is the frame
    int32_t last = 0;                   // the last frame's number
};
constexpr int32_t TAG_CHOOSE = 6;       // frame tag bits that call for a choice

struct AnimModule {
    bool loaded = false;
    std::vector<PlayerAnim> anims;
    std::vector<MotionEntry> motions;   // the registered motion table, ended by an empty name
    const void* bank = nullptr;
    uint32_t banksize = 0;
    const void* extrabank = nullptr;
    uint32_t extrasize = 0;
    AnimEvent strikeevent = nullptr;
    MotionChannel* branching = nullptr;   // the channel whose end callback runs
    AnimEvent sceneevent = nullptr;
    MotionPose restpose{};
    LocoEntry straight[SETS][KINDS]{};
    int16_t turning[2][SETS][KINDS]{};
    int16_t turns[3][6][KINDS]{};
    FatigueRow fatigue[3] = {{321, 0}, {322, 0}, {323, 0}};
    std::vector<ChoiceFrames> choices;    // by animation number
    std::string error;
};
AnimModule A;

// The stand height follows the rest pose wherever the table sets it.
void keeprestheight()
{
    const int32_t y = A.restpose.bone[0].y;
    animrestheight = y > 0 ? y : 80 * FX_ONE;
}

// The motion library's pool plays the match's animations: its states are
// match state. The tables are loaded data and stay; a snapshot fits only the
// load it was taken over.
MATCH_SNAPSHOT_HOOKS("motion pool", motplaybytes, motsaveplay, motplayfits, motrestoreplay);

struct TableIdentity {
    const PlayerAnim* anims;
    const MotionEntry* motions;
};
size_t tablebytes()
{
    return sizeof(TableIdentity);
}
void savetables(void* to)
{
    const TableIdentity t = {A.anims.data(), A.motions.data()};
    std::memcpy(to, &t, sizeof t);
}
int tablesfit(const void* from)
{
    TableIdentity t;
    std::memcpy(&t, from, sizeof t);
    return t.anims == A.anims.data() && t.motions == A.motions.data();
}
void restoretables(const void*) {}
MATCH_SNAPSHOT_HOOKS("animation tables", tablebytes, savetables, tablesfit, restoretables);

// A table loaded again without a close in between (the next match on the
// engine, or a second match sharing it by snapshots) keeps its storage and
// the motion library's pool, so that what a saved match points at stays
// where it was.
void reopenanimations()
{
    std::vector<PlayerAnim> anims = std::move(A.anims);
    std::vector<MotionEntry> motions = std::move(A.motions);
    anims.clear();
    motions.clear();
    A = AnimModule{};
    A.anims = std::move(anims);
    A.motions = std::move(motions);
    keeprestheight();
}

int32_t wrap(int32_t h)
{
    return ((h + 512) & 1023) - 512;
}

uint16_t clockticks()
{
    return static_cast<uint16_t>(motgettime() >> 8);
}

const PlayerAnim* animof(int32_t id)
{
    return A.loaded && id >= 0 && id < ANIM_COUNT ? &A.anims[size_t(id)] : nullptr;
}

const uint8_t* dataof(const PlayerAnim* a)
{
    return a && a->motion && motisloaded(a->motion) && a->motion->data
               ? reinterpret_cast<const uint8_t*>(a->motion->data)
               : nullptr;
}

int mirrorof(const PlayerAnim* a)
{
    return (a->flags & ANIMFLAG_MIRROR) ? 1 : 0;
}

// A probe time in frames: a frame number, or one of the codes.
int32_t frametime(const PlayerAnim* a, int32_t t)
{
    if (t >= 0)
        return t;
    const uint8_t* d = dataof(a);
    if (!d)
        return -1;
    const int32_t event = static_cast<int16_t>(readle16(d + MOTION_EVENT));
    const int32_t blendout = static_cast<int16_t>(readle16(d + MOTION_BLENDOUT));
    switch (t) {
    case ANIMTIME_EVENT:
        return event < 0 ? -1 : event;
    case ANIMTIME_LAST:
        return motgetlength(a->motion) / 256 - 2;
    case ANIMTIME_STRIKE:
        return blendout >= 2 ? blendout - 2 : (event < 0 ? -1 : event);
    case ANIMTIME_LENGTH:
        return motgetlength(a->motion) / 256;
    default:
        return -1;
    }
}

void pointat(const PlayerAnim* a, int point, int32_t frame, MotionVec* out)
{
    if (point)
        motgettrackpointat(a->motion, out, frame * 256, mirrorof(a));
    else
        motgetrootat(a->motion, out, frame * 256, mirrorof(a));
}

// The root's travel over the whole animation as a speed: (16.16 a frame) >> 5.
uint16_t referencespeed(int32_t id)
{
    const PlayerAnim* a = animof(resolveanim(id));
    if (!dataof(a))
        return 0;
    const int32_t frames = motgetlength(a->motion) / 256;
    if (frames <= 0)
        return 0;
    MotionVec p0, p1;
    pointat(a, 0, 0, &p0);
    pointat(a, 0, frames, &p1);
    const int64_t d = calcdistance2d(p1.x - p0.x, p1.z - p0.z);   // 16.16 in, 16.16 out
    return static_cast<uint16_t>(std::clamp<int64_t>((d / frames) >> 5, 0, 0xFFFF));
}

void buildloco()
{
    for (FatigueRow& row : A.fatigue) {
        row.anim = static_cast<uint16_t>(resolveanim(row.anim));
        row.refspeed = referencespeed(row.anim);
    }
    for (int s = 0; s < SETS; ++s)
        for (int k = 0; k < KINDS; ++k) {
            const int32_t id = resolveanim(BYKIND[0][s][k]);
            A.straight[s][k] = {static_cast<int16_t>(id), referencespeed(id)};
            A.turning[0][s][k] = static_cast<int16_t>(resolveanim(BYKIND[1][s][k]));
            A.turning[1][s][k] = static_cast<int16_t>(resolveanim(BYKIND[2][s][k]));
        }
    std::memcpy(A.turns, TURNS, sizeof A.turns);
    for (auto& row : A.turns[0])
        for (int16_t& id : row) {
            id = static_cast<int16_t>(resolveanim(id));
            const PlayerAnim* a = animof(id);
            if (a && (a->flags & ANIMFLAG_LOCO))
                id = ANIM_NONE;
        }
}

// Marks every animation's choice frames from the data its motion is bound to
// now: called whenever the table or a bank is bound.
void markchoiceframes()
{
    A.choices.assign(A.anims.size(), ChoiceFrames{});
    for (size_t i = 0; i < A.anims.size(); ++i) {
        const MotionEntry* motion = A.anims[i].motion;
        const MotionData* data = motion ? motion->data : nullptr;
        const int32_t count = motframecount(data);
        if (count <= 0 || count > 64)
            continue;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
        const uint8_t* frame = bytes + readle16(bytes + MOTION_FIRSTFRAME);
        uint64_t frames = 0;
        for (int32_t n = 0; n < count; ++n) {
            if (motframevalue(frame, MOTIONVALUE_TAG) & TAG_CHOOSE)
                frames |= uint64_t(1) << n;
            if (n + 1 < count)
                frame += readle16(frame);
        }
        A.choices[i] = {data, frames, motishalfrate(data) ? 10 : 9, count - 1};
    }
}

// The choice frames marked for the state's animation, when they were read
// from the data the state plays; null otherwise.
const ChoiceFrames* markedchoices(const MotionState* state)
{
    const uintptr_t id = state->users[0];
    if (id < A.choices.size()) {
        const ChoiceFrames& c = A.choices[id];
        if (c.data && state->data == c.data)
            return &c;
    }
    return nullptr;
}

bool markedchoice(const ChoiceFrames& c, const MotionState* state)
{
    return (c.frames >> std::clamp(state->time >> c.shift, 0, c.last)) & 1;
}

// Whether the frame at the state's time calls for a new choice: from the
// marks when they were read from the data the state plays, else read.
bool choiceframe(MotionState* state)
{
    if (const ChoiceFrames* c = markedchoices(state))
        return markedchoice(*c, state);
    return (motgetframetag(state) & TAG_CHOOSE) != 0;
}

// The animation set of the four set bits of the show flags, by priority:
// set 2, the hands (3), set 4, injured (1), else 0. A table, as the flags
// come in no order the branches could learn.
constexpr int32_t SETBITS = SHOW_HANDS | SHOW_SET4 | SHOW_SET2 | SHOW_INJURED;
constexpr auto SETBYSHOW = [] {
    std::array<uint8_t, SETBITS + 1> t{};
    for (int32_t f = 0; f <= SETBITS; ++f)
        t[size_t(f)] = f & SHOW_SET2 ? 2 : f & SHOW_HANDS ? 3 : f & SHOW_SET4 ? 4 : f & SHOW_INJURED ? 1 : 0;
    return t;
}();

int setof(int32_t showflags)
{
    return SETBYSHOW[size_t(showflags & SETBITS)];
}

MotionChannel* channelof(MotionState* state)
{
    return reinterpret_cast<MotionChannel*>(state->user);
}

// The frame bits a callback consumes; the passed-mark bits stay with the
// library, which needs them to fire each mark once.
constexpr uint32_t FRAMEBITS = MOTOPT_EVENT | MOTOPT_BLENDOUT | MOTOPT_LOOPED | MOTOPT_TICK;

uint32_t takeframebits(MotionState* state)
{
    const uint32_t options = state->options;
    state->options &= ~FRAMEBITS;
    return options;
}

// Whether onlocoframe has nothing to do for a state as it starts: while it
// fades in no choice is made (chooseatframe waits for the fade), so with no
// frame bits or passed event to report and its choice frames marked (an
// unmarked frame would be read) the call would return at once and leave
// everything as it was.
bool startquiet(const MotionState* s)
{
    constexpr uint32_t REPORTED = FRAMEBITS | MOTOPT_EVENTPASSED | MOTOPT_FADEOUT;
    return (s->options & (MOTOPT_RAMP | REPORTED)) == MOTOPT_RAMP && markedchoices(s);
}

// The strike frame lets a carried ball go at the tracked point and calls the
// strike function; the carry starts at the event mark. Only the marks' frames
// have work: every other frame returns before the call.
[[gnu::noinline]] void strikeorcarry(MotionChannel* ch, MotionState* state, uint32_t options)
{
    if (options & MOTOPT_BLENDOUT) {
        if (ch->chanflags & CHAN_CARRY) {
            MotionVec t;
            motgettrackpoint(state, &t);
            const PitchVector p = {t.x >> 16, std::max(0, (t.y >> 16) - TRACKFLOOR), t.z >> 16};
            aisetdribblepoint(&p);
        }
        ch->chanflags &= static_cast<uint8_t>(~CHAN_CARRY);
        if (A.strikeevent)
            A.strikeevent(ch);
    }
    if (options & MOTOPT_EVENTPASSED)
        ch->chanflags |= CHAN_CARRY;
}

inline void strikeandcarry(MotionChannel* ch, MotionState* state, uint32_t options)
{
    if (options & (MOTOPT_BLENDOUT | MOTOPT_EVENTPASSED))
        strikeorcarry(ch, state, options);
}

MotionCallback callbackof(const PlayerAnim* a)
{
    if ((a->flags & ANIMFLAG_LOCO) && (a->flags & ANIMFLAG_BRANCHES) && (a->flags & ANIMFLAG_STEERS))
        return onlocoframe;
    if (a->flags & ANIMFLAG_BRANCHES)
        return onbranchframe;
    return onoffframe;
}

MotionVec startposition(const MotionChannel* ch)
{
    if (ch->mover)
        return {ch->mover->x16, 0, ch->mover->z16};
    if (ch->playback) {
        MotionVec p;
        motgetposition(ch->playback, &p);
        return p;
    }
    return {0, 0, 0};
}

}  // namespace

int initanimations(const void* bank, uint32_t banksize, const void* block, uint32_t blocksize,
                   const char* filename, AnimEvent strikeevent, AnimEvent sceneevent, const char** error)
{
    reopenanimations();
    motinit(69);
    motsettime(0);
    A.strikeevent = strikeevent;
    A.sceneevent = sceneevent;

    // The block is file input: every offset, name and number is checked
    // before anything is kept, and a bad block leaves no table at all.
    std::vector<PlayerAnimRecord> records;
    std::vector<std::string> names;
    bool ok = block && readanimblock(block, blocksize, records, names);
    for (size_t i = 0; ok && i < records.size(); ++i)
        ok = records[i].id == i;
    if (!ok) {
        // A bad block leaves no table: the pool starts afresh without one.
        closeanimations();
        motinit(69);
        motsettime(0);
        A.strikeevent = strikeevent;
        A.sceneevent = sceneevent;
        A.error = std::string("The animation table ") + (filename ? filename : "") + " is damaged";
        if (error)
            *error = A.error.c_str();
        return 0;
    }

    A.motions.assign(names.size() + 1, MotionEntry{});
    for (size_t m = 0; m < names.size(); ++m) {
        std::memcpy(A.motions[m].name, names[m].data(), std::min(names[m].size(), MOTIONENTRY_NAMESIZE - 1));
        A.motions[m].flags = MOTIONENTRY_NOTLOADED;
    }
    motdroptable(A.motions.data());
    motaddtable(A.motions.data());
    if (bank)
        motbindbig(bank, banksize);
    A.bank = bank;
    A.banksize = banksize;

    A.anims.resize(ANIM_COUNT);
    for (int i = 0; i < ANIM_COUNT; ++i) {
        const PlayerAnimRecord& r = records[size_t(i)];
        A.anims[size_t(i)] = {static_cast<int16_t>(r.id),
                              static_cast<int16_t>(r.followon),
                              static_cast<int16_t>(r.fallback),
                              r.heading,
                              r.motion.empty() ? nullptr : motfind(r.motion.c_str()),
                              r.blend,
                              r.followblend,
                              r.flags};
    }
    A.loaded = true;
    motgetrestpose(&A.restpose);
    keeprestheight();
    buildloco();
    markchoiceframes();
    return 1;
}

void closeanimations()
{
    // The library keeps rows for each bound entry until it is dropped: the
    // table goes with the module.
    if (!A.motions.empty())
        motdroptable(A.motions.data());
    if (motgetstatecount() > 0)
        motclose();
    A = AnimModule{};
    keeprestheight();
}

int bindanimbank(const void* bank, uint32_t size)
{
    if (A.extrabank) {
        const auto* start = static_cast<const uint8_t*>(A.extrabank);
        const auto* end = start + A.extrasize;
        for (int32_t i = 0; i < motgetstatecount(); ++i) {
            const MotionState* s = motgetstate(i);
            if (!(s->options & MOTOPT_INUSE) || !s->motion || !s->motion->data)
                continue;
            const auto* d = reinterpret_cast<const uint8_t*>(s->motion->data);
            if (d >= start && d < end)
                return 0;
        }
        motdroprange(start, end);
    }
    A.extrabank = bank;
    A.extrasize = bank ? size : 0;
    if (bank)
        motbindbig(bank, size);
    markchoiceframes();
    return 1;
}

void advanceanimclock(int32_t ticks)
{
    motaddtime(ticks >> 8);   // 256 motion units a tick
}

const PlayerAnim* getanim(int32_t id)
{
    return animof(id);
}

const FatigueRow* getfatiguerow(int level)
{
    return &A.fatigue[std::clamp(level, 0, 2)];
}

int32_t locoanim(int set, int kind, int table)
{
    if (set < 0 || set >= SETS || kind < 0 || kind >= KINDS || table < 0 || table > 2)
        return ANIM_NONE;
    return table == 0 ? A.straight[set][kind].anim : A.turning[table - 1][set][kind];
}

int32_t locorefspeed(int set, int kind)
{
    return set >= 0 && set < SETS && kind >= 0 && kind < KINDS ? A.straight[set][kind].refspeed : 0;
}

int32_t turnanim(int table, int turnkind, int column)
{
    if (table < 0 || table > 2 || turnkind < 0 || turnkind > 5 || column < 0 || column >= KINDS)
        return ANIM_NONE;
    return A.turns[table][turnkind][column];
}

namespace {
// A watcher of the animations asked for that have no motion of their own.
MissingAnimHook missinganimhook = nullptr;
}  // namespace

void aisetmissinganimhook(MissingAnimHook hook)
{
    missinganimhook = hook;
}

namespace {

// Inline: every start and every locomotion choice resolves its number.
inline bool available(const PlayerAnim* a)
{
    return (a->flags & ANIMFLAG_ALWAYS) || (a->motion && motisloaded(a->motion));
}

// The number resolved, forced inline for the running choice and the start:
// each figure comes there every few frames, and most numbers resolve to
// themselves.
[[gnu::always_inline]] inline int32_t resolved(int32_t id)
{
    const PlayerAnim* a = animof(id);
    if (!a || available(a))
        return id;
    if (missinganimhook)
        missinganimhook(id);
    return a->fallback;
}

}  // namespace

int isanimavailable(int32_t id)
{
    const PlayerAnim* a = animof(id);
    return a && available(a) ? 1 : 0;
}

int32_t resolveanim(int32_t id)
{
    return resolved(id);
}

void resetmotionchannel(MotionChannel* channel, int clearlinks)
{
    MotionChannel* ch = channel;
    if (clearlinks) {
        ch->anim = nullptr;
        ch->branch = nullptr;
        ch->playback = nullptr;
        ch->animid = ANIM_NONE;
    }
    ch->kind = 0;
    ch->restpose = &A.restpose;
    if (!A.loaded) {
        // No table: the player stands and the mover steers him.
        ch->animid = ANIM_STANDING;
        ch->chanflags = CHAN_MAYTURN | CHAN_LOCO | CHAN_STEERING;
        return;
    }
    ch->chanflags |= CHAN_RESTART;   // a fresh start even when standing already
    startanim(ch, 0, ANIM_STANDING, nullptr, ch->mover ? ch->mover->facing : 0);
    ch->kind = 0;
}

int32_t startanim(MotionChannel* channel, int followon, int32_t id, AnimBranch branch, int32_t heading)
{
    MotionChannel* ch = channel;
    const PlayerAnim* previous = ch->anim;
    const bool restart = (ch->chanflags & CHAN_RESTART) != 0;
    if (previous && previous->id == id && !restart && ch->playback && !(ch->playback->options & MOTOPT_ENDED))
        return id;

    int32_t use = resolved(id);
    const PlayerAnim* a = animof(use);
    if (!a)
        return ANIM_NONE;
    if ((a->flags & ANIMFLAG_LOCO) && ch->kind == 11 && ch->mover) {
        use = resolveanim(chooseloco(ch));
        a = animof(use);
        if (!a)
            return ANIM_NONE;
    }

    int32_t h;
    if (!followon || !previous || !ch->playback)
        h = heading + a->heading;
    else if (previous->flags & ANIMFLAG_KEEPHEADING)
        h = motgetheading(ch->playback) + a->heading;
    else
        h = (ch->mover ? ch->mover->animcourse : motgetheading(ch->playback)) + a->heading;

    ch->anim = a;
    ch->animid = a->id;
    ch->branch = branch;
    uint8_t f = ch->chanflags &
                static_cast<uint8_t>(~(CHAN_RESTART | CHAN_CARRY | CHAN_MAYTURN | CHAN_NOBLOCK | CHAN_LOCO | CHAN_STEERING));
    if (a->flags & ANIMFLAG_TURNS)
        f |= CHAN_MAYTURN;
    if (a->flags & ANIMFLAG_LOCO)
        f |= CHAN_LOCO;
    if (a->flags & ANIMFLAG_IGNOREBLOCK)
        f |= CHAN_NOBLOCK;
    if (a->flags & ANIMFLAG_STEERS)
        f |= CHAN_STEERING;
    ch->chanflags = f;
    const uint16_t now = clockticks();
    ch->holdtick = static_cast<int16_t>(now + 30);
    ch->choosetick = static_cast<uint16_t>(now + 10);
    ch->counter = 0;
    ch->startheading = static_cast<int16_t>(wrap(h));

    if (!a->motion)
        return a->id;
    int32_t rate = RATE_ONE;
    if ((a->flags & ANIMFLAG_LOCO) && ch->rate) {
        rate = ch->rate;
        ch->rate = 0;
    }
    MotionRequest request{};
    request.motion = a->motion;
    request.user = reinterpret_cast<uintptr_t>(ch);
    request.options = (mirrorof(a) ? uint32_t(MOTOPT_MIRROR) : 0u) |
                      ((a->flags & (ANIMFLAG_LOCO | ANIMFLAG_BRANCHES)) ? uint32_t(MOTOPT_LOOP) : 0u);
    request.users[0] = static_cast<uintptr_t>(a->id);
    // A locomotion's call as its motion starts is made here, after the
    // library's set-up, and only when it has work (see startquiet): the
    // library makes that call last, so nothing comes between.
    const MotionCallback callback = callbackof(a);
    request.callback = callback == onlocoframe ? nullptr : callback;
    request.heading = ch->startheading;
    request.position = startposition(ch);
    const int32_t blend = restart ? 0 : (followon ? a->followblend : a->blend);
    MotionState* s = motblendto(&ch->playback, &request, blend * 256);
    if (!s)
        return a->id;
    if (callback == onlocoframe) {
        s->callback = onlocoframe;
        motcheckstartmarks(s);
        if (!startquiet(s))
            onlocoframe(s);
    }
    motsetrate(s, rate);
    return a->id;
}

MotionChannel* animbranchchannel()
{
    return A.branching;
}

int32_t playanimation(MotionChannel* channel, int32_t heading, int32_t id, AnimBranch branch)
{
    channel->kind = 11;
    channel->chanflags &= static_cast<uint8_t>(~CHAN_RECHOOSE);
    if (!A.loaded) {
        channel->animid = id;   // no table: only the number is kept
        channel->branch = branch;
        return id;
    }
    return startanim(channel, 0, id, branch, heading);
}

int playturn(MotionChannel* channel, int32_t turnkind, int32_t heading)
{
    MotionChannel* ch = channel;
    if (!A.loaded) {
        notepending("playturn", turnkind);   // no table: the request is only reported
        return 0;
    }
    if (!(ch->chanflags & CHAN_LOCO) || ch->showflags == 1 || turnkind < 0 || turnkind > 5)
        return 0;
    const int table = (ch->chanflags & CHAN_NOBLOCK) ? ((ch->chanflags & CHAN_CARRY) ? 2 : 1) : 0;
    const int column = ch->kind >= KINDS ? 2 : ch->kind;
    const int32_t id = A.turns[table][turnkind][column];
    if (id == ANIM_NONE)
        return 0;
    playanimation(ch, heading, id, nullptr);
    return 1;
}

int32_t playsceneanim(MotionChannel* channel, int32_t rate, int32_t id, int32_t heading, int32_t blend, int mirror)
{
    MotionChannel* ch = channel;
    const PlayerAnim* a = animof(resolveanim(id));
    if (!a)
        return ANIM_NONE;
    ch->anim = a;
    ch->animid = a->id;
    ch->kind = 11;
    ch->branch = nullptr;
    ch->counter = 0;
    ch->turnstep = 0;
    bool mirrored = mirrorof(a) != 0;
    if (mirror)
        mirrored = !mirrored;
    ch->startheading = static_cast<int16_t>(wrap(mirror ? heading - a->heading : heading + a->heading));
    ch->chanflags = static_cast<uint8_t>((ch->chanflags | CHAN_NOBLOCK | CHAN_RESTART) &
                                         ~(CHAN_MAYTURN | CHAN_LOCO | CHAN_STEERING | CHAN_CARRY));
    if (!a->motion)
        return a->id;
    const int32_t frames = blend == 0 ? 2 : blend < 0 ? a->blend : blend;
    MotionRequest request{};
    request.motion = a->motion;
    request.user = reinterpret_cast<uintptr_t>(ch);
    request.options = mirrored ? uint32_t(MOTOPT_MIRROR) : 0u;
    request.users[0] = static_cast<uintptr_t>(a->id);
    request.callback = onsceneframe;
    request.heading = ch->startheading;
    request.position = startposition(ch);
    MotionState* s = motblendto(&ch->playback, &request, frames * 256);
    if (s)
        motsetrate(s, rate * 256 + RATE_ONE);
    return a->id;
}

namespace {

// The locomotion choice, forced inline into the running choice at a frame,
// which makes it for every figure every few frames.
[[gnu::always_inline]] inline int32_t locochoice(MotionChannel* channel)
{
    MotionChannel* ch = channel;
    const MoverRecord* m = ch->mover;
    const int32_t speed = m ? m->velocity.distance : 0;
    int s = std::clamp((speed + 0x8000) >> 16, 0, 17);
    if (s == 0 && speed > SPEED_03)
        s = 1;
    const int gait = m ? m->gait : 0;
    const int set = setof(ch->showflags);
    int row;
    if (gait == 1)
        row = m && wrap(m->facing - m->course) >= 0 ? 12 : 13;
    else if (gait == 2)
        row = 11;
    else
        row = ch->kind >= KINDS ? 0 : ch->kind;
    int kind = KINDBYSPEED[row][s];
    if (kind == ch->kind && gait == 0 && static_cast<int16_t>(clockticks() - static_cast<uint16_t>(ch->holdtick)) < 0)
        kind = KINDBYSPEED[0][s];
    ch->kind = static_cast<uint8_t>(kind);

    int32_t id;
    bool straight = false;
    if (ch->showflags & SHOW_TURNONE)
        id = A.turning[0][set][kind];
    else if (ch->showflags & SHOW_TURNOTHER)
        id = A.turning[1][set][kind];
    else if (m && m->turnerror < -28)
        id = A.turning[0][set][kind];
    else if (m && m->turnerror >= 29)
        id = A.turning[1][set][kind];
    else {
        id = A.straight[set][kind].anim;
        straight = true;
    }
    int32_t reference = A.straight[set][kind].refspeed;

    if ((ch->showflags & SHOW_ATBALL) && id == ANIM_STANDING) {
        ch->rate = RATE_ONE;
        return 7;
    }
    if (id == 321) {
        if (ch->showflags & SHOW_ATBALLRUN) {
            ch->rate = RATE_ONE;
            return 309;
        }
        const FatigueRow* row3 = ch->fatiguerow ? ch->fatiguerow : &A.fatigue[0];
        id = row3->anim;
        reference = row3->refspeed;
    }
    if (straight) {
        const int32_t pull = std::clamp(speed - reference * 32, -RATE_SPAN, RATE_SPAN);
        ch->rate = (pull >> 2) + RATE_ONE;
    } else {
        ch->rate = 0;
    }
    return id;
}

}  // namespace

int32_t chooseloco(MotionChannel* channel)
{
    return locochoice(channel);
}

namespace {

// Whether neither the time nor a request calls for a new choice already.
bool choicewaits(const MotionChannel* ch, uint16_t now)
{
    return static_cast<int16_t>(now - ch->choosetick) < 0 && !(ch->chanflags & CHAN_RECHOOSE);
}

// A running animation's new choice at one of its frames. Out of line, as is
// the frame with a mark or a tag to read below: most frames call for
// neither and return without setting up for a call.
[[gnu::noinline]] void chooseatframe(MotionChannel* ch, MotionState* state, uint32_t options, uint16_t now)
{
    if ((options & MOTOPT_RAMP) || !ch->mover)
        return;
    ch->chanflags &= static_cast<uint8_t>(~CHAN_RECHOOSE);
    const int32_t id = resolved(locochoice(ch));
    if (id == ch->animid) {
        if (ch->rate)
            motsetrate(state, ch->rate);
        ch->rate = 0;
        ch->choosetick = static_cast<uint16_t>(now + 10);
    } else {
        startanim(ch, 0, id, nullptr, ch->kind != 0 ? ch->mover->course : ch->mover->facing);
    }
}

// A frame with a mark passed, or whose tag is not marked at load.
[[gnu::noinline]] void locoframeslow(MotionChannel* ch, MotionState* state, uint32_t options)
{
    strikeandcarry(ch, state, options);
    // The frame's tag is read only when neither the time nor a request
    // calls for a new choice already.
    const uint16_t now = clockticks();
    if (choicewaits(ch, now) && !choiceframe(state))
        return;
    chooseatframe(ch, state, options, now);
}

}  // namespace

void onlocoframe(MotionState* state)
{
    MotionChannel* ch = channelof(state);
    const uint32_t options = takeframebits(state);
    if (options & MOTOPT_FADEOUT)
        return;
    if (options & (MOTOPT_BLENDOUT | MOTOPT_EVENTPASSED))
        return locoframeslow(ch, state, options);
    const uint16_t now = clockticks();
    if (choicewaits(ch, now)) {
        const ChoiceFrames* c = markedchoices(state);
        if (!c)
            return locoframeslow(ch, state, options);
        if (!markedchoice(*c, state))
            return;
    }
    chooseatframe(ch, state, options, now);
}

void onoffframe(MotionState* state)
{
    MotionChannel* ch = channelof(state);
    const uint32_t options = takeframebits(state);
    strikeandcarry(ch, state, options);
    const PlayerAnim* a = ch->anim;
    if (!a || ch->playback != state)
        return;
    if (!(options & MOTOPT_ENDED) && state->length - state->time >= int32_t(a->followblend) * 256)
        return;
    int32_t next = a->followon;
    AnimBranchSlot slot = {ch->branch};
    if (ch->branch) {
        A.branching = ch;
        next = ch->branch(a->id, next, &slot);
        A.branching = nullptr;
    }
    if (next < 0 || next >= ANIM_NONE)
        next = ANIM_STANDING;   // a channel never runs empty
    startanim(ch, 1, next, slot.fn, ch->startheading);
}

void onbranchframe(MotionState* state)
{
    MotionChannel* ch = channelof(state);
    const uint32_t options = takeframebits(state);
    strikeandcarry(ch, state, options);
    if (!(options & MOTOPT_LOOPED) || !ch->branch || !ch->anim)
        return;
    const int32_t current = ch->anim->id;
    AnimBranchSlot slot = {nullptr};
    const int32_t next = ch->branch(current, current, &slot);
    if (next == current)
        ch->branch = slot.fn;
    else if (next >= 0 && next < ANIM_NONE)
        startanim(ch, 1, next, slot.fn, ch->startheading);
}

void onsceneframe(MotionState* state)
{
    MotionChannel* ch = channelof(state);
    const uint32_t options = takeframebits(state);
    if (!(options & MOTOPT_TICK))
        return;
    if (A.sceneevent)
        A.sceneevent(ch);
    if (ch->turnstep) {
        ch->startheading = static_cast<int16_t>(wrap(ch->startheading + ch->turnstep));
        motsetheading(state, ch->startheading);
    }
    if (ch->rate) {
        motsetrate(state, ch->rate);
        ch->rate = 0;
    }
}

void followoneoff(MotionChannel* channel, MoverRecord* mover)
{
    MotionChannel* ch = channel;
    MotionVec p;
    motgetposition(ch->playback, &p);
    const int32_t dx = p.x - mover->x16, dz = p.z - mover->z16;
    mover->x16 = p.x;
    mover->z16 = p.z;
    const int32_t h = wrap(motgetheading(ch->playback));
    mover->animfacing = h;
    mover->animcourse = calcapproxlength(dx, dz) > 0x18000 ? wrap(calcheading(dx, dz)) : h;
}

void advancerefmotion(MotionChannel* channel, MoverRecord* mover)
{
    if (channel->chanflags & CHAN_RESTART)
        advancemotion(channel, mover);
}

int32_t probeanim(int32_t id, int32_t from, int32_t to, int pointfrom, int pointto, int32_t* distance,
                  int32_t* heading)
{
    *distance = *heading = 0;
    const PlayerAnim* a = animof(resolveanim(id));
    if (!dataof(a))
        return -1;
    const int32_t f = frametime(a, from), t = frametime(a, to);
    if (f < 0 || t < 0 || t < f)
        return -1;
    MotionVec p0, p1;
    pointat(a, pointfrom, f, &p0);
    pointat(a, pointto, t, &p1);
    const int32_t dx = (p1.x - p0.x) >> 16, dz = (p1.z - p0.z) >> 16;
    *distance = calcdistance2d(dx, dz);
    if (*distance != 0)
        *heading = (calcheading(dx, dz) + a->heading) & 1023;
    return t - f;
}

namespace {

// The resolved animation and the frame of a probe time; null when it has no
// motion or the time is negative.
const PlayerAnim* probetime(int32_t id, int32_t time, int32_t* frame)
{
    const PlayerAnim* a = animof(resolveanim(id));
    if (!dataof(a))
        return nullptr;
    *frame = frametime(a, time);
    return *frame < 0 ? nullptr : a;
}

}  // namespace

int32_t probeheight(int32_t id, int32_t time)
{
    int32_t t;
    const PlayerAnim* a = probetime(id, time, &t);
    if (!a)
        return -1;
    MotionVec p;
    pointat(a, 1, t, &p);
    return std::max(0, (p.y >> 16) - TRACKFLOOR);
}

int32_t probeheading(int32_t id, int32_t time)
{
    int32_t t;
    const PlayerAnim* a = probetime(id, time, &t);
    if (!a)
        return -1;
    return (motgetheadingat(a->motion, t * 256, mirrorof(a)) + a->heading) & 1023;
}

int32_t animlength(int32_t id)
{
    const PlayerAnim* a = animof(resolveanim(id));
    return dataof(a) ? motgetlength(a->motion) / 256 : -1;
}

int32_t animfirstevent(int32_t id)
{
    const PlayerAnim* a = animof(id);
    return dataof(a) ? frametime(a, ANIMTIME_EVENT) : -1;
}

int32_t animlastframe(int32_t id)
{
    const PlayerAnim* a = animof(id);
    return dataof(a) ? std::max(-1, frametime(a, ANIMTIME_LAST)) : -1;
}

int32_t animstrikeframe(int32_t id)
{
    const PlayerAnim* a = animof(id);
    return dataof(a) ? frametime(a, ANIMTIME_STRIKE) : -1;
}

int32_t probecurrent(const MotionChannel* channel, int32_t time, int point, int32_t* distance, int32_t* heading)
{
    *distance = *heading = 0;
    if (!channel->playback || !channel->anim || (channel->chanflags & (CHAN_LOCO | CHAN_MAYTURN)))
        return -1;
    const int32_t r = probeanim(channel->animid, channel->playback->time / 256, time, 0, point, distance, heading);
    if (r >= 0 && *distance != 0)
        *heading = (*heading + channel->startheading - channel->anim->heading) & 1023;
    return r;
}

void gettrackedpoint(const MotionChannel* channel, PitchVector* out)
{
    if (channel->playback) {
        MotionVec t;
        motgettrackpoint(channel->playback, &t);
        *out = {t.x >> 16, std::max(0, (t.y >> 16) - TRACKFLOOR), t.z >> 16};
        return;
    }
    *out = channel->mover ? PitchVector{channel->mover->x, 0, channel->mover->z} : PitchVector{0, 0, 0};
}

int32_t getanimtime(const MotionChannel* channel)
{
    return channel->playback ? channel->playback->time / 256 : 0;
}

int32_t getfirstevent(const MotionChannel* channel)
{
    return animfirstevent(channel->animid);
}

int32_t getstrikeframe(const MotionChannel* channel)
{
    return animstrikeframe(channel->animid);
}
