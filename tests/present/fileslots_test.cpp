/*
 * Checks the table of file slots and the items drawn from it by writing small files into a
 * temporary install tree, loading slots by number and comparing what comes back with the bytes
 * written. The helpers build archives, packed blocks and picture banks in memory; the fixture
 * brings up the library, file table and paths before any of them is stored as a file. The slot
 * table outlives each test, so the fixture resets it before and restores names after. Slot and
 * item numbers are separate: item 25 is the whole of slot 6, item 22 an entry of the archive in
 * slot 4.
 */
#include "present/fileslots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "lib/io/pack.h"
#include "lib/io/packwrite.h"
#include "os/envnumber.h"
#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

// Built as a string from a byte range, so zero bytes in the image survive. EXPECT is used because
// ASSERT needs a void function; a failed build is reported and the caller still gets whatever was
// written.
std::string bigimage(const std::vector<BigWriteEntry>& entries)
{
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildbigfile(BIGFILE_BIGF, entries, image));
    return std::string(image.begin(), image.end());
}

std::string packed(const std::string& bytes)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(packblock(PACK_LZ, bytes.data(), uint32_t(bytes.size()), out));
    return std::string(out.begin(), out.end());
}

std::vector<uint8_t> bytesof(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A bank of two 4 x 2 8-bit pictures.
std::string smallbank()
{
    // One byte for each pixel: 4 x 2 makes 8.
    const std::vector<uint8_t> pixels(8, 7);
    const auto a = buildshapebytes(SHAPE_8BIT, 4, 2, pixels, 0, 0, 0, 0);
    // The closing 1, 1 tells this picture from the first; the item test reads the 1 back with
    // shapeposx.
    const auto b = buildshapebytes(SHAPE_8BIT, 4, 2, pixels, 0, 0, 1, 1);
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank({ShapeBankEntry{"SKNA", a}, ShapeBankEntry{"SKNB", b}}, image));
    return std::string(image.begin(), image.end());
}

// An install tree as the shell's tests make it, in the memory every test of
// this program shares (a second arena would strand the display's row space).
struct FileSlots : ::testing::Test {
    TempDir root;
    std::string inst, cd;

    void SetUp() override
    {
        rig::startlibrary();
        inst = root.dir("Install");
        cd = root.dir("Disc");
        // The directories are set before initfiles and initpaths so that both start from the
        // temporary tree. If the ASSERT below fails, the test body is skipped but TearDown still
        // runs.
        os::setinstalldir(inst);
        os::setcddir('E', cd);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        // Other tests of the program name the model slots for their figures.
        resetfileslots();
    }
    void TearDown() override
    {
        freeallslots();
        // Names a test changed go back to the table's.
        setslotfile(4, "miscart.big", 2);
        // Other suites of the program do not go through this SetUp, so a test that renames a
        // further slot or item needs its own line here.
        setslotfile(25, "", 2);
        setslotfile(3, "misc.fsh", 2);
        setitemname(22, "skins.fsh");
        shutfiletable();
        os::setcddir('E', "");
        os::setinstalldir("");
    }
    std::string installed(const std::string& relative, const std::string& bytes)
    {
        return root.put("Install/" + relative, bytes);
    }
};

