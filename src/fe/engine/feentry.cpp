/*
 * Runs the menus from entry to exit, both as the 640 x 480 front end and over a match.
 * enterfrontend sets up memory, object types, layouts and handlers in a fixed order,
 * reenterfrontend picks the first screen from the reason for the return, and leavefrontend takes
 * the stay down. In between, tickscreens updates the objects, and drawfrontend turns their redraw
 * flags into dirty rectangles, draws the stacked screens through them and hands the picture on.
 * One static record holds the mode, pointer, clip and screen names these steps share.
 */
#include "fe/engine/feentry.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "audio/audio.h"
#include "db/database.h"
#include "fe/engine/dirtyrects.h"
#include "fe/engine/felink.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/headless.h"
#include "fe/engine/flowscreens.h"
#include "fe/engine/fmttext.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/pointer.h"
#include "fe/engine/screens.h"
#include "fe/engine/wipes.h"
#include "fe/frontend.h"
#include "fe/objects/bars.h"
#include "fe/objects/box.h"
#include "fe/objects/chatbox.h"
#include "fe/objects/connector.h"
#include "fe/objects/fadetext.h"
#include "fe/objects/label.h"
#include "fe/objects/langpicture.h"
#include "fe/objects/optionsgrid.h"
#include "fe/objects/panels.h"
#include "fe/objects/picture.h"
#include "fe/objects/polybutton.h"
#include "fe/objects/resultstable.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/slider.h"
#include "fe/objects/tablelist.h"
#include "fe/objects/teamflags.h"
#include "fe/objects/teamlist.h"
#include "fe/objects/ticker.h"
#include "fe/objects/toggle.h"
#include "fe/launch.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/objects/calendar.h"
#include "fe/objects/helpcaption.h"
#include "fe/objects/lists.h"
#include "fe/objects/textentry.h"
#include "fe/objects/textmenu.h"
#include "fe/objects/textpane.h"
#include "fe/screens/classics.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/friendlyscreens.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/historyscreens.h"
#include "fe/screens/loadsave.h"
#include "fe/screens/optionsscreen.h"
#include "fe/screens/playerpages.h"
#include "fe/screens/netscreens.h"
#include "fe/screens/screenflags.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/teampages.h"
#include "fe/screens/stagescreens.h"
#include "fe/screens/tourscreens.h"
#include "fe/viewer/viewer.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/display.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/korven/korven.h"
#include "lib/window/input.h"
#include "lib/window/window.h"
#include "match/matchloop.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "os/window.h"
#include "present/igcaptions.h"
#include "present/display.h"
#include "present/igtexmgr.h"
#include "present/matchfonts.h"
#include "present/matchframe.h"
#include "present/igmenudraw.h"
#include "present/view.h"
#include "shell/langstrings.h"
#include "fe/gametype.h"
#include "fe/options.h"
#include "link/linkcontrols.h"
#include "link/netstatus.h"

