/*
 * Exercises the shape bank format from both ends: the writer helpers build banks, shapes and
 * attachments as byte vectors, and the library's lookup, check, load and conversion calls are then
 * run on those bytes. Expected values come from literal tables or from small formulas kept in the
 * test, so a wrong conversion in the library can't hide behind itself. Error reporting, the key
 * colour, the palette key and the remap tables are global state. A test that changes one of them
 * relies on the fixture or on its own last lines to put it back.
 */
#include "lib/gfx/shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/reportcases.h"
#include "lib/gfx/shapewrite.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "lib/gfx/palette.h"
#include "lib/core/threads.h"
#include "testarena.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two globals are set on both sides of a test, so one that turns reports off or picks a key
// colour can't change the outcome of the next, even when an assertion ends it early.
class Shapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        libreporterrors = 1;
        shapekeycolour = 0;
    }
    void TearDown() override
    {
        libreporterrors = 1;
        shapekeycolour = 0;
    }
};

// Values count up from the start value and wrap at 256, so pixels8(6, 1) gives 1 to 6 and
// pixels8(12, 100) gives 100 to 111. Distinct bytes make a shifted or swapped read visible.
Bytes pixels8(int count, int from)
{
    Bytes b(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(from + i);
    return b;
}

// A bank of the named 2x2 8-bit shapes, each filled with its index.
Bytes bankof(const std::vector<std::string>& names)
{
    std::vector<ShapeBankEntry> entries;
    // The fill makes entries of the same name distinguishable: with "ball" at 0 and 2, a first
    // pixel of 2 proves which of them a lookup returned.
    for (size_t i = 0; i < names.size(); i++)
        entries.push_back({names[i], buildshapebytes(SHAPE_8BIT, 2, 2, Bytes(4, static_cast<uint8_t>(i)))});
    Bytes image;
    // EXPECT is used because ASSERT returns without a value and so can't stand in a function that
    // returns one. After a failure the caller still gets whatever image holds.
    EXPECT_TRUE(buildshapebank(entries, image));
    return image;
}

TEST_F(Shapes, BankLookupsFindTheLastOfANameAndRespectTheCount)
{
    const Bytes bank = bankof({"ball", "goal", "ball", "net!"});
    const void* b = bank.data();
    EXPECT_EQ(getshapecount(b), 4u);
    struct Case {
        const char* name;
        int index;   // -1: none
    } cases[] = {{"ball", 2}, {"goal", 1}, {"net!", 3}, {"Ball", -1}, {"bal", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A key is four bytes padded with zeros and needs no terminator. "bal" becomes 'b', 'a',
        // 'l', 0 and so must not match "ball". Names in the case table may have four characters at
        // most, or the copy would run past the key.
        char key[4] = {};
        std::memcpy(key, c.name, std::strlen(c.name));
        const ShapeHeader* found = findshape(b, key);
        EXPECT_EQ(found, c.index < 0 ? nullptr : getshapeentry(b, static_cast<uint32_t>(c.index)));
        // The id is the same four bytes taken as one word in memory order, so both lookups have to
        // agree, on a miss as well as on a hit.
        uint32_t id;
        std::memcpy(&id, key, 4);
        EXPECT_EQ(findshapeid(b, &id), found);
        if (found) {
            EXPECT_EQ(shapepixels(found)[0], c.index);
        }
    }
    // Index 4 is the first one past the four entries. With 0xFFFFFFFF, an address worked out as 16
    // + 8 * n in 32 bits would wrap to 8 and land inside the header, so the count has to be
    // compared first.
    EXPECT_EQ(getshapeentry(b, 4), nullptr);
    EXPECT_EQ(getshapeentry(b, 0xFFFFFFFFu), nullptr);
    // Starting from 1 shows that the name is actively cleared for an index out of range and not
    // merely left as it was.
    uint32_t name = 1;
    getshapename(b, 4, &name);
    EXPECT_EQ(name, 0u);
    getshapename(b, 1, &name);
    EXPECT_EQ(std::memcmp(&name, "goal", 4), 0);
    EXPECT_EQ(checkshapebank(b, static_cast<uint32_t>(bank.size())), 1);

    // A bank of no entries is valid: it passes the check, and lookups by name and by index both
    // find nothing.
    const Bytes empty = bankof({});
    EXPECT_EQ(getshapecount(empty.data()), 0u);
    EXPECT_EQ(findshape(empty.data(), "ball"), nullptr);
    EXPECT_EQ(getshapeentry(empty.data(), 0), nullptr);
    EXPECT_EQ(checkshapebank(empty.data(), static_cast<uint32_t>(empty.size())), 1);
}

TEST_F(Shapes, WriterRefusesWhatTheFormatCannotHold)
{
    Bytes image;
    // Seven characters do not fit the four-byte name field. The refusal must also leave the image
    // empty, so no half-built bank is handed back.
    EXPECT_FALSE(buildshapebank({{"toolong", buildshapebytes(SHAPE_8BIT, 1, 1, {})}}, image));
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(buildshapebank({}, image, "SHPX"));
    EXPECT_TRUE(buildshapebank({}, image, "SHPF"));
    // The little-endian word at offset 4 holds the size of the whole bank in bytes, header
    // included.
    EXPECT_EQ(readle32(image.data() + 4), image.size());
}

// A good bank with an image carrying a colour table, a comment and hot
// spots, and a colour table of its own as an entry.
Bytes goodbank()
{
    // The order of the entries is relied on by the damage cases: entry 0 carries the chain of
    // attachments, entry 1 is a bare colour table and entry 2 is a 16-bit image. Within the chain
    // the comment comes just before the hot spots.
    Bytes a = buildshapebytes(SHAPE_8BIT, 3, 2, pixels8(6, 1));
    appendclut(a, CLUT_RGB24, 4, pixels8(12, 100));
    appendcomment(a, "keeper");
    appendhotspots(a, Bytes(8, 7));
    Bytes pal = buildshapebytes(CLUT_RGB24, 2, 1, pixels8(6, 9));
    Bytes image;
    EXPECT_TRUE(buildshapebank({{"kpr0", a}, {"!pal", pal}, {"ball", buildshapebytes(SHAPE_16BIT, 5, 3, {})}}, image));
    return image;
}

size_t entryoffset(const Bytes& bank, int n)
{
    // The directory starts at byte 16 and has 8 bytes an entry, the name and then the offset, so
    // the offset of entry 1 is read from byte 28. Nothing is checked here: the bank must still
    // have its directory when this is called.
    return readle32(bank.data() + 16 + 8 * n + 4);
}

TEST_F(Shapes, DamagedBanksAreRefused)
{
    // A case edits a fresh copy of the good bank in place, either by shortening it or by
    // overwriting one field, so a refusal can be traced to the named damage.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"shorter than a header", [](Bytes& b) { b.resize(12); }},
        {"signature", [](Bytes& b) { std::memcpy(b.data(), "SHPX", 4); }},
        {"count past the end", [](Bytes& b) { writele32(b.data() + 8, 0x20000000); }},
        {"directory cut", [](Bytes& b) { b.resize(16 + 8 * 2); }},
        {"entry offset past the end", [](Bytes& b) { writele32(b.data() + 16 + 4, uint32_t(b.size()) - 8); }},
        {"entry offset near 4 GB", [](Bytes& b) { writele32(b.data() + 16 + 4, 0xFFFFFFF8u); }},
        {"rows past the end", [](Bytes& b) { writele16(b.data() + entryoffset(b, 2) + 6, 30000); }},
        {"negative width", [](Bytes& b) { writele16(b.data() + entryoffset(b, 2) + 4, 0xFFFF); }},
        {"packed entry", [](Bytes& b) { b[entryoffset(b, 2)] = 0xFB; }},
        {"entry of no pixel type", [](Bytes& b) { b[entryoffset(b, 2)] = 0x05; }},
        {"colour table entries past the end",
         [](Bytes& b) { writele16(b.data() + entryoffset(b, 1) + 4, 5000); }},
        {"attachment past the end",
         [](Bytes& b) {
             const size_t at = entryoffset(b, 0);
             // The first word of a block has its code in the low byte and the distance to the next
             // block in the upper 24 bits. Masking with 0xFF keeps the code, so only the link goes
             // bad: it now points 0x100000 bytes on, far past the end of this small bank.
             writele32(b.data() + at, (readle32(b.data() + at) & 0xFF) | 0x100000u << 8);
         }},
        {"attachment before the bank",
         [](Bytes& b) {
             const size_t at = entryoffset(b, 0);
             // The distance is signed. Shifting -0x1000 left by 8 leaves 0xFFF000 in the upper 24
             // bits, which leads 4096 bytes back from the entry and so in front of the bank.
             writele32(b.data() + at, (readle32(b.data() + at) & 0xFF) | uint32_t(-0x1000) << 8);
         }},
        {"chain loops",
         [](Bytes& b) {
             // The first attachment points back at the shape itself.
             const size_t at = entryoffset(b, 0);
             // A plain unsigned shift is enough to follow the link here, because in the undamaged
             // bank the first attachment lies after its shape.
             const size_t first = at + (readle32(b.data() + at) >> 8);
             // The difference is negative and keeps its low 24 bits through the shift. The walk
             // then goes from shape to attachment to shape again, and without a limit it would not
             // end.
             writele32(b.data() + first, (readle32(b.data() + first) & 0xFF) | uint32_t(at - first) << 8);
         }},
        {"comment without its end",
         [](Bytes& b) {
             // The comment is the last-but-one block; fill the rest of the bank
             // from its text on with letters.
             const ShapeHeader* s = reinterpret_cast<const ShapeHeader*>(b.data() + entryoffset(b, 0));
             const char* text = getshapecomment(s);
             // The text pointer is turned into an index first, and the bank is then cut to six
             // bytes from there and filled with 'x'. The bank's last byte is thus a letter, and a
             // search for the terminating zero would leave the buffer.
             const size_t from = static_cast<size_t>(text - reinterpret_cast<const char*>(b.data()));
             b.resize(from + 6);
             std::memset(b.data() + from, 'x', 6);
         }},
    };
    const Bytes good = goodbank();
    // If the undamaged bank were refused as well, the zeros expected below would prove nothing, so
    // the test stops here in that case.
    ASSERT_EQ(checkshapebank(good.data(), static_cast<uint32_t>(good.size())), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bank = good;
        c.damage(bank);
        EXPECT_EQ(checkshapebank(bank.data(), static_cast<uint32_t>(bank.size())), 0);
    }
    // A null bank is refused even though the size given with it is not zero.
    EXPECT_EQ(checkshapebank(nullptr, 100), 0);
}

// Adds two bank files on disk to the fixture. The directory object is a member, so it outlives
// TearDown, which takes the file table and the install directory down before the base fixture's
// part.
struct BankFiles : Shapes {
    TempDir root;
    void SetUp() override
    {
        // The base part comes first because it brings up the arena. The install directory is named
        // before the file layer is started, and the start must succeed for the tests to go on.
        Shapes::SetUp();
        os::setinstalldir(root.dir("Install"));
        ASSERT_EQ(initfiles(), 1);
        const Bytes good = goodbank();
        Bytes cut = good;
        // Dropping the last 20 bytes leaves the header and directory whole while the data they
        // describe runs past the end.
        cut.resize(cut.size() - 20);
        root.put("Install/good.fsh", std::string(good.begin(), good.end()));
        root.put("Install/cut.fsh", std::string(cut.begin(), cut.end()));
    }
    void TearDown() override
    {
        shutfiletable();
        os::setinstalldir("");
        Shapes::TearDown();
    }
};

TEST_F(BankFiles, LoadShapeBankKeepsGoodBanksAndRefusesDamagedOnes)
{
    // Free memory is measured before the first load and compared after one load that is freed and
    // two that fail, so a block left behind on a failing path shows up as a smaller number.
    const uint32_t before = largestfreemem();
    void* bank = loadshapebank("good", 0);
    ASSERT_NE(bank, nullptr);
    const ShapeHeader* keeper = findshape(bank, "kpr0");
    ASSERT_NE(keeper, nullptr);
    EXPECT_STREQ(getshapecomment(keeper), "keeper");
    freememadr(bank);

    // With reports off, a damaged or absent bank comes back as a null pointer. They go on again
    // below, because the death test expects the report to end the process.
    libreporterrors = 0;
    EXPECT_EQ(loadshapebank("cut", 0), nullptr);
    EXPECT_EQ(loadshapebank("missing", 0), nullptr);
    EXPECT_EQ(largestfreemem(), before);
    libreporterrors = 1;
    // In this style the child process runs the test binary anew and does not continue from a fork,
    // which matters when threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hook is set inside the child so that the report text reaches the error stream the
    // pattern is matched against. Exit code 3 is reached only if the load returns, and it then
    // fails the test as the wrong status.
    EXPECT_EXIT(
        {
            os::setmessageboxhook(printreportbox);
            loadshapebank("cut", 0);
            std::_Exit(3);
        },
        testing::ExitedWithCode(FATAL_EXITSTATUS), "loadshapebank - 'cut' DAMAGED SHAPE BANK\n");
}

TEST_F(Shapes, CreateShapeSizesNamesAndTypes)
{
    // Rows are rounded up to whole bytes and no further: 3 pixels of 4 bits are 12 bits and take 2
    // bytes, while 5 pixels of 24 bits take 15. A width of 0 is allowed, and 16384 is the widest
    // shape accepted.
    struct Case {
        int width, height, bpp;
        uint8_t type;
        int rowbytes;
        const char* name;
    } cases[] = {
        {3, 2, 4, 0x7a, 2, "SHP3x2x4"},      {10, 10, 15, 0x7e, 20, "SHP10x10x15"}, {9, 1, 1, 0x79, 2, "SHP9x1x1"},
        {5, 3, 24, 0x7f, 15, "SHP5x3x24"},   {4, 4, 32, 0x7d, 16, "SHP4x4x32"},     {7, 2, 8, 0x7b, 7, "SHP7x2x8"},
        {0, 5, 16, 0x78, 0, "SHP0x5x16"},    {16384, 1, 8, 0x7b, 16384, "SHP16384x1x8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeHeader* s = createshape(c.width, c.height, c.bpp, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(shapetypeof(s), c.type);
        EXPECT_EQ(shapewidth(s), c.width);
        EXPECT_EQ(shapeheight(s), c.height);
        EXPECT_EQ(shaperowbytes(s), c.rowbytes);
        // The block is a 16-byte header plus the rows, with no padding: 5 x 3 at 24 bits takes 16
        // + 3 * 15 = 61 bytes.
        EXPECT_EQ(getmemsize(s), uint32_t(16 + c.height * c.rowbytes));
        EXPECT_STREQ(getmemname(s), c.name);
        EXPECT_EQ(shapenextoffset(s), 0);
        freememadr(s);
    }
    // Reports are silenced so that a refusal returns null. The widths and heights tried are one
    // past each limit and one below zero, and 12 is not an accepted depth.
    libreporterrors = 0;
    EXPECT_EQ(createshape(16385, 1, 8, 0), nullptr);
    EXPECT_EQ(createshape(1, 8193, 8, 0), nullptr);
    EXPECT_EQ(createshape(-1, 1, 8, 0), nullptr);
    EXPECT_EQ(createshape(8, 8, 12, 0), nullptr);
    EXPECT_EQ(createshape(4000, 4000, 32, 0), nullptr);   // more than the arena
}

TEST_F(Shapes, CreateShapeReports)
{
    // The expected texts are regular expressions, hence the escaped brackets and dollar sign. The
    // free amount is matched as some number because it depends on the arena, but the request is
    // exact: 4000 * 4000 * 4 + 16 = 64000016.
    ReportCase cases[] = {
        {[] { createshape(16385, 1, 8, 0); },
         "createshape - INVALID SHAPE DIMENSIONS\nrequested: 16385x1x8 maximum: 16384x8192\n"},
        {[] { createshape(8, 8, 12, 0); },
         "createshape - INVALID DEPTH\nrequested: 8x8x12 BPP MUST BE 1,4,8,15,16,24,OR 32\n"},
        {[] { createshape(4000, 4000, 32, 0); },
         "createshapeadr - OUT OF MEMORY\nrequested: 4000x4000x32 bytes: 64000016 available: [0-9]+\n"},
        {[] {
             // A zeroed header with only its code set is enough, since the code alone decides
             // whether the call is refused. The report prints that code in hexadecimal.
             ShapeHeader s{};
             s.code = 0x85;
             shaperowbytes(&s);
         },
         "shaperowbytes - PACKED SHAPES NOT SUPPORTED. PACKTYPE 85\n"},
        {[] {
             ShapeHeader s{};
             s.code = BLOCK_COMMENT;
             getshapeclut(&s);
         },
         "getshapeclut - INVALID SHAPE TYPE \\(\\$6f\\)\n"},
    };
    expectreports(cases);
}

TEST_F(Shapes, RowBytesByType)
{
    // Two rounding rules are covered. Codes 0x40 to 0x44 round a row up to an even number of
    // bytes, so 3 pixels of 0x43 take 10, while 0x7f with the same 9 bytes of pixels stays at 9.
    // Code 0x7c has no row size and gives 0.
    struct Case {
        uint8_t type;
        int width, rowbytes;
    } cases[] = {
        {0x7a, 3, 2}, {0x40, 3, 2},  {0x40, 5, 4},  {0x7b, 3, 3},  {0x41, 3, 4}, {0x79, 9, 2},
        {0x44, 9, 2}, {0x44, 17, 4}, {0x7e, 3, 6},  {0x42, 3, 6},  {0x78, 1, 2}, {0x6d, 2, 4},
        {0x7f, 3, 9}, {0x43, 3, 10}, {0x7d, 3, 12}, {0x7c, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.type) << std::dec << " x " << c.width);
        const Bytes s = buildshapebytes(c.type, c.width, 1, {});
        EXPECT_EQ(shaperowbytes(reinterpret_cast<const ShapeHeader*>(s.data())), c.rowbytes);
    }
}

TEST_F(Shapes, PositionWordsKeepTheirFlags)
{
    // The last four arguments are the hot spot and then the position. 2047 and, further down,
    // -2048 are the two ends of a signed 12-bit field.
    Bytes b = buildshapebytes(SHAPE_8BIT, 1, 1, {}, -3, 4, -5, 2047);
    auto* s = reinterpret_cast<ShapeHeader*>(b.data());
    EXPECT_EQ(shapehotx(s), -3);
    EXPECT_EQ(shapehoty(s), 4);
    EXPECT_EQ(shapeposx(s), -5);
    EXPECT_EQ(shapeposy(s), 2047);
    // The upper four bits of byte 13 share a word with a position and are flags. Setting a new
    // position, even a negative one, must replace only the 12 bits below them.
    b[13] |= 0xA0;
    setshapepos(s, -2048, 7);
    EXPECT_EQ(shapeposx(s), -2048);
    EXPECT_EQ(shapeposy(s), 7);
    EXPECT_EQ(b[13] & 0xF0, 0xA0);
}

TEST_F(Shapes, AttachmentsAreFoundAlongTheChain)
{
    Bytes b = buildshapebytes(SHAPE_8BIT, 2, 2, {});
    const auto* s = reinterpret_cast<const ShapeHeader*>(b.data());
    EXPECT_EQ(getshapeclut(s), nullptr);
    EXPECT_EQ(getshapecomment(s), nullptr);
    EXPECT_EQ(getshapehotspots(s), nullptr);
    EXPECT_EQ(getshapeclut(nullptr), nullptr);

    appendcomment(b, "hello");
    appendhotspots(b, {1, 2, 3});
    appendclut(b, CLUT_565, 2, {0x1F, 0, 0, 0xF8});
    appendclut(b, CLUT_RGB24, 1, {1, 2, 3});
    // Appending may move the vector's storage, so the pointer taken before the appends can't be
    // used any more and is fetched again.
    s = reinterpret_cast<const ShapeHeader*>(b.data());
    EXPECT_STREQ(getshapecomment(s), "hello");
    ASSERT_NE(getshapehotspots(s), nullptr);
    EXPECT_EQ(getshapehotspots(s)[2], 3);
    const ClutBlock* clut = getshapeclut(s);
    ASSERT_NE(clut, nullptr);
    EXPECT_EQ(clut->code, CLUT_565);   // the first table of the chain
    // A colour table counts as a block of its own chain.
    EXPECT_EQ(getshapeclut(clut), clut);
}

// The 32-bit form of one entry, from the formulas.
uint32_t expect565(uint32_t p)
{
    const uint32_t r = p >> 11, g = p >> 5 & 63, b = p & 31;
    // The low bits of a channel stay zero and are not filled from its high bits: 0xF81F becomes
    // 0xFFF800F8, with 0xF8 and not 0xFF for full red.
    return 0xFF000000u | r << 19 | g << 10 | b << 3;
}

uint32_t expect555(uint32_t p)
{
    // Bit 15 is dropped by the mask on red, so 0xFC1F and 0x7C1F give the same colour.
    const uint32_t r = p >> 10 & 31, g = p >> 5 & 31, b = p & 31;
    return 0xFF000000u | r << 19 | g << 11 | b << 3;
}

uint16_t to565(uint32_t c)
{
    // Alpha is ignored and low bits are cut off: 0x404040 has red 8, green 16 and blue 8, which
    // makes 0x4208.
    return static_cast<uint16_t>((c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
}

TEST_F(Shapes, ColourTablesInTheirThreeForms)
{
    // With this key, the entry 0x1234 must read as 0, fully transparent, in the 32-bit form of the
    // 565 and 555 tables, while their 16-bit form keeps its colour. The fixture clears the key
    // afterwards.
    shapekeycolour = 0x1234;
    // Six-bit channels are widened by repeating their top bits: 32 becomes 128 + 2 = 0x82. Opaque
    // black in a triplet or ARGB table turns into 1 in the 16-bit form, which keeps it apart from
    // 0. In the 555 case red and green move up one bit and blue stays, so 0x1234 becomes 0x2440 +
    // 0x14.
    struct Case {
        const char* what;
        uint8_t code;
        int count;
        Bytes entries;
        std::vector<uint32_t> argb;    // expected getclutptr entries 0..count-1
        std::vector<uint16_t> c16;     // expected getclut16ptr entries
    } cases[] = {
        {"vga triplets", CLUT_VGA24, 2, {63, 0, 32, 1, 2, 3}, {0xFFFF0082, 0xFF04080C}, {0xF810, 0x0041}},
        {"rgb triplets", CLUT_RGB24, 2, {255, 0, 0, 0, 0, 0}, {0xFFFF0000, 0xFF000000}, {0xF800, 0x0001}},
        {"565", CLUT_565, 3, {0x1F, 0xF8, 0x34, 0x12, 0, 0}, {expect565(0xF81F), 0, expect565(0)}, {0xF81F, 0x1234, 0}},
        {"555", CLUT_555, 2, {0x1F, 0xFC, 0x34, 0x12}, {expect555(0xFC1F), 0}, {0xF81F, (0x1234 & 0x7FE0) * 2 + 0x14}},
        {"argb", CLUT_ARGB, 2, {0x10, 0x20, 0x30, 0x20, 0, 0, 0, 0xFF}, {0x20302010, 0xFF000000}, {0, 1}},
        {"alpha 565", CLUT_A565, 1, {0x1F, 0xF8, 0x77, 0x80}, {0x80F800F8}, {0xF81F}},
        {"alpha 555", CLUT_A555, 1, {0x1F, 0x7C, 0x77, 0x40}, {0x40F800F8}, {0xF81F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = buildshapebytes(SHAPE_8BIT, 1, 1, {});
        appendclut(b, c.code, c.count, c.entries);
        const auto* s = reinterpret_cast<const ShapeHeader*>(b.data());
        uint32_t buffer[256];
        std::fill(buffer, buffer + 256, 0xDEADBEEFu);
        const uint32_t* argb = getclutptr(s, buffer);
        for (int i = 0; i < c.count; i++)
            EXPECT_EQ(argb[i], c.argb[size_t(i)]) << i;
        // The call may return either the block's own entries or the caller's buffer. Only in the
        // second case was the buffer written, so only then are its contents checked.
        if (argb == buffer) {  // converted, not the block's own
            EXPECT_EQ(buffer[255], 0u);
            EXPECT_EQ(buffer[c.count], 0xDEADBEEFu);   // entries past the table are not written
        }
        uint16_t buffer16[256];
        std::fill(buffer16, buffer16 + 256, 0xBEEF);
        const uint16_t* c16 = getclut16ptr(s, buffer16);
        for (int i = 0; i < c.count; i++)
            EXPECT_EQ(c16[i], c.c16[size_t(i)]) << i;
        uint32_t buffera[256];
        const uint32_t* a16 = getclut16aptr(s, buffera);
        // This form keeps alpha in the top byte beside the 565 colour, so black needs no
        // substitute value: 0x20302010 becomes 0x20003102.
        for (int i = 0; i < c.count; i++)
            EXPECT_EQ(a16[i], (c.argb[size_t(i)] & 0xFF000000u) | to565(c.argb[size_t(i)])) << i;
    }
}

TEST_F(Shapes, FullTablesAreReadWhereTheyLieAndLongOnesAreCapped)
{
    // 256 entries of 565 are the block's own in the 16-bit form.
    Bytes b = buildshapebytes(SHAPE_8BIT, 1, 1, {});
    Bytes entries(512);
    for (int i = 0; i < 256; i++)
        writele16(entries.data() + 2 * i, uint32_t(i * 0x101));
    appendclut(b, CLUT_565, 256, entries);
    const auto* s = reinterpret_cast<const ShapeHeader*>(b.data());
    uint16_t buffer16[256];
    const uint16_t* own = getclut16ptr(s, buffer16);
    // The pointer must lead into the block itself, straight after its 16-byte header. A full 565
    // table needs no conversion and is not copied.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(own), reinterpret_cast<const uint8_t*>(getshapeclut(s)) + 16);
    EXPECT_EQ(own[200], 200 * 0x101);

    // A table that claims more than 256 entries fills 256 and no more.
    Bytes wide = buildshapebytes(SHAPE_8BIT, 1, 1, {});
    appendclut(wide, CLUT_RGB24, 400, Bytes(1200, 0x40));
    const auto* w = reinterpret_cast<const ShapeHeader*>(wide.data());
    // The buffers are heap blocks of exactly 256 entries, so writing all 400 would leave the
    // allocation.
    auto buffer = std::make_unique<uint32_t[]>(256);
    const uint32_t* argb = getclutptr(w, buffer.get());
    EXPECT_EQ(argb[254], 0xFF404040u);
    EXPECT_EQ(argb[255], 0x00404040u);   // entry 255 of a triplet table is transparent
    auto buffer2 = std::make_unique<uint16_t[]>(256);
    EXPECT_EQ(getclut16ptr(w, buffer2.get())[255], 0);
    auto buffer3 = std::make_unique<uint32_t[]>(256);
    EXPECT_EQ(getclut16aptr(w, buffer3.get())[10], 0xFF000000u | to565(0x404040));

    // The 0x23 table always has 256 entries, red and blue exchanged.
    Bytes swapped = buildshapebytes(SHAPE_8BIT, 1, 1, {});
    Bytes e23(512, 0);
    // The count given for this table is 0 and has no effect. Entry 5 has its low five bits set,
    // which in this layout are red, so it reads 0xFFF80000 where the usual order would give blue.
    writele16(e23.data() + 2 * 5, 0x001F);   // red in the exchanged layout
    appendclut(swapped, CLUT_SWAP15, 0, e23);
    const uint32_t* red = getclutptr(reinterpret_cast<const ShapeHeader*>(swapped.data()), buffer.get());
    EXPECT_EQ(red[5], 0xFFF80000u);
}

TEST_F(Shapes, WithoutATableThePaletteIsUsedAndTheKeyIndexReadsZero)
{
    Bytes b = buildshapebytes(SHAPE_8BIT, 1, 1, {});
    const auto* s = reinterpret_cast<const ShapeHeader*>(b.data());
    uint32_t buffer[256];
    // Without a key index the palette's own table is returned and the buffer is not used.
    EXPECT_EQ(getclutptr(s, buffer), getpalettetable());
    const uint32_t saved = getpalettetable()[255];
    // The old key index is kept and put back below because the fixture does not reset it. While it
    // is 255, that entry must read 0 in what the caller gets, with its neighbour 254 unchanged.
    const int previous = setshapepalettekey(255);
    EXPECT_EQ(getclutptr(s, buffer)[255], 0u);
    EXPECT_EQ(getclutptr(s, buffer)[254], getpalettetable()[254]);
    uint16_t buffer16[256];
    EXPECT_EQ(getclut16ptr(s, buffer16)[255], 0);
    setshapepalettekey(previous);
    EXPECT_EQ(getpalettetable()[255], saved);   // the palette itself never changes
    EXPECT_EQ(getclutptr(s, buffer)[255], saved);
}

TEST_F(Shapes, RemapTablesAndRanges)
{
    uint8_t table[256], out[256];
    for (int i = 0; i < 256; i++)
        table[i] = static_cast<uint8_t>(255 - i);
    settranslatetable(table);
    gettranslatetable(out);
    EXPECT_EQ(std::memcmp(table, out, 256), 0);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // Values go to 253, 254 and 255, and the last two of the five are dropped. Entry 252 still has
    // 255 - 252 = 3 from the full table.
    settranslaterange(253, 5, five);   // only the entries that exist
    EXPECT_EQ(translatetable()[252], 3);
    EXPECT_EQ(translatetable()[253], 1);
    EXPECT_EQ(translatetable()[255], 3);
    // A negative start skips the values that fall before the table: -2 and -1 use up 1 and 2, so
    // entry 0 gets 3 and entry 2 gets 5.
    settranslaterange(-2, 5, five);
    EXPECT_EQ(translatetable()[0], 3);
    EXPECT_EQ(translatetable()[2], 5);
    setshadowtable(table);
    setshadowrange(10, 2, five);
    getshadowtable(out);
    EXPECT_EQ(out[10], 1);
    EXPECT_EQ(out[12], 255 - 12);
    // Both tables are global and the fixture leaves them alone, so the identity mapping is put
    // back here for the tests that follow.
    for (int i = 0; i < 256; i++)
        table[i] = static_cast<uint8_t>(i);
    settranslatetable(table);
    setshadowtable(table);
}

}  // namespace
