// The history pages, the schedule, the credits and the cheats in process
// through the screen rig, over the data set's layouts, knowledge files and
// database.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/festrings.h"
#include "fe/engine/fmttext.h"
#include "fe/engine/screens.h"
#include "fe/objects/label.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/toggle.h"
#include "fe/options.h"
#include "fe/screens/cheats.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/credits.h"
#include "fe/screens/histfiles.h"
#include "fe/screens/historyscreens.h"
#include "fe/screens/schedule.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "lib/core/bytes.h"
#include "lib/gfx/text.h"
#include "match/matchstate.h"
#include "present/figures.h"
#include "screenrig.h"

namespace historyscreentest {

#ifdef VAROVM_GAME_DIR

constexpr int32_t SCROLL = 0x7363726C;   // 'scrl'

// The runs of each line of a formatted text block, joined by "|".
std::vector<std::string> blocklines(const uint8_t* block)
{
    // A null block gives an empty list, so callers that index a line must know the text was built.
    std::vector<std::string> out;
    if (!block)
        return out;
    const uint8_t* p = block;
    // The block opens with a 16-bit line count. Each line then has one byte that is skipped here,
    // a run count and its runs.
    const uint32_t lines = fmtread16(&p);
    for (uint32_t i = 0; i < lines; i++) {
        fmtreadbyte(&p);
        const uint32_t runs = fmtreadbyte(&p);
        std::string line;
        for (uint32_t r = 0; r < runs; r++) {
            // Five bytes stand before each run's length and are not needed for the text. The text
            // itself has no terminator, so it is taken by length and the pointer moved past it.
            p += 5;
            const uint32_t n = fmtreadbyte(&p);
            line += (r ? "|" : "") + std::string(reinterpret_cast<const char*>(p), n);
            p += n;
        }
        out.push_back(line);
    }
    return out;
}

// Runs the screens through the rig and puts back what these tests change outside it: the two cheat
// options, the match option flags, the big heads and the competition with its view.
struct History : screenrig::Rig {
    uint8_t saved93 = 0, saved94 = 0;
    uint32_t savedflags = 0;
    void SetUp() override
    {
        Rig::SetUp();
        saved93 = option(OPT_CHEATSUNLOCKED);
        saved94 = option(OPT_CHEATSENABLED);
        savedflags = matchstate.optionflags;
    }
    void TearDown() override
    {
        setoption(OPT_CHEATSUNLOCKED, saved93);
        setoption(OPT_CHEATSENABLED, saved94);
        matchstate.optionflags = savedflags;
        setbigheads(0);
        // The view is cleared before the competition is zeroed, since the schedule tests point it
        // at that competition and its first stage.
        clearcompetitionview();
        getcompetitionview().playercount = 0;
        std::memset(getcompetition(), 0, sizeof(Competition));
        Rig::TearDown();
    }
    void open(const char* screen)
    {
        gotoscreen(screen);
        turns(2);
        // An assertion in a helper leaves the helper and not the test, so a test goes on after a
        // screen that failed to open.
        ASSERT_EQ(top(), screen);
    }
    // The position is set first and the scroll message sent after it, so that the screen works
    // from the new position; the turn then lets it run.
    void scrollto(int position)
    {
        LayoutObject* bar = object("sbar");
        setscrollbarpos(bar, position);
        sendfemessage(topscreen(), SCROLL, bar);
        turn();
    }
    // The opponent names as the rows show them, from top to bottom, with an empty string for a
    // blank row.
    std::vector<std::string> opponents()
    {
        std::vector<std::string> out;
        for (int r = 0; r < HISTORY_ROWS; r++)
            out.push_back(text(("top" + std::to_string(r)).c_str()));
        return out;
    }
    // The rows show names in capitals, so an expected name goes through the same name choice and
    // the same conversion before it is compared.
    std::string upper(int team)
    {
        char out[128];
        uppercasetext(historyteamname(team), out);
        return out;
    }
};

TEST_F(History, FromTheMainMenuThroughTheTeamsHistory)
{
    press("fe07");
    ASSERT_EQ(top(), "feflow07");
    press("fe28");
    ASSERT_EQ(top(), "feflow28");
    const int team = gethistoryteam();
    // With no team chosen yet, the history opens on the team selected on the left side.
    EXPECT_EQ(team, getteamid(getleftindex()));
    EXPECT_FALSE(text("tmnm").empty());
    press("fe31");
    ASSERT_EQ(top(), "feflow31");
    const auto* box = reinterpret_cast<const FmtTextBox*>(object("mtex"));
    // Asserted before the height is asked for, so a page without text stops the test here.
    ASSERT_NE(box->block, nullptr);
    EXPECT_GT(getfmttotalheight(object("mtex")), 0);
    press("fe29");
    ASSERT_EQ(top(), "feflow29");
    EXPECT_FALSE(text("top0").empty());
    EXPECT_FALSE(text("tpl0").empty());
    press("fe06");
    EXPECT_EQ(top(), "feflow06");
}

TEST_F(History, TheHistoryTeamIsNeverARowOfItsOwnResults)
{
    // At index 0 of the file the rows start at index 1.
    const int first = findteamindex(26);
    // The setter takes a team's index in the database list, while gethistoryteam returns its id;
    // the two must not be mixed.
    sethistoryteam(first);
    open("feflow29");
    ASSERT_EQ(gethistoryresults().teamindex, 0);
    EXPECT_EQ(gethistoryresults().firstindex, 1);
    // The top, a middle and a far position, since the skipped row has to hold wherever the window
    // stands.
    for (int position : {0, 5, 31}) {
        scrollto(position);
        for (const std::string& name : opponents())
            EXPECT_NE(name, upper(26)) << position;
    }
    // The team inside the window is skipped, and the last row goes blank
    // rather than reading past the file's last team.
    const int count = gethistoryresults().count;
    ASSERT_EQ(count, 40);
    int n;
    const uint8_t* keys;
    // The file is loaded again here to learn which team stands at index 35. The key is read out
    // before the block is freed.
    void* file = loadresultsfile(RESULTS_TOURNAMENT, &n, &keys);
    ASSERT_EQ(n, count);
    const int team35 = int(readle16(keys + 2 * 35));
    freeresultsfile(file);
    sethistoryteam(findteamindex(team35));
    open("feflow30");
    ASSERT_EQ(gethistoryresults().teamindex, 35);
    // At the bottom the window reaches index 39, the last of 40 teams, and takes in index 35.
    // Leaving that team out gives eight names for rows 0 to 7, and row 8 has no team left to show.
    scrollto(HISTORY_SCROLLMAX);
    const auto rows = opponents();
    // Counts matches over all rows, as the team could turn up in any of them.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), upper(team35)), 0);
    EXPECT_FALSE(rows[7].empty());
    EXPECT_TRUE(rows[8].empty());
    // The blank row must lose its figures as well as its name.
    EXPECT_TRUE(text("tlo8").empty());
    // A team the file does not hold shows blank rows.
    sethistoryteam(count + 5);
    open("feflow29");
    for (const std::string& name : opponents())
        EXPECT_TRUE(name.empty());
}

TEST_F(History, TheTeamArrowsAndTheItemsGoRound)
{
    // Starts on the last team, so one press of the right arrow has to wrap to index 0 and one
    // press of the left arrow has to wrap back.
    sethistoryteam(getteamcount() - 1);
    open("feflow28");
    const std::string last = text("tmnm");
    press("ltrb");
    EXPECT_EQ(gethistoryteam(), getteamid(0));
    EXPECT_NE(text("tmnm"), last);
    press("ltlb");
    EXPECT_EQ(gethistoryteam(), getteamid(getteamcount() - 1));

    press("fe34");
    ASSERT_EQ(top(), "feflow34");
    EXPECT_EQ(gethistoryitem(), 0);
    // From item 0 the previous button wraps to the last item, 2, and the next button below wraps
    // from 2 to 0.
    press("trpb");
    EXPECT_EQ(gethistoryitem(), 2);   // the data set's teams have three items
    const auto* box = reinterpret_cast<const FmtTextBox*>(object("mttr"));
    const auto shown = blocklines(box->block);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find("Home ground"), std::string::npos);
    press("trnb");
    EXPECT_EQ(gethistoryitem(), 0);
}

