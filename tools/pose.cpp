// pose: draws a motion's key frames as stick figures.
//
//   pose ARCHIVE NAME PICTURE.ppm [front]
//
// Binds the archive's motions with the motion library, takes the rest pose
// ("AAAAAA"), poses every key frame of the motion on top of it and builds
// the skeleton; each frame is one panel, seen from the side (the figure
// facing right), the first side's limbs in blue, the second's in red. A
// damaged archive or an unknown motion is refused with a message.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "motion/motion.h"

namespace {

constexpr int PANELW = 160, PANELH = 180, GROUND = 170, PERROW = 8;

struct Picture {
    int width, height;
    std::vector<uint8_t> rgb;
    void plot(int x, int y, const uint8_t c[3])
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            std::memcpy(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3], c, 3);
    }
    void line(double x0, double y0, double x1, double y1, const uint8_t c[3])
    {
        const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i)
            for (int d = 0; d < 2; ++d)
                plot(int(std::lround(x0 + (x1 - x0) * i / steps)) + d, int(std::lround(y0 + (y1 - y0) * i / steps)), c);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "front") == 0)) {
        std::fputs("usage: pose ARCHIVE NAME PICTURE.ppm [front]\n", stderr);
        return 2;
    }
    const bool front = argc == 5;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        std::fprintf(stderr, "pose: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!bigimagefits(image.data(), image.size())) {
        std::fprintf(stderr, "pose: %s is not an archive, or its directory is cut short\n", argv[1]);
        return 1;
    }
    if (!initmemory(STARTUP_ARENA_SIZE) || !motinit(4))
        return 1;
    // Every name of the archive registered, then bound.
    const uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(image.size(), UINT32_MAX));
    const uint32_t count = countbigentries(image.data(), bytes);
    std::vector<MotionEntry> table;
    for (uint32_t n = 0; n < count; ++n) {
        char name[BIGENTRYNAME_MAX];
        if (!getbigentryname(image.data(), bytes, int(n), name, sizeof name))
            break;
        MotionEntry e{};
        std::memcpy(e.name, name, std::min(std::strlen(name), MOTIONENTRY_NAMESIZE - 1));
        e.flags = MOTIONENTRY_NOTLOADED;
        table.push_back(e);
    }
    table.push_back(MotionEntry{});
    motaddtable(table.data());
    motbindbig(image.data(), uint32_t(image.size()));
    MotionEntry* entry = motfind(argv[2]);
    if (!entry || !motisloaded(entry)) {
        std::fprintf(stderr, "pose: %s holds no sound motion named %s\n", argv[1], argv[2]);
        return 1;
    }
    MotionPose rest;
    if (!motgetrestpose(&rest))
        std::fprintf(stderr, "pose: no rest pose AAAAAA; bones without a position channel start at the root\n");

    const int frames = motframecount(entry->data);
    const int32_t step = motishalfrate(entry->data) ? 1024 : 512;
    const int panelw = front ? 2 * PANELW : PANELW;
    Picture pic{panelw * std::min(frames, PERROW), PANELH * ((frames + PERROW - 1) / PERROW), {}};
    pic.rgb.assign(size_t(pic.width) * size_t(pic.height) * 3, 24);
    const uint8_t ground[3] = {60, 110, 60}, body[3] = {230, 230, 230}, first[3] = {90, 140, 255},
                  second[3] = {255, 90, 90}, point[3] = {255, 220, 0};
    MotionFrameCache cache{};
    cache.motionindex = -1;
    for (int f = 0; f < frames; ++f) {
        MotionPose pose = rest;
        motposeat(entry, &cache, f * step, 0, 0, &pose);
        // Seen from in front the figure moves across with the root's travel
        // (a dive); from the side it stays where it is.
        MotionVec travel, start;
        motgetrootat(entry, &travel, f * step, 0);
        motgetrootat(entry, &start, 0, 0);
        const MotionVec origin = {front ? travel.x - start.x : 0, 0, 0};
        BoneMatrix bones[MOTION_BONES];
        motbuildbones(bones, &pose, &origin);
        const double ox = (f % PERROW) * panelw + panelw / 2.0 + (front ? panelw / 4.0 : 0),
                     oy = (f / PERROW) * PANELH + GROUND;
        const double left = (f % PERROW) * panelw;
        pic.line(left + 4, oy, left + panelw - 4, oy, ground);
        auto sx = [&](const MotionVec& v) { return ox + (front ? v.x : v.z) / 65536.0; };
        auto sy = [&](const MotionVec& v) { return oy - v.y / 65536.0; };
        for (int b = 1; b < MOTION_BONES; ++b) {
            const MotionVec& a = bones[MOTION_PARENT[b]].translation;
            const MotionVec& c = bones[b].translation;
            const bool firstside = (b >= 4 && b <= 6) || (b >= 10 && b <= 12);
            const bool secondside = (b >= 7 && b <= 9) || b >= 13;
            pic.line(sx(a), sy(a), sx(c), sy(c), firstside ? first : secondside ? second : body);
        }
        // The head, and the tracked point relative to the root.
        const MotionVec& head = bones[3].translation;
        for (int k = 0; k < 24; ++k)
            pic.plot(int(sx(head) + 8 * std::cos(k * 0.2618)), int(sy(head) - 8 - 8 * std::sin(k * 0.2618)), body);
        MotionVec track, root;
        motgettrackpointat(entry, &track, f * step, 0);
        motgetrootat(entry, &root, f * step, 0);
        const MotionVec t = {track.x - (front ? start.x : root.x), track.y, track.z - root.z};
        pic.line(sx(t) - 3, sy(t), sx(t) + 3, sy(t), point);
        pic.line(sx(t), sy(t) - 3, sx(t), sy(t) + 3, point);
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << "P6\n" << pic.width << " " << pic.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pic.rgb.data()), std::streamsize(pic.rgb.size()));
    if (!out) {
        std::fprintf(stderr, "pose: cannot write %s\n", argv[3]);
        return 1;
    }
    motclose();
    return 0;
}
