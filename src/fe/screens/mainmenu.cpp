#include "fe/screens/barcommands.h"
#include "fe/screens/mainmenu.h"

#include <cstdio>

#include "audio/fespeech.h"
#include "db/database.h"
#include "fe/engine/felink.h"
#include "fe/engine/festrings.h"
#include "fe/gametype.h"
#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/screens/classics.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/tourscreens.h"
#include "fe/viewer/viewer.h"
#include "lib/core/maths.h"
#include "lib/core/timer.h"
#include "shell/gamerandom.h"
#include "fe/options.h"
#include "fe/screens/saveslots.h"
#include "link/netlink.h"


namespace {

constexpr uint32_t IDLE_TICKS = 30000;   // five minutes of timer ticks
constexpr int TEXT_TROPHY = 4954;
constexpr int TOURNAMENT_DBFILES = 15;

struct MainMenu {
    uint32_t idlestamp;
    bool trophy;
    // The friendly, tournament and practice screens' first entries.
    bool firstentry[3];
    // The attract mode's demo match: the program's top, above the front
    // end, hands it over at start-up.
    void (*startdemo)();
} menu;

uint32_t now()
{
    return timerticks.load(std::memory_order_relaxed);
}

void setselectable(LayoutObject* o, bool selectable)
{
    if (!o)
        return;
    if (selectable)
        o->state |= OBJSTATE_SELECTABLE;
    else
        o->state &= uint8_t(~OBJSTATE_SELECTABLE);
    o->state |= OBJSTATE_REDRAW;
}

void showorhide(LayoutObject* o, bool shown)
{
    if (!o)
        return;
    if (shown)
        showbutton(o);
    else
        hidebutton(o);
}

// The objects the tick steps the mascot of.
void drawmascot(LayoutObject*)
{
    drawviewerscene(VIEWER_MASCOT);
}

}  // namespace

void setidledemo(void (*startdemo)())
{
    menu.startdemo = startdemo;
}

void settrophymessage()
{
    menu.trophy = true;
}

void clearfirstentryflags()
{
    for (bool& f : menu.firstentry)
        f = true;
}

// 1 the first time the friendly screen asks after a main-menu entry.
int takefriendlyfirstentry()
{
    const bool first = menu.firstentry[0];
    menu.firstentry[0] = false;
    return first;
}

// 1 the first time the tournament team choice asks after a main-menu entry.
int taketourfirstentry()
{
    const bool first = menu.firstentry[1];
    menu.firstentry[1] = false;
    return first;
}

void getfirstentryflags(uint32_t flags[3])
{
    for (int i = 0; i < 3; i++)
        flags[i] = menu.firstentry[i] ? 1 : 0;
}

void setfirstentryflags(const uint32_t flags[3])
{
    for (int i = 0; i < 3; i++)
        menu.firstentry[i] = flags[i] != 0;
}

// 1 the first time the practice screen asks after a main-menu entry.
int takepracticefirstentry()
{
    const bool first = menu.firstentry[2];
    menu.firstentry[2] = false;
    return first;
}

void updatemainmenu(ScreenRecord* screen)
{
    LayoutObject* modem = findobjectnamed(screen, "fe04");
    LayoutObject* lobby = findobjectnamed(screen, "fe02");
    if (!getnetsession()) {
        setselectable(modem, true);
        setselectable(lobby, true);
        showorhide(findobjectnamed(screen, "repl"), true);
        showorhide(findobjectnamed(screen, "cred"), true);
        if (!isnetavailable())
            setselectable(lobby, false);
    } else {
        setselectable(modem, false);
        setselectable(lobby, false);
        showorhide(findobjectnamed(screen, "repl"), false);
        showorhide(findobjectnamed(screen, "cred"), false);
    }
    const uint8_t classics = getliveoptions()->bytes[OPTIONS_CLASSICSUNLOCKED];
    setselectable(findobjectnamed(screen, "fe90"), classics != 0);
    if (classics)
        setclassiccount(classics);
}

void mainmenumessage(ScreenRecord* screen, int32_t code, void* param)
{
    menu.idlestamp = now();
    setmessageshown(0);
    if (code == FEMSG_CREDITSBACK)
        return;
    if (code == FEMSG_COMMAND) {
        restartgametype(stopmascot, *static_cast<const int32_t*>(param));
        return;
    }
    if (code == ANSWER_QUIT) {
        quitfromscreen();
        return;
    }
    const auto* o = static_cast<const LayoutObject*>(param);
    if (!o)
        return;
    switch (o->name) {
    case fourcc("fe07"):
        gametype = GAMETYPE_FRIENDLYMATCH;
        stopmascot();
        gotoscreen("feflow07");
        break;
    case fourcc("fe11"):
        fespeechclearmarks();
        gametype = GAMETYPE_TOURNAMENT;
        stopmascot();
        resethubview();
        gotoscreen("feflow11");
        break;
    case fourcc("fe32"):
        gametype = GAMETYPE_PRACTICEMATCH;
        stopmascot();
        gotoscreen("feflow32");
        break;
    case fourcc("fe33"):
        gametype = GAMETYPE_SHOOTOUTONLY;
        stopmascot();
        gotoscreen("feflow33");
        break;
    case fourcc("fe90"):
        gametype = GAMETYPE_CLASSICMATCH;
        stopmascot();
        gotoscreen("feflow90");
        break;
    case fourcc("fe89"):
        stopmascot();
        setteamreturnscreen("feflow06");
        gotoscreen("feflow89");
        break;
    case fourcc("fe02"):
        stopmascot();
        gotoscreen("feflow02");
        break;
    case fourcc("fe04"):
        stopmascot();
        gotoscreen("feflow04");
        break;
    case fourcc("cred"):
        stopmascot();
        setmessageshown(1);
        gotoscreen("feflow94");
        break;
    case fourcc("repl"):
        setmessageshown(1);
        gotoscreen("feflow57");
        break;
    case fourcc("fe41"):
    case fourcc("quit"):
        // What opens over the menu restarts its idle count, as a message would.
        setmessageshown(1);
        barcommand(screen, o->name, "feflow06", stopmascot);
        break;
    default:
        barcommand(screen, o->name, "feflow06", stopmascot);
        break;
    }
}

