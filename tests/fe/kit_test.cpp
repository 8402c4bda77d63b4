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
#include "fe/engine/flowscreens.h"
#include "lib/core/bytes.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/io/bigfile.h"
#include "os/tempdir.h"
#include "portslot.h"
#include "streamrest.h"

#if defined(VAROVM_FEGEN) && defined(VAROVM_GAME_DIR) && defined(VAROVM_FE_DATA)
namespace {

using Bytes = std::vector<uint8_t>;

Bytes slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<Bytes>(in);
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

// The generators of the front end's data, run again into a temporary tree,
// write the install tree's bytes: fegen, the viewer's models and sequences,
// and each language file.
TEST(FeKit, ASecondRunWritesTheInstallTreesBytes)
{
    TempDir root;
    const std::string tree = root.dir("tree");
    struct Run {
        std::string command, list;
    };
    std::vector<Run> runs = {
        {std::string(VAROVM_FEGEN) + " write " + tree + " " + tree + "/fe.lst " + VAROVM_FE_DATA, tree + "/fe.lst"},
#ifdef VAROVM_VIEWERGEN
        {std::string("mkdir -p ") + tree + "/fe && " + VAROVM_VIEWERGEN + " " + tree + " " + tree + "/viewer.lst " +
             VAROVM_FE_DATA + "/mascot.txt",
         tree + "/viewer.lst"},
#endif
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.command);
        ASSERT_EQ(std::system(r.command.c_str()), 0);
        std::ifstream names(r.list);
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
        EXPECT_GT(files, 40);
    }
#ifdef VAROVM_LANGTOOL
    for (const char* lang : {"fcdut", "fceng", "fcfre", "fcger", "fcita", "fcdan", "fcspa", "fcswe"}) {
        std::string source = std::string(VAROVM_FE_DATA) + "/../lang/" + lang + ".txt";
        if (!std::filesystem::exists(source))
            source = std::string(VAROVM_FE_DATA) + "/../lang/fceng.txt";
        const std::string out = tree + "/" + lang + ".bin";
        ASSERT_EQ(std::system((std::string(VAROVM_LANGTOOL) + " write " + source + " " + out).c_str()), 0) << lang;
        EXPECT_EQ(slurp(out), slurp(gamepath(std::string("common/") + lang + ".bin"))) << lang;
    }
#endif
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
// fesheet into a directory; false when it failed. Its network is this test
// process's own port range: two fesheets of test processes running at once
// never see each other's games.
bool drawsheets(const std::string& dir, const std::string& names)
{
    const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VAROVM_IPXPORT=" +
                                std::to_string(testportbase()) + " " + VAROVM_FESHEET + " " + VAROVM_GAME_DIR + " " +
                                dir + " " + names + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Every screen drawn once, the in-match ones too: none of the front end's is
// mostly one colour (a screen that failed to draw its pictures, or stands on
// one flat panel, would be).
TEST(FeKit, NoScreenIsMostlyOneColour)
{
    TempDir root;
    const std::string dir = root.dir("all");
    ASSERT_TRUE(drawsheets(dir, ""));
    int screens = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name == "sheet.ppm" || !name.ends_with(".ppm"))
            continue;
        screens++;
        if (!name.starts_with("feflow"))
            continue;
        const Bytes picture = slurp(e.path().string());
        ASSERT_GT(picture.size(), 640u * 480 * 3) << name;
        std::map<uint32_t, int> colours;
        for (size_t p = picture.size() - 640 * 480 * 3; p < picture.size(); p += 3)
            colours[uint32_t(picture[p]) << 16 | uint32_t(picture[p + 1]) << 8 | picture[p + 2]]++;
        int most = 0;
        for (const auto& [colour, count] : colours)
            most = std::max(most, count);
        EXPECT_LE(most, 640 * 480 * 40 / 100) << name;
    }
    int listed = 0;
    for (const FlowScreen* list : {frontendscreens, ingamescreens})
        for (const FlowScreen* s = list; s->name; s++)
            listed++;
    EXPECT_EQ(screens, listed);
}

// Screens drawn twice give the same pictures, two of them with a
// tournament played as far as they show it; the pause menu stands over a
// pitch, as in a match, not over the last front-end screen.
TEST(FeKit, FesheetDrawsTheSamePicturesTwice)
{
    TempDir root;
    const char* screens[] = {"feflow28", "feflow20", "feflow27", "IGMENU"};
    const char* run = "feflow28 +tournament feflow20 +final feflow27 IGMENU";
    const std::string first = root.dir("first"), second = root.dir("second");
    ASSERT_TRUE(drawsheets(first, run));
    ASSERT_TRUE(drawsheets(second, run));
    for (const char* s : screens) {
        const Bytes picture = slurp(first + "/" + s + ".ppm");
        ASSERT_GT(picture.size(), 640u * 480 * 3) << s;
        EXPECT_EQ(picture, slurp(second + "/" + s + ".ppm")) << s;
    }
    const Bytes menu = slurp(first + "/IGMENU.ppm");
    ASSERT_GT(menu.size(), 640u * 480 * 3);
    const uint8_t* pixels = menu.data() + menu.size() - 640 * 480 * 3;
    int green = 0;
    for (int y = 400; y < 480; y += 4)
        for (int x = 0; x < 100; x += 4) {
            const uint8_t* p = pixels + (y * 640 + x) * 3;
            green += p[1] > p[0] + 40 && p[1] > p[2] + 40;
        }
    EXPECT_GT(green, 20 * 25 * 9 / 10) << "the pitch beside the pause menu";
}
#endif

TEST(FeKit, ALayoutDumpsOneObjectALine)
{
    const auto [status, text] = dump(gamepath("fe/layouts/feflow06.LAY"));
    ASSERT_EQ(status, 0);
    // The background is a box: a plain fill or the family's picture.
    EXPECT_TRUE(text.rfind("2 back 0 0 640 480 fill ", 0) == 0 || text.rfind("2 back 0 0 640 480 picture ", 0) == 0)
        << text;
    EXPECT_NE(text.find(" quit "), std::string::npos) << text;
    // An animation names the file of its first sequence, as its layout does.
    const auto [devices, withdevices] = dump(gamepath("fe/layouts/feflow09.LAY"));
    ASSERT_EQ(devices, 0);
    EXPECT_NE(withdevices.find("3 anm0 298 162 44 40 picture ..\\feflow09\\devices.fsh\n"), std::string::npos)
        << withdevices;
}

// `fegen picture` writes a kit picture as the whole-program tests compare it:
// a PPM of the picture's size; a picture the bank lacks is refused.
TEST(FeKit, APictureIsWrittenAsAPpm)
{
    TempDir root;
    const std::string out = root.dir("picture") + "/flag.ppm";
    const std::string command = std::string(VAROVM_FEGEN) + " picture '" + gamepath("fe/global/f018.fsh") + "' ";
    ASSERT_EQ(std::system((command + "0 '" + out + "'").c_str()), 0);
    const Bytes ppm = slurp(out);
    const std::string head = "P6\n200 128\n255\n";
    ASSERT_EQ(ppm.size(), head.size() + 200 * 128 * 3);
    EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + long(head.size())), head);
    EXPECT_NE(std::system((command + "1 '" + out + "' 2>/dev/null").c_str()), 0);
}

}  // namespace
#endif
