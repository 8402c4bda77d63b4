// fesheet: every screen of the front end drawn headless at 640 x 480, as
// the game draws it over the install tree, into DIR/NAME.ppm, and a contact
// sheet of them all (DIR/sheet.ppm, four thumbnails a row, each under its
// name).
//
//   fesheet GAMEDIR DIR [NAME... | +tournament | +final]...
//
// Pop-ups are drawn over the screen beneath them (the main menu); the
// in-match screens over a pitch seen from the stand, as a paused match shows
// them. Only the screens named are drawn when names are given, in their
// order (the front end's first, then the in-match ones); between them
// "+tournament" starts a tournament as a player would (the main menu's
// tournament, every team a players' team, the team list, the draw and the
// hub), so that the tournament's screens show its groups and fixtures, and
// "+final" simulates every fixture left, to the knock-out tree's champion.
// The same tree gives the same pictures.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/flowscreens.h"
#include "fe/engine/screens.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/gfx/display.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/io/files.h"
#include "fe/engine/layouts.h"
#include "fe/gametype.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/compstate.h"
#include "fe/screens/tourchoice.h"
#include "fe/screens/sidecursors.h"
#include "link/netlink.h"
#include "match/matchstate.h"
#include "os/display.h"
#include "os/files.h"
#include "shell/controllers.h"
#include "shell/langstrings.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "fe/options.h"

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

// The link screens search for games and wait on the system clock, which
// only the 100 Hz timer moves. The timer would also move the screens' own
// clock (blinks, animations) and so change the pictures from run to run:
// this keeps the system clock alone going, in real time, while the
// pictures are drawn on a still screen clock.
class SystemClock {
public:
    SystemClock()
        : thread([this] {
              while (!stop.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  systemticks.fetch_add(1);
              }
          })
    {
    }
    ~SystemClock()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A button of the screen on top chosen, as its click reports it, and the
// turns a screen takes to act on it.
void clickbutton(const char* name)
{
    ScreenRecord* top = gettopscreen();
    LayoutObject* object = top ? findfeobject(top, makefourcc(name)) : nullptr;
    if (!object) {
        std::fprintf(stderr, "fesheet: no %s on the screen on top\n", name);
        return;
    }
    sendfemessage(top, FEMSG_BUTTONCLICK, object);
    for (int i = 0; i < 3; i++) {
        tickscreens();
        drawfrontend();
    }
}

bool starttournament()
{
    gotoscreen("feflow06");
    drawfrontend();
    clickbutton("fe11");
    for (int e = 0; e < 32; e++)
        gettourmarks()[e] = TOURMARK_PLAYER;
    gotoscreen("feflow11");
    drawfrontend();
    for (const char* next : {"fe18", "fe19", "fe20"})
        clickbutton(next);
    const ScreenRecord* top = gettopscreen();
    return top && std::strcmp(top->name, "feflow20") == 0;
}

bool playtofinal()
{
    for (int i = 0; i < 200 && !getcompetition()->finished; i++)
        simulatefixture();
    return getcompetition()->finished != 0;
}

// A match seen from the stand, as the pause menus have it behind them: the
// crowd above, then the pitch in stripes narrowing into the distance, its
// far touchline, halfway line and centre circle.
void paintpitch()
{
    const WindowRecord* w = getcurrentwindowrec();
    auto rgb = [](int r, int g, int b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); };
    constexpr int FAR = 150;   // the far touchline's row
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++) {
            uint16_t c;
            if (y < FAR - 6) {
                // The stand: rows of faces in the dark.
                const bool face = (x * 7 + y * 13) % 23 == 0 && y > 30;
                c = face ? rgb(150, 130, 110) : rgb(24 + y / 8, 26 + y / 8, 40 + y / 6);
            } else if (y < FAR) {
                c = rgb(90, 90, 96);   // the advertising boards
            } else {
                // Depth from the row, so the stripes narrow towards the far side.
                const float depth = 60000.0f / float(y - FAR + 40);
                const float across = (float(x) - 320.0f) * depth / 400.0f;
                const bool stripe = int(depth / 90.0f) % 2 == 0;
                c = stripe ? rgb(46, 140, 46) : rgb(58, 160, 58);
                const float r = std::sqrt(across * across + (depth - 600.0f) * (depth - 600.0f));
                const int halfway = 1 + (y - FAR) / 80;   // the line widens as it nears
                if (y < FAR + 2 || std::abs(x - 320) < halfway || std::fabs(r - 180.0f) < 3.0f)
                    c = rgb(235, 235, 235);
            }
            uint8_t* p = w->base + w->rows[y] + w->columns[x];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
        }
}

