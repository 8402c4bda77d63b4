// One input step of the front end: the link frame's keys, pointer, button
// and command turned into events for the top screen. Input reaches the front
// end only as link frames, also on one machine.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "fe/engine/feentry.h"
#include "fe/engine/felink.h"
#include "fe/engine/headless.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/screens/popups.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "fe/gametype.h"
#include "fe/options.h"

namespace {
constexpr uint32_t CODE_CHAT = 0x63686174;   // 'chat'
constexpr uint32_t CODE_HELP = 0x68656C70;   // 'help'
}

// Returns 1 only when the screen's chat object accepted the key; a missing object, an object with
// no key slot or a refusal gives 0.
int routechatkey(ScreenRecord* screen, int key)
{
    LayoutObject* chat = findfeobject(screen, CODE_CHAT);
    if (!chat)
        return 0;
    if (!chat->key) {
        std::fprintf(stderr, "routechatkey: the 'chat' object of %s has no key slot\n", screen->name);
        return 0;
    }
    if (!chat->key(chat, uint8_t(key)))
        return 0;
    if (LayoutObject* help = findfeobject(screen, CODE_HELP))
        help->state |= OBJSTATE_REDRAW;
    return 1;
}

namespace {

constexpr uint32_t CODE_QUIT = 0x71756974;   // 'quit'
constexpr int KEY_ENTER = 13;
constexpr int TEXT_CONFIRMNO = 2094;
constexpr int TEXT_LEAVENETWORK = 243;
constexpr uint8_t TYPE_BOX = 2, TYPE_ANIMATION = 3;

// Has static storage because FEMSG_COMMAND carries its address, which would dangle once the
// handler returned if it were a local; the next command overwrites it.
int32_t commandnumber;   // what a command message points at

bool onscreen(const ScreenRecord* screen, const char* name)
{
    return std::strcmp(screen->name, name) == 0;
}

// The confirmation a command asks for on this screen, 0 for none.
int confirmtext(const ScreenRecord* screen)
{
    if (onscreen(screen, "feflow06"))
        return 0;
    // Tested before the switch, so game types 2 to 8 share one text. A type listed nowhere, such
    // as 1 or 11, gets 0 and its commands run without a question.
    if (gametype >= 2 && gametype <= 8)
        return 267;
    switch (gametype) {
    case 0:
        return 4335;
    case 9:
        return 4922;
    case 10:
        return 691;
    case 12:
        return 651;
    default:
        return 0;
    }
}

// Whether a bar command stands on this screen: false where it would lead
// where the player is, or where the game type rules it out.
bool commandstands(const ScreenRecord* screen, int command)
{
    switch (command) {
    case 2:
        return !onscreen(screen, "feflow06");
    case 3:
        return !(gametype >= 2 && gametype <= 8);
    case 4:
        return !(gametype == 0 && !onscreen(screen, "feflow06"));
    case 5:
        return gametype != 10;
    case 6:
        return gametype != 12;
    case 7:
        return getliveoptions()->bytes[95] >= 1 && gametype != 9;
    case 8:
        return !getnetsession() && !onscreen(screen, "feflow04");
    case 9:
        return isnetavailable() && !getnetsession() && !onscreen(screen, "feflow02");
    case 10:
        return !onscreen(screen, "feflow89") && findfeobject(const_cast<ScreenRecord*>(screen), makefourcc("fe89"));
    case 11:
        return !onscreen(screen, "feflow15");
    case 13:
        return findfeobject(const_cast<ScreenRecord*>(screen), CODE_QUIT) != nullptr;
    default:
        return false;
    }
}

uint32_t barbutton(int command)
{
    // The table starts at command 2, so command 2 takes entry 0, "fe06", and command 11 takes
    // entry 9, "fe15".
    static const char* const names[] = {"fe06", "fe11", "fe07", "fe32", "fe33", "fe90", "fe04", "fe02", "fe89", "fe15"};
    return command >= 2 && command <= 11 ? makefourcc(names[command - 2]) : 0;
}

// The codes of the press sound's table are kept as they lie in memory.
uint32_t memoryorder(uint32_t code)
{
    // Reverses the four bytes: 0x63686174 becomes 0x74616863.
    return (code >> 24) | ((code >> 8) & 0xFF00) | ((code << 8) & 0xFF0000) | (code << 24);
}

// The object under the pointer: the last one of the list that takes clicks
// and holds the point, else the screen's first object.
LayoutObject* underpointer(ScreenRecord* screen, int32_t x, int32_t y)
{
    LayoutObject* found = screen->first;
    for (LayoutObject* o = screen->first; o; o = o->next) {
        if (o->type == TYPE_BOX || o->type == TYPE_ANIMATION || (o->state & OBJSTATE_HIDDEN) ||
            (o->options & OBJOPT_NOCLICKS))
            continue;
        // The walk goes on after a hit, so where objects overlap the one later in the list wins.
        // The starting value is the list's first object even if that one takes no clicks, and null
        // for an empty screen.
        if (hittestobject(o, x, y))
            found = o;
    }
    return found;
}

// Picks one route per step. Link phase 2 feeds the chat and hands the screen the whole frame, an
// active edit field shuts out hover and chat even when no key came, and otherwise the hovered
// object is asked before the chat.
void keys(ScreenRecord* top)
{
    if (getlinkphase() == 2) {
        if (const int local = getlocallinkkey())
            routechatkey(top, local);
        sendfemessage(top, FEMSG_LINKFRAME, const_cast<uint8_t*>(getlinkframe()));
        return;
    }
    if (LayoutObject* field = getactiveeditfield()) {
        const int key = getownerlinkkey();
        if (key == KEY_ENTER)
            sendfemessage(top, FEMSG_EDITENTER, field);
        else if (key && field->key)
            field->key(field, uint8_t(key));
        else if (key)
            std::fprintf(stderr, "dispatchfeinput: the edit field has no key slot\n");
        return;
    }
    LayoutObject* hover = gethoverobject();
    const int key = getownerlinkkey();
    // A zero answer from the key slot means the key was not taken; the chat is then offered the
    // key from getlocallinkkey, not the one refused here.
    if (key && hover && hover->key && hover->key(hover, uint8_t(key)))
        return;
    if (const int local = getlocallinkkey())
        routechatkey(top, local);
}

}  // namespace

