/*
 * Keeps the current 256-entry palette, passes changes on to the display, and turns colours into
 * pixel values and back. The setters clip the requested range, write the shared table and then
 * call updatewinpalette, which may replace entries with the colours the display really gives. The
 * inverse table is a separate snapshot: palette changes do not refresh it, so updateinversepalette
 * has to be called afterwards. The colour lookups use that snapshot when there is one and
 * otherwise search the palette.
 */
#include "lib/gfx/palette.h"

#include <climits>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"
#include "lib/window/window.h"
#include "lib/gfx/wins.h"

namespace {

constexpr const char* SITE = "cmn\\getargb";
constexpr int USABLE = 254;   // entries 0..253 may be chosen as nearest

uint32_t palette[256];
// Owned here and null when there is no table; readers must allow for null.
uint8_t* inverse;

uint32_t argbof(int r, int g, int b)
{
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

int red(uint32_t v) { return static_cast<int>(v >> 16 & 255); }
int green(uint32_t v) { return static_cast<int>(v >> 8 & 255); }
int blue(uint32_t v) { return static_cast<int>(v & 255); }

// The calls touch only entries that exist.
bool clamprange(int& first, int& count)
{
    // Entries below 0 are cut off the front: first = -3 and count = 10 become 0 and 7. Callers
    // keep the original first so that they can skip the same entries in their own buffer.
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first >= 256 || count <= 0)
        return false;
    // Comparing with the room left avoids computing first + count, which could overflow for a huge
    // count.
    if (count > 256 - first)
        count = 256 - first;
    return true;
}

// Scales 0..255 to 0..63, rounding to nearest: 255 gives 63 and 128 gives 32.
int tovga(int v)
{
    return (v * 63 + 128) / 255;
}

// Scales 0..63 to 0..255, rounding to nearest: 63 gives 255 and 32 gives 130, which tovga turns
// back into 32.
int fromvga(int v)
{
    return (v * 255 + 32) / 63;
}

struct DefaultPalette {
    uint8_t rgb[768];
    DefaultPalette()
    {
        static const uint8_t vga[16][3] = {
            {0, 0, 0}, {0, 0, 168}, {0, 168, 0}, {0, 168, 168}, {168, 0, 0}, {168, 0, 168}, {168, 84, 0},
            {168, 168, 168}, {84, 84, 84}, {84, 84, 252}, {84, 252, 84}, {84, 252, 252}, {252, 84, 84},
            {252, 84, 252}, {252, 252, 84}, {252, 252, 252}};
        std::memcpy(rgb, vga, sizeof vga);
        // The greys fall from 252 at i = 0 to 32 at i = 15, where (15 * 220 + 7) / 15 is 220.
        for (int i = 0; i < 16; i++)
            set(16 + i, 252 - (i * 220 + 7) / 15, 252 - (i * 220 + 7) / 15, 252 - (i * 220 + 7) / 15);
        // Twelve ramps, each from a pale tint through the colour to a dark shade.
        static const uint8_t hues[12][3] = {
            {232, 32, 32}, {240, 128, 24}, {240, 224, 32}, {160, 224, 32}, {32, 200, 48}, {32, 208, 208},
            {64, 160, 240}, {40, 56, 232}, {144, 64, 224}, {224, 48, 192}, {152, 96, 48}, {236, 176, 136}};
        for (int h = 0; h < 12; h++)
            for (int j = 0; j < 16; j++) {
                uint8_t c[3];
                for (int k = 0; k < 3; k++) {
                    const int base = hues[h][k];
                    const int pale = base + (255 - base) * 3 / 4;
                    const int dark = base / 6;
                    // The two halves meet at j = 5, which is the hue itself. With base 240, pale
                    // is 251 and dark is 40, so the ramp runs from 251 at j = 0 through 240 at j =
                    // 5 to 40 at j = 15.
                    c[k] = static_cast<uint8_t>(j < 5 ? pale + (base - pale) * j / 5 : base + (dark - base) * (j - 5) / 10);
                }
                set(32 + h * 16 + j, c[0], c[1], c[2]);
            }
        for (int k = 0; k < 31; k++)
            set(224 + k, 8 * k, 8 * k, 8 * k);
        set(255, 255, 255, 255);
    }
    void set(int i, int r, int g, int b)
    {
        rgb[i * 3] = static_cast<uint8_t>(r);
        rgb[i * 3 + 1] = static_cast<uint8_t>(g);
        rgb[i * 3 + 2] = static_cast<uint8_t>(b);
    }
};
const DefaultPalette defaults;

void sendtodisplay(int first, int count)
{
    updatewinpalette(nullptr, first, count);
}

}

