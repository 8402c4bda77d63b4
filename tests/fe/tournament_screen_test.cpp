// The tournament's screens in process through the screen rig: the team
// choice, the teams taking part, the group draw and the hub, from the main
// menu on, over the data set's layouts, pictures and database.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/objects/langpicture.h"
#include "fe/objects/ticker.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourchoice.h"
#include "fe/screens/tourscreens.h"
#include "fe/viewer/viewer.h"
#include "screenrig.h"

namespace {

#ifdef VAROVM_GAME_DIR

struct Tour : screenrig::Rig {
    void SetUp() override
    {
        Rig::SetUp();
        clearconfirmrequest();
    }
    void TearDown() override
    {
        clearcompetitionview();
        getcompetitionview().playercount = 0;
        std::memset(getcompetition(), 0, sizeof(Competition));
        Rig::TearDown();
    }
    void tochoice()
    {
        press("fe11");
        ASSERT_EQ(top(), "feflow11");
    }
    // The object's message as its press would send it, without the pointer.
    void choose(const char* name)
    {
        ScreenRecord* screen = topscreen();
        LayoutObject* o = object(name);
        ASSERT_NE(o, nullptr) << name;
        sendfemessage(screen, FEMSG_BUTTONCLICK, o);
        turn();
    }
    // Entries 0..n-1 of the team list carry the mark (the screen shown again
    // to count them).
    void markentries(int from, int to, int mark)
    {
        for (int e = from; e < to; e++)
            gettourmarks()[e] = uint8_t(mark);
        gotoscreen("feflow11");
        turn();
    }
    std::vector<std::string> texts(const char* format, int count)
    {
        std::vector<std::string> out;
        char name[8];
        for (int i = 0; i < count; i++) {
            std::snprintf(name, sizeof name, format, i / 4, i % 4);
            out.push_back(text(name));
        }
        return out;
    }
    // With VAROVM_TOUR_DUMP set, the screen as shown goes into that
    // directory as a picture, for a look.
    void dumpscreen()
    {
        if (const char* dir = std::getenv("VAROVM_TOUR_DUMP"))
            rig::writeppm(shown(), std::string(dir) + "/" + top() + ".ppm");
    }
    // Straight to a drawn tournament's hub, the player team the list's first.
    void tohub()
    {
        tochoice();
        press("tm00");
        press("fe18");
        ASSERT_EQ(top(), "feflow18");
        press("fe19");
        ASSERT_EQ(top(), "feflow19");
        press("fe20");
        turns(2);
        ASSERT_EQ(top(), "feflow20");
    }
};

TEST_F(Tour, FromTheMenuToTheHub)
{
    tochoice();
    const int first = getteamid(0), second = getteamid(1);
    press("tm00");
    press("tm01");
    EXPECT_FALSE(hidden("tc00"));
    EXPECT_TRUE(hidden("tt00"));
    EXPECT_EQ(text("nopn"), "2");
    dumpscreen();
    press("fe18");
    ASSERT_EQ(top(), "feflow18");
    ASSERT_NE(getcompetitionview().competition, nullptr);
    EXPECT_TRUE(ishumanteam(first));
    EXPECT_TRUE(ishumanteam(second));
    // The 32 entrants, the players' two among them.
    auto listentrants = [this] {
        std::vector<std::string> listed;
        char name[8];
        for (int i = 0; i < 32; i++) {
            std::snprintf(name, sizeof name, "tm%02d", i);
            listed.push_back(text(name));
        }
        return listed;
    };
    const std::vector<std::string> listed = listentrants();
    const std::set<std::string> entrants(listed.begin(), listed.end());
    EXPECT_EQ(entrants.size(), 32u);
    TeamInfo team;
    ASSERT_TRUE(dbgetteam(&team, first));
    EXPECT_EQ(entrants.count(team.fullname), 1u);
    EXPECT_FALSE(hidden("rand"));
    press("rand");
    EXPECT_EQ(getentrantredraws(), 1);
    EXPECT_NE(listentrants(), listed) << "the redrawn entrants are listed as before";
    dumpscreen();
    press("fe19");
    ASSERT_EQ(top(), "feflow19");
    const std::vector<std::string> drawn = texts("g%dt%d", 32);
    EXPECT_EQ(text("g0n0"), "1.");
    EXPECT_EQ(text("g7n3"), "4.");
    press("rand");
    EXPECT_EQ(getgroupredraws(), 1);
    EXPECT_NE(texts("g%dt%d", 32), drawn);
    dumpscreen();
    press("fe20");
    // The first way into the hub goes through the movie.
    EXPECT_STREQ(getmovieafterscreen(), "feflow20");
    turns(2);
    ASSERT_EQ(top(), "feflow20");
    EXPECT_EQ(iscompetitionrunning(), 1);
    turns(3);
    dumpscreen();

    // The players' fixture on the ticker, its stadium in the view.
    const Fixture* f = tourcurrentfixture(getcompetition(), nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(ishumanteam(f->hometeam) || ishumanteam(f->awayteam));
    const auto* ticker = reinterpret_cast<const TickerObject*>(object("gggg"));
    ASSERT_NE(ticker, nullptr);
    TeamInfo home;
    ASSERT_TRUE(dbgetteam(&home, f->hometeam));
    std::string upper(home.fullname);
    for (char& c : upper)
        c = char(std::toupper(uint8_t(c)));
    EXPECT_NE(std::string(ticker->flashtext).find(upper), std::string::npos) << ticker->flashtext;
    EXPECT_EQ(getstadium(), f->venue);
    EXPECT_EQ(option(OPTIONS_VENUE), f->venue);
    // The stadium's scene is loaded and "sare" draws it.
    EXPECT_NE(getviewermaterials(f->venue), nullptr);
    ASSERT_NE(object("sare"), nullptr);
    EXPECT_NE(object("sare")->draw, nullptr);
    EXPECT_EQ(getteamid(getleftindex()), f->hometeam);
    EXPECT_EQ(getteamid(getrightindex()), f->awayteam);
    EXPECT_NE(text("stnm"), "");
    EXPECT_NE(text("gmtm"), "");
    // A group match day has other matches.
    EXPECT_NE(text("tgp1"), "");
    const std::string result = text("tns1");
    EXPECT_TRUE(result == "- -" || (result.size() >= 3 && std::isdigit(uint8_t(result[0])))) << result;
    // Back on the draw, no redraw is offered any more.
    press("fe19");
    ASSERT_EQ(top(), "feflow19");
    EXPECT_TRUE(hidden("rand"));
}

TEST_F(Tour, WithThirtyTwoTakenAnUntakenRowChangesNothing)
{
    tochoice();
    markentries(1, 32, TOURMARK_PLAYER);
    markentries(0, 1, TOURMARK_PLAYER);
    ASSERT_EQ(text("nopn"), "32");
    // Row 0 is taken and still goes round; row 0 of the next page is not.
    press("tm00");
    EXPECT_EQ(gettourmarks()[0], TOURMARK_COMPUTER);
    EXPECT_EQ(gettourcurrententry(), 0);
    gettourmarks()[7] = TOURMARK_NONE;
    gettourmarks()[32] = TOURMARK_PLAYER;
    gotoscreen("feflow11");
    turn();
    press("tm07");
    EXPECT_EQ(top(), "feflow86");
    EXPECT_EQ(gettourmarks()[7], TOURMARK_NONE);
    EXPECT_EQ(gettourcurrententry(), 0);
    EXPECT_STREQ(getinfotext(0), "Thirty-two teams are taken already.");
}

TEST_F(Tour, OnlyComputerTeamsDoNotStartATournament)
{
    tochoice();
    press("tm00");
    press("tm00");
    EXPECT_EQ(gettourmarks()[0], TOURMARK_COMPUTER);
    EXPECT_TRUE(hidden("tc00"));
    EXPECT_FALSE(hidden("tt00"));
    press("fe18");
    EXPECT_EQ(top(), "feflow86");
    EXPECT_EQ(getcompetitionview().competition, nullptr);
    EXPECT_STREQ(getinfotext(0), "Take at least one team of your own first.");
}

TEST_F(Tour, TheNinetyNinthRedrawIsTheLast)
{
    tochoice();
    press("tm00");
    press("fe18");
    press("fe19");
    ASSERT_EQ(top(), "feflow19");
    for (int i = 0; i < 98; i++)
        choose("rand");
    EXPECT_EQ(getgroupredraws(), 98);
    EXPECT_FALSE(hidden("rand"));
    choose("rand");
    EXPECT_EQ(getgroupredraws(), 99);
    EXPECT_TRUE(hidden("rand"));
    const uint16_t shuffles = getcompetition()->shufflecount;
    choose("rand");
    EXPECT_EQ(getgroupredraws(), 99);
    EXPECT_EQ(getcompetition()->shufflecount, shuffles);
    // Once the groups were redrawn, the team list offers no redraw.
    press("fe18");
    ASSERT_EQ(top(), "feflow18");
    EXPECT_TRUE(hidden("rand"));
}

TEST_F(Tour, TheHubFollowsTheCompetitionsState)
{
    tohub();
    Competition* c = getcompetition();
    // Group phase: the stage picture by the processed fixtures.
    const struct {
        int counter;
        const char* picture;
    } groups[] = {{0, "stg1"}, {16, "stg2"}, {40, "stg3"}, {48, "stg1"}};
    for (const auto& g : groups) {
        c->paused = 1;  // the competition stands still while the hub is entered
        c->fixturesprocessed = uint16_t(g.counter);
        gotoscreen("feflow20");
        turn();
        EXPECT_EQ(getstagepictureid(), makefourcc(g.picture)) << g.counter;
        EXPECT_TRUE(hidden("simu"));
    }
    // Knock-out phase: only the third-place match is simulated.
    const struct {
        int code;
        bool simu, today;
    } ties[] = {{43, false, true}, {44, false, true}, {46, true, false}, {45, false, false}, {47, false, false}};
    for (const auto& t : ties) {
        SCOPED_TRACE(t.code);
        c->paused = 1;
        c->phasekind = 2;
        c->stage0.groups[c->stage0.currentgroup].tielevel = uint8_t(t.code);
        showobject(object("feflow20", "tody"));
        gotoscreen("feflow20");
        turn();
        EXPECT_EQ(hidden("simu"), !t.simu);
        EXPECT_EQ(hidden("tody"), !t.today);
        EXPECT_EQ(getstagepictureid(), STAGEPICTURE_BYROUND);
        sethubbackground();
        static const char* const backs[] = {"0001.fsh", "0001.fsh", "0002.fsh", "0004.fsh", "0003.fsh"};
        EXPECT_STREQ(gethubbackground(), backs[t.code - 43]);
    }
    // A competition that is over opens the knock-out tree at once (its
    // first award may already stand over it).
    c->finished = 1;
    gotoscreen("feflow20");
    turn();
    ASSERT_NE(getbasescreen(), nullptr);
    EXPECT_STREQ(getbasescreen()->name, "feflow27");
}

TEST_F(Tour, TheHalfLengthGoesRound)
{
    tohub();
    setoption(OPTIONS_HALFLENGTH, 5);
    gotoscreen("feflow20");
    turn();
    for (int expected : {6, 0, 1}) {
        choose("sint");
        EXPECT_EQ(option(OPTIONS_HALFLENGTH), expected);
    }
}

// The caption the match shows, by the set-up, in the data set's language;
// the subtitle is always empty.
TEST_F(Tour, EachSetUpTitlesItsMatch)
{
    const int left = getteamid(0), right = getteamid(1);
    ASSERT_EQ(setupfriendly(left, right), 1);
    EXPECT_STREQ(getcompetitiontitle(), "Friendly");
    ASSERT_EQ(setupshootout(left, right), 1);
    EXPECT_STREQ(getcompetitiontitle(), "Penalty shoot-out");
    ASSERT_EQ(setupfixedfriendly(), 1);
    EXPECT_STREQ(getcompetitiontitle(), "Friendly");
    tochoice();
    press("tm00");
    press("fe18");
    ASSERT_EQ(top(), "feflow18");
    // Once the groups are drawn the tournament is in its finals.
    EXPECT_EQ(getcompetition()->phasekind, 1);
    EXPECT_STREQ(getcompetitiontitle(), "Tournament finals");
    EXPECT_STREQ(getcompetitionsubtitle(), "");
}

// The flags are pictures: the panel's flag and the rows' small flags each
// cover most of their place, as a frame without them shows.
TEST_F(Tour, TheTeamChoiceShowsItsFlags)
{
    tochoice();
    turns(3);
    const rig::Frame with = shown();
    const char* const flags[] = {"tmfg", "stf0", "stf7"};
    for (const char* name : flags)
        hideobject(object(name));
    turns(3);
    const rig::Frame without = shown();
    for (const char* name : flags) {
        const Place p = place(name);
        int changed = 0;
        for (int y = p.y; y < p.y + p.height; y++)
            for (int x = p.x; x < p.x + p.width; x++)
                changed += with.at(x, y) != without.at(x, y);
        EXPECT_GT(changed, p.width * p.height / 2) << name;
    }
}

#endif

}  // namespace