// Returns 1 only for command 13, and for command 12 when its question is put up, and takes the
// menu owner then. The other commands return 0 even after sending a message, so dispatchfeinput
// goes on to keys and pointer in the same step.
int handleglobalkeys(ScreenRecord* screen)
{
    if (getfemode() != 1 || !screen || getviewerpopup())
        return 0;
    const int confirm = confirmtext(screen);
    const int32_t command = getlinkselectioncode();
    const bool room = insessionroom();
    if (room && command != 12 && command != 13)
        return 0;
    bool consumed = false;
    if ((command >= 2 && command <= 11) || command == 13) {
        if (!commandstands(screen, command))
            return 0;
        if (command == 13) {
            sendfemessage(screen, FEMSG_BARBUTTON, findfeobject(screen, CODE_QUIT));
            consumed = true;
        } else if (command <= 9 && confirm) {
            // Commands 2 to 9 ask first when confirmtext gives a text; 10 and 11 do not. Outside
            // feflow06 with game type 12, command 4 asks with text 651. Owner, question and
            // waiting command are set before the switch to feflow37.
            setpopupowner(screen);
            askconfirm(FEMSG_COMMAND, 0, confirm, TEXT_CONFIRMNO);
            setpopupvalue(command);
            gotoscreen("feflow37");
        } else if (LayoutObject* button = findfeobject(screen, barbutton(command))) {
            sendfemessage(screen, FEMSG_BARBUTTON, button);
        } else if (command != 10) {
            commandnumber = command;
            sendfemessage(screen, FEMSG_COMMAND, &commandnumber);
        }
    } else if (command == 12) {
        if ((getnetsession() || room) && !ismessageshowing()) {
            // Set before the message is shown, so that the answer has its handler; the
            // ismessageshowing test above keeps a repeated command from putting the question up
            // twice.
            setmessagecallback(nullptr, answerleavenetwork);
            showmessageid(1, TEXT_LEAVENETWORK);
            if (isnetserver() && insessionroom())
                setlobbyenabled(0);
            consumed = true;
        }
    } else if (command == 30 && onscreen(screen, "feflow06")) {
        commandnumber = command;
        sendfemessage(screen, FEMSG_COMMAND, &commandnumber);
    }
    if (!consumed)
        return 0;
    takemenuowner();
    return 1;
}