namespace {

constexpr int FEMODE_FRONTEND = 1, FEMODE_INGAME = 2;
constexpr uint32_t FERES_FRONTEND = 2 * 4608000, FERES_INGAME = 2 * 1136640;
constexpr uint32_t POOL_FRONTEND = 2 * 614400, POOL_INGAME = 2 * 153600;
constexpr const char* LIST_FRONTEND = ".\\fe\\fe.lst";
constexpr const char* LIST_INGAME = ".\\fe\\ingame\\ingame.lst";
constexpr int OPTIONS_CLASSICS = 95;
constexpr int CLASSICS_MAX = 8;
constexpr int VIEWER_SLOT = 11;
constexpr int TEXT_LINKWAIT = 1371;
constexpr int MENUSTATE_RUNNING = 3, MENUSTATE_OWNDRAWN = 4;
constexpr int FEZONES = FEDIRTY_ENTRIES;
constexpr uint32_t CODE_MASC = 0x6D617363, CODE_SARE = 0x73617265, CODE_VELM = 0x76656C6D;

// Outlives a stay: leavefrontend resets only active and mode, so the return reason, the pointer
// position and the screen names carry over to the next entry.
struct Entry {
    uint8_t mode;
    int active;
    int linkwait;
    int32_t pointerx, pointery;
    int pointerhidden;
    FeClip clip;
    uint8_t returnreason;
    const char* nextscreen;
    char backscreen[SCREENNAME_SIZE];
} fe;

bool zonesmade;
WindowRecord* fesurface;

// A display of one page has no back window to select.
bool hasbackwindow()
{
    return getbackwindowrec()->id == WINDOW_ID;
}
// Set and cleared on the window thread by the keyboard hook; the frame
// takes the redraw a return asks for on the main thread.
std::atomic<int> switchedaway{0};
std::atomic<int> reactivated{0};

void nozones() {}

// ---- the object types ---------------------------------------------------------------------------

// A type whose own code is not built yet: the header and nothing else, so
// its layouts load and it draws nothing.
LayoutObject* createbare()
{
    return static_cast<LayoutObject*>(feallocobject(sizeof(LayoutObject)));
}

// ---- the screens' handlers ----------------------------------------------------------------------

void bootmessage(ScreenRecord*, int32_t, void*) {}

// A full screen whose handlers are not built yet still takes the global
// commands (F1 the main menu, F2..F8 the game types), so that a player who
// opens it is not stranded there.
void unbuiltmessage(ScreenRecord*, int32_t code, void* param)
{
    if (code == FEMSG_COMMAND && param)
        restartgametype(nullptr, *static_cast<const int32_t*>(param));
}

void bootenter(ScreenRecord*)
{
    loadfriendlyteams();
    gotoscreen("feflow06");
}

void bindone(const ScreenHandlers& h)
{
    // The handlers go into the loaded record, so the layouts must be in place first. A name that
    // is not loaded is reported and passed over, and the rest of the table is still bound.
    ScreenRecord* screen = findscreen(h.name);
    if (!screen) {
        std::fprintf(stderr, "bindscreenhandlers: no screen \"%s\" is loaded\n", h.name);
        return;
    }
    screen->message = h.message;
    screen->enter = h.enter;
    screen->tick = h.tick;
    screen->leave = h.leave;
}

// ---- drawing ------------------------------------------------------------------------------------

bool overlaps(const LayoutObject* o, const DirtyRect& d)
{
    // The object's far edge is exclusive and the rectangle's is inclusive, hence the mix of > and
    // <=. An object at x 10 with width 5 covers 10 to 14: a rectangle starting at 15 misses it,
    // one starting at 14 does not.
    return o->x <= d.right && o->x + o->width > d.left && o->y <= d.bottom && o->y + o->height > d.top;
}

bool drawable(const LayoutObject* o, bool opaqueonly)
{
    // With opaqueonly set, objects without OBJOPT_OPAQUE are left out; the callers ask for that
    // while the in-match panels move.
    return !(o->state & OBJSTATE_HIDDEN) && (!opaqueonly || (o->options & OBJOPT_OPAQUE));
}

void setdrawclip(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Right and bottom are one past the last pixel. The copy in fe.clip is what getfeclip returns,
    // and it keeps the last clip set here even after clearclip.
    fe.clip = FeClip{left, right, top, bottom};
    setclip(left, top, right, bottom);
}

bool panelsanimating()
{
    return fe.mode == FEMODE_INGAME && igpanelsanimating();
}

// The viewer objects wait until the others of their screen are drawn; each
// frame draws at most one mascot and one scene box.
struct ViewerWait {
    LayoutObject* scene;
    LayoutObject* mascot;
    DirtyRect mascotrect;
};

// The two seen flags belong to the caller and last the whole frame, over all stacked screens: once
// a lower screen has queued its mascot, one on a higher screen is passed over. The wait record is
// emptied before returning, so nothing queued here is drawn again with the next screen.
void drawscreen(ScreenRecord* screen, ViewerWait& wait, bool& mascotseen, bool& sceneseen)
{
    // While the popup is up the viewer is switched off and the boxes of this screen are
    // invalidated; without a popup the viewer is switched on again for each screen drawn.
    if (getviewerpopup()) {
        setviewerenabled(0);
        if (LayoutObject* mascot = findfeobject(screen, CODE_MASC))
            invalidatemascotbox(mascot);
        for (uint32_t code : {CODE_SARE, CODE_VELM})
            if (LayoutObject* box = findfeobject(screen, code))
                invalidatesceneboxes(box);
    } else {
        setviewerenabled(1);
    }
    const bool opaqueonly = panelsanimating();
    const DirtyRect* rects = nullptr;
    const int n = getdirtyrects(&rects);
    // Rectangles outside, objects inside: an object that crosses three rectangles is drawn three
    // times, each time clipped to one of them. Within a rectangle the list order decides what lies
    // on top.
    for (int i = 0; i < n; i++) {
        const DirtyRect& d = rects[i];
        if (d.covered)
            continue;
        for (LayoutObject* o = screen->first; o; o = o->next) {
            if (!drawable(o, opaqueonly) || !overlaps(o, d))
                continue;
            // Only the first rectangle that touches the mascot is kept; later ones find the flag
            // set and skip the object.
            if (o->name == CODE_MASC) {
                if (!mascotseen) {
                    mascotseen = true;
                    wait.mascot = o;
                    wait.mascotrect = d;
                }
                continue;
            }
            if (o->name == CODE_SARE || o->name == CODE_VELM) {
                if (!sceneseen) {
                    sceneseen = true;
                    wait.scene = o;
                }
                continue;
            }
            // Inclusive edges become a size and an exclusive clip: 10 to 19 gives a width of 10
            // and a right clip of 20.
            zonerect(d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1);
            setdrawclip(d.left, d.top, d.right + 1, d.bottom + 1);
            calldraw(o);
            clearclip();
        }
    }
    // The scene is drawn once over its whole box, however small the rectangle that touched it, so
    // the zone has to take in the whole box too.
    if (LayoutObject* o = wait.scene) {
        zonerect(o->x, o->y, o->width, o->height);
        setdrawclip(o->x, o->y, o->x + o->width, o->y + o->height);
        calldraw(o);
        clearclip();
        wait.scene = nullptr;
    }
    // Comes after the scene, so the mascot lies on top where the two meet. Its zone is the
    // rectangle that touched it, while its clip is its own box.
    if (LayoutObject* o = wait.mascot) {
        const DirtyRect& d = wait.mascotrect;
        zonerect(d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1);
        setdrawclip(o->x, o->y, o->x + o->width + 1, o->y + o->height + 1);
        calldraw(o);
        clearclip();
        wait.mascot = nullptr;
    }
}

void drawtoponly(bool clipped)
{
    ScreenRecord* top = gettopscreen();
    if (!top)
        return;
    const bool opaqueonly = panelsanimating();
    for (LayoutObject* o = top->first; o; o = o->next) {
        if (!drawable(o, opaqueonly))
            continue;
        // Each object starts without a clip, so one set while drawing the object before does not
        // carry over. With clipped true the clip is left as the caller had it.
        if (!clipped)
            clearclip();
        calldraw(o);
    }
}

void paintpointerunlesshidden()
{
    if (!fe.pointerhidden)
        paintpointer(fe.pointerx, fe.pointery);
}

void drawlinkwait()
{
    // Covers the picture only on a machine that does not own the menu; the owner has to see the
    // menu to use it.
    if (!fe.linkwait || getmenuowner() == getlocalmachine())
        return;
    igfillrect(0, FEDIRTY_WIDTH, 0, FEDIRTY_HEIGHT, 0xff000000);
    setmatchfont(4);
    setmatchfontcolour(0);
    // The line starts a little above the middle, at row 480 / 2 - 5 = 235.
    textcen(getlangstring(TEXT_LINKWAIT), FEDIRTY_HEIGHT / 2 - 5);
}

// The in-match menus drawn over the 3D scene on a card.
void drawovercard()
{
    selectmatchtarget();
    igdrawmenubackdrop();
    drawtoponly(true);
    // The menus were drawn whole and not through the rectangles, so the list is dropped here or it
    // would keep growing from frame to frame.
    cleardirtyrects();
    paintpointerunlesshidden();
    // In this state the menus stay in the match target, and neither the flush nor the flip is done
    // here.
    if (iggetmenustate() == MENUSTATE_RUNNING)
        return;
    nullwindow();
    flushmatchview();
    if (getfeoverlay()) {
        // The host's services are optional pointers, so each is tested before its call.
        if (korven.KORVEN_pageflip)
            korven.KORVEN_pageflip();
        if (korven.KORVEN_clearwindow)
            korven.KORVEN_clearwindow();
    }
}

}  // namespace

