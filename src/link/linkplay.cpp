// Link play (see linkplay.h).
#include "link/linkplay.h"

#include <cstdio>
#include <cstring>

#include "link/linkcalls.h"
#include "link/linkcontrols.h"
#include "link/linkstate.h"
#include "link/net/lobby.h"
#include "link/netstatus.h"
#include "lib/core/timer.h"

namespace {

constexpr uint32_t RECEIVE_TIMEOUT = 1500;
constexpr int NAME_BYTES = 70;
constexpr int SELECTION_ESCAPE = 1;
constexpr int PHASE_PLAY = 1;   // match play: Escape asks for the pause

LinkPlayState& play()
{
    return linkstate().play;
}

// The records lie in the frame in machine order. The number is not checked here, so callers must
// pass a valid machine.
const uint8_t* recordof(int machine)
{
    return play().frame + LINKPAYLOAD_AT + LINKCONTROLS_BYTES * machine;
}

int selectionof(int machine)
{
    return recordof(machine)[LINKC_HOTKEY] & 0x3F;
}

// The lowest-numbered machine with a code wins: if 2 and 5 both select, 2 is taken and 5's code is
// passed over. With no selection both fields are 0, so selecting means something only while
// selection is nonzero.
void scanselections(LinkPlayState& p)
{
    p.selecting = 0;
    p.selection = 0;
    for (int n = 0; n < LINKMACHINES; n++) {
        const int code = getlinkselection(n);
        if (code == 0)
            continue;
        // A refused pause is skipped rather than ending the scan, so a higher machine's selection
        // still counts.
        if (code == 1 && p.phase == 1 && !linkcalls().pausetaken(n))
            continue;
        p.selecting = n;
        p.selection = code;
        return;
    }
}

void checkmask(LinkPlayState& p)
{
    const int mask = getmachinemask();
    // The XOR marks machines that joined as well as those that left: 0b0111 before and 0b0101 now
    // give 0b0010, machine 1. Either way its cursors are released, and menu ownership it held goes
    // to the server.
    const int changed = mask ^ p.previousmask;
    for (int n = 0; n < LINKMACHINES; n++) {
        if (!((changed >> n) & 1))
            continue;
        linkcalls().releaseownercursors(n);
        if (p.owner == n)
            p.owner = getservermachine();
    }
    p.previousmask = mask;
}

// A flush since this machine's Escapes of match play went out threw their
// frames away (the queues are emptied at every phase change and sync): such
// an Escape goes out again, or a pause asked for as a period ends is lost.
// An Escape of the menus is not sent again: in the match it would mean the
// pause, not the step back it was. The link's lock is held.
void noteflushes(LinkState& s)
{
    LinkPlayState& p = s.play;
    // escapeflushes is the flush count at the last look, and escapessent the match-play Escapes
    // sent since then and not yet seen back in a frame.
    if (p.escapeflushes == s.flushes)
        return;
    p.escapeflushes = s.flushes;
    if (p.escapessent > 0)
        p.escapeagain = 1;
    p.escapessent = 0;
}

int linkphasefn()
{
    return getlinkphase();
}

void terminatenames(LinkPlayState& p)
{
    for (int i = 0; i < LINKMACHINES; i++)
        p.names[i][sizeof p.names[i] - 1] = 0;
}

}

void startlinkplay()
{
    clearnetdisconnected();
    LinkPlayState& p = play();
    p.owner = 0;
    p.dropped = -1;
    std::memset(p.frame, 0, sizeof p.frame);
    p.ready = 0;
    p.escapessent = p.escapeagain = 0;
    // Starting from the current count keeps earlier flushes from being taken for lost Escapes.
    p.escapeflushes = linkstate().flushes;
    setnetlinkfuncs(linkphasefn, onlinkmachinedropped);
}

void sendlinkcontrols()
{
    const int32_t phase = getlinkphase();
    if (phase < 0 || phase > 2)
        return;
    LinkControls record{};
    linkcalls().readcontrols(phase, &record);
    LinkState& s = linkstate();
    // One hold covers the flush check, the send and the count, as noteflushes requires. The
    // controls are read before it is taken.
    LinkLock hold(s);
    noteflushes(s);
    LinkPlayState& p = s.play;
    const int hotkey = getlinkhotkey(record);
    // The repeated Escape only fills an empty hot key or merges with a new Escape; any other code
    // goes out first and the repeat waits for a later call.
    if (p.escapeagain && (hotkey == 0 || hotkey == SELECTION_ESCAPE)) {
        setlinkhotkey(record, SELECTION_ESCAPE);
        p.escapeagain = 0;
    }
    // The record is read again because the hot key may just have been replaced by the repeated
    // Escape.
    const bool escape = phase == PHASE_PLAY && getlinkhotkey(record) == SELECTION_ESCAPE;
    if (!sendnetcontrols(record.bytes)) {
        // Refused while the machines meet: the Escape waits for a frame.
        if (escape)
            p.escapeagain = 1;
        return;
    }
    if (escape)
        p.escapessent++;
}

