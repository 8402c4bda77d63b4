/*
 * Runs the stops of a match: it turns a stop kind into a menu state and a screen, acts on that
 * screen's messages, and lets the match go on when the menu closes. igopeningame has to come
 * first, because it fills the shared ig record and registers the stop calls, and igcloseingame
 * undoes this. igshowstop pauses the match and opens the screen, igrunscreens then passes input to
 * it, and the answers lead to another screen or to igclosemenu. Questions travel through
 * ig.message, whose callback receives the name of the clicked object. Link queries go through a
 * table of calls that can be replaced as a whole.
 */
#include "fe/screens/igscreens.h"
#include "fe/screens/igscreensint.h"

#include "lib/gfx/dirty.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "fe/engine/screens.h"
#include "fe/objects/label.h"
#include "fe/objects/panels.h"
#include "fe/screens/histfiles.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teammodel.h"
#include "lib/io/loadfile.h"
#include "link/netlink.h"
#include "link/netstatus.h"
#include "match/igstops.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/eventbus.h"
#include "match/practice.h"
#include "link/linkcalls.h"
#include "link/linkplay.h"
#include "fe/frontend.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/dirtyrects.h"
#include "present/playmatch.h"
#include <algorithm>
#include "present/camera.h"
#include "present/view.h"
#include "shell/fecalls.h"
#include "shell/langstrings.h"
#include "fe/objects/practice.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourchoice.h"
#include "match/practice.h"
#include "present/igpopups.h"
#include "present/igmenudraw.h"
#include "fe/objects/teamflags.h"

namespace {

constexpr int IGMENU_ROW = 18;
constexpr const char* IGLAYOUTS = ".\\fe\\ingame\\ingame.lst";

// A text wins over the id in the same place, and a null text falls back to the id. Only the
// pointers are kept, so a text must live as long as its message can be shown.
struct IgMessage {
    int32_t ids[3];
    const char* texts[3];
    IgAnswer answer;
};

struct IgScreensState {
    int entered;
    int matchzones;                  // the match's zones, set back when the menus are left
    ZoneCallback matchzonecallback;
    // The view to put back when the pause menu closes. -1 means none is saved, because 0 is a view
    // of its own.
    int32_t savedview;
    // Set when event 10 arrives, and from then on the titles for a period's end are not used.
    int32_t event10;
    // One more than the number of the period that ended, so that 0 can mean no period's end: 1
    // after the first period, 2 after the second.
    int32_t periodmark;
    int32_t camerarestore;
    int32_t redraw;
    IgMessage message;
    IgPauseTable table;
    int32_t menulinked, menuowner;   // as the pause menu last showed them
};
IgScreensState ig;

CameraRecord* igmaincamera()
{
    return matchpresentcalls().getmaincamera();
}

uint32_t igfourcc(const char* text)
{
    return makefourcc(text);
}

// ---- the stops --------------------------------------------------------------------------------

void igpauseaudio(int on)
{
    if (on)
        audpausecrowd();
    else
        audresumecrowd();
}

void igsync()
{
    iglink().sync();
}

void igrunscreens()
{
    // Input goes out before the screens tick, so a screen opened by a click already gets its tick
    // in the same pass.
    dispatchfeinput();
    // The select control (Escape, a pad's select button) reaches the menus
    // as a key message of its own.
    pollscreenkey();
    audservice();
    tickscreens();
}

void igmatchstart()
{
    ig.savedview = -1;
    ig.event10 = 0;
    ig.periodmark = 0;
    ig.camerarestore = 0;
    ig.redraw = 0;
    // One handler serves both events and tells them apart by the id it is given.
    aiaddeventhandler(MATCHEVENT_PARTEND, igonstopevent);
    aiaddeventhandler(10, igonstopevent);
}

// Its address is handed to the match when the menus are opened, so the table has to live as long
// as the program.
const InMatchStopCalls igstopcalls = {igpauseaudio, igsync, igshowstop, igrunscreens, igmatchstart};

// A link lost in a match opens its stop on every machine (or closes the
// menu that stands in its way): left unbound, each machine played on alone.
[[maybe_unused]] const int igwiredlink = (setlinkcalls({.openstop = [](int kind) { return igopenmenu(kind); },
                                                        .closestop = [] { igclosemenu(); }}),
                                          0);

// IGSTOPS is indexed by the stop kind itself, which is why entry 0 is a filler and igshowstop
// turns away kinds outside 1 to 16 before it looks one up.
struct IgStop {
    int32_t state;
    const char* screen;
};
// Stop kinds 1..16: the menu state each opens and its screen.
constexpr IgStop IGSTOPS[17] = {
    {0, nullptr},           {IGMENU_HELD, "IGMENU"},   {IGMENU_RUNNING, "IGSTATS"}, {IGMENU_HELD, "IGCHAT"},
    {IGMENU_HELD, "IGQUESHN"}, {IGMENU_HELD, "IGQUESHN"}, {IGMENU_HELD, "IGQUESHN"}, {IGMENU_FULL, "control1"},
    {IGMENU_FULL, "igteam89"}, {IGMENU_FULL, "igoptn2"}, {IGMENU_RUNNING, "IGHILITE"}, {IGMENU_HELD, "IGSTATS"},
    {IGMENU_HELD, "IGSCSUM"}, {IGMENU_HELD, "IGFLSUM"}, {IGMENU_HELD, "IGMSG"},     {IGMENU_HELD, "IGMSG"},
    {IGMENU_HELD, "IGMSG"},
};

void igquitanswer(uint32_t answer);
void igfinishnow(int q);
void igleaveanswer(uint32_t answer);
void igprogramanswer(uint32_t answer);
void igtellmachine(int machine, IgAnswer answer, bool open = true);
// The answer lambda captures nothing, so igshowstop leaves it this value to read once the message
// is answered.
int32_t igdroppedwasserver;

}  // namespace

int32_t igperiodmark()
{
    return ig.periodmark;
}

int igingamemenus()
{
    return ig.entered;
}

