// The demo match on our own data set, played in-process through the match
// loop in software: on the last frame before the kick-off the scene is drawn
// from a camera high over the touchline, once with the figures and once
// without, and the figures' pixels are told apart by team.
#ifdef VAROVM_GAME_DIR
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/database.h"
#include "fe/launch.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/io/files.h"
#include "match/eventbus.h"
#include "match/matchloop.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "match/setpieceaim.h"
#include "present/ball.h"
#include "present/camera.h"
#include "match/playerctx.h"
#include "present/objects.h"
#include "present/faces.h"
#include "present/figures.h"
#include "present/figurerecords.h"
#include "present/fileslots.h"
#include "present/matchframe.h"
#include "present/maths3d.h"
#include "present/palettes.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/texpages.h"
#include "present/shellcalls.h"
#include "present/shirtnumbers.h"
#include "present/view.h"
#include "demoeye.h"
#include "demoharness.h"
#include "demomatch.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

using Rgb = demoeye::Rgb;

// What the last frame before the kick-off showed.
struct Seen {
    rig::Frame with, without;
    std::vector<std::array<float, 2>> points[3];   // team 0, team 1, the referee: figures' screen points
    std::vector<Rgb> kits[2];                       // each team's kit colours
    // A team 0 player close up, from behind and from in front, his number
    // and the colour its digits are painted in.
    int32_t closefigure = -1;
    rig::Frame back, front;
    int32_t shirtnumber = 0;
    // The number as the big number font writes it: its ink per column, and
    // where the close-up from behind has the figure.
    std::vector<int> glyphcolumns;
    float backx = 0.0f;
    Rgb ink = {-1, -1, -1};
    // Team 0's outfield figures: their skin codes and texture sources, and
    // its kit's skin entries as each figure's body page recolours them,
    // beside the jersey palette's skin row of that code.
    struct Dressed {
        int32_t figure, skin;
        int32_t sources[4];
        std::vector<uint8_t> recoloured, row;
    };
    std::vector<Dressed> dressed;
    std::vector<std::string> extrapieces, bodypieces;
    // The same player as this machine's selected one, from in front and
    // further off: with name tags on, off, and with no figures at all; and
    // where his feet are on the screen.
    rig::Frame tagged, untagged, bare;
    // Two outfield players of team 0 trading places, as a substitution
    // changes who stands in a figure: each figure's number, shirt back and
    // face before and after.
    int32_t traded[2] = {-1, -1};
    int32_t numbers[2][2] = {};
    std::vector<uint8_t> backs[2][2], faces[2][2];
    float feetx = 0.0f, feety = 0.0f;
    // The overview again while a team 0 player aims a set piece, what the
    // ball's drawing says it drew, and where the ball is on the screen.
    rig::Frame aimed;
    BallDrawn aimdrawn{}, plaindrawn{};
    float ballx = 0.0f, bally = 0.0f;
    bool ballseen = false;
    bool drawn = false;
};

// The display the frames are read from, and what they showed.
rig::MemoryDisplay* shown;
Seen* seen;

using demoeye::Eye;
using demoeye::OVERVIEW;
using demoeye::screenpoint;
using demoeye::kitshades;
using demoeye::closeup;
using demoeye::glyphcolumns;
using demoeye::profile;