// ---- mode and state -----------------------------------------------------------------------------

int getfemode()
{
    return fe.mode;
}

void setfemodefortests(int mode)
{
    // Sets the mode alone: no memory, screens or types are made, and active stays as it was.
    fe.mode = uint8_t(mode);
}

int isfrontendactive()
{
    return fe.active;
}

void setreturnreason(int reason)
{
    // Kept until reenterfrontend reads and zeroes it.
    fe.returnreason = uint8_t(reason);
}

int getreturnreason()
{
    return fe.returnreason;
}

void setfepointer(int32_t x, int32_t y)
{
    fe.pointerx = x;
    fe.pointery = y;
}

void getfepointer(int32_t* x, int32_t* y)
{
    *x = fe.pointerx;
    *y = fe.pointery;
}

void setpointerhidden(int flag)
{
    fe.pointerhidden = flag;
}

int getpointerhidden()
{
    return fe.pointerhidden;
}

void setlinkwaitoverlay(int flag)
{
    fe.linkwait = flag;
}

const FeClip& getfeclip()
{
    return fe.clip;
}

// ---- entering and leaving -----------------------------------------------------------------------

void enterfrontend(int mode)
{
    const bool ingame = mode == FEMODE_INGAME;
    if (!ingame) {
        // The display is set up again only when it differs from 640 x 480 at 16 bits. The menus
        // over a match keep the match's display as it is.
        if (displaysettings.width != FEDIRTY_WIDTH || displaysettings.height != FEDIRTY_HEIGHT ||
            displaysettings.bpp != 16)
            initgraphics(FEDIRTY_WIDTH, FEDIRTY_HEIGHT, 16);
        changelinkphase(0);
    }
    fe.linkwait = 0;
    nullwindow();
    fe.mode = uint8_t(ingame ? FEMODE_INGAME : FEMODE_FRONTEND);
    // The zones a match drew through were made while its data filled the
    // arena: let go before the stay's big block is cut, they would split the
    // free space it needs (they are made again below).
    if (!ingame)
        zonefree();
    // Objects hold native pointers: the stay's memory and pool are twice
    // what records of 32-bit pointers needed.
    createferes(ingame ? FERES_INGAME : FERES_FRONTEND);
    createobjectpool(ingame ? POOL_INGAME : POOL_FRONTEND);
    applyoptions();
    startlinkplay();
    loadfefonts();
    zoneinit(nozones, FEZONES);
    zonesmade = true;
    initdirtyrects(FEDIRTY_ENTRIES);
    loadpointer();
    // The old table and stack are emptied before the load, so no lookup during it can meet a
    // record of the last stay.
    setscreens(nullptr, 0);
    resetscreenstack();
    fe.pointerhidden = 0;
    // The type registry exists only from here to freetyperegistry below: the types must be
    // registered before loadlayouts runs, and none can be looked up once the layouts are in.
    createtyperegistry(FETYPE_CAPACITY);
    registerfetypes();
    ScreenRecord* screens = nullptr;
    const int count = loadlayouts(&screens, ingame ? LIST_INGAME : LIST_FRONTEND);
    setscreens(screens, count);
    freetyperegistry();
    // Needs the table set just above, since the handlers are bound by looking up screens by name
    // and then walking the whole table.
    bindscreenhandlers();
    setactiveeditfield(nullptr);
    setmousemessages(0);
    clearmessageflag();
    loadnetstatuspic();
    syncnetmachines();
    // Set last, so isfrontendactive does not report a stay that is still being built.
    fe.active = 1;
}

