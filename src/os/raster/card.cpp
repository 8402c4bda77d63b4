/*
 * Keeps a software 3D card's colour buffers, depth buffer and texture memory, and gets finished
 * pictures into a window. Opening a card creates the colour surfaces and keeps raw pointers to
 * their pixels; drawing and region copies go through those pointers. A swap only moves the front
 * index, then copies the new front surface into the primary. Present requests from the display
 * device are passed to the window's thread, which presents whichever device is registered at that
 * moment. Texture uploads and lookups compute the same level offsets, so both must use the same
 * shape.
 */
#include "os/raster/card.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "os/display.h"
#include "os/environment.h"
#include "os/window.h"

namespace raster {

// With largelog 3 and aspectlog -3, level 2 has a longer side of 1 << 1 = 2 and a shorter one of 2
// >> 3 = 0, raised to 1: 1 wide and 2 high. Levels beyond largelog stay at 1 for both sides.
void levelsize(const TexShape& shape, int level, int& width, int& height)
{
    const int longer = 1 << std::max(0, shape.largelog - level);
    const int shift = shape.aspectlog < 0 ? -shape.aspectlog : shape.aspectlog;
    const int shorter = std::max(1, longer >> shift);
    width = shape.aspectlog >= 0 ? longer : shorter;
    height = shape.aspectlog >= 0 ? shorter : longer;
}

// Adds up the padded sizes of the levels before this one. A 4x4 texture of 2-byte texels has
// levels of 32, 8 and 2 bytes; the last is padded to 8, so level 2 starts at 40 and the whole
// takes 48.
uint32_t leveloffset(const TexShape& shape, int level)
{
    uint32_t offset = 0;
    for (int l = 0; l < level; l++) {
        int w, h;
        levelsize(shape, l, w, h);
        offset += (static_cast<uint32_t>(w * h * shape.bytes) + 7u) & ~7u;
    }
    return offset;
}

struct Card::Window {
    os::DisplayDevice* device = nullptr;
    os::Surface* primary = nullptr;
    os::WindowHandle window = 0;
    os::Surface* surfaces[3] = {};
};

namespace {

// Held while the device shown changes, and while a picture is presented from
// it on the window thread: a device is released only once it is not shown.
std::mutex& presentlock = *new std::mutex;
os::DisplayDevice* presenting;
os::WindowHandle presentwindow;

void presentnow(void*)
{
    std::lock_guard<std::mutex> hold(presentlock);
    // A request may run after its device was withdrawn; it then finds null here and does nothing.
    if (presenting)
        os::presentprimary(presenting);
}

void presentrequest()
{
    if (presentwindow)
        os::runonowner(presentwindow, presentnow, nullptr);
}

}  // namespace

void presentdevice(os::DisplayDevice* device, os::WindowHandle window)
{
    std::lock_guard<std::mutex> hold(presentlock);
    presenting = device;
    presentwindow = window;
    os::setpresentrequest(device, presentrequest);
}

void stoppresenting(os::DisplayDevice* device)
{
    std::lock_guard<std::mutex> hold(presentlock);
    // When another device has been shown since, that one stays registered.
    if (presenting == device) {
        presenting = nullptr;
        presentwindow = 0;
    }
}

FILE* opentracefile(const char* variable)
{
    const char* path = os::getenvironment(variable);
    return path ? std::fopen(path, "a") : nullptr;
}

// The count belongs to the caller and grows only with lines written. Flushing each line keeps the
// file complete up to an abrupt end of the program.
void tracefileline(FILE* file, int& lines, const char* line)
{
    if (file && lines < 200000) {
        std::fprintf(file, "%s\n", line);
        std::fflush(file);
        lines++;
    }
}

Card::~Card()
{
    close();
    if (tracefile)
        std::fclose(tracefile);
}

// Fails only on bad arguments or when a device or colour surface can't be made. Without a usable
// window or display mode it still succeeds: the primary stays null, drawing works and nothing is
// shown. The previous buffers are gone even when it fails.
bool Card::open(uintptr_t window, int width, int height, int colourbuffers, int auxbuffers)
{
    close();
    if (width <= 0 || height <= 0 || colourbuffers < 1 || colourbuffers > 3)
        return false;
    bool made = true;
    {
        auto* w = new Window;
        // Stored before anything can fail, so that close() releases a half-made set.
        shown = w;
        w->device = os::createdisplaydevice(nullptr, false);
        made = w->device != nullptr;
        for (int i = 0; made && i < colourbuffers; i++) {
            os::SurfaceDesc desc{};
            desc.caps = os::SURF_OFFSCREEN | os::SURF_3DDEVICE;
            desc.width = width;
            desc.height = height;
            desc.format = os::PixelFormat{16, 16, 0xF800, 0x07E0, 0x001F};
            uint8_t* bits = nullptr;
            int32_t rowbytes = 0;
            made = os::createsurface(w->device, desc, &w->surfaces[i]) == os::DISPLAY_OK &&
                   os::locksurface(w->surfaces[i], true, &bits, &rowbytes) == os::DISPLAY_OK;
            if (!made)
                break;
            // Off-screen memory stays where it is for the surface's life: the
            // rasteriser draws into it directly; it is copied out at a swap.
            os::unlocksurface(w->surfaces[i]);
            colour[i] = reinterpret_cast<uint16_t*>(bits);
            // Counted in 16-bit pixels, and one value serves all colour buffers, which are created
            // alike.
            pitch = rowbytes / 2;
        }
        os::WindowHandle target = static_cast<os::WindowHandle>(window);
        if (!target || !os::windowexists(target))
            target = os::newestwindow();
        // If the card's own size is no available mode, 640x480 is tried; showfront then scales the
        // picture.
        if (made && target && os::setcooperativelevel(w->device, target, true, false) == os::DISPLAY_OK &&
            (os::setdisplaymode(w->device, width, height, 16, 0) == os::DISPLAY_OK ||
             os::setdisplaymode(w->device, 640, 480, 16, 0) == os::DISPLAY_OK)) {
            os::SurfaceDesc desc{};
            desc.caps = os::SURF_PRIMARY;
            if (os::createsurface(w->device, desc, &w->primary) == os::DISPLAY_OK) {
                w->window = target;
                presentdevice(w->device, target);
            }
        }
    }
    if (!made) {
        close();
        return false;
    }
    buffercount = colourbuffers;
    front = 0;
    screenwidth = width;
    screenheight = height;
    // An empty vector is the mark for having no depth buffer; target and pixels test for it.
    depth.assign(auxbuffers ? static_cast<size_t>(width) * height : 0, 0xFFFF);
    opened = true;
    return true;
}

void Card::close()
{
    if (shown) {
        // Must come before the release: it waits for a presentation in progress and keeps later
        // ones off this device.
        stoppresenting(shown->device);
        if (shown->device)
            os::releasedisplaydevice(shown->device);
        delete shown;
    }
    shown = nullptr;
    for (auto& c : colour)
        c = nullptr;
    depth.clear();
    buffercount = 0;
    opened = false;
}

// The back buffer is the one after the front, wrapping round: with three buffers and front 2 it is
// 0. With a single buffer, back and front are the same. The depth buffer has no index here and
// gives -1.
int Card::colourindex(int buffer) const
{
    if (!opened || buffercount <= 0)
        return -1;
    if (buffer == 0)
        return front;
    if (buffer == 1)
        return (front + 1) % buffercount;
    return -1;
}

// The pointers go stale at the next open or close. Colour rows are pitch pixels apart, depth rows
// exactly screenwidth, so the two pitches can differ.
Target Card::target(int buffer) const
{
    Target t;
    const int i = colourindex(buffer);
    if (i < 0)
        return t;
    t.colour = colour[i];
    t.colourpitch = pitch;
    t.depth = depth.empty() ? nullptr : const_cast<uint16_t*>(depth.data());
    t.depthpitch = screenwidth;
    t.width = screenwidth;
    t.height = screenheight;
    return t;
}

uint16_t* Card::pixels(int buffer, int& rowpixels)
{
    if (!opened)
        return nullptr;
    if (buffer == 2) {
        rowpixels = screenwidth;
        return depth.empty() ? nullptr : depth.data();
    }
    const int i = colourindex(buffer);
    if (i < 0)
        return nullptr;
    rowpixels = pitch;
    return colour[i];
}

void Card::showfront()
{
    const int i = colourindex(0);
    if (!shown || !shown->primary || i < 0)
        return;
    // Copied (and scaled when the sizes differ) into the primary, which presents it.
    os::bltsurface(shown->primary, nullptr, shown->surfaces[i], nullptr, 0);
}

// No pixels move between the colour buffers, so the new back buffer still holds an older picture.
void Card::swap()
{
    if (!opened || buffercount < 2)
        return;
    front = (front + 1) % buffercount;
    showfront();
}

namespace {
bool inside(uint32_t x, uint32_t y, uint32_t width, uint32_t height, int screenwidth, int screenheight)
{
    // The position is checked first so that the subtractions can't wrap. Adding x and width
    // instead could: 1 + 0xFFFFFFFF gives 0 and would pass. On a 640-wide screen, x 600 leaves
    // room for 40.
    return x <= static_cast<uint32_t>(screenwidth) && y <= static_cast<uint32_t>(screenheight) &&
           width <= static_cast<uint32_t>(screenwidth) - x && height <= static_cast<uint32_t>(screenheight) - y;
}
}  // namespace

// The stride counts bytes in the caller's memory, while rowpixels counts pixels in the buffer.
// Buffer 2 writes depth values the same way.
bool Card::writeregion(int buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t stride,
                       const void* source)
{
    int rowpixels = 0;
    uint16_t* dest = pixels(buffer, rowpixels);
    if (!dest || !source || !inside(x, y, width, height, screenwidth, screenheight) || stride < width * 2)
        return false;
    const auto* src = static_cast<const uint8_t*>(source);
    for (uint32_t row = 0; row < height; row++)
        std::memcpy(dest + static_cast<size_t>(y + row) * rowpixels + x, src + static_cast<size_t>(row) * stride,
                    width * 2);
    // Front pixels have no swap to wait for, so they are shown at once.
    if (buffer == 0)
        showfront();
    return true;
}

bool Card::readregion(int buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t stride,
                      void* dest)
{
    int rowpixels = 0;
    const uint16_t* source = pixels(buffer, rowpixels);
    if (!source || !dest || !inside(x, y, width, height, screenwidth, screenheight) || stride < width * 2)
        return false;
    auto* dst = static_cast<uint8_t*>(dest);
    for (uint32_t row = 0; row < height; row++)
        std::memcpy(dst + static_cast<size_t>(row) * stride, source + static_cast<size_t>(y + row) * rowpixels + x,
                    width * 2);
    return true;
}

std::vector<uint8_t>& Card::memory(int unit)
{
    // Only the lowest bit picks the unit, so unit 2 shares the memory of unit 0. It is allocated
    // zeroed on first use and survives close().
    std::vector<uint8_t>& m = units[unit & 1];
    if (m.empty())
        m.assign(UNIT_MEMORY, 0);
    return m;
}

// The data begins with the first row to be copied, not with row 0 of the level. For a 4x4 texture
// of 2-byte texels at start 0, row 1 of level 1 goes to 32 + 1 * 2 * 2 = 36 and takes 4 bytes.
bool Card::putlevel(int unit, uint32_t start, const TexShape& shape, int level, const uint8_t* data, int firstrow,
                    int lastrow)
{
    int w, h;
    levelsize(shape, level, w, h);
    firstrow = std::max(0, firstrow);
    lastrow = std::min(h - 1, lastrow);
    // Having nothing to copy counts as success.
    if (!data || firstrow > lastrow)
        return true;
    std::vector<uint8_t>& m = memory(unit);
    // Computed in 64 bits so that a large start can't wrap round and pass the check below.
    const uint64_t at = uint64_t{start} + leveloffset(shape, level) + uint64_t(firstrow) * w * shape.bytes;
    const uint64_t size = uint64_t(lastrow - firstrow + 1) * w * shape.bytes;
    if (at + size > m.size())
        return false;
    std::memcpy(m.data() + at, data, size);
    return true;
}

// Copies no texels: the result points into the unit's memory, so a later putlevel to the same
// place changes what it shows. On failure, out is left as it was.
bool Card::texture(int unit, uint32_t start, const TexShape& shape, TexFormat format, const uint32_t* palette,
                   Texture& out)
{
    if (shape.levels < 1 || shape.levels > MAXLEVELS ||
        uint64_t{start} + leveloffset(shape, shape.levels) > UNIT_MEMORY)
        return false;
    std::vector<uint8_t>& m = memory(unit);
    out = Texture{};
    out.format = format;
    out.levels = shape.levels;
    levelsize(shape, 0, out.width, out.height);
    for (int l = 0; l < shape.levels; l++)
        out.texels[l] = m.data() + start + leveloffset(shape, l);
    out.palette = palette;
    return true;
}

void Card::tracetofile(const char* variable)
{
    // Once a file is open, further calls change nothing, even with another variable.
    if (!tracefile)
        tracefile = opentracefile(variable);
}

void Card::note(const char* format, ...)
{
    if (!tracing && !tracefile)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    // A line longer than 511 characters is cut.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (tracing) {
        trace += line;
        trace += '\n';
    }
    tracefileline(tracefile, tracelines, line);
}

}  // namespace raster