std::vector<uint8_t> windowpixels(const WindowRecord* w)
{
    std::vector<uint8_t> out;
    for (int y = 0; w && y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            out.push_back(w->base[w->rows[y] + w->columns[x]]);
    return out;
}

// What a figure shows of its player: number, shirt back, face.
void takelook(Seen& s, int which, int when)
{
    const int32_t f = s.traded[which];
    s.numbers[which][when] = figurerecord(f).shirt;
    s.backs[which][when] = windowpixels(getjerseywindow(1, 0, f));
    s.faces[which][when] = windowpixels(getfacewindow(f, 0));
}

rig::Frame drawfrom(const Eye& e, int figures)
{
    return demoeye::drawfrom(*shown, e, figures);
}

// The overview drawn while the player of figure 1 aims a set piece: a
// heading, a little curve, loft and power, as the direct aim leaves them.
void lookataim(Seen& s)
{
    s.plaindrawn = getballdrawn();
    const SetPieceAim saved = aisetpieceaim;
    aisetpieceaim.aimer = figurerecord(1).context;
    aisetpieceaim.aimheading = 256;
    aisetpieceaim.aimcurve = 40;
    aisetpieceaim.aimloft = 30;
    aisetpieceaim.aimpower = FX_ONE / 2;
    s.aimed = drawfrom(OVERVIEW, 1);
    s.aimdrawn = getballdrawn();
    aisetpieceaim = saved;
    FVector3 at{};
    getballposition(&at);
    s.ballseen = screenpoint(OVERVIEW, at, &s.ballx, &s.bally);
}

void look(void*)
{
    Seen& s = *seen;
    s.with = drawfrom(OVERVIEW, 1);
    lookataim(s);
    s.without = drawfrom(OVERVIEW, 0);
    for (auto& p : s.points)
        p.clear();
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        const int group = f == FIGURE_REFEREEINDEX ? 2 : f / 11;
        if (group < 2 && f % 11 >= getfigurecount(group))
            continue;
        // The middle of the body.
        FVector3 at = *getfigureworld(f);
        at.y += 200.0f;
        float x, y;
        if (screenpoint(OVERVIEW, at, &x, &y))
            s.points[group].push_back({x, y});
    }
    s.kits[0] = kitshades(30);
    s.kits[1] = kitshades(31);
    // The close-ups: the team 0 outfield player standing furthest from any
    // other figure, from behind and from in front.
    const int32_t alone = demoeye::lonefigure();
    s.closefigure = alone;
    if (alone >= 0) {
        s.back = drawfrom(closeup(alone, true), 1);
        s.front = drawfrom(closeup(alone, false), 1);
        const int32_t keeper = 0;
        const std::vector<Rgb> kit0 = kitshades(30);
        ShapeHeader* first[1] = {};
        void* bank = getitemshapes(30, first, 1);
        const ShapeHeader* hulg = bank ? findshape(bank, "hulg") : nullptr;
        int type = 0, count = 0;
        const uint8_t* entries = hulg ? getshapepalette(hulg, &type, &count, 1) : nullptr;
        const int32_t ink = getnumbercolour(0, keeper, 0);
        if (entries && ink >= 0 && ink < count) {
            const uint8_t* e = entries + paletteentrysize(type) * ink;
            s.ink = {e[redoffset(type)], e[greenoffset(type)], e[blueoffset(type)]};
        }
        s.shirtnumber = figurerecord(alone).shirt;
        s.glyphcolumns = glyphcolumns(s.shirtnumber);
        float y = 0.0f;
        FVector3 chest = *getfigureworld(alone);
        chest.y += 285.0f;
        screenpoint(closeup(alone, true), chest, &s.backx, &y);
        uint8_t* options = const_cast<uint8_t*>(getoptionbytes());
        const uint8_t tags = options[OPTIONBYTE_NAMETAGS];
        PlayerContext* const selected = matchstate.selectedplayer;
        matchstate.selectedplayer = figurerecord(alone).context;
        const Eye e = closeup(alone, false, 900);
        options[OPTIONBYTE_NAMETAGS] = 0;
        s.tagged = drawfrom(e, 1);
        options[OPTIONBYTE_NAMETAGS] = 1;
        s.untagged = drawfrom(e, 1);
        s.bare = drawfrom(e, 0);
        options[OPTIONBYTE_NAMETAGS] = tags;
        matchstate.selectedplayer = selected;
        screenpoint(e, *getfigureworld(alone), &s.feetx, &s.feety);
    }
    s.dressed.clear();
    ShapeHeader* first[1] = {};
    void* kitbank = getitemshapes(30, first, 1);
    ShapeHeader* hulg = kitbank ? findshape(kitbank, "hulg") : nullptr;
    int type = 0, count = 0;
    const uint8_t* entries = hulg ? getshapepalette(hulg, &type, &count, 1) : nullptr;
    for (int32_t f = 0; entries && f < getfigurecount(0); f++) {
        if (isfigurekeeper(f))
            continue;
        Seen::Dressed d{f, figurerecord(f).skin, {}, {}, {}};
        getfiguretexturesources(0, f, d.sources);
        recolourpage(d.sources[2]);
        const size_t size = size_t(paletteentrysize(type)) * 16;
        d.recoloured.assign(entries, entries + size);
        d.row.resize(size);
        getcolourrow(23 + d.skin, type, 8, 0, d.row.data());
        s.dressed.push_back(d);
    }
    // Two outfield players with different numbers trade figures; the
    // set-up is rebuilt as a substitution's event has it, then put back.
    s.traded[0] = s.traded[1] = -1;
    for (int32_t f = 1; f < getfigurecount(0); f++) {
        if (isfigurekeeper(f) || !figurerecord(f).context)
            continue;
        if (s.traded[0] < 0)
            s.traded[0] = f;
        else if (figurerecord(f).shirt != figurerecord(s.traded[0]).shirt) {
            s.traded[1] = f;
            break;
        }
    }
    if (s.traded[1] >= 0) {
        PlayerContext* a = matchstate.teams[0].players[s.traded[0]];
        PlayerContext* b = matchstate.teams[0].players[s.traded[1]];
        for (int which = 0; which < 2; which++)
            takelook(s, which, 0);
        std::swap(a->info, b->info);
        rebuildmatchsetup(0);
        for (int which = 0; which < 2; which++)
            takelook(s, which, 1);
        std::swap(a->info, b->info);
        rebuildmatchsetup(0);
    }
    s.extrapieces.clear();
    s.bodypieces.clear();
    if (!s.dressed.empty())
        for (const char* name : {"boot", "glov", "hjfr", "hsht", "hsck"}) {
            TexturePiece piece;
            if (copypiecefor(name, &s.dressed[0].sources[1], 1, &piece))
                s.extrapieces.push_back(name);
            if (copypiecefor(name, &s.dressed[0].sources[2], 1, &piece))
                s.bodypieces.push_back(name);
        }
    s.drawn = true;
}

