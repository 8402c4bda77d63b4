/*
 * Keeps the loaded screens, a stack of those shown, and the message pop-up that opens as one of
 * them. gotoscreen drops the pointer and highlight state, then opens a screen by name or goes
 * back; both paths run the leave and enter steps and mark the whole display dirty. Full screens
 * replace the stack, others lie on top. The message functions store text and callbacks first and
 * then open a screen, while the leave-game functions note the menu owner before the link ends,
 * because it can't be judged afterwards.
 */
#include "fe/engine/screens.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/audio.h"
#include "fe/engine/dirtyrects.h"
#include "fe/engine/felink.h"
#include "fe/engine/festrings.h"
#include "fe/engine/feentry.h"
#include "fe/engine/headless.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/pointer.h"
#include "fe/frontend.h"
#include "fe/screens/classics.h"
#include "fe/screens/popups.h"
#include "fe/screens/sidecursors.h"
#include "lib/core/timer.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/display.h"
#include "lib/gfx/wins.h"
#include "present/igcaptions.h"
#include "present/matchframe.h"
#include "shell/langstrings.h"
#include "fe/gametype.h"
#include "fe/options.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "link/netstatus.h"
#include "shell/screenlog.h"

namespace {

constexpr uint8_t MODE_FULL = 0, MODE_COVERING = 2;
constexpr int PENDINGWIPE_FULL = 3;
constexpr int OPTIONS_CLASSICS = 95;
constexpr int SFX_HIGHLIGHT = 81;
constexpr int TEXT_OWNERLEFT = 64;
constexpr int LEAVEWAIT_TICKS = 50;
constexpr const char* SESSIONROOM = "feflow03";

struct Manager {
    ScreenRecord* screens;
    int count;
    // Slot 0 is the top. The filled slots have no gap, which countstackedscreens relies on when it
    // stops at the first null.
    ScreenRecord* stack[SCREENSTACK_SLOTS];
    // Empty when there is no full screen to go back to; goback tests the first character.
    char previous[SCREENNAME_SIZE];
    char returnscreen[SCREENNAME_SIZE];
    LayoutObject* hover;
    LayoutObject* pointer;
    LayoutObject* captured;
    LayoutObject* editfield;
    int mousemessages;
    int rescan;
    int pendingwipe;
    int viewerpopup;
    int32_t drawnx, drawny;
} m;

// Lives apart from Manager, so resetscreenstack leaves a message and its callbacks as they are.
// pending is dropped once the message is answered, while shown stays set until setmessageshown
// changes it.
struct Message {
    const char* text;
    int8_t kind;
    uint8_t pending;
    int32_t answer;
    void* argument;
    MessageCall onanswer;
    MessageCall ontick;
    uint8_t shown;
} msg;

// Who owned the menus when this machine last left a link game.
struct Leaving {
    bool session;
    int owner;
    // Whether the owner was this machine, judged while the link stood:
    // once it has ended every machine is machine 0 to itself.
    bool ownerwaslocal;
} leaving;

// Static because showmessage keeps only the pointer to its text, which is read after the function
// that built it has returned.
char ownerleft[256];

// The language's text with the name in place of its first "%s"; "%%" is a
// percent sign, and any other "%" stays as it is (the text is data, never a
// format of its own).
void formatname(char* out, size_t room, const char* format, const char* name)
{
    size_t n = 0;
    bool placed = false;
    auto put = [&](char c) {
        // Stops one short of room: with 256 bytes at most 255 characters are stored, and the rest
        // of a long text is dropped.
        if (n + 1 < room)
            out[n++] = c;
    };
    for (const char* f = format && *format ? format : "%s"; *f; f++) {
        if (f[0] == '%' && f[1] == 's' && !placed) {
            for (const char* c = name; *c; c++)
                put(*c);
            placed = true;
            f++;
        } else if (f[0] == '%' && f[1] == '%') {
            put('%');
            f++;
        } else {
            put(*f);
        }
    }
    out[n] = 0;
}

// The stack's top, emptied: the others move up a slot.
void popstack()
{
    // With A, B, C stacked, the result is B, C and two empty slots. The leave step is not run
    // here, so callers run leavescreen first.
    for (int i = 0; i + 1 < SCREENSTACK_SLOTS; i++)
        m.stack[i] = m.stack[i + 1];
    m.stack[SCREENSTACK_SLOTS - 1] = nullptr;
}

// Every entry moves down a slot (a fourth falls off) and the screen goes on top.
void pushstack(ScreenRecord* screen)
{
    for (int i = SCREENSTACK_SLOTS - 1; i > 0; i--)
        m.stack[i] = m.stack[i - 1];
    m.stack[0] = screen;
}

void copyname(char* to, const char* name)
{
    std::snprintf(to, SCREENNAME_SIZE, "%s", name ? name : "");
}

// A match frame held under the menus is drawn again into the front end's
// window: the menus are drawn over it from now on.
void redrawheldframe()
{
    // Without a held frame there is nothing to redraw, and the window is left alone.
    WindowRecord* held = getframehold(nullptr);
    if (!held)
        return;
    beginfedraw();
    drawheldframe();
    nullwindow();
}

void opennamed(const char* name);

// Closes a pop-up, or swaps a full screen for the one it replaced. The screen under a pop-up was
// never left, so it is not entered again: it keeps its state and is only redrawn through the full
// dirty rectangle.
void goback()
{
    ScreenRecord* top = m.stack[0];
    if (!top)
        return;
    if (top->mode == MODE_FULL) {
        // Nothing remembered: a full screen stays where it is.
        if (!m.previous[0])
            return;
        // A copy is needed because openscreen writes the current screen's name into m.previous
        // while this name is still in use.
        char name[SCREENNAME_SIZE];
        copyname(name, m.previous);
        opennamed(name);
        // Opening the old screen has just remembered the one being left. Clearing it makes going
        // back a single step: a second try from a full screen stays where it is.
        m.previous[0] = 0;
        clearmessageflag();
        return;
    }
    leavescreen(top);
    popstack();
    adddirtyrect(0, 0, FEDIRTY_WIDTH, FEDIRTY_HEIGHT);
    m.pendingwipe = 0;
}

// Opens a screen by name; false when no loaded screen has it.
bool openscreen(const char* name)
{
    ScreenRecord* screen = findscreen(name);
    if (!screen) {
        std::fprintf(stderr, "gotoscreen: no screen \"%s\" is loaded\n", name);
        return false;
    }
    ScreenRecord* top = m.stack[0];
    if (screen->mode == MODE_FULL) {
        clearmessageflag();
        // The pop-up goes first so that the name remembered below is that of the screen beneath
        // it. With "mesg" over "feflow02", m.previous becomes "feflow02".
        if (top && top->mode != MODE_FULL) {
            leavescreen(top);
            popstack();
        }
        if (m.stack[0])
            copyname(m.previous, m.stack[0]->name);
        // Every screen still stacked gets its leave step before the slots are emptied.
        for (int i = 0; i < SCREENSTACK_SLOTS && m.stack[i]; i++)
            leavescreen(m.stack[i]);
        for (ScreenRecord*& s : m.stack)
            s = nullptr;
        // The slot is filled before enterscreen, so an enter handler that asks for the top screen
        // finds its own.
        m.stack[0] = screen;
        m.editfield = nullptr;
        m.mousemessages = 0;
        enterscreen(screen);
        m.pendingwipe = PENDINGWIPE_FULL;
    } else if (screen->mode == MODE_COVERING && top && top->mode == MODE_COVERING) {
        // The stack keeps its depth: with A covering B, opening C gives C over B, and B is neither
        // left nor entered.
        leavescreen(top);
        m.stack[0] = screen;
        enterscreen(screen);
        m.pendingwipe = 0;
    } else {
        pushstack(screen);
        enterscreen(screen);
        m.pendingwipe = 0;
    }
    return true;
}

void opennamed(const char* name)
{
    // True only when the screen was found and the top is a full one afterwards; a pop-up doesn't
    // bring up the wait message below.
    const bool full = openscreen(name) && m.stack[0] && m.stack[0]->mode == MODE_FULL;
    m.drawnx = m.drawny = -1;
    if (getfemode() == 2)
        remappointer();
    if (getfemode() == 1 && full && isnetwaiting()) {
        // The new screen is drawn at once so that the wait message is laid over it, not over the
        // old one.
        drawfrontend();
        drawnetwaitmessage();
    }
}

bool ontop(const char* name)
{
    return m.stack[0] && strcasecmp(m.stack[0]->name, name) == 0;
}

}  // namespace

