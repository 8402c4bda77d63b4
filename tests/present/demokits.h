// The demo's kick-off on one display path (software, or a rendering driver
// of the install tree over its stand-in), looked at the way a fan would:
// each team's figures, each keeper and the referee are drawn from a camera
// near them, once with the figures and once without, and every pixel the
// figures changed is given to the kit whose colours it is nearest. The
// frames are the ones the display shows (read back from the window on a
// card).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demoeye.h"
#include "demomatch.h"
#include "fe/screens/fesync.h"
#include "lib/core/fatal.h"
#include "lib/gfx/dirty.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/hal.h"
#include "lib/korven/korven.h"
#include "match/playerctx.h"
#include "os/display.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/tempdir.h"
#include "present/display.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/kits.h"
#include "rig.h"
#include "shell/cmdline.h"
#include "shell/paths.h"

namespace demokits {

enum Path { SOFTWARE, KORVFX1, KORVFX2, KORVDX };

// Team 0 outfield, team 1 outfield, keeper 0, keeper 1, the referee.
constexpr int GROUPS = 5;
constexpr int KITITEMS[GROUPS] = {30, 31, 32, 33, 36};
inline const char* const GROUPNAMES[GROUPS] = {"team 0", "team 1", "keeper 0", "keeper 1", "referee"};

struct GroupSeen {
    int pixels = 0;    // changed by the group's figures
    int own = 0;       // nearest to its own kit's colours
    int other = 0;     // nearest to another kit's
    int shirt = 0;     // nearest to its own shirt's main colour, not another's
};

struct Seen {
    bool drawn = false;
    // Each keeper's height on the screen over the crossbar's at his depth.
    double keeperheight[2] = {-1, -1};
    std::vector<FVector3> last;   // where the figures stood the frame before
    int32_t firstskin = -1;          // team 0's first player's skin code
    bool keeperclash[2] = {};        // no keeper set kept him apart from both teams
    int seamdots = -1;               // dark pixels alone in the grass, seen from beside the referee
    GroupSeen groups[GROUPS];
    std::string notes;
};

inline CommandOption options[OPTION_COUNT] = {
    {":", nullptr, "", 0},     {"MVER", nullptr, "", 0}, {"NO3DX", nullptr, "", 0},
    {"GAMMA", nullptr, "", 0}, {"D3D", nullptr, "", 0},  {"SPH", nullptr, "", 0},
};

inline Path path;
inline rig::MemoryDisplay* software;
inline Seen* seen;

inline rig::Frame readframe(uint32_t before)
{
    if (path == SOFTWARE)
        return software->expected();
    rig::Frame f;
    waitfor([&] { return os::presentcount() != before && os::capturedframe(f.pixels, f.width, f.height); });
    return f;
}

inline rig::Frame drawfrom(const demoeye::Eye& e, int figures)
{
    const uint32_t before = os::presentcount();
    demoeye::drawscenefrom(e, figures);
    return readframe(before);
}

// On a card path the picture read back may be one the display was still
// showing from before the draw: the picture is drawn until two reads agree.
inline rig::Frame steadyfrom(const demoeye::Eye& e, int figures)
{
    rig::Frame frame = drawfrom(e, figures);
    for (int tries = 0; tries < 8; tries++) {
        rig::Frame again = drawfrom(e, figures);
        if (again.pixels == frame.pixels)
            break;
        frame = std::move(again);
    }
    return frame;
}

inline int distance(const demoeye::Rgb& a, uint32_t p)
{
    return std::abs(a[0] - int(p >> 16 & 255)) + std::abs(a[1] - int(p >> 8 & 255)) + std::abs(a[2] - int(p & 255));
}

inline int nearest(const std::vector<demoeye::Rgb>& shades, uint32_t p)
{
    int best = 1 << 30;
    for (const demoeye::Rgb& s : shades)
        best = std::min(best, distance(s, p));
    return best;
}

// A figure's shadow: the grass, darker (a green shirt is no shadow).
inline bool shadowed(uint32_t p, uint32_t grass)
{
    const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
    const bool darker = r <= int(grass >> 16 & 255) && g <= int(grass >> 8 & 255) && b <= int(grass & 255);
    return darker && g > r + 10 && g > b + 10;
}

// Pixels of the turf left dark with grass either side: a seam the turf's
// polygons left unfilled (the pitch seen across its middle shows its
// diagonal there, through the centre spot).
inline int darkingrass(const rig::Frame& f)
{
    const ViewRect clip = matchviewclip();
    auto grass = [](uint32_t p) {
        const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
        return g > 60 && g > r + 10 && g > b + 10;
    };
    int dots = 0;
    for (int y = clip.top; y < clip.bottom; y++)
        for (int x = clip.left + 2; x < clip.right - 2; x++) {
            const uint32_t p = f.at(x, y);
            dots += (p >> 16 & 255) < 40 && (p >> 8 & 255) < 40 && (p & 255) < 40 && grass(f.at(x - 2, y)) &&
                    grass(f.at(x + 2, y));
        }
    return dots;
}

// From beside the touchline level with the figure, looking across at him.
inline demoeye::Eye eyeon(int32_t figure)
{
    const FVector3* at = getfigureworld(figure);
    return {int32_t(at->x / 4.0f) - 1400, 600, int32_t(at->z / 4.0f), -16384, -3600, 4200};
}

inline int groupof(int32_t figure)
{
    if (figure == FIGURE_REFEREEINDEX)
        return 4;
    if (isfigurekeeper(figure))
        return 2 + figure / 11;
    return figure / 11;
}

// The keeper seen from in front of his goal, level with his waist: how
// many rows of the frame his figure covers, over the rows from the ground
// to the crossbar's height where he stands (the goal's height on the
// pitch, 152).
inline double keeperheight(int32_t figure)
{
    const FVector3 at = *getfigureworld(figure);
    const int32_t toward = at.z > 0.0f ? -1 : 1;
    const demoeye::Eye e = {int32_t(at.x / 4.0f), 40, int32_t(at.z / 4.0f) + toward * 700, toward > 0 ? 32768 : 0, 0,
                            4200};
    const rig::Frame with = steadyfrom(e, 1), without = steadyfrom(e, 0);
    float x = 0.0f, foot = 0.0f, bar = 0.0f;
    if (with.pixels.size() != size_t(640 * 480) || without.pixels.size() != with.pixels.size() ||
        !demoeye::screenpoint(e, {at.x, 0.0f, at.z}, &x, &foot) ||
        !demoeye::screenpoint(e, {at.x, 152.0f * 4.0f, at.z}, &x, &bar) || foot - bar < 20.0f)
        return -1;
    const ViewRect clip = matchviewclip();
    int top = clip.bottom, bottom = clip.top - 1;
    for (int y = clip.top; y < clip.bottom; y++)
        for (int px = std::max(clip.left, int(x) - 40); px < std::min(clip.right, int(x) + 40); px++) {
            const uint32_t p = with.at(px, y), q = without.at(px, y);
            if (p == q || shadowed(p, q))
                continue;   // not his, or his shadow on the grass
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return bottom < top ? -1 : double(bottom - top + 1) / double(foot - bar);
}

// Each group's figures: the keepers, the referee, and three outfield
// players of each team.
inline void look(void*)
{
    // A few frames into the wait, once the figures stand where the frame
    // shows them.
    Seen& s = *seen;
    if (s.drawn)
        return;
    // Once both sides stand still in their own halves (not while they walk
    // out in a line).
    std::vector<FVector3> now;
    bool apart = true;
    for (int32_t f = 0; f < FIGURE_REFEREEINDEX; f++)
        if (f % 11 < getfigurecount(f / 11)) {
            const FVector3 at = *getfigureworld(f);
            now.push_back(at);
            const float own = getfigureworld(f / 11 * 11 + 5)->z;
            apart = apart && (at.z > 0.0f) == (own > 0.0f);
        }
    // The players at the centre spot may still be stepping up to the ball:
    // how many frames the kick-off waits depends on the display's timing.
    const bool still = now.size() == s.last.size() &&
                       std::equal(now.begin(), now.end(), s.last.begin(), [](const FVector3& a, const FVector3& b) {
                           const bool central = std::fabs(a.x) < 800.0f && std::fabs(a.z) < 800.0f;
                           return central || (a.x == b.x && a.z == b.z);
                       });
    s.last = now;
    // Spread across the pitch's width, as at a kick-off.
    float low = 1e30f, high = -1e30f;
    for (const FVector3& at : now) {
        low = std::min(low, at.x);
        high = std::max(high, at.x);
    }
    if (!apart || !still || high - low < 4000.0f)
        return;
    // Not while the scene still fades in from black.
    {
        const rig::Frame f = drawfrom(eyeon(FIGURE_REFEREEINDEX), 1);
        const ViewRect clip = matchviewclip();
        int dark = 0, all = 0;
        for (int y = clip.top; y < clip.bottom; y += 4)
            for (int x = clip.left; x < clip.right; x += 4, all++)
                dark += (f.pixels.size() == size_t(640 * 480) ? f.at(x, y) : 0) < 0x101010;
        if (dark * 2 > all)
            return;
    }
    s.drawn = true;
    s.firstskin = figurerecord(0).skin;
    for (int k = 0; k < 2; k++) {
        const int32_t set = getteamsetup(k, 1)->words[16];
        s.keeperclash[k] = keeperclashes(set, getteamsetup(0, 0)) || keeperclashes(set, getteamsetup(1, 0));
    }
    for (int32_t f = 0; f < FIGURE_REFEREEINDEX; f++)
        if (f % 11 < getfigurecount(f / 11) && isfigurekeeper(f))
            s.keeperheight[f / 11] = keeperheight(f);
    std::vector<demoeye::Rgb> kits[GROUPS];
    for (int g = 0; g < GROUPS; g++)
        kits[g] = demoeye::kitshades(KITITEMS[g]);
    std::vector<demoeye::Rgb> shirts[GROUPS];
    for (int g = 0; g < GROUPS; g++)
        shirts[g] = demoeye::kitshades(KITITEMS[g], 1);
    int taken[2] = {};
    const ViewRect clip = matchviewclip();
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        if (f < FIGURE_REFEREEINDEX && f % 11 >= getfigurecount(f / 11))
            continue;
        const int g = groupof(f);
        if (g < 2 && taken[g]++ >= 3)
            continue;
        const demoeye::Eye e = eyeon(f);
        const rig::Frame with = steadyfrom(e, 1), without = steadyfrom(e, 0);
        if (with.pixels.size() != size_t(640 * 480) || without.pixels.size() != with.pixels.size()) {
            s.notes += "no frame for figure " + std::to_string(f) + "; ";
            continue;
        }
        // The body's middle on the screen, and every figure's, so that a
        // pixel is his only when he is the nearest.
        std::vector<std::array<float, 3>> points;
        for (int32_t o = 0; o < FIGURE_COUNT; o++) {
            if (o < FIGURE_REFEREEINDEX && o % 11 >= getfigurecount(o / 11))
                continue;
            FVector3 at = *getfigureworld(o);
            at.y += 200.0f;
            float x, y;
            if (demoeye::screenpoint(e, at, &x, &y))
                points.push_back({x, y, float(o)});
        }
        if (f == FIGURE_REFEREEINDEX)
            s.seamdots = darkingrass(without);
        GroupSeen& out = s.groups[g];
        for (int y = clip.top; y < clip.bottom; y++)
            for (int x = clip.left; x < clip.right; x++) {
                const uint32_t p = with.at(x, y), q = without.at(x, y);
                if (p == q)
                    continue;
                float best = 40.0f * 40.0f;
                int32_t who = -1;
                for (const auto& pt : points) {
                    const float dx = pt[0] - float(x), dy = (pt[1] - float(y)) * 0.4f;
                    if (dx * dx + dy * dy < best) {
                        best = dx * dx + dy * dy;
                        who = int32_t(pt[2]);
                    }
                }
                if (who != f)
                    continue;
                if (shadowed(p, q))
                    continue;   // a shadow on the grass
                out.pixels++;
                // His shirt's main colour, which no other group's shirt
                // has (a referee's black may be a team's shorts).
                {
                    const int mine = nearest(shirts[g], p);
                    int theirs = 1 << 30;
                    for (int k = 0; k < GROUPS; k++)
                        if (k != g)
                            theirs = std::min(theirs, nearest(shirts[k], p));
                    if (mine <= 40 && mine + 6 < theirs)
                        out.shirt++;
                }
                // The kit it is nearest to, when one kit alone is; skin,
                // hair and what all kits share (boots) count for none.
                int own = nearest(kits[g], p), other = 1 << 30;
                for (int k = 0; k < GROUPS; k++)
                    if (k != g)
                        other = std::min(other, nearest(kits[k], p));
                if (std::min(own, other) > 40)
                    continue;
                if (own + 6 < other)
                    out.own++;
                else if (other + 6 < own)
                    out.other++;
            }
    }
}

// A copy of the install tree for one path: the data set linked, the
// registry file of its own naming the driver.
class Fixture : public ::testing::Test {
protected:
    TempDir tree;
    rig::TestClock clock;
    rig::MemoryDisplay memory;
    demomatch::Tree data;
    demomatch::Run run;
    Seen s;
    bool open = false, card = false;
    bool seeded = false;
    uint32_t seeds[2] = {};

