// matchdump: prints the match data files.
//
//   matchdump FILE
//
// An animation table (aiseqs.tbi) prints its motions and every animation; a
// scene script (.sci) its role sets and every track's commands.
// A formation archive (gen4tbls.viv) prints its four blocks: kick-off and
// penalty spots per slot, and per slot and zone the open-play pairs and the
// set-piece spots. A motion archive (anim.mo) prints each motion: frames,
// values a frame, masks, marks, flags, length, and per frame its tag,
// heading, side value, root and tracked point. A file that is neither, or
// is cut short or damaged, is refused with a message.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/io/bigfile.h"
#include "match/animblock.h"
#include "match/formationfile.h"
#include "match/scenefile.h"
#include "motion/motion.h"

namespace {

// Expects a record already filled by readformationdata and checks nothing itself. Kick-off and
// penalty spots take one row per slot, while open play and set pieces take one row for each slot
// and zone pair.
void dumpformations(const FormationData& d)
{
    std::printf("formation archive: %d slots, %d zones (%d across, %d along)\n", FORMATION_SLOTS, FORMATION_ZONES,
                FORMATION_COLUMNS, FORMATION_ROWS);
    std::printf("kick-off (formation units; kicking off | other team)\n");
    for (int s = 0; s < FORMATION_SLOTS; ++s)
        std::printf("  slot %2d  %4d %4d | %4d %4d\n", s, d.kickoff[s][0].x, d.kickoff[s][0].z, d.kickoff[s][1].x,
                    d.kickoff[s][1].z);
    std::printf("penalty (pitch units; at own goal | at attacked goal)\n");
    for (int s = 0; s < FORMATION_SLOTS; ++s)
        std::printf("  slot %2d  %6d %6d | %6d %6d\n", s, d.penalty[s][0].x, d.penalty[s][0].z, d.penalty[s][1].x,
                    d.penalty[s][1].z);
    std::printf("open play and set pieces (formation units; zone column,row: pair A | pair B || taking | other)\n");
    // Zones are numbered across first, then along, so the remainder by FORMATION_COLUMNS is the
    // column and the quotient the row: zone FORMATION_COLUMNS - 1 ends row 0 and zone
    // FORMATION_COLUMNS is column 0 of row 1.
    for (int s = 0; s < FORMATION_SLOTS; ++s)
        for (int z = 0; z < FORMATION_ZONES; ++z)
            std::printf("  slot %2d zone %3d (%2d,%2d)  %4d %4d | %4d %4d || %4d %4d | %4d %4d\n", s, z,
                        z % FORMATION_COLUMNS, z / FORMATION_COLUMNS, d.play[s][z][0].x, d.play[s][z][0].z,
                        d.play[s][z][1].x, d.play[s][z][1].z, d.setpiece[s][z][0].x, d.setpiece[s][z][0].z,
                        d.setpiece[s][z][1].x, d.setpiece[s][z][1].z);
}

// Every entry a sound motion; prints them. 0 when the archive holds none or
// a damaged one.
int dumpmotions(const std::vector<uint8_t>& image)
{
    // The archive calls take a 32-bit size; clamping keeps a larger image from wrapping to a small
    // number.
    const uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(image.size(), UINT32_MAX));
    const uint32_t count = countbigentries(image.data(), bytes);
    std::vector<std::pair<std::string, const uint8_t*>> motions;
    // This pass checks every entry before the second loop prints any, so a damaged archive gives
    // an error and no partial listing.
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t offset = 0, length = 0;
        const char* name = findbigentry(image.data(), bytes, nullptr, int(n), &offset, &length);
        // The order matters: the offset is held to the image size before the subtraction, which
        // would otherwise wrap, and motcheckdata runs only once the entry is known to lie inside
        // the image. With 1000 bytes, offset 900 and length 200, only 100 bytes remain and the
        // entry is refused.
        if (!name || offset == 0 || offset > image.size() || length > image.size() - offset ||
            !motcheckdata(image.data() + offset, length)) {
            std::fprintf(stderr, "matchdump: motion %u (%s) is cut short or damaged\n", n, name ? name : "?");
            return 0;
        }
        // The name is copied, but the data pointer points into `image`, which must stay alive and
        // unchanged until the printing is done.
        motions.emplace_back(name, image.data() + offset);
    }
    if (motions.empty())
        return 0;
    std::printf("motion archive: %zu motions\n", motions.size());
    // `bytes` here is the motion's first byte and hides the archive size of the same name above.
    for (const auto& [name, bytes] : motions) {
        const auto* data = reinterpret_cast<const MotionData*>(bytes);
        // The length and cache calls take an entry rather than raw data, so a zeroed one is made
        // with just its data pointer set.
        MotionEntry e{};
        e.data = data;
        const int32_t frames = motframecount(data);
        const auto flags = readle16(bytes + MOTION_FLAGS);
        // The event and blend-out fields are read as unsigned 16-bit values and cast to signed, so
        // a stored FFFF prints as -1.
        std::printf("%-9s frames %3d values %2d pos %04X rot %04X event %d blend-out %d%s%s length %d\n",
                    name.c_str(), frames, motvaluecount(data), readle32(bytes + MOTION_POSMASK),
                    readle32(bytes + MOTION_ROTMASK), int16_t(readle16(bytes + MOTION_EVENT)),
                    int16_t(readle16(bytes + MOTION_BLENDOUT)), (flags & MOTIONFLAG_HALFRATE) ? " half-rate" : "",
                    (flags & MOTIONFLAG_WHOLE) ? " whole" : " packed", motgetlength(&e));
        // Each motion starts with its own zeroed cache, so nothing from the motion before carries
        // over; the reset ties it to this entry and has to come before the first fetch.
        MotionFrameCache cache{};
        cache.motionindex = -1;
        motcachereset(&cache, &e);
        for (int32_t f = 0; f < frames; ++f) {
            const uint8_t* frame = motcachefetch(&cache, f);
            // The tag is cut to 16 bits before it is widened for %04X; without that a negative tag
            // such as -1 would print as FFFFFFFF instead of FFFF. Values 1 to 8 are the heading,
            // the side value, three for the root and three for the tracked point.
            std::printf("  %3d tag %04X heading %5d side %5d root %6d %6d %6d track %6d %6d %6d\n", f,
                        unsigned(uint16_t(motframevalue(frame, MOTIONVALUE_TAG))), motframevalue(frame, 1),
                        motframevalue(frame, 2), motframevalue(frame, 3), motframevalue(frame, 4),
                        motframevalue(frame, 5), motframevalue(frame, 6), motframevalue(frame, 7),
                        motframevalue(frame, 8));
        }
    }
    return 1;
}

