// The venues: the overrides by game type, cheat and classic rule, the archive
// names, the colour sets and fog rows, the stands by heading, the board hook
// the venue installs, and the sky over the horizon in a software frame.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/gfx/text.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "present/classic.h"
#include "present/rendersetup.h"
#include "present/venue.h"
#include "scenetest.h"

namespace {


// Checks venue selection by setting the match state and options, calling setvenue, and reading the
// result back through the getters. The fixture gives each test a fresh match state with no classic
// team, and closes the stadium before the scene is torn down. The board test goes further and
// opens the stadium, then calls the installed hook directly. Tables that take the venue or heading
// as arguments are tested without the fixture.
class Venue : public scenetest::Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        matchstate = MatchState{};
        setclassicteam(0);
    }
    void TearDown() override
    {
        // Comes before the base teardown because a test may end with its stadium open, as the
        // board test does.
        closestadium();
        matchstate = MatchState{};
        Scene::TearDown();
    }
};

TEST_F(Venue, OverridesByGameTypeCheatAndGround)
{
    struct Case {
        int32_t gametype;
        uint8_t cheats;
        int32_t venue, lighting, weather;
        int32_t wantvenue, wantlighting, wantweather;
        const char* archive;
    };
    // Each row gives the game type and cheat byte, the venue, lighting and weather asked for, then
    // the three expected and the archive. In the second practice row, type 10 turns ground 7 into
    // 10 and lighting 3 into 1. With cheat 0x40 the practice row still gets weather 1, but its
    // lighting becomes 1 rather than 3, so it keeps the day archive.
    const Case cases[] = {
        {0, 0, 3, 2, 4, 3, 2, 4, "dune___n.big"},
        {0, 0, 3, 1, 0, 3, 1, 0, "dune___d.big"},
        {10, 0, 3, 0, 2, 10, 0, 2, "prac___d.big"},
        {10, 0, 7, 3, 2, 10, 1, 2, "prac___d.big"},
        {6, 0, 5, 0, 0, 11, 0, 0, "semi___d.big"},
        {8, 0, 11, 0, 0, 11, 0, 0, "semi___d.big"},
        {6, 0, 2, 0, 0, 12, 0, 0, "fina___d.big"},
        {8, 0, 13, 2, 0, 12, 2, 0, "fina___n.big"},
        {9, 0, 1, 0, 3, 13, 0, 3, "clas___d.big"},
        // "Flaming Ball": night and weather 1 everywhere but the practice ground.
        {0, 0x40, 3, 0, 4, 3, 3, 1, "dune___n.big"},
        {0, 0x40, 12, 1, 0, 12, 3, 1, "fina___n.big"},
        {10, 0x40, 0, 0, 3, 10, 1, 1, "prac___d.big"},
    };
    for (const Case& c : cases) {
        matchstate.gametype = c.gametype;
        // The game type and cheats are in place before setvenue, whose arguments they override.
        scenetest::liveoptions()[OPTIONBYTE_CHEATS] = c.cheats;
        EXPECT_EQ(setvenue(c.venue, c.lighting, c.weather), 0);
        int32_t v, l, w;
        getvenue(&v, &l, &w);
        EXPECT_EQ(v, c.wantvenue) << c.archive;
        EXPECT_EQ(l, c.wantlighting) << c.archive;
        EXPECT_EQ(w, c.wantweather) << c.archive;
        // Lighting 2 and 3 count as night, matching the archive names that end in n.
        EXPECT_EQ(isvenuenight(), c.wantlighting >= 2) << c.archive;
        EXPECT_STREQ(getvenuearchive(), c.archive);
        // Choosing a venue is enough to put its archive name in file slot 0; no stadium is opened
        // here.
        EXPECT_STREQ(getfileslot(0)->name, c.archive);
    }
}

TEST_F(Venue, AClassicTeamPlaysInWeatherOne)
{
    setclassicteam(861);
    setvenue(2, 0, 4);
    // Starts at a value no case expects, so an output left unwritten fails. The null arguments
    // below show that getvenue can be asked for one value alone.
    int32_t w = -1;
    getvenue(nullptr, nullptr, &w);
    EXPECT_EQ(w, 1);
    setclassicteam(0);
}

TEST_F(Venue, ApplyingWithNoneChosenTakesTheDefault)
{
    setvenue(-1, 0, 0);   // out of range: the default ground
    int32_t v;
    getvenue(&v, nullptr, nullptr);
    EXPECT_EQ(v, 4);
    setvenue(7, 1, 2);
    // Applying after a valid choice must keep it: 7, 1 and 2 come back unchanged.
    applyvenue();
    int32_t l, w;
    getvenue(&v, &l, &w);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(getvenuesceneclass(), 1);
    setvenue(2, 0, 0);
    EXPECT_EQ(getvenuesceneclass(), 0);
    int32_t gw, gl;
    getvenuegroundsize(&gw, &gl);
    EXPECT_EQ(gw, 9200);
    EXPECT_EQ(gl, 11600);
}