// Returns 1 only for a frame of the current phase, after updating the selection and the machine
// mask. The silence check comes first and applies only to a client in the session room with no
// message showing; otherwise the time of the last frame is moved up to now, so that time is not
// counted as silence.
int receivelinkcontrols()
{
    LinkPlayState& p = play();
    const uint32_t now = timerticks.load();
    if (linkcalls().insessionroom() && !isnetserver() && !linkcalls().ismessageshowing()) {
        if (now - p.lastframe > RECEIVE_TIMEOUT) {
            disconnectnet();
            linkcalls().playfesfx(80);
            shownetstatus(2, 195, nullptr);
            // Restarting the wait keeps the next call from ending the link again at once.
            p.lastframe = now;
        }
    } else {
        p.lastframe = now;
    }
    if (!receivenetcontrols(p.frame)) {
        p.ready = 0;
        return 0;
    }
    // The clock counts received frames, 3 for each, and not elapsed time: 100 frames add 300.
    // Frames of an old phase count too.
    p.clock += 3;
    p.lastframe = now;
    p.ready = 1;
    const bool stale = packetphase(p.frame) != p.phase;
    // The test uses the packet's own phase, since the Escape was counted in the phase it was sent
    // in, and this machine may have moved on.
    if (packetphase(p.frame) == PHASE_PLAY && selectionof(getlocalmachine()) == SELECTION_ESCAPE) {
        LinkState& s = linkstate();
        LinkLock hold(s);
        noteflushes(s);
        if (p.escapessent > 0) {
            p.escapessent--;
            // A frame of the phase before is no frame: its Escape goes again.
            if (stale)
                p.escapeagain = 1;
        }
    }
    // Old-phase frames stop here because the same selection code can mean something else in the
    // new phase.
    if (stale)
        return 0;
    scanselections(p);
    checkmask(p);
    return 1;
}

int haslinkframe()
{
    return play().ready;
}

// Points at machine 0's record inside the play state, with the other machines' records following.
// The next received frame overwrites it.
const uint8_t* getlinkframe()
{
    return recordof(0);
}

uint32_t getlinkticks()
{
    return play().clock;
}

void resetlinktimeout()
{
    play().lastframe = timerticks.load();
}

// Reads the menu owner's pointer. On 0 the three outputs are left untouched.
int getlinkpointer(int32_t* x, int32_t* y, int32_t* buttons)
{
    if (!play().ready)
        return 0;
    const uint32_t word = readle32(recordof(getmenuowner()) + LINKC_POINTER);
    *x = pointerx(word);
    *y = pointery(word);
    *buttons = pointerbuttons(word);
    return 1;
}

int getlinkpointerleft(int32_t* x, int32_t* y, int32_t* buttons)
{
    if (!getlinkpointer(x, y, buttons))
        return 0;
    *buttons &= 1;
    return 1;
}

int getlocallinkbutton()
{
    return play().ready ? pointerbuttons(readle32(recordof(getlocalmachine()) + LINKC_POINTER)) & 1 : 0;
}

int getlocallinkkey()
{
    return play().ready ? recordof(getlocalmachine())[LINKC_KEY] : 0;
}

int getownerlinkkey()
{
    return play().ready ? recordof(getmenuowner())[LINKC_KEY] : 0;
}

int32_t getlocallinkselection()
{
    return selectionof(getlocalmachine());
}

// An absent machine reads as 0, whatever its record's bytes hold.
int32_t getlinkselection(int machine)
{
    return ismachinepresent(machine) ? selectionof(machine) : 0;
}

int32_t getlinkselectioncode()
{
    return play().selection;
}

int getselectingmachine()
{
    // Not a plain read: with fewer than two machines the server is stored as the selecting
    // machine. getmenuowner does the same for the owner.
    LinkPlayState& p = play();
    if (countnetmachines() < 2)
        p.selecting = getservermachine();
    return p.selecting;
}

void takemenuowner()
{
    play().owner = getselectingmachine();
}

void setmenuownertoserver()
{
    play().owner = getservermachine();
}

