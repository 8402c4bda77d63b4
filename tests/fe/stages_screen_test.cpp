// The knock-out stage pages, the knock-out tree and the group table in
// process through the screen rig, over a tournament of the data set driven
// fixture by fixture with the engine's own results. All 32 teams are the
// players' while it is driven, so that every fixture stops for them; a test
// then names the players' teams it wants.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/objects/animation.h"
#include "fe/objects/label.h"
#include "fe/objects/langpicture.h"
#include "fe/objects/picture.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/ticker.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/historyscreens.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/optionsscreen.h"
#include "fe/screens/stagescreens.h"
#include "fe/screens/statsscreen.h"
#include "fe/screens/tablescreen.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourchoice.h"
#include "fe/screens/tourscreens.h"
#include "fe/viewer/viewer.h"
#include "match/matchloop.h"
#include "shell/paths.h"
#include "screenrig.h"

namespace {

#ifdef VAROVM_GAME_DIR

constexpr int GROUPFIXTURES = 48;  // 8 groups of 4, each team 3 matches

struct Stages : screenrig::Rig {
    void SetUp() override
    {
        Rig::SetUp();
        clearconfirmrequest();
        classics = option(OPTIONS_CLASSICSUNLOCKED);
        stadium = getstadium();  // the hub turns to each fixture's stadium
        // A tree left on top by another test keeps its trophy turning and
        // its awards waiting.
        stoptrophy();
        resetstagescreens();
    }
    void TearDown() override
    {
        setoption(OPTIONS_CLASSICSUNLOCKED, classics);
        setstadium(stadium);
        clearcompetitionview();
        getcompetitionview().playercount = 0;
        std::memset(getcompetition(), 0, sizeof(Competition));
        cleartablefirstentry();
        Rig::TearDown();
        stoptrophy();
        resetstagescreens();
    }
    Competition* comp() const { return getcompetition(); }
    // A drawn tournament of 32 players' teams, at its hub.
    void start()
    {
        press("fe11");
        ASSERT_EQ(top(), "feflow11");
        for (int e = 0; e < 32; e++)
            gettourmarks()[e] = TOURMARK_PLAYER;
        gotoscreen("feflow11");
        turn();
        press("fe18");
        press("fe19");
        press("fe20");
        turns(2);
        ASSERT_EQ(top(), "feflow20");
    }
    // A tournament of the first team alone as the players', drawn, at its
    // hub.
    void startwithfirstteam()
    {
        press("fe11");
        press("tm00");
        press("fe18");
        press("fe19");
        press("fe20");
        turns(2);
    }
    // Simulates the players' fixtures until n were played in all.
    void play(int n)
    {
        for (; played < n; played++) {
            ASSERT_FALSE(comp()->finished) << played;
            simulatefixture();
        }
    }
    void playtoend()
    {
        for (int i = 0; i < 100 && !comp()->finished; i++)
            simulatefixture();
        ASSERT_TRUE(comp()->finished);
    }
    // From now the players own these teams only.
    void players(std::initializer_list<int> teams)
    {
        CompetitionView& v = getcompetitionview();
        v.playercount = 0;
        for (int t : teams)
            v.playerteams[v.playercount++] = t;
    }
    void open(const char* screen)
    {
        gotoscreen(screen);
        turn();
    }
    PairingSlot pairing(int group, int a = 0, int b = 0)
    {
        PairingSlot slots[2] = {};
        getpairing(group, a, b, 2, slots);
        return slots[0];
    }
    static std::string fullname(int id)
    {
        TeamInfo team;
        if (!dbgetteam(&team, id))
            return "?";
        return std::string(team.fullname, strnlen(team.fullname, sizeof team.fullname));
    }
    // A label's text on a screen that need not be on top.
    std::string labeltext(const char* screen, const char* name) const
    {
        const LayoutObject* o = object(screen, name);
        if (!o || o->type != LABEL_TYPE)
            return "<none>";
        const auto* l = reinterpret_cast<const LabelObject*>(o);
        return l->text[0] ? l->text : getfetextbyid(l->textid);
    }
    int colour(const char* name) const
    {
        const LayoutObject* o = object(name);
        return o && o->type == LABEL_TYPE ? reinterpret_cast<const LabelObject*>(o)->colour : -1;
    }
    bool blanked(const char* name) const
    {
        const LayoutObject* o = object(name);
        return o && o->type == ANIMATION_TYPE && reinterpret_cast<const AnimationObject*>(o)->blanked;
    }
    static bool hasdigit(const std::string& s)
    {
        return s.find_first_of("0123456789") != std::string::npos;
    }
    int played = 0;
    uint8_t classics = 0;
    int stadium = 0;
};

// ---- stage pages ------------------------------------------------------------------------------

TEST_F(Stages, TheRoundOfSixteenShowsGoalsOnlyForDecidedTies)
{
    start();
    play(GROUPFIXTURES);
    ASSERT_EQ(comp()->phasekind, 2);
    ASSERT_EQ(getgrouppagecode(), 43);
    // Nothing of the round is decided: names only, the quarter-finals' flags
    // hidden and their labels as the layout has them.
    open("feflow24");
    ASSERT_EQ(top(), "feflow24");
    const std::string layouttext = text("qtm0");
    char name[8];
    for (int i = 0; i < 16; i++) {
        std::snprintf(name, sizeof name, "tm%02d", i);
        EXPECT_FALSE(hasdigit(text(name))) << name << " " << text(name);
        EXPECT_EQ(colour(name), 1) << name;
    }
    for (int i = 0; i < 8; i++) {
        std::snprintf(name, sizeof name, "qf%02d", i);
        EXPECT_TRUE(hidden(name)) << name;
    }
    EXPECT_EQ(text("qtm0"), layouttext);
    // Two ties decided (the first of them tie 4, the second tie 0): those
    // show goals on every page, the others stay names.
    play(GROUPFIXTURES + 2);
    for (const char* page : {"feflow24", "feflow23"}) {
        SCOPED_TRACE(page);
        open(page);
        ASSERT_EQ(top(), page);
        for (int g = 0; g < 8; g++) {
            PairingSlot s[2];
            getpairing(g, 0, 0, 2, s);
            for (int j = 0; j < 2; j++) {
                std::snprintf(name, sizeof name, "tm%02d", 2 * g + j);
                EXPECT_EQ(hasdigit(text(name)), s[j].goals >= 0) << name << " " << text(name);
                EXPECT_EQ(text(name).find(fullname(s[j].team).substr(0, 3)) != std::string::npos ||
                              hasdigit(text(name)) == (s[j].goals >= 0),
                          true);
            }
        }
        EXPECT_FALSE(hidden("qf00"));
    }
    EXPECT_TRUE(hasdigit(text("tm00")));
    EXPECT_FALSE(hasdigit(text("tm02")));
    EXPECT_EQ(frame("tf00"), getsmallflagframe(pairing(0).team));
}

TEST_F(Stages, AQuarterFinalWithOneKnownFeederBlanksTheOther)
{
    start();
    play(GROUPFIXTURES + 2);  // ties 4 and 0 decided, 1 and 5 not
    open("feflow23");
    ASSERT_EQ(top(), "feflow23");
    // Quarter-final 8 is fed by ties 0 and 1.
    const int leader = pairing(8, 0, 1).team;
    ASSERT_NE(leader, 0);
    EXPECT_NE(text("qtm0"), " ");
    EXPECT_FALSE(blanked("qf00"));
    EXPECT_EQ(frame("qf00"), getsmallflagframe(leader));
    EXPECT_EQ(text("qtm1"), " ");
    EXPECT_TRUE(blanked("qf01"));
    // Tie 2 and 3 are both open: both slots of quarter-final 9 are blank.
    EXPECT_EQ(text("qtm2"), " ");
    EXPECT_EQ(text("qtm3"), " ");
}

TEST_F(Stages, AMarkerPairShowsForEitherTeamOfTheCurrentFixture)
{
    start();
    play(GROUPFIXTURES + 8);  // the round of sixteen over
    ASSERT_EQ(getgrouppagecode(), 44);
    Fixture* f = tourcurrentfixture(comp(), nullptr);
    ASSERT_NE(f, nullptr);
    const uint16_t home = f->hometeam, away = f->awayteam;
    // Which quarter-final the current fixture is.
    int mine = -1;
    for (int k = 0; k < 4; k++) {
        PairingSlot s[2];
        getpairing(8 + k, 2 * k, 2 * k + 1, 2, s);
        if (s[0].team == home || s[1].team == home)
            mine = k;
    }
    ASSERT_GE(mine, 0);
    const struct {
        bool keephome, keepaway, shown;
    } cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keephome) + std::to_string(c.keepaway));
        f->hometeam = c.keephome ? home : 9999;
        f->awayteam = c.keepaway ? away : 9998;
        open("feflow23");
        char bar[8], hih[8];
        for (int k = 0; k < 4; k++) {
            std::snprintf(bar, sizeof bar, "bar%d", k);
            std::snprintf(hih, sizeof hih, "hih%d", k);
            EXPECT_EQ(!hidden(bar), k == mine && c.shown) << bar;
            EXPECT_EQ(!hidden(hih), k == mine && c.shown) << hih;
        }
    }
    f->hometeam = home;
    f->awayteam = away;
}