int igopeningame()
{
    // The demo match has no player to answer a stop: a key ends it instead.
    if (ig.entered || getfemode() != 0 || matchstate.gametype == GAMETYPE_DEMO || !fileexists(IGLAYOUTS))
        return 0;
    // The menus take the zones over while they are entered; the match gets
    // its own back when they are left.
    const int matchzones = zonecapacity();
    const ZoneCallback matchzonecallback = zonecallback();
    enterfrontend(2);
    // Clearing the record would lose the zone values, so they wait in locals until after it.
    // savedview then needs its own reset, because the zero left by the clearing would be taken for
    // a saved view.
    ig = {};
    ig.matchzones = matchzones;
    ig.matchzonecallback = matchzonecallback;
    ig.entered = 1;
    ig.savedview = -1;
    igsetmenustate(IGMENU_NONE);
    registerinmatchstops(&igstopcalls);
    // On a card the menus draw the teams' flags from the page of their
    // pictures, made with the in-match bank.
    if (igmenupage() >= 0)
        addteamflagitems(igmenupage());
    return 1;
}

void igcloseingame()
{
    if (!ig.entered)
        return;
    // The stop calls go first, so the match cannot call into screens that are being taken down.
    // The zones come back last, once the front end has let go of them.
    registerinmatchstops(nullptr);
    igsetmenustate(IGMENU_NONE);
    forgetfebackground();
    leavefrontend();
    if (ig.matchzones > 0)
        zoneinit(ig.matchzonecallback, ig.matchzones);
    ig.entered = 0;
}

void igsetmessage(int32_t title, int32_t line, int32_t line2, IgAnswer answer)
{
    // This also clears the three texts, so that an earlier message's text cannot hide the new ids.
    ig.message = {{title, line, line2}, {nullptr, nullptr, nullptr}, answer};
}

void igsetmessagetexts(const char* title, const char* line, const char* line2, IgAnswer answer)
{
    // The ids are left as they were, so igsetmessage is called first when old ids must not show
    // through a null text.
    ig.message.texts[0] = title;
    ig.message.texts[1] = line;
    ig.message.texts[2] = line2;
    ig.message.answer = answer;
}

void igshowstop()
{
    if (!ig.entered)
        return;
    // A redraw request uses up the whole call, and a stop that is waiting opens on a later one.
    if (ig.redraw) {
        igprepmenutextures();
        adddirtyrect(0, 0, 640, 480);
        ig.redraw = 0;
        return;
    }
    const int32_t state = iggetmenustate();
    // An open menu has another state, so calling this again while one is up does not open it
    // twice.
    if (state != IGMENU_NONE && state != IGMENU_REQUESTED)
        return;
    const int32_t kind = iggetmenukind();
    if (kind < 1 || kind > 16)
        return;
    // Kinds with a message or a mark of their own prepare it here, before gotoscreen, because the
    // screens read it as they are entered.
    switch (kind) {
    case 2:
        ig.periodmark = int32_t(matchstate.periodnumber) + 1;
        break;
    case 4:
        igsetmessage(0,
                     matchstate.gametype == GAMETYPE_PRACTICE   ? 695
                     : matchstate.gametype == GAMETYPE_SHOOTOUT ? 654
                                                                : 270,
                     0, igquitanswer);
        break;
    case 5:
        igsetmessage(0, 243, 0, igleaveanswer);
        break;
    case 6:
        igsetmessage(0, 4212, 0, igprogramanswer);
        break;
    case 14: {
        // The lost machine is named, then forgotten; losing the server ends
        // the match once the message is answered.
        const int lost = getdroppedmachine();
        igdroppedwasserver = lost >= 0 && lost == iglink().servermachine();
        // The false holds back IGMSG at this point. The common end of this function opens it,
        // after the state is set and the match is paused.
        igtellmachine(lost, [](uint32_t) { igfinishnow(igdroppedwasserver); }, false);
        cleardroppedmachine();
        break;
    }
    case 15:
    case 16:
        // The answer itself is not looked at: a click and Escape both leave the link, quit the
        // match and close the menu.
        igsetmessage(0, kind == 15 ? 199 : 3925, 0, [](uint32_t) {
            iglink().leave();
            quitmatch();
            igclosemenu();
        });
        break;
    default:
        break;
    }
    if (kind == IGSTOP_VIEWER)
        igsetvieweropen(1);
    // The state has to be set before the screen opens, because IGSTATS reads it on entry to tell a
    // period's end from a visit out of the pause menu.
    igsetmenustate(IGSTOPS[kind].state);
    pausematch();
    igprepmenutextures();
    gotoscreen(IGSTOPS[kind].screen);
}

void igclosemenu()
{
    if (iggetmenustate() == IGMENU_NONE)
        return;
    // The crowd stays silent when the menu makes way for the replay viewer, either already open or
    // requested from a stop that was not forced.
    const int keepviewer = (igviewerrequested() && !iggetforced()) || igvieweropen();
    if (!keepviewer)
        igpauseaudio(0);
    igsetmenustate(IGMENU_NONE);
    // Only closing the pause menu puts the view back. At a period's end the statistics are stop
    // kind 2, so the view saved by igonstopevent lasts through them and returns when the pause
    // menu that follows is closed.
    if (iggetmenukind() == 1) {
        if (ig.savedview >= 0) {
            if (CameraRecord* camera = igmaincamera()) {
                camsethold(0, camera);
                camsetview(ig.savedview, camera);
            }
            ig.savedview = -1;
        }
        if (ig.periodmark && !igvieweropen()) {
            ig.periodmark = 0;
            ig.camerarestore = 1;
        }
    }
    // A requested viewer needs the match to stay paused, so it is not resumed here.
    if (!igviewerrequested())
        resumematch();
    closeallscreens();
    if (!igvieweropen()) {
        // The next stop is the server's until a machine's selection opens
        // it: one that a period's end opens must not wait on the machine
        // that made the last pause.
        iglink().ownertoserver();
        igsetforced(0);
        setviewresize(2);
    }
    iglink().sync();
}

