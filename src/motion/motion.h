// The motion library: stored animations (motions) of the player and referee
// figures, found by name, played on channels against one motion clock,
// cross-faded, decoded into poses of a 16-bone skeleton and built into bone
// matrices.
//
// Units: motion time runs at 256 units per 1/60 s of match time; a key frame
// lasts 512 units (1024 for half-rate motions). Headings are 1024 units a
// turn. Positions and weights are 16.16.
//
// The library touches no display or sound: the simulation runs on it (root
// travel moves the players, marks fire the kicks). Everything runs on the
// main thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/core/bytes.h"
#include "lib/core/maths.h"

// ---- motion tables, name lookup and the state pool --------------------------------

// The bytes of a stored motion: a header and its key frames (see the format
// below). Never dereferenced as a struct; the library reads it byte by byte.
struct MotionData;
struct MotionRows;

constexpr uint8_t MOTIONENTRY_NOTLOADED = 0x80;   // flags: data not loaded
constexpr size_t MOTIONENTRY_NAMESIZE = 10;
constexpr size_t MOTIONENTRY_FILESIZE = 24;

// A named motion. The first 24 bytes are the record as files hold it (with 0
// in the address word); memory keeps the bound data's native address beside it.
struct MotionEntry {
    char name[MOTIONENTRY_NAMESIZE];   // zero-padded, at most 9 characters
    int16_t index;                     // index in the registered table
    uint8_t kind;                      // not interpreted here
    uint8_t flags;                     // MOTIONENTRY_NOTLOADED
    uint8_t spare[2];
    int32_t id;                        // -1 after registration, 0 once bound
    uint32_t address;                  // the file's address word: always 0
    const MotionData* data;            // the bound data, or null
    // The root and heading of every key frame, worked out when data was
    // bound (null before): playback reads them for every figure every step.
    // They belong to the data they were built from, which they name.
    const MotionRows* rows;
};
static_assert(offsetof(MotionEntry, data) >= MOTIONENTRY_FILESIZE);

// The 24-byte file record (little-endian) to and from memory; reading sets
// the data pointer to null, writing puts 0 in the address word.
void readmotionentry(const void* record, MotionEntry* entry);
void writemotionentry(void* record, const MotionEntry& entry);

struct MotionState;

// The module version listing's tag.
const char* motgetversion();

// Opens the pool with `count` states and the name hash, or, when a pool
// exists, only resets the states (the pool keeps its size). 0 when the
// blocks could not be reserved.
int motinit(int32_t count);
// Every state free (chained in array order), clock 0, interpolation and
// cross-fade on.
void motresetstates();
void motclose();

void motsettime(int32_t time);
void motaddtime(int32_t delta);
// The motion clock, read inline: every figure's playback reads it every step.
extern int32_t motionclock;
inline int32_t motgettime()
{
    return motionclock;
}
void motsetinterpolation(int on);
void motsetcrossfade(int on);

// Registers a table ended by an entry whose first name byte is 0 (a second
// call replaces the first): indexes written, ids -1, names hashed. Returns the
// number registered; entries that no longer fit the hash are left out.
int32_t motaddtable(MotionEntry* table);
// Data pointers null and not-loaded flags set, for a table or the registered one.
void motdroptable(MotionEntry* table);
void motdropall();
// Sets the not-loaded flag (only) of every registered entry whose data lies
// in [start, end): used before a memory area is reused.
void motdroprange(const void* start, const void* end);
// Binds the registered motions that are not loaded to the entries of the same
// name of an archive image of `size` bytes in memory. An entry that fails
// motcheckdata stays not loaded. Returns the missing count (motrecount).
int32_t motbindbig(const void* archive, uint32_t size);
// Binds one entry to a motion of `size` bytes after checking it; 1 when bound.
int motbindentry(MotionEntry* entry, const void* data, uint32_t size);
// States in use whose motion is not loaded: counted again, or as last counted.
int32_t motrecount();
int32_t motcountmissing();

