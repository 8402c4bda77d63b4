// Motion data: checking a stored motion, decoding its key frames forward,
// poses from one or two frames, blending, the steering twist and the skeleton.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "lib/core/bytes.h"
#include "lib/core/maths.h"
#include "motion/motionlib.h"

// Turns stored key-frame motions into bone poses and bone matrices in 16.16 fixed point. A block
// is meant to pass motcheckdata first, since the readers index by its header without checking
// again. A time splits into a frame index and a fraction; motcachefetch decodes forward to that
// frame, and posepair turns one or two decoded frames into a pose, either written outright or
// blended over what the pose holds. The pose is local to each bone's parent, so changes such as
// mottwistpose must come before motbuildbones, which chains the bones into matrices. Frame values
// such as heading and root are read straight from the stored frames, without the cache.
const int8_t MOTION_PARENT[MOTION_BONES] = {-1, 0, 1, 2, 1, 4, 5, 1, 7, 8, 0, 10, 11, 0, 13, 14};
// The table is its own inverse: 4 maps to 7 and 7 back to 4. Bones 0 to 3 map to themselves, so
// mirroring changes only their values, not their slot.
const int8_t MOTION_MIRROR[MOTION_BONES] = {0, 1, 2, 3, 7, 8, 9, 4, 5, 6, 13, 14, 15, 10, 11, 12};

