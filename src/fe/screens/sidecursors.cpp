/*
 * Turns the input words of the linked machines into cursors that move between a free and an active
 * queue over one shared state. handlecursorframe passes each present machine's words to
 * handlecursorword, which looks the cursor up by machine and controller number and either works it
 * or lets it join a side. Words are ignored until initsidecursors has filled the free queue. A
 * cursor that leaves its side is handed to the match without a team at once, while the joined ones
 * are handed over together by applysidecursors.
 */
#include "fe/screens/sidecursors.h"

#include <cstring>

#include "fe/engine/feentry.h"
#include "fe/screens/controllerscreens.h"
#include "fe/screens/screencodes.h"
#include "lib/core/queue.h"
#include "link/linkcalls.h"
#include "link/netlink.h"
#include "match/controllers.h"
#include "shell/controllers.h"
#include "fe/options.h"
#include "link/linkcontrols.h"

namespace {

constexpr int SIDE_TEAM[3] = {2, 0, 1};   // middle: no team
// Rests in ticks of the cursor clock, which advances once per handled frame: the longer one after
// joining or leaving a side, the shorter one after a change of configuration.
constexpr int32_t RESTMOVES = 30, CONFIGMOVES = 15;
constexpr int CONFIGURATIONS = 8, CONFIGURATION_BYTES = 6;
constexpr int LOCALSLOTS = 4;
constexpr int LINKRECORD = 14;

// While initialised, each record is linked into exactly one of the two queues between calls; a
// record has a single link field, so it must leave one queue before it enters the other.
struct Cursors {
    SideCursor records[SIDECURSORS];
    Queue free, active;
    bool initialised;
    int32_t clock;
    int localside;
    bool resetflag;
    int slotclass[LOCALSLOTS];
    bool redrawpending = true;
    int redrawcount;
    int resets;   // for the tests
} c;

uint32_t byindex(void* element, void*)
{
    return uint32_t(static_cast<SideCursor*>(element)->index);
}

SideCursor* head(Queue* q)
{
    return static_cast<SideCursor*>(q->head);
}

// The link is read after f returns, so f must not move the cursor to another queue.
template <class F>
void foreachactive(F f)
{
    for (SideCursor* s = head(&c.active); s; s = s->link)
        f(s);
}

bool islocal(const SideCursor* s)
{
    return s->owner == getlocalmachine();
}

// The side goes to 0 before the hand-over so that the match gets the cursor with no team. The
// controller slot stays assigned; a caller that wants it free must unassign it itself. nextmove is
// kept, so the rest also holds for the record's next user.
void release(SideCursor* s)
{
    qremove(&c.active, s);
    s->side = 0;
    handcursortomatch(s);
    qinsert(&c.free, s);
}

SideCursor* findowned(int machine, int controller)
{
    for (SideCursor* s = head(&c.active); s; s = s->link)
        if (s->owner == machine && s->controller == controller)
            return s;
    return nullptr;
}

int countowned(int machine)
{
    int n = 0;
    foreachactive([&](SideCursor* s) { n += s->owner == machine; });
    return n;
}

void noteclass(const SideCursor* s)
{
    if (s->slot >= 0 && s->slot < LOCALSLOTS)
        c.slotclass[s->slot] = inputclass(s->kind);
}

// Works a cursor that already stands on a side. The redraw and the change of kind come before the
// clock test and so happen even while the cursor rests.
void existing(SideCursor* s, uint32_t w, void* context, const CursorCallbacks& cb)
{
    const bool local = islocal(s);
    // After a set-up the first local word takes the number of assigned slots, and that many local
    // words, this one included, each report their cursor to the screen.
    if (local && c.redrawpending) {
        c.redrawcount = countassignedslots(getlocalmachine());
        c.redrawpending = false;
    }
    if (local && c.redrawcount > 0) {
        c.redrawcount--;
        cb.updated(context, s->slot, s->configuration, s->side);
    }
    const int kind = int(w & CURSORWORD_KIND);
    if ((w & CURSORWORD_SELECT) && (kind == 5 || kind == 6)) {
        if (local) {
            c.slotclass[s->slot & 3] = inputclass(kind);
            cb.kindchanged(context, s->slot, s->side);
        }
        s->kind = kind;
    }
    if (c.clock < s->nextmove)
        return;
    // A push away from the cursor's side takes it to the middle, not across; reaching the other
    // side needs a later word that joins again.
    if ((s->side == 1 && (w & CURSORWORD_RIGHT)) || (s->side == 2 && (w & CURSORWORD_LEFT))) {
        s->nextmove = c.clock + RESTMOVES;
        unassigncontroller(s->owner, s->controller, s->slot);
        if (local)
            cb.removed(context, s->slot);
        release(s);
        return;
    }
    if (w & CURSORWORD_NEXT) {
        // The configuration wraps at both ends: 7 goes on to 0 and 0 goes back to 7.
        s->configuration = s->configuration + 1 >= CONFIGURATIONS ? 0 : s->configuration + 1;
    } else if (w & CURSORWORD_PREVIOUS) {
        s->configuration = s->configuration - 1 < 0 ? CONFIGURATIONS - 1 : s->configuration - 1;
    } else {
        return;
    }
    s->nextmove = c.clock + CONFIGMOVES;
    if (local)
        cb.updated(context, s->slot, s->configuration, s->side);
}

// Brings a controller without a cursor onto a side. Each limit ends the attempt silently, and a
// word that pushes both ways counts as left.
void joining(int m, uint32_t w, void* context, const CursorCallbacks& cb)
{
    const bool left = (w & CURSORWORD_LEFT) != 0, right = (w & CURSORWORD_RIGHT) != 0;
    if (!left && !right)
        return;
    // Bits 10 to 13 shifted down line up with the side masks: the left bit 13 becomes 8
    // (SIDES_LEFT) and the right bit 12 becomes 4 (SIDES_RIGHT). A side thus holds at most ten
    // cursors.
    if (countsidecursors(int((w >> 10) & 0xF)) >= 10)
        return;
    if (getfemode() == 2) {
        // One player of the team stays without a cursor: with 10 on the pitch a ninth cursor still
        // joins and a tenth does not.
        if (left && countsidecursors(SIDES_LEFT) >= cursorplayersonpitch(0) - 1)
            return;
        if (!left && countsidecursors(SIDES_RIGHT) >= cursorplayersonpitch(1) - 1)
            return;
    }
    if (qlength(&c.active) >= uint32_t(SIDECURSORS_ACTIVE) || countowned(m) >= SIDECURSORS_PERMACHINE)
        return;
    SideCursor* s = head(&c.free);
    // Just the head of the free queue is tried, so its remaining rest delays any newcomer.
    if (!s || c.clock < s->nextmove)
        return;
    const int slot = getfreeslot(m);
    if (slot < 0)
        return;
    // The configuration is not set here, so the record brings along the one from its last use.
    qremove(&c.free, s);
    s->owner = m;
    s->controller = int32_t((w >> CURSORWORD_CONTROLLERSHIFT) & 0x1F);
    s->slot = slot;
    s->kind = int32_t(w & CURSORWORD_KIND);
    s->side = left ? 1 : 2;
    s->nextmove = c.clock + RESTMOVES;
    assigncontroller(s->owner, s->controller, s->slot);
    if (islocal(s)) {
        noteclass(s);
        cb.added(context, s->slot, s->side);
        cb.updated(context, s->slot, s->configuration, s->side);
    }
    qinsert(&c.active, s);
}

// The links find the cursors through their call table (link/linkcalls.h).
int findcursorref(int32_t index, SideCursorRef* out)
{
    const SideCursor* s = findsidecursor(index);
    if (!s)
        return 0;
    *out = SideCursorRef{s->owner, s->slot, s->side};
    return 1;
}
// The initialiser exists for its side effect: it registers the calls during static initialisation,
// and the comma operator then yields the 0.
[[maybe_unused]] const int cursorswiredlink = (setlinkcalls({.findsidecursor = findcursorref,
                                                      .countactivecursors = countactivecursors,
                                                      .countsidecursors = countsidecursors,
                                                      .getownerside = getownerside,
                                                      .releaseownercursors = releaseownercursors}),
                                        0);

}  // namespace