// This is the live table, so later palette changes show through the returned pointer.
const uint32_t* getpalettetable()
{
    return palette;
}

const uint8_t* defaultpalette()
{
    return defaults.rgb;
}

void setpalette(int first, int count, const uint8_t* rgb)
{
    const int from = first;
    if (!clamprange(first, count))
        return;
    // Skips the triplets of entries that were clipped off: with first = -2 the pointer moves 6
    // bytes, and entry 0 takes the third triplet.
    rgb += (first - from) * 3;
    for (int i = 0; i < count; i++)
        palette[first + i] = argbof(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    // The table must be written before this call, because updatewinpalette sends what it finds
    // there.
    sendtodisplay(first, count);
}

void vgapalette(int first, int count, const uint8_t* vga)
{
    const int from = first;
    if (!clamprange(first, count))
        return;
    vga += (first - from) * 3;
    for (int i = 0; i < count; i++) {
        int c[3];
        for (int k = 0; k < 3; k++) {
            c[k] = vga[i * 3 + k];
            // A component beyond six bits would spill into its neighbour.
            if (c[k] > 63) {
                liblog(LOG_DDRAW, 1, "vgapalette - ENTRY %d OVERFLOWED!\n", first + i);
                c[k] = 63;
            }
            // Repeating the top two bits at the bottom fills the 8-bit range: 63 becomes 255 and
            // 32 becomes 130.
            c[k] = c[k] << 2 | c[k] >> 4;
        }
        palette[first + i] = argbof(c[0], c[1], c[2]);
    }
    sendtodisplay(first, count);
}

void setpaletteargb(int first, int count, const uint32_t* values)
{
    const int from = first;
    if (!clamprange(first, count))
        return;
    // The alpha bytes are stored as given, whereas setpalette and vgapalette make entries opaque.
    std::memcpy(palette + first, values + (first - from), static_cast<size_t>(count) * 4);
    sendtodisplay(first, count);
}

void getpalette(int first, int count, uint8_t* rgb)
{
    const int from = first;
    if (!clamprange(first, count))
        return;
    // Slots of the caller's buffer that stand for entries outside 0..255 are left untouched.
    argbtorgb(count, palette + first, rgb + (first - from) * 3);
}

void getvgapalette(int first, int count, uint8_t* vga)
{
    const int from = first;
    if (!clamprange(first, count))
        return;
    vga += (first - from) * 3;
    for (int i = 0; i < count; i++) {
        // Dropping the low two bits undoes the widening in vgapalette exactly: 130 >> 2 is 32
        // again.
        vga[i * 3] = static_cast<uint8_t>(red(palette[first + i]) >> 2);
        vga[i * 3 + 1] = static_cast<uint8_t>(green(palette[first + i]) >> 2);
        vga[i * 3 + 2] = static_cast<uint8_t>(blue(palette[first + i]) >> 2);
    }
}

void getpaletteargb(int first, int count, uint32_t* values)
{
    const int from = first;
    if (!clamprange(first, count))
        return;
    std::memcpy(values + (first - from), palette + first, static_cast<size_t>(count) * 4);
}

// Only an 8-bit or shallower DirectDraw display has a palette to update. In other states the
// setters still change the table, and nothing is sent.
void updatewinpalette(DisplayRecord* display, int first, int count)
{
    if (displaysettings.state != GRAPHICS_DDRAW || displaysettings.bpp > 8 || !clamprange(first, count))
        return;
    storewinpalette(display, first, count, palette + first);
    // While a surface is locked, the null window is current during the palette call. The caller's
    // window is saved before and restored after, so it is current again on return.
    if (issurfacelocked()) {
        WindowRecord saved[2];
        pushwindow(saved);
        nullwindow();
        setwinpalette(display);
        popwindow(saved);
    } else {
        setwinpalette(display);
    }
    // Windowed, the desktop may not give every colour asked for: the palette
    // shows what it really gives.
    if (!(displaysettings.flags & DISPLAYFLAG_FULLSCREEN)) {
        uint32_t given[256];
        readwinpalette(display, first, count, given);
        // given starts at 0 for entry first. Only the colour bits are taken over, so the alpha
        // byte of the entry survives.
        for (int i = 0; i < count; i++)
            palette[first + i] = (palette[first + i] & 0xFF000000u) | (given[i] & 0x00FFFFFFu);
    }
}

// ---- the inverse table -------------------------------------------------------------

uint8_t* makeinversepalette(const uint32_t* values)
{
    const uint32_t memflags = static_cast<uint32_t>(defaultmemclass);
    auto* table = static_cast<uint8_t*>(reservememadr("inversetbl", INVERSE_ENTRIES, memflags));
    // Scratch space holding the smallest squared distance found so far for each cell. If either
    // block cannot be reserved, the other one is released and the result is null.
    auto* best = static_cast<uint32_t*>(reservememadr("inversetmp", INVERSE_ENTRIES * 4, memflags));
    if (!table || !best) {
        if (table)
            freememadr(table);
        if (best)
            freememadr(best);
        return nullptr;
    }
    for (int i = 0; i < INVERSE_ENTRIES; i++) {
        best[i] = UINT32_MAX;
        table[i] = 0;
    }
    // Distances are to the cell centres (8 c + 4 in 8-bit units) and kept
    // incrementally along blue. The cells an entry wins form a convex region,
    // so along one blue line they are one run: outward from the entry's own
    // blue cell, a direction ends once the run is left.
    for (int e = 0; e < USABLE; e++) {
        const int r = red(values[e]), g = green(values[e]), b = blue(values[e]);
        const int bc = b >> 3;
        for (int cr = 0; cr < 32; cr++) {
            const int dr = cr * 8 + 4 - r;
            for (int cg = 0; cg < 32; cg++) {
                const int dg = cg * 8 + 4 - g;
                const uint32_t plane = static_cast<uint32_t>(dr * dr + dg * dg);
                const int line = cr << 10 | cg << 5;
                for (int dir = 1; dir >= -1; dir -= 2) {
                    // The upward pass starts at the entry's own blue cell and the downward pass
                    // one below it, so no cell is visited twice. For a blue below 8 there is
                    // nothing underneath and the downward pass is skipped.
                    int cb = dir > 0 ? bc : bc - 1;
                    if (cb < 0)
                        continue;
                    // For b = 100 the own cell is 12 with its centre at 100, so x = 0; the next
                    // cell up has x = 8, and the step formula adds 64 to d, which is 8 squared.
                    int x = cb * 8 + 4 - b;
                    uint32_t d = plane + static_cast<uint32_t>(x * x);
                    bool inside = false;
                    for (; cb >= 0 && cb < 32; cb += dir) {
                        const int cell = line | cb;
                        // The strict comparison leaves a tie with the lower palette index.
                        if (d < best[cell]) {
                            best[cell] = d;
                            table[cell] = static_cast<uint8_t>(e);
                            inside = true;
                        } else if (inside) {
                            break;
                        }
                        // (x + 8 dir)^2 - x^2 = 16 dir x + 64
                        d += static_cast<uint32_t>(16 * dir * x + 64);
                        // x has to move after d, because the distance step is computed from the
                        // old x.
                        x += 8 * dir;
                    }
                }
            }
        }
    }
    freememadr(best);
    return table;
}

// The triplets must cover 256 entries, 768 bytes, as the whole palette is converted first.
uint8_t* makeinversevgapalette(const uint8_t* vga)
{
    uint32_t values[256];
    vgatoargb(256, vga, values);
    return makeinversepalette(values);
}

uint8_t* makeinversergbpalette(const uint8_t* rgb)
{
    uint32_t values[256];
    rgbtoargb(256, rgb, values);
    return makeinversepalette(values);
}

// The old table goes first. If building the new one fails, inverse stays null and getrgbcolour
// falls back to nearestcolour.
void updateinversepalette()
{
    freeinversepalette();
    inverse = makeinversepalette(palette);
}

void freeinversepalette()
{
    if (inverse)
        freememadr(inverse);
    inverse = nullptr;
}

const uint8_t* getinversepalette()
{
    return inverse;
}

// Compares squared distances in red, green and blue and ignores alpha. Among equally close entries
// the lowest index wins.
int nearestcolour(const uint32_t* values, uint32_t colour)
{
    int found = 0;
    int nearest = 99999;
    for (int e = 0; e < USABLE; e++) {
        const int dr = red(values[e]) - red(colour), dg = green(values[e]) - green(colour),
                  db = blue(values[e]) - blue(colour);
        const int d = dr * dr + dg * dg + db * db;
        if (d < nearest) {
            nearest = d;
            found = e;
        }
    }
    return found;
}

// The result depends on the depth of the current window, so a value must be computed again for a
// window of another depth. With an inverse table, colours that share their top five bits per
// component get the same index, which can differ from what nearestcolour would pick.
uint32_t getrgbcolour(uint32_t colour)
{
    const int bpp = getcurrentwindowrec()->bpp;
    const uint32_t r = colour >> 16 & 255, g = colour >> 8 & 255, b = colour & 255;
    if (bpp >= 1 && bpp <= 8)
        return inverse ? inverse[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)]
                       : static_cast<uint32_t>(nearestcolour(palette, colour));
    // Bit 15 marks a colour other than pure black, so a near-black such as 0x010101 becomes 0x8000
    // and stays distinct from 0.
    if (bpp == 15)
        return (colour & 0xFFFFFF) == 0 ? 0 : 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    // Red and blue keep five bits and green six: 0xFF8000 becomes 0xFC00.
    if (bpp == 16)
        return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    if (bpp >= 24)
        return colour;
    return 0;
}