MotionEntry* motfind(const char* name);
MotionEntry* motgetentry(int32_t index);    // null beyond the registered table
int32_t motgetlength(const MotionEntry* entry);
// Inline: the player animations ask it whenever they resolve a number.
inline int motisloaded(const MotionEntry* entry)
{
    return entry && !(entry->flags & MOTIONENTRY_NOTLOADED) && entry->id != -1 ? 1 : 0;
}
const MotionData* motacquire(const MotionEntry* entry);
void motrelease(const MotionEntry* entry);
// Compares at most n characters without regard to case; stops at a
// difference (returned) or a zero in the entry's name.
int motnamecmp(const char* entryname, const char* name, int n);

// Pool state number `index` (for the replays), null beyond the pool.
MotionState* motgetstate(int32_t index);
int32_t motgetstatecount();
int32_t motgetfreecount();
// The pool as it plays, for a snapshot of a match: every state, the free
// list, the clock and the switches (the table and the hash are loaded data
// and stay). A saved play fits only the pool it was saved from.
size_t motplaybytes();
void motsaveplay(void* to);
int motplayfits(const void* from);
void motrestoreplay(const void* from);

// ---- motion data, key-frame decoding and the skeleton -------------------------------

// The stored format (little-endian). Header, fields read:
constexpr uint32_t MOTION_FIRSTFRAME = 2;    // u16 offset of the first key frame
constexpr uint32_t MOTION_FRAMECOUNT = 6;    // u16 number of key frames
constexpr uint32_t MOTION_EVENT = 8;         // s16 event mark in 256-unit steps (negative: none)
constexpr uint32_t MOTION_BLENDOUT = 10;     // s16 blend-out mark value (x 256 - 512; none below 2)
constexpr uint32_t MOTION_FLAGS = 14;        // s16 flags below
constexpr uint32_t MOTION_VALUES = 16;       // u16 values a frame after the size word
constexpr uint32_t MOTION_POSMASK = 28;      // u32 bones with a position channel
constexpr uint32_t MOTION_ROTMASK = 32;      // u32 bones with a rotation channel
constexpr uint32_t MOTION_WIDTHS = 45;       // one bit width per channel value
constexpr uint16_t MOTIONFLAG_HALFRATE = 0x0001;
constexpr uint16_t MOTIONFLAG_WHOLE = 0x8000;     // every frame stored whole
// A key frame: u16 size in bytes, then the nine frame values (tag, heading,
// side, root x y z, tracked point x y z), then the channel values: three per
// position channel (shifted left 12 into 16.16), four per rotation channel
// (qx qy qz qw, shifted left 8). A packed frame holds the same size word and
// nine values, then 16-bit words of bit-packed differences to the frame before.
constexpr int MOTION_FRAMEVALUES = 9;
constexpr int MOTION_MAXVALUES = 83;          // what a 168-byte frame buffer holds
constexpr int MOTION_FRAMEBYTES = 2 + 2 * MOTION_MAXVALUES;
constexpr int MOTION_BONES = 16;
constexpr int32_t MOTION_ONE = 0x10000;       // 1.0 in 16.16
// Frame value numbers (0 is the tag).
enum : int {
    MOTIONVALUE_TAG = 0,
    MOTIONVALUE_HEADING = 1,
    MOTIONVALUE_SIDE = 2,
    MOTIONVALUE_ROOT = 3,      // x, y, z
    MOTIONVALUE_TRACK = 6,     // x, y, z
};

// 1 when the bytes are a motion the library can decode safely: at least one
// frame, the first frame and every frame inside, size words that agree with
// the value count, masks within the 16 bones, at most 83 values a frame, and
// (for packed frames) widths of 16 bits or less whose sum fits each frame.
int motcheckdata(const void* data, uint32_t size);

