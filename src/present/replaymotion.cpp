// Packing a motion state into 16 bytes and rebuilding a pose from them.
//
// w0: bit 0 mirrored, bits 1-7 blend weight of the second motion in 1/32
//     (32 when there is none), bits 8-19 motion index, bits 20-31 time >> 8;
// w1: bits 0-13 heading, bits 14-15 kind (1 one motion in w0/w1, 2 two
//     motions with the older in w2/w3, 0 one motion in w2/w3, 3 read as 2),
//     bits 16-31 the newer motion's key-frame tag;
// w2: the second motion laid out as w0; w3: bits 0-13 its heading, bits
//     16-31 the steering.
#include "present/replaymotion.h"

#include <algorithm>

namespace {

constexpr int32_t ONE = 0x10000;

int32_t signedfield(uint32_t word, int shift, int bits)
{
    uint32_t v = (word >> shift) & ((1u << bits) - 1);
    uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>(v ^ sign) - static_cast<int32_t>(sign);
}

int32_t mul16(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b + 0x8000) >> 16);
}

uint32_t motionword(const MotionState* s, uint32_t weightfield)
{
    uint32_t mirror = (s->options & MOTOPT_MIRROR) ? 1u : 0u;
    uint32_t index = s->motion ? static_cast<uint32_t>(s->motion->index) : 0u;
    return mirror | (weightfield & 0x7F) << 1 | (index & 0xFFF) << 8 |
           (static_cast<uint32_t>(s->time >> 8) & 0xFFF) << 20;
}

struct Unpacked {
    const MotionEntry* entry;
    int32_t time;
    int mirror;
    int32_t heading;
};

Unpacked readmotion(uint32_t word, uint32_t headingword)
{
    return {motgetentry(signedfield(word, 8, 12)), signedfield(word, 20, 12) * 256,
            static_cast<int>(word & 1), signedfield(headingword, 0, 14)};
}

}  // namespace

void motpackstate(MotionReplayRecord* record, const MotionState* state)
{
    MotionState* s = const_cast<MotionState*>(state);
    uint32_t tag = static_cast<uint32_t>(motgetframetag(s)) & 0xFFFF;
    uint32_t heading = static_cast<uint32_t>(state->heading) & 0x3FFF;
    const MotionState* o = state->older;
    if (!o) {
        record->w[0] = motionword(state, 32);
        record->w[1] = heading | 1u << 14 | tag << 16;
        record->w[2] = 0;
        record->w[3] = static_cast<uint32_t>(state->steering) << 16;
        return;
    }
    int32_t rest = ONE - state->weight;
    uint32_t b = static_cast<uint32_t>(mul16(rest, o->weight) >> 11) & 0x7F;
    int32_t steering = state->steering + mul16(o->steering - state->steering, rest);
    record->w[0] = motionword(state, b);
    record->w[1] = heading | 2u << 14 | tag << 16;
    record->w[2] = motionword(o, b);
    record->w[3] = (static_cast<uint32_t>(o->heading) & 0x3FFF) | static_cast<uint32_t>(steering) << 16;
}

MotionFrameCache* motgetscratch(int32_t figure, int32_t k)
{
    figure = std::clamp(figure, 0, REPLAY_FIGURES - 1);
    k = std::clamp(k, 0, 1);
    MotionState* s = motgetstate(2 * figure + k);
    if (!s)
        return nullptr;
    s->computed = 0;
    s->frameindex = -1;
    return &s->cache;
}

int32_t motunpackstate(const MotionReplayRecord* record, MotionPose* pose, int32_t figure)
{
    const uint32_t* w = record->w;
    uint32_t kind = (w[1] >> 14) & 3;
    MotionFrameCache* first = motgetscratch(figure, 0);
    Unpacked m = kind == 0 ? readmotion(w[2], w[3]) : readmotion(w[0], w[1]);
    if (m.entry && first) {
        motacquire(m.entry);
        motposeat(m.entry, first, m.time, m.mirror, m.heading, pose);
        if (kind >= 2) {
            MotionFrameCache* second = motgetscratch(figure, 1);
            Unpacked o = readmotion(w[2], w[3]);
            if (o.entry && second) {
                int32_t weight = signedfield(w[0], 1, 7) * 2048;
                motblendat(o.entry, second, o.time, o.mirror, o.heading, pose, weight);
            }
            motnormalisepose(pose);
        }
        motrelease(m.entry);
    }
    int32_t steering = signedfield(w[3], 16, 16);
    if (steering != 0)
        mottwistpose(pose, steering);
    return signedfield(w[1], 16, 16);
}
