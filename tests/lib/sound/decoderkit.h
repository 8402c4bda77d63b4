// Running decoders by hand, and a streamer's feed that hands out chunks a
// test has queued.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "lib/sound/decoders.h"

struct DecoderRun {
    alignas(16) uint8_t state[DECODER_STATE_SIZE];
    DecodeFn decode = nullptr;
    PositionFn position = nullptr;
    int channels;

    DecoderRun(DecoderInitFn init, const uint8_t* data, size_t bytes, int frames, int channels = 1, int loopstart = 0,
               int loopend = 0)
        : channels(channels)
    {
        init(state, data, static_cast<int>(bytes), frames, loopstart, loopend, &decode, &position);
    }
    // `frames` frames into out (resized); the decoder's result.
    int get(int frames, std::vector<float>* out)
    {
        out->assign(static_cast<size_t>(frames * channels), -12345.0f);
        return decode(state, frames, out->data());
    }
    std::vector<float> take(int frames)
    {
        std::vector<float> out;
        get(frames, &out);
        return out;
    }
};

// Chunks for the streamed decoders: each is handed out once, in order; when
// none is left the feed gives the null chunk (end of stream).
struct FakeFeed {
    struct Chunk {
        std::vector<uint8_t> data;
        int frames;
        int result;   // 0 play, 1 silence
    };
    static inline std::deque<Chunk> chunks;
    static inline std::vector<uint8_t> current;
    static inline int calls;

    static int feed(const uint8_t** data, int* frames, int* bytes)
    {
        ++calls;
        if (chunks.empty()) {
            *data = nullptr;
            return 0;
        }
        // Exact-size copy: a read past the chunk is caught by the sanitiser.
        current = std::vector<uint8_t>(chunks.front().data.begin(), chunks.front().data.end());
        const Chunk c = chunks.front();
        chunks.pop_front();
        *data = current.empty() ? reinterpret_cast<const uint8_t*>("") : current.data();
        *frames = c.frames;
        *bytes = static_cast<int>(current.size());
        return c.result;
    }
    static void start()
    {
        chunks.clear();
        calls = 0;
        iSNDsetstreamfeed(feed);
    }
    static void stop() { iSNDsetstreamfeed(nullptr); }
};
