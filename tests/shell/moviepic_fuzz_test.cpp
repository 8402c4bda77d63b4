// Picture chunks come from the CD as they are: any byte string that the stream
// hands out as a picture chunk must either decode or be refused, without a
// byte read or written out of bounds, and a refused chunk leaves the picture
// as it was. A time-bounded mutation run over chunks our encoder wrote
// (VAROVM_FUZZ_SECONDS sets the time, default 2; VAROVM_FUZZ_SEED the
// generator); under the sanitised build every access is checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "os/envnumber.h"
#include "shell/moviepic.h"
#include "shell/moviewrite.h"
#include "lib/core/threads.h"

namespace {

constexpr int PICTUREW = 32, PICTUREH = 32;

std::vector<uint8_t> seedpicture(int q, int pattern)
{
    std::vector<uint8_t> rgb(PICTUREW * PICTUREH * 3);
    for (int y = 0; y < PICTUREH; y++)
        for (int x = 0; x < PICTUREW; x++) {
            uint8_t* p = &rgb[(y * PICTUREW + x) * 3];
            p[0] = static_cast<uint8_t>(pattern == 0 ? x * 8 : (x ^ y) * 8);
            p[1] = static_cast<uint8_t>(pattern == 0 ? y * 8 : (x * y) & 0xFF);
            p[2] = static_cast<uint8_t>(pattern == 0 ? 128 : (x + y) * 4);
        }
    std::vector<uint8_t> chunk;
    putmoviepicture(chunk, rgb.data(), PICTUREW, PICTUREH, q);
    return chunk;
}

std::vector<uint32_t> picturenow()
{
    int w = 0, h = 0;
    const uint32_t* p = getmoviepicture(&w, &h);
    return std::vector<uint32_t>(p, p + static_cast<size_t>(w) * static_cast<size_t>(h) / 2);
}

// One input: as the stream hands it out, in a block of exactly its size with
// its size field saying so.
const char* tryone(std::vector<uint8_t> bytes, long* decoded = nullptr)
{
    if (bytes.size() < STREAMCHUNK_HEADER)
        bytes.resize(STREAMCHUNK_HEADER);
    writele32(bytes.data() + 4, static_cast<uint32_t>(bytes.size()));
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const std::vector<uint32_t> before = picturenow();
    const int result = decodepicture(reinterpret_cast<const StreamChunkHeader*>(exact.get()));
    if (result != 0 && result != 1)
        return "decodepicture answered neither 0 nor 1";
    if (result == 0 && picturenow() != before)
        return "a refused chunk changed the picture";
    if (decoded)
        *decoded += result;
    return nullptr;
}

}  // namespace

TEST(MoviePictureFuzz, AnyChunkDecodesOrIsRefusedLeavingThePicture)
{
    initthreads();
    if (!getmemclass(0)) {
        ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
    }
    setmovieclass(0);
    ASSERT_EQ(allocmovieframes(PICTUREW, PICTUREH), 1);

    std::vector<std::vector<uint8_t>> seeds;
    for (int q : {1, 4, 31})
        for (int pattern : {0, 1})
            seeds.push_back(seedpicture(q, pattern));
    for (const auto& s : seeds)
        ASSERT_EQ(tryone(s), nullptr);

    std::mt19937 random(static_cast<uint32_t>(envnumber("VAROVM_FUZZ_SEED", 1)));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(envnumber("VAROVM_FUZZ_SECONDS", 2));
    long runs = 0, decoded = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::vector<uint8_t> input = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; e++) {
            const size_t at = random() % input.size();
            switch (random() % 5) {
            case 0: input[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: input[at] = static_cast<uint8_t>(random()); break;
            case 2: input.resize(at + 1); break;                                           // cut short
            case 3: input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
            default:                                                                        // a header field
                if (input.size() >= PICTURECHUNK_HEADER)
                    input[8 + random() % (PICTURECHUNK_HEADER - 8)] = static_cast<uint8_t>(random());
            }
        }
        const char* broke = tryone(input, &decoded);
        ASSERT_EQ(broke, nullptr) << "after " << runs << " runs";
        runs++;
    }
    freemovieframes();
    RecordProperty("runs", static_cast<int>(runs));
    RecordProperty("decoded", static_cast<int>(decoded));
}