// Null stands for the pause menu. A running stop becomes a held one on the way, so IGSTATS opened
// from that menu keeps its buttons and its general title.
void igshowscreen(const char* name)
{
    if (!name) {
        name = "IGMENU";
        if (iggetmenustate() == IGMENU_RUNNING)
            igsetmenustate(IGMENU_HELD);
    }
    gotoscreen(name);
}

void igonstopevent(int id)
{
    if (id == 10) {
        ig.event10 = 1;
        return;
    }
    // A part's end leads to a stop only with restart kinds 14 to 18, and with other kinds the
    // match is left alone.
    if (matchstate.restartkind < 14 || matchstate.restartkind > 18)
        return;
    if (CameraRecord* camera = igmaincamera()) {
        // The old view must be read before view 26 replaces it, since igclosemenu has no other
        // record of it.
        ig.savedview = camgetview(camera);
        camsetview(26, camera);
    }
    if (matchstate.gametype == GAMETYPE_DEMO) {
        ig.camerarestore = 1;
    } else if (matchstate.gametype == GAMETYPE_SHOOTOUT) {
        // A shoot-out goes straight to the pause menu, while other matches show the statistics
        // first as stop kind 2.
        igopenmenu(1);
    } else {
        igsetmenukind(2);
        igshowstop();
    }
}

// ---- the tables ------------------------------------------------------------------------------

IgPauseTable igpausetable(int32_t gametype, int over, int32_t periodmark, int level, int practicechosen,
                          int32_t practicekind)
{
    // The result depends on the arguments alone. Items are stored in the order shown, each with
    // the code that igmenuitem acts on, and the letter names the table for igpausetitle.
    IgPauseTable t{};
    // No bound is tested here, so a new row has to fit the items array. The longest table now is D
    // with 11 rows: nine common ones, then texts 267 and 4337.
    auto add = [&t](int16_t id, int16_t code) { t.items[t.count++] = {id, code}; };
    const bool plain = gametype == GAMETYPE_FRIENDLY || gametype == GAMETYPE_CLASSIC;
    if (gametype == GAMETYPE_PRACTICE) {
        if (!practicechosen) {
            // Until a drill is chosen the menu offers only the four drills.
            t.letter = 'F';
            for (const IgMenuItem i : {IgMenuItem{687, 16}, {688, 17}, {689, 18}, {690, 19}})
                add(i.textid, i.code);
            return t;
        }
        t.letter = practicekind == 2 ? 'G' : 'H';
        add(1321, 0);
        add(249, 1);
        if (practicekind == 2)
            add(4423, 2);
        for (const IgMenuItem i : {IgMenuItem{258, 4}, {5, 5}, {740, 15}, {739, 14}, {691, 10}, {4337, 12}})
            add(i.textid, i.code);
        return t;
    }
    if (gametype == GAMETYPE_SHOOTOUT) {
        if (!over) {
            t.letter = 'I';
            for (const IgMenuItem i : {IgMenuItem{646, 0}, {249, 1}, {262, 7}, {258, 4}, {5, 5}, {652, 9}, {651, 10},
                                       {4337, 12}})
                add(i.textid, i.code);
        } else {
            t.letter = 'J';
            for (const IgMenuItem i : {IgMenuItem{277, 20}, {652, 9}, {249, 1}, {262, 7}, {651, 10}, {4337, 12}})
                add(i.textid, i.code);
        }
        return t;
    }
    // A friendly or classic match that is level after its second period gets three ways on: more
    // periods, a shoot-out, or the end. The test stands before the one on over, so it wins even
    // when that flag is set.
    if (plain && periodmark == 2 && level) {
        t.letter = 'C';
        add(3975, 22);
        add(1536, 21);
        add(3974, 20);
        return t;
    }
    if (!over) {
        t.letter = plain ? 'A' : 'D';
        for (const IgMenuItem i :
             {IgMenuItem{5083, 0}, {249, 1}, {4423, 2}, {1407, 3}, {258, 4}, {5, 5}, {261, 6}, {268, 9}, {264, 10}})
            add(i.textid, i.code);
    } else {
        t.letter = plain ? 'B' : 'E';
        for (const IgMenuItem i :
             {IgMenuItem{277, 0}, {249, 1}, {261, 6}, {262, 7}, {281, 8}, {4344, 9}, {264, 10}})
            add(i.textid, i.code);
    }
    if (!plain)
        add(267, 11);
    add(4337, 12);
    return t;
}

// Bit i disables row i. In table A the replay is row 1 and the restart row 7, so with nothing
// recorded and an owner that is not the server the mask is 2 + 128 = 130.
uint32_t igpausedisabled(const IgPauseTable& table, int recorded, int ownerisserver)
{
    uint32_t mask = 0;
    for (int i = 0; i < table.count; i++)
        if ((table.items[i].code == 1 && !recorded) || (table.items[i].code == 9 && !ownerisserver))
            mask |= 1u << i;
    return mask;
}

int32_t igpausetitle(const IgPauseTable& table, int32_t gametype, int32_t periodmark, int event10)
{
    // Zero tells igmenuenter to leave the title as the layout has it.
    if (event10)
        return 0;
    // Practice and shoot-out menus keep a title chosen by their table's letter, even when a mark
    // is set.
    if (periodmark && gametype != GAMETYPE_PRACTICE && gametype != GAMETYPE_SHOOTOUT) {
        switch (periodmark) {
        case 1:
            return 868;
        case 2:
            return 776;
        case 3:
        case 4:
            return 669;
        default:
            return 632;
        }
    }
    return table.letter == 'F' ? 1601 : table.letter == 'J' ? 1384 : 1333;
}

