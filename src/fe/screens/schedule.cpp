/*
 * Lists a competition's games as formatted text in a scrolling box. On entry the calendar is
 * copied into game records, knockout teams already decided by finished groups are filled in, and
 * the records are turned into a byte text of lines and positioned runs that the box and the
 * scrollbar then show. The working data sits in one static struct: its two buffers are freed when
 * the screen is left, while the name of the screen to go on to stays, since the forward button
 * reads it after the clean-up.
 */
#include "fe/screens/schedule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/festrings.h"
#include "fe/engine/fmttext.h"
#include "fe/engine/screens.h"
#include "fe/objects/scrollbar.h"
#include "fe/options.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "lib/core/memory.h"
#include "lib/gfx/text.h"

namespace schedulescreen {

constexpr int32_t SCROLLCODE = 0x7363726C;   // 'scrl'
constexpr int FONT = 4;
constexpr int COLOUR_TEXT = 1, COLOUR_HUMAN = 2, COLOUR_DATE = 22;
constexpr int LANGUAGE_GERMANTEXT = 3;
constexpr const char* SHAPEDIR = "..\\feflow81\\";
constexpr const char* PICTURES[5] = {"0000.fsh", "0001.fsh", "0002.fsh", "0003.fsh", "0004.fsh"};
// Our texts: the weekdays from Sunday, the months that have a name (June and
// July), the ten venues.
constexpr int WEEKDAYTEXTS[7] = {3737, 3738, 3739, 3740, 3741, 3742, 3743};
constexpr int MONTHTEXTS[2] = {3744, 3745};
// Months count from 0: 5 is June and 6 is July, the two entries of MONTHTEXTS.
constexpr int NAMEDMONTH = 5;
constexpr int VENUETEXTS[10] = {3746, 3747, 3748, 3749, 3750, 3751, 3752, 3753, 3754, 3755};
constexpr int TEXT_SEPARATOR = 2027;

// The group (0..7) and place of the home and the away team of codes 1..8,
// as the competition's bracket pairs them (code 2 takes D's winner and C's
// runner-up, code 6 the other way round); the placeholders are made from
// this table, so they always name the teams that will come.
struct GroupPlace {
    // group counts from 0 for A and place from 1 for the winner, so {3, 1} is the winner of D and
    // is shown as "1D".
    uint8_t group, place;
};
constexpr GroupPlace RESOLUTION[8][2] = {
    {{0, 1}, {1, 2}}, {{3, 1}, {2, 2}}, {{4, 1}, {5, 2}}, {{7, 1}, {6, 2}},
    {{1, 1}, {0, 2}}, {{2, 1}, {3, 2}}, {{5, 1}, {4, 2}}, {{6, 1}, {7, 2}},
};
// Codes 9..16.
constexpr const char* LATERPLACEHOLDERS[8][2] = {{"1", "4"},  {"5", "8"},  {"2", "3"},     {"6", "7"},
                                                 {"A", "C"},  {"B", "D"},  {"2D1", "2D2 "}, {"1D1", "1D2 "}};

struct Schedule {
    ScheduleGame* games;
    uint8_t* text;
    int lines;
    // Line index of the first game without a result, counting blank and date lines too; -1 when
    // there is none.
    int nextline;
    char origin[SCREENNAME_SIZE];
} s;

// A write position in a fixed buffer. Once full is set it stays set, so a short line cannot slip
// in after a longer one that was left out.
struct TextWriter {
    uint8_t* at;
    uint8_t* end;
    bool full;
};

struct Run {
    int x;
    int colour;
    char text[64];
};

void freeschedule()
{
    if (s.games)
        freememadr(s.games);
    if (s.text)
        freememadr(s.text);
    s.games = nullptr;
    s.text = nullptr;
}

// One line of runs; a line that does not fit ends the text.
void writeline(TextWriter& w, const Run* runs, int count)
{
    if (w.full)
        return;
    // A line takes 2 bytes for its height and run count, then for each run 6 bytes (x in two, a 0,
    // font, colour, length) and its characters: "Monday 12 June" alone needs 2 + 6 + 14 = 22.
    // Empty runs are counted here but not written, so the estimate can only be too high.
    size_t need = 2;
    for (int i = 0; i < count; i++)
        need += 6 + std::min<size_t>(std::strlen(runs[i].text), 255);
    if (need > size_t(w.end - w.at)) {
        w.full = true;
        return;
    }
    int kept = 0;
    for (int i = 0; i < count; i++)
        kept += runs[i].text[0] != 0;
    fmtwritebyte(&w.at, SCHEDULE_LINEHEIGHT);
    fmtwritebyte(&w.at, uint32_t(kept));
    for (int i = 0; i < count; i++) {
        const size_t n = std::min<size_t>(std::strlen(runs[i].text), 255);
        if (n == 0)
            continue;
        fmtwrite16(&w.at, uint32_t(std::max(runs[i].x, 0)));
        fmtwritebyte(&w.at, 0);
        fmtwritebyte(&w.at, FONT);
        fmtwritebyte(&w.at, uint32_t(runs[i].colour));
        fmtwritebyte(&w.at, uint32_t(n));
        std::memcpy(w.at, runs[i].text, n);
        w.at += n;
    }
    s.lines++;
}

int width(const char* text)
{
    return textpixels(text);
}

// The team's name that fits the column: the name, else its medium name,
// else its short name.
void fittedname(int team, char* out, size_t size)
{
    TeamInfo t{};
    out[0] = 0;
    if (!dbgetteam(&t, team))
        return;
    // The precision stops the copy at the field's size, so a name that fills its field without an
    // ending zero is not read past it.
    std::snprintf(out, size, "%.*s", int(sizeof t.fullname), t.fullname);
    if (width(out) >= SCHEDULE_NAMEWIDTH)
        std::snprintf(out, size, "%.*s", int(sizeof t.medname), t.medname);
    if (width(out) >= SCHEDULE_NAMEWIDTH)
        std::snprintf(out, size, "%.*s", int(sizeof t.shortname), t.shortname);
}

// A side of a game: its team, the current fixture's team on that fixture's
// date, or the placeholder of its code.
void sidetext(const ScheduleGame& g, int side, const Fixture* current, Run& run)
{
    int team = side == 0 ? g.hometeam : g.awayteam;
    // Team 0 means not known yet. If the current fixture has no team for this side either, the 0
    // carries on to the placeholder below.
    if (team == 0 && current && current->day == g.day && current->month == g.month)
        team = side == 0 ? current->hometeam : current->awayteam;
    run.colour = COLOUR_TEXT;
    if (team == 0) {
        std::snprintf(run.text, sizeof run.text, "%s", scheduleplaceholder(g.code, side));
        return;
    }
    fittedname(team, run.text, sizeof run.text);
    if (ishumanteam(team))
        run.colour = COLOUR_HUMAN;
}

void goalstext(uint8_t goals, char* out, size_t size)
{
    if (goals == SCHEDULE_NOTPLAYED)
        std::snprintf(out, size, "-");
    else
        std::snprintf(out, size, "%d", goals);
}

void writetext(Competition* comp)
{
    // Writing starts 2 bytes in, because the line count that belongs there is known only after the
    // last line.
    TextWriter w{s.text + 2, s.text + SCHEDULE_TEXTBYTES, false};
    s.lines = 0;
    s.nextline = -1;
    // textpixels is given no font, so the font is chosen before the first text is measured.
    setfefont(FONT);
    CompGroup* group = nullptr;
    const Fixture* current = comp ? tourcurrentfixture(comp, &group) : nullptr;
    const bool german = getliveoptions()->bytes[OPT_LANGUAGE] == LANGUAGE_GERMANTEXT;
    int lastday = -1;
    for (int j = 0; j < SCHEDULE_GAMES && !w.full; j++) {
        const ScheduleGame& g = s.games[j];
        if (g.day != lastday) {
            if (lastday >= 0)
                writeline(w, nullptr, 0);
            lastday = g.day;
            char month[32];
            if (g.month == NAMEDMONTH || g.month == NAMEDMONTH + 1)
                std::snprintf(month, sizeof month, "%s", getfetextbyid(MONTHTEXTS[g.month - NAMEDMONTH]));
            else
                std::snprintf(month, sizeof month, "%d", g.month + 1);
            const char* weekday = g.weekday < 7 ? getfetextbyid(WEEKDAYTEXTS[g.weekday]) : "";
            Run date{20, COLOUR_DATE, {}};
            // Day 12 of month 5 on a Monday reads "Monday 12 June", or "Montag, 12. Juni" in the
            // German order.
            std::snprintf(date.text, sizeof date.text, german ? "%s, %d. %s" : "%s %d %s", weekday, g.day, month);
            writeline(w, &date, 1);
        }
        // Taken after the date line and before the game's own line, so the count so far is the
        // index this game is about to get.
        if (g.homegoals == SCHEDULE_NOTPLAYED && s.nextline < 0)
            s.nextline = s.lines;
        Run runs[6] = {};
        sidetext(g, 0, current, runs[0]);
        // The home name is right-aligned to end at 120: a name 90 pixels wide starts at 30.
        runs[0].x = 120 - width(runs[0].text);
        goalstext(g.homegoals, runs[1].text, sizeof runs[1].text);
        std::snprintf(runs[2].text, sizeof runs[2].text, "%s", getfetextbyid(TEXT_SEPARATOR));
        goalstext(g.awaygoals, runs[3].text, sizeof runs[3].text);
        const int centres[3] = {140, 171, 200};
        for (int c = 0; c < 3; c++) {
            runs[1 + c].x = centres[c] - width(runs[1 + c].text) / 2;
            runs[1 + c].colour = COLOUR_TEXT;
        }
        sidetext(g, 1, current, runs[4]);
        runs[4].x = 220;
        runs[5].x = 315;
        runs[5].colour = COLOUR_TEXT;
        std::snprintf(runs[5].text, sizeof runs[5].text, "%s", g.venue < 10 ? getfetextbyid(VENUETEXTS[g.venue]) : "");
        writeline(w, runs, 6);
    }
    uint8_t* head = s.text;
    fmtwrite16(&head, uint32_t(s.lines));
}

// The team at that place of the group once all its games are played, else 0.
uint16_t placedteam(const GroupPlace& p)
{
    const CompetitionView& view = getcompetitionview();
    if (!view.stage || p.group >= COMP_GROUPS)
        return 0;
    const CompGroup& g = view.stage->groups[p.group];
    TableRow row;
    // The table decides a place only when all the group's games are played. A group without
    // fixtures would pass that test as 0 == 0, so it is ruled out first. Places count from 1 and
    // table rows from 0, hence the - 1.
    if (g.fixturecount == 0 || g.fixturesplayed != g.fixturecount || !gettablerow(p.group, p.place - 1, &row))
        return 0;
    return row.team;
}

}  // namespace schedulescreen

