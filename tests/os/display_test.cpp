#include "os/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "os/window.h"

namespace {

std::atomic<int> requests{0};
void countrequest()
{
    requests.fetch_add(1);
}

// Whether another thread could use the display while a present request ran:
// the window thread a request wakes takes the display first thing.
// The other thread is let go: while the display stays taken, it waits on.
std::atomic<int> displayfree{-1};
void proberequest()
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> other = done->get_future();
    std::thread([done] {
        os::modeattempts(640, 480, 16);
        done->set_value();
    }).detach();
    displayfree = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// A full-screen device on a window of this thread, so presentation runs here.
class Device : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::setdisplaymodes(nullptr, 0);
        os::clearmodefailures();
        os::WindowSpec layout{};
        layout.title = "display test";
        layout.width = 640;
        layout.height = 480;
        layout.fullscreen = true;
        window = os::createwindow(layout);
        ASSERT_NE(window, 0u);
        device = os::createdisplaydevice(nullptr, false);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(os::setcooperativelevel(device, window, true, true), os::DISPLAY_OK);
        os::setpresentrequest(device, countrequest);
    }
    void TearDown() override
    {
        os::releasedisplaydevice(device);
        os::destroywindow(window);
    }
    os::Surface* primary(int bpp, int backbuffers)
    {
        EXPECT_EQ(os::setdisplaymode(device, 640, 480, bpp, 0), os::DISPLAY_OK);
        os::SurfaceDesc desc{};
        desc.caps = os::SURF_PRIMARY | (backbuffers ? os::SURF_FLIP : 0u);
        desc.backbuffers = backbuffers;
        os::Surface* s = nullptr;
        EXPECT_EQ(os::createsurface(device, desc, &s), os::DISPLAY_OK);
        return s;
    }
    os::Surface* offscreen(int width, int height)
    {
        os::SurfaceDesc desc{};
        desc.caps = os::SURF_OFFSCREEN | os::SURF_SYSTEMMEMORY;
        desc.width = width;
        desc.height = height;
        os::Surface* s = nullptr;
        EXPECT_EQ(os::createsurface(device, desc, &s), os::DISPLAY_OK);
        return s;
    }
    // Presents (as the window thread would) and returns the picture.
    std::vector<uint32_t> present()
    {
        os::presentprimary(device);
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        EXPECT_TRUE(os::capturedframe(frame, w, h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        return frame;
    }
    // How many pixels of the window differ from the 640 x 480 picture scaled
    // to fit it (the first few reported); -1 when the window is not 32-bit.
    int windowwrong(const std::vector<uint32_t>& picture)
    {
        SDL_Window* sdl = nullptr;
        for (uint32_t id = 1; id < 256; id++)
            if (SDL_Window* w = SDL_GetWindowFromID(id))
                sdl = w;
        EXPECT_TRUE(sdl);
        SDL_Surface* shown = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
        EXPECT_TRUE(shown);
        if (!shown || shown->format->format != SDL_PIXELFORMAT_RGB888)
            return -1;
        const os::FitRect fit = os::fitpicture(shown->w, shown->h, 640, 480);
        std::vector<uint32_t> want(static_cast<size_t>(fit.w) * static_cast<size_t>(fit.h));
        os::scalepicture(picture.data(), 640, 480, reinterpret_cast<uint8_t*>(want.data()), fit.w * 4, 0, 0, fit.w,
                         fit.h);
        EXPECT_EQ(SDL_LockSurface(shown), 0);
        int wrong = 0;
        for (int y = 0; y < fit.h; y++) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(shown->pixels) +
                                                               (fit.y + y) * shown->pitch) + fit.x;
            for (int x = 0; x < fit.w; x++)
                if ((row[x] & 0xFFFFFF) != want[static_cast<size_t>(y * fit.w + x)] && wrong++ < 3)
                    ADD_FAILURE() << "window " << fit.w << "x" << fit.h << " at " << x << "," << y;
        }
        SDL_UnlockSurface(shown);
        return wrong;
    }
    os::WindowHandle window = 0;
    os::DisplayDevice* device = nullptr;
};