TEST_F(Stages, TheFinalPageWithItsStageDoneIsBare)
{
    start();
    play(GROUPFIXTURES + 14);  // semi-finals over, the third-place match next
    const std::string layoutfirst = labeltext("feflow26", "qtm0");
    comp()->stage0.complete = 1;
    open("feflow26");
    ASSERT_EQ(top(), "feflow26");
    EXPECT_EQ(text("qtm0"), layoutfirst);
    EXPECT_EQ(text("tm00"), "");
    EXPECT_EQ(getviewerscene(10)->active, 0);
    comp()->stage0.complete = 0;
    open("feflow26");
    PairingSlot final[2];
    getpairing(14, 12, 13, 2, final);
    ASSERT_NE(final[0].team, 0);
    EXPECT_NE(text("qtm0"), layoutfirst);
    EXPECT_TRUE(hasdigit(text("tm00")));
    EXPECT_EQ(getviewerscene(10)->active, 1);
    // Leaving switches the trophy off.
    open("feflow20");
    EXPECT_EQ(getviewerscene(10)->active, 0);
}

// ---- the tree ---------------------------------------------------------------------------------

TEST_F(Stages, ALevelFinalNamesItsFirstTeam)
{
    start();
    playtoend();
    CompGroup& final = comp()->stage0.groups[14];
    ASSERT_NE(final.fixtures, nullptr);
    players({});
    const struct {
        int home, away, first;  // the champion is the first finalist
    } finals[] = {{1, 1, 1}, {0, 0, 1}, {2, 1, 1}, {1, 3, 0}};
    for (const auto& r : finals) {
        SCOPED_TRACE(std::to_string(r.home) + "-" + std::to_string(r.away));
        final.fixtures->homegoals = uint8_t(r.home);
        final.fixtures->awaygoals = uint8_t(r.away);
        open("feflow27");
        ASSERT_EQ(getbasescreen()->name, std::string("feflow27"));
        const int champion = r.first ? final.teams[0] : final.teams[1];
        EXPECT_EQ(gettreechampion(), champion);
        const std::string shown = labeltext("feflow27", "chmp");
        EXPECT_EQ(shown.substr(0, 4), fullname(champion).substr(0, 4)) << shown;
        EXPECT_EQ(reinterpret_cast<const LabelObject*>(object("feflow27", "chmp"))->colour, 6);
    }
}

