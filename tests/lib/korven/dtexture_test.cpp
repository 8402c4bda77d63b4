/*
 * Checks the texture layer that sits above the driver, using a test driver that logs its calls:
 * how images are sized, converted and kept in memory, and when driver textures are filled, taken
 * over and rebuilt. Tests allocate with DTEX_talloc, supply pixels with DTEX_tupdate and select
 * with DTEX_settexture, then compare the log with the calls they expect. While the layer is
 * enabled a handle is the address of a DTexture record, which is why tests cast it. The layer's
 * state is global, so the fixture resets it before and after each test.
 */
#include "lib/korven/dtexture.h"

#include <gtest/gtest.h>

#include "os/window.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/korven/drivertree.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"

namespace {

class Dtex : public ::testing::Test {
protected:
    DriverTree tree;
    DriverControls* driver = nullptr;

    // The driver must be set before the layer is enabled and reset, since DTEX_treset reaches it.
    // The last reset drops those setup calls from the log, so a test starts with an empty one.
    void SetUp() override
    {
        startlibrary();
        ASSERT_EQ(KORVEN_setdriver("!korven\\korvtest.dll"), 1);
        driver = &tree.control("korven\\korvtest.dll");
        DTEX_enable();
        DTEX_treset();
        driver->reset();
    }
    // Runs before the tree member is destroyed, so the driver is still loaded when DTEX_treset
    // calls it.
    void TearDown() override
    {
        DTEX_treset();
        DTEX_disable();
    }
    // Reading the log also empties it, so each expectation covers only the calls made since the
    // previous one.
    std::string takecalls()
    {
        std::string calls = driver->calls();
        driver->reset();
        return calls;
    }
};

TEST_F(Dtex, ImageSizesByType)
{
    // The image size is that of a square with the given width plus its smaller levels, although 1
    // is passed as the second argument. Width 8 with 3 extra levels at 2 bytes a pixel gives 128 +
    // 32 + 8 + 2 = 170.
    const struct {
        int width, row, mips;
        uint32_t image;
        int format;
        bool palette;
    } cases[] = {
        {64, 4, 1, 8192 + 2048, 4, false},
        {64, 4, 0, 8192, 4, false},
        {32, 2, 0, 1024, 2, true},
        {16, 8, 2, 256 + 64 + 16, 8, false},
        {8, 6, 3, 128 + 32 + 8 + 2, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        DTEX_treset();
        driver->reset();
        const TextureHandle h = DTEX_talloc(c.width, 1, c.row, 0, c.mips);
        ASSERT_NE(h, 0u);
        const DTexType* type = DTEX_gettype(0);
        EXPECT_EQ(type->imagebytes, c.image);
        EXPECT_EQ(type->format, c.format);
        const auto* t = reinterpret_cast<const DTexture*>(h);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t->image) % 8, 0u);
        EXPECT_EQ(t->palette != nullptr, c.palette);
        // Each texture accounts for 8 bytes beyond its image, and an indexed one for 1024 more,
        // which is 256 palette entries of 4 bytes.
        EXPECT_EQ(DTEX_ramused(), c.image + 8 + (c.palette ? 1024 : 0));
    }
    // Same type again: the count and index rise, no second type.
    const TextureHandle a = DTEX_talloc(8, 8, 6, 0, 3);
    const TextureHandle b = DTEX_talloc(8, 8, 6, 0, 3);
    // The last loop case left its texture at index 0, so these two get 1 and 2. That one was made
    // with 1 as its second argument and these with 8, yet they share a type.
    EXPECT_EQ(DTEX_gettype(0)->count, 3);
    EXPECT_EQ(reinterpret_cast<const DTexture*>(b)->index, 2);
    EXPECT_EQ(reinterpret_cast<const DTexture*>(a)->index, 1);
    EXPECT_EQ(DTEX_gettype(1)->count, 0);
    EXPECT_EQ(takecalls(), "") << "allocation and updates before a select leave the driver alone";
    // The source is twice the stored 170 bytes because row 6 takes 4 bytes a pixel and the chosen
    // format 7 keeps 2.
    DTEX_tupdate(a, std::vector<uint8_t>(170 * 2, 7).data(), nullptr);
    EXPECT_EQ(takecalls(), "");
}