namespace {

const uint8_t* bytesof(const MotionData* data)
{
    return reinterpret_cast<const uint8_t*>(data);
}

struct Header {
    const uint8_t* base;
    int32_t firstframe;
    int32_t frames;
    int32_t values;
    uint32_t posmask;
    uint32_t rotmask;
    int32_t flags;
};

// Nothing is validated here; the counts and offsets are taken as the block gives them, and
// motcheckdata itself uses this to fetch the fields it then tests.
Header headerof(const MotionData* data)
{
    const uint8_t* d = bytesof(data);
    return Header{d,
                  static_cast<int32_t>(readle16(d + MOTION_FIRSTFRAME)),
                  static_cast<int32_t>(readle16(d + MOTION_FRAMECOUNT)),
                  static_cast<int32_t>(readle16(d + MOTION_VALUES)),
                  readle32(d + MOTION_POSMASK),
                  readle32(d + MOTION_ROTMASK),
                  static_cast<int32_t>(readle16(d + MOTION_FLAGS))};
}

int32_t valueat(const uint8_t* frame, int n)
{
    // The two bytes skipped are the frame's size word. The cast restores the sign, so a stored
    // 0xFFFF reads as -1.
    return static_cast<int16_t>(readle16(frame + 2 + 2 * n));
}

// The stored frame n, walked from the first along the size words.
const uint8_t* storedframe(const Header& h, int32_t n)
{
    // Works on packed frames too, because each size word gives that frame's stored length. From a
    // packed frame only the nine frame values may be read with valueat; its channels are still
    // bit-packed differences. The cost grows with n.
    const uint8_t* f = h.base + h.firstframe;
    for (int32_t i = 0; i < n; ++i)
        f += readle16(f);
    return f;
}

int32_t clampframe(const Header& h, int32_t n)
{
    // Relies on at least one frame, which motcheckdata enforces; with none the result would be -1.
    return n < 0 ? 0 : n >= h.frames ? h.frames - 1 : n;
}

int32_t frameshift(const Header& h)
{
    // A frame lasts 512 time units, or 1024 at half rate. motfindframe multiplies by the same
    // lengths when it turns a frame back into a time.
    return (h.flags & MOTIONFLAG_HALFRATE) ? 10 : 9;
}

// Unpacks a packed frame against the frame before it into a buffer: the nine
// frame values are stored as they are, each channel value as a difference of
// its own bit width (0: unchanged), taken from the top of a 32-bit window.
void unpackframe(const Header& h, const uint8_t* previous, const uint8_t* packed, uint8_t* out)
{
    const uint32_t size = readle16(packed);
    // Reads past the frame's end give zero. The window is filled a word ahead of need, so it can
    // ask for words beyond the last one that holds differences.
    auto word = [&](uint32_t offset) -> uint32_t { return offset + 2 <= size ? readle16(packed + offset) : 0; };
    // The copy includes the packed frame's size word, so the size in an unpacked buffer is not the
    // buffer's own length. motcachefetch therefore steps through the stored frames, not the
    // unpacked ones.
    std::memcpy(out, packed, 2 + 2 * MOTION_FRAMEVALUES);
    uint32_t window = (word(20) << 16) | word(22);
    uint32_t nextword = 24;
    int position = 0;
    const uint8_t* widths = h.base + MOTION_WIDTHS;
    for (int j = 0; j < h.values - MOTION_FRAMEVALUES; ++j) {
        const int at = 2 + 2 * (MOTION_FRAMEVALUES + j);
        uint32_t value = readle16(previous + at);
        const int w = widths[j];
        // Zero width has to be skipped, as a shift by 32 is undefined.
        if (w > 0) {
            // Shifting left puts the field at the top and the signed right shift extends its sign:
            // width 3 with bits 101 gives -3.
            const int32_t difference = static_cast<int32_t>(window << position) >> (32 - w);
            value += static_cast<uint32_t>(difference);
            position += w;
            // Keeps position below 16 before each read, so a field of up to 16 bits ends within
            // the 32-bit window. From position 14 a 5-bit field moves it to 19; one word is
            // shifted in and position becomes 3.
            if (position >= 16) {
                window = (window << 16) | word(nextword);
                nextword += 2;
                position -= 16;
            }
        }
        // Only the low 16 bits are kept, so sums wrap in the same 16-bit range that valueat later
        // reads as signed.
        writele16(out + at, value);
    }
}

// The pose writes of one frame's (or an interpolated pair's) channel values.
// `raw` holds the values after the nine frame values.
void posefromvalues(MotionPose* pose, const Header& h, const int32_t* raw, int mirror, int32_t heading,
                    uint32_t* posewritten, uint32_t* rotwritten)
{
    int32_t s1, c1, s2, c2;
    sincostable(-heading, &s1, &c1);
    // A quaternion holds half its rotation angle, so the root's rotation needs the sine and cosine
    // of half the heading while its position needs the full one.
    sincostable(-heading / 2, &s2, &c2);
    int v = 0;
    for (int i = 0; i < MOTION_BONES; ++i) {
        // Channels lie packed in bone order, positions first and then rotations, with no gap for
        // absent bones. The index v must therefore advance for set bits only; entries of absent
        // bones are left untouched.
        if (!(h.posmask & (1u << i)))
            continue;
        // Stored positions have 4 fractional bits: a raw 16 becomes 65536, which is 1.0. Rotations
        // further down have 8, so there a raw 256 is 1.0.
        int32_t X = raw[v] * 4096, Y = raw[v + 1] * 4096, Z = raw[v + 2] * 4096;
        v += 3;
        const int e = mirror ? MOTION_MIRROR[i] : i;
        MotionPoseEntry& p = pose->bone[e];
        // The root mirrors across x and is then turned by the heading; other bones are relative to
        // their parent and mirror across z, without the heading.
        if (i == 0) {
            if (mirror)
                X = -X;
            p.x = static_cast<int32_t>((static_cast<int64_t>(X) * c1 - static_cast<int64_t>(Z) * s1) >> 16);
            p.y = Y;
            p.z = static_cast<int32_t>((static_cast<int64_t>(X) * s1 + static_cast<int64_t>(Z) * c1) >> 16);
        } else {
            p.x = X;
            p.y = Y;
            p.z = mirror ? -Z : Z;
        }
        *posewritten |= 1u << e;
    }
    for (int i = 0; i < MOTION_BONES; ++i) {
        if (!(h.rotmask & (1u << i)))
            continue;
        const int32_t X = raw[v] * 256, Y = raw[v + 1] * 256, Z = raw[v + 2] * 256, W = raw[v + 3] * 256;
        v += 4;
        const int e = mirror ? MOTION_MIRROR[i] : i;
        MotionPoseEntry& p = pose->bone[e];
        if (i == 0) {
            // The mirrored components are all picked before the turn is applied, because each
            // output mixes two of them.
            const int64_t mx = mirror ? -Z : X, my = mirror ? W : Y, mz = mirror ? -X : Z, mw = mirror ? Y : W;
            p.qx = static_cast<int32_t>((mx * c2 - mz * s2) >> 16);
            p.qy = static_cast<int32_t>((mw * s2 + my * c2) >> 16);
            p.qz = static_cast<int32_t>((mx * s2 + mz * c2) >> 16);
            p.qw = static_cast<int32_t>((mw * c2 - my * s2) >> 16);
        } else {
            p.qx = mirror ? -X : X;
            p.qy = mirror ? -Y : Y;
            p.qz = Z;
            p.qw = W;
        }
        *rotwritten |= 1u << e;
    }
}

// The channel values of a frame, or of two frames a 4-bit step apart.
int channelvalues(const Header& h, const uint8_t* frame, const uint8_t* next, int32_t fraction, int32_t* raw)
{
    const int n = h.values - MOTION_FRAMEVALUES;
    // Only the top four bits of the 16-bit fraction count, giving 16 steps between frames. With
    // values 100 and 116 and fraction 32768, f is 8 and the result is 100 + (16 * 8 >> 4) = 108.
    // Rotations are mixed per component in the same way, so their length can drift from 1.0;
    // motnormalisepose is the separate pass for that.
    const int32_t f = next ? fraction >> 12 : 0;
    for (int j = 0; j < n; ++j) {
        const int32_t a = valueat(frame, MOTION_FRAMEVALUES + j);
        raw[j] = f ? a + (((valueat(next, MOTION_FRAMEVALUES + j) - a) * f) >> 4) : a;
    }
    return n;
}

int32_t blendvalue(int32_t q, int32_t p, int32_t weight)
{
    // Adding 0x8000 rounds to nearest. Weight 0 returns q and weight 65536 returns p exactly; from
    // 0 to 3 at weight 32768 gives 2.
    return static_cast<int32_t>(q + (((static_cast<int64_t>(p) - q) * weight + 0x8000) >> 16));
}

void blendinto(MotionPose* pose, const MotionPose& incoming, uint32_t poswritten, uint32_t rotwritten, int32_t weight)
{
    for (int e = 0; e < MOTION_BONES; ++e) {
        MotionPoseEntry& q = pose->bone[e];
        const MotionPoseEntry& p = incoming.bone[e];
        if (poswritten & (1u << e)) {
            q.x = blendvalue(q.x, p.x, weight);
            q.y = blendvalue(q.y, p.y, weight);
            q.z = blendvalue(q.z, p.z, weight);
        }
        if (rotwritten & (1u << e)) {
            // Take the incoming rotation from the pose's own hemisphere, or
            // the blend swings the long way round.
            const int64_t apart = std::llabs(int64_t(p.qx) - q.qx) + std::llabs(int64_t(p.qy) - q.qy) +
                                  std::llabs(int64_t(p.qz) - q.qz) + std::llabs(int64_t(p.qw) - q.qw);
            const int64_t together = std::llabs(int64_t(p.qx) + q.qx) + std::llabs(int64_t(p.qy) + q.qy) +
                                     std::llabs(int64_t(p.qz) + q.qz) + std::llabs(int64_t(p.qw) + q.qw);
            // A quaternion and its negative are the same rotation. With q.qw at 65536 and p.qw at
            // -65536, the others zero, apart is 131072 and together 0, so p is negated and the
            // blend stays at 65536 instead of passing through zero.
            const int32_t sign = apart >= together ? -1 : 1;
            q.qx = blendvalue(q.qx, sign * p.qx, weight);
            q.qy = blendvalue(q.qy, sign * p.qy, weight);
            q.qz = blendvalue(q.qz, sign * p.qz, weight);
            q.qw = blendvalue(q.qw, sign * p.qw, weight);
        }
    }
}

void posepair(MotionPose* pose, const uint8_t* next, const MotionData* data, const uint8_t* frame, int mirror,
              int32_t heading, int32_t fraction, int32_t weight, bool blend)
{
    // Without data or a frame the pose keeps whatever it held.
    if (!data || !frame)
        return;
    const Header h = headerof(data);
    int32_t raw[MOTION_MAXVALUES];
    // Below 4096 the fraction's top four bits are zero, so the second frame would add nothing and
    // is dropped. The buffer raw holds any motion whose value count is within MOTION_MAXVALUES.
    channelvalues(h, frame, next && fraction >= 4096 ? next : nullptr, fraction, raw);
    uint32_t poswritten = 0, rotwritten = 0;
    if (!blend) {
        posefromvalues(pose, h, raw, mirror, heading, &poswritten, &rotwritten);
        return;
    }
    // Left unfilled on purpose: only the entries marked in the two masks are written, and
    // blendinto reads only those.
    MotionPose incoming;
    posefromvalues(&incoming, h, raw, mirror, heading, &poswritten, &rotwritten);
    blendinto(pose, incoming, poswritten, rotwritten, weight);
}

int32_t widthsum(const uint8_t* widths, int n, bool* toowide)
{
    int32_t sum = 0;
    for (int j = 0; j < n; ++j) {
        // Unpacking depends on 16 as the limit, since its window guarantees no more bits than
        // that. The flag is only ever set here, so the caller must clear it first.
        if (widths[j] > 16)
            *toowide = true;
        sum += widths[j];
    }
    return sum;
}

void pointat(const MotionEntry* entry, MotionVec* out, int32_t time, int mirror, int first)
{
    *out = MotionVec{0, 0, 0};
    if (!entry || !entry->data)
        return;
    const Header h = headerof(entry->data);
    // Takes the stored frame at or before the time, without interpolation, so the point moves in
    // whole-frame steps. Times before the start or past the end use the first or last frame.
    const uint8_t* f = storedframe(h, clampframe(h, time >> frameshift(h)));
    out->x = valueat(f, first) * 4096;
    out->y = valueat(f, first + 1) * 4096;
    out->z = valueat(f, first + 2) * 4096;
    if (mirror)
        out->x = -out->x;
}

void poseattime(const MotionEntry* entry, MotionFrameCache* cache, int32_t time, int mirror, int32_t heading,
                MotionPose* pose, int32_t weight, bool blend)
{
    if (!entry || !entry->data || !cache)
        return;
    const Header h = headerof(entry->data);
    const int32_t shift = frameshift(h);
    const int32_t index = time >> shift;
    // Scales the remainder to 16 bits whatever the frame length. At full rate time 1300 gives
    // index 2, remainder 276 and fraction 276 << 7 = 35328; at half rate it gives index 1 and
    // fraction 276 << 6 = 17664.
    const int32_t fraction = (time & ((1 << shift) - 1)) << (16 - shift);
    motcachereset(cache, entry);
    const uint8_t* frame = motcachefetch(cache, index);
    // At the last frame this is the same frame again, so the motion holds still there. The fetch
    // decodes at most one frame beyond index + 1, so the four-slot ring still holds the frame
    // fetched above and its pointer stays good.
    const uint8_t* next = motcachefetch(cache, clampframe(h, index + 1));
    if (!motinterpolating())
        next = nullptr;
    posepair(pose, next, entry->data, frame, mirror, heading, fraction, weight, blend);
}

}  // namespace