TEST_F(Stages, APlayersChampionUnlocksTheFirstClassicOnce)
{
    start();
    playtoend();
    const CompGroup& final = comp()->stage0.groups[14];
    const int champion = final.fixtures->awaygoals > final.fixtures->homegoals ? final.teams[1] : final.teams[0];
    const struct {
        bool theirs;
        uint8_t before, after;
    } cases[] = {{true, 0, 1}, {true, 3, 3}, {false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        players({c.theirs ? champion : 9999});
        setoption(OPTIONS_CLASSICSUNLOCKED, c.before);
        open("feflow27");
        EXPECT_EQ(option(OPTIONS_CLASSICSUNLOCKED), c.after);
    }
    // The win's message waits on the main menu, past the closing movie.
    players({champion});
    setoption(OPTIONS_CLASSICSUNLOCKED, 0);
    open("feflow27");
    ASSERT_EQ(top(), "feflow27");
    press("frwd");
    EXPECT_STREQ(getmovieafterscreen(), "feflow06");
    EXPECT_EQ(getviewerscene(10)->active, 0);
    turns(3);
    ASSERT_EQ(top(), "feflow86");
    ASSERT_NE(getbasescreen(), nullptr);
    EXPECT_EQ(getbasescreen()->name, std::string("feflow06"));
    press("fe09");
    EXPECT_EQ(top(), "feflow06");
}

TEST_F(Stages, TheAwardsFollowEachOtherUnlessThePlayersReachedTheFinal)
{
    start();
    playtoend();
    const CompGroup& final = comp()->stage0.groups[14];
    // A team out in the round of sixteen.
    PairingSlot first[2];
    getpairing(0, 0, 0, 2, first);
    const int loser = first[0].goals > first[1].goals ? first[1].team : first[0].team;
    players({loser});
    open("feflow27");
    ASSERT_EQ(top(), "feflow86");
    EXPECT_EQ(getbasescreen()->name, std::string("feflow27"));
    EXPECT_STREQ(getinfotext(0), "Player of the tournament");
    EXPECT_NE(std::string(getinfotext(1)).find(" - "), std::string::npos);
    // The second waits while the first stands.
    turns(3);
    EXPECT_EQ(getawardstate(), 2);
    EXPECT_STREQ(getinfotext(0), "Player of the tournament");
    press("fe09");
    turn();
    ASSERT_EQ(top(), "feflow86");
    EXPECT_STREQ(getinfotext(0), "Fair play award");
    EXPECT_EQ(getinfotext(1), fullname(tourgetfairplayteam(comp())));
    press("fe09");
    turns(2);
    EXPECT_EQ(top(), "feflow27");
    EXPECT_EQ(getawardstate(), 0);

    // Leaving the tree between the two drops the second: a stage page runs
    // the same tick and shows nothing.
    open("feflow27");
    ASSERT_EQ(top(), "feflow86");
    EXPECT_EQ(getawardstate(), 2);
    open("feflow26");
    EXPECT_EQ(getawardstate(), 0);
    turns(3);
    EXPECT_EQ(top(), "feflow26");

    // A finalist of the players (the runner-up, so that no trophy message
    // waits on the main menu): no award at all.
    players({final.fixtures->awaygoals > final.fixtures->homegoals ? final.teams[0] : final.teams[1]});
    open("feflow27");
    turns(3);
    EXPECT_EQ(top(), "feflow27");
    EXPECT_EQ(getawardstate(), 0);
}

// ---- the table --------------------------------------------------------------------------------

TEST_F(Stages, TheGroupButtonsWrapAndThePlayersRowsStandOut)
{
    start();
    // No match yet: the players' team is in no group, the table opens on
    // the first group.
    open("feflow35");
    ASSERT_EQ(top(), "feflow35");
    EXPECT_EQ(gettableshowngroup(), 0);
    EXPECT_EQ(text("gpnm"), "GROUP A");
    const int inthird = gettablesnapshot(3, 2).team;
    players({inthird});
    const struct {
        const char* button;
        int group;
        const char* name;
    } steps[] = {{"nglt", 7, "GROUP H"}, {"ngrt", 0, "GROUP A"}, {"ngrt", 1, "GROUP B"}, {"ngrt", 2, "GROUP C"},
                 {"ngrt", 3, "GROUP D"}, {"nglt", 2, "GROUP C"}, {"nglt", 1, "GROUP B"}, {"nglt", 0, "GROUP A"},
                 {"nglt", 7, "GROUP H"}, {"ngrt", 0, "GROUP A"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " to " + s.name);
        press(s.button);
        EXPECT_EQ(gettableshowngroup(), s.group);
        EXPECT_EQ(text("gpnm"), s.name);
        const std::string first = fullname(gettablesnapshot(s.group, 0).team);
        EXPECT_EQ(text("ssn0")[0], std::toupper(static_cast<unsigned char>(first[0]))) << text("ssn0");
    }
    press("ngrt");
    press("ngrt");
    press("ngrt");
    ASSERT_EQ(gettableshowngroup(), 3);
    for (int r = 0; r < 4; r++) {
        char name[8];
        std::snprintf(name, sizeof name, "ssn%d", r);
        EXPECT_EQ(colour(name), r == 2 ? 1 : 0) << name;
    }
    // After a match the table opens on the players' group.
    play(1);
    getcompetitionview().lasthome = inthird;
    open("feflow35");
    EXPECT_EQ(gettableshowngroup(), 3);
    EXPECT_EQ(colour("ssn0") + colour("ssn1") + colour("ssn2") + colour("ssn3"), 1);
}

TEST_F(Stages, TheStagePictureIsChosenAtTheFirstEntry)
{
    start();
    const struct {
        bool first;
        int counter;
        const char* picture;
    } entries[] = {{true, 0, "stg1"}, {true, 17, "stg2"}, {false, 0, "stg2"}, {true, 33, "stg3"}, {true, 49, "stg1"}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.counter);
        if (e.first)
            cleartablefirstentry();
        comp()->fixturesprocessed = uint16_t(e.counter);
        comp()->paused = 1;  // the competition stands still while the table is entered
        open("feflow35");
        EXPECT_EQ(getstagepictureid(), makefourcc(e.picture));
    }
}