uint32_t pixelat(os::Surface* s, int x, int y)
{
    uint8_t* bits;
    int32_t pitch;
    EXPECT_EQ(os::locksurface(s, true, &bits, &pitch), os::DISPLAY_OK);
    os::SurfaceDesc desc{};
    os::describesurface(s, desc);
    const int bytes = desc.format.bpp / 8;
    uint32_t v = 0;
    std::memcpy(&v, bits + y * pitch + x * bytes, static_cast<size_t>(bytes));
    os::unlocksurface(s);
    return v;
}

TEST_F(Device, ModeListAndModeFailures)
{
    EXPECT_EQ(os::countdisplaymodes(device), 24);
    EXPECT_EQ(os::setdisplaymode(device, 800, 600, 32, 0), os::DISPLAY_OK);
    os::DisplayMode m{};
    ASSERT_EQ(os::getdisplaymode(device, m), os::DISPLAY_OK);
    EXPECT_EQ(m.width, 800);
    EXPECT_EQ(m.bpp, 32);
    EXPECT_EQ(os::setdisplaymode(device, 700, 500, 16, 0), os::DISPLAY_BADMODE);
    os::faildisplaymode(640, 480, 8);
    EXPECT_EQ(os::setdisplaymode(device, 640, 480, 8, 0), os::DISPLAY_BADMODE);
    EXPECT_EQ(os::modeattempts(640, 480, 8), 1);
    // Without exclusive access no mode can be set.
    ASSERT_EQ(os::setcooperativelevel(device, window, false, false), os::DISPLAY_OK);
    EXPECT_EQ(os::setdisplaymode(device, 640, 480, 16, 0), os::DISPLAY_NOEXCLUSIVE);
}

TEST_F(Device, LockDrawFlipPresent)
{
    os::Surface* front = primary(16, 1);
    ASSERT_TRUE(front);
    os::Surface* back = os::backbufferof(front);
    ASSERT_TRUE(back);
    uint8_t* bits;
    int32_t pitch;
    ASSERT_EQ(os::locksurface(back, true, &bits, &pitch), os::DISPLAY_OK);
    EXPECT_GE(pitch, 1280);
    // A locked surface cannot be flipped or locked again.
    EXPECT_EQ(os::flipsurface(front, true), os::DISPLAY_STILLDRAWING);
    EXPECT_EQ(os::locksurface(back, false, &bits, &pitch), os::DISPLAY_STILLDRAWING);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const uint16_t v = y < 240 ? 0xF800 : 0x001F;
            std::memcpy(bits + y * pitch + x * 2, &v, 2);
        }
    ASSERT_EQ(os::unlocksurface(back), os::DISPLAY_OK);
    const int before = requests.load();
    ASSERT_EQ(os::flipsurface(front, true), os::DISPLAY_OK);
    EXPECT_EQ(requests.load(), before + 1);
    const std::vector<uint32_t> frame = present();
    EXPECT_EQ(frame[0], 0xFF0000u);
    EXPECT_EQ(frame[639 + 239 * 640], 0xFF0000u);
    EXPECT_EQ(frame[240 * 640], 0x0000FFu);
    // The old front is now the back buffer.
    EXPECT_EQ(pixelat(back, 0, 0), 0u);
}

// Each pixel of a 16 or 32-bit primary reaches the picture as 0x00RRGGBB,
// a 565 channel widened by repeating its top bits, across the whole row.
TEST_F(Device, EveryPixelOfAPrimaryIsConvertedByItsFormat)
{
    struct Case {
        int bpp;
        uint32_t pixel, shown;
    };
    const Case cases[] = {
        {16, 0xF800, 0xFF0000}, {16, 0x07E0, 0x00FF00}, {16, 0x001F, 0x0000FF},
        {16, 0x8410, 0x848284}, {16, 0x0841, 0x080808}, {32, 0x123456, 0x123456},
        {32, 0xFF00FF80, 0x00FF80},   // the top byte is not colour
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bpp << " bits, pixel " << std::hex << k.pixel);
        os::Surface* front = primary(k.bpp, 0);
        ASSERT_TRUE(front);
        uint8_t* bits;
        int32_t pitch;
        ASSERT_EQ(os::locksurface(front, true, &bits, &pitch), os::DISPLAY_OK);
        const int bytes = k.bpp / 8;
        // The pixel at every other place of a row; the rest black.
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                const uint32_t v = (x + y) % 2 ? k.pixel : 0;
                std::memcpy(bits + y * pitch + x * bytes, &v, static_cast<size_t>(bytes));
            }
        ASSERT_EQ(os::unlocksurface(front), os::DISPLAY_OK);
        const std::vector<uint32_t> frame = present();
        for (int i : {1, 2, 639, 640, 641 + 478 * 640, 640 * 480 - 1})
            EXPECT_EQ(frame[static_cast<size_t>(i)], (i % 640 + i / 640) % 2 ? k.shown : 0u) << "at " << i;
        os::releasesurface(front);
    }
}

