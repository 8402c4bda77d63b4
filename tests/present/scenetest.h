// What the pitch, ball and stadium tests share: a software match view in the
// memory display, an install tree in a temporary directory that fixtures are
// written into, and a camera the scene is looked at from.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/gfx/dirty.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/io/files.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/ball.h"
#include "present/camera.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/materials.h"
#include "present/maths3d.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/pitch.h"
#include "present/pitchlines.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/shellcalls.h"
#include "present/texpages.h"
#include "present/venue.h"
#include "present/view.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace scenetest {

// The live options record, which the tests set.
inline uint8_t* liveoptions()
{
    return const_cast<uint8_t*>(getoptionbytes());
}

inline std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The ground's part of opening a match scene, in the match's order: the
// pitch, the stadium, the lines and the flags bring their colours, the
// palette is made of them, then each takes it.
inline void openground()
{
    initpalettebuilder();
    resettextureanimations();
    initpolyengine(2500, 1500, 1, 0, 32);
    initmatchview();
    resetpages();
    initpitchwear();
    openstadium();
    initlinecolour();
    initcornerflags();
    initpitchsurface();
    uint8_t palette[768] = {};
    finishpalette(palette, 255);
    setandapplypalette(0, 256, palette, PALTYPE_RGB);
    finishstadium();
    initpitchlines();
    initpitchtextures();
    remapcornerflags();
}
inline void closeground()
{
    freepitchlines();
    closepitchsurface();
    freecornerflags();
    closestadium();
    resettextureanimations();
    shutpolyengine();
}

// Twelve 16 x 16 frames: frame k a disc of colour 1 with a mark of colour 2
// in column k; outside the disc 255 (transparent). Entry 1 white, 2 red.
inline std::vector<uint8_t> ballbank()
{
    std::vector<uint8_t> rgb(768, 0);
    rgb[3] = rgb[4] = rgb[5] = 250;
    rgb[6] = 250;
    std::vector<ShapeBankEntry> entries;
    for (int k = 0; k < BALL_FRAMES; k++) {
        std::vector<uint8_t> pixels(256, 255);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 56)
                    pixels[size_t(y * 16 + x)] = x == k + 2 ? 2 : 1;
        std::vector<uint8_t> shape = buildshapebytes(SHAPE_8BIT, 16, 16, pixels);
        appendclut(shape, CLUT_RGB24, 256, rgb);
        char name[16];
        std::snprintf(name, sizeof name, "b%03d", k);
        entries.push_back({name, shape});
    }
    std::vector<uint8_t> bank;
    EXPECT_TRUE(buildshapebank(entries, bank));
    return bank;
}

class Scene : public ::testing::Test {
protected:
    TempDir root;
    rig::MemoryDisplay display;
    CameraRecord camera{};
    ObjectMatrix view{};

    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        // The match frame marks what it draws in the match's dirty zones.
        zoneinit(nullptr, 32);
        use3dcard = 0;
        os::setinstalldir(root.dir("Install"));
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        liveoptions()[OPTIONBYTE_CHEATS] = 0;
        matchcamera = &camera;
    }
    void TearDown() override
    {
        liveoptions()[OPTIONBYTE_CHEATS] = 0;
        freeallslots();
        shutpolyengine();
        freematchframewindow();
        matchcamera = nullptr;
        shutfiletable();
        os::setinstalldir("");
        zonefree();
        display.close();
    }
    void installed(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        root.put("Install/" + relative, text(bytes));
    }
    // The camera at (x, y, z) engine units with the heading and pitch; the
    // view as the match frame makes it, its translation the world offset
    // scaled by `scale` (0.25 gives the pitch offset the line points take).
    void look(int32_t x, int32_t y, int32_t z, int32_t heading, int32_t pitch, float scale = 1.0f)
    {
        camera.current.x = x;
        camera.current.y = y;
        camera.current.z = z;
        camera.current.heading = heading;
        camera.current.pitch = pitch;
        setviewangle(2560);
        fixanglematrix(&view, pitch, heading, 0);
        const FVector3 negeye = {-float(x * 4), -float(y * 4), -float(z * 4)};
        FVector3 offset;
        transformpoints(&view, 1, &negeye, &offset);
        const FVector3 scaled = {offset.x * scale, offset.y * scale, offset.z * scale};
        setviewtranslation(&view, &scaled);
    }
};

}  // namespace scenetest