TEST_F(Stages, AKnockOutVisitWithoutAPendingTableKeepsTheSnapshot)
{
    start();
    play(GROUPFIXTURES - 4);
    open("feflow35");
    const TableRow before = gettablesnapshot(0, 0);
    const std::string shown = text("ssp0");
    play(GROUPFIXTURES + 2);
    ASSERT_EQ(comp()->phasekind, 2);
    ASSERT_EQ(comp()->paused, 0u);
    open("feflow35");
    EXPECT_EQ(gettablesnapshot(0, 0).team, before.team);
    EXPECT_EQ(gettablesnapshot(0, 0).played, before.played);
    EXPECT_EQ(text("ssp0"), shown);
    // A pending table is taken afresh, and no longer pending.
    comp()->paused = 1;
    open("feflow35");
    EXPECT_EQ(comp()->paused, 0u);
    TableRow now{};
    ASSERT_TRUE(gettablerow(0, 0, &now));
    EXPECT_EQ(gettablesnapshot(0, 0).team, now.team);
    // Forward goes through the movie to the first stage page.
    press("frwd");
    EXPECT_STREQ(getmovieafterscreen(), "feflow24");
}

TEST_F(Stages, ForwardFromTheGroupTableLeadsToTheHubOrTheTree)
{
    start();
    open("feflow35");
    press("frwd");
    EXPECT_EQ(top(), "feflow20");
    comp()->finished = 1;
    comp()->paused = 1;
    open("feflow35");
    press("frwd");
    EXPECT_EQ(comp()->paused, 0u);
    ASSERT_NE(getbasescreen(), nullptr);
    EXPECT_EQ(getbasescreen()->name, std::string("feflow27"));
}