using namespace schedulescreen;

// Codes 1..8 are spelled from the bracket table: code 2, home side, gives place 1 and group 3, so
// "1D". That text lives in a static buffer the next call overwrites; sidetext copies it at once.
const char* scheduleplaceholder(int code, int side)
{
    static char text[4];
    side = side ? 1 : 0;
    int group, place;
    if (scheduleresolution(code, side, &group, &place)) {
        std::snprintf(text, sizeof text, "%d%c", place, 'A' + group);
        return text;
    }
    if (code >= 9 && code <= 16)
        return LATERPLACEHOLDERS[code - 9][side];
    // A single space and not an empty string, so writeline still writes a run for this side.
    return " ";
}

int scheduleresolution(int code, int side, int* group, int* place)
{
    if (code < 1 || code > 8)
        return 0;
    const GroupPlace& p = RESOLUTION[code - 1][side ? 1 : 0];
    *group = p.group;
    *place = p.place;
    return 1;
}

void setscheduleorigin(const char* screen)
{
    // The name is copied, so the caller's string need not outlive the call. Null becomes an empty
    // name, for which the forward button goes to feflow20.
    std::snprintf(s.origin, sizeof s.origin, "%s", screen ? screen : "");
    ScreenRecord* own = findscreen("feflow81");
    LayoutObject* back = own ? findobjectnamed(own, "back") : nullptr;
    const char* picture = nullptr;
    if (getcompetitionformat() == 1 || std::strcmp(s.origin, "feflow35") == 0) {
        picture = PICTURES[0];
    } else if (getcompetitionformat() == 2) {
        switch (getgrouppagecode()) {
        case 43:
        case 44:
            picture = PICTURES[1];
            break;
        case 45:
            picture = PICTURES[2];
            break;
        // Codes 46 and 47 take their pictures crosswise: 46 the last one, 47 the one before it.
        case 46:
            picture = PICTURES[4];
            break;
        case 47:
            picture = PICTURES[3];
            break;
        default:
            break;
        }
    }
    if (picture && back)
        showpictureinbox(back, SHAPEDIR, picture);
}