void igterritory(const MatchTeamRecord* r, int32_t p[3])
{
    // Each team counts ticks from its own point of view, so the first team's attack and the second
    // team's own end are the same part of the pitch. The sums are 64 bits wide so that the later
    // times 100 cannot overflow.
    const uint64_t a = uint64_t(r[0].attackticks) + r[1].ownticks;
    const uint64_t b = uint64_t(r[0].ownticks) + r[1].attackticks;
    const uint64_t m = uint64_t(r[0].middleticks) + r[1].middleticks;
    const uint64_t t = a + b + m;
    // The two ends are rounded down and the middle takes what is left, so the three add up to 100.
    // Ticks of 200, 300 and 100 give 33, 51 and 16, and no ticks at all give 0, 100 and 0.
    const int32_t ap = t ? int32_t(a * 100 / t) : 0, bp = t ? int32_t(b * 100 / t) : 0;
    p[0] = ap;
    p[1] = 100 - bp - ap;
    p[2] = bp;
}

int32_t igdisplayseconds(int32_t t, const MatchPeriod* periods, int count)
{
    int period = 0;
    // Whole periods are taken off until the rest falls inside one. With two periods of 300, a time
    // of 350 leaves 50 in the second, which is 50 * 2700 / 300 + 2700 = 3150 seconds, or 52:30.
    while (period < count && t > int32_t(periods[period].length)) {
        if (periods[period].length == 0)
            return 0;
        t -= int32_t(periods[period].length);
        period++;
    }
    // A time past the last period, or in one without a length, gives 0, which also keeps the
    // divisions below from dividing by zero.
    if (period >= count || periods[period].length == 0)
        return 0;
    // The 64-bit length widens the products below, so a long period cannot overflow them.
    const int64_t length = periods[period].length;
    // The first two periods fill 45 minutes each on the clock. The third starts at 5400 seconds,
    // which is 90 minutes, and the fourth at 6300, which is 105, and both fill 15.
    switch (period) {
    case 0:
    case 1:
        return int32_t(t * 2700 / length + 2700 * period);
    case 2:
        return int32_t(t * 900 / length + 5400);
    default:
        return int32_t(t * 900 / length + 6300);
    }
}

void igpracticesizes(int32_t kind, int32_t l, int32_t r, int32_t* attack, int32_t* defend)
{
    const bool onlyleft = l > 0 && r == 0, onlyright = r > 0 && l == 0;
    if (kind == 2) {
        if (onlyleft) {
            *attack = l;
            *defend = 0;
        } else if (onlyright) {
            *attack = 0;
            *defend = r;
        } else {
            *attack = r >= 1 ? r : 1;
            *defend = r;
        }
        return;
    }
    // In the other drills the attack has at least two players. One controller on the left alone
    // gives 2 and 0, three on the right alone give 2 and 3, and no controllers give 2 and 1.
    if (onlyleft) {
        *attack = l > 2 ? l : 2;
        *defend = r;
    } else if (onlyright) {
        *attack = 2;
        *defend = r > 1 ? r : 1;
    } else {
        *attack = l > 2 ? l : 2;
        *defend = r > 1 ? r : 1;
    }
}

// A fact shorter than longer stays on the first line and leaves the second empty, as a null fact
// leaves both. "one two three" with a longer of 8 is cut at the blank at index 7 into "one two"
// and "three".
void igsplitfact(const char* fact, size_t longer, char* first, char* second, size_t size)
{
    const std::string text = fact ? fact : "";
    size_t cut = std::string::npos;
    if (text.size() >= longer && longer > 0) {
        // The search starts at longer - 1, so the first line holds at most that many characters. A
        // blank at index 0 does not count, as it would leave the first line empty, and a fact
        // without a usable blank is cut inside a word.
        const size_t blank = text.rfind(' ', longer - 1);
        cut = blank != std::string::npos && blank > 0 ? blank : longer - 1;
    }
    const std::string head = text.substr(0, cut);
    // Only a blank at the cut is dropped, so a word cut in two loses no letter.
    const std::string tail = cut == std::string::npos ? "" : text.substr(cut + (text[cut] == ' ' ? 1 : 0));
    std::snprintf(first, size, "%s", head.c_str());
    std::snprintf(second, size, "%s", tail.c_str());
}

// ---- the screens -----------------------------------------------------------------------------

int32_t igevent10seen()
{
    return ig.event10;
}

void igrequestredraw()
{
    ig.redraw = 1;
}

namespace {

const IgLinkCalls iglinklayer = {
    getlinktype,
    getmenuowner,
    getlocalmachine,
    getservermachine,
    setmenuownertoserver,
    leavenetgame,
    getlinkplayername,
    [] { syncnetmachines(); },
    [](uint32_t value) { sendnetvalue(value); },
    waitnetvalue,
};
IgLinkCalls iglinkcalls = iglinklayer;

}  // namespace

const IgLinkCalls& iglink()
{
    return iglinkcalls;
}

void setiglinkcalls(const IgLinkCalls* calls)
{
    // The table is copied, so the caller's own need not live on, and null brings back the standard
    // link layer. Callers ask iglink() each time and so get the new calls at once.
    iglinkcalls = calls ? *calls : iglinklayer;
}

bool iglinked()
{
    return iglink().linktype() != 0;
}

bool igownsmenu()
{
    // Without a link the single machine owns the menus, and the owner is not asked for.
    return !iglinked() || iglink().menuowner() == iglink().localmachine();
}

void igtextfor(ScreenRecord* screen, const char* name, int32_t textid, const char* text)
{
    // A screen without this object is left as it is, so shared set-up code can name labels that
    // only some layouts have.
    LayoutObject* o = findobjectnamed(screen, name);
    if (!o)
        return;
    // Any text that is not null wins over the id, even an empty one, which is how a label is
    // blanked.
    if (text)
        setlabeltext(o, text);
    else
        setlabeltextid(o, textid);
    o->state |= OBJSTATE_REDRAW;
}

void igshow(ScreenRecord* screen, const char* name, bool shown)
{
    if (LayoutObject* o = findobjectnamed(screen, name)) {
        o->state = uint8_t(shown ? o->state & ~OBJSTATE_HIDDEN : o->state | OBJSTATE_HIDDEN);
        o->state |= OBJSTATE_REDRAW;
    }
}

const char* igteamname(int side)
{
    if (matchstate.gametype == GAMETYPE_PRACTICE)
        return getlangstring(side == 0 ? 248 : 573);
    const TeamInfo* team = matchstate.teamsetup[side].team;
    return team ? team->fullname : "";
}