TEST_F(History, AWideNameIsShownByItsMediumName)
{
    // Text width depends on the current font, so the test measures in font 2 to reach the same
    // decision as historyteamname.
    setfefont(2);
    int wide = 0, narrow = 0;
    for (int i = 0; i < getteamcount(); i++) {
        TeamInfo t{};
        ASSERT_TRUE(dbgetteam(&t, getteamid(i)));
        // The name fields are fixed arrays that a long name may fill without a terminator, so
        // their length is bounded by the array size.
        const std::string full(t.fullname, strnlen(t.fullname, sizeof t.fullname));
        const std::string medium(t.medname, strnlen(t.medname, sizeof t.medname));
        // A name exactly as wide as the column already counts as too wide.
        const bool over = textpixels(full.c_str()) >= HISTORY_NAMEWIDTH;
        EXPECT_EQ(historyteamname(t.id), over ? medium : full) << full;
        (over ? wide : narrow)++;
    }
    // Both kinds of name must occur in the data, or one half of the rule would pass untested.
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, 0);
}

// ---- the schedule -------------------------------------------------------------------------------

struct Schedule : History {
    CompSaveBlock block{};
    // Starts a tournament with the first database team as the human side and points the
    // competition view at its first stage, which is where the schedule functions look. Call it
    // before anything that builds or opens the schedule.
    void start(int humans = 1)
    {
        uint32_t words[6];
        const int human = getteamid(0);
        tournewtournament(getcompetition(), &block, 7, &human, humans, words);
        CompetitionView& v = getcompetitionview();
        v.competition = getcompetition();
        v.stage = &getcompetition()->stage0;
        v.playercount = 1;
        v.playerteams[0] = human;
    }
    // On by one fixture; a tournament whose human team went out in the
    // groups is played out, as the front end does.
    void step()
    {
        Competition* c = getcompetition();
        // Cleared on every step, so a pause left by the last one does not carry over.
        c->paused = 0;
        CompGroup* g;
        const Fixture* f = tourcurrentfixture(c, &g);
        // A human fixture still to be played is simulated, as nobody is there to play it; anything
        // else moves on through touradvance.
        if (f && f->human && !f->played)
            toursimulatecurrent(c);
        else
            touradvance(c);
        // A tournament that has finished while the phase counter is still 1 is started again,
        // once. The flag stops a second restart, and a test that wants the early end sets it
        // beforehand.
        if (c->finished && c->stage0.phasecounter == 1 && !resumed) {
            resumed = true;
            tourstart(c);
        }
    }
    bool resumed = false;
    // The calendar entry of a knock-out code.
    int gameofcode(int code)
    {
        // Looks for the calendar entry whose calpending holds the code and gives -1 when there is
        // none, so callers check the result before using it as an index.
        for (int j = 0; j < SCHEDULE_GAMES; j++)
            if (getcompetition()->calendar[j].calpending == code)
                return j;
        return -1;
    }
};