void initsidecursors()
{
    if (c.initialised)
        return;
    qinit(&c.free, byindex, nullptr);
    qinit(&c.active, byindex, nullptr);
    for (int i = 0; i < SIDECURSORS; i++) {
        c.records[i] = SideCursor{};
        c.records[i].index = i;
        qinsert(&c.free, &c.records[i]);
    }
    c.clock = 0;
    c.localside = 0;
    c.redrawpending = true;
    c.redrawcount = 0;
    std::memset(c.slotclass, 0, sizeof c.slotclass);
    c.initialised = true;
}

void freesidecursors()
{
    if (!c.initialised)
        return;
    qfree(&c.free);
    qfree(&c.active);
    c.initialised = false;
}

// Covers the free records too, because joining keeps whatever configuration a record holds.
void resetcursorconfigs()
{
    for (SideCursor& s : c.records)
        s.configuration = 0;
}

// The word 0x2023, for example, is kind 3 from controller 1 with the left bit set: without a
// cursor that controller joins the left, and with one on the right it goes back to the middle.
void handlecursorword(int machine, uint32_t word, void* context, const CursorCallbacks& callbacks)
{
    const int kind = int(word & CURSORWORD_KIND);
    if (!c.initialised || kind == 0 || kind == 2)
        return;
    if (SideCursor* s = findowned(machine, int((word >> CURSORWORD_CONTROLLERSHIFT) & 0x1F)))
        existing(s, word, context, callbacks);
    else
        joining(machine, word, context, callbacks);
}

void handlecursorframe(const uint8_t* frame, void* context, const CursorCallbacks& callbacks)
{
    if (!frame)
        return;
    for (int m = 0; m < CONTROLMACHINES; m++) {
        if (!ismachinepresent(m))
            continue;
        LinkControls record;
        std::memcpy(record.bytes, frame + m * LINKRECORD, sizeof record.bytes);
        for (int slot = 0; slot < CONTROLSLOTS; slot++)
            handlecursorword(m, getlinkslot(record, 2, slot), context, callbacks);
    }
    // Advances after all the machines' words, so every word of a frame is judged at the same time.
    c.clock++;
}