// The common set-up of the in-match screens: the two teams' names and scores.
void igsetupmenuscreen(ScreenRecord* screen)
{
    constexpr int NAMEWIDTH = 95;
    char text[16];
    const LayoutObject* first = findobjectnamed(screen, "typ1");
    for (int side = 0; side < 2; side++) {
        LayoutObject* name = findobjectnamed(screen, side == 0 ? "typ1" : "typ2");
        const TeamInfo* team = matchstate.teamsetup[side].team;
        if (name && team && matchstate.gametype != GAMETYPE_PRACTICE) {
            // Real teams have their names fitted to a width of 95. Practice sides, and a side
            // without a team, take their text from igteamname instead.
            fitteamname(name, team, NAMEWIDTH);
            name->state |= OBJSTATE_REDRAW;
        } else {
            igtextfor(screen, side == 0 ? "typ1" : "typ2", 0, igteamname(side));
        }
        // Both names in the first one's colour.
        if (name && first && name->type == LABEL_TYPE && first->type == LABEL_TYPE)
            reinterpret_cast<LabelObject*>(name)->colour = reinterpret_cast<const LabelObject*>(first)->colour;
        const uint32_t score = matchstate.gametype == GAMETYPE_SHOOTOUT
                                   ? uint32_t(matchstate.shootout.shootoutgoals[side])
                                   : matchstate.score[side];
        // The remainder keeps the score to two digits, so 103 is shown as 3.
        std::snprintf(text, sizeof text, "%u", unsigned(score % 100));
        igtextfor(screen, side == 0 ? "nmb1" : "nmb2", 0, text);
    }
}

// Leaving a screen reached from the pause menu: a forced stop closes, else
// back to the pause menu.
void igleavescreen()
{
    if (iggetforced())
        igclosemenu();
    else
        igshowscreen(nullptr);
}

// Only the first "%s" is replaced, and as plain text, so other percent signs in the text or in the
// name are shown as they stand. A text without "%s" comes out unchanged.
void igfillname(char* out, size_t size, const char* text, const char* name)
{
    std::string result = text ? text : "";
    if (const size_t at = result.find("%s"); at != std::string::npos)
        result.replace(at, 2, name ? name : "");
    std::snprintf(out, size, "%s", result.c_str());
}

void igshowowner(ScreenRecord* screen)
{
    if (!iglinked()) {
        igtextfor(screen, "name", 0, "");
        return;
    }
    static LinkPlayerName owner;
    // The name is cleared for each call, and the last byte is forced to zero so that a name
    // filling the whole field still ends.
    owner = {};
    iglink().playername(iglink().menuowner(), &owner);
    owner.name[sizeof owner.name - 1] = 0;
    igtextfor(screen, "name", 0, owner.name);
}

// The code is tested before param is read, because only a select message carries a key record, and
// a click passes an object instead.
bool igescape(int32_t code, const void* param)
{
    // A key record's first byte is its scan code.
    return code == FEMSG_SELECT && param && *static_cast<const uint8_t*>(param) == IGKEY_ESCAPE;
}

bool igclicked(int32_t code)
{
    return uint32_t(code) == IGCODE_IGBC || uint32_t(code) == FEMSG_BUTTONCLICK;
}

uint32_t igobjectname(const void* param)
{
    return param ? static_cast<const LayoutObject*>(param)->name : 0;
}