// Header fields of bound data. Inline: playback reads them for every figure
// every tick.
inline int32_t motframecount(const MotionData* data)
{
    return data ? static_cast<int32_t>(readle16(reinterpret_cast<const uint8_t*>(data) + MOTION_FRAMECOUNT)) : 0;
}
inline int32_t motvaluecount(const MotionData* data)
{
    return data ? static_cast<int32_t>(readle16(reinterpret_cast<const uint8_t*>(data) + MOTION_VALUES)) : 0;
}
inline int motishalfrate(const MotionData* data)
{
    return data && (readle16(reinterpret_cast<const uint8_t*>(data) + MOTION_FLAGS) & MOTIONFLAG_HALFRATE) ? 1 : 0;
}
// A key frame's value n (0..8 frame values, then the channel values).
inline int32_t motframevalue(const uint8_t* frame, int n)
{
    return frame ? static_cast<int16_t>(readle16(frame + 2 + 2 * n)) : 0;
}

struct MotionVec {
    int32_t x, y, z;
};
static_assert(sizeof(MotionVec) == 12);

struct MotionPoseEntry {
    int32_t x, y, z;        // position, 16.16
    int32_t spare;
    int32_t qx, qy, qz, qw; // rotation quaternion, 16.16 (1.0 = 0x10000)
};
struct MotionPose {
    MotionPoseEntry bone[MOTION_BONES];
};

struct BoneMatrix {
    FixMatrix3 rotation;    // 16.16, rows first
    MotionVec translation;  // 16.16
};

// Decodes a motion's key frames forward, keeping the last four.
struct MotionFrameCache {
    int32_t motionindex;        // -1: none cached
    const MotionEntry* entry;
    const MotionData* data;     // what was decoded (a rebind empties the cache)
    int32_t oldest;             // number of the oldest frame held
    int32_t decoded;            // frames decoded so far: the last is decoded - 1
    int32_t ringstart;          // ring slot of the oldest frame
    int32_t ringnext;           // ring slot the next frame goes to
    const uint8_t* stored[4];
    const uint8_t* frames[4];
    uint8_t buffers[4][MOTION_FRAMEBYTES];
};

// Points the cache at a motion, emptying it unless it holds that motion already.
void motcachereset(MotionFrameCache* cache, const MotionEntry* entry);
// Decoded frame n (clamped to the motion's frames), or null without data.
const uint8_t* motcachefetch(MotionFrameCache* cache, int32_t n);

// Poses from one frame, or between two with a 16-bit fraction; channels
// write their bone's entry (the mirrored bone's when mirrored), other entries
// keep what the pose held. The heading turns the root only.
void motdecodepose(MotionPose* pose, int mirror, const MotionData* data, const uint8_t* frame, int32_t heading);
void motinterpose(MotionPose* pose, const uint8_t* next, const MotionData* data, const uint8_t* frame, int mirror,
                  int32_t heading, int32_t fraction);
// The same poses blended into the pose with a 16.16 weight.
void motblendpose(MotionPose* pose, int mirror, const MotionData* data, const uint8_t* frame, int32_t heading,
                  int32_t weight);
void motinterblendpose(MotionPose* pose, const uint8_t* next, const MotionData* data, const uint8_t* frame,
                       int mirror, int32_t heading, int32_t fraction, int32_t weight);
void motnormalisepose(MotionPose* pose);
void mottwistpose(MotionPose* pose, int32_t steering);
// 16 bone matrices along the parent table, the root bone's parent being the
// identity placed at the root point.
void motbuildbones(BoneMatrix* bones, const MotionPose* pose, const MotionVec* root);
void motbonefrompose(BoneMatrix* bone, const BoneMatrix* parent, const MotionPoseEntry* entry);

// The skeleton's tables: the parent of each bone (-1 for the root) and the
// bone each channel goes to when mirrored.
extern const int8_t MOTION_PARENT[MOTION_BONES];
extern const int8_t MOTION_MIRROR[MOTION_BONES];

