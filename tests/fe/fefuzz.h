// What the front end's fuzz targets share: an install tree of their own with
// the front end's fonts (so that widths are measured as in the game), a file
// written into it, and the check that a formatted text block reads whole.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "fe/engine/fefonts.h"
#include "fe/engine/fmttext.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/fontwrite.h"
#include "lib/gfx/text.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "lib/io/files.h"
#include "os/files.h"
#include "fe/engine/feentry.h"

namespace fefuzz {

inline std::vector<uint8_t> font(int width, int height, int slant)
{
    FontSpec f;
    f.ascent = height - 2;
    f.descent = 2;
    for (int c = 32; c < 256; c++) {
        FontGlyphSpec g{};
        g.code = uint16_t(c);
        g.width = width;
        g.height = height;
        g.advance = width + 1 + (c % 3) - slant;
        g.levels.assign(size_t(width * height), 1);
        f.glyphs.push_back(g);
    }
    return buildfontbytes(f);
}

inline std::filesystem::path& treepath()
{
    static std::filesystem::path path = std::filesystem::temp_directory_path() /
                                        ("varovm-fefuzz-" + std::to_string(::getpid()));
    return path;
}

inline bool writefile(std::string name, const uint8_t* data, size_t size)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const std::filesystem::path p = treepath() / name;
    std::error_code e;
    std::filesystem::create_directories(p.parent_path(), e);
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// Threads, memory, files and the front end's fonts, once.
inline bool ready()
{
    static const bool done = [] {
        initthreads();
        if (!getmemclass(0) && initmemory(16 * 1024 * 1024) == 0)
            return false;
        std::vector<BigWriteEntry> fonts;
        const char* names[] = {"eras10.ffn", "eras12.ffn", "eras20.ffn", "eras36.ffn", "eras11i.ffn", "eras8i.ffn"};
        for (int i = 0; i < 6; i++)
            fonts.push_back({names[i], font(4 + i, 8 + 3 * i, i >= 4 ? 2 : 0)});
        std::vector<uint8_t> image;
        return buildbigfile(BIGFILE_BIGF, fonts, image) && writefile("fe/pack/fefonts.big", image.data(), image.size());
    }();
    if (!done)
        return false;
    // Every call: a test before this one in the same process may have
    // pointed the files elsewhere or freed the fonts.
    os::setinstalldir(treepath().string());
    if (!isfiletableready() && initfiles() != 1)
        return false;
    setfemodefortests(1);
    if (hasfefont(5) != 1)
        loadfefonts();
    return hasfefont(5) == 1;
}

// Null when the block of `size` bytes reads whole: every line and run inside
// it, and nothing after the last.
inline const char* checkblock(const uint8_t* block, uint32_t size)
{
    if (size < 2)
        return "a block without its line count";
    uint32_t at = 2;
    const uint32_t lines = readle16(block);
    for (uint32_t i = 0; i < lines; i++) {
        if (at + 2 > size)
            return "a line header past the block";
        const uint32_t runs = block[at + 1];
        at += 2;
        for (uint32_t r = 0; r < runs; r++) {
            if (at + 6 > size)
                return "a run header past the block";
            if (block[at + 3] >= FEFONT_COUNT || block[at + 4] >= FECOLOUR_COUNT)
                return "a run of a font or colour that does not exist";
            const uint32_t length = block[at + 5];
            if (length == 0)
                return "an empty run";
            if (at + 6 + length > size)
                return "a run's text past the block";
            at += 6 + length;
        }
    }
    return at <= size ? nullptr : "lines past the block";
}

}  // namespace fefuzz