TEST(VenueTables, ColoursFogAndStands)
{
    EXPECT_EQ(venuecolourindex(3, 0, 0), 3);
    EXPECT_EQ(venuecolourindex(3, 1, 0), 8);
    EXPECT_EQ(venuecolourindex(3, 1, 1), 11);
    EXPECT_EQ(venuecolours(5)[0], 0);
    EXPECT_EQ(venuecolours(5)[2], 50);
    EXPECT_EQ(venuecolours(11)[3], 181);
    const FogRow night = venuefog(2, 1, 0);
    EXPECT_EQ(night.red, 133);
    EXPECT_EQ(night.slope, 13);
    EXPECT_EQ(night.start, 46);
    const FogRow alien = venuefog(2, 0, 1);
    // The OR is zero only if all three channels are zero, so one check covers black fog.
    EXPECT_EQ(alien.red | alien.green | alien.blue, 0);
    EXPECT_EQ(alien.slope, 50);
    EXPECT_EQ(alien.start, 53);

    struct Case {
        int32_t heading;
        uint32_t stands;
    };
    const uint32_t N = STAND_NORTH, E = STAND_EAST, S = STAND_SOUTH, W = STAND_WEST;
    // Headings run 0 to 65535 for a full turn, and each change of stands is tested on both sides.
    // The sectors are not equal quarters: 7524 to 24426 spans 16903 headings, 24427 to 40291 only
    // 15865. Values outside wrap, so -1 acts as 65535 and 65536 + 30000 as 30000.
    const Case cases[] = {
        {0, N | E | W},     {7523, N | E | W},  {7524, N | S | W},  {24426, N | S | W}, {24427, E | S | W},
        {40291, E | S | W}, {40292, N | E | S}, {56164, N | E | S}, {56165, N | E | W}, {65535, N | E | W},
        {-1, N | E | W},    {65536 + 30000, E | S | W},
    };
    for (const Case& c : cases)
        EXPECT_EQ(standsforheading(c.heading), c.stands) << c.heading;
}

TEST_F(Venue, TheBoardsAreTheBallsHookWhereTheVenueHasThem)
{
    // Set before the stadium opens; the board positions expected below are these half sizes plus a
    // margin.
    matchstate.pitch.halfwidth = 1824;
    matchstate.pitch.halflength = 2544;
    setvenue(3, 0, 0);
    openstadium();
    ASSERT_EQ(getgoalcollisionhook(), &adboardhit);
    const GoalCollisionHook hook = getgoalcollisionhook();
    // Positions are 16.16 fixed point, so one is 65536 and k is about 0.7.
    const int32_t one = 65536, k = 45875;
    // The boards stand at 2544 + 496 = 3040 units along z and 1824 + 304 = 2128 along x.
    const int32_t Z = (2544 + 496) * one, X = (1824 + 304) * one;
    struct Case {
        PitchVector from, to;
        int32_t result;
        PitchVector normal;
    };
    // Each path starts one unit inside a board plane and ends one unit beyond it. A hit returns 0
    // and a normal tilted up and back towards the pitch, so its z is -k at the +z end. On the -x
    // side z = 300 hits while z = 100 passes through, and a path at height 65 to 66 clears the
    // boards.
    const Case cases[] = {
        {{0, 0, Z - one}, {0, 0, Z + one}, 0, {0, k, -k}},
        {{0, 0, -Z + one}, {0, 0, -Z - one}, 0, {0, k, k}},
        {{X - one, 0, 0}, {X + one, 0, 0}, 0, {-k, k, 0}},
        {{-X + one, 0, 300 * one}, {-X - one, 0, 300 * one}, 0, {k, k, 0}},
        // Through the opening on the -x side, and over the boards.
        {{-X + one, 0, 100 * one}, {-X - one, 0, 100 * one}, -1, {}},
        {{X - one, 65 * one, 0}, {X + one, 66 * one, 0}, -1, {}},
    };
    for (const Case& c : cases) {
        PitchVector n{};
        EXPECT_EQ(hook(&c.from, &c.to, &n), c.result);
        // A miss returns -1, and its normal is not compared.
        if (c.result == 0) {
            EXPECT_EQ(n.x, c.normal.x);
            EXPECT_EQ(n.y, c.normal.y);
            EXPECT_EQ(n.z, c.normal.z);
        }
    }
    closestadium();
    EXPECT_EQ(getgoalcollisionhook(), nullptr);
    // The practice ground has no boards.
    matchstate.gametype = GAMETYPE_PRACTICE;
    // Ground 3 is asked for again, but the practice game type turns it into ground 10.
    setvenue(3, 0, 0);
    openstadium();
    EXPECT_EQ(getgoalcollisionhook(), nullptr);
}

// The scoreboard's names: the full one where it fits, else the medium one
// where it fits, else the short one whatever its width.
TEST_F(Venue, TeamNamesFallBackFromFullToMediumToShort)
{
    // The font must be chosen before textpixels measures the names, as the widths depend on it.
    setfont(getdefaultfont());
    // Writes straight into the team's render record: full name at offset 0, short at 32, medium at
    // 38. Each string with its terminator fits before the next field.
    auto* team = const_cast<char*>(reinterpret_cast<const char*>(getteamrender(0)));
    std::strcpy(team, "Wexmoor Athletic Club");
    std::strcpy(team + 38, "Wexmoor Ath");
    std::strcpy(team + 32, "WXM");
    const int32_t full = textpixels(team), medium = textpixels(team + 38);
    // If the two widths were equal, full - 1 would be too narrow for the medium name as well and
    // the cases below would not hold.
    ASSERT_GT(full, medium);
    // A name exactly as wide as the limit still fits, and one pixel less moves to the next. Width
    // -1 means no limit, while 0 gives the short name although it does not fit.
    const struct {
        int32_t width;
        const char* name;
    } cases[] = {{-1, "Wexmoor Athletic Club"}, {full, "Wexmoor Athletic Club"}, {full - 1, "Wexmoor Ath"},
                 {medium, "Wexmoor Ath"},       {medium - 1, "WXM"},             {0, "WXM"}};
    for (const auto& c : cases)
        EXPECT_STREQ(getfittingteamname(0, c.width), c.name) << c.width;
}

}  // namespace