int pixeldistance(const Rgb& a, uint32_t p)
{
    return std::abs(a[0] - int(p >> 16 & 255)) + std::abs(a[1] - int(p >> 8 & 255)) + std::abs(a[2] - int(p & 255));
}

int nearest(const std::vector<Rgb>& shades, uint32_t p)
{
    int best = 1 << 30;
    for (const Rgb& s : shades)
        best = std::min(best, pixeldistance(s, p));
    return best;
}

class DemoKickOff : public DemoHarness {
protected:
    Seen s;

    void SetUp() override
    {
        openharness();
        if (IsSkipped() || HasFatalFailure())
            return;
        shown = &display;
        seen = &s;
        run.atkickoff = look;
    }
    void TearDown() override { closeharness(); }
    // The demo between the first two teams of its list, up to the kick-off.
    void playdemo()
    {
        bool alike = false;
        EXPECT_EQ(demomatch::playtolastkickoff(run, 26, 29, &alike), 0);
        ASSERT_GE(run.onlyframe, 0) << "the kick-off never came";
        ASSERT_TRUE(alike) << "the demo did not play alike twice: its kick-off wait ended on frame "
                           << run.lastkickoff << ", not " << run.onlyframe;
        ASSERT_TRUE(s.drawn);
    }
};

// Where every figure stood on each frame of the kick-off wait.
std::vector<std::vector<FVector3>>* standings;

void notestanding(void*)
{
    std::vector<FVector3> now;
    for (int32_t f = 0; f < FIGURE_COUNT; f++)
        now.push_back(*getfigureworld(f));
    standings->push_back(std::move(now));
}

class DemoAgain : public DemoHarness {
protected:
    void SetUp() override { openharness(); }
    void TearDown() override { closeharness(); }
};

