// Replay control and saved replays.
#include "present/replayctl.h"

#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/io/loadfile.h"
#include "match/eventbus.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "motion/motion.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/replayfile.h"
#include "present/shellcalls.h"
#include "shell/fecalls.h"
#include "shell/gamerandom.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

// Keeps the replay viewer's position on top of the recorder's playback, decides from match events
// when an automatic replay is due, and manages the saved replays on disk. One control record
// carries all of this between calls. startreplay opens playback and rewinds to the clip's first
// frame, stepreplay moves the viewer's and the recorder's positions together, and stopreplay ends
// both. For saved replays, readreplayindex must come before listing or loading, and loadreplayslot
// leaves a checked file in memory for startreplay.
constexpr const char* INDEXFILE = "user\\rplyindx.dat";

struct ReplayControl {
    uint8_t active;
    uint8_t mode;
    // 0 after initreplaymarks, 1 once a step reaches either end, 2 after stopreplay.
    uint8_t endbyte;
    int8_t amount;
    uint8_t mark;
    int32_t markcount;
    // Clip length; position runs from 0 to this, counted from the clip's start and not from the
    // recorder's oldest frame.
    int32_t length;
    int32_t position;
    int32_t lastpercent;
    char loadedname[REPLAYNAME_SIZE];
    void* screen;
    void* loaded;
    uint8_t* index;
    Queue freeq, usedq;
    uint32_t slowtoggle;
};

ReplayControl ctl;
ReplayIndexNode nodes[REPLAYINDEX_ENTRIES];

int motionregistered(int32_t index)
{
    return motgetentry(index) != nullptr;
}

// An entry is 4 link bytes, the slot number at offset 4 and the 20-byte name from offset 5, 25
// bytes in all.
bool entryused(const uint8_t* entry)
{
    const char* name = reinterpret_cast<const char*>(entry + 5);
    // A name without its end within the entry counts as free.
    return name[0] != 0 && std::memchr(name, 0, REPLAYNAME_SIZE) != nullptr;
}

bool slotfileexists(int32_t slot)
{
    char name[32], path[GAMEPATH_SIZE];
    makereplayfilename(name, sizeof name, slot);
    makeinstallpath(path, name);
    return fileexists(path) != 0;
}

}  // namespace

int getreplaymode()
{
    return ctl.mode;
}

void setreplaymode(int32_t mode)
{
    ctl.mode = static_cast<uint8_t>(mode);
}

int32_t getreplaystate()
{
    return ctl.endbyte;
}

int32_t getreplayrunning()
{
    return ctl.amount;
}

void setreplayrunning(int32_t amount)
{
    ctl.amount = static_cast<int8_t>(amount);
}

int32_t getreplaypercent()
{
    return ctl.length < 1 ? 0 : ctl.position * 100 / ctl.length;
}

void startreplay()
{
    ctl.lastpercent = -1;
    if (ctl.active)
        return;
    ctl.active = 1;
    ctl.amount = 0;
    ctl.position = 0;
    if (ctl.mode == REPLAYMODE_SAVEDVIEW) {
        ctl.length = ctl.loaded ? rplstartplayback(ctl.loaded, -1) : 0;
    } else {
        ctl.length = rplstartplayback(nullptr, -1);
        if (ctl.mode == REPLAYMODE_ACTIONDUE && ctl.markcount < ctl.length)
            ctl.length = ctl.markcount;
    }
    // Playback opens on the newest frame, so this goes back to the clip's start. With 400 frames
    // and a clip of 150 the recorder moves from frame 399 to 249; a full-length clip asks for 400
    // and is stopped at frame 0.
    rplstepback(ctl.length);
}

void stopreplay()
{
    ctl.active = 0;
    rplstopplayback(-1);
    ctl.endbyte = 2;
}