void clearmenuowner()
{
    play().owner = 0;
}

int getmenuowner()
{
    LinkPlayState& p = play();
    if (countnetmachines() < 2)
        p.owner = getservermachine();
    return p.owner;
}

// Goes from controller to side cursor, then to that machine's record and the cursor's slot word,
// read in the phase 1 layout. The machine is checked here because recordof does not check it.
uint32_t getlinkinput(int32_t controller)
{
    SideCursorRef cursor{};
    if (!linkcalls().findsidecursor(controller, &cursor) || cursor.machine < 0 || cursor.machine >= LINKMACHINES)
        return 0;
    LinkControls record;
    std::memcpy(record.bytes, recordof(cursor.machine), sizeof record.bytes);
    const uint32_t word = getlinkslot(record, 1, cursor.slot);
    // Bit 12 moves to bit 17, the camera goes to bits 14-15 and the extra keys start at bit 16.
    // Word 0x1011 with camera 2 and extra 1 gives 0x11 + 0x8000 + 0x10000 + 0x20000 = 0x38011.
    uint32_t input = word & 0x3FFF & ~0x1000u;
    input |= uint32_t(getlinkcamera(record)) << 14;
    input |= uint32_t(getlinkextra(record)) << 16;
    if (word & 0x1000)
        input |= 1u << 17;
    return input;
}

void setlinkphase(void* phase)
{
    LinkPlayState& p = play();
    // The last frame was laid out for the old phase, so the pointer and key readers must give
    // nothing until another arrives.
    p.ready = 0;
    p.phase = *static_cast<int32_t*>(phase);
}

void changelinkphase(int32_t phase)
{
    if (phase == getlinkphase())
        return;
    netsynccall(setlinkphase, &phase);
}

int32_t getlinkphase()
{
    return play().phase;
}

// In the session room the drop is not recorded and the answer is 0. Elsewhere only the latest
// dropped machine is kept.
int onlinkmachinedropped(int machine)
{
    if (linkcalls().insessionroom())
        return 0;
    play().dropped = machine;
    return 1;
}

int getdroppedmachine()
{
    return play().dropped;
}

void cleardroppedmachine()
{
    play().dropped = -1;
}

void getchatprefix(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    uint8_t record[NAME_BYTES] = {};
    if (getlinktype() == LINKTYPE_NETWORK)
        getnetnamerecord(record);
    else {
        char name[NETPLAYERNAME_BYTES] = {};
        std::strncpy(reinterpret_cast<char*>(record), linkcalls().getnetplayername(name), NAME_BYTES - 1);
    }
    record[NAME_BYTES - 1] = 0;
    // Three bytes are held back for the colon, the space and the terminator: a size of 10 leaves 7
    // for the name. At 3 or less the name vanishes and snprintf cuts what does not fit.
    const int keep = size - 3 > 0 ? size - 3 : 0;
    std::snprintf(buffer, size_t(size), "%.*s: ", keep, reinterpret_cast<const char*>(record));
}

void getlinkplayername(int32_t machine, LinkPlayerName* out)
{
    *out = LinkPlayerName{};
    if (machine < 0 || machine >= LINKMACHINES)
        return;
    std::memcpy(out->name, play().names[machine], NAME_BYTES);
    out->name[NAME_BYTES - 1] = 0;
}

// On a network link the server sends the whole table and clients wait for it. On the other link
// types the two ends swap single names, and both send before they wait, since two ends waiting
// first would block each other.
void exchangeplayernames()
{
    if (!getnetsession())
        return;
    LinkPlayState& p = play();
    uint32_t length = 0;
    if (getlinktype() != LINKTYPE_NETWORK) {
        const int local = getlocalmachine();
        const int peer = isnetserver() ? 1 : 0;
        std::memset(p.names[local], 0, NAME_BYTES);
        char name[NETPLAYERNAME_BYTES] = {};
        std::strncpy(reinterpret_cast<char*>(p.names[local]), linkcalls().getnetplayername(name), NAME_BYTES - 1);
        sendnetinfo(1, p.names[local], NAME_BYTES);
        waitnetinfo(1, p.names[peer], NAME_BYTES, &length);
    } else if (isnetserver()) {
        std::memset(p.names, 0, sizeof p.names);
        fillplayernames(p.names);
        sendnetinfo(1, p.names, sizeof p.names);
    } else {
        waitnetinfo(1, p.names, sizeof p.names, &length);
    }
    // Received names may come without a terminator, so each is cut at its last byte.
    terminatenames(p);
}

void linkplaynop() {}
