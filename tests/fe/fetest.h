// The front end's test fixture: an install tree in a temporary directory,
// the front end's memory class and dirty list, and writers for the shape
// banks, packs and fonts the engine reads.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fe/engine/dirtyrects.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "lib/core/fatal.h"
#include "lib/gfx/fontwrite.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "lib/io/files.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "shell/loader.h"
#include "testarena.h"

namespace fetest {

inline std::string bytes(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

// A bank of 8-bit pictures of the given names, each 4 x 2 of one colour.
inline std::string bank(const std::vector<std::string>& names, uint8_t colour = 5)
{
    std::vector<ShapeBankEntry> entries;
    for (const std::string& n : names)
        entries.push_back({n, buildshapebytes(SHAPE_8BIT, 4, 2, std::vector<uint8_t>(8, colour))});
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank(entries, image));
    return bytes(image);
}

// A bank of the given shapes, by name.
inline std::string shapebank(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& shapes)
{
    std::vector<ShapeBankEntry> entries;
    for (const auto& [name, data] : shapes)
        entries.push_back({name, data});
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank(entries, image));
    return bytes(image);
}

inline std::string archive(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<BigWriteEntry> entries;
    for (const auto& [name, data] : files)
        entries.push_back({name, std::vector<uint8_t>(data.begin(), data.end())});
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildbigfile(BIGFILE_BIGF, entries, image));
    return bytes(image);
}

// A 1-bit font of solid glyphs for the printable ASCII characters: each
// `width` pixels wide (advance width + 1), `height` high.
inline std::string font(int width, int height, int bits = 1)
{
    FontSpec f;
    f.bits = bits;
    f.ascent = height - 2;
    f.descent = 2;
    for (int c = 32; c < 127; c++) {
        FontGlyphSpec g{};
        g.code = uint16_t(c);
        g.width = width;
        g.height = height;
        g.advance = width + 1;
        g.levels.assign(size_t(width * height), c == ' ' ? 0 : bits == 4 ? 15 : 1);
        f.glyphs.push_back(g);
    }
    return bytes(buildfontbytes(f));
}

// The pointer pack: entry 0 a premultiplied ARGB arrow, entry 1 its 8-bit twin.
inline std::string pointerpack()
{
    std::vector<uint8_t> argb(16 * 16 * 4, 0), indexed(16 * 16, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x <= y / 2; x++) {
            const uint32_t c = 0xFFFFFFFFu;
            std::memcpy(&argb[size_t(y * 16 + x) * 4], &c, 4);
            indexed[size_t(y * 16 + x)] = 15;
        }
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank({{"arow", buildshapebytes(SHAPE_32BIT, 16, 16, argb)},
                                {"ar8 ", buildshapebytes(SHAPE_8BIT, 16, 16, indexed)}},
                               image));
    return bytes(image);
}

struct Tree : ::testing::Test {
    TempDir root;
    std::string inst;

    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        inst = root.dir("Install");
        os::setinstalldir(inst);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        createferes(2 * 1024 * 1024);
        initdirtyrects(FEDIRTY_ENTRIES);
    }
    void TearDown() override
    {
        // The in-match fonts a test loaded came from its own tree.
        freeingamefontset();
        freedirtyrects();
        freeferes();
        shutfiletable();
        os::setinstalldir("");
        libreporterrors = 1;
    }
    // The front end's six fonts of mode 1 (solid glyphs of several sizes).
    void putfonts()
    {
        put("fe\\pack\\fefonts.big", archive({{"eras10.ffn", font(7, 12)},
                                                {"eras12.ffn", font(7, 12)},
                                                {"eras20.ffn", font(9, 20)},
                                                {"eras36.ffn", font(9, 30)},
                                                {"eras11i.ffn", font(7, 14)},
                                                {"eras8i.ffn", font(5, 10)}}));
    }
    // A file of the install tree by its game path ("fe\global\a.fsh").
    void put(std::string path, const std::string& content)
    {
        for (char& c : path)
            if (c == '\\')
                c = '/';
        if (path.rfind("./", 0) == 0)
            path = path.substr(2);
        root.put("Install/" + path, content);
    }
};

}  // namespace fetest
