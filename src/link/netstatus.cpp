// The network status and link checks (see netstatus.h).
#include "link/netstatus.h"

#include <algorithm>
#include <cstring>

#include "lib/core/timer.h"
#include "link/linkcalls.h"
#include "link/linkplay.h"
#include "link/linkstate.h"
#include "link/netlink.h"

namespace {

// The operation waiting to run, or null. While it waits, updatenetstatus counts only countdown and
// leaves the shown pop-up open.
NetOperation pending = nullptr;
int countdown = 0;
// Calls left for the shown pop-up. updatenetstatus and netstatuscallback both count it down, and
// showing a new message starts it again.
int frames = 0;
int lastkind = 0;
const char* nextscreen = nullptr;
bool picture = false;
// Result of the last comparison on a client. On the server comparenetdata leaves it untouched.
int mismatch = 0;
uint32_t nextnotice = 0;

}

// Queues the operation instead of running it, so its pop-up can be drawn before the game is held
// up. From 20 the countdown falls below 0 on the 21st call of updatenetstatus, which runs it.
void runnetoperation(NetOperation operation, int text)
{
    pending = operation;
    countdown = NETSTATUS_PENDINGFRAMES;
    frames = NETSTATUS_SHOWNFRAMES;
    lastkind = 3;
    linkcalls().showmessage(3, text);
}

void shownetstatus(int kind, int text, const char* screen)
{
    lastkind = kind;
    nextscreen = screen;
    frames = NETSTATUS_SHOWNFRAMES;
    linkcalls().showmessage(kind, text);
}

void updatenetstatus(void* popup)
{
    const LinkCalls& calls = linkcalls();
    if (pending && --countdown < 0) {
        calls.fademusic(1, 200);
        const NetOperation operation = pending;
        // Cleared before the call, so the operation cannot be started a second time from within
        // itself.
        pending = nullptr;
        operation();
        calls.fademusic(0, 200);
        calls.closemessage();
        frames = NETSTATUS_SHOWNFRAMES;
        // The operation returns nothing; whether a session now exists decides between the success
        // and the failure message.
        if (getnetsession()) {
            lastkind = 3;
            calls.showmessage(3, 196);
        } else {
            lastkind = 2;
            calls.playfesfx(80);
            calls.setmessagecallbacks(popup, nullptr, nullptr);
            calls.showmessage(2, 195);
        }
        return;
    }
    if (pending)
        return;
    if (--frames < 0) {
        frames = 0;
        calls.closemessage();
        if (getnetsession()) {
            calls.syncnetfrontend();
            calls.resetsidecursors();
            calls.gotoscreen("feflow00");
        }
    }
}

void netstatuscallback(void*)
{
    // Pop-ups of other kinds are not counted down here and stay until something else closes them.
    if (lastkind != 3 || --frames >= 0)
        return;
    linkcalls().closemessage();
    if (const char* screen = nextscreen) {
        // Forgotten before the change of screen, so the screen is opened once.
        nextscreen = nullptr;
        linkcalls().gotoscreen(screen);
    }
}

void loadnetstatuspic()
{
    if (linkcalls().getfemode() == 1)
        picture = linkcalls().loadwaitpicture() != 0;
}

// Without the loaded picture this is 0 even while the machines are still synchronising.
int isnetwaiting()
{
    return picture && getnetsession() && !checkmachinessynced() ? 1 : 0;
}

void drawnetwaitmessage()
{
    if (!picture || linkcalls().displaybits() == 8)
        return;
    linkcalls().drawwaitpicture(linkcalls().getlangstring(1371));
}

void clearnetdisconnected()
{
    linkstate().disconnected = false;
}

int isnetdisconnected()
{
    return linkstate().disconnected;
}