int motcheckdata(const void* bytes, uint32_t size)
{
    const auto* d = static_cast<const uint8_t*>(bytes);
    if (!d || size < MOTION_ROTMASK + 4)
        return 0;
    const Header h = headerof(reinterpret_cast<const MotionData*>(d));
    if (h.frames < 1 || h.values < MOTION_FRAMEVALUES || h.values > MOTION_MAXVALUES)
        return 0;
    // A mask bit beyond the last bone would be counted as channels below but never consumed by the
    // pose loops.
    if ((h.posmask | h.rotmask) >> MOTION_BONES)
        return 0;
    const int channels = h.values - MOTION_FRAMEVALUES;
    // Each position takes 3 values and each rotation 4. One position and 16 rotations need 67
    // channels, so with the nine frame values the count must be 76.
    if (channels != 3 * std::popcount(h.posmask) + 4 * std::popcount(h.rotmask))
        return 0;
    const uint32_t wholesize = 2 + 2 * static_cast<uint32_t>(h.values);
    const bool whole = (h.flags & MOTIONFLAG_WHOLE) != 0;
    uint32_t packedsize = 0;
    // The first frame is stored whole even in packed motions, so a single frame needs no width
    // table.
    if (!whole && h.frames > 1) {
        if (MOTION_WIDTHS + static_cast<uint32_t>(channels) > size)
            return 0;
        bool toowide = false;
        const int32_t bits = widthsum(d + MOTION_WIDTHS, channels, &toowide);
        if (toowide)
            return 0;
        // Difference bits are padded to whole 16-bit words: 33 bits take 3 words, making 2 + 18 +
        // 6 = 26 bytes.
        packedsize = 2 + 2 * MOTION_FRAMEVALUES + 2 * static_cast<uint32_t>((bits + 15) / 16);
    }
    uint32_t at = static_cast<uint32_t>(h.firstframe);
    for (int32_t i = 0; i < h.frames; ++i) {
        // The order matters: size - at is unsigned and would wrap to a huge number if at were
        // already past the end.
        if (at > size || size - at < 2)
            return 0;
        const uint32_t framesize = readle16(d + at);
        if (i == 0 || whole) {
            if (framesize != wholesize)
                return 0;
        } else if (framesize < packedsize) {
            // A packed frame may be longer than its differences need, but not shorter. This
            // minimum also keeps the nine frame values inside every frame and the walk moving
            // forward.
            return 0;
        }
        if (framesize > size - at)
            return 0;
        at += framesize;
    }
    return 1;
}