// A 5-6-5 value as the window shows it: each channel widened to eight bits
// with its top bits repeated below.
namespace {
uint32_t widened565(uint32_t v)
{
    const uint32_t r = v >> 11, g = v >> 5 & 63, b = v & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
}  // namespace

// Every 16-bit value, in every place of an eight-pixel group and the row's
// tail, widened as widened565() does.
TEST_F(Device, EverySixteenBitValueIsWidenedByRepeatingItsTopBits)
{
    os::Surface* front = primary(16, 0);
    ASSERT_TRUE(front);
    uint8_t* bits;
    int32_t pitch;
    ASSERT_EQ(os::locksurface(front, true, &bits, &pitch), os::DISPLAY_OK);
    for (int i = 0; i < 640 * 480; i++) {
        const auto v = static_cast<uint16_t>(i * 7);   // odd: each value, and at each place
        std::memcpy(bits + i / 640 * pitch + i % 640 * 2, &v, 2);
    }
    ASSERT_EQ(os::unlocksurface(front), os::DISPLAY_OK);
    const std::vector<uint32_t> frame = present();
    int wrong = 0;
    for (int i = 0; i < 640 * 480; i++) {
        const uint32_t v = static_cast<uint16_t>(i * 7), want = widened565(v);
        if (frame[static_cast<size_t>(i)] != want && wrong++ < 3)
            ADD_FAILURE() << std::hex << "value " << v << " shown as " << frame[static_cast<size_t>(i)];
    }
    EXPECT_EQ(wrong, 0);
}

// Rows whose width leaves pieces for every step of the widening (thirty-two,
// sixteen, eight and one at a time): the same colour to the last pixel.
TEST_F(Device, SixteenBitRowsOfAnyWidthAreWidenedToTheirLastPixel)
{
    for (const int width : {59, 24, 7}) {
        SCOPED_TRACE(width);
        const os::DisplayMode mode{width, 2, 60, 16, 16, 1, false, false, false};
        os::setdisplaymodes(&mode, 1);
        os::DisplayDevice* narrow = os::createdisplaydevice(nullptr, false);
        ASSERT_NE(narrow, nullptr);
        ASSERT_EQ(os::setcooperativelevel(narrow, window, true, true), os::DISPLAY_OK);
        ASSERT_EQ(os::setdisplaymode(narrow, width, 2, 16, 0), os::DISPLAY_OK);
        os::SurfaceDesc desc{};
        desc.caps = os::SURF_PRIMARY;
        os::Surface* front = nullptr;
        ASSERT_EQ(os::createsurface(narrow, desc, &front), os::DISPLAY_OK);
        uint8_t* bits;
        int32_t pitch;
        ASSERT_EQ(os::locksurface(front, true, &bits, &pitch), os::DISPLAY_OK);
        const auto value = [](int i) { return static_cast<uint16_t>(i * 2731 + 0x8421); };
        for (int i = 0; i < 2 * width; i++) {
            const uint16_t v = value(i);
            std::memcpy(bits + i / width * pitch + i % width * 2, &v, 2);
        }
        ASSERT_EQ(os::unlocksurface(front), os::DISPLAY_OK);
        os::presentprimary(narrow);
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        ASSERT_TRUE(os::capturedframe(frame, w, h));
        ASSERT_EQ(w, width);
        for (int i = 0; i < 2 * width; i++)
            EXPECT_EQ(frame[static_cast<size_t>(i)], widened565(value(i))) << "at " << i;
        os::releasedisplaydevice(narrow);
    }
}

// A primary written whole by a blit hands its bytes to the present rather
// than have them copied; whatever reads it or draws on part of it afterwards
// finds them as they were.
TEST_F(Device, APrimaryWhosePictureWasKeptWithoutACopyStillHoldsIt)
{
    const auto pattern = [](int x, int y) { return static_cast<uint16_t>(x * 3 + y * 641 + 1); };
    const auto fill = [](os::Surface* s, const std::function<uint16_t(int, int)>& value) {
        uint8_t* bits;
        int32_t pitch;
        ASSERT_EQ(os::locksurface(s, true, &bits, &pitch), os::DISPLAY_OK);
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                const uint16_t v = value(x, y);
                std::memcpy(bits + y * pitch + x * 2, &v, 2);
            }
        ASSERT_EQ(os::unlocksurface(s), os::DISPLAY_OK);
    };
    const os::Rect corner{600, 400, 640, 480};
    const auto incorner = [&corner](int x, int y) { return x >= corner.left && y >= corner.top; };
    struct Case {
        const char* what;
        // Done after the present; returns the surface that must hold `want`.
        std::function<os::Surface*(os::Surface* front, os::Surface* other)> then;
        std::function<uint16_t(int, int)> want;
    };
    const Case cases[] = {
        {"locked", [](os::Surface* front, os::Surface*) { return front; }, pattern},
        {"filled in part",
         [&corner](os::Surface* front, os::Surface*) {
             EXPECT_EQ(os::fillsurface(front, &corner, 0x1234), os::DISPLAY_OK);
             return front;
         },
         [&](int x, int y) { return incorner(x, y) ? uint16_t(0x1234) : pattern(x, y); }},
        {"blitted into in part",
         [&corner](os::Surface* front, os::Surface* other) {
             EXPECT_EQ(os::bltsurface(front, &corner, other, &corner, 0), os::DISPLAY_OK);
             return front;
         },
         [&](int x, int y) { return incorner(x, y) ? uint16_t(0xABCD) : pattern(x, y); }},
        {"blitted into whole through a colour key",
         [](os::Surface* front, os::Surface* other) {
             os::setcolourkey(other, 0xABCD);
             EXPECT_EQ(os::bltsurface(front, nullptr, other, nullptr, os::BLT_KEYSOURCE), os::DISPLAY_OK);
             return front;
         },
         pattern},
        {"blitted from",
         [](os::Surface* front, os::Surface* other) {
             EXPECT_EQ(os::bltsurface(other, nullptr, front, nullptr, 0), os::DISPLAY_OK);
             return other;
         },
         pattern},
        {"flipped to the back",
         [](os::Surface* front, os::Surface*) {
             EXPECT_EQ(os::flipsurface(front, false), os::DISPLAY_OK);
             return os::backbufferof(front);
         },
         pattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os::Surface* front = primary(16, 1);
        os::Surface* frame = offscreen(640, 480);
        os::Surface* other = offscreen(640, 480);
        ASSERT_TRUE(front && frame && other);
        fill(frame, pattern);
        fill(other, [](int, int) { return uint16_t(0xABCD); });
        ASSERT_EQ(os::bltsurface(front, nullptr, frame, nullptr, 0), os::DISPLAY_OK);
        present();
        os::Surface* held = c.then(front, other);
        uint8_t* bits;
        int32_t pitch;
        ASSERT_EQ(os::locksurface(held, true, &bits, &pitch), os::DISPLAY_OK);
        int wrong = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                uint16_t v;
                std::memcpy(&v, bits + y * pitch + x * 2, 2);
                if (v != c.want(x, y) && wrong++ < 3)
                    ADD_FAILURE() << std::hex << "at " << std::dec << x << "," << y << ": " << std::hex << v;
            }
        EXPECT_EQ(wrong, 0);
        ASSERT_EQ(os::unlocksurface(held), os::DISPLAY_OK);
        os::releasesurface(other);
        os::releasesurface(frame);
        os::releasesurface(front);
    }
}