    void openpath(Path p)
    {
        namespace fs = std::filesystem;
        const fs::path game(VAROVM_GAME_DIR);
        if (!fs::exists(game / "common" / "fcdb.dbi"))
            GTEST_SKIP() << "no data set in " << game;
        for (const auto& entry : fs::directory_iterator(game))
            if (entry.path().filename() != os::REGISTRY_FILE)
                fs::create_symlink(entry.path(), tree.path / entry.path().filename());
        if (fs::exists(game / os::REGISTRY_FILE))
            fs::copy_file(game / os::REGISTRY_FILE, tree.path / os::REGISTRY_FILE);
        path = p;
        rig::startlibrary();
        libreporterrors = 1;
        clock.start();
        ASSERT_TRUE(data.open(tree.str())) << "no data set in " << tree.str();
        open = true;
        if (p == SOFTWARE) {
            ASSERT_TRUE(memory.open());
            software = &memory;
        } else {
            if (p != KORVFX1) {
                os::regset(GAME_REGISTRY_KEY, "Korven Driver", os::RegType::string, p == KORVFX2 ? "korvfx2" : "korvdx");
                os::regset(GAME_REGISTRY_KEY, "Group", os::RegType::string, p == KORVFX2 ? "3dfx" : "d3d");
            }
            initcmdline(options, OPTION_COUNT, "test");
            if (p == KORVDX)
                parsecmdarg("-D3D");
            displaysettings.flags = 0;
            displaysettings.pages = 2;
            displaysettings.width = 640;
            displaysettings.height = 480;
            displaysettings.bpp = 16;
            card = true;
            ASSERT_EQ(initdisplay(), 1) << "the driver did not open";
            ASSERT_EQ(drivertype, p == KORVDX ? DRIVERTYPE_D3D : DRIVERTYPE_3DFX);
        }
        zoneinit(nullptr, 32);
        seen = &s;
        run.atkickoff = look;
    }
    void TearDown() override
    {
        if (seeded)
            setfeseedsfortests(seeds[0], seeds[1]);
        if (open)
            data.close();
        if (card) {
            restoregraphics();
            restorehal();
            KORVEN_closedll();
            DTEX_disable();
            resetcmdline();
            use3dcard = drivertype = driveropen = 0;
        } else if (software) {
            memory.close();
        }
        software = nullptr;
        zonefree();
        clock.stop();
    }
    // The demo between two teams up to its kick-off; every group shows its
    // own kit and no other.
    void kickoff(int team0, int team1, int32_t firstskin)
    {
        // The match seed a fresh program's first match takes, whatever this
        // process played before.
        getfeseeds(&seeds[0], &seeds[1]);
        seeded = true;
        setfeseedsfortests(0, 0);
        ASSERT_EQ(demomatch::play(run, team0, team1), 0);
        ASSERT_TRUE(s.drawn) << "the kick-off never came";
        EXPECT_EQ(s.firstskin, firstskin) << "team " << team0 << "'s first player";
        // The two sides' outfield players: more of each in his own kit's
        // colours than in any other's (a figure drawn in the models' flat
        // colours has none of his kit's). The keepers and the referee, whose
        // kits share colours with the teams' (a referee's black with a
        // team's shorts and numbers): a fifth of each in his own shirt's
        // colour, which no other shirt on the pitch has (unless no keeper
        // set could keep him apart from both teams).
        for (int g = 0; g < GROUPS; g++) {
            const GroupSeen& c = s.groups[g];
            SCOPED_TRACE(std::string(GROUPNAMES[g]) + ": " + std::to_string(c.pixels) + " pixels, " +
                         std::to_string(c.own) + " nearest its kit, " + std::to_string(c.other) +
                         " nearest another, " + std::to_string(c.shirt) + " his shirt's own colour; " + s.notes);
            if (g < 2) {
                EXPECT_GE(c.pixels, 60);
                EXPECT_GE(c.own * 5, c.pixels);
                EXPECT_GT(c.own, c.other);
            } else {
                // A keeper seen past his post shows less of himself.
                EXPECT_GE(c.pixels, 40);
                if (g == 4 || !s.keeperclash[g - 2]) {
                    EXPECT_GE(c.shirt * 5, c.pixels);
                }
            }
        }
        // The turf whole: no dark dots along the seam of its halves.
        EXPECT_EQ(s.seamdots, 0) << "dark pixels alone in the grass";
        // A man of his size against the goal: each keeper in his goal
        // stands about three quarters of the way up to the crossbar (his
        // head at about 104 of its 152), not level with it.
        for (int k = 0; k < 2; k++) {
            EXPECT_GT(s.keeperheight[k], 0.6) << "keeper " << k;
            EXPECT_LT(s.keeperheight[k], 0.8) << "keeper " << k;
        }
    }
};

}  // namespace demokits