void leavefrontend()
{
    fe.active = 0;
    // The playlist and the database files are closed only on leaving the full front end; the menus
    // over a match leave both alone. The test relies on the mode, which is why that is zeroed at
    // the very end.
    if (fe.mode == FEMODE_FRONTEND) {
        audstopplaylist();
        dbclosefiles();
    }
    freepointer();
    freeviewerscene(VIEWER_SLOT);
    // The team screens' flag block lies in the resources freed below, and
    // leaving runs no screen's leave handler: the block must not outlive
    // them, nor a flag still being read into it.
    closeteamspeech();
    // The zones stay: the match's software frame draws through them.
    freedirtyrects();
    freeferes();
    setscreens(nullptr, 0);
    resetscreenstack();
    freefefonts();
    clearmenuowner();
    clearmessageflag();
    syncnetmachines();
    fe.mode = 0;
}

// ---- types and handlers -------------------------------------------------------------------------

void registerfetypes()
{
    // Registration follows this list and not the order of the switch. A new type needs its id here
    // as well as a case below; with the id alone it becomes a bare object that loads and draws
    // nothing.
    static const uint8_t order[] = {2,  4,  14, 1,  11, 3,  7,  6,  10, 0,  9,  16, 15, 17, 20, 21, 22, 23, 24,
                                    8,  19, 18, 30, 12, 31, 5,  46, 36, 32, 33, 34, 35, 44, 45, 43, 47, 42, 37};
    for (uint8_t id : order) {
        switch (id) {
        case PLAYERVIEW_TYPE:
            registertype(id, createplayerview, parseplayerviewkey, nullptr);
            break;
        case FMTBOX_TYPE:
            registertype(id, createfmtbox, parsefmtboxkey, nullptr);
            break;
        case BARGRAPH_TYPE:
            // The one type registered with a fourth argument, a step of its own after the load.
            registertype(id, createbargraph, parsebargraphkey, barpostload);
            break;
        case PERCENTBAR_TYPE:
            registertype(id, createpercentbar, parsepercentbarkey, nullptr);
            break;
        case MODEICON_TYPE:
            registertype(id, createmodeicon, parsemodeiconkey, nullptr);
            break;
        case ITEMLIST_TYPE:
            registertype(id, createitemlist, parseitemlistkey, nullptr);
            break;
        case HEADEDPANEL_TYPE:
            registertype(id, createheadedpanel, parseheadedpanelkey, nullptr);
            break;
        case TEXBUTTON_TYPE:
            registertype(id, createtexbutton, parsetexbuttonkey, nullptr);
            break;
        case HOLDBUTTON_TYPE:
            // Shares its key parser with the type above, so a change to parsetexbuttonkey reaches
            // both.
            registertype(id, createholdbutton, parsetexbuttonkey, nullptr);
            break;
        case CHATBOX_TYPE:
            registertype(id, createchatbox, parsechatboxkey, nullptr);
            // Tied to registration, so the chat state starts afresh on each entry, in either mode.
            initchatstate();
            break;
        case TEAMFLAG_TYPE:
            registertype(id, createteamflag, parseteamflagkey, nullptr);
            break;
        case SCROLLBAR_TYPE:
            registertype(id, createscrollbar, parsescrollbarkey, nullptr);
            break;
        case TEAMLIST_TYPE:
            registertype(id, createteamlist, parseteamlistkey, nullptr);
            break;
        case TABLELIST_TYPE:
            registertype(id, createtablelist, parsetablelistkey, nullptr);
            break;
        case LABEL_TYPE:
            registertype(id, createlabel, parselabelkey, nullptr);
            break;
        case FADETEXT_TYPE:
            registertype(id, createfadetext, parsefadetextkey, nullptr);
            break;
        case TICKER_TYPE:
            registertype(id, createticker, parsetickerkey, nullptr);
            break;
        case TOGGLE_TYPE:
            registertype(id, createtoggle, parsetogglekey, nullptr);
            break;
        case SLIDER_TYPE:
            registertype(id, createslider, parsesliderkey, nullptr);
            break;
        case POLYBUTTON_TYPE:
            registertype(id, createpolybutton, parsepolybuttonkey, nullptr);
            break;
        case BOX_TYPE:
            registertype(id, createbox, parseboxkey, nullptr);
            break;
        case CONNECTOR_TYPE:
            registertype(id, createconnector, parseconnectorkey, nullptr);
            break;
        case LANGPICTURE_TYPE:
            registertype(id, createlangpicture, parselangpicturekey, nullptr);
            break;
        case PICTURE_TYPE:
            registertype(id, createpicture, parsepicturekey, nullptr);
            break;
        case OPTIONSGRID_TYPE:
            registertype(id, createoptionsgrid, parseoptionsgridkey, nullptr);
            break;
        case RESULTSTABLE_TYPE:
            registertype(id, createresultstable, parseresultstablekey, nullptr);
            break;
        case SHAPEBUTTON_TYPE:
            registertype(id, createshapebutton, parseshapebuttonkey, nullptr);
            break;
        case TEXTBUTTON_TYPE:
            registertype(id, createtextbutton, parsetextbuttonkey, nullptr);
            break;
        case CHECKBUTTON_TYPE:
            registertype(id, createcheckbutton, parsecheckbuttonkey, nullptr);
            break;
        case TEXTMENU_TYPE:
            registertype(id, createtextmenu, parsetextmenukey, nullptr);
            break;
        case TEXTENTRY_TYPE:
            registertype(id, createtextentry, parsetextentrykey, nullptr);
            break;
        case HELPCAPTION_TYPE:
            registertype(id, createhelpcaption, parsehelpcaptionkey, nullptr);
            break;
        case ANIMATION_TYPE:
            registertype(id, createanimation, parseanimationkey, nullptr);
            break;
        case CALENDAR_TYPE:
            registertype(id, createcalendar, parsecalendarkey, nullptr);
            break;
        case STRINGLIST_TYPE:
            registertype(id, createstringlist, parsestringlistkey, nullptr);
            break;
        case FIXTURELIST_TYPE:
            registertype(id, createfixturelist, parsefixturelistkey, nullptr);
            break;
        case SCORERLIST_TYPE:
            registertype(id, createscorerlist, parsescorerlistkey, nullptr);
            break;
        case TEXTPANE_TYPE:
            registertextpane();
            registertype(id, createtextpane, parsetextpanekey, nullptr);
            break;
        default:
            registertype(id, createbare, nullptr, nullptr);
            break;
        }
    }
}

