// The scene scripts of the data set: generated the same every run, each a
// sound script, one for every request group the referee uses in a friendly
// or a demo match, whichever the venue setting.
#include "match/scenefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "match/animblock.h"
#include "os/tempdir.h"
#include "streamrest.h"

namespace {

#if defined(VAROVM_SCENEGEN) && defined(VAROVM_MOTIONGEN)

using Bytes = std::vector<uint8_t>;

// Binary mode keeps newline translation out, so the comparisons below see the exact bytes on disk.
Bytes readfile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<Bytes>(in);
}

// The shell's status comes back as it is, and callers take 0 as success. The generator's own
// output is dropped, so a failure shows only as a non-zero status.
int run(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str());
}

// One walk over the first output directory checks each script by itself and gathers its group
// number under each venue that lists its name; the two gathered sets are compared with the full
// range after the walk.
TEST(SceneData, ScriptsForEveryGroupOfAFriendlyAndADemo)
{
    TempDir dir;
    const std::string source = std::string(VAROVM_SOURCE_DIR) + "/data/match/";
    // Two runs over the same source go into sibling directories, so that files of the same name
    // can be compared byte for byte.
    for (const char* sub : {"a", "b"}) {
        std::filesystem::create_directories(dir.path / sub);
        ASSERT_EQ(run(std::string(VAROVM_SCENEGEN) + " " + source + "scenes.txt " + (dir.path / sub).string()), 0);
    }
    // The motion data goes beside "a" and "b", not into them, so the walk over "a" meets only what
    // the scene generator wrote.
    ASSERT_EQ(run(std::string(VAROVM_MOTIONGEN) + " " + source + "skeleton.txt " + source + "motions.txt " +
                  dir.str() + "/anim.mo " + source + "playeranims.txt " + dir.str() + "/aiseqs.tbi"),
              0);
    const Bytes table = readfile(dir.path / "aiseqs.tbi");
    std::vector<PlayerAnimRecord> anims;
    std::vector<std::string> motions;
    ASSERT_TRUE(readanimblock(table.data(), uint32_t(table.size()), anims, motions));

    // The files the scene catalogue loads in a friendly or a demo match
    // (match kind 2, competition 0) at venue setting 0 and at 1.
    const std::set<std::string> always = {"gengol00.sci", "gengol01.sci", "gengol02.sci", "gengol03.sci",
                                          "gensog00.sci", "genson00.sci", "gen4so00.sci", "gen4so99.sci"};
    std::set<std::string> venue[2] = {always, always};
    for (const char* f : {"gen2nc00.sci", "gen2nc01.sci", "genofc00.sci", "genofc01.sci", "geninc00.sci",
                          "geninc55.sci", "genwic45.sci", "genloc00.sci", "genloc39.sci"})
        venue[0].insert(f);
    for (const char* f : {"gen2ns00.sci", "gen2ns01.sci", "genofs00.sci", "genofs01.sci", "genins00.sci",
                          "genins01.sci", "genwis44.sci", "genlos00.sci", "genlos01.sci"})
        venue[1].insert(f);
    for (const char* f : {"genwin00.sci", "genwin01.sci", "gensok04.sci", "gensos05.sci"}) {
        venue[0].insert(f);
        venue[1].insert(f);
    }
    // The first period's line-ups of a competition or a classic match, and
    // of the teams with line-ups of their own (group 1).
    std::set<std::string> lineups;
    // These names are only checked to be group 1. They are not added to the venue sets, so they
    // cannot hide a missing group 1 script of a friendly.
    for (const char* f : {"genanc00.sci", "genanc01.sci", "genanc02.sci", "genanc03.sci", "genanc04.sci",
                          "genans00.sci", "genans01.sci", "genans02.sci", "genans03.sci", "genans04.sci",
                          "clainc00.sci", "clainc01.sci", "clainc02.sci", "clainc03.sci", "clains00.sci",
                          "clains01.sci", "clains02.sci", "clains03.sci"})
        lineups.insert(f);
    // Request codes 16, 96, 32, 112, 128, 80, 48, 64, 176, 144, 160: groups 1..11.
    std::set<int> groups[2];
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path / "a")) {
        const std::string name = entry.path().filename().string();
        const Bytes bytes = readfile(entry.path());
        EXPECT_EQ(bytes, readfile(dir.path / "b" / name)) << name;
        SceneScript s;
        std::string why;
        ASSERT_TRUE(readscenescript(bytes.data(), uint32_t(bytes.size()), &s, &why)) << name << ": " << why;
        ++files;
        // The group sits above the low four bits, which must be clear: request code 176 is 0xb0,
        // and 176 >> 4 gives group 11.
        EXPECT_EQ(s.sceneid & 15, 0) << name;
        for (int v = 0; v < 2; ++v)
            if (venue[v].count(name))
                groups[v].insert(s.sceneid >> 4);
        if (lineups.count(name)) {
            EXPECT_EQ(s.sceneid >> 4, 1) << name;
        }
        EXPECT_TRUE(venue[0].count(name) || venue[1].count(name) || lineups.count(name))
            << name << " is not a catalogue name";

        // Re-written, the script is the same file.
        Bytes again;
        // Building from the parsed form must give back the input, which shows that reading drops
        // nothing the writer needs.
        ASSERT_TRUE(buildscenescript(s, again, &why)) << name << ": " << why;
        EXPECT_EQ(again, bytes) << name;

        // Tracks end with kind 21; animations have motions of their own.
        std::vector<const SceneTrack*> tracks = {&s.referee};
        for (const SceneTrack& t : s.players)
            tracks.push_back(&t);
        for (const SceneTrack* t : tracks) {
            // Asserted, not expected, because back() on an empty vector is undefined.
            ASSERT_FALSE(t->commands.empty()) << name;
            EXPECT_EQ(t->commands.back().kind, SCENECMD_END) << name;
            for (const SceneCommand& c : t->commands)
                if (c.kind == SCENECMD_ANIM) {
                    // An animation command carries its number in y. Both bounds stop the test
                    // before y is used as an index; a negative one would become a huge size_t.
                    ASSERT_GE(c.y, 0);
                    ASSERT_LT(c.y, ANIM_COUNT);
                    EXPECT_FALSE(anims[size_t(c.y)].motion.empty()) << name << " animation " << c.y;
                }
        }
        EXPECT_EQ(s.header.back().kind, SCENECMD_END) << name;
    }
    EXPECT_GT(files, 0);
    // One script is enough to fill a group, so this asks for coverage of groups 1 to 11 and not
    // for every listed name.
    const std::set<int> wanted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(groups[0], wanted);
    EXPECT_EQ(groups[1], wanted);
}

