// PCM and ADPCM decoders, and the streamer's feed (see decoders.h).
#include "lib/sound/decoders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "lib/core/bytes.h"

namespace {

// Turns sample data into float frames for mixer voices, PCM by widening the samples and ADPCM by
// adding a filtered history to each nibble's step. An initialiser builds a decoder's state in the
// caller's buffer and hands back the decode function, which is then called with that state for
// each request. ADPCM is decoded in whole blocks, so frames a request has no room for wait in a
// Carry that the next request empties first. Streamed decoders fetch their chunks through
// iSNDstreamnext, which asks the one feed installed here.
StreamFeedFn streamfeed;

// The loop end names the loop's last frame. A patch whose loop end lies past
// its data is damaged: its loop ends at the last frame instead, and the log
// says so, so that its bank can be mended.
int loopendwithin(int loopend, int count)
{
    // Frames are numbered from 0, so 100 frames allow a loop end of 99 at most. With no frames at
    // all the limit is 0, not -1, so the callers deal with empty data themselves.
    const int last = std::max(count - 1, 0);
    if (loopend <= last)
        return loopend;
    std::fprintf(stderr, "iSNDdecoderinit - LOOP END %i LIES PAST THE LAST FRAME %i. THE LOOP ENDS THERE.\n", loopend,
                 last);
    return last;
}

void zeros(float* out, int floats)
{
    // The test keeps a negative count from turning into a huge size_t.
    if (floats > 0)
        std::memset(out, 0, static_cast<size_t>(floats) * sizeof(float));
}

// ---- PCM -----------------------------------------------------------------------------

template <int FORMAT>
struct Pcm {
    // For 16-bit stereo this gives 2 channels and 4 bytes a frame, for 8-bit mono 1 and 1.
    static constexpr int CHANNELS = (FORMAT == SND_FORMAT_8STEREO || FORMAT == SND_FORMAT_16STEREO) ? 2 : 1;
    static constexpr bool WIDE = FORMAT == SND_FORMAT_16MONO || FORMAT == SND_FORMAT_16STEREO;
    static constexpr int FRAMEBYTES = CHANNELS * (WIDE ? 2 : 1);

    // Both widths come out in 16-bit units. 8-bit data is signed, so the byte 0x80 is -128 and
    // becomes -32768.
    static void convert(const uint8_t* data, int frames, float* out)
    {
        const int n = frames * CHANNELS;
        if constexpr (WIDE) {
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<float>(static_cast<int16_t>(readle16(data + 2 * i)));
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<float>(static_cast<int8_t>(data[i])) * 256.0f;
        }
    }

    // A frame cut short at the end of the data is dropped: 10 bytes of 16-bit stereo hold 2
    // frames. Negative counts give 0.
    static int framesin(int frames, int bytes) { return std::clamp(frames, 0, std::max(bytes, 0) / FRAMEBYTES); }

    // The data is pointed to, not copied, so it must outlive the voice. count is already cut to
    // what the data holds.
    struct OneShot {
        const uint8_t* data;
        int position, count;
    };
    // The end is reported only when a request starts with nothing left. With 100 frames and
    // requests of 64, the first call gives 64 frames, the second 36 and 28 zeros, and the third
    // returns -1.
    static int oneshotdecode(void* state, int frames, float* out)
    {
        OneShot* s = static_cast<OneShot*>(state);
        if (s->position >= s->count)
            return -1;
        const int take = std::min(frames, s->count - s->position);
        convert(s->data + s->position * FRAMEBYTES, take, out);
        zeros(out + take * CHANNELS, (frames - take) * CHANNELS);
        s->position += take;
        return 0;
    }
    static int oneshotposition(const void* state) { return static_cast<const OneShot*>(state)->position; }
    static int oneshot(void* state, const uint8_t* data, int bytes, int frames, int, int, DecodeFn* decode,
                       PositionFn* position)
    {
        // The state is built in place in the caller's buffer. It holds only plain values, so it
        // needs no destructor call when the voice drops it.
        new (state) OneShot{data, 0, framesin(frames, bytes)};
        *decode = oneshotdecode;
        *position = oneshotposition;
        return sizeof(OneShot);
    }