// ---- screens ----------------------------------------------------------------------------------

void setscreens(ScreenRecord* screens, int count)
{
    m.screens = screens;
    m.count = screens ? count : 0;
}

int getscreencount()
{
    return m.count;
}

ScreenRecord* getscreen(int index)
{
    return index >= 0 && index < m.count ? &m.screens[index] : nullptr;
}

ScreenRecord* findscreen(const char* name)
{
    if (!name)
        return nullptr;
    for (int i = 0; i < m.count; i++)
        if (strcasecmp(m.screens[i].name, name) == 0)
            return &m.screens[i];
    return nullptr;
}

// The order matters: the old screen is released from pointer, highlight and dirty list first, then
// the new one is opened. The rescan flag makes the next input step find what now lies under a
// pointer that hasn't moved.
void gotoscreen(const char* name)
{
    if (getfemode() == 2)
        redrawheldframe();
    else
        zonereset();
    // The pointer is drawn anew where it stands next; the background kept at
    // its last place belongs to the screen going away, and pasted at the new
    // place it would leave a square of that screen behind.
    forgetpointerbg();
    m.pointer = nullptr;
    m.captured = nullptr;
    m.rescan = 1;
    // Done while the old screen is still stacked, so the highlighted object gets its lost call
    // before its screen is left.
    sethoverobject(nullptr, 0, 0);
    // Must come before the opening, which adds the full-size rectangle; cleared later, the new
    // screen would lose it.
    cleardirtyrects();
    if (name) {
        opennamed(name);
    } else {
        goback();
        m.drawnx = m.drawny = -1;
        if (getfemode() == 2)
            remappointer();
    }
    // Every change of screen is a barrier across linked machines.
    if (!insessionroom())
        syncnetmachines();
    noteheadlessscreens();
}