// A picture presented again as it was counts as presented, not as new: a
// script's settle waits for new ones.
TEST_F(Device, APictureShownAgainIsNoNewPicture)
{
    os::Surface* front = primary(16, 0);
    ASSERT_TRUE(front);
    present();
    const uint32_t presents = os::presentcount(), fresh = os::newpicturecount();
    present();
    present();
    EXPECT_EQ(os::presentcount(), presents + 2);
    EXPECT_EQ(os::newpicturecount(), fresh);
    uint8_t* bits;
    int32_t pitch;
    ASSERT_EQ(os::locksurface(front, true, &bits, &pitch), os::DISPLAY_OK);
    bits[0] ^= 0xFF;
    ASSERT_EQ(os::unlocksurface(front), os::DISPLAY_OK);
    present();
    EXPECT_EQ(os::newpicturecount(), fresh + 1);
}

TEST_F(Device, EightBitPrimaryShowsThroughItsPalette)
{
    os::Surface* front = primary(8, 0);
    ASSERT_TRUE(front);
    uint8_t entries[256 * 4] = {};
    entries[7 * 4] = 10;
    entries[7 * 4 + 1] = 20;
    entries[7 * 4 + 2] = 30;
    os::DisplayPalette* palette = os::createpalette(device, entries);
    ASSERT_EQ(os::attachpalette(front, palette), os::DISPLAY_OK);
    ASSERT_EQ(os::fillsurface(front, nullptr, 7), os::DISPLAY_OK);
    EXPECT_EQ(present()[1234], 0x0A141Eu);
    const uint8_t white[4] = {255, 255, 255, 0};
    const int before = requests.load();
    ASSERT_EQ(os::setpaletteentries(palette, 7, 1, white), os::DISPLAY_OK);
    EXPECT_EQ(requests.load(), before + 1);
    EXPECT_EQ(present()[1234], 0xFFFFFFu);
    EXPECT_EQ(os::setpaletteentries(palette, 250, 7, white), os::DISPLAY_BADPARAMS);
}

