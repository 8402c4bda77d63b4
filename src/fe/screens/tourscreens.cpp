/*
 * Runs the tournament's entrant list, group draw and hub, and provides the text, visibility and
 * command helpers its screens share. The draw screens shuffle the competition a limited number of
 * times, then lead to the hub, the first time through a movie. Entering the hub advances the
 * competition, sets the stage picture and venue, and lists the day's matches unless the
 * competition is over. One state record carries the redraw counts, the running flag and the hub's
 * picture from screen to screen, and resettourscreens readies it for a new tournament. Commands a
 * screen does not handle pass to competitioncommand and from there to barcommand.
 */
#include "fe/screens/barcommands.h"
#include "fe/screens/tourscreens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/fespeech.h"
#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/layouts.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/buttons.h"
#include "fe/objects/fadetext.h"
#include "fe/objects/label.h"
#include "fe/objects/langpicture.h"
#include "fe/objects/ticker.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/stagescreens.h"
#include "fe/screens/statsscreen.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourchoice.h"
#include "fe/viewer/viewer.h"
#include "link/netlink.h"
#include "fe/engine/screens.h"
#include "fe/options.h"
#include "shell/fecalls.h"

namespace {

// Redraws allowed on each of the two draw screens; each has its own count.
constexpr int TOUR_REDRAWS = 99;
constexpr int DRAW_NAMEWIDTH = 100;
constexpr int HUB_LINEWIDTH = 250;
constexpr int HUB_ROWWIDTH = 210;
constexpr int HUB_ROWS = 9;  // "tgp1".."tgp9"
constexpr int TEXT_VERSUS = 4653;
constexpr int TEXT_BUILTINVERSUS = -21;
constexpr int TEXT_HUBSCROLL = 4784;
constexpr int TEXT_WEEKDAY0 = 474;
constexpr int HUB_SPEECHMIN = 7;  // players a side needs for the hub to speak of it
constexpr const char* HUB_SHAPEDIR = "..\\feflow20\\";
constexpr const char* HUB_PICTURES[5] = {"0000.fsh", "0001.fsh", "0002.fsh", "0003.fsh", "0004.fsh"};
constexpr int VENUE_TEXTS[10] = {4621, 4622, 4623, 4624, 4625, 4688, 4627, 4628, 4629, 4630};

struct TourScreensState {
    int entrantredraws;
    int groupredraws;
    int halflength;     // index 0..6 of the options' half lengths
    int running;        // the hub was entered for this tournament
    int drawfirst;      // the hub's stage page opens the group draw
    // Points at a string constant, so nothing has to free it.
    const char* background;
};
TourScreensState tourscreens = {0, 0, 0, 0, 1, "0000.fsh"};

// A venue outside 0 to 9 takes the first text, so the table is not read past its ends.
int venuetext(int venue)
{
    return VENUE_TEXTS[venue >= 0 && venue < 10 ? venue : 0];
}

// ---- the teams taking part and the group draw -----------------------------------

void leavedrawscreen()
{
    stopmascot();
}

void showredraw(ScreenRecord* screen, bool shown)
{
    setobjectshown(findobjectnamed(screen, "rand"), shown);
}

// The shared commands, then what the two draw screens have of their own.
bool drawcommand(ScreenRecord* screen, int32_t code, void* param, const char* self)
{
    if (code == ANSWER_LEAVETOURNAMENT) {
        stopmascot();
        gotoscreen("feflow06");
        return true;
    }
    // With these codes param is null or need not be a layout object, so they are passed on before
    // the cast.
    if (!param || code == FEMSG_COMMAND || code == ANSWER_QUIT)
        return competitioncommand(screen, code, param, leavedrawscreen) != 0;
    const auto* o = static_cast<const LayoutObject*>(param);
    switch (o->name) {
    case fourcc("fe06"):
        askscreenquestion(screen, ANSWER_LEAVETOURNAMENT, TEXT_LEAVETOURNAMENT);
        return true;
    case fourcc("fe15"):
        stopmascot();
        setoptionsreturnscreen(self);
        gotoscreen("feflow15");
        return true;
    // Differs from the same button in competitioncommand: here the team comes from the choice
    // screen's current entry, there from the fixture.
    case fourcc("fe89"):
        stopmascot();
        setteamreturnscreen(self);
        setmanagedteam(getteamid(gettourcurrententry()));
        gotoscreen("feflow89");
        return true;
    default:
        return competitioncommand(screen, code, param, leavedrawscreen) != 0;
    }
}

void entrantsenter(ScreenRecord* screen)
{
    setpopupowner(screen);
    // One redraw of the groups is enough to hide the button here, because new entrants would upset
    // groups already shuffled. A running tournament hides it too.
    showredraw(screen, !tourscreens.running && tourscreens.entrantredraws < TOUR_REDRAWS &&
                           tourscreens.groupredraws == 0);
    fillentrantlist(screen);
    startmascot(screen);
}

void drawenter(ScreenRecord* screen)
{
    setpopupowner(screen);
    showredraw(screen, !tourscreens.running && tourscreens.groupredraws < TOUR_REDRAWS);
    fillgroupdraw(screen);
    startmascot(screen);
}

void drawtick(ScreenRecord* screen)
{
    animatemascot(screen);
}

void entrantsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    const auto* o = static_cast<const LayoutObject*>(param);
    // The object is read only for a click; other codes may carry something else in param.
    if (param && code == FEMSG_BUTTONCLICK) {
        switch (o->name) {
        case fourcc("fe11"):
            stopmascot();
            gotoscreen("feflow11");
            return;
        case fourcc("fe19"):
            stopmascot();
            gotoscreen("feflow19");
            return;
        case fourcc("rand"):
            if (tourscreens.entrantredraws < TOUR_REDRAWS) {
                tourrandomdraw(getcompetition());
                fillentrantlist(screen);
                // The 99th press still draws: the count goes from 98 to 99 and only then does the
                // button disappear.
                if (++tourscreens.entrantredraws >= TOUR_REDRAWS)
                    showredraw(screen, false);
            }
            return;
        default:
            break;
        }
    }
    drawcommand(screen, code, param, "feflow18");
}

