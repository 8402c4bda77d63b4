// What every 3D-card stand-in keeps whatever its API: the colour buffers
// (surfaces of the program's display stand-in, shown in the game window at a
// swap) and the depth buffer, the texture memory of its units with the
// layout of mipmapped textures in it, and a call trace for the tests.
//
// Each stand-in module owns one Card and maps its own calls onto it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os/display.h"
#include "os/raster/raster.h"

namespace raster {

// A texture's shape in texture memory: levels from the largest, whose longer
// side is 2^largelog; the shorter side is the longer one >> |aspectlog|
// (never below 1), wide when aspectlog > 0; each level rounded up to 8 bytes.
struct TexShape {
    int largelog = 0;
    int levels = 1;
    int aspectlog = 0;
    int bytes = 2;          // per texel
};
void levelsize(const TexShape& shape, int level, int& width, int& height);
// Bytes from the texture's start to level `level` (levels: the whole texture).
uint32_t leveloffset(const TexShape& shape, int level);

constexpr uint32_t UNIT_MEMORY = 4u << 20;

// ---- the device a module shows ----
// The display device asks for a picture without saying which device: a
// module (a 3D-card stand-in) shows one device at a time, in one window,
// presented on that window's thread. `device` becomes the one shown.
void presentdevice(os::DisplayDevice* device, os::WindowHandle window);
// `device` is no longer shown (when it was): it may be released after this.
void stoppresenting(os::DisplayDevice* device);

// ---- trace files ----
// The file the environment variable names, opened for appending (null when unset).
FILE* opentracefile(const char* variable);
// One line to a trace file; only the first lines, so a long run does not fill the disk.
void tracefileline(FILE* file, int& lines, const char* line);

class Card {
public:
    // ---- the frame buffer ----
    // Opens colour buffers (and a depth buffer) of the size; shown in the
    // window (or, when it is 0 or gone, the newest one) when there is one.
    bool open(uintptr_t window, int width, int height, int colourbuffers, int auxbuffers);
    void close();
    bool isopen() const { return opened; }
    int width() const { return screenwidth; }
    int height() const { return screenheight; }
    int colourbuffers() const { return buffercount; }
    // Buffer 0 front, 1 back; the target carries the depth buffer.
    Target target(int buffer) const;
    // Pixels and pitch (in pixels) of buffer 0 front, 1 back, 2 depth; null when none.
    uint16_t* pixels(int buffer, int& pitch);
    // The back buffer comes to the front and is shown.
    void swap();
    // Shows the front buffer as it is now.
    void showfront();
    // Packed 565 rows; false unless the rectangle lies inside the buffer.
    bool writeregion(int buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t stride,
                     const void* pixels);
    bool readregion(int buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t stride,
                    void* pixels);

    // ---- texture memory ----
    std::vector<uint8_t>& memory(int unit);
    // Copies rows [firstrow, lastrow] of one level; false when it would not fit.
    bool putlevel(int unit, uint32_t start, const TexShape& shape, int level, const uint8_t* data, int firstrow,
                  int lastrow);
    // The texture at `start` as the rasteriser reads it (levels the mask
    // leaves out keep whatever the memory holds); false when it would not fit.
    bool texture(int unit, uint32_t start, const TexShape& shape, TexFormat format, const uint32_t* palette,
                 Texture& out);

    // ---- call trace ----
    bool tracing = false;
    std::string trace;
    // Lines also go to the file the environment variable names (appending).
    void tracetofile(const char* variable);
    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool noting() const { return tracing || tracefile; }

    ~Card();

private:
    struct Window;
    Window* shown = nullptr;
    bool opened = false;
    int screenwidth = 640, screenheight = 480;
    int buffercount = 0;
    int front = 0;
    uint16_t* colour[3] = {};
    int pitch = 0;
    std::vector<uint16_t> depth;
    std::vector<uint8_t> units[2];
    FILE* tracefile = nullptr;
    int tracelines = 0;

    int colourindex(int buffer) const;
};

}  // namespace raster
