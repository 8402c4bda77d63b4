// The polygon engine's test scene through korvdx, loaded by the host's
// loader, in a window (blits) and full screen (a flip chain), against the
// software picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "drivers/menupage.h"
#include "drivers/scene.h"
#include "lib/core/timer.h"
#include "os/files.h"
#include "os/tempdir.h"

namespace {

namespace fs = std::filesystem;

class D3DScene : public ::testing::Test {
protected:
    TempDir tree;

    void SetUp() override
    {
        tree.dir("korven");
        fs::copy_file(fs::path(VAROVM_GAME_DIR) / "korven" / "korvdx.so", tree.path / "korven" / "korvdx.so");
        os::setinstalldir(tree.str());
        rig::startlibrary();
        inittimer(100);
        libreporterrors = 1;
    }
    void TearDown() override { shuttimer(); }
};

TEST_F(D3DScene, KorvdxDrawsWhatSoftwareDrawsWindowedAndFullScreen)
{
    const rig::Frame soft = scene::software();
    const rig::Frame windowed = scene::throughdriver("!korven\\korvdx.dll", false);
    const rig::Frame fullscreen = scene::throughdriver("!korven\\korvdx.dll", true);
    EXPECT_TRUE(scene::agree(soft, windowed, "korvdx windowed against software"));
    EXPECT_TRUE(scene::agree(soft, fullscreen, "korvdx full screen against software"));
    scene::expectelements(windowed, "korvdx windowed");
    scene::expectelements(fullscreen, "korvdx full screen");
}

TEST_F(D3DScene, TheMenusPicturesThroughKorvdxLieWhereTheBlitPutsThem)
{
    menupage::compare(tree, "!korven\\korvdx.dll");
}

}  // namespace