void drawmessage(ScreenRecord* screen, int32_t code, void* param)
{
    const auto* o = static_cast<const LayoutObject*>(param);
    if (param && code == FEMSG_BUTTONCLICK) {
        switch (o->name) {
        case fourcc("fe18"):
            stopmascot();
            gotoscreen("feflow18");
            return;
        case fourcc("fe20"):
            stopmascot();
            // The picture is chosen before the hub opens, from the competition's present format
            // and page code.
            sethubbackground();
            // hubenter sets running, so returning to the hub from this screen later skips the
            // movie.
            if (tourscreens.running) {
                gotoscreen("feflow20");
            } else {
                // The first way into the hub goes through the movie.
                setmovieafter("feflow20", 1, 1);
                gotoscreen("feflow56");
            }
            return;
        case fourcc("rand"):
            if (tourscreens.groupredraws < TOUR_REDRAWS) {
                tourshufflepots(getcompetition());
                fillgroupdraw(screen);
                if (++tourscreens.groupredraws >= TOUR_REDRAWS)
                    showredraw(screen, false);
            }
            return;
        default:
            break;
        }
    }
    drawcommand(screen, code, param, "feflow19");
}

// ---- the hub ----------------------------------------------------------------------

// The team's name for a line of the hub: upper case, full or medium.
void hubteamnames(int id, char* full, char* medium)
{
    TeamInfo team;
    // Both names start empty, so a team without a record leaves its side of the line blank.
    full[0] = medium[0] = 0;
    if (!dbgetteam(&team, id))
        return;
    upperteamname(full, team.fullname, sizeof team.fullname);
    upperteamname(medium, team.medname, sizeof team.medname);
}

