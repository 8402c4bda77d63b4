/*
 * Supports a Glide driver with settings read from the environment, lookup tables, texture memory
 * placement, host callbacks and clipping of pixel blocks. Most routines stand alone and hand
 * results back through reference parameters, with a bool telling whether those results are usable.
 * The lasting state is the constant tables, the process environment and the hooks held in each
 * HostHooks object, which its allocation methods consult on every call.
 */
#include "drivers/glide/glidecommon.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/environment.h"

namespace glidecommon {

namespace {

int32_t parseinteger(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        text++;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Accumulating unsigned makes overlong input wrap modulo 2^32 instead of being undefined:
    // "4294967295" gives -1. Text without leading digits gives 0.
    uint32_t v = 0;
    while (*text >= '0' && *text <= '9')
        v = v * 10u + static_cast<uint32_t>(*text++ - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
}

std::array<float, 256> makecolourfloats()
{
    std::array<float, 256> t{};
    for (int i = 0; i < 256; i++)
        t[i] = static_cast<float>(i);
    return t;
}

const std::array<float, 256> COLOURS = makecolourfloats();

}  // namespace

// Entries are plain 0.0 to 255.0, not scaled to 1.0. The table may be filled during static
// initialisation, so initialisers in other source files must not rely on it.
const float* const colourfloats = COLOURS.data();

bool envvalue(const char* variable, int32_t& value)
{
    const char* text = os::getenvironment(variable);
    if (!text)
        return false;
    // A variable that is set but not numeric still counts as found, with value 0.
    value = parseinteger(text);
    return true;
}

bool envinteger(const char* prefix, const char* name, int32_t& value)
{
    char variable[96];
    // The prefixed variable wins; the KORVEN_ one is read only when it is unset. Names longer than
    // 95 characters are cut off.
    std::snprintf(variable, sizeof variable, "%s_%s", prefix, name);
    if (envvalue(variable, value))
        return true;
    std::snprintf(variable, sizeof variable, "KORVEN_%s", name);
    return envvalue(variable, value);
}

void buildfogtable(int32_t value, uint8_t table[64])
{
    const double d = value != 0 ? 1.0 / static_cast<double>(value) : 0.0;
    // Distance for entry i: it doubles every four entries with uneven steps between, so w(0) = 8/8
    // = 1, w(4) = 16/8 = 2 and w(63) = 262144/5 = 52428.8.
    auto w = [](int i) { return std::ldexp(1.0, 3 + i / 4) / static_cast<double>(8 - i % 4); };
    // Dividing by the last entry's density makes a positive value end at exactly 255. A value of 0
    // gives d = 0 and a table of zeros.
    const double last = 1.0 - std::exp(-d * w(63));
    for (int i = 0; i < 64; i++) {
        double f = last != 0.0 ? (1.0 - std::exp(-d * w(i))) / last : 0.0;
        f = f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f;
        table[i] = static_cast<uint8_t>(std::lround(f * 255.0));
    }
}

const char* fromfirstdigit(const char* text)
{
    // Null becomes an empty string, and text without digits yields its terminator, so the result
    // can always be read. Otherwise it points into the caller's text.
    if (!text)
        return "";
    while (*text && (*text < '0' || *text > '9'))
        text++;
    return text;
}

float scaleexponent(float value, int n)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Adds n to the float's exponent field, multiplying by 2^n: 1.0 with n = 3 gives 8.0. This
    // holds only for normal values whose exponent stays in range; zero does not stay zero.
    bits += static_cast<uint32_t>(n) << 23;
    float out;
    std::memcpy(&out, &bits, 4);
    return out;
}

void setgammaenvironment(float gamma)
{
    static const char* const names[8] = {"SST_RGAMMA",   "SST_GGAMMA",   "SST_BGAMMA",   "SST_GAMMA",
                                         "SSTV2_RGAMMA", "SSTV2_GGAMMA", "SSTV2_BGAMMA", "SSTV2_GAMMA"};
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(gamma));
    for (const char* name : names)
        os::setenvironment(name, text);
}

// In the libraries' numbering: 0 zero, 1 source alpha, 2 the other side's
// colour, 4 one, 5 one minus source alpha.
const int32_t BLENDPAIRS[4][2] = {{1, 5}, {1, 4}, {0, 5}, {2, 0}};

int log2floor(int32_t side)
{
    int l = 0;
    // Rounds down, so 256 and 300 both give 8; sides of 1 or less give 0.
    while (side > 1 && l < 31) {
        side >>= 1;
        l++;
    }
    return l;
}