int stepreplay(int32_t n)
{
    if (!ctl.active)
        return 0;
    int32_t d = n;
    if (n == REPLAY_SLOWFORWARD || n == REPLAY_SLOWBACK) {
        // With slowtoggle at 0 the step is 0 and the picture holds; the next slow call moves one
        // frame.
        d = n > 0 ? int32_t(ctl.slowtoggle) : -int32_t(ctl.slowtoggle);
        ctl.slowtoggle ^= 1;
    }
    const int32_t from = ctl.position;
    ctl.position += d;
    if (ctl.position < 0) {
        ctl.position = 0;
        ctl.amount = 0;
        showplaybutton();
    } else if (ctl.position >= ctl.length) {
        ctl.position = ctl.length;
        ctl.amount = 0;
        showplaybutton();
    }
    // A step that passes an end still shows the frame at that end (fast play
    // would otherwise stop up to two frames short and never show the last).
    int result = 0;
    if (d > 0) {
        result = rplstepforward(d);
        if (ctl.position >= ctl.length)
            result = 1;
    } else if (d < 0) {
        // Passing the clip's start steps back only by what was left: from position 2 a step of -5
        // sends 2. The recorder may hold earlier frames, which a full 5 would show. Going forward
        // needs no such cut, as clip and recording end on the same frame.
        result = ctl.position > 0 ? rplstepback(-d) : from > 0 ? rplstepback(from) : 1;
        if (ctl.position <= 0)
            result = 1;
    }
    // A refused step returns -1, which counts as an end too.
    if (result)
        ctl.endbyte = 1;
    return result;
}

void onreplayevent(int id)
{
    if (matchstate.gametype == GAMETYPE_PRACTICE)
        return;
    const uint8_t option = getoptionbytes()[OPTIONBYTE_AUTOREPLAY];
    // Option 2 draws a fresh random bit for each event that gets here and ignores the event when
    // the bit is set.
    if (option == 1 || (option == 2 && (gamerandom() & 1)))
        return;
    if (id == 2) {
        ctl.mark = 1;
        ctl.markcount = static_cast<int32_t>(rplgetmarkticks());
    } else if (id == 1 || id == 9) {
        ctl.mark = 0;
        ctl.markcount = 0;
    } else if (id == 42 && ctl.mark) {
        ctl.mark = 0;
        ctl.mode = REPLAYMODE_ACTIONDUE;
    }
}

// Leaves the mode and the loaded replay as they are, unlike resetreplaymarks, so an earlier choice
// of a saved replay holds.
void initreplaymarks()
{
    ctl.screen = nullptr;
    ctl.endbyte = 0;
    ctl.mark = 0;
    ctl.active = 0;
    for (int id : {1, 2, 42, 9})
        aiaddeventhandler(id, onreplayevent);
}

void resetreplaymarks()
{
    ctl.screen = nullptr;
    ctl.mode = 0;
    ctl.endbyte = 0;
    ctl.mark = 0;
    ctl.active = 0;
    freeloadedreplay();
}

void makereplayfilename(char* out, int32_t size, int32_t slot)
{
    std::snprintf(out, static_cast<size_t>(size), "user\\rply%04d.dat", int(slot));
}

// Starts from a blank index when the file is missing or not exactly 2500 bytes. The queues link
// the static nodes, whose entries point into the held index.
void readreplayindex()
{
    if (ctl.index)
        return;
    auto* index = static_cast<uint8_t*>(loaduserfile(INDEXFILE, 0));
    if (index && getmemsize(index) != uint32_t(REPLAYINDEX_SIZE)) {
        freememadr(index);
        index = nullptr;
    }
    if (!index) {
        index = static_cast<uint8_t*>(reservememadr("replayfile", REPLAYINDEX_SIZE, 0));
        if (!index)
            return;
        std::memset(index, 0, REPLAYINDEX_SIZE);
    }
    ctl.index = index;
    qinit(&ctl.freeq, nullptr, nullptr);
    qinit(&ctl.usedq, nullptr, nullptr);
    for (int32_t i = 0; i < REPLAYINDEX_ENTRIES; i++) {
        uint8_t* entry = index + i * REPLAYINDEX_ENTRY;
        std::memset(entry, 0, 4);
        // Rewritten from the position, so loadreplayslot can name the file from it whatever the
        // disk held.
        entry[4] = static_cast<uint8_t>(i);
        nodes[i] = ReplayIndexNode{nullptr, entry};
        // A name whose replay file is gone counts as free.
        qbottom(entryused(entry) && slotfileexists(i) ? &ctl.usedq : &ctl.freeq, &nodes[i]);
    }
}

