/*
 * Loads a driver library, binds its exports into the global table korven and lets several loaded
 * drivers take turns there. The working state is module, korven and currentslot; draw calls go
 * through korven, while the slot rows hold copies. Opening a library changes only the working
 * state, so KORVEN_saveslot must run before another slot is loaded, or the handle and bindings are
 * lost.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/korven/korven.h"
#include "os/dylib.h"

DriverEntryTable korven;

// Position matters: name i fills pointer i of DriverEntryTable, and the size assert there does not
// catch a swapped order. The number after @ counts 4 bytes per argument, so the five arguments of
// talloc give 20.
const char* const driverentrynames[DRIVER_ENTRIES] = {
    "_KORVEN_about@0",          "_KORVEN_is@0",             "_KORVEN_init@0",
    "_KORVEN_restore@0",        "_KORVEN_selectdisplay@4",  "_KORVEN_setvideomode@12",
    "_KORVEN_talloc@20",        "_KORVEN_tupdate@12",       "_KORVEN_treset@0",
    "_KORVEN_window@4",         "_KORVEN_clearwindow@0",    "_KORVEN_flushwindow@0",
    "_KORVEN_pageflip@0",       "_KORVEN_idle@0",           "_KORVEN_sync@4",
    "_KORVEN_clip@16",          "_KORVEN_setstate@8",       "_KORVEN_settexture@4",
    "_KORVEN_lockwindow@0",     "_KORVEN_unlockwindow@4",   "_KORVEN_readrect@20",
    "_KORVEN_writerect@20",     "_KORVEN_drawquad@16",      "_KORVEN_drawquadmesh@12",
    "_KORVEN_drawtri@12",       "_KORVEN_drawtrimesh@12",   "_KORVEN_drawtristrip@8",
    "_KORVEN_drawtrifan@8",     "_KORVEN_drawline@8",       "_KORVEN_drawlinemesh@12",
    "_KORVEN_drawlinestrip@8",  "_KORVEN_drawpoint@4",      "_KORVEN_drawpointmesh@12",
    "_KORVEN_drawpointstrip@8",
};

namespace {

struct SlotRow {
    os::Library* module;
    DriverEntryTable entries;
};

os::Library* module;
SlotRow slots[DRIVER_SLOTS];
int currentslot;

int slotrow(int n)
{
    // Bit 3 sends a number to the empty row 0, otherwise the low three bits count: 3 gives 3, 9
    // gives 0, 17 gives 1.
    return (n & 8) ? 0 : (n & 15);
}

// The table as an array of its slots, for binding by position.
void** entryslots()
{
    return reinterpret_cast<void**>(&korven);
}

}  // namespace

int KORVEN_setdriver(const char* name)
{
    if (!name)
        return 0;
    std::string path;
    // A leading ! is stripped and makes the name win over the environment variable.
    if (name[0] == '!') {
        path = name + 1;
    } else if (const char* chosen = std::getenv("KORVEN_DRIVERNAME")) {
        path = chosen;
    } else {
        path = name;
    }
    if (currentslot == 0)
        currentslot = 1;
    if (module)
        KORVEN_closedll();
    return KORVEN_opendll(path.c_str());
}

int KORVEN_opendll(const char* path)
{
    if (!path)
        return 0;
    os::Library* loaded = os::loadlibrary(path);
    if (!loaded) {
        const std::string retry = std::string(path) + "a";
        loaded = os::loadlibrary(retry.c_str());
    }
    // Failing here leaves the current driver and its bindings untouched.
    if (!loaded)
        return 0;
    // A library loaded over another would leak the first one's handle.
    if (module && module != loaded)
        os::freelibrary(module);
    module = loaded;
    void** entries = entryslots();
    for (int i = 0; i < DRIVER_ENTRIES; i++)
        entries[i] = os::bindsymbol(module, driverentrynames[i]);
    if (korven.KORVEN_setstate)
        korven.KORVEN_setstate(DRIVERSTATE_VERSION, KORVEN_VERSION);
    if (korven.KORVEN_about) {
        const DriverAbout* about = korven.KORVEN_about();
        // On a mismatch the result is 0, yet the library stays loaded and bound.
        if (about && about->version != KORVEN_VERSION) {
            std::printf("KORVEN_opendll - DRIVER VERSION MISMATCH.\nLIBRARY WANTS 104. YOUR MODULE IS %d.\n"
                        "USING 103 WILL WORK EXCEPT FOR ABOUTDISPLAYMODES\n",
                        static_cast<int>(about->version));
            std::fflush(stdout);
            return 0;
        }
    }
    return 1;
}

void KORVEN_closedll()
{
    // Loading row 0 empties the working state and resets currentslot, so the number is kept to
    // blank that row too; otherwise it would still hold the freed handle. Row 0 is current on
    // return.
    const int remembered = currentslot;
    if (module)
        os::freelibrary(module);
    module = nullptr;
    KORVEN_loadslot(0);
    KORVEN_saveslot(remembered);
}

void KORVEN_loadslot(int n)
{
    // Overwrites the working state without saving or freeing it.
    const int row = slotrow(n);
    module = slots[row].module;
    korven = slots[row].entries;
    currentslot = row;
}

void KORVEN_saveslot(int n)
{
    const int row = slotrow(n);
    // Row 0 stands for no driver and stays empty.
    if (row == 0)
        return;
    slots[row].module = module;
    slots[row].entries = korven;
}

int KORVEN_currentslot()
{
    return currentslot;
}

int KORVEN_numslots()
{
    // Counts row 0, so drivers can be saved in 1 to 7.
    return DRIVER_SLOTS;
}