// A second demo from the front end's same seeds moves every figure as the
// first did, frame for frame: the steps the last match left due, or its
// part-step credit, do not run on into the next.
TEST_F(DemoAgain, ASecondDemoFromTheSameSeedsMovesAsTheFirst)
{
    uint32_t matchseed = 0, generatorseed = 0;
    getfeseeds(&matchseed, &generatorseed);
    std::vector<std::vector<FVector3>> seen[2];
    for (auto& plays : seen) {
        setfeseedsfortests(matchseed, generatorseed);
        demomatch::Run again;
        again.atkickoff = notestanding;
        standings = &plays;
        EXPECT_EQ(demomatch::play(again, 26, 29), 0);
        standings = nullptr;
        ASSERT_FALSE(plays.empty()) << "the kick-off never came";
    }
    ASSERT_EQ(seen[1].size(), seen[0].size()) << "the kick-off waited for another number of frames";
    for (size_t frame = 0; frame < seen[0].size(); frame++)
        for (int32_t f = 0; f < FIGURE_COUNT; f++) {
            const FVector3 &a = seen[0][frame][size_t(f)], &b = seen[1][frame][size_t(f)];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
                << "figure " << f << " on frame " << frame + 1 << " of the wait: " << a.x << "," << a.z << " then "
                << b.x << "," << b.z;
        }
}

// The first two teams of the demo's list, as the attract mode may pair
// them: before the kick-off both sides stand in their halves, each side's
// figures in colours of its own kit rather than the other's, and the frame
// is the one kept.
TEST_F(DemoKickOff, BeforeTheKickOffTwoKitsStandApart)
{
    playdemo();
    ASSERT_EQ(s.kits[0].size(), 208u);
    ASSERT_EQ(s.kits[1].size(), 208u);
    ASSERT_GE(s.points[0].size(), 8u);
    ASSERT_GE(s.points[1].size(), 8u);
    // The two shirts are not alike (the middle shade of each first ramp).
    const Rgb shirt0 = s.kits[0][8];
    EXPECT_GT(nearest(s.kits[1].size() ? std::vector<Rgb>(s.kits[1].begin(), s.kits[1].begin() + 16) : s.kits[1],
                      uint32_t(shirt0[0] << 16 | shirt0[1] << 8 | shirt0[2])),
              60);
    // Every pixel the figures changed goes to the nearest figure; shadows
    // only darken the grass and are left out.
    int own[2] = {}, other[2] = {}, pixels[2] = {};
    const ViewRect clip = matchviewclip();
    for (int y = clip.top; y < clip.bottom; y++)
        for (int x = clip.left; x < clip.right; x++) {
            const uint32_t p = s.with.at(x, y), q = s.without.at(x, y);
            if (p == q)
                continue;
            const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
            if (g > r + 10 && g > b + 10)
                continue;   // a shadow on the grass
            int team = -1;
            float best = 12.0f * 12.0f;
            for (int t = 0; t < 3; t++)
                for (const auto& pt : s.points[t]) {
                    const float dx = pt[0] - float(x), dy = (pt[1] - float(y)) * 0.5f;
                    if (dx * dx + dy * dy < best) {
                        best = dx * dx + dy * dy;
                        team = t;
                    }
                }
            if (team < 0 || team > 1)
                continue;
            pixels[team]++;
            // Only one kit has a colour like it; skin, hair and what both
            // kits share count for neither.
            const bool mine = nearest(s.kits[team], p) < 24, theirs = nearest(s.kits[1 - team], p) < 24;
            if (mine && !theirs)
                own[team]++;
            else if (theirs && !mine)
                other[team]++;
        }
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE("team " + std::to_string(t) + ": " + std::to_string(pixels[t]) + " pixels, " +
                     std::to_string(own[t]) + " only in its kit's colours, " + std::to_string(other[t]) +
                     " only in the other's");
        EXPECT_GE(pixels[t], 150);
        EXPECT_GE(own[t] * 3, pixels[t]);
        EXPECT_LT(other[t] * 4, own[t]);
    }
    const rig::GoldenResult r = rig::matchgolden(s.with, "demoframe");
    EXPECT_TRUE(r.match) << r.message;
}

