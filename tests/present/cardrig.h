// A 3D card for the presentation's tests: the recording driver installed
// under a registry-named library of the wanted type and opened through the
// display choice.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/core/fatal.h"
#include "lib/core/timer.h"
#include "lib/gfx/display.h"
#include "lib/korven/drivertree.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/hal.h"
#include "os/registry.h"
#include "os/window.h"
#include "present/display.h"
#include "present/transitions.h"
#include "shell/cmdline.h"
#include "shell/paths.h"

namespace cardrig {

inline CommandOption options[OPTION_COUNT] = {
    {":", nullptr, "", 0},     {"MVER", nullptr, "", 0}, {"NO3DX", nullptr, "", 0},
    {"GAMMA", nullptr, "", 0}, {"D3D", nullptr, "", 0},  {"SPH", nullptr, "", 0},
};

// The names the stand-ins report, in order.
inline std::vector<std::string> traced;
inline void trace(const char* name, int32_t arg)
{
    traced.push_back(std::string(name) + " " + std::to_string(arg));
}

class Card {
public:
    DriverTree tree;
    DriverControls* driver = nullptr;

    // Opens a card of type 1, 2 or 4; false when it did not open.
    bool open(int type)
    {
        startlibrary();
        inittimer(100);
        libreporterrors = 1;
        displaysettings.flags = 0;
        displaysettings.pages = 2;
        displaysettings.width = 640;
        displaysettings.height = 480;
        displaysettings.bpp = 16;
        tree.install("korvtest", "korvcarda.so");
        driver = &tree.control("korven\\korvcarda.dll");
        driver->setuniquehandles(1);
        os::regset(GAME_REGISTRY_KEY, "Korven Driver", os::RegType::string, "korvcard");
        os::regset(GAME_REGISTRY_KEY, "Group", os::RegType::string,
                   type == 1 ? "3dfx" : type == 2 ? "nec" : "d3d");
        initcmdline(options, OPTION_COUNT, "test");
        parsecmdarg("-D3D");
        return initdisplay() == 1 && drivertype == type;
    }
    void close()
    {
        if (driver)
            driver->setuniquehandles(0);
        // The transition tiles kept for the next fade are textures of this
        // card: the next card has none of them.
        cleartiles();
        restoregraphics();
        restorehal();
        KORVEN_closedll();
        DTEX_disable();
        shuttimer();
        resetcmdline();
        use3dcard = drivertype = driveropen = 0;
    }
    std::string takecalls()
    {
        std::string calls = driver->calls();
        driver->reset();
        return calls;
    }
};

}  // namespace cardrig
