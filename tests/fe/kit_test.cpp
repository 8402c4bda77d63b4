// The front end's data as fegen writes it: the same bytes on a second run,
// fonts at the table's metrics with every letter the texts use, and `fegen
// dump` reading each kind of file and refusing damaged ones.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fe/engine/fefonts.h"
#include "lib/core/bytes.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/io/bigfile.h"
#include "os/tempdir.h"

#if defined(VAROVM_FEGEN) && defined(VAROVM_GAME_DIR) && defined(VAROVM_FE_DATA)
namespace {

using Bytes = std::vector<uint8_t>;

Bytes slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spill(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string gamepath(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return std::string(VAROVM_GAME_DIR) + "/" + name;
}

Bytes entry(const Bytes& big, const char* name)
{
    uint32_t offset = 0, size = 0;
    if (!findbigentry(big.data(), uint32_t(big.size()), name, 0, &offset, &size))
        return {};
    return Bytes(big.begin() + offset, big.begin() + offset + size);
}

// Runs `fegen dump` on a file; its exit status and what it printed.
std::pair<int, std::string> dump(const std::string& path)
{
    const std::string command = std::string(VAROVM_FEGEN) + " dump '" + path + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(FeKit, ASecondRunWritesTheInstallTreesBytes)
{
    TempDir root;
    const std::string tree = root.dir("tree"), list = tree + "/fe.lst";
    const std::string command = std::string(VAROVM_FEGEN) + " write " + tree + " " + list + " " + VAROVM_FE_DATA;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream names(list);
    std::string name;
    int files = 0;
    while (std::getline(names, name)) {
        std::string relative = name;
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        EXPECT_EQ(slurp(tree + "/" + relative), slurp(gamepath(name))) << name;
        files++;
    }
    EXPECT_GT(files, 90);
}

// The ten fonts: each at its place's line height and ascent, every glyph
// inside its line, and every character the texts may hold: printable ASCII,
// the Latin-1 letters and the game's own two pairs.
TEST(FeKit, TheFontsKeepTheTablesMetricsAndHaveEveryLetter)
{
    struct Font {
        const char* archive;
        const char* name;
        int place;
    };
    const Font fonts[] = {{"fe/pack/fefonts.big", "eras10.ffn", 0},   {"fe/pack/fefonts.big", "eras12.ffn", 1},
                          {"fe/pack/fefonts.big", "eras20.ffn", 2},   {"fe/pack/fefonts.big", "eras36.ffn", 3},
                          {"fe/pack/fefonts.big", "eras11i.ffn", 4},  {"fe/pack/fefonts.big", "eras8i.ffn", 5},
                          {"fe/pack/igfonts.big", "eras11bi.ffn", 0}, {"fe/pack/igfonts.big", "eras14bi.ffn", 1},
                          {"fe/pack/igfonts.big", "eras9bi.ffn", 2},  {"fe/pack/igfonts.big", "eras20bi.ffn", 4}};
    std::vector<int> wanted;
    for (int c = 32; c < 127; c++)
        wanted.push_back(c);
    for (int c = 0xC0; c <= 0xFF; c++)
        if (c != 0xD7 && c != 0xF7)
            wanted.push_back(c);
    for (int c : {0x8A, 0x94, 0x98, 0x99})
        wanted.push_back(c);
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        const Bytes font = entry(slurp(gamepath(f.archive)), f.name);
        ASSERT_TRUE(checkfont(font.data(), uint32_t(font.size())));
        const int ascent = int8_t(font[FONTHDR_ASCENT]), descent = int8_t(font[FONTHDR_DESCENT]);
        EXPECT_EQ(ascent, getfontascent(f.place));
        EXPECT_EQ(ascent + descent, getfontheight(f.place));
        EXPECT_EQ(int8_t(font[FONTHDR_ORIGINY]), ascent);
        std::vector<bool> has(256);
        const uint8_t* table = font.data() + readle32(&font[FONTHDR_TABLE]);
        for (int i = 0; i < int(readle16(&font[FONTHDR_GLYPHS])); i++) {
            const uint8_t* g = table + i * FONT_GLYPHBYTES;
            const int code = readle16(g + GLYPH_CODE);
            has[size_t(code & 255)] = code < 256;
            const int top = ascent + int8_t(g[GLYPH_YOFF]);
            EXPECT_GE(top, 0) << "glyph " << code;
            EXPECT_LE(top + g[GLYPH_HEIGHT], getfontheight(f.place)) << "glyph " << code;
        }
        for (int c : wanted)
            EXPECT_TRUE(has[size_t(c)]) << "no glyph " << c;
    }
}

// Every kind fegen dump reads: the file as written dumps; cut short, or
// with a count or signature spoiled, it is refused with nothing printed.
TEST(FeKit, DumpReadsEveryKindAndRefusesDamagedFiles)
{
    TempDir root;
    const std::string dir = root.dir("dump");
    const Bytes fonts = slurp(gamepath("fe/pack/fefonts.big"));
    struct Kind {
        std::string file;
        Bytes bytes;
        size_t spoilat;   // a count, offset or signature byte
    };
    const std::vector<Kind> kinds = {
        {"feflow06.LAY", slurp(gamepath("fe/layouts/feflow06.LAY")), 23},   // NUMOBJECTS's value
        {"fe.lst", slurp(gamepath("fe/fe.lst")), 24},                       // NUMSCREENS's value
        {"layouts.big", slurp(gamepath("fe/pack/layouts/layouts.big")), 8},
        {"maus.pak", slurp(gamepath("fe/pack/maus.pak")), 8},
        {"eras10.ffn", entry(fonts, "eras10.ffn"), FONTHDR_GLYPHS + 1},
        {"irwif.mdl", slurp(gamepath("fe/irwif.mdl")), 17},
        {"bdn1_1.sqf", slurp(gamepath("fe/bdn1_1.sqf")), 0},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        ASSERT_GT(k.bytes.size(), k.spoilat);
        spill(dir + "/" + k.file, k.bytes);
        const auto [status, text] = dump(dir + "/" + k.file);
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(text.empty());
        Bytes spoiled = k.bytes;
        const bool textual = k.file.ends_with(".LAY") || k.file.ends_with(".lst");
        spoiled[k.spoilat] = textual ? '9' : uint8_t(spoiled[k.spoilat] ^ 0x7F);
        const std::vector<std::pair<std::string, Bytes>> damaged = {
            {"half", Bytes(k.bytes.begin(), k.bytes.begin() + long(k.bytes.size() / 2))},
            {"all but one byte", Bytes(k.bytes.begin(), k.bytes.end() - 1)},
            {"ten bytes", Bytes(k.bytes.begin(), k.bytes.begin() + 10)},
            {"empty", {}},
            {"spoiled", spoiled},
        };
        for (const auto& [how, bytes] : damaged) {
            SCOPED_TRACE(how);
            spill(dir + "/" + k.file, bytes);
            const auto [refused, out] = dump(dir + "/" + k.file);
            EXPECT_EQ(refused, 1);
            EXPECT_EQ(out, "");
        }
    }
}

// The 40 flags: each its own, all of one size and within the block the
// team screens read them into; a small flag for every team.
TEST(FeKit, FortyFlagsNoTwoAlikeAndOneForEveryTeam)
{
    std::vector<Bytes> flags;
    for (int i = 0; i < 40; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "fe/global/f%03d.fsh", i);
        flags.push_back(slurp(gamepath(name)));
        const Bytes& f = flags.back();
        ASSERT_TRUE(!f.empty() && checkshapebank(f.data(), uint32_t(f.size()))) << name;
        EXPECT_LE(f.size(), 55000u) << name;
        const ShapeHeader* s = getshapeentry(f.data(), 0);
        EXPECT_EQ(shapewidth(s), shapewidth(getshapeentry(flags[0].data(), 0))) << name;
        EXPECT_EQ(shapeheight(s), shapeheight(getshapeentry(flags[0].data(), 0))) << name;
        for (int j = 0; j < i; j++)
            EXPECT_NE(flags[size_t(j)], f) << name << " repeats flag " << j;
    }
    std::ifstream db(std::string(VAROVM_FE_DATA) + "/../db/fcdb.txt");
    std::string line;
    int teams = 0;
    while (std::getline(db, line)) {
        int id = 0;
        if (std::sscanf(line.c_str(), "team %d", &id) != 1)
            continue;
        char name[40];
        std::snprintf(name, sizeof name, "fe/ingame/igflags/%04d.FSH", id);
        const Bytes f = slurp(gamepath(name));
        EXPECT_TRUE(!f.empty() && checkshapebank(f.data(), uint32_t(f.size()))) << name;
        teams++;
    }
    EXPECT_GT(teams, 40);
}

#ifdef VAROVM_FESHEET
// Three screens drawn twice give the same pictures, and none of them is
// mostly one colour (a screen that failed to draw its pictures would be).
TEST(FeKit, FesheetDrawsTheSamePicturesTwice)
{
    TempDir root;
    const char* screens[] = {"feflow20", "feflow28", "feflow37"};
    std::vector<Bytes> first;
    for (int pass = 0; pass < 2; pass++) {
        const std::string dir = root.dir(pass ? "second" : "first");
        const std::string command = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + VAROVM_FESHEET + " " +
                                    VAROVM_GAME_DIR + " " + dir + " feflow20 feflow28 feflow37 > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (size_t i = 0; i < 3; i++) {
            const Bytes picture = slurp(dir + "/" + screens[i] + ".ppm");
            ASSERT_GT(picture.size(), 640u * 480 * 3) << screens[i];
            if (pass) {
                EXPECT_EQ(picture, first[i]) << screens[i];
                continue;
            }
            first.push_back(picture);
            std::map<uint32_t, int> colours;
            const size_t start = picture.size() - 640 * 480 * 3;
            for (size_t p = start; p < picture.size(); p += 3)
                colours[uint32_t(picture[p]) << 16 | uint32_t(picture[p + 1]) << 8 | picture[p + 2]]++;
            int most = 0;
            for (const auto& [colour, count] : colours)
                most = std::max(most, count);
            EXPECT_LE(most, 640 * 480 * 40 / 100) << screens[i];
        }
    }
}
#endif

TEST(FeKit, ALayoutDumpsOneObjectALine)
{
    const auto [status, text] = dump(gamepath("fe/layouts/feflow06.LAY"));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(text.rfind("2 back 0 0 640 480\n", 0), 0u) << text;
    EXPECT_NE(text.find(" quit "), std::string::npos) << text;
}

}  // namespace
#endif
