// A substitution seen in the frame: in the demo match, played in-process
// in software up to the kick-off, a team 0 player standing alone is replaced
// by a player off the bench, and the scene is drawn close up from behind him
// and from in front before and after. The figure must show the newcomer's
// number and face, not those of the man he replaced.
#ifdef VAROVM_GAME_DIR
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/playerctx.h"
#include "match/substitutions.h"
#include "match/teamblock.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/matchframe.h"
#include "present/shirtnumbers.h"
#include "demoeye.h"
#include "demoharness.h"
#include "demomatch.h"
#include "rig.h"

namespace demosub {

using demoeye::Eye;
using demoeye::Rgb;

// What the close-ups showed around the substitution.
struct Substituted {
    bool done = false;
    std::string refused;                 // why no substitution could be made
    int32_t figure = -1;
    int32_t numbers[2] = {};             // the shirt numbers: the man going off, the one coming on
    int32_t faces[2][2] = {};            // their skin codes and face numbers
    Rgb ink = {-1, -1, -1};              // the colour of the digits on the back
    std::vector<double> glyphs[2];       // both numbers' ink across, as the font writes them
    float backx = 0.0f;                  // the middle of his back on the screen
    // From behind and from in front: before the change, after it, and after
    // every figure's textures were built again from scratch.
    rig::Frame back[3], front[3];
};

rig::MemoryDisplay* subshown;
Substituted* watched;

int inkdistance(const Rgb& a, uint32_t p)
{
    return std::abs(a[0] - int(p >> 16 & 255)) + std::abs(a[1] - int(p >> 8 & 255)) + std::abs(a[2] - int(p & 255));
}

// A bench player of team 0 who looks unlike the man in `figure`: another
// number and another face; -1 when the squad has none.
int32_t benchplayerfor(int32_t figure)
{
    const MatchTeamSetup& team = matchstate.teamsetup[0];
    const PlayerInfo* going = figurerecord(figure).context->info;
    const SubstitutionRecord& r = matchstate.subs[0];
    for (uint32_t s = 0; s < team.squadplayers && s < 20; s++) {
        const PlayerInfo* p = team.players[s];
        if (std::find(r.lineup, r.lineup + matchstate.teams[0].onpitch, s) != r.lineup + matchstate.teams[0].onpitch)
            continue;   // on the pitch
        if (!p || !aiisplayeravailable(0, s) || p->shirt == going->shirt || p->shirt == 0)
            continue;
        if (p->attr1 != going->attr1 || p->attr5 != going->attr5)
            return int32_t(s);
    }
    return -1;
}

void lookat(Substituted& s, int when)
{
    s.back[when] = demoeye::drawfrom(*subshown, demoeye::closeup(s.figure, true), 1);
    s.front[when] = demoeye::drawfrom(*subshown, demoeye::closeup(s.figure, false), 1);
}

bool blank(const rig::Frame& f)
{
    return std::all_of(f.pixels.begin(), f.pixels.end(), [](uint32_t p) { return p == 0; });
}

// Once, at the first frame before the kick-off that the scene shows (it
// fades in from black) with the teams in their places: a player stands
// alone, the nearest other 150 pitch units away.
void substitute(void*)
{
    Substituted& s = *watched;
    if (s.done)
        return;
    float room = 0.0f;
    s.figure = demoeye::lonefigure(&room);
    if (s.figure >= 0 && (room < 4.0f * 150.0f || blank(demoeye::drawfrom(*subshown, demoeye::OVERVIEW, 1))))
        return;
    s.done = true;
    if (s.figure < 0) {
        s.refused = "no team 0 outfield player";
        return;
    }
    PlayerContext* p = figurerecord(s.figure).context;
    const int32_t coming = benchplayerfor(s.figure);
    if (coming < 0 || !p->matchrec) {
        s.refused = "no bench player unlike figure " + std::to_string(s.figure);
        return;
    }
    const int32_t going = int32_t(p->matchrec->squadindex);
    s.numbers[0] = p->info->shirt;
    s.faces[0][0] = p->info->attr1;
    s.faces[0][1] = p->info->attr5;
    const PlayerInfo* newcomer = matchstate.teamsetup[0].players[coming];
    s.numbers[1] = newcomer->shirt;
    s.faces[1][0] = newcomer->attr1;
    s.faces[1][1] = newcomer->attr5;
    ShapeHeader* first[1] = {};
    void* bank = getitemshapes(30, first, 1);
    const ShapeHeader* hulg = bank ? findshape(bank, "hulg") : nullptr;
    int type = 0, count = 0;
    const uint8_t* entries = hulg ? getshapepalette(hulg, &type, &count, 1) : nullptr;
    const int32_t ink = getnumbercolour(0, 0, 0);
    if (entries && ink >= 0 && ink < count) {
        const uint8_t* e = entries + paletteentrysize(type) * ink;
        s.ink = {e[redoffset(type)], e[greenoffset(type)], e[blueoffset(type)]};
    }
    FVector3 chest = *getfigureworld(s.figure);
    chest.y += 285.0f;
    float y = 0.0f;
    demoeye::screenpoint(demoeye::closeup(s.figure, true), chest, &s.backx, &y);
    s.glyphs[0] = demoeye::profile(demoeye::glyphcolumns(s.numbers[0]), 12);
    s.glyphs[1] = demoeye::profile(demoeye::glyphcolumns(s.numbers[1]), 12);
    lookat(s, 0);
    // The manager's exchange, decided and carried out, and the event that
    // tells everyone a substitution was made.
    SubstitutionRecord& r = matchstate.subs[0];
    if (r.subsleft == 0)
        r.subsleft = 1;
    if (!aiapplyswap(0, going, coming) || aicommitswaps(0) != 1 || !aisubstitute(0)) {
        s.refused = "the exchange of squad players " + std::to_string(going) + " and " + std::to_string(coming) +
                    " was refused";
        return;
    }
    airaiseevent(16);
    lookat(s, 1);
    rebuildfiguretextures();
    lookat(s, 2);
}

// The inked columns of a close-up from behind around his back, as a
// profile; empty when there is no ink.
std::vector<double> backprofile(const Substituted& s, const rig::Frame& f, int* inked)
{
    std::vector<int> columns(640, 0);
    *inked = 0;
    const ViewRect clip = matchviewclip();
    for (int y = clip.top; y < clip.bottom; y++)
        for (int x = std::max(clip.left, int(s.backx) - 80); x < std::min(clip.right, int(s.backx) + 80); x++)
            if (inkdistance(s.ink, f.at(x, y)) < 24) {
                columns[size_t(x)]++;
                ++*inked;
            }
    int first = 0, last = 639;
    while (first < last && !columns[size_t(first)])
        first++;
    while (last > first && !columns[size_t(last)])
        last--;
    if (first >= last)
        return {};
    return demoeye::profile(std::vector<int>(columns.begin() + first, columns.begin() + last + 1), 12);
}

double profiledistance(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

int changedpixels(const rig::Frame& a, const rig::Frame& b)
{
    int n = 0;
    const ViewRect clip = matchviewclip();
    for (int y = clip.top; y < clip.bottom; y++)
        for (int x = clip.left; x < clip.right; x++)
            n += a.at(x, y) != b.at(x, y);
    return n;
}

class DemoSubstitution : public DemoHarness {
protected:
    Substituted seen;

    void SetUp() override
    {
        openharness();
        if (IsSkipped() || HasFatalFailure())
            return;
        subshown = &display;
        watched = &seen;
        run.atkickoff = substitute;
    }
    void TearDown() override
    {
        watched = nullptr;
        subshown = nullptr;
        closeharness();
    }
};

// He comes on where the other man stood: from behind the frame shows his
// number, read the right way round, and not the old one; from in front his
// face. What the substitution's event left on the screen is what a scene
// built afresh with him in it shows.
TEST_F(DemoSubstitution, TheFigureShowsTheNewPlayersNumberAndFace)
{
    EXPECT_EQ(demomatch::play(run, 26, 29), 0);
    ASSERT_TRUE(seen.done) << "the kick-off never came";
    ASSERT_TRUE(seen.refused.empty()) << seen.refused;
    ASSERT_GE(seen.ink[0], 0);
    SCOPED_TRACE("figure " + std::to_string(seen.figure) + ": number " + std::to_string(seen.numbers[0]) +
                 " (skin " + std::to_string(seen.faces[0][0]) + ", face " + std::to_string(seen.faces[0][1]) +
                 ") replaced by " + std::to_string(seen.numbers[1]) + " (skin " + std::to_string(seen.faces[1][0]) +
                 ", face " + std::to_string(seen.faces[1][1]) + ")");
    const std::vector<double>* glyphs = seen.glyphs;
    ASSERT_FALSE(glyphs[0].empty() || glyphs[1].empty());
    for (int when = 0; when < 2; when++) {
        SCOPED_TRACE(when ? "after" : "before");
        int inked = 0;
        const std::vector<double> back = backprofile(seen, seen.back[when], &inked);
        ASSERT_FALSE(back.empty()) << "no number on his back";
        EXPECT_GT(inked, 40);
        // The number of the man in the figure reads closer than the other.
        const double own = profiledistance(back, glyphs[when]), other = profiledistance(back, glyphs[1 - when]);
        EXPECT_LT(own * 2.0, other) << "own " << own << ", other " << other;
    }
    // His face and skin change the front; the figure built afresh looks the
    // same from both sides.
    EXPECT_GT(changedpixels(seen.front[0], seen.front[1]), 20);
    EXPECT_EQ(changedpixels(seen.front[1], seen.front[2]), 0);
    EXPECT_EQ(changedpixels(seen.back[1], seen.back[2]), 0);
}

}  // namespace demosub
#endif