uint32_t getargb(uint32_t value)
{
    const int bpp = getcurrentwindowrec()->bpp;
    if (bpp == 15) {
        if (value > 0xFFFF)
            libfatal(SITE, __LINE__,
                     "getargb - INVALID 15 BIT COLOUR.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR %d ($%x).\n",
                     bpp, static_cast<int>(value), value);
        // The low bits of each component are left zero, so 0xFFFF gives 0xFFF8F8F8. Alpha follows
        // bit 15.
        return (value & 0x8000 ? 0xFF000000u : 0) | (value >> 10 & 31) << 19 | (value >> 5 & 31) << 11 |
               (value & 31) << 3;
    }
    if (bpp == 16) {
        if (value > 0xFFFF)
            libfatal(SITE, __LINE__,
                     "getargb - INVALID 16 BIT COLOUR.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR %d ($%x).\n",
                     bpp, static_cast<int>(value), value);
        // There is no alpha bit at this depth, so only the value 0 gets alpha 0; 0xFFFF gives
        // 0xFFF8FCF8.
        return (value ? 0xFF000000u : 0) | (value >> 11 & 31) << 19 | (value >> 5 & 63) << 10 | (value & 31) << 3;
    }
    if (bpp == 24 || bpp == 32)
        return value;
    if (value > 255) {
        libfatal(SITE, __LINE__,
                 "getargb - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR INDEX %d ($%x).\n",
                 bpp, static_cast<int>(value), value);
        return 0;
    }
    return palette[value];
}