// "HOME v AWAY", with the medium names when the full names are too wide.
void hubmatchline(const DayMatch& m, int width, int font, char* out, size_t size)
{
    char homefull[40], homemedium[16], awayfull[40], awaymedium[16];
    hubteamnames(m.hometeam, homefull, homemedium);
    hubteamnames(m.awayteam, awayfull, awaymedium);
    // A language without its own word takes the built-in one.
    const char* versus = getfetextbyid(TEXT_VERSUS);
    if (!*versus)
        versus = getfetextbyid(TEXT_BUILTINVERSUS);
    if (*versus == '\a')
        versus++;  // the built-in texts' mark
    std::snprintf(out, size, "%s %s %s", homefull, versus, awayfull);
    // A line exactly as wide as the limit keeps the full names: at 210, a width of 210 stays and
    // 211 changes. The medium version is not measured again.
    if (textwidthinfont(out, font) > width)
        std::snprintf(out, size, "%s %s %s", homemedium, versus, awaymedium);
}

void hidehubobject(ScreenRecord* screen, const char* name)
{
    setobjectshown(findobjectnamed(screen, name), false);
}

void hubenterspeech()
{
    if (!iscompetitionspeech())
        return;
    fespeechopen();
    fespeechpickvoice();
    // The mark set below keeps the summary from being spoken again on later entries while it
    // stands.
    if (!fespeechscreenmarked("feflow20"))
        speakhubsummary();
    fespeechmarkscreen("feflow20");
}

// Serves both as the cleanup handed to competitioncommand and as the body of the hub's leave
// handler, so anything added here should bear running twice.
void leavehubscreen()
{
    fespeechclose();
    leavestadium();
    stopmascot();
}

void hubenter(ScreenRecord* screen)
{
    setpopupowner(screen);
    OptionsRecord* options = getliveoptions();
    // Only 0 to 6 are valid; a larger stored value is shown as 0.
    tourscreens.halflength = options->bytes[OPTIONS_HALFLENGTH] <= 6 ? options->bytes[OPTIONS_HALFLENGTH] : 0;
    showhalflength(screen);
    // The competition is advanced first because the format, page code, venue, lighting and
    // fixtures read below all depend on where it stands.
    advancecompetition();
    switch (getcompetitionformat()) {
    case 1: {
        static const char* const pictures[3] = {"stg1", "stg2", "stg3"};
        // Sixteen counts share a picture: 0 to 15 give "stg1", 20 gives 20 / 16 = 1 and so "stg2",
        // 32 to 47 give "stg3". Anything beyond falls back to "stg1".
        const int quotient = getstagegroupcounter() / 16;
        setstagepictureid(makefourcc(pictures[quotient >= 0 && quotient < 3 ? quotient : 0]));
        hidehubobject(screen, "simu");
        break;
    }
    case 2: {
        const int code = getgrouppagecode();
        // Only code 46 offers "simu", whose click runs simulatethirdplace. Codes 45, 46 and 47 all
        // hide "tody"; other codes leave it alone.
        if (code == 46) {
            setobjectshown(findobjectnamed(screen, "simu"), true);
            hidehubobject(screen, "tody");
        } else {
            hidehubobject(screen, "simu");
            if (code == 45 || code == 47)
                hidehubobject(screen, "tody");
        }
        setstagepictureid(STAGEPICTURE_BYROUND);
        break;
    }
    default:
        break;
    }
    setstadium(getfixturevenue());
    showstadium(screen);
    startmascot(screen);
    // The fixture's lighting overwrites the time of day in the live options.
    options->bytes[OPTIONS_TIMEOFDAY] = uint8_t(getfixturelighting());
    // A finished competition has no next match to show, so this leaves before the fixture list,
    // the side indexes and the speech.
    if (iscompetitionover()) {
        clearcompetitiontablepending();
        advancecompetition();
        tourstart(getcompetition());
        gotoscreen("feflow27");
        return;
    }
    fillhubfixtures(screen);
    // The home and away teams become the left and right indexes. fixtureplayerteam and
    // speakhubsummary read the fixture from these, so they must be set before the speech below.
    setleftindex(gethomeslot());
    setrightindex(getawayslot());
    tourscreens.running = 1;
    hubenterspeech();
}

void hubtick(ScreenRecord* screen)
{
    invalidatesceneboxes(findobjectnamed(screen, "sare"));
    animatemascot(screen);
}

void hubleave(ScreenRecord*)
{
    leavehubscreen();
}

void hubmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == ANSWER_LEAVETOURNAMENT) {
        gotoscreen("feflow06");  // the leave handler releases what the hub holds
        return;
    }
    if (param && code == FEMSG_BUTTONCLICK) {
        const auto* o = static_cast<const LayoutObject*>(param);
        switch (o->name) {
        case fourcc("fe06"):
            askscreenquestion(screen, ANSWER_LEAVETOURNAMENT, TEXT_LEAVETOURNAMENT);
            return;
        case fourcc("fe19"):
            openstagepage();
            return;
        // On the hub this button leads on towards the match; in competitioncommand the same name
        // leads back to the hub.
        case fourcc("frwd"):
            setreturnreason(5);
            setlaunchbackground();
            setnextscreen("feflow84");
            setbackscreen("feflow20");
            gotoscreen("feflow13");
            return;
        case fourcc("simu"):
            simulatethirdplace();
            return;
        case fourcc("sint"): {
            // Goes round the seven lengths, so 6 is followed by 0, and the new value is stored in
            // the live options at once.
            tourscreens.halflength = (tourscreens.halflength + 1) % 7;
            getliveoptions()->bytes[OPTIONS_HALFLENGTH] = uint8_t(tourscreens.halflength);
            showhalflength(screen);
            return;
        }
        default:
            break;
        }
    }
    competitioncommand(screen, code, param, leavehubscreen);
}

// The range of phrases about a team's standing before its next match.
int hubgroupphrase(int team, bool opponent)
{
    // The result is the first phrase of a range, 0 for silence or -1 for no phrase.
    // speakhubsummary treats the last two differently, so they must stay distinct.
    const int group = findteamgroup(team), row = findteamrow(team);
    TableRow r{};
    if (group < 0 || row < 0 || !gettablerow(group, row, &r))
        return -1;
    if (!opponent) {
        switch (r.played) {
        case 0: return 0;  // nothing is said before the first match
        // A single match neither won nor lost was drawn, which gives 38.
        case 1: return r.won ? 35 : r.lost ? 41 : 38;
        case 2: return tourgetteamstage(getcompetition(), team) ? 44 : 37;
        case 3: return 45;
        default: return -1;
        }
    }
    // An opponent without a match played has no case here and gives -1.
    switch (r.played) {
    case 1: return r.won ? 51 : r.lost ? 57 : 54;
    case 2:
        // Two draws have to be tested first, since they also count no defeat and would give 127. A
        // win and a draw give 127; any defeat gives 125.
        if (r.drawn == 2)
            return 53;
        return r.lost == 0 ? 127 : 125;
    case 3: return 61;
    default: return -1;
    }
}

int hubroundphrase(int round, bool opponent)
{
    // The opponent's ranges lie 16 above the player's: a quarter-final gives 46 for the player and
    // 62 for the opponent.
    switch (round) {
    case ROUND_SIXTEEN: return opponent ? 61 : 45;
    case ROUND_QUARTER: return opponent ? 62 : 46;
    case ROUND_SEMI: return opponent ? 63 : 47;
    case ROUND_THIRDPLACE: return opponent ? 65 : 49;
    case ROUND_FINAL: return opponent ? 64 : 48;
    default: return -1;
    }
}

}  // namespace

// ---- small helpers ------------------------------------------------------------------

void settextcolourof(LayoutObject* o, int colour)
{
    // Null is accepted, so callers can pass the result of findobjectnamed without a check.
    if (!o)
        return;
    switch (o->type) {
    case LABEL_TYPE:
        reinterpret_cast<LabelObject*>(o)->colour = uint8_t(colour);
        break;
    case TEXTBUTTON_TYPE:
        // Every entry of the button's colour table is set, so the colour holds whichever entry the
        // button draws with.
        for (int32_t& c : reinterpret_cast<TextButtonObject*>(o)->colours)
            c = colour;
        break;
    case FADETEXT_TYPE:
        setfadecolour(o, colour);
        break;
    // An object of any other type is left as it is and is not marked for redrawing.
    default:
        return;
    }
    o->state |= OBJSTATE_REDRAW;
}

void setobjectshown(LayoutObject* o, bool shown)
{
    if (!o)
        return;
    if (shown)
        showobject(o);
    else
        hideobject(o);
}