namespace {

// Every screen of each table given its handlers.
void bindtables(std::initializer_list<const ScreenHandlers* (*)()> tables)
{
    // Each table ends at an entry with a null name. If two tables name the same screen the later
    // one wins, because bindone overwrites all four handlers, also with null.
    for (const auto table : tables)
        for (const ScreenHandlers* h = table(); h->name; h++)
            bindone(*h);
}

// Screens (of one mode, or any with -1) that no table bound get a way out.
void bindunbuilt(int mode, void (*message)(ScreenRecord*, int32_t, void*))
{
    for (int i = 0; i < getscreencount(); i++) {
        ScreenRecord* screen = getscreen(i);
        // One handler of any kind is enough to count as bound, so a screen with just a tick keeps
        // its null message handler.
        if (screen && (mode < 0 || screen->mode == mode) && !screen->message && !screen->enter && !screen->tick &&
            !screen->leave)
            screen->message = message;
    }
}

}  // namespace

void bindscreenhandlers()
{
    // Any mode other than the full front end takes the in-match tables. There the fallback goes to
    // screens of every mode, below only to those of mode 0.
    if (fe.mode != FEMODE_FRONTEND) {
        bindtables({ingamefriendlyhandlers, igscreenhandlers, ingameoptionshandlers, ingameteamhandlers,
                    ingameplayerpagehandlers});
        bindunbuilt(-1, igunbuiltmessage);
        return;
    }
    // The boot screen has no table. Entering it loads the friendly teams and moves straight on to
    // feflow06.
    bindone({"feflow00", bootmessage, bootenter, nullptr, nullptr});
    if (ScreenRecord* boot = findscreen("feflow00"))
        boot->mode = 0;
    bindtables({friendlyscreenhandlers, tourscreenhandlers, netscreenhandlers, optionsscreenhandlers, loadsavehandlers,
                teamscreenhandlers, playerpagehandlers, historyscreenhandlers, stagescreenhandlers});
    bindunbuilt(0, unbuiltmessage);
}