// ---- triplet conversions -------------------------------------------------------------

void vgatorgb(int count, const uint8_t* source, uint8_t* dest)
{
    // Components are converted one for one in order, so source and dest may be the same buffer.
    for (int i = 0; i < count * 3; i++)
        dest[i] = static_cast<uint8_t>(fromvga(source[i]));
}

void vgatoargb(int count, const uint8_t* source, uint32_t* dest)
{
    for (int i = 0; i < count; i++) {
        dest[i] = argbof(fromvga(source[i * 3]), fromvga(source[i * 3 + 1]), fromvga(source[i * 3 + 2]));
        // Entry 255 gets alpha 0. The test uses the position in this array, so the source has to
        // start at palette entry 0 for it to hit the right colour.
        if (i == 255)
            dest[i] &= 0x00FFFFFFu;
    }
}

void rgbtovga(int count, const uint8_t* source, uint8_t* dest)
{
    for (int i = 0; i < count * 3; i++)
        dest[i] = static_cast<uint8_t>(tovga(source[i]));
}

void rgbtoargb(int count, const uint8_t* source, uint32_t* dest)
{
    for (int i = 0; i < count; i++) {
        dest[i] = argbof(source[i * 3], source[i * 3 + 1], source[i * 3 + 2]);
        if (i == 255)
            dest[i] &= 0x00FFFFFFu;
    }
}

// tovga rounds where getvgapalette truncates, so the two can differ by one: a component of 3 gives
// 1 here and 0 there.
void argbtovga(int count, const uint32_t* source, uint8_t* dest)
{
    for (int i = 0; i < count; i++) {
        dest[i * 3] = static_cast<uint8_t>(tovga(red(source[i])));
        dest[i * 3 + 1] = static_cast<uint8_t>(tovga(green(source[i])));
        dest[i * 3 + 2] = static_cast<uint8_t>(tovga(blue(source[i])));
    }
}

// The buffers must not overlap, as source[i] is read again after bytes of dest have been written.
void argbtorgb(int count, const uint32_t* source, uint8_t* dest)
{
    for (int i = 0; i < count; i++) {
        dest[i * 3] = static_cast<uint8_t>(red(source[i]));
        dest[i * 3 + 1] = static_cast<uint8_t>(green(source[i]));
        dest[i * 3 + 2] = static_cast<uint8_t>(blue(source[i]));
    }
}