const char* getscheduleorigin()
{
    return s.origin;
}

void buildschedule()
{
    if (!s.games)
        s.games = static_cast<ScheduleGame*>(reservememadr("gamesList", SCHEDULE_GAMES * sizeof(ScheduleGame), 0));
    if (!s.games)
        return;
    std::memset(s.games, 0, SCHEDULE_GAMES * sizeof(ScheduleGame));
    Competition* comp = getcompetition();
    const bool groupphase = getcompetitionformat() == 1;
    for (int j = 0; comp && j < SCHEDULE_GAMES && j < COMP_CALENDAR; j++) {
        const Fixture& f = comp->calendar[j];
        ScheduleGame& g = s.games[j];
        g.kind = f.calpending ? SCHEDULE_KNOCKOUT : SCHEDULE_GROUPGAME;
        g.weekday = f.weekday;
        g.month = f.month;
        g.yearoffset = f.yearoffset;
        g.day = f.day;
        g.venue = f.venue;
        g.hometeam = f.hometeam;
        g.awayteam = f.awayteam;
        g.homegoals = f.played ? f.homegoals : uint8_t(SCHEDULE_NOTPLAYED);
        g.awaygoals = f.played ? f.awaygoals : uint8_t(SCHEDULE_NOTPLAYED);
        g.hour = f.hour;
        g.minute = f.minute;
        g.code = f.calpending;
        // While the groups are still being played, the teams come from the group tables and
        // replace the calendar's. A group that is not finished gives 0, so that side shows its
        // placeholder; with A finished and B not, code 1 shows A's winner against "2B".
        if (g.kind == SCHEDULE_KNOCKOUT && groupphase && g.code >= 1 && g.code <= 8) {
            g.hometeam = placedteam(RESOLUTION[g.code - 1][0]);
            g.awayteam = placedteam(RESOLUTION[g.code - 1][1]);
        }
    }
    // Without a competition the records are all zero, which would read as games that ended 0 to 0.
    if (!comp)
        for (int j = 0; j < SCHEDULE_GAMES; j++)
            s.games[j].homegoals = s.games[j].awaygoals = SCHEDULE_NOTPLAYED;
    if (!s.text)
        s.text = static_cast<uint8_t*>(reservememadr("FULLSHED", SCHEDULE_TEXTBYTES, 0));
    if (s.text)
        writetext(comp);
}