// The same kick-off from just behind one player and from just in front of
// him: his back carries his number in its digits' colour, his front does
// not.
TEST_F(DemoKickOff, AKickOffCloseUpShowsTheNumberOnThePlayersBack)
{
    playdemo();
    ASSERT_GE(s.closefigure, 0);
    ASSERT_GT(s.shirtnumber, 0);
    ASSERT_GE(s.ink[0], 0);
    auto inked = [&](const rig::Frame& f) {
        int n = 0;
        const ViewRect clip = matchviewclip();
        for (int y = clip.top; y < clip.bottom; y++)
            for (int x = clip.left; x < clip.right; x++)
                n += pixeldistance(s.ink, f.at(x, y)) < 24;
        return n;
    };
    const int back = inked(s.back), front = inked(s.front);
    EXPECT_GT(back, 40) << "number " << s.shirtnumber << ": front " << front;
    EXPECT_GT(back, 3 * front + 20) << "number " << s.shirtnumber;
    // The number reads the right way round from behind: its inked columns
    // follow the font's glyphs, not their mirror image.
    ASSERT_FALSE(s.glyphcolumns.empty());
    std::vector<int> columns(640, 0);
    const ViewRect clip = matchviewclip();
    for (int y = clip.top; y < clip.bottom; y++)
        for (int x = std::max(clip.left, int(s.backx) - 80); x < std::min(clip.right, int(s.backx) + 80); x++)
            columns[size_t(x)] += pixeldistance(s.ink, s.back.at(x, y)) < 24;
    int first = 0, last = 639;
    while (first < last && !columns[size_t(first)])
        first++;
    while (last > first && !columns[size_t(last)])
        last--;
    ASSERT_LT(first, last) << "no ink on the back";
    constexpr int BINS = 12;
    const std::vector<double> seen = profile(std::vector<int>(columns.begin() + first, columns.begin() + last + 1), BINS);
    std::vector<int> mirrored(s.glyphcolumns.rbegin(), s.glyphcolumns.rend());
    const std::vector<double> glyph = profile(s.glyphcolumns, BINS), mirror = profile(mirrored, BINS);
    double straight = 0.0, reversed = 0.0;
    for (int i = 0; i < BINS; i++) {
        straight += (seen[size_t(i)] - glyph[size_t(i)]) * (seen[size_t(i)] - glyph[size_t(i)]);
        reversed += (seen[size_t(i)] - mirror[size_t(i)]) * (seen[size_t(i)] - mirror[size_t(i)]);
    }
    EXPECT_LT(straight * 2.0, reversed) << "number " << s.shirtnumber << " reads mirrored";
    const rig::GoldenResult r = rig::matchgolden(s.back, "demoback");
    EXPECT_TRUE(r.match) << r.message;
}

// After a substitution the figure shows the new player's number, shirt
// back and face: here two players trade figures, so each figure takes what
// the other showed.
TEST_F(DemoKickOff, AfterASubstitutionAFigureShowsItsNewPlayersNumberAndFace)
{
    playdemo();
    ASSERT_GE(s.traded[1], 0) << "no two outfield players to trade";
    for (int which = 0; which < 2; which++) {
        SCOPED_TRACE("figure " + std::to_string(s.traded[which]));
        const int other = 1 - which;
        EXPECT_EQ(s.numbers[which][1], s.numbers[other][0]);
        EXPECT_FALSE(s.backs[which][1].empty());
        EXPECT_EQ(s.backs[which][1], s.backs[other][0]);
        EXPECT_NE(s.backs[which][1], s.backs[which][0]);
        EXPECT_EQ(s.faces[which][1], s.faces[other][0]);
    }
}

// Each figure wears the kit's body page of his skin code, the recoloured
// clone of its first page: before it is composed the kit's skin entries
// take the jersey palette's row of that code. Boots and gloves come from
// the kit's extra page, the shirt, shorts and socks from the body page.
TEST_F(DemoKickOff, EachSkinCodeWearsItsOwnRecolouredKitPage)
{
    playdemo();
    ASSERT_GE(s.dressed.size(), 8u);
    std::vector<int32_t> pageofskin(4, -1);
    bool twoskins = false;
    for (const Seen::Dressed& d : s.dressed) {
        SCOPED_TRACE("figure " + std::to_string(d.figure) + " skin " + std::to_string(d.skin));
        ASSERT_GE(d.skin, 0);
        ASSERT_LT(d.skin, 4);
        EXPECT_EQ(d.recoloured, d.row);
        if (pageofskin[size_t(d.skin)] < 0)
            pageofskin[size_t(d.skin)] = d.sources[2];
        EXPECT_EQ(d.sources[2], pageofskin[size_t(d.skin)]);
        twoskins = twoskins || d.skin != s.dressed[0].skin;
    }
    EXPECT_TRUE(twoskins) << "every player of the side has one skin code";
    std::vector<int32_t> pages;
    for (int32_t p : pageofskin)
        if (p >= 0)
            pages.push_back(p);
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(std::unique(pages.begin(), pages.end()), pages.end());
    EXPECT_EQ(s.extrapieces, (std::vector<std::string>{"boot", "glov"}));
    EXPECT_EQ(s.bodypieces, (std::vector<std::string>{"hjfr", "hsht", "hsck"}));
}