// The players' team wins its three group matches as a player plays them:
// the hub's forward, the pre-match screen, the result, the table. The group
// phase ends while the table opens after the last one (the other groups'
// last fixtures come after it), and the table opens the knock-out phase
// then: the round of sixteen's fixture of the players is the next, never a
// group fixture decided by the computer.
TEST_F(Stages, TheTableThatEndsTheGroupPhaseOpensTheKnockOut)
{
    startwithfirstteam();
    int mine = 0;
    for (int match = 0; match < 3; match++) {
        SCOPED_TRACE(match);
        ASSERT_EQ(top(), "feflow20");
        press("frwd");
        ASSERT_EQ(top(), "feflow13");
        const int home = getteamid(getleftindex()), away = getteamid(getrightindex());
        const bool athome = ishumanteam(home) != 0;
        mine = athome ? home : away;
        runstate = RUNSTATE_STAY;
        press("fe08");
        for (int i = 0; i < 10 && top() != "feflow84"; i++)
            turn();
        ASSERT_EQ(top(), "feflow84");
        runstate = RUNSTATE_STAY;
        finishmatch();
        setplayedmatchfortests(athome ? 3 : 0, athome ? 0 : 3, athome ? 0 : 1, 0, 3);
        setreturnreason(5);
        reenterfrontend();
        turn();
        ASSERT_EQ(top(), "feflow35");
        if (match < 2)
            press("frwd");
    }
    EXPECT_EQ(comp()->phasekind, 2);
    EXPECT_EQ(comp()->paused, 0u) << "the table left the knock-out phase unopened";
    const Fixture* next = tourcurrentfixture(comp(), nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(getroundkind(), ROUND_SIXTEEN);
    EXPECT_TRUE(next->hometeam == mine || next->awayteam == mine) << next->hometeam << " v " << next->awayteam;
    EXPECT_EQ(next->played, 0);
}

// The summary's standings line by the games played: the team's row, its
// last result, whether it is through, what a loss or a draw would do.
TEST_F(Stages, TheTableSummaryChoosesItsRange)
{
    start();
    play(32);  // two of three group rounds
    CompGroup& g = comp()->stage0.groups[0];
    const int team = g.rows[0].team;
    const int other = g.rows[1].team;
    const int index = [&] {
        int i = 0;
        tourfindteam(&comp()->stage0, team, &i);
        return i;
    }();
    struct Case {
        int played, position;
        int won, lost, drawn;  // the last result: own > other, < or ==
        bool through, complete;
        int points[4];         // the group's rows as they stand
        int range;
    };
    const Case cases[] = {
        {1, 0, 1, 0, 0, false, false, {3, 0, 0, 0}, 5},
        {1, 0, 0, 1, 0, false, false, {0, 3, 0, 0}, 11},
        {1, 0, 0, 0, 1, false, false, {1, 1, 0, 0}, 8},
        {2, 0, 0, 1, 0, true, false, {3, 3, 3, 0}, 14},
        {2, 0, 1, 0, 0, false, false, {6, 1, 1, 1}, 13},
        {2, 0, 1, 0, 0, false, false, {4, 3, 1, 1}, 4},
        {2, 0, 0, 1, 0, false, false, {4, 3, 1, 1}, 10},
        {2, 0, 0, 0, 1, false, false, {4, 3, 1, 1}, 7},
        {2, 0, 1, 0, 0, false, false, {0, 6, 6, 6}, 6},
        {2, 0, 0, 1, 0, false, false, {0, 6, 6, 6}, 12},
        {2, 0, 0, 0, 1, false, false, {0, 6, 6, 6}, 9},
        {3, 0, 1, 0, 0, false, true, {9, 3, 3, 3}, 15},
        {3, 1, 1, 0, 0, false, true, {9, 3, 3, 3}, 16},
        {3, 0, 0, 0, 1, true, false, {5, 3, 3, 3}, 17},
        {3, 0, 1, 0, 0, false, false, {5, 3, 3, 3}, 4},
        {3, 1, 0, 1, 0, false, false, {5, 3, 3, 3}, 10},
        {3, 0, 0, 0, 1, false, false, {5, 3, 3, 3}, 30},
        {3, 2, 1, 0, 0, false, false, {5, 3, 3, 3}, 17},
        {3, 3, 1, 0, 0, false, false, {5, 3, 3, 3}, 18},
        {0, 0, 0, 0, 1, false, false, {0, 0, 0, 0}, -1},
    };
    const CompGroup kept = g;
    for (const Case& c : cases) {
        SCOPED_TRACE("played " + std::to_string(c.played) + " range " + std::to_string(c.range));
        g = kept;
        std::swap(g.rows[0], g.rows[c.position]);
        for (int r = 0; r < 4; r++)
            g.rows[r].points = uint8_t(c.points[r == c.position ? 0 : r == 0 ? c.position : r]);
        g.rows[c.position].played = uint8_t(c.played);
        g.fixturesplayed = c.complete ? g.fixturecount : uint16_t(g.fixturecount - 1);
        comp()->stage0.eliminated[index] = c.through ? 1 : 0;
        CompetitionView& v = getcompetitionview();
        v.lasthome = team;
        v.lastaway = other;
        v.lasthomegoals = c.won ? 2 : c.lost ? 0 : 1;
        v.lastawaygoals = c.won ? 0 : c.lost ? 2 : 1;
        takesnapshot();
        speaktablesummary();
        EXPECT_EQ(gettablesummaryrange(), c.range);
    }
    g = kept;
    comp()->stage0.eliminated[index] = 0;
}


// ---- statistics -------------------------------------------------------------------------------

TEST_F(Stages, TheScorersPageListsOnlyScorers)
{
    start();
    open("feflow20");
    press("stsc");
    ASSERT_EQ(top(), "feflow82");
    // No goals yet: no rows, nothing to scroll.
    EXPECT_EQ(getstatsview().rowcount, 0);
    EXPECT_TRUE(hidden("t000"));
    EXPECT_EQ(getscrollbarmax(object("sbar")), 0);
    EXPECT_EQ(text("0000"), "GOALS");
    // One match: a few scorers, all on the first page, nothing to scroll.
    play(1);
    open("feflow82");
    EXPECT_LE(getstatsview().rowcount, 9);
    EXPECT_EQ(getscrollbarmax(object("sbar")), 0);
    play(16);
    open("feflow82");
    const StatsView v = getstatsview();
    ASSERT_EQ(v.listkind, 0);
    ASSERT_GT(v.rowcount, 0);
    PlayerStats st;
    for (int i = 0; i < v.rowcount; i++) {
        ASSERT_TRUE(getlistedplayerstats(i, &st));
        EXPECT_GT(st.goals, 0) << i;
    }
    // The first that is not listed has scored nothing.
    if (getlistedplayerstats(v.rowcount, &st)) {
        EXPECT_EQ(st.goals, 0);
    }
    char name[8];
    for (int i = 0; i < 9; i++) {
        std::snprintf(name, sizeof name, "t%03d", i);
        EXPECT_EQ(hidden(name), i >= v.rowcount) << name;
    }
    EXPECT_EQ(getscrollbarmax(object("sbar")), v.rowcount > 9 ? v.rowcount - 9 : 0);
}

TEST_F(Stages, ThePageAndModeButtonsKeepEachOther)
{
    start();
    play(8);
    open("feflow82");
    const struct {
        const char* button;
        int page, mode, kind;
    } steps[] = {{"mbt1", 0, 1, 2}, {"b001", 1, 1, 3}, {"mbt2", 1, 2, 5}, {"b000", 0, 2, 4},
                 {"mbt0", 0, 0, 0}, {"b000", 1, 0, 1}, {"mbt1", 1, 1, 3}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button);
        press(s.button);
        const StatsView v = getstatsview();
        EXPECT_EQ(v.page, s.page);
        EXPECT_EQ(v.mode, s.mode);
        EXPECT_EQ(v.listkind, s.kind);
        EXPECT_EQ(hidden("0001"), s.mode != 2);
        EXPECT_EQ(text("0000"), s.page ? "CARDS" : "GOALS");
    }
    // The 32 teams: more than nine rows scroll; scrolling keeps the list.
    ASSERT_EQ(getstatsview().rowcount, 32);
    LayoutObject* bar = object("sbar");
    EXPECT_EQ(getscrollbarmax(bar), 23);
    TeamSummary sixth;
    ASSERT_TRUE(getteamsummary(5, &sixth));
    setscrollbarpos(bar, 5);
    sendfemessage(topscreen(), makefourcc("scrl"), bar);
    turn();
    EXPECT_EQ(getstatsview().firstrow, 5);
    EXPECT_EQ(getstatsview().listkind, 3);
    const auto* row = reinterpret_cast<const PictureObject*>(object("t000"));
    ASSERT_GT(row->count, 0u);
    PictureTextItem first;
    std::memcpy(&first, row->items[0], sizeof first);
    EXPECT_STREQ(first.text, sixth.name);
}