// The window is drawn from the primary's own pixels, each format converted
// row by row on the way: what it shows is the picture as captured, scaled.
TEST_F(Device, TheWindowShowsThePictureScaledFromThePrimarysPixels)
{
    for (int bpp : {8, 16, 32}) {
        SCOPED_TRACE(testing::Message() << bpp << " bits");
        os::Surface* front = primary(bpp, 0);
        ASSERT_TRUE(front);
        if (bpp == 8) {
            uint8_t entries[256 * 4];
            for (int i = 0; i < 256; i++) {
                entries[4 * i] = static_cast<uint8_t>(i);
                entries[4 * i + 1] = static_cast<uint8_t>(255 - i);
                entries[4 * i + 2] = static_cast<uint8_t>(i * 7);
                entries[4 * i + 3] = 0;
            }
            os::DisplayPalette* palette = os::createpalette(device, entries);
            ASSERT_EQ(os::attachpalette(front, palette), os::DISPLAY_OK);
        }
        uint8_t* bits;
        int32_t pitch;
        ASSERT_EQ(os::locksurface(front, true, &bits, &pitch), os::DISPLAY_OK);
        // Every row and column different.
        const int bytes = bpp / 8;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                const uint32_t v = static_cast<uint32_t>(x * 37 + y * 1031) * 2654435761u;
                std::memcpy(bits + y * pitch + x * bytes, &v, static_cast<size_t>(bytes));
            }
        ASSERT_EQ(os::unlocksurface(front), os::DISPLAY_OK);
        const std::vector<uint32_t> picture = present();
        const int wrong = windowwrong(picture);
        if (wrong < 0)
            GTEST_SKIP() << "the window is not 32-bit";
        EXPECT_EQ(wrong, 0);
        os::releasesurface(front);
    }
}