// ---- the first screen ---------------------------------------------------------------------------

void reenterfrontend()
{
    // Read and cleared at once, so one return is acted on once: a second call without a new reason
    // takes case 0 and starts from the boot screen.
    const int reason = fe.returnreason;
    fe.returnreason = 0;
    if (fe.mode == FEMODE_INGAME) {
        // Game types 10 and 12 open no screen here.
        if (gametype != 12 && gametype != 10)
            gotoscreen("feflow17");
        return;
    }
    // True when the match was played to its end; a match that was quit neither clears the saved
    // mark nor unlocks a classic.
    const bool over = !ismatchquit();
    switch (reason) {
    case 0:
        gotoscreen("feflow00");
        break;
    case 1:
    case 2:
    case 3:
        gotoscreen("feflow06");
        break;
    case 5: {
        // The result goes in before anything below asks for the format, the pending table or the
        // group page, so those answers already count this match.
        applycompetitionresult();
        resetsidecursors();
        if (over)
            cleargamesaved();
        const int format = getcompetitionformat();
        // A pending table goes first, whatever the format: the competition is not advanced on this
        // path.
        if (format == 1 || iscompetitiontablepending()) {
            if (over)
                cleartablefirstentry();
            gotoscreen("feflow35");
        } else if (format == 2) {
            advancecompetition();
            static const char* const pages[] = {"feflow24", "feflow23", "feflow25", "feflow21", "feflow26"};
            const int code = getgrouppagecode();
            // Codes 43 to 47 index the five pages, so 45 gives pages[2], feflow25. Any other code
            // opens no group page.
            if (code >= 43 && code <= 47)
                gotoscreen(pages[code - 43]);
            // Asked after the group page, so when both apply feflow27 is the last screen
            // requested.
            if (getstagedone())
                gotoscreen("feflow27");
        }
        break;
    }
    case 9: {
        int own = 0, other = 0;
        // A reference into the live options, so the increment below changes the stored option
        // itself.
        uint8_t& unlocked = getliveoptions()->bytes[OPTIONS_CLASSICS];
        // The next classic opens only after the newest one open was played to its end, and either
        // won or played with cursors on both sides, whatever the score. With 3 open, winning
        // classic 3 makes it 4, while winning classic 2 changes nothing; at 8 it stops.
        if (over && getcontrolledscore(&own, &other) && unlocked < CLASSICS_MAX && getplayedclassic() == unlocked &&
            (own > other || (countsidecursors(SIDES_LEFT) && countsidecursors(SIDES_RIGHT)))) {
            unlocked++;
            setclassiccount(unlocked);
        }
        // Only now, because the test above still counts the cursors on each side.
        resetsidecursors();
        gotoscreen("feflow90");
        break;
    }
    default:
        break;
    }
}

// ---- the turn -----------------------------------------------------------------------------------

void tickscreens()
{
    if (fe.mode == FEMODE_INGAME) {
        // Slot 0 is the top screen. Its objects are updated even when its tickenabled is off; the
        // screens below follow until the first one that has it off, which ends the walk. Only slot
        // 0 runs its own tick.
        for (int slot = 0; slot < SCREENSTACK_SLOTS; slot++) {
            ScreenRecord* screen = getstackedscreen(slot);
            if (!screen || (slot > 0 && !screen->tickenabled))
                break;
            if (slot == 0 && screen->tick)
                screen->tick(screen);
            for (LayoutObject* o = screen->first; o; o = o->next)
                callupdate(o);
        }
        return;
    }
    ScreenRecord* top = gettopscreen();
    // In the full front end the top screen is the only one updated, and tickenabled stops its
    // objects as well as its tick.
    if (!top || !top->tickenabled)
        return;
    if (top->tick)
        top->tick(top);
    for (LayoutObject* o = top->first; o; o = o->next)
        callupdate(o);
}