TEST_F(Stages, TheTeamArrowsSkipTeamsNotTakingPart)
{
    start();
    loadfriendlyteams();
    std::vector<int> taking;
    const uint16_t* ids = nullptr;
    const int n = tourteamlist(&ids);
    for (int i = 0; i < FRIENDLY_TEAMS; i++)
        for (int k = 0; k < n && k < 32; k++)
            if (ids[k] == getteamid(i))
                taking.push_back(i);
    ASSERT_GE(taking.size(), 2u);
    const int first = taking.front(), last = taking.back();
    const int firstteam = getteamid(first), lastteam = getteamid(last), secondteam = getteamid(taking[1]);
    setstatsteam(firstteam);
    open("feflow82");
    EXPECT_EQ(getstatsview().teamindex, first);
    press("mbt2");
    press("b002");
    EXPECT_EQ(getstatsview().team, lastteam);
    EXPECT_EQ(getstatsview().teamindex, last);
    EXPECT_EQ(getstatsview().listkind, 4);
    press("b003");
    EXPECT_EQ(getstatsview().team, firstteam);
    press("b003");
    EXPECT_EQ(getstatsview().team, secondteam);
    // No team of the forty takes part: one turn, and the team stays.
    Competition none{};
    tourgetallteams(&none);
    press("b003");
    EXPECT_EQ(getstatsview().team, secondteam);
    EXPECT_EQ(getstatsview().teamindex, taking[1]);
    tourgetallteams(comp());
    // A team outside the forty leaves the index where it was.
    setstatsteam(9999);
    open("feflow82");
    EXPECT_EQ(getstatsview().teamindex, taking[1]);
}