void mainmenuenter(ScreenRecord* screen)
{
    startmascot(screen);
    if (gametype >= GAMETYPE_TOURNAMENT && gametype <= GAMETYPE_TOURNAMENTLAST)
        loaduserdbfiles(TOURNAMENT_DBFILES);
    dbresetstats();
    setreturnreason(0);
    gametype = GAMETYPE_FRIENDLYMATCH;
    setpopupowner(screen);
    resetsidecursors();
    clearfirstentryflags();
    menu.idlestamp = now();
    updatemainmenu(screen);
}

void mainmenutick(ScreenRecord* screen)
{
    updatemainmenu(screen);
    animatemascot(screen);
    if (menu.trophy) {
        char text[256];
        std::snprintf(text, sizeof text, "%s", getfetextbyid(TEXT_TROPHY));
        showinfotexts(text, nullptr, nullptr);
        gotoscreen("feflow86");
        menu.trophy = false;
        return;
    }
    if (getnetsession())
        return;
    if (getmessageshown()) {
        menu.idlestamp = now();
        setmessageshown(0);
        return;
    }
    // The count starts again with the demo, so that the ticks still due in
    // this turn do not start it twice.
    if (now() - menu.idlestamp > IDLE_TICKS) {
        menu.idlestamp = now();
        if (menu.startdemo)
            menu.startdemo();
    }
}

// ---- the mascot ---------------------------------------------------------------------------------

void startmascot(ScreenRecord* screen)
{
    loadviewerscene(VIEWER_MASCOT);
    setvieweractive(VIEWER_MASCOT, 1);
    if (LayoutObject* masc = findobjectnamed(screen, "masc"))
        masc->draw = drawmascot;
}

void stopmascot()
{
    setvieweractive(VIEWER_MASCOT, 0);
}

MascotChoice mascotidlechoice(int r, int (*next)())
{
    // By r mod 40: the command and the row it needs; a case that defers to
    // another one names it with a negative command and the chance.
    struct Case {
        int command, row;
        int chance;     // 1 in chance, else the case `otherwise`
        int otherwise;
    };
    static const Case cases[40] = {
        {10, 47, 0, 0}, {11, 40, 0, 0}, {12, 33, 0, 0}, {13, 0, 0, 0},  {14, 1, 0, 0},
        {15, 2, 6, 11}, {16, 3, 0, 0},  {0, 0, 0, 0},   {18, 5, 9, 10}, {19, 6, 0, 0},
        {20, 9, 0, 0},  {21, 10, 0, 0}, {22, 11, 0, 0}, {23, 12, 0, 0}, {24, 13, 0, 0},
        {25, 14, 9, 11}, {26, 17, 9, 17}, {27, 18, 0, 0}, {28, 19, 0, 0}, {29, 20, 0, 0},
        {30, 21, 0, 0}, {31, 22, 0, 0}, {32, 23, 0, 0}, {0, 0, 0, 0},   {34, 27, 0, 0},
        {35, 28, 0, 0}, {36, 29, 0, 0}, {37, 30, 0, 0}, {38, 33, 0, 0}, {0, 0, 0, 0},
        {40, 35, 0, 0}, {41, 38, 0, 0}, {42, 39, 9, 11}, {11, 40, 0, 0}, {44, 43, 0, 0},
        {45, 44, 0, 0}, {46, 47, 0, 0}, {0, 0, 0, 0},   {0, 0, 0, 0},   {0, 0, 0, 0},
    };
    const Case& c = cases[((r % 40) + 40) % 40];
    if (c.chance && next() % c.chance != 0) {
        const Case& other = cases[c.otherwise];
        return {other.command, other.row};
    }
    return {c.command, c.row};
}

namespace {

// Named apart from the mascot's own generator: built in one unit with it,
// a helper of the same name took the mascot's row draws over.
int idlerandom()
{
    return int(librandom() & 0x7FFFFFFF);
}

}  // namespace

void animatemascot(ScreenRecord* screen)
{
    LayoutObject* masc = findobjectnamed(screen, "masc");
    if (!masc)
        return;
    // The library's generator, which linked machines seed alike with the
    // game's: screen ticks run on every machine at the same frame. The
    // game's own generator is kept for what decides a competition, so that
    // how long a player lingers on a screen changes no draw.
    const MascotChoice choice = mascotidlechoice(idlerandom(), idlerandom);
    if (choice.command && isvieweranimloaded(choice.row))
        sendviewercommand(VIEWER_MASCOT, choice.command);
    invalidatemascotbox(masc);
    advancemascot();
}