    // position stays within 0 to loopend between pieces. A negative loopend marks a sound with
    // nothing to play.
    struct Looped {
        const uint8_t* data;
        int position, loopstart, loopend;
    };
    // Copies runs up to and including the loop end, then jumps to the loop start. With a loop from
    // 2 to 5, position 4 and a request for 6 frames, it copies frames 4 to 5 and then 2 to 5.
    static int loopeddecode(void* state, int frames, float* out)
    {
        Looped* s = static_cast<Looped*>(state);
        // Without this return an end of -1 would give pieces of 0 frames, and the loop below would
        // never finish.
        if (s->loopend < 0)
            return -1;
        while (frames > 0) {
            const int piece = std::min(frames, s->loopend - s->position + 1);
            convert(s->data + s->position * FRAMEBYTES, piece, out);
            out += piece * CHANNELS;
            frames -= piece;
            s->position += piece;
            if (s->position > s->loopend)
                s->position = s->loopstart;
        }
        return 0;
    }
    static int looped(void* state, const uint8_t* data, int bytes, int frames, int loopstart, int loopend,
                      DecodeFn* decode, PositionFn* position)
    {
        const int count = framesin(frames, bytes);
        const int end = count > 0 ? loopendwithin(loopend, count) : -1;
        // Holding the start at or below the end keeps at least one frame in the loop. Playing
        // begins at frame 0, so whatever lies before the loop start is heard once.
        new (state) Looped{data, 0, std::clamp(loopstart, 0, std::max(end, 0)), end};
        *decode = loopeddecode;
        *position = nullptr;
        return sizeof(Looped);
    }

    // frames and position belong to the current chunk only. ended is set by a null chunk and makes
    // later requests return -1.
    struct Streamed {
        const uint8_t* chunk;
        int frames, position;
        bool ended;
    };
    // Plays across chunk borders within one request. When the feed has nothing to play, the rest
    // of the request is zeroed and the call still returns 0.
    static int streameddecode(void* state, int frames, float* out)
    {
        Streamed* s = static_cast<Streamed*>(state);
        if (s->ended)
            return -1;
        while (frames > 0) {
            if (s->position >= s->frames) {
                const uint8_t* data;
                int count, bytes;
                const int result = iSNDstreamnext(&data, &count, &bytes);
                // Clearing both before the tests means that each break below leaves no current
                // chunk, so the next request asks the feed again.
                s->frames = s->position = 0;
                if (!data) {
                    s->ended = true;
                    break;
                }
                // A chunk reported as silence is not read: the rest of this request becomes zeros.
                if (result != 0)
                    break;
                s->chunk = data;
                s->frames = framesin(count, bytes);
                // Leaving here, instead of asking again at once, keeps a feed that hands out empty
                // chunks from holding the mixer in this loop.
                if (s->frames == 0)
                    break;
            }
            const int take = std::min(frames, s->frames - s->position);
            convert(s->chunk + s->position * FRAMEBYTES, take, out);
            out += take * CHANNELS;
            frames -= take;
            s->position += take;
        }
        zeros(out, frames * CHANNELS);
        return 0;
    }
    static int streamed(void* state, const uint8_t*, int, int, int, int, DecodeFn* decode, PositionFn* position)
    {
        // position equals frames, so the first request fetches a chunk.
        new (state) Streamed{nullptr, 0, 0, false};
        *decode = streameddecode;
        *position = nullptr;
        return sizeof(Streamed);
    }
};

// which is 0 for one-shot, 1 for looped and anything else for streamed. A format that is not
// exactly one of the four bits gives null, which the caller has to check before calling.
DecoderInitFn byformat(int format, int which)
{
    switch (format) {
    case SND_FORMAT_8MONO:
        return which == 0 ? Pcm<1>::oneshot : which == 1 ? Pcm<1>::looped : Pcm<1>::streamed;
    case SND_FORMAT_8STEREO:
        return which == 0 ? Pcm<2>::oneshot : which == 1 ? Pcm<2>::looped : Pcm<2>::streamed;
    case SND_FORMAT_16MONO:
        return which == 0 ? Pcm<4>::oneshot : which == 1 ? Pcm<4>::looped : Pcm<4>::streamed;
    case SND_FORMAT_16STEREO:
        return which == 0 ? Pcm<8>::oneshot : which == 1 ? Pcm<8>::looped : Pcm<8>::streamed;
    default:
        return nullptr;
    }
}

// ---- ADPCM ---------------------------------------------------------------------------

const float K0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
// Filter 0 ignores the history and filter 1 uses only the newer sample, as its second factor is 0.
// Filters 2 and 3 use both.
const float K1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};