void drawfrontend()
{
    noteheadlessscreens();
    // Nothing is drawn while the player is elsewhere. The dirty list and the redraw flags are left
    // untouched, so what changed meanwhile is drawn on the first frame after the return.
    if (switchedaway.load()) {
        displaywindow();
        nullwindow();
        return;
    }
    // Back from elsewhere: the whole display again, the held match frame too.
    if (reactivated.exchange(0)) {
        // The width and height lie one past the last pixel, and adddirtyrect cuts them back to 639
        // and 479.
        if (fe.active)
            adddirtyrect(0, 0, displaysettings.width, displaysettings.height);
        refreshheldframe();
    }
    const bool ingame = fe.mode == FEMODE_INGAME;
    const int menustate = ingame ? iggetmenustate() : 0;
    if (ingame && menustate != MENUSTATE_OWNDRAWN && use3dcard) {
        drawovercard();
        return;
    }
    // The running match in software: the top screen is drawn whole with no clip, then the pointer,
    // and the zones are not flipped here.
    if (ingame && !use3dcard && menustate == MENUSTATE_RUNNING) {
        beginfedraw();
        drawtoponly(false);
        paintpointerunlesshidden();
        cleardirtyrects();
        return;
    }
    beginfedraw();
    int32_t drawnx = 0, drawny = 0;
    // The pixels under the old pointer go back before anything is drawn; done later, they would
    // overwrite fresh drawing with old content. A negative x means that no pointer is on the
    // picture.
    getpointerdrawn(&drawnx, &drawny);
    if (drawnx >= 0)
        restorepointerbg(drawnx, drawny);
    // Lower screens are asked too, since they can show beside the top one. The flag is cleared as
    // it is taken, so one request gives one redraw.
    for (int slot = 0; slot < SCREENSTACK_SLOTS; slot++) {
        ScreenRecord* screen = getstackedscreen(slot);
        if (!screen)
            break;
        for (LayoutObject* o = screen->first; o; o = o->next)
            if (o->state & OBJSTATE_REDRAW) {
                adddirtyrect(o->x, o->y, o->x + o->width, o->y + o->height);
                o->state &= uint8_t(~OBJSTATE_REDRAW);
            }
    }
    // The backdrop goes under each dirty rectangle first, because the objects drawn next need not
    // fill it.
    if (ingame && !use3dcard && menustate != MENUSTATE_OWNDRAWN) {
        const DirtyRect* rects = nullptr;
        const int n = getdirtyrects(&rects);
        for (int i = 0; i < n; i++) {
            setdrawclip(rects[i].left, rects[i].top, rects[i].right + 1, rects[i].bottom + 1);
            igdrawmenubackdrop();
        }
    }
    const WindowRecord* w = getcurrentwindowrec();
    setdrawclip(0, 0, w->width, w->height);
    const int stacked = countstackedscreens();
    // With screen mode 2 only the top screen is drawn. Otherwise the walk goes from the lowest to
    // the top, slots 2, 1, 0 for three screens, so that higher ones paint over lower ones.
    const int bottom = getscreenmode() == 2 ? 0 : stacked - 1;
    ViewerWait wait{};
    bool mascotseen = false, sceneseen = false;
    for (int slot = bottom; slot >= 0; slot--)
        drawscreen(getstackedscreen(slot), wait, mascotseen, sceneseen);
    clearclip();
    // The rectangles are used up only after the last screen, as each screen reads the same list.
    cleardirtyrects();
    // The pointer comes after all screens, and its 32 x 32 square is made a zone so that it
    // reaches the display along with the rest.
    zonerect(fe.pointerx, fe.pointery, 32, 32);
    drawpointerat(fe.pointerx, fe.pointery);
    // Remembers where the pointer was painted, which the next frame needs to restore the
    // background: fe.pointerx may have moved by then.
    setpointerdrawn(fe.pointerx, fe.pointery);
    drawlinkwait();
    if (!getfeoverlay())
        return;
    if (fe.mode == FEMODE_FRONTEND && getpendingwipe()) {
        // The wipe takes the place of the zone flip for this frame. Clearing the request first
        // makes it run once.
        setpendingwipe(0);
        wipescreen(WIPE_CLOSEOPEN);
        nullwindow();
        return;
    }
    flipfezones();
}

// ---- the surface and drawing targets ------------------------------------------------------------

// The front end's own 640 x 480 picture at the display's depth, made only
// where a 3D card draws the display.
void createfesurface()
{
    // Does nothing if the picture exists already, so repeated calls do not leak a window.
    if (use3dcard && !fesurface)
        fesurface = createwindow(FEDIRTY_WIDTH, FEDIRTY_HEIGHT, displaysettings.bpp, 0);
}

void freefesurface()
{
    if (fesurface)
        freewindow(fesurface);
    // Cleared so that beginfedraw falls back to the display's windows and createfesurface can make
    // a new picture.
    fesurface = nullptr;
}

WindowRecord* getfesurface()
{
    return fesurface;
}