void motcachereset(MotionFrameCache* cache, const MotionEntry* entry)
{
    const int32_t index = entry ? entry->index : -1;
    const MotionData* data = entry ? entry->data : nullptr;
    // Staying bound to the same motion keeps the decoded frames, so playing forward costs little.
    // The data pointer is compared as well, because an entry can keep its index while its data
    // changes.
    if (cache->motionindex == index && cache->entry == entry && cache->data == data)
        return;
    cache->motionindex = index;
    cache->entry = entry;
    cache->data = data;
    cache->oldest = 0;
    cache->decoded = 0;
    cache->ringstart = 0;
    cache->ringnext = 0;
}

const uint8_t* motcachefetch(MotionFrameCache* cache, int32_t n)
{
    const MotionEntry* entry = cache->entry;
    if (!entry || !entry->data)
        return nullptr;
    if (cache->data != entry->data) {
        // Bound to other data since: what the ring holds belongs to the old.
        cache->data = entry->data;
        cache->decoded = 0;
    }
    const Header h = headerof(entry->data);
    n = clampframe(h, n);
    // The ring holds frames oldest to decoded - 1, with frame n at slot (ringstart + n - oldest) &
    // 3. A hit returns without decoding ahead.
    if (cache->decoded > 0 && n >= cache->oldest && n < cache->decoded)
        return cache->frames[(cache->ringstart + n - cache->oldest) & 3];
    // Differences can only be applied forward, so a frame older than the ring forces a restart
    // from the first frame, the one frame that needs nothing before it.
    if (!(cache->decoded > 0 && n >= cache->decoded)) {
        const uint8_t* first = h.base + h.firstframe;
        cache->stored[0] = cache->frames[0] = first;
        cache->oldest = 0;
        cache->decoded = 1;
        cache->ringstart = 0;
        cache->ringnext = 1;
    }
    const bool whole = (h.flags & MOTIONFLAG_WHOLE) != 0;
    // Runs one frame past n where there is one, so the partner for interpolation is normally ready
    // for the next fetch.
    while (cache->decoded <= n + 1 && cache->decoded < h.frames) {
        const int previous = (cache->ringnext + 3) & 3;
        const uint8_t* stored = cache->stored[previous] + readle16(cache->stored[previous]);
        const int slot = cache->ringnext;
        // With four frames held, the slot about to be filled is the oldest one, so it leaves the
        // range first. Pointers handed out to an unpacked frame in that slot then show the new
        // frame.
        if (cache->decoded - cache->oldest == 4) {
            ++cache->oldest;
            cache->ringstart = (cache->ringstart + 1) & 3;
        }
        if (whole) {
            cache->frames[slot] = stored;
        } else {
            // The previous slot is never the one being written, so the values the differences
            // build on stay intact.
            unpackframe(h, cache->frames[previous], stored, cache->buffers[slot]);
            cache->frames[slot] = cache->buffers[slot];
        }
        cache->stored[slot] = stored;
        cache->ringnext = (slot + 1) & 3;
        ++cache->decoded;
    }
    return cache->frames[(cache->ringstart + n - cache->oldest) & 3];
}