// A picture that differs from the one before in some rows has only those
// drawn into the window again: the window shows what a whole drawing would,
// whether the rows are at the top, inside, at the bottom, or every one, and
// after the palette of an 8-bit picture changes.
TEST_F(Device, TheWindowShowsAPictureChangedInSomeRowsAsAWholeDrawingWould)
{
    for (int bpp : {8, 16}) {
        SCOPED_TRACE(testing::Message() << bpp << " bits");
        os::Surface* front = primary(bpp, 0);
        ASSERT_TRUE(front);
        uint8_t entries[256 * 4] = {};
        os::DisplayPalette* palette = nullptr;
        if (bpp == 8) {
            for (int i = 0; i < 256; i++)
                entries[4 * i] = entries[4 * i + 1] = static_cast<uint8_t>(i);
            palette = os::createpalette(device, entries);
            ASSERT_EQ(os::attachpalette(front, palette), os::DISPLAY_OK);
        }
        const int bytes = bpp / 8;
        const auto paint = [&](int from, int to, uint32_t seed) {
            uint8_t* bits;
            int32_t pitch;
            ASSERT_EQ(os::locksurface(front, true, &bits, &pitch), os::DISPLAY_OK);
            for (int y = from; y < to; y++)
                for (int x = 0; x < 640; x++) {
                    const uint32_t v = static_cast<uint32_t>(x * 37 + y * 1031 + seed) * 2654435761u;
                    std::memcpy(bits + y * pitch + x * bytes, &v, static_cast<size_t>(bytes));
                }
            ASSERT_EQ(os::unlocksurface(front), os::DISPLAY_OK);
        };
        paint(0, 480, 0);
        int wrong = windowwrong(present());
        if (wrong < 0)
            GTEST_SKIP() << "the window is not 32-bit";
        EXPECT_EQ(wrong, 0);
        const int bands[][2] = {{0, 1}, {200, 263}, {479, 480}, {1, 2}, {0, 480}, {317, 318}};
        uint32_t seed = 1;
        for (const auto& band : bands) {
            SCOPED_TRACE(testing::Message() << "rows " << band[0] << ".." << band[1]);
            paint(band[0], band[1], seed++);
            EXPECT_EQ(windowwrong(present()), 0);
        }
        if (palette) {
            entries[4 * 7] = 200;
            ASSERT_EQ(os::setpaletteentries(palette, 7, 1, entries + 4 * 7), os::DISPLAY_OK);
            EXPECT_EQ(windowwrong(present()), 0);
        }
        os::releasesurface(front);
    }
}

TEST_F(Device, BlitsKeyStretchRotateAndMirror)
{
    ASSERT_TRUE(primary(32, 0));
    os::Surface* src = offscreen(2, 2);
    os::Surface* dst = offscreen(4, 4);
    ASSERT_TRUE(src && dst);
    // 1 2 / 3 4
    const uint32_t values[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; i++) {
        const os::Rect r{i % 2, i / 2, i % 2 + 1, i / 2 + 1};
        os::fillsurface(src, &r, values[i]);
    }
    struct Case {
        uint32_t mode;
        uint32_t want[4];   // destination 2 x 2 at 0, 0
    } cases[] = {
        {0, {1, 2, 3, 4}},
        {os::BLT_MIRRORX, {2, 1, 4, 3}},
        {os::BLT_MIRRORY, {3, 4, 1, 2}},
        {1, {3, 1, 4, 2}},   // 90 degrees clockwise
        {2, {4, 3, 2, 1}},
        {3, {2, 4, 1, 3}},
    };
    const os::Rect to{0, 0, 2, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(os::bltsurface(dst, &to, src, nullptr, c.mode), os::DISPLAY_OK);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(pixelat(dst, i % 2, i / 2), c.want[i]) << i;
    }
    // Stretched to 4 x 4, with 4 as the key: its quarter keeps what was there.
    os::fillsurface(dst, nullptr, 9);
    os::setcolourkey(src, 4);
    ASSERT_EQ(os::bltsurface(dst, nullptr, src, nullptr, os::BLT_KEYSOURCE), os::DISPLAY_OK);
    EXPECT_EQ(pixelat(dst, 1, 1), 1u);
    EXPECT_EQ(pixelat(dst, 2, 1), 2u);
    EXPECT_EQ(pixelat(dst, 1, 3), 3u);
    EXPECT_EQ(pixelat(dst, 3, 3), 9u);
    // Rectangles outside a surface are refused whole.
    const os::Rect outside{3, 3, 5, 5};
    EXPECT_EQ(os::bltsurface(dst, &outside, src, nullptr, 0), os::DISPLAY_BADRECT);
    EXPECT_EQ(os::fillsurface(dst, &outside, 0), os::DISPLAY_BADRECT);
}