void handlenetdisconnect()
{
    const LinkCalls& calls = linkcalls();
    // Whether this machine held the files is known only while the link stands.
    const bool server = isnetserver() != 0;
    calls.clearchatbox();
    // Stays set until clearnetdisconnected or resetnetstatus, so others can learn of the
    // disconnect after the session is gone.
    linkstate().disconnected = true;
    disconnectnet();
    calls.resetsidecursors();
    // A client goes on to reload its own files; the server has been using its own all along.
    if (server)
        return;
    calls.readslotheaders(-1);
    calls.loadoptions();
    calls.restoreprogressbytes();
    calls.loaduserdbfiles(15);
}

// Ends the link, with 1, when this machine or the server owns the menu. For another owner just
// that machine's cursors are released and the link stands, with 0.
int leavenetgame()
{
    const int owner = getmenuowner();
    if (owner == getlocalmachine() || owner == getservermachine()) {
        handlenetdisconnect();
        return 1;
    }
    linkcalls().releaseownercursors(owner);
    return 0;
}

void comparenetdata(const void* local, void* receive, uint32_t length)
{
    if (!getnetsession())
        return;
    // The server only sends; each client does the comparing. All machines must call this at the
    // same point with the same length, or a client waits for data that does not come.
    if (isnetserver()) {
        sendnetinfo(1, local, length);
        return;
    }
    uint32_t got = 0;
    waitnetinfo(1, receive, length, &got);
    const int order = std::memcmp(local, receive, length);
    // memcmp promises only a sign, so it is brought to -1, 0 or 1.
    mismatch = order < 0 ? -1 : order > 0 ? 1 : 0;
}

void checknetversion()
{
    uint8_t local[NETVERSION_BYTES] = {};
    uint8_t receive[NETVERSION_BYTES] = {};
    const char* tag = linkcalls().getaiversion();
    // At most 31 characters are copied into the zeroed 32 bytes. Equal tags therefore compare
    // equal over the whole block, and without a tag the block is all zeros.
    if (tag)
        std::memcpy(local, tag, strnlen(tag, NETVERSION_BYTES - 1));
    comparenetdata(local, receive, NETVERSION_BYTES);
}

int checknetlink(int popup)
{
    const LinkCalls& calls = linkcalls();
    if (calls.getfemode() == 2) {
        int stop = 0;
        if (getnetstatus() & NETSTATUS_OUTOFSTEP) {
            // Being out of step is handled first, as it has its own stop, 16. Other link trouble
            // gives 15.
            waitticks(100);
            handlenetdisconnect();
            stop = 16;
        }
        if (getnetstatus()) {
            handlenetdisconnect();
            stop = 15;
        }
        // The machine the lost link took is told of by that stop: a second
        // stop for it would close the first unanswered and, on the server,
        // leave the match to play on alone.
        if (stop != 0)
            cleardroppedmachine();
        else if (!getnetsession() && getdroppedmachine() >= 0)
            stop = 14;
        if (!stop)
            return 0;
        if (!calls.openstop(stop))
            calls.closestop();
        return 1;
    }
    if (getnetstatus() && calls.getscreenmode() == 0) {
        handlenetdisconnect();
        calls.setmessagecallbacks(reinterpret_cast<void*>(intptr_t(popup)), nullptr, netstatuscallback);
        shownetstatus(3, 199, nullptr);
        cleardroppedmachine();
        return 1;
    }
    // The signed difference survives the wrap of the tick counter: with the next notice at 5 and
    // the counter at 0xFFFFFFFE it is -7, so the notice still waits.
    if (getnetsession() && mismatch && int32_t(timerticks.load() - nextnotice) >= 0) {
        char text[256] = {};
        const char* s = calls.getlangstring(51);
        if (s)
            std::memcpy(text, s, strnlen(s, sizeof text - 1));
        // The length includes the closing zero, so the text arrives as a complete string.
        sendnetinfo(0, text, uint32_t(std::strlen(text) + 1));
        nextnotice = timerticks.load() + NETVERSION_NOTICETICKS;
    }
    return 0;
}

int getnetversionmismatch()
{
    return mismatch;
}

void resetnetstatus()
{
    pending = nullptr;
    countdown = frames = lastkind = 0;
    nextscreen = nullptr;
    picture = false;
    linkstate().disconnected = false;
    mismatch = 0;
    nextnotice = 0;
}
