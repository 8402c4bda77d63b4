// replaytool: writes and checks saved replay files.
//
//   replaytool sample OUT     a small valid replay of synthetic frames
//   replaytool check FILE     "frames N", or "refused: REASON" (exit 1)
//   replaytool dump FILE      the check, then every frame from the oldest
#include <cstdio>
#include <cstring>
#include <vector>

#include "toolfiles.h"
#include "lib/core/bytes.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/replayfile.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: replaytool sample OUT | check FILE | dump FILE\n");
    return 2;
}

void printframe(int32_t k, const ReplayFrame& f)
{
    std::printf("frame %d: ball %d %d %d row %d heading %d teams %d %d nets %d %d\n", int(k), f.ball[0], f.ball[1],
                f.ball[2], f.ballrow, f.ballheading, f.counts & 15, (f.counts >> 4) & 15, (f.counts >> 8) & 15,
                (f.counts >> 12) & 15);
    const int32_t counts[2] = {f.counts & 15, (f.counts >> 4) & 15};
    for (int t = 0; t < 2; t++) {
        std::printf("  team %d:", t);
        for (int32_t i = 0; i < counts[t]; i++) {
            const int16_t* p = f.position[t * 11 + i];
            std::printf(" (%d %d %d %d)", p[0], p[1], p[2], p[3]);
        }
        std::printf("\n");
    }
    const int16_t* r = f.position[22];
    std::printf("  referee: (%d %d %d %d)\n", r[0], r[1], r[2], r[3]);
}

int dump(const std::vector<uint8_t>& file, int32_t n)
{
    const MatchRenderSetup* s = reinterpret_cast<const MatchRenderSetup*>(file.data() + REPLAYFILE_SETUP);
    std::printf("title \"%s\" venue %d lighting %d weather %d\n", s->title, int(s->venue), int(s->lighting),
                int(s->venuethird));
    // Rebuild back from the newest frame, then print from the oldest.
    std::vector<const uint8_t*> packed;
    const uint8_t* p = file.data() + REPLAY_BODYHEAD;
    for (int32_t i = 0; i < n; i++) {
        packed.push_back(p);
        p += readbe16(p);
    }
    std::vector<ReplayFrame> frames(static_cast<size_t>(n) + 1);
    std::memcpy(&frames[static_cast<size_t>(n)], file.data() + 4, sizeof(ReplayFrame));
    for (int32_t i = n - 1; i >= 0; i--) {
        frames[static_cast<size_t>(i)] = frames[static_cast<size_t>(i) + 1];
        rplapplydelta(&frames[static_cast<size_t>(i)], packed[static_cast<size_t>(i)], -1);
    }
    for (int32_t k = 0; k <= n; k++)
        printframe(k, frames[static_cast<size_t>(k)]);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    if (std::strcmp(argv[1], "sample") == 0) {
        std::vector<uint8_t> file(REPLAYFILE_SIZE);
        rplsamplefile(file.data(), 40);
        if (!writefile(argv[2], file.data(), file.size())) {
            std::fprintf(stderr, "replaytool: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const bool isdump = std::strcmp(argv[1], "dump") == 0;
    if (!isdump && std::strcmp(argv[1], "check") != 0)
        return usage();
    std::vector<uint8_t> file;
    if (!readfile(argv[2], &file)) {
        std::fprintf(stderr, "replaytool: cannot read %s\n", argv[2]);
        return 1;
    }
    // The motions a record names are checked against the table when the game
    // loads the file; without one here, any index passes.
    const char* reason = nullptr;
    const int32_t n = rplcheckfile(file.data(), file.size(), nullptr, &reason);
    if (n < 0) {
        std::printf("refused: %s\n", reason);
        return 1;
    }
    std::printf("frames %d\n", int(n + 1));
    return isdump ? dump(file, n) : 0;
}