void motdecodepose(MotionPose* pose, int mirror, const MotionData* data, const uint8_t* frame, int32_t heading)
{
    // The frame must be whole or already unpacked, since its channels are read directly; the same
    // holds for the three functions after this one.
    posepair(pose, nullptr, data, frame, mirror, heading, 0, MOTION_ONE, false);
}

void motinterpose(MotionPose* pose, const uint8_t* next, const MotionData* data, const uint8_t* frame, int mirror,
                  int32_t heading, int32_t fraction)
{
    posepair(pose, next, data, frame, mirror, heading, fraction, MOTION_ONE, false);
}

void motblendpose(MotionPose* pose, int mirror, const MotionData* data, const uint8_t* frame, int32_t heading,
                  int32_t weight)
{
    posepair(pose, nullptr, data, frame, mirror, heading, 0, weight, true);
}

void motinterblendpose(MotionPose* pose, const uint8_t* next, const MotionData* data, const uint8_t* frame,
                       int mirror, int32_t heading, int32_t fraction, int32_t weight)
{
    posepair(pose, next, data, frame, mirror, heading, fraction, weight, true);
}

void motnormalisepose(MotionPose* pose)
{
    for (MotionPoseEntry& e : pose->bone) {
        const int64_t s = std::llabs(e.qx) + std::llabs(e.qy) + std::llabs(e.qz) + std::llabs(e.qw);
        // An all-zero rotation has no direction to scale, so it becomes the identity.
        if (s == 0) {
            e.qx = e.qy = e.qz = 0;
            e.qw = MOTION_ONE;
            continue;
        }
        auto sq = [](int32_t c) { return static_cast<uint64_t>(static_cast<int64_t>(c >> 4) * (c >> 4)); };
        const uint64_t n = sq(e.qx) + sq(e.qy) + sq(e.qz) + sq(e.qw);
        // After the >> 4 a length of 1.0 is 4096, whose square is 0x1000000. Squared lengths
        // within about 3.5 percent of that are left as they are.
        if (n >= 0x1000000 - 0x90000 && n <= 0x1000000 + 0x90000)
            continue;
        if (n != 0 && n <= 0xFFFFFFFFu) {
            // The 16 undoes the >> 4. For qw = 131072 alone, n is 1 << 26, the root 8192 and the
            // inverse 32768, which brings qw to 65536.
            const int64_t inverse =
                static_cast<int64_t>((uint64_t(1) << 32) / (static_cast<uint64_t>(intsqrt(uint32_t(n))) * 16));
            e.qx = static_cast<int32_t>((e.qx * inverse) >> 16);
            e.qy = static_cast<int32_t>((e.qy * inverse) >> 16);
            e.qz = static_cast<int32_t>((e.qz * inverse) >> 16);
            e.qw = static_cast<int32_t>((e.qw * inverse) >> 16);
            continue;
        }
        // Components too small to survive the >> 4 take their length
        // unshifted, and sums beyond 32 bits lose 16 bits first; each is then
        // divided by the length itself, so a rotation is never divided by zero
        // nor scaled by a reciprocal too coarse to hold it.
        uint64_t length;
        if (n == 0) {
            // Reached only when all four components lie between 0 and 15, so the sum is small and,
            // as not all are zero, at least 1. A lone qw of 3 has length 3 and becomes 65536.
            const uint64_t m = static_cast<uint64_t>(int64_t(e.qx) * e.qx + int64_t(e.qy) * e.qy +
                                                     int64_t(e.qz) * e.qz + int64_t(e.qw) * e.qw);
            length = intsqrt(static_cast<uint32_t>(m));
        } else {
            length = static_cast<uint64_t>(intsqrt(static_cast<uint32_t>(n >> 16))) * 256 * 16;
        }
        const int64_t l = length ? static_cast<int64_t>(length) : 1;
        e.qx = static_cast<int32_t>(int64_t(e.qx) * 65536 / l);
        e.qy = static_cast<int32_t>(int64_t(e.qy) * 65536 / l);
        e.qz = static_cast<int32_t>(int64_t(e.qz) * 65536 / l);
        e.qw = static_cast<int32_t>(int64_t(e.qw) * 65536 / l);
    }
}