TEST_F(Stages, StatisticsReturnToTheirScreenAndAskForIt)
{
    start();
    open("feflow35");
    ScreenRecord* table = topscreen();
    std::vector<int> tourlist;
    for (int i = 0; i < getteamcount(); i++)
        tourlist.push_back(getteamid(i));
    press("stsc");
    ASSERT_EQ(top(), "feflow82");
    EXPECT_STREQ(getstatsview().returnscreen, "feflow35");
    EXPECT_STREQ(getstatsview().background, "0000.fsh");
    EXPECT_EQ(getteamcount(), FRIENDLY_TEAMS);  // the friendly list while it stands
    press("quit");
    ASSERT_EQ(top(), "feflow37");
    EXPECT_EQ(getconfirmrequest().owner, table);
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_QUIT);
    gotoscreen(nullptr);
    turn();
    ASSERT_EQ(top(), "feflow82");
    press("frwd");
    EXPECT_EQ(top(), "feflow35");
    std::vector<int> back;
    for (int i = 0; i < getteamcount(); i++)
        back.push_back(getteamid(i));
    EXPECT_EQ(back, tourlist);
    // In the knock-out phase the background follows the stage's page.
    play(GROUPFIXTURES + 8);
    const struct {
        int code;
        const char* picture;
    } pages[] = {{43, "0002.fsh"}, {44, "0002.fsh"}, {45, "0001.fsh"}, {46, "0004.fsh"}, {47, "0003.fsh"}};
    CompGroup& current = comp()->stage0.groups[comp()->stage0.currentgroup];
    const uint8_t kept = current.tielevel;
    for (const auto& p : pages) {
        current.tielevel = uint8_t(p.code);
        setstatsreturnscreen("feflow20");
        EXPECT_STREQ(getstatsview().background, p.picture) << p.code;
    }
    setstatsreturnscreen("feflow35");
    EXPECT_STREQ(getstatsview().background, "0000.fsh");
    current.tielevel = kept;
}

// ---- back from a match ------------------------------------------------------------------------