// Frame queries by time (clamped to the motion's frames); x or heading
// negated when mirrored.
int32_t motgetheadingat(const MotionEntry* entry, int32_t time, int mirror);
void motgetrootat(const MotionEntry* entry, MotionVec* out, int32_t time, int mirror);
void motgettrackpointat(const MotionEntry* entry, MotionVec* out, int32_t time, int mirror);
// The start time (frame x 512, x 1024 half rate) whose side values best
// continue the pair (a, b); 0 when there is no pair of frames to examine.
int32_t motfindframe(const MotionEntry* entry, int mirror, int whole, int32_t a, int32_t b, int32_t count);
void motposeat(const MotionEntry* entry, MotionFrameCache* cache, int32_t time, int mirror, int32_t heading,
               MotionPose* pose);
void motblendat(const MotionEntry* entry, MotionFrameCache* cache, int32_t time, int mirror, int32_t heading,
                MotionPose* pose, int32_t weight);
void motbuildskeletonat(const MotionEntry* entry, int mirror, int32_t time, int32_t heading, BoneMatrix* bones,
                        MotionPose* pose, const MotionVec* point);
// Frame 0 of "AAAAAA", unmirrored, heading 0. Without that motion bound the
// pose becomes the identity at the origin and the result is 0.
int motgetrestpose(MotionPose* pose);

// ---- playback, marks and cross-fades ----------------------------------------------------

// Option and status bits of a state.
enum : uint32_t {
    MOTOPT_MIRROR = 0x01,
    MOTOPT_FADEIN = 0x02,
    MOTOPT_LOOP = 0x04,
    MOTOPT_ENDED = 0x10,
    MOTOPT_HASOLDER = 0x20,
    MOTOPT_FADEOUT = 0x40,
    MOTOPT_RAMP = 0x80,
    MOTOPT_PAUSED = 0x100,
    MOTOPT_NOSIDEWAYS = 0x200,
    MOTOPT_NOFORWARD = 0x400,
    MOTOPT_KEEPOLDER = 0x800,
    MOTOPT_BASEHEADING = 0x1000,
    MOTOPT_REALTIME = 0x2000,
    MOTOPT_EVENT = 0x4000,
    MOTOPT_BLENDOUT = 0x8000,
    MOTOPT_EVENTPASSED = 0x10000,
    MOTOPT_LOOPED = 0x20000,
    MOTOPT_BLENDOUTPASSED = 0x40000,
    MOTOPT_TICK = 0x80000,
    MOTOPT_INUSE = 0x80000000u,
};

// Computed bits: what is up to date for the state's time.
enum : uint32_t {
    MOTCOMP_ROOT = 0x01,
    MOTCOMP_TRACK = 0x02,
    MOTCOMP_HEADING = 0x04,
    MOTCOMP_FRAMES = 0x08,
};

constexpr int32_t MOTION_TICKUNITS = 1024;   // a tick callback every 4 simulation ticks
constexpr int32_t MOTION_MAXSTEP = 3072;     // the longest step one advance makes up

using MotionCallback = void (*)(MotionState* state);

struct MotionRequest {
    MotionEntry* motion;
    uintptr_t user;          // caller words, kept in memory only
    uint32_t options;
    int32_t start;           // motion time units
    uintptr_t users[2];
    MotionCallback callback;
    int32_t heading;         // 1024 a turn
    MotionVec position;      // 16.16
};

struct MotionRow;