// The player this machine has selected carries his shirt number just below
// his feet, beside his marker ring, when the option asks for name tags, and
// nothing when it does not.
TEST_F(DemoKickOff, TheSelectedPlayerCarriesHisNumberBelowHisFeet)
{
    playdemo();
    ASSERT_GE(s.closefigure, 0);
    const ViewRect clip = matchviewclip();
    // Where the tag changed the frame, and where the figures did, near him.
    int tag = 0, tagleft = 1 << 30, tagright = -1, tagtop = 1 << 30, tagbottom = -1, bodytop = 1 << 30;
    for (int y = clip.top; y < clip.bottom; y++)
        for (int x = clip.left; x < clip.right; x++) {
            if (s.tagged.at(x, y) != s.untagged.at(x, y)) {
                tag++;
                tagleft = std::min(tagleft, x);
                tagright = std::max(tagright, x);
                tagtop = std::min(tagtop, y);
                tagbottom = std::max(tagbottom, y);
            }
            if (s.untagged.at(x, y) != s.bare.at(x, y) && std::fabs(float(x) - s.feetx) < 30.0f)
                bodytop = std::min(bodytop, y);
        }
    SCOPED_TRACE("number " + std::to_string(s.shirtnumber) + ": tag x " + std::to_string(tagleft) + ".." +
                 std::to_string(tagright) + ", y " + std::to_string(tagtop) + ".." + std::to_string(tagbottom) +
                 ", his head at y " + std::to_string(bodytop) + ", feet at " + std::to_string(s.feetx) + ", " +
                 std::to_string(s.feety));
    EXPECT_GE(tag, 10);
    ASSERT_LT(bodytop, clip.bottom);
    // Below his feet, close to them, and centred on him.
    EXPECT_GE(float(tagtop), s.feety - 1.0f);
    EXPECT_LT(float(tagtop), s.feety + 30.0f);
    EXPECT_LT(std::fabs(float(tagleft + tagright) * 0.5f - s.feetx), 6.0f);
}

// While a set piece is aimed the arrow and its shadow are drawn at the
// ball, and nowhere else; without an aim neither is.
TEST_F(DemoKickOff, ASetPieceBeingAimedShowsTheArrowAtTheBall)
{
    playdemo();
    EXPECT_EQ(s.plaindrawn.arrow, 0);
    EXPECT_EQ(s.plaindrawn.arrowshadow, 0);
    EXPECT_EQ(s.aimdrawn.arrow, 1);
    EXPECT_EQ(s.aimdrawn.arrowshadow, 1);
    ASSERT_TRUE(s.ballseen);
    const ViewRect clip = matchviewclip();
    int changed = 0, far = 0;
    float nearest = 1e30f;
    for (int y = clip.top; y < clip.bottom; y++)
        for (int x = clip.left; x < clip.right; x++) {
            if (s.aimed.at(x, y) == s.with.at(x, y))
                continue;
            changed++;
            const float dx = float(x) - s.ballx, dy = float(y) - s.bally;
            const float d = std::sqrt(dx * dx + dy * dy);
            nearest = std::min(nearest, d);
            if (d > 160.0f)
                far++;
        }
    SCOPED_TRACE("ball at " + std::to_string(s.ballx) + ", " + std::to_string(s.bally) + ": " +
                 std::to_string(changed) + " pixels changed, the nearest " + std::to_string(nearest) + " away");
    EXPECT_GE(changed, 20);
    EXPECT_LT(nearest, 12.0f);
    EXPECT_EQ(far, 0);
}

}  // namespace
#endif