// The front end draws into its own picture on a 3D card, else into the
// display's back window, as the wipes expect of a new picture; a display
// without a back window is drawn on directly.
void beginfedraw()
{
    // Made again when the zone manager was shut since (its zones freed).
    if (!zonesmade || zonecapacity() < 1) {
        // The picture drawn into keeps what was drawn: the zones need no cleaning.
        zoneinit(nozones, FEZONES);
        zonesmade = true;
    }
    if (fesurface)
        setcurrentwindow(fesurface);
    else if (!hasbackwindow() || selectbackwindow() != 1)
        displaywindow();
}

// The whole picture goes to the display: the front end's own picture onto
// the back window first, then the page flip shows the back window, whether
// it is a rendering driver's page, a display surface or plain memory.
void presentfesurface()
{
    if (fesurface && hasbackwindow() && selectbackwindow() == 1) {
        // A clip left over from the last object would cut the copy, and the whole picture is
        // wanted.
        clearclip();
        drawshapepos(reinterpret_cast<const ShapeHeader*>(fesurface->base));
    }
    pageflip();
}

// The zones go to the display, once a display refresh, so that the front
// end runs at the display's pace.
void flipfezones()
{
    if (fesurface)
        setcurrentwindow(fesurface);
    const WindowRecord* current = getcurrentwindowrec();
    // Drawing done in memory or on a surface other than the display's still has to be copied, zone
    // by zone.
    if (current->page == PAGE_MEMORY || (current->surface && current->surface != getdisplaywindowrec()->surface)) {
        zoneflip();
        nullwindow();
        return;
    }
    // Drawing went straight to the display's own surface, so there is nothing to copy: the zones
    // are only forgotten, and the two waits hold the turn to the refresh.
    zonereset();
    nullwindow();
    waitverticalblank(2);
    waitverticalblank(1);
}

void drawpointer()
{
    // Works outside a frame, so it selects the target itself and lets go of it at the end. No zone
    // is added and nothing is flipped.
    beginfedraw();
    drawpointerat(fe.pointerx, fe.pointery);
    setpointerdrawn(fe.pointerx, fe.pointery);
    nullwindow();
}

void restorepointer()
{
    int32_t x = 0, y = 0;
    getpointerdrawn(&x, &y);
    if (x < 0)
        return;
    beginfedraw();
    restorepointerbg(x, y);
    nullwindow();
}

// ---- the keyboard hook --------------------------------------------------------------------------

void installkeyhook()
{
    // On a 3D card no key filter is installed, but the two callbacks for leaving and coming back
    // are set either way.
    setkeyboardhook(1, use3dcard ? nullptr : keyhookfilter);
    setkeyhookaway(onfocuslost);
    setrepaintfunc(onreactivate);
}

void removekeyhook()
{
    // The callbacks are taken off before the hook itself goes.
    setkeyhookaway(nullptr);
    setrepaintfunc(nullptr);
    removekeyboardhook();
}

int isswitchedaway()
{
    return switchedaway.load();
}

// Transitions run whole within one call on the main thread; the hook has no
// way to see one running, and lets Alt+Tab through as after it.
int keyhookfilter(int modifier, int key)
{
    int width = 0, height = 0;
    os::screensize(width, height);
    // Alt+Tab counts only on a display larger than 640 x 480 both ways, outside a net session and
    // with key 0x1D up. At 1024 x 768 it passes and marks the player as away; at 640 x 480 it gets
    // the same 1 as any other key.
    if (width > FEDIRTY_WIDTH && height > FEDIRTY_HEIGHT && !getnetsession() && modifier == 0x38 && key == 0x0F &&
        !getkeystate(0x1D)) {
        switchedaway.store(1);
        return 0;
    }
    return 1;
}

void onreactivate()
{
    // Only a return that follows a switch asks for the full redraw, so repaint calls in between
    // cost nothing. The exchange also keeps two calls from both claiming the same return.
    if (switchedaway.exchange(0))
        reactivated.store(1);
}

void onfocuslost()
{
    switchedaway.store(1);
}

// ---- flows --------------------------------------------------------------------------------------

void setnextscreen(const char* name)
{
    // Keeps the pointer and not the text, so the string must live until gotonextscreen has used
    // it.
    fe.nextscreen = name;
}

const char* getnextscreen()
{
    return fe.nextscreen;
}

void gotonextscreen()
{
    gotoscreen(fe.nextscreen);
}

void setbackscreen(const char* name)
{
    // Copied, unlike the next screen's name, so the caller may reuse its buffer. Null becomes an
    // empty name, and a name too long is cut to fit with its end mark.
    std::snprintf(fe.backscreen, sizeof fe.backscreen, "%s", name ? name : "");
}

void gotobackscreen()
{
    // Works on a copy, since a handler run by the change may call setbackscreen and overwrite the
    // name while gotoscreen still reads it.
    char name[SCREENNAME_SIZE];
    std::memcpy(name, fe.backscreen, sizeof name);
    gotoscreen(name);
}