void setobjecttextid(LayoutObject* o, int32_t id)
{
    setobjecttext(o, getfetextbyid(id));
}

void invalidateobject(const LayoutObject* o)
{
    // The last two arguments are the far edges, not sizes: x 10 with width 50 passes 60.
    if (o)
        feinvalidate(o->x, o->y, int16_t(o->x + o->width), int16_t(o->y + o->height));
}

// ---- the tournament screens ------------------------------------------------------------

const ScreenHandlers* tourscreenhandlers()
{
    // Only the hub has a leave handler. The other screens have to stop the mascot themselves
    // before they change screen.
    static const ScreenHandlers handlers[] = {
        {"feflow11", tourchoicemessage, tourchoiceenter, tourchoicetick, nullptr},
        {"feflow18", entrantsmessage, entrantsenter, drawtick, nullptr},
        {"feflow19", drawmessage, drawenter, drawtick, nullptr},
        {"feflow20", hubmessage, hubenter, hubtick, hubleave},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}

// Called when the team choice is entered. The hub's picture is not touched, since sethubbackground
// chooses it on the way to the hub.
void resettourscreens()
{
    tourscreens.entrantredraws = tourscreens.groupredraws = 0;
    tourscreens.running = 0;
    tourscreens.drawfirst = 1;
    resetstagescreens();
}

int iscompetitionrunning()
{
    return tourscreens.running;
}

// While this is set, openstagepage shows the group draw in format 1 and not the table page.
int isdrawfirst()
{
    return tourscreens.drawfirst;
}

void cleardrawfirst()
{
    tourscreens.drawfirst = 0;
}

int getentrantredraws()
{
    return tourscreens.entrantredraws;
}

int getgroupredraws()
{
    return tourscreens.groupredraws;
}

const char* gethubbackground()
{
    return tourscreens.background;
}

void fillentrantlist(ScreenRecord* screen)
{
    EntrantSlot entrants[32];
    getentrants(entrants);
    char name[8];
    for (int i = 0; i < 32; i++) {
        std::snprintf(name, sizeof name, "tm%02d", i);
        LayoutObject* button = findobjectnamed(screen, name);
        TeamInfo team;
        // A slot without a button or a team record is skipped, and its button keeps the text it
        // had.
        if (!button || !dbgetteam(&team, entrants[i].team))
            continue;
        settextcolourof(button, ishumanteam(entrants[i].team) ? 1 : 0);
        char text[sizeof team.fullname + 1];
        // The precision limits the read to the field's size, so a name that fills the field needs
        // no terminator.
        std::snprintf(text, sizeof text, "%.*s", int(sizeof team.fullname), team.fullname);
        settextbuttontext(button, text);
    }
    invalidateobject(findobjectnamed(screen, "back"));
}

void fillgroupdraw(ScreenRecord* screen)
{
    int32_t teams[32] = {};
    getgroupteams(teams, 32);
    const LayoutObject* first = findobjectnamed(screen, "g0t0");
    const int font = first ? objectfont(first) : 1;
    setfefont(font);
    syncnetmachines();
    char name[8];
    for (int g = 0; g < 8; g++)
        for (int t = 0; t < 4; t++) {
            // The groups lie one after another, four teams each: group 2, place 3 is entry 11 and
            // goes to "g2t3".
            const int id = teams[4 * g + t];
            const bool human = ishumanteam(id) != 0;
            TeamInfo team;
            if (!dbgetteam(&team, id))
                continue;
            std::snprintf(name, sizeof name, "g%01dt%01d", g, t);
            if (LayoutObject* label = findobjectnamed(screen, name)) {
                char full[sizeof team.fullname + 1], medium[sizeof team.medname + 1],
                    shortname[sizeof team.shortname + 1];
                std::snprintf(full, sizeof full, "%.*s", int(sizeof team.fullname), team.fullname);
                std::snprintf(medium, sizeof medium, "%.*s", int(sizeof team.medname), team.medname);
                std::snprintf(shortname, sizeof shortname, "%.*s", int(sizeof team.shortname), team.shortname);
                // Takes the first name narrower than 100. The short name is the last resort and is
                // not measured.
                const char* shown = textwidthinfont(full, font) < DRAW_NAMEWIDTH     ? full
                                    : textwidthinfont(medium, font) < DRAW_NAMEWIDTH ? medium
                                                                                      : shortname;
                settextcolourof(label, human ? 1 : 0);
                setobjecttext(label, shown);
            }
            std::snprintf(name, sizeof name, "g%01dn%01d", g, t);
            if (LayoutObject* place = findobjectnamed(screen, name)) {
                char text[8];
                // Places count from 0 in the object names but from 1 on the screen, so "g0n0"
                // reads "1.".
                std::snprintf(text, sizeof text, "%01d.", t + 1);
                setobjecttext(place, text);
                settextcolourof(place, human ? 1 : 7);
            }
        }
    invalidateobject(findobjectnamed(screen, "back"));
}

void fillhubfixtures(ScreenRecord* screen)
{
    const LayoutObject* rowfont = findobjectnamed(screen, "tgp1");
    const int font = rowfont ? objectfont(rowfont) : 1;
    setfefont(font);
    static DayMatch day[DAYMATCH_CAPACITY];
    // The first entry is the hub's own match and n counts the others after it, in day[1] to
    // day[n]. With 0 the hub's own match is still shown; a negative result leaves the screen as it
    // was.
    const int n = listdaymatches(day, DAYMATCH_CAPACITY);
    if (n < 0)
        return;
    const DayMatch& current = day[0];
    // Language 2 has its own day and weekday objects and pads the day, "07" and not "7". The set
    // not in use is hidden, so the two do not overlap.
    const bool ownformat = getliveoptions()->bytes[OPTIONS_LANGUAGE] == 2;
    char text[128];
    std::snprintf(text, sizeof text, ownformat ? "%02i" : "%i", current.day);
    setobjectshown(findobjectnamed(screen, ownformat ? "dtno" : "dt#f"), false);
    setobjecttext(findobjectnamed(screen, ownformat ? "dt#f" : "dtno"), text);
    setobjecttextid(findobjectnamed(screen, "stnm"), venuetext(getfixturevenue()));
    setobjectshown(findobjectnamed(screen, ownformat ? "dtnm" : "dtnf"), false);
    // The remainder keeps the id within the seven weekday texts: weekday 8 gives 475, the same as
    // weekday 1.
    setobjecttextid(findobjectnamed(screen, ownformat ? "dtnf" : "dtnm"), TEXT_WEEKDAY0 + (current.weekday % 7));
    if (LayoutObject* ticker = findobjectnamed(screen, "gggg"); ticker && ticker->type == TICKER_TYPE) {
        hubmatchline(current, HUB_LINEWIDTH, font, text, sizeof text);
        settickerflashtext(ticker, text);
        // A language without the heading scrolls the match itself.
        char scroll[128];
        std::snprintf(scroll, sizeof scroll, "%s", *getfetextbyid(TEXT_HUBSCROLL) ? getfetextbyid(TEXT_HUBSCROLL) : text);
        settickertext(ticker, scroll);
    }
    std::snprintf(text, sizeof text, "%i.%02i", current.hour, current.minute);
    setobjecttext(findobjectnamed(screen, "gmtm"), text);
    if (n > 0) {
        // The other matches of the day, earliest kick-off first.
        std::stable_sort(day + 1, day + 1 + n, [](const DayMatch& a, const DayMatch& b) { return a.hour < b.hour; });
        int k = 1;
        // i walks the matches and k the rows on the screen. With 12 other matches, nine fill
        // "tgp1" to "tgp9" and the last three are left out.
        for (int i = 1; i <= n && k <= HUB_ROWS; i++) {
            const DayMatch& m = day[i];
            char name[8];
            std::snprintf(name, sizeof name, "tgp%01i", k);
            hubmatchline(m, HUB_ROWWIDTH, font, text, sizeof text);
            setobjecttext(findobjectnamed(screen, name), text);
            std::snprintf(name, sizeof name, "tgt%01i", k);
            std::snprintf(text, sizeof text, "%i.%02i", m.hour, m.minute);
            setobjecttext(findobjectnamed(screen, name), text);
            std::snprintf(name, sizeof name, "tsd%01i", k);
            // The venue is read from the fixture the match refers to; the remainder keeps the
            // index inside the table.
            const Fixture& f = getcompetition()->stage0.fixtures[m.fixture % COMP_FIXTURES];
            setobjecttextid(findobjectnamed(screen, name), venuetext(f.venue));
            std::snprintf(name, sizeof name, "tns%01i", k);
            LayoutObject* result = findobjectnamed(screen, name);
            if (!result)
                continue;
            // A match not yet decided shows dashes, so that it is not taken for a 0-0 draw.
            if (m.decided)
                std::snprintf(text, sizeof text, "%i-%i", m.homegoals, m.awaygoals);
            else
                std::snprintf(text, sizeof text, "- -");
            setobjecttext(result, text);
            k++;
        }
    }
    invalidateobject(findobjectnamed(screen, "back"));
}

void sethubbackground()
{
    // Starts from the present picture, so a format other than 1 or 2 keeps it.
    const char* picture = tourscreens.background;
    switch (getcompetitionformat()) {
    case 1:
        picture = HUB_PICTURES[0];
        break;
    case 2:
        switch (getgrouppagecode()) {
        case 45: picture = HUB_PICTURES[2]; break;
        case 46: picture = HUB_PICTURES[4]; break;
        case 47: picture = HUB_PICTURES[3]; break;
        default: picture = HUB_PICTURES[1]; break;
        }
        break;
    default:
        break;
    }
    tourscreens.background = picture;
    // When the hub's record is not found, only the name is stored, for gethubbackground to return.
    if (ScreenRecord* hub = findscreen("feflow20"))
        showpictureinbox(findobjectnamed(hub, "back"), HUB_SHAPEDIR, picture);
}

void openstagepage()
{
    const int format = getcompetitionformat();
    if (format == 1) {
        // The draw is shown while drawfirst is set, and also when no group holds a human team;
        // otherwise the table page opens.
        gotoscreen(tourscreens.drawfirst || gethumangroup() < 0 ? "feflow19" : "feflow35");
        return;
    }
    // A pending table goes before any knockout page, and the competition is not advanced until it
    // has been dealt with.
    if (iscompetitiontablepending()) {
        gotoscreen("feflow35");
        return;
    }
    if (format != 2)
        return;
    // The page code is read after the advance, so the page opened belongs to the round now
    // reached.
    advancecompetition();
    switch (getgrouppagecode()) {
    case 44: gotoscreen("feflow23"); break;
    case 45: gotoscreen("feflow25"); break;
    case 46: gotoscreen("feflow21"); break;
    case 47: gotoscreen("feflow26"); break;
    default: gotoscreen("feflow24"); break;
    }
}

// Simulating the third-place match: its result on the information screen.
void simulatethirdplace()
{
    // The fixture has to be simulated before the pairing is read, or the line would lack its
    // goals.
    simulatefixture();
    PairingSlot slots[2] = {};
    getpairing(15, 0, 0, 2, slots);
    char first[48], second[48], line[128];
    TeamInfo team;
    // Both lookups share one record, so the first name is copied out before the second lookup
    // overwrites it.
    std::snprintf(first, sizeof first, "%s", dbgetteam(&team, slots[0].team) ? team.fullname : "");
    std::snprintf(second, sizeof second, "%s", dbgetteam(&team, slots[1].team) ? team.fullname : "");
    std::snprintf(line, sizeof line, "%s %i - %s %i", first, slots[0].goals, second, slots[1].goals);
    showinfotexts(line, nullptr, nullptr);
    gotoscreen("feflow86");
}

void resethubview()
{
    getcompetitionview().roundkind = ROUND_GROUP;
}

// Gives the home team when it is human, even if both are. When the home team is not human the away
// team is returned without a check.
int fixtureplayerteam()
{
    const int home = getteamid(getleftindex());
    return ishumanteam(home) ? home : getteamid(getrightindex());
}

void speakhubsummary()
{
    // Builds one announcement: slot 0 names the player's team, slot 1 takes the phrase on its
    // standing, slot 3 the opponent and slot 4 the phrase on the opponent.
    fespeechopen();
    fespeechclearslots();
    fespeechclearcandidates();
    const int home = getteamid(getleftindex()), away = getteamid(getrightindex());
    const int player = fixtureplayerteam();
    const int opponent = player == home ? away : home;
    if (tourcountsquad(player) < HUB_SPEECHMIN || tourcountsquad(opponent) < HUB_SPEECHMIN)
        return;
    fespeechsetslot(0, FESPEECH_TEAMNAME, player);
    fespeechsetslot(2, FESPEECH_SCHEDULE, 0);
    fespeechsetslot(3, FESPEECH_SCHEDULE, fespeechteamphrase(opponent));
    const int round = getroundkind();
    const int first = round == ROUND_GROUP ? hubgroupphrase(player, false) : hubroundphrase(round, false);
    if (first == 0)
        return;  // before the first match nothing is said at all
    // A negative value only leaves slot 1 unset; the part about the opponent can still be spoken.
    if (first > 0)
        fespeechaddcandidates(first, 3);
    const int picked = fespeechpickcandidate();
    // The list is emptied between the two picks, or the second could choose a phrase meant for the
    // player's team.
    fespeechclearcandidates();
    const int second = round == ROUND_GROUP ? hubgroupphrase(opponent, true) : hubroundphrase(round, true);
    if (second > 0)
        fespeechaddcandidates(second, 3);
    const int secondpicked = fespeechpickcandidate();
    // Without a phrase for the opponent nothing is played, even when one was picked for the
    // player's team.
    if (secondpicked < 0)
        return;
    // The slot takes the phrase number less one: a picked 35 goes in as 34.
    if (picked >= 0)
        fespeechsetslot(1, FESPEECH_SCHEDULE, picked - 1);
    fespeechsetslot(4, FESPEECH_SCHEDULE, secondpicked - 1);
    fespeechplay();
}

// Returns 1 when the message was used here, else 0 or barcommand's answer. cleanup is called
// without a check, so it must not be null. It runs before most changes of screen, but not for
// "fe42", nor for the "fe06" question, whose answer comes back as ANSWER_LEAVETOURNAMENT.
int competitioncommand(ScreenRecord* screen, int32_t code, void* param, void (*cleanup)())
{
    switch (code) {
    case ANSWER_QUIT:
        cleanup();
        quitfromscreen();
        return 1;
    case ANSWER_LEAVETOURNAMENT:
        cleanup();
        gotoscreen("feflow06");
        return 1;
    case FEMSG_COMMAND:
        restartgametype(cleanup, *static_cast<const int32_t*>(param));
        return 1;
    default:
        break;
    }
    // A global key (F12, the bar's commands) sends the screen's bar button
    // as message 0: it does what a click on the button does.
    if (!param || (code != FEMSG_BUTTONCLICK && code != FEMSG_BARBUTTON))
        return 0;
    // The name becomes the return screen of the pages opened below; without a screen the hub
    // stands in.
    const char* self = screen ? screen->name : "feflow20";
    switch (static_cast<const LayoutObject*>(param)->name) {
    case fourcc("fe06"):
        askscreenquestion(screen, ANSWER_LEAVETOURNAMENT, TEXT_LEAVETOURNAMENT);
        return 1;
    case fourcc("fe42"):
        gotoscreen("feflow42");
        return 1;
    case fourcc("fe89"):
        cleanup();
        setmanagedteam(fixtureplayerteam());
        setteamreturnscreen(self);
        gotoscreen("feflow89");
        return 1;
    case fourcc("strk"):
        cleanup();
        setscheduleorigin(self);
        gotoscreen("feflow81");
        return 1;
    case fourcc("stsc"):
        cleanup();
        setstatsteam(fixtureplayerteam());
        setstatsreturnscreen(self);
        gotoscreen("feflow82");
        return 1;
    case fourcc("frwd"):
        cleanup();
        // The round may have moved on since the hub was last shown, so its picture is chosen again
        // before it opens.
        sethubbackground();
        gotoscreen("feflow20");
        return 1;
    default:
        return barcommand(screen, static_cast<const LayoutObject*>(param)->name, self, cleanup);
    }
}