void mottwistpose(MotionPose* pose, int32_t steering)
{
    const struct {
        int bone;
        // These are quaternion half angles about x: bone 1 turns by half the steering and bone 3
        // by all of it. Bone 3 hangs below bone 1 through bone 2, so it also inherits the first
        // turn when the bones are built.
        int32_t turn;
    } twists[2] = {{1, -steering / 4}, {3, -steering / 2}};
    for (const auto& t : twists) {
        int32_t s, c;
        sincostable(t.turn, &s, &c);
        MotionPoseEntry& q = pose->bone[t.bone];
        // The old components are copied first because each one feeds two of the results.
        const int32_t x = q.qx, y = q.qy, z = q.qz, w = q.qw;
        q.qw = static_cast<int32_t>((int64_t(w) * c - int64_t(x) * s) >> 16);
        q.qx = static_cast<int32_t>((int64_t(x) * c + int64_t(w) * s) >> 16);
        q.qy = static_cast<int32_t>((int64_t(y) * c - int64_t(z) * s) >> 16);
        q.qz = static_cast<int32_t>((int64_t(z) * c + int64_t(y) * s) >> 16);
    }
}

void motbonefrompose(BoneMatrix* bone, const BoneMatrix* parent, const MotionPoseEntry* entry)
{
    // Poses of damaged data may hold anything: the sums wrap at 32 bits as
    // stored (the casts are modular) instead of overflowing.
    const int64_t x = entry->qx, y = entry->qy, z = entry->qz, w = entry->qw;
    auto mul = [](int64_t a, int64_t b) { return (a * b) >> 16; };
    const int64_t xx = mul(x, x), yy = mul(y, y), zz = mul(z, z);
    const int64_t xy = mul(x, y), xz = mul(x, z), yz = mul(y, z);
    const int64_t wx = mul(w, x), wy = mul(w, y), wz = mul(w, z);
    auto wrap = [](int64_t v) { return static_cast<int32_t>(v); };
    // This is the usual quaternion matrix, which is a pure rotation only when the quaternion has
    // unit length; nothing is normalised here.
    const FixMatrix3 r = {{{wrap(MOTION_ONE - 2 * yy - 2 * zz), wrap(2 * xy - 2 * wz), wrap(2 * xz + 2 * wy)},
                           {wrap(2 * xy + 2 * wz), wrap(MOTION_ONE - 2 * xx - 2 * zz), wrap(2 * yz - 2 * wx)},
                           {wrap(2 * xz - 2 * wy), wrap(2 * yz + 2 * wx), wrap(MOTION_ONE - 2 * xx - 2 * yy)}}};
    const FixMatrix3& p = parent->rotation;
    const int32_t along[3] = {parent->translation.x, parent->translation.y, parent->translation.z};
    int32_t t[3];
    for (int i = 0; i < 3; ++i) {
        // The offset is multiplied as a row vector by the parent's rotation. One product of two
        // 32-bit values fits 64 signed bits, but three added together may not, hence the unsigned
        // sum.
        const uint64_t sum = static_cast<uint64_t>(int64_t(entry->x) * p.m[0][i]) +
                             static_cast<uint64_t>(int64_t(entry->y) * p.m[1][i]) +
                             static_cast<uint64_t>(int64_t(entry->z) * p.m[2][i]);
        t[i] = wrap((static_cast<int64_t>(sum) >> 16) + along[i]);
    }
    fixmatmul(&r, &p, &bone->rotation);
    bone->translation = MotionVec{t[0], t[1], t[2]};
}