void resetcursorclock()
{
    c.clock = 0;
    // The rests must go with the clock: a nextmove of 5030 left over at clock 0 would block its
    // cursor for 5030 frames.
    for (SideCursor& s : c.records)
        s.nextmove = 0;
    c.resetflag = false;
}

int32_t getcursorclock()
{
    return c.clock;
}

void forlocalcursors(void* context, void (*function)(void* context, int32_t slot, int32_t side))
{
    int visited = 0;
    for (SideCursor* s = head(&c.active); s && visited < SIDECURSORS_PERMACHINE; s = s->link)
        if (islocal(s)) {
            function(context, s->slot, s->side);
            visited++;
        }
}

// An out-of-range configuration falls back to the first. The first five bits are set by zero
// bytes, the sixth by a non-zero one: the bytes 0 1 0 1 1 1 give 1 + 4 + 32 = 37.
uint32_t cursoroptionbits(int32_t configuration)
{
    if (configuration < 0 || configuration >= CONFIGURATIONS)
        configuration = 0;
    const uint8_t* bytes =
        getliveoptions()->bytes + OPTIONS_CURSORCONFIGS + CONFIGURATION_BYTES * configuration;
    uint32_t bits = 0;
    for (int k = 0; k < 5; k++)
        bits |= uint32_t(bytes[k] == 0) << k;
    bits |= uint32_t(bytes[5] != 0) << 5;
    return bits;
}

void handcursortomatch(const SideCursor* s)
{
    // Cursors from index 20 up have no controller record in the match.
    if (s->index >= SIDECURSORS_ACTIVE)
        return;
    aiattachcontroller(s->index, SIDE_TEAM[s->side <= 2 ? s->side : 0], 0, s->kind,
                       cursoroptionbits(s->configuration));
}

void applysidecursors()
{
    // getlocalside returns this stored value, so later moves of the local cursors do not show
    // there until the next call.
    c.localside = getownerside(getlocalmachine());
    foreachactive([](SideCursor* s) { handcursortomatch(s); });
}

SideCursor* findsidecursor(int32_t index)
{
    for (SideCursor* s = head(&c.active); s; s = s->link)
        if (s->index == index)
            return s;
    return nullptr;
}

int getlocalside()
{
    return c.localside;
}

// Gives 0 both for a machine without active cursors and for one whose cursors stand on both sides.
int getownerside(int machine)
{
    int side = 0;
    for (SideCursor* s = head(&c.active); s; s = s->link) {
        if (s->owner != machine)
            continue;
        if (side && side != s->side)
            return 0;
        side = s->side;
    }
    return side;
}

int countsidecursors(int mask)
{
    int n = 0;
    foreachactive([&](SideCursor* s) { n += ((mask & SIDES_LEFT) && s->side == 1) || ((mask & SIDES_RIGHT) && s->side == 2); });
    return n;
}

int countactivecursors()
{
    return c.initialised ? int(qlength(&c.active)) : 0;
}

void dropsidecursor(int32_t index)
{
    SideCursor* s = findsidecursor(index);
    if (!s)
        return;
    unassigncontroller(s->owner, s->controller, s->slot);
    release(s);
}

void releaseownercursors(int machine)
{
    SideCursor* s = head(&c.active);
    while (s) {
        // The next cursor is taken first because release links s into the free queue.
        SideCursor* next = s->link;
        if (s->owner == machine)
            release(s);
        s = next;
    }
}

void resetsidecursors()
{
    // Reads the head anew each time, since release has just taken the previous one out.
    while (SideCursor* s = head(&c.active))
        release(s);
    unassignallcontrollers();
    c.resetflag = true;
    clearcontrollerslots();
    c.resets++;
}

int getslotinputclass(int32_t slot)
{
    return slot >= 0 && slot < LOCALSLOTS ? c.slotclass[slot] : 2;
}

int inputclass(int32_t kind)
{
    switch (kind) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 4:
        return 5;
    case 6:
        return 3;
    default:
        return 2;
    }
}

// ---- test hooks ---------------------------------------------------------------------------------

int getsidecursorresets()
{
    return c.resets;
}

void placesidecursorfortests(int32_t index, int32_t owner, int32_t slot, int32_t side)
{
    if (index < 0 || index >= SIDECURSORS)
        return;
    initsidecursors();
    SideCursor* s = &c.records[index];
    // The record can be in either queue, so the free one is tried when the active one did not hold
    // it.
    if (!qremove(&c.active, s))
        qremove(&c.free, s);
    s->owner = owner;
    s->slot = slot;
    s->controller = index;
    s->side = uint8_t(side);
    qinsert(side ? &c.active : &c.free, s);
}

// Cursor 0 on the left and cursor 1 on the right, of the local machine.
void setsidecursorsfortests(int left, int right)
{
    placesidecursorfortests(0, 0, 0, left ? 1 : 0);
    placesidecursorfortests(1, 0, 1, right ? 2 : 0);
    c.resets = 0;
}
