// Shirt numbers: one jersey per starting player (at least one a team), the
// keeper's number on the keeper's back, the number in its kit's colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/gfx/fontwrite.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "lib/io/files.h"
#include "lib/io/pack.h"
#include "lib/io/packwrite.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/kits.h"
#include "present/rendersetup.h"
#include "present/shirtnumbers.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

constexpr uint8_t OUTFIELD = 40, KEEPER = 60, LIGHT = 50, DARK = 51;

std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A kit bank: both backs in one colour, and a palette in which only LIGHT
// and DARK come near the numbers' colours.
std::string kitbank(uint8_t colour)
{
    std::vector<uint8_t> rgb(768, 0);
    for (int i = 0; i < 256; i++)
        rgb[size_t(3 * i)] = uint8_t(i == LIGHT || i == DARK ? 0 : 120);   // reddish everywhere else
    for (int c = 0; c < 3; c++) {
        rgb[size_t(3 * LIGHT + c)] = 0xD7;
        rgb[size_t(3 * DARK + c)] = 0x01;
    }
    std::vector<uint8_t> hulg = buildshapebytes(SHAPE_8BIT, 1, 1, {0});
    appendclut(hulg, CLUT_RGB24, 256, rgb);
    std::vector<ShapeBankEntry> entries = {
        {"mjbk", buildshapebytes(SHAPE_8BIT, 64, 64, std::vector<uint8_t>(64 * 64, colour))},
        {"hjbk", buildshapebytes(SHAPE_8BIT, 128, 128, std::vector<uint8_t>(128 * 128, colour))},
        {"hulg", hulg}};
    std::vector<uint8_t> bank;
    EXPECT_TRUE(buildshapebank(entries, bank));
    return text(bank);
}

// Digits as solid blocks, 8 wide and 12 high.
std::vector<uint8_t> numberfont()
{
    FontSpec f;
    f.bits = 4;
    f.ascent = 12;
    for (uint16_t c = '0'; c <= '9'; c++)
        f.glyphs.push_back({c, 8, 12, 9, 0, 0, std::vector<uint8_t>(8 * 12, 15)});
    return buildfontbytes(f);
}

class ShirtNumbers : public ::testing::Test {
protected:
    TempDir root;
    rig::MemoryDisplay display;
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        os::setinstalldir(root.dir("Install"));
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        // The kits are chosen here, not left by the last match: team 0's
        // home shirt is a colour that takes light numbers. The kit files
        // chosen with them are replaced below.
        MatchRenderSetup kitted{};
        kitted.teams[0].team[TEAMBLOCK_HOMEKIT + 1] = 1;
        restorematchsetup(&kitted);
        choosematchkits();
        const char* kits[4] = {"PK001h.fsh", "PK002h.fsh", "GK01_90.fsh", "GK02_90.fsh"};
        const uint8_t colours[4] = {OUTFIELD, OUTFIELD, KEEPER, KEEPER};
        for (int i = 0; i < 4; i++) {
            root.put(std::string("Install/ingame/player/textures/") + kits[i], kitbank(colours[i]));
            setslotfile(10 + i, kits[i], -1);
            loadslot(10 + i, -1);
        }
        const std::vector<uint8_t> font = numberfont();
        std::vector<uint8_t> archive;
        ASSERT_TRUE(buildbigfile(BIGFILE_BIGF, {{"jnumm90.ffn", font}, {"jnumh90.ffn", font}}, archive));
        // The archive is kept packed, as its companion.
        std::vector<uint8_t> packed;
        ASSERT_TRUE(packblock(PACK_LZ, archive.data(), uint32_t(archive.size()), packed));
        root.put("Install/ingame/misc/miscart.PAK", text(packed));
        loadslot(4, -1);
    }
    void TearDown() override
    {
        freeshirtnumbers();
        freeallslots();
        shutfiletable();
        os::setinstalldir("");
        display.close();
    }
    static uint8_t at(WindowRecord* w, int x, int y)
    {
        const ShapeHeader* s = reinterpret_cast<const ShapeHeader*>(w->base);
        return shapepixels(s)[y * shaperowbytes(s) + x];
    }
};

TEST_F(ShirtNumbers, EveryStarterGetsHisNumberOnHisOwnKitsBack)
{
    MatchRenderSetup s{};
    s.teams[0].startingplayers = s.teams[0].onpitch = 3;
    for (int i = 0; i < 3; i++)
        s.teams[0].players[i].info[33] = uint8_t(i + 1);
    s.teams[0].players[0].goalkeeper = 1;
    // Team 1 names no starters: it still gets one jersey.
    restorematchsetup(&s);
    initshirtnumbers();
    EXPECT_NE(getjerseywindow(0, 1, 0), nullptr);
    EXPECT_EQ(getjerseywindow(0, 1, 1), nullptr);
    EXPECT_EQ(getjerseywindow(1, 0, 3), nullptr);
    ASSERT_NE(getjerseywindow(1, 0, 2), nullptr);
    // The text state the front end leaves holds a 16-bit white, which no
    // 8-bit window can show.
    TextState fe;
    getfontstate(&fe);
    fe.foreground = 0xFFFF;
    fe.antialias = 1;
    setfontstate(&fe);
    EXPECT_EQ(getnumbercolour(0, 0, 0), LIGHT);
    EXPECT_EQ(getnumbercolour(0, 0, 1), DARK);
    drawshirtnumbers();
    for (int level = 0; level < JERSEY_LEVELS; level++) {
        SCOPED_TRACE(level);
        const int size = level ? 128 : 64;
        WindowRecord* keeper = getjerseywindow(level, 0, 0);
        WindowRecord* player = getjerseywindow(level, 0, 1);
        // The keeper's back, the outfield back; a corner far from the number.
        EXPECT_EQ(at(keeper, 0, size - 1), KEEPER);
        EXPECT_EQ(at(player, 0, size - 1), OUTFIELD);
        // The digit's fill in the middle of the number, an outline beside it.
        bool fill = false, outline = false;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                fill |= at(player, x, y) == LIGHT;
                outline |= at(player, x, y) == DARK;
            }
        EXPECT_TRUE(fill);
        EXPECT_TRUE(outline);
    }
}

}  // namespace