// Laid out by use: the first cache line holds what every advance and root
// height reads for every figure every step, the second what the figure's
// step reads and writes after it, the third what a callback (every few
// steps) and the travel read; the rest is read when poses or cross-fades
// call for it. The pool starts its states on
// a cache line.
struct alignas(64) MotionState {
    MotionState* older;      // also chains the free list
    MotionCallback callback;
    // The rows of the motion's data when they were built from it (null
    // otherwise, and then the stored frames are read), with the shift that
    // makes the time a frame number and the last frame's number: kept with
    // `data` by motreadmarks, so playback finds the row at its time without
    // going through the entry.
    const MotionRow* rows;
    uint32_t options;
    uint32_t computed;
    int32_t time;
    int32_t lastclock;
    int32_t rate;
    int32_t length;
    int32_t tickmark;
    // The first time at which the event or blend-out mark is reached
    // (INT32_MAX with neither): before it the advance has no mark to look at.
    int32_t markdue;
    int32_t rowshift;
    int32_t rowlast;

    MotionEntry* motion;
    uintptr_t user;
    int32_t heading;
    int32_t headingdelta;
    int32_t cosine, sine;    // of minus the heading
    int32_t steering;
    // MOTBASE_PLACED when the position was replaced before the root was
    // brought to the time then, `basetime`: the travel that update would have
    // made was replaced anyway, and the root there becomes `previousroot` only
    // when the next update needs it (a steered figure's never does).
    // MOTBASE_WRAP while the travel up to a loop's end is still owed to the
    // position (see `wrapto`): a placing replaces it as it replaces any travel.
    int32_t basetime;
    uint32_t basepending;
    MotionVec position;      // x, root height, z
    int32_t weight;
    int32_t weightstep;

    // The third line: what a callback at a tick or a mark reads beside the
    // first two, and the travel's roots.
    int32_t savedtime;
    // The event and blend-out marks of `motion`'s data in time units, -1
    // where it has none: read from the data when the state takes its motion
    // (or the motion's data is bound or dropped), not every step.
    int32_t eventmark;
    int32_t blendmark;
    int32_t frameindex;      // -1: none fetched
    // `motion`'s data, or null without a motion or data; kept as `rows` is.
    const MotionData* data;
    uintptr_t users[2];
    MotionVec previousroot;  // the root the next travel is measured from
    MotionVec root;

    MotionState* newer;
    int32_t fraction;        // 0..0xFFFF
    MotionVec trackpoint;
    // The stored key frames at the state's time: their frame values (the
    // first MOTION_FRAMEVALUES) are kept whole in every stored frame, so
    // playback reads them there; the channel values of a pose need the
    // frames decoded through `cache`, which happens only when a pose is asked.
    const uint8_t* current;
    const uint8_t* next;
    // Beside the frames they find, ahead of the large cache: the walk along
    // the stored frames, for the frame values the rows do not hold.
    const MotionData* walkdata;    // the motion `walkframe` belongs to
    const uint8_t* walkframe;      // stored frame `walkindex`
    int32_t walkindex;
    int32_t walkshift;             // of `walkdata`: time >> walkshift is the frame
    int32_t walklast;              // of `walkdata`: its last frame's number
    // The travel owed since a loop wrapped (MOTBASE_WRAP): from the root at
    // `wrapbase` (MOTION_NOBASE: from `previousroot`) to the root at the
    // loop's end, `wrapto`. A steered figure is placed before anything reads
    // his position, so his is mostly never worked out.
    int32_t wrapto;
    int32_t wrapbase;
    MotionFrameCache cache;
};
static_assert(offsetof(MotionState, motion) == 64 && offsetof(MotionState, savedtime) == 128 &&
                  offsetof(MotionState, newer) == 192,
              "the advance's fields fill the first cache line, the step's the second, a callback's the third");

// A channel is the address of its newest state's pointer (null when empty).
MotionState* motplay(MotionState** channel, const MotionRequest* request);
MotionState* motblendto(MotionState** channel, const MotionRequest* request, int32_t blendtime);
void motadvance(MotionState** channel);
// motadvance, then the newest state's root height as
// motgetheightbeforeplacing finds it (0 when the channel is left empty): the
// height is the same whether or not the root is brought up to date, so a
// caller that asks for it right after the advance makes one call for both.
int32_t motadvanceheight(MotionState** channel);