TEST_F(FileSlots, KindOneLoadsThePackedCompanionAndItsItems)
{
    const std::string skins = smallbank();
    const std::string archive = bigimage({{"jnummed.ffn", bytesof("numbers")}, {"skins.fsh", bytesof(skins)}});
    // Slot 4 is named miscart.big, yet the load reads the .PAK beside it. The .big holds plain
    // text, so reading it instead would fail the comparisons below.
    installed("ingame/misc/miscart.PAK", packed(archive));
    installed("ingame/misc/miscart.big", "the unpacked name is never read");

    loadslot(4, -1);
    const FileSlot* s = getfileslot(4);
    ASSERT_EQ(s->loaded, 1);
    ASSERT_NE(s->data, nullptr);
    // The slot holds the unpacked archive, so the size is the archive's and not the packed file's.
    EXPECT_EQ(getbanksize(s->data), archive.size());
    EXPECT_EQ(std::memcmp(s->data, archive.data(), archive.size()), 0);

    uint32_t size = 0;
    const void* entry = getitemdata(22, &size);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(size, skins.size());
    EXPECT_EQ(std::memcmp(entry, skins.data(), skins.size()), 0);
    EXPECT_EQ(getitem(22), entry);

    // Room for three shapes against a bank of two, so the third stays null.
    ShapeHeader* shapes[3] = {};
    EXPECT_EQ(getitemshapes(22, shapes, 3), entry);
    ASSERT_NE(shapes[0], nullptr);
    ASSERT_NE(shapes[1], nullptr);
    EXPECT_EQ(shapes[2], nullptr);
    EXPECT_EQ(shapeposx(shapes[1]), 1);

    // An entry the archive does not have.
    setitemname(22, "other.fsh");
    EXPECT_EQ(getitemdata(22, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(FileSlots, AMissingPackedFileLeavesTheSlotUnloaded)
{
    installed("ingame/misc/miscart.big", bigimage({{"skins.fsh", bytesof("x")}}));
    loadslot(4, -1);
    EXPECT_EQ(getfileslot(4)->loaded, 0);
    EXPECT_EQ(getfileslot(4)->data, nullptr);
    // Starts at 99 so that the zero checked below must have been written by the call.
    uint32_t size = 99;
    EXPECT_EQ(getitemdata(22, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(FileSlots, WholeSlotItemsAndMixedCaseNames)
{
    installed("ingame/player/models/HIG_90.PC", "model bytes");
    installed("common/aiseqs.tbi", "sequences");
    loadallslots();
    uint32_t size = 0;
    const char* model = static_cast<const char*>(getitemdata(25, &size));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(std::string(model, size), "model bytes");
    EXPECT_EQ(std::string(static_cast<const char*>(getitem(39)), getbanksize(getitem(39))), "sequences");
    // Slots whose files are missing or unnamed stay unloaded.
    EXPECT_EQ(getfileslot(0)->loaded, 0);
    EXPECT_EQ(getfileslot(1)->loaded, 0);
    EXPECT_EQ(getitem(37), nullptr);

    freeslot(6);
    EXPECT_EQ(getfileslot(6)->loaded, 0);
    EXPECT_EQ(getitem(25), nullptr);
}

TEST_F(FileSlots, ADirectoryOfMinusOneKeepsTheSlots)
{
    installed("ingame/misc/ballhi.fsh", "ball");
    // Only the name changes here: slot 25 keeps directory 2, and the load then finds the file in
    // ingame/misc.
    setslotfile(25, "ballhi.fsh", -1);
    EXPECT_EQ(getfileslot(25)->directory, 2);
    EXPECT_STREQ(getslotdirectory(getfileslot(25)->directory), "ingame\\misc");
    loadslot(25, -1);
    ASSERT_EQ(getfileslot(25)->loaded, 1);
    EXPECT_EQ(std::string(static_cast<const char*>(getitem(24)), 4), "ball");

    setslotfile(25, "ballhi.fsh", 5);
    EXPECT_EQ(getfileslot(25)->directory, 5);
}

TEST_F(FileSlots, NamesOfSixteenCharactersAreRefused)
{
    setslotfile(3, "misc16.fsh", -1);
    // Sixteen characters, so the whole call is refused: the directory stays 2 although 1 was asked
    // for. Fifteen characters are accepted below.
    setslotfile(3, "sixteen_chars.fs", 1);
    EXPECT_STREQ(getfileslot(3)->name, "misc16.fsh");
    EXPECT_EQ(getfileslot(3)->directory, 2);
    setslotfile(3, "fifteen_chars.f", -1);
    EXPECT_STREQ(getfileslot(3)->name, "fifteen_chars.f");
    setslotfile(3, "misc.fsh", 6);   // no such directory
    EXPECT_STREQ(getfileslot(3)->name, "fifteen_chars.f");

    setitemname(22, "a_name_too_long.x");
    EXPECT_STREQ(getfileslotitem(22)->name, "skins.fsh");
}

TEST_F(FileSlots, AnEmptyNameLoadsNothing)
{
    loadslot(0, -1);
    EXPECT_EQ(getfileslot(0)->loaded, 0);
    // Numbers outside the table must be harmless, for loads and for item lookups alike.
    loadslot(99, -1);
    loadslot(-1, -1);
    EXPECT_EQ(getitem(50), nullptr);
    EXPECT_EQ(getitem(-1), nullptr);
}

TEST_F(FileSlots, LoadingAgainReplacesTheHeldData)
{
    installed("ingame/misc/misc8.fsh", std::string(400, 'a'));
    setslotfile(3, "misc8.fsh", -1);
    // Five loads without a free between them would strand four blocks if the old data were not
    // released. One freeslot must bring the largest free block back to this size.
    const uint32_t before = largestfreemem();
    for (int i = 0; i < 5; i++)
        loadslot(3, -1);
    ASSERT_EQ(getfileslot(3)->loaded, 1);
    freeslot(3);
    EXPECT_EQ(largestfreemem(), before);
}

TEST(ReplaceExtension, ReplacesAfterTheLastDotWhenItFits)
{
    // The size counts the ending zero: x.LONG is six characters and fits 7, while x.LONGER needs
    // 9, so with 8 the path is left untouched. The real buffer is 64 bytes in every case, so the
    // size argument alone sets the limit.
    struct {
        const char* path;
        const char* ext;
        int size;
        const char* want;
        int result;
    } cases[] = {
        {"ingame\\misc\\miscart.big", "PAK", 64, "ingame\\misc\\miscart.PAK", 1},
        {"a.b.c", "PAK", 64, "a.b.PAK", 1},
        {"noext", "PAK", 64, "noext.PAK", 1},
        {"x.y", "LONGER", 8, "x.y", 0},
        {"x.y", "LONG", 7, "x.LONG", 1},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.path);
        EXPECT_EQ(replaceextension(buffer, c.ext, c.size), c.result) << c.path;
        EXPECT_STREQ(buffer, c.want) << c.path;
    }
}

// Damaged archives: an item is an entry inside the loaded block, or nothing.
TEST_F(FileSlots, DamagedArchivesNeverHandOutMemoryPastTheBlock)
{
    const std::string skins = smallbank();
    const std::string archive =
        bigimage({{"jnummed.ffn", bytesof("numbers")}, {"skins.fsh", bytesof(skins)}, {"z", bytesof("zz")}});
    // The seed and round count can be set from the environment, to repeat a run or lengthen it;
    // the default seed gives the same damage each time.
    std::mt19937 random(envnumber("VAROVM_FUZZ_SEED", 5150));
    const int rounds = envnumber("VAROVM_FUZZ_ROUNDS", 300);
    for (int round = 0; round < rounds; round++) {
        std::string damaged = archive;
        // One to six bytes are overwritten at random places. About one round in four is then also
        // cut to a random shorter length, which may be zero.
        const int flips = 1 + int(random() % 6);
        for (int i = 0; i < flips; i++)
            damaged[random() % damaged.size()] = char(random());
        if (random() % 4 == 0)
            damaged.resize(random() % damaged.size());
        // The archive is stored unpacked under the .PAK name, so the damage falls on the archive's
        // own bytes.
        installed("ingame/misc/miscart.PAK", damaged);
        loadslot(4, -1);
        uint32_t size = 0;
        const uint8_t* entry = static_cast<const uint8_t*>(getitemdata(22, &size));
        if (entry) {
            const auto* base = static_cast<const uint8_t*>(getfileslot(4)->data);
            ASSERT_GE(entry, base);
            // Ending exactly at the block's end is allowed.
            ASSERT_LE(entry + size, base + getbanksize(base));
        } else {
            EXPECT_EQ(size, 0u);
        }
        // The result is not compared: the call is here to walk the shapes of a damaged bank
        // without crashing.
        ShapeHeader* shapes[4];
        getitemshapes(22, shapes, 4);
        // Empties the slot so that each round starts with nothing held from the one before.
        freeslot(4);
    }
}

}  // namespace