// Returns 1 when the message was sent, whatever the screen did with it. The selecting machine must
// be the menu owner unless the menu kind is 2.
int sendscreenkey(int32_t code, void* param)
{
    if (!igismenupending())
        return 0;
    if (getselectingmachine() != getmenuowner() && iggetmenukind() != 2)
        return 0;
    sendfemessage(gettopscreen(), code, param);
    return 1;
}

int pollscreenkey()
{
    static int32_t selection;
    selection = getlinkselectioncode();
    if (selection != 1)
        return 0;
    return sendscreenkey(FEMSG_SELECT, &selection);
}

void dispatchfeinput()
{
    ScreenRecord* top = gettopscreen();
    if (!top || !haslinkframe())
        return;
    if (getfemode() == 1 && handleglobalkeys(top))
        return;
    keys(top);
    // The key handlers may have changed screens, so the top screen is read again before the
    // pointer is matched against its objects.
    top = gettopscreen();
    if (!top)
        return;

    int32_t x = 0, y = 0, button = 0, drawnx = 0, drawny = 0;
    getpointerdrawn(&drawnx, &drawny);
    bool moved = true;
    if (!getrescanflag()) {
        getlinkpointerleft(&x, &y, &button);
        moved = x != drawnx || y != drawny;
    } else {
        // With the rescan flag set, moved stays true, so the object under a resting pointer is
        // looked up afresh, and the button is dropped so that a press still held cannot act on it.
        getlinkpointerleft(&x, &y, &button);
        button = 0;
    }
    setfepointer(x, y);
    noteheadlesspointer(getlocallinkbutton());
    LayoutObject* under = getpointerobject();
    if (moved) {
        under = underpointer(top, x, y);
        if (under)
            setrescanflag(0);
    }
    const bool changed = under != getpointerobject();
    if (button) {
        if (getmousemessages())
            sendfemessage(top, FEMSG_MOUSEHELD, nullptr);
        // The first object found during a press is captured and clicks once; while it stays
        // captured, later steps skip this block.
        if (!getcapturedobject()) {
            setcapturedobject(under);
            if (under && under->mouse && !(under->options & OBJOPT_NOSFX))
                audplayfeclick(under->type, memoryorder(under->name), memoryorder(getbuttoncode(under)));
        }
        if (changed) {
            setpointerobject(under);
            // During a press, a selectable object other than the captured one becomes the pointer
            // object but does not get the hover.
            if (!under || !(under->state & OBJSTATE_SELECTABLE) || under == getcapturedobject())
                sethoverobject(under, x, y);
        }
        if (LayoutObject* captured = getcapturedobject())
            callmouse(captured, 1, int16_t(x), int16_t(y));
        return;
    }
    if (changed)
        setpointerobject(under);
    if (moved)
        sethoverobject(under, x, y);
    if (LayoutObject* captured = getcapturedobject()) {
        // The capture is cleared before the callback, so code it runs sees no captured object. The
        // release goes to the object that was pressed even if the pointer has left it.
        setcapturedobject(nullptr);
        callmouse(captured, 0, int16_t(x), int16_t(y));
    }
}