const ScheduleGame* getschedulegames()
{
    return s.games;
}

const uint8_t* getscheduletext()
{
    return s.text;
}

int getschedulelines()
{
    return s.lines;
}

int getschedulenextline()
{
    return s.nextline;
}

void scheduleenter(ScreenRecord* screen)
{
    startmascot(screen);
    setpopupowner(screen);
    buildschedule();
    const int top = std::max(0, s.nextline - 6);
    if (LayoutObject* text = findobjectnamed(screen, "mult"); text && text->type == FMTBOX_TYPE) {
        setfmttext(text, s.text);
        setfmtscroll(text, top * SCHEDULE_LINEHEIGHT);
    }
    if (LayoutObject* bar = findobjectnamed(screen, "sbar")) {
        setscrollbarmax(bar, std::max(s.lines - SCHEDULE_VISIBLE, 0));
        setscrollbarpos(bar, top);
    }
}

void scheduletick(ScreenRecord* screen)
{
    animatemascot(screen);
}

void scheduleleave(ScreenRecord* screen)
{
    // The box only points at the text: it forgets it before the text goes.
    if (LayoutObject* text = findobjectnamed(screen, "mult"); text && text->type == FMTBOX_TYPE)
        setfmttext(text, nullptr);
    freeschedule();
    stopmascot();
}

void schedulemessage(ScreenRecord* screen, int32_t code, void* param)
{
    auto cleanup = [] {
        if (ScreenRecord* own = findscreen("feflow81"))
            scheduleleave(own);
    };
    switch (code) {
    case ANSWER_QUIT:
        cleanup();
        quitfromscreen();
        return;
    case FEMSG_COMMAND:
        restartgametype(cleanup, param ? *static_cast<const int32_t*>(param) : 0);
        return;
    default:
        break;
    }
    // For the codes left over, param is a layout object. FEMSG_COMMAND carries an int32_t there
    // instead, so the switch has to come first.
    const auto* o = static_cast<const LayoutObject*>(param);
    if (!o)
        return;
    // The bar counts lines and the box pixels, hence the multiplication.
    if (code == SCROLLCODE && o->name == fourcc("sbar")) {
        if (LayoutObject* text = findobjectnamed(screen, "mult"); text && text->type == FMTBOX_TYPE)
            setfmtscroll(text, getscrollbarpos(o) * SCHEDULE_LINEHEIGHT);
        return;
    }
    if (code != FEMSG_BUTTONCLICK)
        return;
    // The click only asks the question; the screen is left when ANSWER_QUIT arrives in the switch
    // above.
    if (o->name == fourcc("quit")) {
        askscreenquestion(screen, ANSWER_QUIT, TEXT_REALLYQUIT);
    } else if (o->name == fourcc("fwrd")) {
        cleanup();
        gotoscreen(s.origin[0] ? s.origin : "feflow20");
    }
}