// (n << 12) >> s for every shift and nibble, built once.
struct StepTable {
    // (n ^ 8) - 8 extends the nibble's sign: 15 becomes -1 and 7 stays 7. So step[12][15] is -4096
    // >> 12 = -1, and step[0][7] is 28672.
    float step[13][16];
    StepTable()
    {
        for (int s = 0; s < 13; ++s)
            for (int n = 0; n < 16; ++n)
                step[s][n] = static_cast<float>((((n ^ 8) - 8) * 4096) >> s);
    }
};
const StepTable STEPS;

int blockbytes(int channels)
{
    return channels == 2 ? ADPCM_STEREO_BLOCK : ADPCM_MONO_BLOCK;
}

// Frames the data holds in whole blocks, at most `frames`.
int adpcmframesin(int frames, int bytes, int channels)
{
    // Data after the last whole block is ignored: 40 bytes of mono hold two blocks of 15, so at
    // most 56 frames.
    return std::clamp(frames, 0, (std::max(bytes, 0) / blockbytes(channels)) * ADPCM_BLOCK_FRAMES);
}

// Frames a previous request decoded and did not take.
struct Carry {
    // Both count frames, not floats: start is the next frame to hand out and count is how many
    // remain.
    int count = 0, start = 0;
    float frames[ADPCM_BLOCK_FRAMES * 2];

    // Copies what it can into out; returns the frames taken.
    int take(float*& out, int wanted, int channels)
    {
        // Moves the caller's out pointer on through the reference, but the caller has to subtract
        // the returned frames from its own request.
        const int n = std::min(count, wanted);
        std::memcpy(out, frames + start * channels, static_cast<size_t>(n * channels) * sizeof(float));
        out += n * channels;
        start += n;
        count -= n;
        return n;
    }
};

// blockpos runs ahead of delivered while the carry holds frames. The position function therefore
// reports delivered, which is what the mixer has really been given.
struct AdpcmOneShot {
    const uint8_t* data;
    int count, channels;
    int blockpos;    // first frame of the next block to decode
    int delivered;   // frames handed out
    AdpcmHistory history[2];
    Carry carry;
};

// Takes 40 mono frames in requests of 30 like this: the first block goes straight out, the second
// leaves 12 frames in the carry and 2 of them are taken. The next request gets the other 10 and 20
// zeros, and the one after that returns -1.
int adpcmoneshotdecode(void* state, int frames, float* out)
{
    AdpcmOneShot* s = static_cast<AdpcmOneShot*>(state);
    if (s->delivered >= s->count)
        return -1;
    const int c = s->channels;
    while (frames > 0) {
        // The carry holds frames from before blockpos, so it has to be emptied before another
        // block is decoded, or the sound would come out of order.
        if (s->carry.count > 0) {
            const int n = s->carry.take(out, frames, c);
            frames -= n;
            s->delivered += n;
            continue;
        }
        if (s->blockpos >= s->count)
            break;
        const uint8_t* block = s->data + (s->blockpos / ADPCM_BLOCK_FRAMES) * blockbytes(c);
        const int valid = std::min(ADPCM_BLOCK_FRAMES, s->count - s->blockpos);
        // A block always decodes to 28 frames. It may go to the output only if the request has
        // room for all of them and none is padding past the end of the sound.
        if (frames >= ADPCM_BLOCK_FRAMES && valid == ADPCM_BLOCK_FRAMES) {
            // A whole block goes straight to the output.
            adpcmdecodeblock(block, c, s->history, out);
            out += ADPCM_BLOCK_FRAMES * c;
            frames -= ADPCM_BLOCK_FRAMES;
            s->delivered += ADPCM_BLOCK_FRAMES;
        } else {
            adpcmdecodeblock(block, c, s->history, s->carry.frames);
            s->carry.count = valid;
            s->carry.start = 0;
        }
        s->blockpos += ADPCM_BLOCK_FRAMES;
    }
    zeros(out, frames * c);
    return 0;
}