TEST_F(Schedule, KnockOutGamesShowPlacesUntilTheGroupsDecide)
{
    start();
    const int first = gameofcode(1);
    ASSERT_GE(first, 0);
    buildschedule();
    EXPECT_EQ(getschedulegames()[first].kind, SCHEDULE_KNOCKOUT);
    // Team 0 stands for a place not yet decided; the text then shows a placeholder in its stead.
    EXPECT_EQ(getschedulegames()[first].hometeam, 0);
    // Looks for a line that begins with the prefix. Runs are joined by a bar, so "1A|-|" is a line
    // whose home side is still the placeholder for first in group A.
    auto startswith = [](const char* prefix) {
        for (const std::string& line : blocklines(getscheduletext()))
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(startswith("1A|-|"));
    // Group A complete, B not yet: A's winner against B's place.
    CompGroup* groups = getcompetition()->stage0.groups;
    // Marks the group complete by its counters alone, without playing a game; the places then come
    // from the table as it stands.
    groups[0].fixturesplayed = groups[0].fixturecount;
    buildschedule();
    EXPECT_NE(getschedulegames()[first].hometeam, 0);
    EXPECT_EQ(getschedulegames()[first].awayteam, 0);
    EXPECT_FALSE(startswith("1A|-|"));
    // Both complete: the winner of A against the runner-up of B.
    groups[1].fixturesplayed = groups[1].fixturecount;
    buildschedule();
    TableRow a, b;
    // Rows count from 0, so (0, 0) is the winner of group A and (1, 1) the runner-up of group B.
    ASSERT_TRUE(gettablerow(0, 0, &a));
    ASSERT_TRUE(gettablerow(1, 1, &b));
    EXPECT_EQ(getschedulegames()[first].hometeam, a.team);
    EXPECT_EQ(getschedulegames()[first].awayteam, b.team);
    EXPECT_FALSE(startswith("1A|-|"));
    // The places of codes 2 and 6 are the bracket's (below), and their
    // placeholders say the same.
    EXPECT_STREQ(scheduleplaceholder(2, 0), "1D");
    EXPECT_STREQ(scheduleplaceholder(2, 1), "2C");
    EXPECT_STREQ(scheduleplaceholder(6, 0), "1C");
    EXPECT_STREQ(scheduleplaceholder(6, 1), "2D");
    // Beyond the first eight codes the example is a bare number, not a place and group letter.
    EXPECT_STREQ(scheduleplaceholder(9, 1), "4");
}

// The places the schedule resolves codes 1..8 to are the teams the bracket
// puts into those games: the group phase's qualifiers, by group and place,
// meet as the knock-out calendar has them.
TEST_F(Schedule, ThePlacesAreTheBracketsPairings)
{
    bool checked = false;
    // A human team may go out in the groups, which leaves no bracket to compare, so up to twelve
    // teams are tried until one try has checked a tie.
    for (int human = 0; human < 12 && !checked; human++) {
        std::memset(getcompetition(), 0, sizeof(Competition));
        uint32_t words[6];
        const int team = getteamid(human);
        tournewtournament(getcompetition(), &block, 7 + human, &team, 1, words);
        getcompetitionview().competition = getcompetition();
        getcompetitionview().stage = &getcompetition()->stage0;
        // The codes are copied before any play, so the later checks do not rely on calpending
        // keeping its first value.
        int codeat[SCHEDULE_GAMES];
        for (int j = 0; j < SCHEDULE_GAMES; j++)
            codeat[j] = getcompetition()->calendar[j].calpending;
        resumed = true;   // a human team out in the groups ends the try
        // Plays until the format leaves 1, the group phase, or the tournament ends. The bound of
        // 400 steps keeps a stuck competition from hanging the test.
        for (int i = 0; i < 400 && getcompetitionformat() == 1 && !getcompetition()->finished; i++)
            step();
        // A reference to the live competition, so the steps taken below show through it.
        const Competition& c = *getcompetition();
        if (getcompetitionformat() != 2 || c.finished)
            continue;
        // Finds the team that qualified from a group in a given place. Places count from 1 and the
        // stored position from 0, so place 2 matches position 1. A result of 0 means no such
        // qualifier.
        auto qualified = [&c](int group, int place) {
            for (int q = 0; q < c.stage0.qualifiercount && q < COMP_QUALIFIERS; q++)
                if (c.stage0.qualifiers[q].sourcegroup == group && c.stage0.qualifiers[q].position == place - 1)
                    return int(c.stage0.qualifiers[q].team);
            return 0;
        };
        // Each calendar index goes with a set of two teams, as which side plays at home is not
        // part of the comparison.
        std::vector<std::pair<int, std::set<int>>> wanted;
        for (int j = 0; j < SCHEDULE_GAMES; j++) {
            if (codeat[j] < 1 || codeat[j] > 8)
                continue;
            int g0, p0, g1, p1;
            ASSERT_TRUE(scheduleresolution(codeat[j], 0, &g0, &p0));
            ASSERT_TRUE(scheduleresolution(codeat[j], 1, &g1, &p1));
            wanted.push_back({j, {qualified(g0, p0), qualified(g1, p1)}});
        }
        // Codes 1 to 8 must each have been found in the calendar, or ties would go unchecked
        // unnoticed.
        ASSERT_EQ(wanted.size(), 8u);
        // The ties open one by one as the round goes on.
        for (int i = 0; i < 400 && !c.finished; i++) {
            // Stops as soon as both sides of all eight ties are filled in, or when the tournament
            // ends before that.
            bool open = true;
            for (const auto& [j, teams] : wanted)
                open = open && c.calendar[j].hometeam && c.calendar[j].awayteam;
            if (open)
                break;
            step();
        }
        for (const auto& [j, want] : wanted) {
            SCOPED_TRACE(codeat[j]);
            if (!c.calendar[j].hometeam)
                continue;   // the human team went out before this tie opened
            EXPECT_FALSE(want.count(0));
            EXPECT_EQ((std::set<int>{c.calendar[j].hometeam, c.calendar[j].awayteam}), want);
            checked = true;
        }
    }
    // Guards against passing without one comparison, should every try have ended in the groups.
    EXPECT_TRUE(checked);
}

TEST_F(Schedule, TheScreenOpensNearTheNextGameOrAtTheTop)
{
    start();
    // The screen to go back to has to be set before opening; the last press below returns to it.
    setscheduleorigin("feflow20");
    open("feflow81");
    const int next = getschedulenextline();
    ASSERT_GE(next, 0);
    EXPECT_EQ(getscrollbarpos(object("sbar")), std::max(0, next - 6));
    EXPECT_EQ(getscrollbarmax(object("sbar")), getschedulelines() - SCHEDULE_VISIBLE);
    gotoscreen("feflow06");
    turn();
    // With every fixture marked as played there is no next game, so the line is -1 and the bar
    // stays at 0. The screen was left beforehand so that opening it again builds a new schedule.
    for (Fixture& f : getcompetition()->calendar)
        f.played = 1;
    open("feflow81");
    EXPECT_EQ(getschedulenextline(), -1);
    EXPECT_EQ(getscrollbarpos(object("sbar")), 0);
    press("fwrd");
    EXPECT_EQ(top(), "feflow20");
}

TEST_F(Schedule, DatesFollowTheLanguageAndWideNamesFallBack)
{
    start();
    const uint8_t language = option(OPT_LANGUAGE);
    // Language 3 writes the date with a comma after the weekday and a full stop after the day;
    // language 1 writes neither. The words themselves stay the same, so the test shows that the
    // option alone changes the layout.
    setoption(OPT_LANGUAGE, 3);
    buildschedule();
    const std::string german = blocklines(getscheduletext())[0];
    setoption(OPT_LANGUAGE, 1);
    buildschedule();
    const std::string other = blocklines(getscheduletext())[0];
    // Put back before the first assertion, so a failure cannot leave another language behind.
    setoption(OPT_LANGUAGE, language);
    const Fixture& f = getcompetition()->calendar[0];
    const std::string weekday = getfetextbyid(3737 + f.weekday);
    // Months count from 0, so 5 is June and 6 is July; the others are expected as a number, one
    // higher than stored.
    const std::string month = f.month == 5 ? "June" : f.month == 6 ? "July" : std::to_string(f.month + 1);
    EXPECT_EQ(german, weekday + ", " + std::to_string(f.day) + ". " + month);
    EXPECT_EQ(other, weekday + " " + std::to_string(f.day) + " " + month);

    // A name too wide for its column gives way to the medium name, and that
    // to the short name.
    const int team = f.hometeam;
    TeamInfo t{};
    ASSERT_TRUE(dbgetteam(&t, team));
    std::snprintf(t.fullname, sizeof t.fullname, "Grand Invented Federation");
    ASSERT_TRUE(dbstoreteam(&t, team));
    // Read back after storing, so the names compared below are the ones the database now holds.
    ASSERT_TRUE(dbgetteam(&t, team));
    buildschedule();
    // The widths must be measured in the font of the schedule's columns, and the new full name
    // must really be too wide for the case to mean anything.
    setfefont(4);
    ASSERT_GE(textpixels("Grand Invented Federation"), SCHEDULE_NAMEWIDTH);
    const std::string medium(t.medname, strnlen(t.medname, sizeof t.medname));
    const std::string shortname(t.shortname, strnlen(t.shortname, sizeof t.shortname));
    const std::string line = blocklines(getscheduletext())[1];
    EXPECT_EQ(line.substr(0, line.find('|')),
              textpixels(medium.c_str()) < SCHEDULE_NAMEWIDTH ? medium : shortname);
    std::memcpy(t.medname, "Grand Feder", sizeof t.medname);
    ASSERT_TRUE(dbstoreteam(&t, team));
    buildschedule();
    // The short name is due only if the medium name is too wide in this font, so the check is made
    // under that condition.
    if (textpixels("Grand Feder") >= SCHEDULE_NAMEWIDTH) {
        const std::string again = blocklines(getscheduletext())[1];
        EXPECT_EQ(again.substr(0, again.find('|')), shortname);
    }
}

// ---- the credits and the cheats -----------------------------------------------------------------

TEST_F(History, TheCreditsRiseAndRollAgain)
{
    press("cred");
    ASSERT_EQ(top(), "feflow94");
    // From its first tick: the rig's turns have ticked the screen already.
    creditsenter(topscreen());
    // A reference to the live roll, so each tick below shows in it without fetching it again.
    const CreditsRoll& roll = getcreditsroll();
    EXPECT_EQ(roll.firstrow, CREDITS_ROWS - 1);
    const auto* first = reinterpret_cast<const LabelObject*>(object("cr28"));
    EXPECT_EQ(std::string(first->text), getfetextbyid(4764));
    EXPECT_EQ(first->colour, 14);
    // Label cr28 starts 27 row steps down, and a single tick lifts it by two units.
    EXPECT_EQ(first->header.y, CREDITS_ROWSTEP * 27);
    advanceticks(1);
    creditstick(topscreen());
    EXPECT_EQ(first->header.y, CREDITS_ROWSTEP * 27 - 2);
    // Two rows up the line under the heading enters: a text id that is no
    // heading, after the heading's blank row.
    for (int t = 0; t < 17; t++)
        creditstick(topscreen());
    // One tick above and seventeen here make eighteen, in which the first row drops by two, from
    // CREDITS_ROWS - 1 to CREDITS_ROWS - 3. The heading has moved from cr28 to cr26.
    EXPECT_EQ(roll.firstrow, CREDITS_ROWS - 3);
    EXPECT_EQ(std::string(reinterpret_cast<const LabelObject*>(object("cr26"))->text), getfetextbyid(4764));
    EXPECT_EQ(std::string(reinterpret_cast<const LabelObject*>(object("cr27"))->text), "");
    const auto* normal = reinterpret_cast<const LabelObject*>(object("cr28"));
    EXPECT_EQ(std::string(normal->text), getfetextbyid(3756));
    // Colour 14 marked the heading; an ordinary line has colour 1.
    EXPECT_EQ(normal->colour, 1);

    bool restarted = false;
    uint32_t most = 0;
    for (int t = 0; t < 20000 && !restarted; t++) {
        creditstick(topscreen());
        most = std::max(most, roll.position);
        // The position must have moved before a return to 0 counts, otherwise the start of the
        // roll would pass for its restart. The tick limit ends the loop if it never comes round.
        restarted = most > 0 && roll.position == 0 && roll.firstrow == CREDITS_ROWS - 1;
    }
    EXPECT_TRUE(restarted);
    // Shows that the roll got through at least half its data and did not start again early.
    EXPECT_GT(most, roll.size / 2);

    key(57);
    turns(2);
    EXPECT_EQ(top(), "feflow06");
}

TEST_F(History, LockedCheatsShowADashAndUnlockedOnesSetTheirMatchBits)
{
    setoption(OPT_CHEATSUNLOCKED, 0);
    setoption(OPT_CHEATSENABLED, 0);
    // The cheats are opened from the main menu, so that accepting them leads back to it.
    open("feflow06");
    open("feflow95");
    EXPECT_EQ(text("titl"), "Cheats");
    for (int i = 0; i < CHEAT_COUNT; i++) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(text(("txt" + n).c_str()), "-");
        EXPECT_TRUE(state(("btn" + n).c_str()) & TOGGLE_FROZEN);
    }
    // Cleared so that a bit found after accepting can only have come from the cheats.
    matchstate.optionflags = 0;
    press("yes");
    EXPECT_EQ(matchstate.optionflags, 0u);
    EXPECT_EQ(top(), "feflow06");

    // Bits 0 and 2 unlock cheats 0 and 2, so cheat 1 between them must still show a dash.
    setoption(OPT_CHEATSUNLOCKED, 0x05);
    open("feflow95");
    EXPECT_EQ(text("txt0"), "Take a Dive");
    EXPECT_EQ(text("txt1"), "-");
    EXPECT_FALSE(state("btn0") & (TOGGLE_FROZEN | TOGGLE_ON));
    // The toggles' switch-on message is sent to the screen directly; the two cheats then set bits
    // 0 and 2 of the enabled option, which makes 0x05.
    sendfemessage(topscreen(), CODE_TOG1, object("btn0"));
    sendfemessage(topscreen(), CODE_TOG1, object("btn2"));
    EXPECT_EQ(option(OPT_CHEATSENABLED), 0x05);
    press("yes");
    EXPECT_EQ(matchstate.optionflags & 0x1000u, 0x1000u);
    // Taken with the big heads on, as the measure for the comparison after they are switched off.
    // Both readings use the same setting of 1, so a difference comes from the cheat.
    setheadscale(1);
    const float big = getheadscale();

    // Big Heads switched off again: the heads go back to their size.
    open("feflow95");
    // The screen opens with the toggle already on, taken from the enabled option and not from the
    // last visit's objects.
    EXPECT_TRUE(state("btn2") & TOGGLE_ON);
    sendfemessage(topscreen(), CODE_TOG0, object("btn2"));
    press("yes");
    setheadscale(1);
    EXPECT_LT(getheadscale(), big);
    // Switching cheat 2 off clears bit 2 alone: 0x05 becomes 0x01 and cheat 0 stays enabled.
    EXPECT_EQ(option(OPT_CHEATSENABLED), 0x01);
    setheadscale(0);
}

#endif

}  // namespace historyscreentest