void motbuildbones(BoneMatrix* bones, const MotionPose* pose, const MotionVec* root)
{
    const BoneMatrix origin = {{{{MOTION_ONE, 0, 0}, {0, MOTION_ONE, 0}, {0, 0, MOTION_ONE}}}, *root};
    // Works in one pass because each parent has a lower index than its children, so its matrix is
    // already finished. Bone 0 has no parent and hangs from the given root point.
    for (int b = 0; b < MOTION_BONES; ++b)
        motbonefrompose(&bones[b], MOTION_PARENT[b] < 0 ? &origin : &bones[MOTION_PARENT[b]], &pose->bone[b]);
}

int32_t motgetheadingat(const MotionEntry* entry, int32_t time, int mirror)
{
    if (!entry || !entry->data)
        return 0;
    const Header h = headerof(entry->data);
    // The heading is a frame value, stored unpacked in every frame, so no decoding is needed. It
    // is returned in stored units, and 0 stands for no data.
    const int32_t heading = valueat(storedframe(h, clampframe(h, time >> frameshift(h))), MOTIONVALUE_HEADING);
    return mirror ? -heading : heading;
}

void motgetrootat(const MotionEntry* entry, MotionVec* out, int32_t time, int mirror)
{
    pointat(entry, out, time, mirror, MOTIONVALUE_ROOT);
}