int adpcmposition(const void* state)
{
    return static_cast<const AdpcmOneShot*>(state)->delivered;
}

int adpcmoneshot(int channels, void* state, const uint8_t* data, int bytes, int frames, DecodeFn* decode,
                 PositionFn* position)
{
    // Both positions, the carry count and the filter history start at zero, as the first block
    // expects no earlier samples.
    AdpcmOneShot* s = new (state) AdpcmOneShot{};
    s->data = data;
    s->count = adpcmframesin(frames, bytes, channels);
    s->channels = channels;
    *decode = adpcmoneshotdecode;
    *position = adpcmposition;
    return sizeof(AdpcmOneShot);
}

// Every pass through the loop decodes the loop-start block from the history
// the first pass had before it, so the passes are identical.
struct AdpcmLooped {
    const uint8_t* data;
    int count, channels;
    // loopblock is the first frame of the block that holds loopstart, since decoding can begin
    // only at a block's start.
    int loopstart, loopend, loopblock;
    int blockpos;
    bool laterpass;
    AdpcmHistory history[2], loophistory[2];
    Carry carry;
};

// Each block passes through the carry, trimmed to the frames that are due. With a loop from 30 to
// 60, the first pass plays 0 to 60. Later passes decode from block 28, skip its first 2 frames,
// and take 5 frames from block 56.
int adpcmloopeddecode(void* state, int frames, float* out)
{
    AdpcmLooped* s = static_cast<AdpcmLooped*>(state);
    // Tested here because the loop points of an empty sound are set to 0 and would otherwise lead
    // to reading a block that is not there.
    if (s->count <= 0)
        return -1;
    const int c = s->channels;
    float block[ADPCM_BLOCK_FRAMES * 2];
    while (frames > 0) {
        if (s->carry.count > 0) {
            frames -= s->carry.take(out, frames, c);
            continue;
        }
        const int b = s->blockpos;
        // The copy must be made before the decode below, which moves the history on. Later passes
        // leave it alone.
        if (b == s->loopblock && !s->laterpass)
            std::copy(s->history, s->history + 2, s->loophistory);
        adpcmdecodeblock(s->data + (b / ADPCM_BLOCK_FRAMES) * blockbytes(c), c, s->history, block);
        const int first = (s->laterpass && b == s->loopblock) ? s->loopstart - b : 0;
        const int last = std::min(ADPCM_BLOCK_FRAMES - 1, s->loopend - b);
        // loopstart never exceeds loopend, so at least one frame is copied and each turn of the
        // loop makes progress.
        std::memcpy(s->carry.frames, block + first * c, static_cast<size_t>((last - first + 1) * c) * sizeof(float));
        s->carry.count = last - first + 1;
        s->carry.start = 0;
        if (b + ADPCM_BLOCK_FRAMES - 1 >= s->loopend) {
            // The filter feeds on earlier samples. Without the saved history, the loop-start block
            // would be decoded from the samples at the loop's end and sound different.
            std::copy(s->loophistory, s->loophistory + 2, s->history);
            s->blockpos = s->loopblock;
            s->laterpass = true;
        } else {
            s->blockpos += ADPCM_BLOCK_FRAMES;
        }
    }
    return 0;
}