TEST(SceneData, DamagedScriptsAreRefused)
{
    SceneScript s;
    s.sceneid = 0x20;
    s.length = 50;
    s.header = {SceneCommand{0, 0, 0, 49, 0, SCENECMD_END}};
    s.cameras.resize(1);
    // This camera track has no end command and the script is still accepted, while a player track
    // without one is refused below.
    s.cameras[0].commands = {SceneCommand{1, 2, 3, 0, 0, SCENECMD_TARGET}};
    s.players.resize(2);
    for (SceneTrack& t : s.players)
        t.commands = {SceneCommand{0, 458, 0, 0, 0, SCENECMD_ANIM}, SceneCommand{0, 0, 0, 40, 0, SCENECMD_END}};
    s.rolesets = {{7, 2}};
    Bytes good;
    std::string why;
    // The undamaged script must be written and read back first; otherwise the refusals below would
    // prove nothing.
    ASSERT_TRUE(buildscenescript(s, good, &why)) << why;
    SceneScript back;
    ASSERT_TRUE(readscenescript(good.data(), uint32_t(good.size()), &back, &why)) << why;

    // Each copy differs from the good bytes in one place only, so its refusal can be put down to
    // that change.
    Bytes wrongtype = good, cut = good, counts = good;
    wrongtype[4] = 0x34;
    cut.pop_back();
    counts[10] = uint8_t(counts[10] + 1);
    for (const Bytes* b : {&wrongtype, &cut, &counts})
        EXPECT_FALSE(readscenescript(b->data(), uint32_t(b->size()), &back, &why));
    // The buffer is whole, but the reader is told of only 20 bytes and must go by that length.
    EXPECT_FALSE(readscenescript(good.data(), 20, &back, &why));

    // What the writer refuses.
    SceneScript unordered = s;
    // Frame 45 puts the animation after the track's end command at frame 40.
    unordered.players[0].commands[0].frame = 45;
    SceneScript unended = s;
    unended.players[1].commands.pop_back();
    SceneScript roles = s;
    roles.rolesets = {{7, 1}};
    SceneScript nogroup = s;
    // 0x05 fails the form the first test expects: its low bits are set and 0x05 >> 4 is group 0.
    nogroup.sceneid = 0x05;
    // The writer's output goes into good here, so this loop has to stay after the checks that read
    // those bytes.
    for (const SceneScript* bad : {&unordered, &unended, &roles, &nogroup})
        EXPECT_FALSE(buildscenescript(*bad, good, &why));
}

#endif

}  // namespace
