// The polygon engine's test scene through korvfx1 and korvfx2, each loaded
// by the host's loader over its stand-in, against the software picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "drivers/menupage.h"
#include "drivers/scene.h"
#include "lib/core/timer.h"
#include "os/files.h"
#include "os/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Draws one scene in software and through both Glide drivers and requires the pictures to agree; a
// second test compares the menu's pictures through korvfx1. The fixture puts the drivers and their
// Glide libraries into a temporary install tree, which must be set as the install directory before
// a driver is loaded.
class GlideScene : public ::testing::Test {
protected:
    TempDir tree;

    void SetUp() override
    {
        tree.dir("korven");
        for (const char* f : {"korven/korvfx1.so", "korven/korvfx2.so", "glide2x.so", "glide3x.so"})
            fs::copy_file(fs::path(VAROVM_GAME_DIR) / f, tree.path / f);
        os::setinstalldir(tree.str());
        rig::startlibrary();
        inittimer(100);
        libreporterrors = 1;
    }
    void TearDown() override { shuttimer(); }
};

// The pictures are compared in pairs. Each is also checked for the scene's elements by itself,
// since three pictures lacking the same element would still agree.
TEST_F(GlideScene, BothGlideDriversDrawWhatSoftwareDraws)
{
    const rig::Frame soft = scene::software();
    const rig::Frame fx1 = scene::throughdriver("!korven\\korvfx1.dll");
    const rig::Frame fx2 = scene::throughdriver("!korven\\korvfx2.dll");
    EXPECT_TRUE(scene::agree(soft, fx1, "korvfx1 against software"));
    EXPECT_TRUE(scene::agree(soft, fx2, "korvfx2 against software"));
    EXPECT_TRUE(scene::agree(fx1, fx2, "korvfx2 against korvfx1"));
    scene::expectelements(soft, "software");
    scene::expectelements(fx1, "korvfx1");
    scene::expectelements(fx2, "korvfx2");
}

TEST_F(GlideScene, TheMenusPicturesThroughKorvfx1LieWhereTheBlitPutsThem)
{
    menupage::compare(tree, "!korven\\korvfx1.dll");
}

}  // namespace