TEST_F(Dtex, EvictsTheLeastRecentlySelected)
{
    // Three textures of one type compete for two driver textures, so selecting one that is left
    // out must take over another's.
    driver->settexturelimit(2);
    const TextureHandle a = DTEX_talloc(16, 16, 4, 0, 0);
    const TextureHandle b = DTEX_talloc(16, 16, 4, 0, 0);
    const TextureHandle c = DTEX_talloc(16, 16, 4, 0, 0);
    std::vector<uint8_t> pixels(512);
    for (TextureHandle h : {a, b, c}) {
        pixels[0] = static_cast<uint8_t>(h);   // tells the uploads apart
        DTEX_tupdate(h, pixels.data(), nullptr);
    }
    // Builds the pixel text the driver logs. The tag is the low byte of a 16-bit pixel, so a
    // handle ending in hex 40 shows as 0040.
    auto first = [](TextureHandle h) {
        char text[8];
        std::snprintf(text, sizeof text, "00%02x", static_cast<unsigned>(h & 0xFF));
        return std::string(text);
    };
    // The fill gives c then b a driver texture (the newest first); a is left out.
    DTEX_settexture(a);
    std::string calls = takecalls();
    // The third talloc is the one the limit refuses, which ends the fill with c in driver texture
    // 1 and b in 2.
    EXPECT_TRUE(inorder(calls, {"talloc 16 16 4 0 0", "tupdate 1 " + first(c) + " nopalette",
                                "talloc 16 16 4 0 0", "tupdate 2 " + first(b) + " nopalette",
                                "talloc 16 16 4 0 0"}))
        << calls;
    // a takes over c's texture, the least recently used.
    EXPECT_TRUE(inorder(calls, {"settexture 0", "tupdate 1 " + first(a) + " nopalette", "settexture 1"}))
        << calls;
    DTEX_settexture(b);
    // b still owns texture 2, so selecting it needs no upload.
    EXPECT_EQ(takecalls(), "settexture 2\n");
    DTEX_settexture(c);
    calls = takecalls();
    // a was selected before b, so a is now the oldest and gives texture 1 back to c. The driver's
    // selection is cleared before the upload and set after it.
    EXPECT_EQ(calls, "settexture 0\ntupdate 1 " + first(c) + " nopalette\nsettexture 1\n");
    // Demoted, b is the next to go.
    DTEX_demote(b);
    DTEX_settexture(a);
    EXPECT_EQ(takecalls(), "settexture 0\ntupdate 2 " + first(a) + " nopalette\nsettexture 2\n");
    // An update of a resident texture goes to the card at once.
    DTEX_tupdate(a, pixels.data(), nullptr);
    // The buffer still carries c's tag from the last turn of the loop above, so a's update logs
    // c's value, and it goes to texture 2, which a has just taken.
    EXPECT_EQ(takecalls(), "tupdate 2 " + first(c) + " nopalette\n");
    // After the driver lost its textures the set is built again.
    DTEX_resetdriver();
    DTEX_settexture(b);
    calls = takecalls();
    EXPECT_TRUE(inorder(calls, {"treset", "talloc 16 16 4 0 0"})) << calls;
}

TEST_F(Dtex, TypeWithoutADriverTextureDrawsUntextured)
{
    // With room for one driver texture, the type allocated first gets it and the second type is
    // refused. Selecting b then sends 0, while a still selects texture 1.
    driver->settexturelimit(1);
    const TextureHandle a = DTEX_talloc(16, 16, 4, 0, 0);
    const TextureHandle b = DTEX_talloc(32, 32, 4, 0, 0);
    DTEX_settexture(b);
    EXPECT_TRUE(inorder(takecalls(), {"talloc 16 16 4 0 0", "talloc 32 32 4 0 0", "settexture 0"}));
    DTEX_settexture(a);
    EXPECT_EQ(takecalls(), "settexture 1\n");
    DTEX_settexture(0);
    EXPECT_EQ(takecalls(), "settexture 0\n");
}