bool ingamescreen(const std::string& name)
{
    for (const FlowScreen* s = ingamescreens; s->name; s++)
        if (name == s->name)
            return true;
    return false;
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
    // A network of its own, so that no game another program hosts on this
    // machine shows in the lobby's picture.
    const std::string port = std::to_string(40000 + (getpid() % 40) * 512);
    setenv("VAROVM_IPXPORT", port.c_str(), 0);
    std::filesystem::create_directories(dir);
    if (!initthreads() || !initmemory(STARTUP_ARENA_SIZE)) {
        std::fprintf(stderr, "fesheet: no memory\n");
        return 1;
    }
    // The install tree's data under an empty "user" of its own: the player's
    // options, saved games and edited teams do not reach the pictures.
    const std::filesystem::path tree = std::filesystem::absolute(dir) / "tree";
    std::error_code error;
    std::filesystem::remove_all(tree, error);
    std::filesystem::create_directories(tree / "user");
    for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
        std::string name = e.path().filename().string();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name != "user")
            std::filesystem::create_symlink(std::filesystem::absolute(e.path()), tree / e.path().filename());
    }
    os::setinstalldir(tree.string());
    libreporterrors = 1;
    if (initfiles() != 1)
        return 1;
    setfilechecktable(nullptr, 0);
    setgameloaderhooks(nullptr);
    initpaths();
    // The software display, headless, two pages of 640 x 480 x 16.
    displaysettings.flags = 0x45;
    displaysettings.pages = 2;
    os::setdisplaymodes(nullptr, 0);
    if (initgraphics(640, 480, 16) != 1 || initnetlinks() != 1) {
        std::fprintf(stderr, "fesheet: no display\n");
        return 1;
    }
    // What the game sets up before its first screen: controllers, the
    // database's pools (its files are opened by the screens that show
    // teams), the language's texts and the options as a first start has them.
    initcontrollers();
    initsidecursors();
    if (!dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "fesheet: no database\n");
        return 1;
    }
    initlanguagestrings();
    setdefaultoptions(1);
    gametype = 0;
    std::vector<std::string> names;
    for (int i = 3; i < argc; i++)
        names.push_back(argv[i]);
    if (names.empty())
        for (const FlowScreen* list : {frontendscreens, ingamescreens})
            for (const FlowScreen* s = list; s->name; s++)
                names.push_back(s->name);
    SystemClock clock;
    enterfrontend(1);
    // The first screen opened after entering settles the display's pages.
    gotoscreen(frontendscreens[0].name);
    drawfrontend();
    std::vector<std::pair<std::string, Frame>> shots;
    bool ingame = false;
    for (const std::string& name : names) {
        if (!ingame && ingamescreen(name)) {
            // The in-match menus of a friendly, entered as a match enters
            // them, between the team list's first two teams at 2-1 unless a
            // screen drawn before chose the teams.
            static TeamInfo sample[2];
            if (dbopenfiles(0)) {
                if (getteamcount() < 2)
                    loadwholeteamlist();
                for (int side = 0; side < 2; side++)
                    if (!matchstate.teamsetup[side].team && side < getteamcount() &&
                        dbgetteam(&sample[side], getteamid(side))) {
                        matchstate.teamsetup[side].team = &sample[side];
                        matchstate.score[side] = uint32_t(2 - side);
                    }
                dbclosefiles();
            }
            leavefrontend();
            matchstate.gametype = GAMETYPE_FRIENDLY;
            if (igopeningame() != 1) {
                std::fprintf(stderr, "fesheet: the in-match screens do not open\n");
                return 1;
            }
            ingame = true;
        }
        if (ingame) {
            for (int page = 0; page < 2; page++) {
                if ((page == 0 ? displaywindow() : selectbackwindow()) == 1)
                    paintpitch();
                nullwindow();
            }
        }
        if (name == "+tournament" || name == "+final") {
            if (!(name == "+final" ? playtofinal() : starttournament())) {
                std::fprintf(stderr, "fesheet: %s did not come about\n", name.c_str());
                return 1;
            }
            continue;
        }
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
    if (ingame)
        igcloseingame();
    else
        leavefrontend();
    const bool ok = writeppm(dir + "/sheet.ppm", contactsheet(shots));
    freenetlinks();
    freesidecursors();
    freecontrollers();
    dbfreeall();
    freelanguagestrings();
    restoregraphics();
    shutfiletable();
    std::filesystem::remove_all(tree, error);
    return ok ? 0 : 1;
}