void motgettrackpointat(const MotionEntry* entry, MotionVec* out, int32_t time, int mirror)
{
    pointat(entry, out, time, mirror, MOTIONVALUE_TRACK);
}

int32_t motfindframe(const MotionEntry* entry, int mirror, int whole, int32_t a, int32_t b, int32_t count)
{
    if (!entry || !entry->data)
        return 0;
    const Header h = headerof(entry->data);
    // A whole search leaves out the last frame, which has no successor; a single-frame motion then
    // has no candidates and yields time 0. Otherwise the first count frames are tried.
    const int32_t n = whole ? h.frames - 1 : (h.frames < count ? h.frames : count);
    int32_t best = 0;
    int64_t bestscore = -1;
    const uint8_t* f = h.base + h.firstframe;
    int32_t s0 = valueat(f, MOTIONVALUE_SIDE);
    for (int32_t i = 0; i < n; ++i) {
        // The last frame pairs with itself: there is no frame after it to read.
        const uint8_t* g = i + 1 < h.frames ? f + readle16(f) : f;
        const int32_t s1 = valueat(g, MOTIONVALUE_SIDE);
        const int32_t si = mirror ? -s0 : s0, sn = mirror ? -s1 : s1;
        // The first term compares the step between two frames with the step from a to b, the
        // second the later value with b. For a = 10, b = 20, si = 5 and sn = 18 the score is 3 + 2
        // = 5. Lowest wins, and a tie keeps the earlier frame.
        const int64_t score = std::llabs(int64_t(sn) + a - si - b) + std::llabs(int64_t(sn) - b);
        if (bestscore < 0 || score < bestscore) {
            bestscore = score;
            best = i;
        }
        f = g;
        s0 = s1;
    }
    return best * 512 * ((h.flags & MOTIONFLAG_HALFRATE) ? 2 : 1);
}

void motposeat(const MotionEntry* entry, MotionFrameCache* cache, int32_t time, int mirror, int32_t heading,
               MotionPose* pose)
{
    poseattime(entry, cache, time, mirror, heading, pose, MOTION_ONE, false);
}

void motblendat(const MotionEntry* entry, MotionFrameCache* cache, int32_t time, int mirror, int32_t heading,
                MotionPose* pose, int32_t weight)
{
    poseattime(entry, cache, time, mirror, heading, pose, weight, true);
}

void motbuildskeletonat(const MotionEntry* entry, int mirror, int32_t time, int32_t heading, BoneMatrix* bones,
                        MotionPose* pose, const MotionVec* point)
{
    // A decoder of its own each time: nothing it held could outlive the data.
    MotionFrameCache cache;
    // Marks the decoder as unbound, so that motcachereset sees a difference and sets the ring
    // fields, which are still uninitialised here.
    cache.motionindex = -1;
    cache.entry = nullptr;
    cache.data = nullptr;
    motacquire(entry);
    motposeat(entry, &cache, time, mirror, heading, pose);
    MotionVec now, start;
    motgetrootat(entry, &now, time, mirror);
    motgetrootat(entry, &start, 0, mirror);
    // Moves the point by the root's travel since the start of the motion, in x and z only. The
    // root's y is 0, so height comes from the pose's own bone offsets, not from point.
    const MotionVec root = {point->x + now.x - start.x, 0, point->z + now.z - start.z};
    motbuildbones(bones, pose, &root);
    motrelease(entry);
}

int motgetrestpose(MotionPose* pose)
{
    MotionEntry* entry = motfind("AAAAAA");
    const MotionData* data = motacquire(entry);
    if (!data || !motisloaded(entry)) {
        // The release is made on this path too, pairing with the acquire above.
        motrelease(entry);
        for (MotionPoseEntry& e : pose->bone)
            e = MotionPoseEntry{0, 0, 0, 0, 0, 0, 0, MOTION_ONE};
        return 0;
    }
    // The first frame is stored whole, so it can be decoded in place without a cache. Bones the
    // motion has no channels for keep what the caller's pose held.
    motdecodepose(pose, 0, data, bytesof(data) + readle16(bytesof(data) + MOTION_FIRSTFRAME), 0);
    motrelease(entry);
    return 1;
}
