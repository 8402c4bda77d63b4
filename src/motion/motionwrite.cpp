// Writing stored motions.
#include "motion/motionwrite.h"

#include <bit>

#include "lib/core/bytes.h"

namespace {

// Empties the output before returning false, so a refused motion leaves no half-written bytes; a
// null error just drops the reason.
bool fail(std::string* error, const char* why, std::vector<uint8_t>& out)
{
    out.clear();
    if (error)
        *error = why;
    return false;
}

// Fills the words after the frame's size word, which the caller writes. The vector must already
// reach past them, as nothing here grows it.
void putframevalues(std::vector<uint8_t>& out, size_t at, const MotionKeyFrame& f)
{
    const int16_t values[MOTION_FRAMEVALUES] = {f.tag,     f.heading,  f.side,     f.root[0], f.root[1],
                                                f.root[2], f.track[0], f.track[1], f.track[2]};
    for (int i = 0; i < MOTION_FRAMEVALUES; ++i)
        writele16(&out[at + 2 + 2 * size_t(i)], static_cast<uint16_t>(values[i]));
}

}  // namespace

// The fewest two's complement bits that hold the difference: 0 takes none, -1 takes 1, 1 takes 2,
// 127 and -128 take 8, 128 takes 9.
int motdifferencewidth(int32_t difference)
{
    if (difference == 0)
        return 0;
    int w = 1;
    while (w < 32 && (difference < -(int64_t(1) << (w - 1)) || difference >= (int64_t(1) << (w - 1))))
        ++w;
    return w;
}

// Works in two passes, because the width table stands ahead of the frames: the first finds each
// channel's widest difference, the second packs with it.
bool writemotion(const MotionWriteSpec& recipe, std::vector<uint8_t>& out, std::string* error)
{
    out.clear();
    if (recipe.frames.empty() || recipe.frames.size() > 0xFFFF)
        return fail(error, "a motion holds 1 to 65535 key frames", out);
    if ((recipe.posmask | recipe.rotmask) >> MOTION_BONES)
        return fail(error, "channel masks name bones beyond the 16 of the skeleton", out);
    // Three values per position bit and four per rotation bit: two bones in posmask and one in
    // rotmask make 10 channels.
    const int channels = 3 * std::popcount(recipe.posmask) + 4 * std::popcount(recipe.rotmask);
    const int values = MOTION_FRAMEVALUES + channels;
    if (values > MOTION_MAXVALUES)
        return fail(error, "more than 83 values a frame", out);
    for (const MotionKeyFrame& f : recipe.frames)
        if (f.channels.size() != size_t(channels))
            return fail(error, "a key frame's channel values do not match the masks", out);

    // Widths from the differences between neighbouring frames, taken in 16
    // bits as the reader adds them.
    std::vector<uint8_t> widths(size_t(channels), 0);
    for (size_t i = 1; i < recipe.frames.size(); ++i)
        for (int j = 0; j < channels; ++j) {
            // The wrap keeps widths at 16 or less: from 32767 to -32768 is a difference of 1,
            // stored in 2 bits.
            const auto d = static_cast<int16_t>(recipe.frames[i].channels[size_t(j)] - recipe.frames[i - 1].channels[size_t(j)]);
            const int w = motdifferencewidth(d);
            if (w > widths[size_t(j)])
                widths[size_t(j)] = uint8_t(w);
        }
    int bits = 0;
    for (uint8_t w : widths)
        bits += w;

    // Rounded up to an even offset, so an odd channel count may leave one zero byte after the
    // widths.
    const size_t first = (MOTION_WIDTHS + size_t(channels) + 1) & ~size_t(1);
    out.assign(first, 0);
    writele16(&out[MOTION_FIRSTFRAME], uint16_t(first));
    writele16(&out[MOTION_FRAMECOUNT], uint16_t(recipe.frames.size()));
    writele16(&out[MOTION_EVENT], static_cast<uint16_t>(recipe.event));
    writele16(&out[MOTION_BLENDOUT], static_cast<uint16_t>(recipe.blendout));
    writele16(&out[MOTION_FLAGS], (recipe.halfrate ? MOTIONFLAG_HALFRATE : 0) | (recipe.whole ? MOTIONFLAG_WHOLE : 0));
    writele16(&out[MOTION_VALUES], uint16_t(values));
    writele32(&out[MOTION_POSMASK], recipe.posmask);
    writele32(&out[MOTION_ROTMASK], recipe.rotmask);
    for (int j = 0; j < channels; ++j)
        out[MOTION_WIDTHS + size_t(j)] = widths[size_t(j)];

    for (size_t i = 0; i < recipe.frames.size(); ++i) {
        const MotionKeyFrame& f = recipe.frames[i];
        const size_t at = out.size();
        // The first frame has no neighbour to differ from, so it is stored whole even in a packed
        // motion.
        if (i == 0 || recipe.whole) {
            const size_t size = 2 + 2 * size_t(values);
            out.resize(at + size, 0);
            writele16(&out[at], uint16_t(size));
            putframevalues(out, at, f);
            for (int j = 0; j < channels; ++j)
                writele16(&out[at + 20 + 2 * size_t(j)], static_cast<uint16_t>(f.channels[size_t(j)]));
            continue;
        }
        // Differences packed from the top bit of each 16-bit word down.
        const size_t words = size_t(bits + 15) / 16;
        // The size word and nine frame values take 20 bytes. If no channel ever changes, words is
        // 0 and the frame ends there.
        const size_t size = 20 + 2 * words;
        out.resize(at + size, 0);
        writele16(&out[at], uint16_t(size));
        putframevalues(out, at, f);
        std::vector<uint16_t> stream(words, 0);
        int position = 0;
        for (int j = 0; j < channels; ++j) {
            const int w = widths[size_t(j)];
            if (w == 0)
                continue;
            // Widening keeps the sign's low bits: -3 in a width of 3 goes out as 101.
            const auto d = static_cast<uint32_t>(
                static_cast<int16_t>(f.channels[size_t(j)] - recipe.frames[i - 1].channels[size_t(j)]));
            // A value may straddle words: 5 bits from position 14 put two at the bottom of word 0
            // and three at the top of word 1.
            for (int k = w - 1; k >= 0; --k, ++position)
                if ((d >> k) & 1)
                    stream[size_t(position) / 16] |= uint16_t(0x8000u >> (position % 16));
        }
        for (size_t k = 0; k < words; ++k)
            writele16(&out[at + 20 + 2 * k], stream[k]);
    }
    return true;
}