TEST_F(Device, APresentIsAskedForOnceTheDisplayIsLetGo)
{
    os::Surface* front = primary(16, 1);
    ASSERT_TRUE(front);
    os::Surface* source = offscreen(640, 480);
    ASSERT_TRUE(source);
    os::setpresentrequest(device, proberequest);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    struct Case {
        const char* name;
        std::function<int()> draw;
    };
    const Case cases[] = {
        {"blit", [&] { return os::bltsurface(front, nullptr, source, nullptr, 0); }},
        {"fill", [&] { return os::fillsurface(front, nullptr, 0x1234); }},
        {"flip", [&] { return os::flipsurface(front, false); }},
        {"unlock", [&] { return os::locksurface(front, true, &bits, &pitch) ? -1 : os::unlocksurface(front); }},
    };
    for (const Case& c : cases) {
        os::presentprimary(device);   // nothing left pending
        displayfree = -1;
        ASSERT_EQ(c.draw(), os::DISPLAY_OK) << c.name;
        EXPECT_EQ(displayfree.load(), 1) << c.name;
    }
}

TEST_F(Device, LostSurfacesRefuseUntilRestored)
{
    os::Surface* front = primary(16, 1);
    ASSERT_TRUE(front);
    os::fillsurface(front, nullptr, 0xFFFF);
    os::losesurfaces(device);
    uint8_t* bits;
    int32_t pitch;
    EXPECT_EQ(os::locksurface(front, true, &bits, &pitch), os::DISPLAY_SURFACELOST);
    EXPECT_EQ(os::flipsurface(front, true), os::DISPLAY_SURFACELOST);
    EXPECT_EQ(os::fillsurface(front, nullptr, 0), os::DISPLAY_SURFACELOST);
    ASSERT_EQ(os::restoresurface(front), os::DISPLAY_OK);
    EXPECT_FALSE(os::issurfacelost(front));
    EXPECT_TRUE(os::issurfacelost(os::backbufferof(front)));
    // What the system took is gone: the restored surface is blank.
    EXPECT_EQ(pixelat(front, 5, 5), 0u);
}

}

// With pacing on, each paced flip begins a refresh of its own: four of them
// span at least two whole refreshes of 1/60 s (a lower bound, so a loaded
// machine only makes it truer).
TEST(FlipPacing, EachPacedFlipWaitsForARefreshOfItsOwn)
{
    os::setflippacing(true);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; i++)
        os::waitflipslot();
    const auto spent = std::chrono::steady_clock::now() - start;
    os::setflippacing(false);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(spent).count(), 2 * 16667);
}