int adpcmlooped(int channels, void* state, const uint8_t* data, int bytes, int frames, int loopstart, int loopend,
                DecodeFn* decode, PositionFn* position)
{
    AdpcmLooped* s = new (state) AdpcmLooped{};
    s->data = data;
    s->count = adpcmframesin(frames, bytes, channels);
    s->channels = channels;
    // A negative loop end is raised to 0, so the loop keeps at least one frame.
    s->loopend = std::max(loopendwithin(loopend, s->count), 0);
    s->loopstart = std::clamp(loopstart, 0, s->loopend);
    // Rounds down to a block border: a loop start of 30 gives 30 - 2 = 28.
    s->loopblock = s->loopstart - s->loopstart % ADPCM_BLOCK_FRAMES;
    *decode = adpcmloopeddecode;
    *position = nullptr;
    return sizeof(AdpcmLooped);
}

// position is the first frame of the chunk's next block, and it is the carry that tracks frames
// not yet handed out.
struct AdpcmStreamed {
    const uint8_t* blocks;
    int frames, position, channels;
    bool ended;
    AdpcmHistory history[2];
    Carry carry;
};

// Takes its filter history afresh from the head of each chunk, so a chunk decodes correctly even
// when the one before it was lost or replaced. Within a chunk the history runs on from block to
// block.
int adpcmstreameddecode(void* state, int frames, float* out)
{
    AdpcmStreamed* s = static_cast<AdpcmStreamed*>(state);
    if (s->ended)
        return -1;
    const int c = s->channels;
    while (frames > 0) {
        if (s->carry.count > 0) {
            frames -= s->carry.take(out, frames, c);
            continue;
        }
        if (s->position >= s->frames) {
            // The feed's answer does not matter here: a chunk it has cleared
            // to silence decodes like any other.
            const uint8_t* data;
            int count, bytes;
            iSNDstreamnext(&data, &count, &bytes);
            s->frames = s->position = 0;
            if (!data) {
                s->ended = true;
                break;
            }
            // A chunk too short to hold its history gives silence for the rest of this request. No
            // chunk is current then, so the next request asks for another.
            if (bytes < ADPCM_CHUNK_HISTORY)
                break;
            // The chunk starts with the two previous samples of each side,
            // the newer first; a mono chunk has the right side too.
            for (int ch = 0; ch < 2; ++ch) {
                s->history[ch].previous = static_cast<float>(static_cast<int16_t>(readle16(data + 4 * ch)));
                s->history[ch].older = static_cast<float>(static_cast<int16_t>(readle16(data + 4 * ch + 2)));
            }
            s->blocks = data + ADPCM_CHUNK_HISTORY;
            // The history bytes are taken off first, so that only the bytes of real blocks count
            // towards the frames.
            s->frames = adpcmframesin(count, bytes - ADPCM_CHUNK_HISTORY, c);
            if (s->frames == 0)
                break;
        }
        adpcmdecodeblock(s->blocks + (s->position / ADPCM_BLOCK_FRAMES) * blockbytes(c), c, s->history,
                         s->carry.frames);
        s->carry.count = std::min(ADPCM_BLOCK_FRAMES, s->frames - s->position);
        s->carry.start = 0;
        // Moves on by a whole block even when the last one is partly used. position may then pass
        // frames, which the >= test above allows for.
        s->position += ADPCM_BLOCK_FRAMES;
    }
    zeros(out, frames * c);
    return 0;
}

int adpcmstreamed(int channels, void* state, DecodeFn* decode, PositionFn* position)
{
    AdpcmStreamed* s = new (state) AdpcmStreamed{};
    s->channels = channels;
    *decode = adpcmstreameddecode;
    *position = nullptr;
    return sizeof(AdpcmStreamed);
}

// The initialisers write their state into the voice's buffer without checking its size, so a
// struct that outgrows it has to be caught at compile time.
static_assert(sizeof(AdpcmLooped) <= DECODER_STATE_SIZE && sizeof(AdpcmStreamed) <= DECODER_STATE_SIZE);

}  // namespace

void iSNDsetstreamfeed(StreamFeedFn f)
{
    streamfeed = f;
}

