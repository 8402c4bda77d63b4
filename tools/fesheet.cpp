// fesheet: every screen of the front end drawn headless at 640 x 480, as
// the game draws it over the install tree, into DIR/NAME.ppm, and a contact
// sheet of them all (DIR/sheet.ppm, four thumbnails a row, each under its
// name).
//
//   fesheet GAMEDIR DIR [NAME...]
//
// Pop-ups are drawn over the screen beneath them (the main menu). Only the
// screens named are drawn when names are given. The same tree gives the same
// pictures.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/flowscreens.h"
#include "fe/engine/screens.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/display.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/io/files.h"
#include "link/netlink.h"
#include "os/display.h"
#include "os/files.h"
#include "shell/loader.h"

namespace {

struct Frame {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

// The page on show, 5-6-5 widened to 8 bits a channel.
Frame shownpage()
{
    Frame f;
    if (displaywindow() != 1)
        return f;
    const WindowRecord* w = getcurrentwindowrec();
    f.w = w->width;
    f.h = w->height;
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++) {
            const uint8_t* p = w->base + w->rows[y] + w->columns[x];
            const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            f.rgb.push_back(uint8_t((v >> 11 & 31) * 255 / 31));
            f.rgb.push_back(uint8_t((v >> 5 & 63) * 255 / 63));
            f.rgb.push_back(uint8_t((v & 31) * 255 / 31));
        }
    nullwindow();
    return f;
}

bool writeppm(const std::string& path, const Frame& f)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fprintf(out, "P6\n%d %d\n255\n", f.w, f.h);
    const bool ok = std::fwrite(f.rgb.data(), 1, f.rgb.size(), out) == f.rgb.size();
    return std::fclose(out) == 0 && ok;
}

constexpr int THUMBW = 160, THUMBH = 120, LABEL = 12, COLUMNS = 4;

// The thumbnails four a row, each over its name in the built-in font.
Frame contactsheet(const std::vector<std::pair<std::string, Frame>>& shots)
{
    Frame sheet;
    const int rows = int(shots.size() + COLUMNS - 1) / COLUMNS;
    sheet.w = COLUMNS * (THUMBW + 4) + 4;
    sheet.h = rows * (THUMBH + LABEL + 4) + 4;
    sheet.rgb.assign(size_t(sheet.w * sheet.h * 3), 24);
    WindowRecord* label = createwindow(THUMBW, LABEL, 8, 0);
    for (size_t i = 0; i < shots.size(); i++) {
        const int ox = 4 + int(i % COLUMNS) * (THUMBW + 4), oy = 4 + int(i / COLUMNS) * (THUMBH + LABEL + 4);
        const Frame& f = shots[i].second;
        for (int y = 0; y < THUMBH; y++)
            for (int x = 0; x < THUMBW; x++)
                for (int c = 0; c < 3; c++) {
                    int sum = 0;   // a box of 4 x 4 pixels
                    for (int dy = 0; dy < 4; dy++)
                        for (int dx = 0; dx < 4; dx++)
                            sum += f.rgb[size_t(((y * 4 + dy) * f.w + x * 4 + dx) * 3 + c)];
                    sheet.rgb[size_t(((oy + y) * sheet.w + ox + x) * 3 + c)] = uint8_t(sum / 16);
                }
        // The name: the built-in font into a small window, copied in white.
        setcurrentwindow(label);
        fillwindow(0);
        setfont(getdefaultfont());
        fortextxy(shots[i].first.c_str(), 2, 2);
        for (int y = 0; y < LABEL; y++)
            for (int x = 0; x < THUMBW; x++)
                if (label->base[label->rows[y] + label->columns[x]])
                    for (int c = 0; c < 3; c++)
                        sheet.rgb[size_t(((oy + THUMBH + y) * sheet.w + ox + x) * 3 + c)] = 230;
        nullwindow();
    }
    freewindow(label);
    return sheet;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fesheet GAMEDIR DIR [NAME...]\n");
        return 2;
    }
    const std::string dir = argv[2];
    std::filesystem::create_directories(dir);
    if (!initthreads() || !initmemory(STARTUP_ARENA_SIZE)) {
        std::fprintf(stderr, "fesheet: no memory\n");
        return 1;
    }
    os::setinstalldir(std::filesystem::absolute(argv[1]).string());
    libreporterrors = 1;
    if (initfiles() != 1)
        return 1;
    setfilechecktable(nullptr, 0);
    setgameloaderhooks(nullptr);
    // The software display, headless, two pages of 640 x 480 x 16.
    displaysettings.flags = 0x45;
    displaysettings.pages = 2;
    os::setdisplaymodes(nullptr, 0);
    if (initgraphics(640, 480, 16) != 1 || initnetlinks() != 1) {
        std::fprintf(stderr, "fesheet: no display\n");
        return 1;
    }
    std::vector<std::string> names;
    for (int i = 3; i < argc; i++)
        names.push_back(argv[i]);
    if (names.empty())
        for (const FlowScreen* s = frontendscreens; s->name; s++)
            names.push_back(s->name);
    enterfrontend(1);
    // The first screen opened after entering settles the display's pages.
    gotoscreen(frontendscreens[0].name);
    drawfrontend();
    std::vector<std::pair<std::string, Frame>> shots;
    for (const std::string& name : names) {
        if (!findscreen(name.c_str())) {
            std::fprintf(stderr, "fesheet: no screen %s\n", name.c_str());
            continue;
        }
        gotoscreen(name.c_str());
        drawfrontend();
        drawfrontend();
        Frame f = shownpage();
        if (f.w != 640 || f.h != 480 || !writeppm(dir + "/" + name + ".ppm", f)) {
            std::fprintf(stderr, "fesheet: cannot draw %s\n", name.c_str());
            return 1;
        }
        shots.emplace_back(name, std::move(f));
    }
    leavefrontend();
    const bool ok = writeppm(dir + "/sheet.ppm", contactsheet(shots));
    restoregraphics();
    return ok ? 0 : 1;
}