void freereplayindex()
{
    if (!ctl.index)
        return;
    qfree(&ctl.freeq);
    qfree(&ctl.usedq);
    freememadr(ctl.index);
    ctl.index = nullptr;
}

uint8_t* getreplayindex()
{
    return ctl.index;
}

Queue* getreplayqueue(int used)
{
    return used ? &ctl.usedq : &ctl.freeq;
}

int writereplayindex()
{
    if (!ctl.index)
        return 0;
    return saveuserfile(INDEXFILE, ctl.index, REPLAYINDEX_SIZE) == REPLAYINDEX_SIZE ? 1 : 0;
}

void listreplays(const char** lines, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        lines[i] = "";
    if (!ctl.index)
        return;
    for (int32_t i = 0; i < count; i++) {
        auto* node = static_cast<ReplayIndexNode*>(qfindindex(&ctl.usedq, uint32_t(i)));
        if (!node)
            break;
        // Points into the held index, so the lines last only until freereplayindex.
        lines[i] = reinterpret_cast<const char*>(node->entry + 5);
    }
}

// The position counts along the used queue, not the slots: with slots 2, 5 and 9 in use, position
// 1 loads slot 5. The earlier replay is freed first, so a failure leaves none loaded.
int loadreplayslot(int32_t position)
{
    freeloadedreplay();
    if (!ctl.index || position < 0)
        return 0;
    auto* node = static_cast<ReplayIndexNode*>(qfindindex(&ctl.usedq, uint32_t(position)));
    if (!node)
        return 0;
    std::memcpy(ctl.loadedname, node->entry + 5, REPLAYNAME_SIZE);
    ctl.loadedname[REPLAYNAME_SIZE - 1] = 0;
    char name[32];
    makereplayfilename(name, sizeof name, node->entry[4]);
    void* file = loaduserfile(name, 0);
    if (!file)
        return 0;
    // A saved replay comes from disk: it is used whole or not at all.
    const char* reason = nullptr;
    // The front end loads a replay while no motion table is registered: then
    // its motions cannot be judged here, and the viewer, which plays them with
    // the table, poses nothing for one it does not know.
    int (*motionok)(int32_t) = motgetentry(0) ? motionregistered : nullptr;
    if (rplcheckfile(file, getmemsize(file), motionok, &reason) < 0) {
        liblog(LOG_FILE, 0, "loadreplayslot - %s refused: %s\n", name, reason);
        freememadr(file);
        return 0;
    }
    ctl.loaded = file;
    restorematchsetup(static_cast<const uint8_t*>(file) + REPLAYFILE_SETUP);
    return 1;
}

const char* getloadedreplayname()
{
    return ctl.loadedname;
}

const void* getloadedreplay()
{
    return ctl.loaded;
}

// The block changes address, so a pointer from getloadedreplay must be fetched again afterwards,
// and no playback may be running on the old block.
void keeploadedreplay()
{
    if (!ctl.loaded)
        return;
    const uint32_t size = getmemsize(ctl.loaded);
    void* kept = reservememadr("replay", int32_t(size), MEM_HIGHEND);
    if (!kept)
        return;   // the first block stays in use
    std::memcpy(kept, ctl.loaded, size);
    freememadr(ctl.loaded);
    ctl.loaded = kept;
}

void freeloadedreplay()
{
    if (ctl.loaded)
        freememadr(ctl.loaded);
    ctl.loaded = nullptr;
}

void setreplayscreen(void* screen)
{
    ctl.screen = screen;
}

void showplaybutton()
{
    if (ctl.screen) {
        frontendcalls().showcontrol(ctl.screen, "paus", 0);
        frontendcalls().showcontrol(ctl.screen, "play", 1);
    }
}

void showpausebutton()
{
    if (ctl.screen) {
        frontendcalls().showcontrol(ctl.screen, "play", 0);
        frontendcalls().showcontrol(ctl.screen, "paus", 1);
    }
}