// The outputs are cleared before the feed is asked, so with no feed installed the caller sees a
// null chunk. The 0 returned then does not mean there is data: callers must test the pointer
// first.
int iSNDstreamnext(const uint8_t** data, int* frames, int* bytes)
{
    *data = nullptr;
    *frames = *bytes = 0;
    return streamfeed ? streamfeed(data, frames, bytes) : 0;
}

DecoderInitFn pcmoneshot(int format)
{
    return byformat(format, 0);
}

DecoderInitFn pcmlooped(int format)
{
    return byformat(format, 1);
}

DecoderInitFn pcmstreamed(int format)
{
    return byformat(format, 2);
}

// The result is not clipped to 16 bits, and the unclipped value enters the history. With filter 1,
// shift 12, nibble 1 and a previous sample of 16, it is 1 + 0.9375 * 16 = 16.
float adpcmsample(int nibble, int filter, int shift, AdpcmHistory* history)
{
    if (filter < 0 || filter > 3)
        filter = 0;
    // A block's shift field has four bits, so 13 to 15 can turn up in the data although the table
    // ends at 12.
    if (shift < 0 || shift > 12)
        shift = 12;
    const float v = STEPS.step[shift][nibble & 15] + K0[filter] * history->previous + K1[filter] * history->older;
    history->older = history->previous;
    history->previous = v;
    return v;
}

// The history is read and moved on, so blocks must be decoded in order. Stereo needs two history
// entries and mono one, and out needs room for 28 frames per channel.
void adpcmdecodeblock(const uint8_t* block, int channels, AdpcmHistory* history, float* out)
{
    if (channels == 2) {
        // In stereo the left side has the high nibble throughout: byte 0 holds the two filters,
        // byte 1 the two shifts, and each of the 28 bytes after them one frame.
        const int fl = block[0] >> 4, fr = block[0] & 15;
        const int sl = block[1] >> 4, sr = block[1] & 15;
        for (int i = 0; i < ADPCM_BLOCK_FRAMES; ++i) {
            const uint8_t b = block[2 + i];
            out[2 * i] = adpcmsample(b >> 4, fl, sl, &history[0]);
            out[2 * i + 1] = adpcmsample(b & 15, fr, sr, &history[1]);
        }
        return;
    }
    // In mono one byte holds filter and shift, and 14 bytes hold two frames each.
    const int f = block[0] >> 4, s = block[0] & 15;
    for (int i = 0; i < ADPCM_BLOCK_FRAMES; ++i) {
        const uint8_t b = block[1 + i / 2];
        // The high nibble comes first: frames 0 and 1 both come from block[1].
        out[i] = adpcmsample((i & 1) ? (b & 15) : (b >> 4), f, s, history);
    }
}

// DecoderInitFn has no channel count, so this function and those after it each fix one and pass
// the rest on.
int adpcmoneshotmono(void* st, const uint8_t* d, int b, int f, int, int, DecodeFn* dec, PositionFn* pos)
{
    return adpcmoneshot(1, st, d, b, f, dec, pos);
}

int adpcmoneshotstereo(void* st, const uint8_t* d, int b, int f, int, int, DecodeFn* dec, PositionFn* pos)
{
    return adpcmoneshot(2, st, d, b, f, dec, pos);
}

int adpcmloopedmono(void* st, const uint8_t* d, int b, int f, int ls, int le, DecodeFn* dec, PositionFn* pos)
{
    return adpcmlooped(1, st, d, b, f, ls, le, dec, pos);
}

int adpcmloopedstereo(void* st, const uint8_t* d, int b, int f, int ls, int le, DecodeFn* dec, PositionFn* pos)
{
    return adpcmlooped(2, st, d, b, f, ls, le, dec, pos);
}

int adpcmstreamedmono(void* st, const uint8_t*, int, int, int, int, DecodeFn* dec, PositionFn* pos)
{
    return adpcmstreamed(1, st, dec, pos);
}

int adpcmstreamedstereo(void* st, const uint8_t*, int, int, int, int, DecodeFn* dec, PositionFn* pos)
{
    return adpcmstreamed(2, st, dec, pos);
}