namespace {

// ---- quit answers ---

// Finishing a question with q: quit the match when q is set, then close the
// menu when the stop is forced or q is set, else back to the pause menu.
void igfinishnow(int q)
{
    if (q)
        quitmatch();
    if (iggetforced() || q)
        igclosemenu();
    else
        igshowscreen(nullptr);
}

// Carries q over the IGMSG screen that igfinish opens, since the answer lambda there captures
// nothing.
int32_t igpendingfinish;

// Language text 64 with a machine's player name in place of its "%s": the
// text comes from the language file, so it is never used as a format.
char igtoldtext[256];

void igtellmachine(int machine, IgAnswer answer, bool open)
{
    LinkPlayerName name{};
    // A negative number means that no machine is known, and the message is then made with an empty
    // name.
    if (machine >= 0)
        iglink().playername(machine, &name);
    name.name[sizeof name.name - 1] = 0;
    igfillname(igtoldtext, sizeof igtoldtext, getlangstring(64), name.name);
    // The ids are cleared first, because igsetmessagetexts leaves them alone and an old title
    // would show through the null one.
    igsetmessage(0, 0, 0, answer);
    igsetmessagetexts(nullptr, igtoldtext, nullptr, answer);
    if (open)
        gotoscreen("IGMSG");
}

// A yes on a machine that does not own the menus first tells whose menu it
// was; its answer finishes the same way.
void igfinish(int q, bool okay)
{
    if (!(iglinked() && okay && !igownsmenu())) {
        igfinishnow(q);
        return;
    }
    // The owner must be read before it is handed to the server, or the message would name the
    // wrong machine.
    const int owner = iglink().menuowner();
    iglink().ownertoserver();
    igpendingfinish = q;
    igtellmachine(owner, [](uint32_t) { igfinishnow(igpendingfinish); });
}

void igquit(uint32_t answer, bool clearreason)
{
    if (answer != IGANSWER_OKAY) {
        igfinish(0, false);
        return;
    }
    // With the server's menu, or without a link, the match is quit and the link is kept. On any
    // other machine's menu this machine leaves the link first, and the result of leave() becomes
    // q.
    const bool serverowns = !iglinked() || iglink().menuowner() == iglink().servermachine();
    const int left = serverowns ? 1 : iglink().leave();
    // Ownership is asked for after leave(). An owner that has left quits at once, while the others
    // go on to igfinish, which names the owner first.
    if (serverowns || (left && igownsmenu())) {
        if (clearreason)
            setreturnreason(0);
        quitmatch();
        igclosemenu();
        return;
    }
    if (left && clearreason)
        setreturnreason(0);
    igfinish(left, true);
}

void igquitanswer(uint32_t answer)
{
    igquit(answer, false);
}

void igquitlinkanswer(uint32_t answer)
{
    igquit(answer, true);
}

void igleaveanswer(uint32_t answer)
{
    // Only a yes leaves the link. A result of 0 from leave() does not quit the match and goes back
    // to the pause menu, or closes a forced stop.
    igfinish(answer == IGANSWER_OKAY ? iglink().leave() : 0, answer == IGANSWER_OKAY);
}

void igprogramanswer(uint32_t answer)
{
    setreturnreason(0);
    if (answer != IGANSWER_OKAY) {
        igfinish(0, false);
        return;
    }
    iglink().leave();
    if (igownsmenu())
        runstate = 1;
    // q is fixed at 1 here, so the match is quit whatever leave() returned.
    igfinish(1, true);
}

void igrestartanswer(uint32_t answer)
{
    if (answer == IGANSWER_OKAY) {
        restartmatch();
        igclosemenu();
    } else {
        igshowscreen(nullptr);
    }
}

void igask(int32_t title, int32_t line, IgAnswer answer)
{
    // The message is stored before the screen is opened, because igmessageenter copies it into the
    // labels on entry.
    igsetmessage(title, line, 0, answer);
    gotoscreen("IGQUESHN");
}

// ---- IGMENU ---

void igmenuenter(ScreenRecord* screen)
{
    igsetmenustate(IGMENU_HELD);
    const int over = (matchstate.endflags & ENDFLAG_OVER) != 0;
    const int level = matchstate.score[0] == matchstate.score[1];
    // The table is kept in ig because igmenumessage turns the highlighted row into a code with it.
    // Any change to the rows has to go through this table, or a click would run another row's
    // action.
    ig.table = igpausetable(matchstate.gametype, over, ig.periodmark, level, igpracticechosen,
                            matchstate.gametype == GAMETYPE_PRACTICE ? aipracticekind() : 0);
    const int server = !iglinked() || iglink().menuowner() == iglink().servermachine();
    if (LayoutObject* o = findobjectnamed(screen, "menu"); o && o->type == ITEMLIST_TYPE) {
        auto* list = reinterpret_cast<ItemListObject*>(o);
        // A layout list without an array or without rows stays empty. Otherwise the table decides
        // the number of rows, up to IGMENU_MAXITEMS.
        const int n = list->items ? std::min(list->itemcount > 0 ? IGMENU_MAXITEMS : 0, ig.table.count) : 0;
        for (int i = 0; i < n; i++)
            list->items[i] = ig.table.items[i].textid;
        list->itemcount = n;
        list->disabled = igpausedisabled(ig.table, matchpresentcalls().rplgetframecount() != 0, server);
        list->highlighted = -1;
        o->height = int16_t(IGMENU_ROW * n);
        // The list is centred in its box. Table A has 10 rows of 18, which is 180, so in a box at
        // 100 with a height of 200 the list starts at 100 + 20 / 2 = 110.
        if (LayoutObject* box = findobjectnamed(screen, "box2"))
            o->y = int16_t(box->y + (box->height - o->height) / 2);
        o->state |= OBJSTATE_REDRAW;
    }
    igsetupmenuscreen(screen);
    // Noted on each entry, so that the camera screen knows which kind of view it started from.
    ignotecameramode();
    const int32_t title = igpausetitle(ig.table, matchstate.gametype, ig.periodmark, ig.event10);
    if (title)
        igtextfor(screen, "titl", title, nullptr);
    ig.menulinked = iglinked();
    ig.menuowner = iglink().menuowner();
    igshowowner(screen);
}

void igmenutick(ScreenRecord* screen)
{
    if (iglinked()) {
        // The name is written again only when the owner has changed, and not on each tick.
        if (iglink().menuowner() != ig.menuowner) {
            ig.menuowner = iglink().menuowner();
            igshowowner(screen);
        }
        ig.menulinked = 1;
    } else if (ig.menulinked) {
        // The link went while the menu was up: the owner's name goes once.
        ig.menulinked = 0;
        igtextfor(screen, "name", 0, "");
    }
}

// The managed team of the in-match team screens: a tournament's own team
// when the first team is in its list, else the side with the controllers.
int32_t igmanagedside()
{
    const TeamInfo* first = matchstate.teamsetup[0].team;
    // Game types 2 to 8 look for the first team's id in the hand-over records. Without a first
    // team the search finds nothing and the answer is side 1.
    if (matchstate.gametype >= 2 && matchstate.gametype <= 8) {
        const HandOverRecord* h = gethandover();
        for (int i = 0; first && i < HANDOVER_RECORDS; i++)
            if (h[i].team == int32_t(first->id))
                return 0;
        return 1;
    }
    return countsidecursors(SIDES_LEFT) > 0 ? 0 : 1;
}

// The codes are those igpausetable puts beside its texts, so a new menu row needs a case here as
// well.
void igmenuitem(int16_t code)
{
    switch (code) {
    case 0:
    // Both codes close the menu, but 20 quits the match first.
    case 20:
        if (code == 20)
            quitmatch();
        igclosemenu();
        break;
    case 1:
        igrequestviewer();
        break;
    case 2:
        gotoscreen("IGCAMERA");
        break;
    case 3: {
        igsetmenustate(IGMENU_FULL);
        const TeamInfo* team = matchstate.teamsetup[igmanagedside()].team;
        // The managed team has to be set before the team screen is opened for it.
        setmanagedteam(team ? int32_t(team->id) : 0);
        gotoscreen("igteam89");
        break;
    }
    case 4:
        igsetmenustate(IGMENU_FULL);
        gotoscreen("control1");
        break;
    case 5:
        igsetmenustate(IGMENU_FULL);
        gotoscreen("igoptn2");
        break;
    case 14:
        // A yes only clears the choice. The pause menu is then entered again and, finding no drill
        // chosen, offers the four drills.
        igask(0, 743, [](uint32_t answer) {
            if (answer == IGANSWER_OKAY)
                igpracticechosen = 0;
            igshowscreen(nullptr);
        });
        break;
    case 15:
        igask(0, 744, [](uint32_t answer) {
            if (answer != IGANSWER_OKAY) {
                igshowscreen(nullptr);
                return;
            }
            // The counts chosen earlier are kept and only raised where the controllers now need
            // more, and IGPRACT2 then leads to the restart.
            igpracticeraise();
            gotoscreen("IGPRACT2");
        });
        break;
    case 16:
        // Penalties leave the player counts alone and go straight to IGPRACT2. The other three
        // drills reset their counts and pass through IGPRACT1.
        getpracticesetup()->drill = PRACTICE_PENALTIES;
        gotoscreen("IGPRACT2");
        break;
    case 17:
    case 18:
    case 19:
        igpracticechoose(code == 17 ? PRACTICE_FREEKICKS : code == 18 ? PRACTICE_CORNERS : PRACTICE_OPENPLAY);
        gotoscreen("IGPRACT1");
        break;
    case 6:
        gotoscreen("IGSTATS");
        break;
    case 7:
        gotoscreen("IGSCSUM");
        break;
    case 8:
        gotoscreen("IGFLSUM");
        break;
    case 9:
        igask(0, matchstate.gametype == GAMETYPE_SHOOTOUT ? 655 : 274, igrestartanswer);
        break;
    case 10:
        igask(0,
              matchstate.gametype == GAMETYPE_PRACTICE   ? 695
              : matchstate.gametype == GAMETYPE_SHOOTOUT ? 654
                                                         : 270,
              igquitanswer);
        break;
    case 11:
        igask(0, 273, igquitlinkanswer);
        break;
    case 12:
        igask(0, 4213, igprogramanswer);
        break;
    case 21:
        skiptoshootout();
        aisetperiods(4, 2);
        igclosemenu();
        break;
    case 22:
        aisetperiods(matchstate.periodnumber + 1, 3);
        igclosemenu();
        break;
    default:
        break;
    }
}

void igmenumessage(ScreenRecord*, int32_t code, void* param)
{
    if (igescape(code, param)) {
        // Escape does nothing while no drill is chosen, as closing the menu would let the match
        // run on without one.
        if (!(matchstate.gametype == GAMETYPE_PRACTICE && !igpracticechosen))
            igclosemenu();
        return;
    }
    if (uint32_t(code) != IGCODE_GMNC || !param)
        return;
    const auto* list = static_cast<const ItemListObject*>(param);
    const int32_t line = list->highlighted;
    // The highlighted row is -1 when none is picked, so it is tested against the table before it
    // is used as an index.
    if (line < 0 || line >= ig.table.count)
        return;
    setreturnscreen("IGMENU");
    igmenuitem(ig.table.items[line].code);
}

// ---- IGMSG, IGQUESHN ---

void igmessageenter(ScreenRecord* screen)
{
    igsetupmenuscreen(screen);
    static const char* const names[3] = {"titl", "line", "lin2"};
    for (int i = 0; i < 3; i++)
        igtextfor(screen, names[i], ig.message.ids[i], ig.message.texts[i]);
}

void igmessagemessage(ScreenRecord*, int32_t code, void* param)
{
    // Zero means that nothing was answered yet. A click answers with the object's own name, so the
    // buttons' names in the layout must match the IGANSWER codes, and Escape counts as cancel.
    uint32_t answer = 0;
    if (igclicked(code))
        answer = igobjectname(param);
    else if (igescape(code, param))
        answer = IGANSWER_CANCEL;
    if (!answer)
        return;
    if (IgAnswer call = ig.message.answer)
        call(answer);
    else
        igleavescreen();
}

// ---- IGSTATS ---

void igstatsnumber(ScreenRecord* screen, const char* name, uint32_t value, bool percent)
{
    char text[16];
    std::snprintf(text, sizeof text, percent ? "%u%%" : "%u", unsigned(value));
    igtextfor(screen, name, 0, text);
}

// The facts block: the match's prepared fact on one or two lines, then its
// three choices at half time or its answer later. Nothing without a fact.
void igshowfacts(ScreenRecord* screen, bool halftime)
{
    // Facts of 100 characters or more are split over two lines.
    constexpr size_t LONGFACT = 100;
    const char* fact = gettriviafield(0, TRIVIAFIELD_QUESTION);
    if (!fact || !*fact)
        return;
    igtextfor(screen, "trit", 1908, nullptr);
    igshow(screen, "trit", true);
    static char first[256], second[256];
    igsplitfact(fact, LONGFACT, first, second, sizeof first);
    igtextfor(screen, "triv", 0, first);
    igshow(screen, "triv", true);
    if (*second) {
        igtextfor(screen, "trv2", 0, second);
        igshow(screen, "trv2", true);
    }
    static const char* const lines[3] = {"tri1", "tri2", "tri3"};
    for (int i = 0; i < (halftime ? 3 : 1); i++) {
        // The three choices are consecutive field numbers, which gettriviafield turns back into
        // indices 0 to 2.
        const char* text = gettriviafield(0, halftime ? TRIVIAFIELD_CHOICE1 + i : TRIVIAFIELD_ANSWER);
        igtextfor(screen, lines[i], 0, text ? text : "");
        igshow(screen, lines[i], true);
    }
}

void igstatsenter(ScreenRecord* screen)
{
    igsetupmenuscreen(screen);
    const MatchTeamRecord* r = matchstate.teamrecords;
    static const char* const first[4] = {"typ3", "typ4", "typ5", "ty10"};
    static const char* const second[4] = {"ty17", "ty18", "ty19", "ty20"};
    for (int side = 0; side < 2; side++) {
        const MatchTeamRecord& t = r[side];
        // Shots on target are counted in the first figure and shown again in the second: 4 on and
        // 3 off target read 7 and 4.
        const uint32_t values[4] = {t.shotsontarget + t.shotsofftarget, t.shotsontarget, t.corners, t.fouls};
        for (int i = 0; i < 4; i++)
            igstatsnumber(screen, side == 0 ? first[i] : second[i], values[i], false);
    }
    int32_t possession[2] = {0, 0};
    igpossession(&possession[0], &possession[1]);
    igstatsnumber(screen, "ty11", uint32_t(possession[0]), true);
    igstatsnumber(screen, "ty21", uint32_t(possession[1]), true);
    int32_t p[3];
    igterritory(r, p);
    igstatsnumber(screen, "ty22", uint32_t(p[0]), true);
    igstatsnumber(screen, "ty23", uint32_t(p[1]), true);
    igstatsnumber(screen, "ty24", uint32_t(p[2]), true);
    // All the lines of the facts block are hidden first. igshowfacts shows only those it fills, so
    // a missing or short fact leaves no empty label on view.
    for (const char* name : {"trit", "triv", "trv2", "tri1", "tri2", "tri3"})
        igshow(screen, name, false);
    if (iggetmenustate() == IGMENU_RUNNING) {
        // The period's end: no way on but the leave button.
        for (const char* name : {"btn1", "btn2", "btn3", "box6", "box7", "box8", "box9", "typ6", "typ7", "typ8", "typ9"})
            igshow(screen, name, false);
        if (!ig.event10) {
            const uint32_t period = matchstate.periodnumber;
            // These are the titles igpausetitle gives for the mark, which is one higher than the
            // period: period 0 and mark 1 both give 868.
            igtextfor(screen, "titl", period == 0 ? 868 : period == 1 ? 776 : 669, nullptr);
            const bool halftime = period == 0;
            // Facts appear after the first period and once the match is over, but not at the other
            // breaks.
            if (halftime || (matchstate.endflags & ENDFLAG_OVER))
                igshowfacts(screen, halftime);
        }
    } else {
        igtextfor(screen, "titl", 261, nullptr);
    }
}


void igstatsmessage(ScreenRecord*, int32_t code, void* param)
{
    if (igescape(code, param)) {
        igstatsleave();
        return;
    }
    if (!igclicked(code))
        return;
    const uint32_t name = igobjectname(param);
    if (name == igfourcc("btn1"))
        gotoscreen("IGSTATS");
    else if (name == igfourcc("btn2"))
        gotoscreen("IGFLSUM");
    else if (name == igfourcc("btn3"))
        gotoscreen("IGSCSUM");
    else if (name == igfourcc("btn4"))
        igstatsleave();
}

}  // namespace