void enterscreen(ScreenRecord* screen)
{
    for (LayoutObject* o = screen->first; o; o = o->next) {
        callshow(o);
        // Set after the show call, so each object starts visible, without highlight and due for a
        // redraw whatever its slot did. The screen's enter handler runs later still and may hide
        // objects again.
        o->state = uint8_t((o->state | OBJSTATE_REDRAW) & ~(OBJSTATE_HIGHLIGHTED | OBJSTATE_HIDDEN));
    }
    if (screen->enter)
        screen->enter(screen);
    adddirtyrect(0, 0, FEDIRTY_WIDTH, FEDIRTY_HEIGHT);
    if (getfemode() == 2)
        remappointer();
}

void leavescreen(ScreenRecord* screen)
{
    if (!screen)
        return;
    for (LayoutObject* o = screen->first; o; o = o->next)
        callhide(o);
    if (screen->leave)
        screen->leave(screen);
}

int getscreenmode()
{
    return m.stack[0] ? m.stack[0]->mode : 0;
}

int countstackedscreens()
{
    int n = 0;
    while (n < SCREENSTACK_SLOTS && m.stack[n])
        n++;
    return n;
}

ScreenRecord* getbasescreen()
{
    // The lowest filled slot: with a full screen and two pop-ups the count is 3 and the base is
    // slot 2. Null when nothing is stacked.
    const int n = countstackedscreens();
    return n ? m.stack[n - 1] : nullptr;
}

ScreenRecord* getstackedscreen(int slot)
{
    return slot >= 0 && slot < countstackedscreens() ? m.stack[slot] : nullptr;
}

ScreenRecord* gettopscreen()
{
    return m.stack[0];
}

void closeallscreens()
{
    m.previous[0] = 0;
    leavescreen(m.stack[0]);
    for (ScreenRecord*& s : m.stack)
        s = nullptr;
    noteheadlessscreens();
}

// No leave step is run for the stacked screens. Only the loaded array and its count are carried
// over; the drawn position goes to -1 since zero would be a real place.
void resetscreenstack()
{
    const ScreenRecord* screens = m.screens;
    const int count = m.count;
    m = Manager{};
    m.screens = const_cast<ScreenRecord*>(screens);
    m.count = count;
    m.drawnx = m.drawny = -1;
    noteheadlessscreens();
}

int hasprevscreen()
{
    return m.previous[0] ? 1 : 0;
}

// The buffer must hold SCREENNAME_SIZE bytes.
void getprevscreen(char* buffer)
{
    copyname(buffer, m.previous);
}

void setreturnscreen(const char* name)
{
    copyname(m.returnscreen, name);
}

void gotoreturnscreen()
{
    char name[SCREENNAME_SIZE];
    copyname(name, m.returnscreen);
    gotoscreen(name);
}

