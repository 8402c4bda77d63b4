// Shape banks come from the install tree as they are: any bytes must be
// refused by the bank check or be a bank whose every entry can be looked up,
// walked and drawn (plain, transparent, shadowed, scaled) into windows of
// three depths without a byte read or written out of bounds and without a
// fatal report.
//
// The seeds are banks our shape writer makes, with entries of every pixel
// type it writes and every kind of attachment. See tests/fuzzing.h for the
// two ways to run it.
#include <cstring>
#include <memory>
#include <string>

#include "fuzzing.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "fuzzwindows.h"

namespace {

WindowRecord* windows[3];

bool ready()
{
    return openfuzzwindows(windows, {8, 16, 32}, 64, 48, 0x010203u);
}

void closeall()
{
    closefuzzwindows(windows);
}

const char* drawbank(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> bank(new uint8_t[size ? size : 1]);
    std::memcpy(bank.get(), data, size);
    const int good = checkshapebank(bank.get(), uint32_t(size));
    if (good != 0 && good != 1)
        return "checkshapebank answered neither 0 nor 1";
    if (!good)
        return nullptr;
    const uint32_t count = getshapecount(bank.get());
    for (uint32_t n = 0; n < count && n < 64; n++) {
        const ShapeHeader* s = getshapeentry(bank.get(), n);
        if (!s)
            return "an entry of a checked bank is missing";
        uint32_t name;
        getshapename(bank.get(), n, &name);
        if (findshapeid(bank.get(), &name) == nullptr)
            return "an entry is not found by its own name";
        // A colour table is looked up, never drawn or asked for a table of
        // its own.
        if (isclutcode(shapetypeof(s)))
            continue;
        (void)getshapeclut(s);
        (void)getshapehotspots(s);
        (void)getshapecomment(s);
        uint32_t argb[256];
        uint16_t rgb16[256];
        (void)getclutptr(s, argb);
        (void)getclut16ptr(s, rgb16);
        (void)getclut16aptr(s, argb);
        for (WindowRecord* w : windows) {
            setcurrentwindow(w);
            drawshape(s, 3, 2);
            drawtransshape(s, -5, 40);
            drawshadowshape(s, 60, -3);
            scaleshape(s, 1, 1, 30, 20);
            scaletransshape(s, -10, 5, 90, 7);
            scaleshadowshape(s, 20, 20, 3, 50);
        }
    }
    nullwindow();
    return nullptr;
}

const char* checkbank(const uint8_t* data, size_t size)
{
    if (!ready())
        return "no window to draw into";
    const char* broken = drawbank(data, size);
    if (!FUZZ_KEEPRUNNING)
        closeall();
    return broken;
}

std::vector<uint8_t> pattern(size_t n, int step)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = uint8_t(i * size_t(step) + i / 7);
    return p;
}

std::vector<FuzzBytes> bankseeds()
{
    std::vector<ShapeBankEntry> entries;
    const uint8_t codes[] = {SHAPE_8BIT, SHAPE_16BIT, SHAPE_15BIT, SHAPE_24BIT, SHAPE_32BIT, SHAPE_4BIT, SHAPE_4444};
    int k = 0;
    for (uint8_t code : codes) {
        const int w = 5 + k, h = 4 + k % 3;
        std::vector<uint8_t> shape = buildshapebytes(code, w, h, pattern(size_t(w * h * 4), 3 + k), 1, 2, k, -k);
        if (code == SHAPE_8BIT || code == SHAPE_4BIT) {
            appendclut(shape, CLUT_RGB24, 16, pattern(48, 5));
            appendcomment(shape, "a comment");
            appendhotspots(shape, pattern(12, 1));
        }
        entries.push_back({std::string("s") + char('a' + k), shape});
        k++;
    }
    std::vector<uint8_t> clut = buildshapebytes(CLUT_565, 16, 1, pattern(32, 9));
    entries.push_back({"pal", clut});
    std::vector<FuzzBytes> seeds;
    std::vector<uint8_t> image;
    if (buildshapebank(entries, image))
        seeds.push_back(image);
    if (buildshapebank({entries[0], entries[1]}, image, "SHPF"))
        seeds.push_back(image);
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(ShapeBankFuzz, checkbank, bankseeds)
