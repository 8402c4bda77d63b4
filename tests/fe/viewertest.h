// What the 3D viewer's tests share: small models and sequences made by the
// viewer's writers, texture banks, and a 16-bit memory display to draw into.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fe/engine/layoutobject.h"
#include "fe/viewer/mascot.h"
#include "fe/viewer/matrices.h"
#include "fe/viewer/viewer.h"
#include "fe/viewer/viewerfiles.h"
#include "fe/viewer/viewerwrite.h"
#include "fe/viewer/zbuckets.h"
#include "fetest.h"
#include "viewermodels.h"
#include "lib/core/bytes.h"
#include "lib/core/cpuid.h"
#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/pixels.h"
#include "present/rig.h"

namespace viewertest {

inline std::string checkerbank()
{
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank({{"chk", checkershape(CHECK_A, CHECK_B)}}, image));
    return fetest::bytes(image);
}

struct Viewer : fetest::Tree {
    rig::MemoryDisplay display;
    int savedtsc = 1;

    void SetUp() override
    {
        Tree::SetUp();
        ASSERT_TRUE(display.open(16));
        savedtsc = cpuhastsc;
        // The mascot seeds its generator with 11 on a processor without the counter.
        cpuhastsc = 0;
        resetviewerscenes();
        setviewerenabled(1);
        setmascotballflag(1);
        setmascotloopcounter(0);
    }
    void TearDown() override
    {
        resetviewerscenes();
        cpuhastsc = savedtsc;
        setmascotloadseed(0);
        nullwindow();
        display.close();
        Tree::TearDown();
    }
    void putmodel(const std::string& path, const MdlSpec& layout)
    {
        put(path, fetest::bytes(buildviewermodel(layout)));
    }
    // Every mascot row's file: `frames` rest frames each, `padding` bytes more.
    void putsequences(uint32_t frames = 4, size_t padding = 0, const std::vector<int>& missing = {})
    {
        for (int r = 0; r < MASCOT_ROWS; r++) {
            bool skip = false;
            for (int m : missing)
                skip = skip || m == r;
            if (!skip)
                put(getmascotrow(r)->file, sequence(68, frames, padding));
        }
    }
    void removesequences()
    {
        for (int r = 0; r < MASCOT_ROWS; r++) {
            std::string name = getmascotrow(r)->file;
            for (char& c : name)
                if (c == '\\')
                    c = '/';
            std::filesystem::remove(inst + "/" + name);
        }
    }
    // The back window, cleared to black, made current.
    static void beginsurface()
    {
        ASSERT_EQ(selectbackwindow(), 1);
        clearclip();
        fillrect(0, 0, 640, 480, 0);
    }
    static rig::Frame endsurface()
    {
        nullwindow();
        return rig::MemoryDisplay::pixels16(true);
    }
    // The 16-bit value of the pixel in the current window.
    static uint32_t pixel(int x, int y)
    {
        const WindowRecord* w = getcurrentwindowrec();
        return loadpix16(w->base + w->rows[y] + w->columns[x]);
    }
};

}  // namespace viewertest