TEST_F(Dtex, ChoosesAndConvertsFormats)
{
    struct Case {
        const char* title;
        int row;
        std::vector<std::pair<int, uint32_t>> formats;   // driver table changes
        std::vector<uint8_t> pixel;                      // the first pixel as the game gives it
        uint32_t palette1;                               // entry 1 of the palette, 0 = none given
        int chosen;
        const char* uploaded;                            // first 16-bit pixel on the card
        std::vector<int32_t> rowlist = {};               // a replacement preference list
    };
    // Expected pixels follow from the bit layouts. Red and blue at full strength, f81f in 565,
    // become fc1f in 1555, with the top bit set for opaque. Grey 80 shifts down to 16 in each
    // 5-bit channel, giving c210. Alpha intensity a5 splits into alpha a and intensity 5, giving
    // a555. Case 1555 to 4444 spreads the single alpha bit to f, so fc00 becomes ff00 and 7c00
    // becomes 0f00.
    const Case cases[] = {
        {"565 kept", 4, {}, {0x1F, 0xF8}, 0, 4, "f81f"},
        {"565 to 555", 4, {{4, 0}, {11, 1}}, {0x1F, 0xF8}, 0, 11, "fc1f"},
        {"565 green to 555", 4, {{4, 0}, {11, 1}}, {0xE0, 0x07}, 0, 11, "83e0"},
        {"24 bits to 565", 5, {}, {0x00, 0x00, 0xFF}, 0, 4, "f800"},
        {"palette to 565", 2, {{2, 0}}, {1}, 0xFF00FF00, 4, "07e0"},
        {"grey to 565", 2, {{2, 0}}, {0xFF}, 0, 4, "ffff"},
        {"palette to 555", 2, {{11, 1}}, {1}, 0xFFFF0000, 11, "fc00", {11, 4, 0}},
        {"grey to 555", 2, {{11, 1}}, {0x80}, 0, 11, "c210", {11, 4, 0}},
        {"1555 to 4444", 3, {{3, 0}}, {0x00, 0xFC}, 0, 7, "ff00"},
        {"row 3 passes a flagged 1555 over", 3, {{3, 5}}, {0x00, 0x7C}, 0, 7, "0f00"},
        {"alpha intensity to 4444", 8, {{8, 0}}, {0xA5}, 0, 7, "a555"},
        {"32 bits to 4444", 6, {}, {0x00, 0x00, 0xFF, 0x80}, 0, 7, "8f00"},
        {"unlisted pair through 32 bits", 5, {{4, 0}}, {0xFF, 0xFF, 0xFF}, 0, 3, "ffff"},
        {"index format kept with its palette", 1, {}, {1}, 0xFF123456, 2, "0001"},
        {"row without formats", 9, {}, {}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DTEX_treset();
        driver->reset();
        // Sets the whole format table again for each case, so the changes of one case do not carry
        // into the next.
        for (int f = 0; f < 12; f++)
            driver->setformat(f, (f >= 2 && f <= 4) || (f >= 7 && f <= 9) ? 1 : 0);
        for (const auto& [format, entry] : c.formats)
            driver->setformat(format, entry);
        // The list has to be in place before DTEX_talloc, which is where the format is chosen. A
        // list ends with 0.
        if (!c.rowlist.empty())
            DTEX_setformatrow(c.row, c.rowlist.data());
        const TextureHandle h = DTEX_talloc(4, 4, c.row, 0, 0);
        if (!c.rowlist.empty()) {
            // Put back before the assertion below, so a failed allocation cannot leave the changed
            // list for later tests. These values serve row 2, the one row whose cases replace the
            // list.
            const int32_t standard[] = {2, 4, 3, 7, 5, 0};
            DTEX_setformatrow(c.row, standard);
        }
        ASSERT_NE(h, 0u);
        EXPECT_EQ(DTEX_gettype(0)->format, c.chosen);
        // A row without formats still yields a handle, but its format is 0 and there is no upload
        // to check.
        if (!c.uploaded)
            continue;
        const int bytes = DTEX_formatbytes(c.row);
        std::vector<uint8_t> pixels(16 * bytes, 0);
        for (size_t i = 0; i < c.pixel.size(); i++)
            pixels[i] = c.pixel[i];
        std::vector<uint32_t> palette(256, 0);
        palette[1] = c.palette1;
        // With a null palette, index bytes are taken as grey levels, so entry value 0 in the table
        // selects that path.
        DTEX_tupdate(h, pixels.data(), c.palette1 ? palette.data() : nullptr);
        // The update alone sends nothing to the driver; this first select allocates driver texture
        // 1 and uploads the converted image.
        DTEX_settexture(h);
        const std::string calls = takecalls();
        EXPECT_NE(calls.find(std::string("tupdate 1 ") + c.uploaded), std::string::npos) << calls;
        const auto* t = reinterpret_cast<const DTexture*>(h);
        // The rest of the image is converted too, never left as it was.
        const int chosenbytes = DTEX_formatbytes(c.chosen);
        // Pixels 1 and 15 are both zero in the source, so they must match after conversion. Pixel
        // 0 is left out because it holds the case's value.
        EXPECT_EQ(std::vector<uint8_t>(t->image + chosenbytes, t->image + 2 * chosenbytes),
                  std::vector<uint8_t>(t->image + 15 * chosenbytes, t->image + 16 * chosenbytes));
        if (t->palette) {
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(t->palette)[1], c.palette1);
        }
    }
}