// A tournament set up through the screens, its first players' fixture
// prepared by the pre-match screen, the match's end stood in by
// its score and the players' records, then the front end entered again as
// after a tournament match.
TEST_F(Stages, BackFromAMatchTheTableTheHubAndTheScorers)
{
    startwithfirstteam();
    ASSERT_EQ(top(), "feflow20");
    press("frwd");
    ASSERT_EQ(top(), "feflow13");
    EXPECT_EQ(getreturnreason(), 5);
    EXPECT_STREQ(getnextscreen(), "feflow84");
    const int home = getteamid(getleftindex()), away = getteamid(getrightindex());
    const bool athome = ishumanteam(home) != 0;
    const int mine = athome ? home : away;
    ASSERT_TRUE(ishumanteam(mine));
    // On through the movie to the pre-match screen, which prepares the
    // fixture and asks for the match.
    runstate = RUNSTATE_STAY;
    press("fe08");
    for (int i = 0; i < 10 && top() != "feflow84"; i++)
        turn();
    ASSERT_EQ(top(), "feflow84");
    EXPECT_EQ(runstate, RUNSTATE_MATCH);
    EXPECT_EQ(getcompetitionview().lasthome, home);
    EXPECT_EQ(getcompetitionview().lastaway, away);
    EXPECT_NE(text("tmlt"), "");
    EXPECT_NE(text("rp00"), "");
    EXPECT_TRUE(hidden("ffff"));
    runstate = RUNSTATE_STAY;
    const int side = athome ? 0 : 1;
    const int scorer = tourgetsetup(side)->players[0]->id;
    finishmatch();
    // 3-1 to the players, their first player scoring twice.
    setplayedmatchfortests(athome ? 3 : 1, athome ? 1 : 3, side, 0, 2);
    setreturnreason(5);
    reenterfrontend();
    turn();
    ASSERT_EQ(top(), "feflow35");
    EXPECT_EQ(gettableshowngroup(), findteamgroup(mine));
    int row = -1;
    char name[8];
    for (int r = 0; r < 4; r++) {
        std::snprintf(name, sizeof name, "ssn%d", r);
        if (colour(name) == 1)
            row = r;
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ(gettablesnapshot(gettableshowngroup(), row).team, mine);
    std::snprintf(name, sizeof name, "ssp%d", row);
    EXPECT_EQ(text(name), "1");
    std::snprintf(name, sizeof name, "ssf%d", row);
    EXPECT_EQ(text(name), "3");
    std::snprintf(name, sizeof name, "ssa%d", row);
    EXPECT_EQ(text(name), "1");
    std::snprintf(name, sizeof name, "sst%d", row);
    EXPECT_EQ(text(name), "3");

    // Forward: the hub, its ticker on the players' next fixture.
    press("frwd");
    ASSERT_EQ(top(), "feflow20");
    const Fixture* next = tourcurrentfixture(comp(), nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(ishumanteam(next->hometeam) || ishumanteam(next->awayteam));
    EXPECT_FALSE(next->hometeam == home && next->awayteam == away);
    TeamInfo team;
    ASSERT_TRUE(dbgetteam(&team, next->awayteam));
    auto upper = [](const char* field, size_t size) {
        std::string s(field, strnlen(field, size));
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const auto* ticker = reinterpret_cast<const TickerObject*>(object("gggg"));
    ASSERT_NE(ticker, nullptr);
    const std::string flash = ticker->flashtext;
    EXPECT_TRUE(flash.find(upper(team.fullname, sizeof team.fullname)) != std::string::npos ||
                flash.find(upper(team.medname, sizeof team.medname)) != std::string::npos)
        << flash;

    // The statistics list the scorer.
    press("stsc");
    ASSERT_EQ(top(), "feflow82");
    EXPECT_EQ(getstatsview().team, mine);
    const StatsView v = getstatsview();
    ASSERT_GE(v.rowcount, 1);
    bool listed = false;
    for (int i = 0; i < v.rowcount; i++) {
        PlayerStats st;
        ASSERT_TRUE(getlistedplayerstats(i, &st));
        listed = listed || (st.id == scorer && st.goals == 2);
    }
    EXPECT_TRUE(listed);
    EXPECT_FALSE(hidden("t000"));
}

// ---- practice and shoot-out set-ups ----------------------------------------------------------

struct SetUps : screenrig::Rig {
    void SetUp() override
    {
        privateuser = true;
        edition = getinstallsku();
        Rig::SetUp();
        clearconfirmrequest();
    }
    void TearDown() override
    {
        useedition(edition);
        Rig::TearDown();
    }
    std::string uppername(int id) const
    {
        TeamInfo team;
        if (!dbgetteam(&team, id))
            return "?";
        std::string s(team.fullname, strnlen(team.fullname, sizeof team.fullname));
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    int edition = 0;
};

TEST_F(SetUps, TheFirstPracticeVisitTakesTheEditionsTeam)
{
    const struct {
        int edition, team;
    } editions[] = {{1, 815}, {0, 69}, {5, 47}, {9, 69}};
    for (const auto& e : editions) {
        SCOPED_TRACE(e.edition);
        useedition(e.edition);
        gotoscreen("feflow06");
        turn();
        press("fe32");
        ASSERT_EQ(top(), "feflow32");
        EXPECT_EQ(getteamid(getleftindex()), e.team);
        EXPECT_EQ(getrightindex(), getleftindex());
        EXPECT_EQ(getreturnreason(), 2);
    }
    // A later visit keeps the team chosen since; the main menu forgets it.
    useedition(1);
    gotoscreen("feflow06");
    turn();
    press("fe32");
    press("ltrb");
    const int chosen = getleftindex();
    ASSERT_NE(getteamid(chosen), 815);
    EXPECT_EQ(text("ltnm").substr(0, 3), uppername(getteamid(chosen)).substr(0, 3));
    press("fe50");
    ASSERT_EQ(top(), "feflow50");
    EXPECT_STREQ(getnextscreen(), "feflow51");
    gotoscreen("feflow32");
    turn();
    EXPECT_EQ(getleftindex(), chosen);
    EXPECT_EQ(getrightindex(), chosen);
    press("fe06");
    EXPECT_EQ(top(), "feflow06");  // without a question
    EXPECT_EQ(getconfirmrequest().yescode, 0);
    press("fe32");
    EXPECT_EQ(getteamid(getleftindex()), 815);
}

TEST_F(SetUps, ThePracticeArrowsWrapAndMoveBothIndexes)
{
    gotoscreen("feflow32");
    turn();
    setleftindex(0);
    setrightindex(0);
    press("ltlb");
    EXPECT_EQ(getleftindex(), getteamcount() - 1);
    EXPECT_EQ(getrightindex(), getteamcount() - 1);
    press("ltrb");
    EXPECT_EQ(getleftindex(), 0);
    EXPECT_EQ(getrightindex(), 0);
    // The areas beside the flag press the arrows.
    press("ltlr");
    turns(3);
    EXPECT_EQ(getleftindex(), 1);
    EXPECT_EQ(getrightindex(), 1);
    // The history screen shows the team the screen shows.
    press("fe28");
    EXPECT_EQ(top(), "feflow28");
    EXPECT_EQ(gethistoryteam(), getteamid(1));
}

TEST_F(SetUps, TheShootOutTeamsKeepTheirOwnWaysBack)
{
    const struct {
        const char* button;
        const char* opens;
    } ways[] = {{"fe15", "feflow15"}, {"fe89", "feflow89"}, {"fe87", "feflow87"}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.button);
        gotoscreen("feflow06");
        turn();
        press("fe33");
        ASSERT_EQ(top(), "feflow33");
        EXPECT_EQ(getreturnreason(), 3);
        press(w.button);
        EXPECT_EQ(top(), w.opens);
    }
    EXPECT_STREQ(getoptionsreturnscreen(), "feflow33");
    EXPECT_STREQ(getteamreturnscreen(), "feflow33");
    EXPECT_STREQ(getnextscreen(), "feflow83");
    // The options go back to the shoot-out, not to the friendly.
    gotoscreen("feflow33");
    turn();
    press("fe15");
    ASSERT_EQ(top(), "feflow15");
    gotoscreen(getoptionsreturnscreen());
    turn();
    EXPECT_EQ(top(), "feflow33");
}

#endif

}  // namespace