// Also 1 when a pop-up lies directly over the session room; with two pop-ups over it the answer is
// 0.
int insessionroom()
{
    if (ontop(SESSIONROOM))
        return 1;
    return m.stack[0] && m.stack[0]->mode != MODE_FULL && m.stack[1] && strcasecmp(m.stack[1]->name, SESSIONROOM) == 0
               ? 1
               : 0;
}

// Returns the first object with this id in list order, so a duplicate further on is not reached.
LayoutObject* findfeobject(ScreenRecord* screen, uint32_t id)
{
    if (!screen)
        return nullptr;
    for (LayoutObject* o = screen->first; o; o = o->next)
        if (o->name == id)
            return o;
    return nullptr;
}

void sendfemessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (screen && screen->message)
        screen->message(screen, code, param);
}

// ---- highlight and pointer state ----------------------------------------------------------------

void sethoverobject(LayoutObject* object, int32_t x, int32_t y)
{
    // The same object again gets another gained call with the new position, but no second sound.
    if (object == m.hover) {
        if (object)
            callhover(object, 1, int16_t(x), int16_t(y));
        return;
    }
    // The old object loses its flag and gets its lost call before the new one is tested, so moving
    // onto something that can't be selected still ends the old highlight.
    if (m.hover) {
        m.hover->state &= uint8_t(~OBJSTATE_HIGHLIGHTED);
        callhover(m.hover, 0, int16_t(x), int16_t(y));
    }
    if (object && !(object->state & OBJSTATE_SELECTABLE))
        object = nullptr;
    m.hover = object;
    if (!object)
        return;
    object->state |= OBJSTATE_HIGHLIGHTED;
    callhover(object, 1, int16_t(x), int16_t(y));
    if (!(object->state & OBJSTATE_HIDDEN) &&
        !(object->options & (OBJOPT_NOCLICKS | OBJOPT_NOSFX | OBJOPT_NOHIGHLIGHTSOUND)))
        audplayfesfx(SFX_HIGHLIGHT);
}

LayoutObject* gethoverobject()
{
    return m.hover;
}

LayoutObject* getpointerobject()
{
    return m.pointer;
}

LayoutObject* getcapturedobject()
{
    return m.captured;
}

void setpointerobject(LayoutObject* object)
{
    m.pointer = object;
}

void setcapturedobject(LayoutObject* object)
{
    m.captured = object;
}

void setactiveeditfield(LayoutObject* field)
{
    m.editfield = field;
}

LayoutObject* getactiveeditfield()
{
    return m.editfield;
}

void setmousemessages(int flag)
{
    m.mousemessages = flag;
}

int getmousemessages()
{
    return m.mousemessages;
}

int getrescanflag()
{
    return m.rescan;
}

void setrescanflag(int flag)
{
    m.rescan = flag;
}

int getpendingwipe()
{
    return m.pendingwipe;
}

void setpendingwipe(int value)
{
    m.pendingwipe = value;
}

void setviewerpopup(int flag)
{
    m.viewerpopup = flag;
}

int getviewerpopup()
{
    return m.viewerpopup;
}

void setpointerdrawn(int32_t x, int32_t y)
{
    m.drawnx = x;
    m.drawny = y;
}

void getpointerdrawn(int32_t* x, int32_t* y)
{
    *x = m.drawnx;
    *y = m.drawny;
}

// ---- commands ---------------------------------------------------------------------------------

void restartgametype(void (*cleanup)(), int32_t command)
{
    struct Row {
        int32_t command;
        bool sidecursors;
        const char* screen;
        GameType type;   // -2: unchanged
    };
    static const Row rows[] = {
        {2, false, "feflow06", -1}, {3, true, "feflow11", 2},   {4, true, "feflow07", 0},
        {5, true, "feflow32", 10},  {6, true, "feflow33", 12},  {7, true, "feflow90", 9},
        {8, false, "feflow04", -1}, {9, false, "feflow02", -1}, {30, false, "feflow95", -2},
    };
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (r.command == command)
            row = &r;
    if (!row)
        return;
    // These refusals stand before the clean-up, so a refused command changes nothing.
    if ((command == 8 || command == 9) && getnetsession())
        return;
    if (command == 9 && !isnetavailable())
        return;
    if (command != 30 && cleanup)
        cleanup();
    if (row->sidecursors)
        resetsidecursors();
    if (command == 7)
        setclassiccount(getliveoptions()->bytes[OPTIONS_CLASSICS]);
    // The enter handler runs inside this call and so still sees the old game type.
    gotoscreen(row->screen);
    if (row->type != -2)
        gametype = row->type;
}