TEST_F(Dtex, DisabledGoesStraightToTheDriver)
{
    DTEX_disable();
    const TextureHandle h = DTEX_talloc(64, 32, 4, 3, 1);
    // With the layer off, the handle is the driver's own texture number, not a record address. The
    // bytes 34 12 are logged as 1234, low byte first.
    EXPECT_EQ(h, 1u);
    uint8_t pixels[2] = {0x34, 0x12};
    DTEX_tupdate(h, pixels, nullptr);
    DTEX_settexture(h);
    DTEX_treset();
    EXPECT_EQ(takecalls(), "talloc 64 32 4 3 1\ntupdate 1 1234 nopalette\nsettexture 1\ntreset\n");
    EXPECT_EQ(DTEX_gettype(0)->count, 0);
}

TEST_F(Dtex, ResetForgetsEverything)
{
    DTEX_talloc(64, 64, 4, 0, 1);
    DTEX_talloc(32, 32, 2, 0, 0);
    EXPECT_GT(DTEX_ramused(), 0u);
    DTEX_treset();
    EXPECT_EQ(DTEX_ramused(), 0u);
    EXPECT_EQ(DTEX_gettype(0)->count, 0);
    EXPECT_EQ(takecalls(), "treset\n");
    const TextureHandle h = DTEX_talloc(16, 16, 4, 0, 0);
    // Index 0 shows that numbering starts afresh after the reset.
    EXPECT_EQ(reinterpret_cast<const DTexture*>(h)->index, 0);
}

TEST_F(Dtex, PoolsAndMemoryEndTheProgram)
{
    // Each entry crosses one limit: a 17th distinct size, one texture more than the record pool
    // holds, and an 8192-byte image in 4096 bytes of texture memory.
    const struct {
        const char* title;
        void (*fill)();
        int code;
        const char* message;
    } cases[] = {
        {"17th type",
         [] {
             for (int i = 1; i <= 17; i++)
                 DTEX_talloc(i * 4, i * 4, 4, 0, 0);
         },
         255, "dtexture Error too many different texture types used"},
        {"record pool",
         [] {
             for (int i = 0; i <= DTEX_RECORDS; i++)
                 DTEX_talloc(4, 4, 4, 0, 0);
         },
         255, "DTEX - DTEX_malloctexture out of memory"},
        {"texture memory",
         [] {
             DTEX_settextureramsize(4096);
             DTEX_talloc(64, 64, 4, 0, 0);
         },
         FATAL_EXITSTATUS, "DTEX - ran out of texture memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The body runs in a child process, so exhausted pools do not reach later tests.
        // EXPECT_EXIT matches standard error, hence the redirected output; a fill that returns
        // exits with 3 and fails the case.
        EXPECT_EXIT(
            {
                dup2(2, 1);   // the program's own messages go to standard output
                os::setmessageboxhook(nullptr);   // the report is expected here
                c.fill();
                std::fputs("returned\n", stderr);
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(c.code), c.message);
    }
    DTEX_settextureramsize(0);
}

}  // namespace