bool placetexture(uint32_t& next, uint32_t size, uint32_t base, uint32_t top, uint32_t& start)
{
    const uint32_t first = next - base;
    const uint32_t last = next + size - 1 - base;
    // A texture may not straddle a 2 MB boundary counted from base. With base 0, next 0x1FFF00 and
    // size 0x200, the last byte is 0x2000FF, so next moves up to 0x200000.
    if ((first & ~0x1FFFFFu) != (last & ~0x1FFFFFu))
        next = base + (last & ~0x1FFFFFu);
    // Rounds top up to a multiple of 16, in 64 bits so that a high top cannot wrap. Testing limit
    // < next first keeps the subtraction from wrapping too.
    const uint64_t limit = (uint64_t{top} + 15) & ~uint64_t{15};
    if (limit < next || limit - next < size)
        return false;
    start = next;
    next += size;
    return true;
}

bool HostHooks::keep(int32_t key, intptr_t value)
{
    switch (key) {
    case DRIVERSTATE_WINDOWED:
        windowed = static_cast<int32_t>(value);
        return true;
    case DRIVERSTATE_HOSTSERVICES: {
        const auto* table = reinterpret_cast<const HostServiceTable*>(value);
        // The table's entries are copied, so later keys can replace single hooks. A null table
        // clears these five and leaves the others alone.
        windowhandle = table ? table->windowhandle : nullptr;
        registerhandler = table ? table->setwinhandler : nullptr;
        displaylock = table ? table->displaylock : nullptr;
        message = table ? table->message : nullptr;
        post = table ? table->postmessage : nullptr;
        return true;
    }
    case DRIVERSTATE_WINDOWHANDLE:
        window = static_cast<uintptr_t>(value);
        return true;
    case DRIVERSTATE_MESSAGEFUNC:
        message = reinterpret_cast<DriverMessageHook>(value);
        return true;
    case DRIVERSTATE_HANDLERFUNC:
        registerhandler = reinterpret_cast<DriverHandlerHook>(value);
        return true;
    case DRIVERSTATE_LOCKFUNC:
        displaylock = reinterpret_cast<DriverLockHook>(value);
        return true;
    case DRIVERSTATE_ALLOCFUNC:
        alloc = reinterpret_cast<DriverAllocHook>(value);
        return true;
    case DRIVERSTATE_FREEFUNC:
        release = reinterpret_cast<DriverFreeHook>(value);
        return true;
    case DRIVERSTATE_STATEFUNC:
        statefunc = reinterpret_cast<DriverStateHook>(value);
        return true;
    default:
        return false;
    }
}

void* HostHooks::allocate(uint32_t bytes) const
{
    // The allocate and free hooks are set by separate keys, so both must match, and neither should
    // change while blocks are outstanding.
    return alloc ? alloc(bytes) : std::malloc(bytes);
}

void HostHooks::free(void* block) const
{
    if (release)
        release(block);
    else
        std::free(block);
}

bool clipregion(int32_t& x, int32_t& y, int32_t& width, int32_t& height, uint8_t*& pixels, int32_t& stride,
                int32_t screenwidth, int32_t screenheight)
{
    if (width <= 0 || height <= 0 || !pixels)
        return false;
    // Taken from the unclipped width at two bytes per pixel, because source rows keep their
    // spacing after clipping.
    stride = 2 * width;
    // 64-bit edges keep x + width from overflowing.
    const int64_t x0 = x, y0 = y, x1 = int64_t{x} + width, y1 = int64_t{y} + height;
    const int64_t cx0 = x0 < 0 ? 0 : x0, cy0 = y0 < 0 ? 0 : y0;
    const int64_t cx1 = x1 > screenwidth ? screenwidth : x1, cy1 = y1 > screenheight ? screenheight : y1;
    if (cx0 >= cx1 || cy0 >= cy1)
        return false;
    // Skips the cut-off rows and columns: x = -3, y = -2, width 10 gives stride 20 and an offset
    // of 2 * 20 + 3 * 2 = 46 bytes.
    pixels += (cy0 - y0) * stride + (cx0 - x0) * 2;
    x = static_cast<int32_t>(cx0);
    y = static_cast<int32_t>(cy0);
    width = static_cast<int32_t>(cx1 - cx0);
    height = static_cast<int32_t>(cy1 - cy0);
    return true;
}

}  // namespace glidecommon
