// probe: what every animation number of the data set comes to.
//
//   probe ARCHIVE TABLE
//
// Binds the motion archive (anim.mo) to the animation table's motions
// (aiseqs.tbi) and prints, for every number 0..533: the number it resolves
// to (itself when its motion is bound, else its fallback), the motion, its
// length in frames, its event frames (the event value and the blend-out
// value in 256-unit steps, as frames), the reach from the root at frame 0 to
// the tracked point at the first event (distance and heading), the tracked
// point's height at the strike frame, and the reference speed of a
// locomotion animation (the root's travel on the ground over the length,
// units a tick). A
// number that resolves to no bound motion is marked MISSING and the exit
// status is 1; damaged files are refused with a message.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "match/animblock.h"
#include "motion/motion.h"

namespace {

std::vector<uint8_t> readfile(const char* path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = bool(in);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: probe ARCHIVE TABLE\n", stderr);
        return 2;
    }
    bool ok1, ok2;
    const std::vector<uint8_t> archive = readfile(argv[1], &ok1), block = readfile(argv[2], &ok2);
    if (!ok1 || !ok2) {
        std::fprintf(stderr, "probe: cannot read %s\n", ok1 ? argv[2] : argv[1]);
        return 1;
    }
    std::vector<PlayerAnimRecord> anims;
    std::vector<std::string> names;
    if (!bigimagefits(archive.data(), archive.size())) {
        std::fprintf(stderr, "probe: %s is not a motion archive, or its directory is cut short\n", argv[1]);
        return 1;
    }
    if (!readanimblock(block.data(), uint32_t(block.size()), anims, names)) {
        std::fprintf(stderr, "probe: %s is not an animation table whole\n", argv[2]);
        return 1;
    }
    if (!initmemory(STARTUP_ARENA_SIZE) || !motinit(4))
        return 1;
    std::vector<MotionEntry> table(names.size() + 1, MotionEntry{});
    for (size_t m = 0; m < names.size(); ++m) {
        std::memcpy(table[m].name, names[m].data(), std::min(names[m].size(), MOTIONENTRY_NAMESIZE - 1));
        table[m].flags = MOTIONENTRY_NOTLOADED;
    }
    motaddtable(table.data());
    motbindbig(archive.data(), uint32_t(archive.size()));

    auto loaded = [&](int id) {
        const PlayerAnimRecord& r = anims[size_t(id)];
        return (r.flags & ANIMFLAG_ALWAYS) || (!r.motion.empty() && motisloaded(motfind(r.motion.c_str())));
    };
    int missing = 0;
    std::printf("anim  res  motion     frames event strike  reach heading  height  speed\n");
    for (int id = 0; id < ANIM_COUNT; ++id) {
        const int res = loaded(id) ? id : anims[size_t(id)].fallback;
        const PlayerAnimRecord& r = anims[size_t(res)];
        const MotionEntry* e = r.motion.empty() ? nullptr : motfind(r.motion.c_str());
        if (!loaded(res) || !e || !e->data) {
            std::printf("%4d  %4d  MISSING\n", id, res);
            ++missing;
            continue;
        }
        const auto* d = reinterpret_cast<const uint8_t*>(motacquire(e));
        const int mirror = (r.flags & ANIMFLAG_MIRROR) ? 1 : 0;
        const int32_t length = motgetlength(e);
        const int event = int16_t(readle16(d + MOTION_EVENT)), blendout = int16_t(readle16(d + MOTION_BLENDOUT));
        const int eventframe = event < 0 ? -1 : event / 2;
        const int strikeframe = blendout >= 2 ? blendout / 2 - 1 : eventframe;
        MotionVec root0, track, rootend, strike;
        motgetrootat(e, &root0, 0, mirror);
        motgettrackpointat(e, &track, eventframe < 0 ? 0 : eventframe * 512, mirror);
        motgettrackpointat(e, &strike, strikeframe < 0 ? 0 : strikeframe * 512, mirror);
        motgetrootat(e, &rootend, length, mirror);
        const double dx = (track.x - root0.x) / 65536.0, dz = (track.z - root0.z) / 65536.0;
        const double reach = std::sqrt(dx * dx + dz * dz);
        const int heading = reach > 0 ? int(std::lround(std::atan2(dx, dz) * 512 / 3.14159265358979)) + r.heading : 0;
        const double height = std::max(0.0, strike.y / 65536.0 - 8);
        std::printf("%4d  %4d  %-9s %6d %5d %6d %6.1f %7d %7.1f", id, res, r.motion.c_str(), length / 512,
                    eventframe, strikeframe, reach, heading, height);
        // The reference speed is the root's travel on the ground, whichever
        // way the motion goes (backwards and sideways cycles too).
        if ((r.flags & ANIMFLAG_LOCO) && length > 0)
            std::printf(" %6.3f", std::hypot(rootend.x - root0.x, rootend.z - root0.z) / 65536.0 / (length / 256.0));
        std::printf("\n");
        motrelease(e);
    }
    motclose();
    return missing ? 1 : 0;
}