// Motions are listed by their place in the table, but each animation refers to its motion by name;
// one without a motion shows "-" so the columns stay in line.
void dumpanims(const std::vector<PlayerAnimRecord>& records, const std::vector<std::string>& motions)
{
    std::printf("animation table: %zu animations, %zu motions\n", records.size(), motions.size());
    for (size_t m = 0; m < motions.size(); ++m)
        std::printf("  motion %2zu %s\n", m, motions[m].c_str());
    for (const PlayerAnimRecord& r : records)
        std::printf("  anim %3d %-9s fallback %3d follow-on %3d heading %4d blend %d/%d flags %05X\n", r.id,
                    r.motion.empty() ? "-" : r.motion.c_str(), r.fallback, r.followon, r.heading, r.blend,
                    r.followblend, unsigned(r.flags));
}

// `what` goes on each line to tell which kind of track a command belongs to; an empty list prints
// nothing.
void dumpcommands(const char* what, const std::vector<SceneCommand>& list)
{
    for (const SceneCommand& c : list)
        std::printf("    %s frame %4u kind %2d  x %5d y %5d z %5d value %5d\n", what, c.frame, c.kind, c.x, c.y, c.z,
                    c.value);
}

void dumpscene(const SceneScript& s)
{
    // The scene id packs two numbers: the low four bits are the special and the rest the group, so
    // 53 (0x35) prints as group 3 special 5.
    std::printf("scene script: group %d special %d, %u frames, %zu camera tracks, %zu player tracks\n", s.sceneid >> 4,
                s.sceneid & 15, s.length, s.cameras.size(), s.players.size());
    for (size_t r = 0; r < s.rolesets.size(); ++r)
        std::printf("  role set %zu: condition %u, %u tracks\n", r, s.rolesets[r].condition, s.rolesets[r].tracks);
    dumpcommands("header", s.header);
    for (const SceneTrack& t : s.cameras) {
        std::printf("  camera track %d\n", t.tag);
        dumpcommands("camera", t.commands);
    }
    for (const SceneTrack& t : s.players) {
        std::printf("  player track %d\n", t.tag);
        dumpcommands("player", t.commands);
    }
    // There is a single referee track, so its heading is printed even when it has no commands.
    std::printf("  referee track\n");
    dumpcommands("referee", s.referee.commands);
}

}  // namespace

// Tells the format from the content, not from the file name: first archive or not, then the kind
// within each. Returns 0 when the file was printed, 1 when it could not be read or was refused,
// and 2 for a wrong argument count.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: matchdump FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "matchdump: cannot read %s\n", argv[1]);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The formation and motion code below works on pointers into this buffer.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint8_t* b = image.data();
    const uint32_t size = uint32_t(image.size());
    if (!bigimagefits(b, size)) {
        std::vector<PlayerAnimRecord> records;
        std::vector<std::string> motions;
        if (readanimblock(b, size, records, motions)) {
            dumpanims(records, motions);
            return 0;
        }
        SceneScript scene;
        std::string why;
        // The size test comes first because the type is the fifth byte; a shorter file skips to
        // the general refusal. Once the type matches, a failure is reported with the scene
        // reader's own reason.
        if (size > 4 && b[4] == SCENE_TYPE) {
            if (!readscenescript(b, size, &scene, &why)) {
                std::fprintf(stderr, "matchdump: %s: %s\n", argv[1], why.c_str());
                return 1;
            }
            dumpscene(scene);
            return 0;
        }
        std::fprintf(stderr, "matchdump: %s is neither an archive nor an animation table whole\n", argv[1]);
        return 1;
    }
    const uint8_t* blocks[FORMATION_BLOCKS];
    // The count picks the path: all blocks means a formation archive, some but not all a damaged
    // one that is refused, and none sends the file on to be tried as a motion archive.
    const int found = findformationblocks(b, size, blocks);
    if (found == FORMATION_BLOCKS) {
        // Held on the heap, since the record has entries for every slot and zone and would be a
        // large local.
        auto data = std::make_unique<FormationData>();
        readformationdata(b, size, data.get());
        dumpformations(*data);
        return 0;
    }
    if (found > 0) {
        std::fprintf(stderr, "matchdump: %s holds %d of the 4 formation blocks whole\n", argv[1], found);
        return 1;
    }
    // A zero covers both an archive without motions and a damaged one; in the damaged case
    // dumpmotions has already named the entry on stderr.
    if (!dumpmotions(image)) {
        std::fprintf(stderr, "matchdump: %s holds neither formations nor sound motions\n", argv[1]);
        return 1;
    }
    return 0;
}