void igstatsleave()
{
    if (iggetmenustate() == IGMENU_RUNNING) {
        // The period's end: on to the pause menu over the held frame.
        if (CameraRecord* camera = igmaincamera())
            camsethold(0, camera);
        // The statistics must be closed before the pause menu is asked for, because igshowstop
        // opens a stop only when no menu is up.
        igclosemenu();
        igopenmenu(1);
    } else {
        igleavescreen();
    }
}

void igunbuiltmessage(ScreenRecord*, int32_t code, void* param)
{
    if (igescape(code, param))
        igshowscreen(nullptr);
}

const ScreenHandlers* igscreenhandlers()
{
    // A row holds the screen's name, then its message, enter and tick handlers, with null where it
    // has none. The row with a null name ends the table, so new screens go above it.
    static const ScreenHandlers handlers[] = {
        {"IGMENU", igmenumessage, igmenuenter, igmenutick, nullptr},
        {"IGMSG", igmessagemessage, igmessageenter, nullptr, nullptr},
        {"IGQUESHN", igmessagemessage, igmessageenter, nullptr, nullptr},
        {"IGSTATS", igstatsmessage, igstatsenter, nullptr, nullptr},
        {"IGSCSUM", igsummarymessage, igscsumenter, nullptr, nullptr},
        {"IGFLSUM", igsummarymessage, igflsumenter, nullptr, nullptr},
        {"IGCAMERA", igcameramessage, igcameraenter, nullptr, nullptr},
        {"IGPRACT1", igpract1message, igpract1enter, nullptr, nullptr},
        {"IGPRACT2", igpract2message, igpract2enter, nullptr, nullptr},
        {"IGCONSEL", igconselmessage, nullptr, nullptr, nullptr},
        {"IGCHAT", igchatmessage, igchatenter, nullptr, nullptr},
        {"MESG", igmesgmessage, igmesgenter, nullptr, nullptr},
        {"IGHILITE", ighilitemessage, ighiliteenter, ighilitetick, nullptr},
        {"IGHILIT1", nullptr, ighilit1enter, nullptr, nullptr},
        {"IGHILSAV", ighilsavmessage, ighilsaventer, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}

namespace {
void igdrawmenu()
{
    setfefont(6);
    drawfrontend();
}

FrontEndCalls igwiring()
{
    // Calls not set below stay null or zero through this initialiser.
    FrontEndCalls c{};
    // The lambda drops the result of igopeningame, so this caller is not told when the menus were
    // not opened.
    c.openingamemenus = [] { igopeningame(); };
    c.closeingamemenus = igcloseingame;
    c.igshowstop = igshowstop;
    c.igdrawmenu = igdrawmenu;
    c.showcontrol = [](void* screen, const char* id, int shown) {
        igshow(static_cast<ScreenRecord*>(screen), id, shown != 0);
    };
    return c;
}
// The comma expression sets the calls while the program's static data is being initialised, and
// the constant only gives it a place to run.
[[maybe_unused]] const int igwired = (setfrontendcalls(igwiring()), 0);
}  // namespace

const char* gettriviafield(int32_t item, int32_t field)
{
    // Null comes back when there is no such item and also for an unknown field, so callers test
    // the text before they use it.
    const TriviaItem* t = gettriviaitem(item);
    if (!t)
        return nullptr;
    if (field == TRIVIAFIELD_QUESTION)
        return t->question;
    // The choice fields have to be three numbers in a row, so that the difference gives an index
    // from 0 to 2.
    if (field >= TRIVIAFIELD_CHOICE1 && field < TRIVIAFIELD_CHOICE1 + 3)
        return t->choices[field - TRIVIAFIELD_CHOICE1];
    if (field == TRIVIAFIELD_ANSWER)
        return t->answer;
    return nullptr;
}