// The slow halves of the inline calls below: the root (with the heading) or
// the heading brought up to the state's time, or the root's height alone.
void motcomputeroot(MotionState* state);
void motcomputeheading(MotionState* state);
int32_t motcomputeheight(MotionState* state);

// What `basepending` holds.
enum : uint32_t {
    MOTBASE_PLACED = 0x01,
    MOTBASE_WRAP = 0x02,
};
constexpr int32_t MOTION_NOBASE = INT32_MIN;
// Gives the position the travel a wrap left owed (MOTBASE_WRAP), with the
// heading it had then: before the heading turns, or the rows it was measured
// on change.
void motpaytravel(MotionState* state);

// Every figure sets its turn, heading and position and reads its heading and
// height every step: these are inline, and go out of line only to compute.
inline void motsetturn(MotionState* state, int32_t amount)
{
    state->steering = amount;
}
inline void motsetrate(MotionState* state, int32_t rate)
{
    state->rate = rate < 0 ? 0 : rate;
}
inline void motsetheading(MotionState* state, int32_t heading)
{
    if (state->heading != heading) {
        if (state->basepending & MOTBASE_WRAP)
            motpaytravel(state);
        state->heading = heading;
        sincostable(-heading, &state->sine, &state->cosine);
        state->computed &= ~MOTCOMP_TRACK;
    }
}
// The root at the state's time becomes where the next travel starts from,
// without the root brought up to date now: the next update brings it in.
inline void motsetrootbase(MotionState* state)
{
    state->basetime = state->time;
    state->basepending = MOTBASE_PLACED;
}
// The position replaces wherever the root's travel up to now would have
// moved it, so that travel is not made; the root now is where the next one
// starts from.
inline void motsetposition(MotionState* state, const MotionVec* point)
{
    if (state->motion && !(state->computed & MOTCOMP_ROOT))
        motsetrootbase(state);
    state->position.x = point->x;
    state->position.z = point->z;
    state->computed &= ~MOTCOMP_TRACK;
}
void motgetposition(MotionState* state, MotionVec* out);
inline int32_t motgetrootheight(MotionState* state)
{
    if (!(state->computed & MOTCOMP_ROOT))
        motcomputeroot(state);
    return state->position.y;
}
// The same height for a caller that sets the position next, with nothing in
// between that reads the state or turns it (a steered figure's step): the
// root is not brought up to date, as its travel would be replaced.
inline int32_t motgetheightbeforeplacing(MotionState* state)
{
    if (state->computed & MOTCOMP_ROOT)
        return state->position.y;
    return motcomputeheight(state);
}
inline int32_t motgetheading(MotionState* state)
{
    if (state->options & MOTOPT_BASEHEADING)
        return state->heading;
    if (!(state->computed & MOTCOMP_HEADING))
        motcomputeheading(state);
    return state->heading + state->headingdelta;
}
void motgettrackpoint(MotionState* state, MotionVec* out);
int32_t motgetframetag(MotionState* state);
void motgetframeoffsets(MotionState* state, int32_t* current, int32_t* next);
const uint8_t* motgetframe(MotionState* state, int32_t n);
int32_t motgetpose(MotionState* state, MotionPose* pose);
// The state's own pose alone, without its older states; the frame tag.
int32_t motposestate(MotionState* state, MotionPose* pose);
void motbuildskeleton(MotionState* state, BoneMatrix* bones, MotionPose* pose);

void motendfade(MotionState* state);
void motendallfades(MotionState* state);
MotionState* motinsertolder(MotionState* state);
MotionState* motinsertnewer(MotionState* state);
// Returns the state that takes the freed one's place in its chain (its older).
MotionState* motfree(MotionState* state);
void motsetup(MotionState* state, const MotionRequest* request);
void motcheckstartmarks(MotionState* state);