// Call this before leavenetgame; showownerleftmessage works from what is noted here.
void noteleavingowner()
{
    leaving.session = getnetsession() != nullptr;
    leaving.owner = getmenuowner();
    leaving.ownerwaslocal = leaving.owner == getlocalmachine();
}

void showownerleftmessage()
{
    if (!leaving.session || leaving.ownerwaslocal)
        return;
    LinkPlayerName name{};
    getlinkplayername(leaving.owner, &name);
    name.name[sizeof name.name - 1] = 0;
    formatname(ownerleft, sizeof ownerleft, getlangstring(TEXT_OWNERLEFT), name.name);
    // Callbacks stay set from one message to the next, so an earlier message's answer would run
    // for this one if they were not cleared.
    setmessagecallbacks(nullptr, nullptr, nullptr);
    showmessage(2, ownerleft);
}

void quitfromscreen()
{
    // Only the owner of the menus ends the program; another machine just leaves the game and is
    // told whose game it was.
    if (getmenuowner() == getlocalmachine())
        runstate = RUNSTATE_QUIT;
    noteleavingowner();
    leavenetgame();
    showownerleftmessage();
    setmenuownertoserver();
}

// Runs as the message's answer callback and reads the stored answer, so setmessageanswer has to
// come first. Answer 0 stays in the game; any other value leaves it.
void answerleavenetwork(void*)
{
    if (getmessageanswer() == 0) {
        setmenuownertoserver();
        return;
    }
    noteleavingowner();
    const int left = leavenetgame();
    if (left && insessionroom()) {
        // Waits 50 ticks between leaving the link and opening the next screen.
        settickmark(LEAVEWAIT_TICKS);
        waittickmark();
        gotoscreen("feflow02");
    } else if (!left && !insessionroom()) {
        showownerleftmessage();
    }
    setmenuownertoserver();
}

// ---- the message pop-up -----------------------------------------------------------------------

int showmessage(int kind, const char* text)
{
    msg.text = text;
    msg.kind = int8_t(kind);
    msg.shown = 1;
    msg.pending = 1;
    if (getfemode() == 2)
        gotoscreen(kind == 6 ? "tmflag" : "mesg");
    else
        gotoscreen("feflow10");
    return 1;
}

int showmessageid(int kind, int textid)
{
    // A run without a player is judged by what it was told, not how it read.
    screenlog("message %d %d", kind, textid);
    return showmessage(kind, getfetextbyid(textid));
}

void setmessagecallback(void* argument, MessageCall answer)
{
    setmessagecallbacks(argument, answer, nullptr);
}

void setmessagecallbacks(void* argument, MessageCall answer, MessageCall tick)
{
    msg.argument = argument;
    msg.onanswer = answer;
    msg.ontick = tick;
}

void runmessagetick()
{
    if (msg.ontick)
        msg.ontick(msg.argument);
}

void runmessageanswer()
{
    // Cleared before the callback, so an answer that opens another message leaves that new one
    // marked as pending.
    msg.pending = 0;
    if (msg.onanswer)
        msg.onanswer(msg.argument);
}

void setmessageanswer(int32_t value)
{
    msg.answer = value;
}

int32_t getmessageanswer()
{
    return msg.answer;
}

const char* getmessagetext()
{
    return msg.text ? msg.text : "";
}

int getmessagekind()
{
    return msg.kind;
}

int ismessageshowing()
{
    return msg.pending;
}

void setmessageflag(int flag)
{
    msg.pending = uint8_t(flag);
}

void clearmessageflag()
{
    msg.pending = 0;
}

int getmessageshown()
{
    return msg.shown;
}

void setmessageshown(int flag)
{
    msg.shown = uint8_t(flag);
}

void closemessage()
{
    // Taken before going back changes the stack. Only a base named "feflow94" is told that the
    // message has closed, and only after it is uncovered.
    const ScreenRecord* base = getbasescreen();
    m.viewerpopup = 0;
    gotoscreen(nullptr);
    if (base && strcasecmp(base->name, "feflow94") == 0)
        sendfemessage(const_cast<ScreenRecord*>(base), FEMSG_CREDITSBACK, nullptr);
}