namespace {

// A picture into a part of a window: each window pixel shows the picture's
// pixel under its centre (the columns and rows it takes are listed), and
// nothing outside the part is touched.
TEST(WindowPicture, ScaledIntoItsPartByThePixelUnderEachCentre)
{
    struct Case {
        int width, height, tox, toy;
        std::vector<int> columns, rows;   // of the picture, for each of the part's
    };
    const Case cases[] = {
        {4, 3, 0, 0, {0, 1, 2, 3}, {0, 1, 2}},                               // the same size
        {4, 3, 1, 2, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2}},          // twice, inside a border
        {5, 4, 0, 1, {0, 0, 1, 2, 2, 3, 4, 4}, {0, 0, 1, 2, 2, 3, 3}},       // uneven
        {8, 6, 2, 0, {1, 3, 5, 7}, {1, 3, 5}},                               // smaller
        {3, 2, 1, 1, {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}},       // three times
        {2, 3, 0, 0, {0, 0, 1, 1}, {0, 1, 2}},                               // wider, not taller
        {4, 2, 0, 0, {0, 1, 2, 3}, {0, 0, 1, 1, 1}},                         // taller, not wider
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> picture(static_cast<size_t>(c.width * c.height));
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                picture[static_cast<size_t>(y * c.width + x)] = static_cast<uint32_t>(y << 8 | x);
        const int tow = static_cast<int>(c.columns.size()), toh = static_cast<int>(c.rows.size());
        const int windowwidth = c.tox + tow + 1, windowheight = c.toy + toh + 1;
        std::vector<uint32_t> window(static_cast<size_t>(windowwidth * windowheight), 0xABCDEFu);
        os::scalepicture(picture.data(), c.width, c.height, reinterpret_cast<uint8_t*>(window.data()), windowwidth * 4,
                         c.tox, c.toy, tow, toh);
        for (int y = 0; y < windowheight; y++)
            for (int x = 0; x < windowwidth; x++) {
                const int u = x - c.tox, v = y - c.toy;
                const bool inside = u >= 0 && v >= 0 && u < tow && v < toh;
                const uint32_t want = inside ? static_cast<uint32_t>(c.rows[static_cast<size_t>(v)] << 8 |
                                                                     c.columns[static_cast<size_t>(u)])
                                             : 0xABCDEFu;
                EXPECT_EQ(window[static_cast<size_t>(y * windowwidth + x)], want)
                    << c.width << "x" << c.height << " into " << tow << "x" << toh << " at " << x << "," << y;
            }
    }
    // Wide rows, odd and even, up and down: still the column under each centre.
    for (const auto& [width, tow] : {std::pair{640, 1024}, {640, 1023}, {7, 3}, {1000, 999}, {5, 13}, {3, 1}}) {
        std::vector<uint32_t> picture(static_cast<size_t>(width));
        for (int x = 0; x < width; x++)
            picture[static_cast<size_t>(x)] = static_cast<uint32_t>(x);
        std::vector<uint32_t> window(static_cast<size_t>(tow));
        os::scalepicture(picture.data(), width, 1, reinterpret_cast<uint8_t*>(window.data()), tow * 4, 0, 0, tow, 1);
        for (int x = 0; x < tow; x++)
            ASSERT_EQ(window[static_cast<size_t>(x)], static_cast<uint32_t>((2 * x + 1) * width / (2 * tow)))
                << width << " into " << tow << " at " << x;
    }
}

// An enlargement by an uneven ratio, rows repeated, into a window whose rows
// start on 32 bytes or off them, the part's width a multiple of eight or
// not: the pixel under each centre, and nothing beside the part touched.
TEST(WindowPicture, EnlargedAlikeWhereverTheWindowRowsStart)
{
    const int width = 20, height = 3, toh = 7, windowwidth = 40;
    std::vector<uint32_t> picture(static_cast<size_t>(width * height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            picture[static_cast<size_t>(y * width + x)] = static_cast<uint32_t>(y << 8 | x);
    for (const auto& [tox, tow] : {std::pair{0, 32}, {1, 32}, {4, 32}, {8, 32}, {0, 30}, {3, 30}}) {
        // The window's first pixel on 32 bytes.
        std::vector<uint32_t> memory(static_cast<size_t>(windowwidth * toh) + 8, 0xABCDEFu);
        uint32_t* window = memory.data();
        while (reinterpret_cast<uintptr_t>(window) % 32 != 0)
            window++;
        os::scalepicture(picture.data(), width, height, reinterpret_cast<uint8_t*>(window), windowwidth * 4, tox, 0,
                         tow, toh);
        for (int y = 0; y < toh; y++)
            for (int x = 0; x < windowwidth; x++) {
                const int u = x - tox;
                const uint32_t want = u >= 0 && u < tow ? static_cast<uint32_t>(((2 * y + 1) * height / (2 * toh)) << 8 |
                                                                                ((2 * u + 1) * width / (2 * tow)))
                                                        : 0xABCDEFu;
                ASSERT_EQ(window[y * windowwidth + x], want) << tow << " at " << tox << ": " << x << "," << y;
            }
    }
}

}
