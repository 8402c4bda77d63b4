// The sound library's platform layer: the external sound driver ("qzcsnd.dll",
// our qzcsnd.so), bound by name; output started and stopped on the main
// window's thread through window message 0x8200; the driver served 100 times
// a second on the timer-service thread under the library lock; output stopped
// while the main window has no focus.
//
// The window is reached through services the program registers at start-up
// (the sound library stands below the window library).
#pragma once
#include <cstdint>

#include "os/qzcsnd/qzcsnd.h"

constexpr uint32_t SND_WINMESSAGE = 0x8200;

struct SoundDriverTable {
    void* module;   // the loaded library, null when not loaded
    QzcCapsFn caps;
    QzcStartFn start;
    QzcStopFn stop;
    QzcServeFn serve;
    QzcCreate3dBufFn create3dbuf;
    QzcRemoveBufFn removebuf;
    QzcPlay3dFn play3d;
    QzcPos3dFn pos3d;
    QzcVolFn vol;
    QzcRateFn rate;
    QzcStopBufFn stopbuf;
};
const SoundDriverTable& iSNDdriver();

// What the sound library needs of the main window.
struct SoundWindow {
    intptr_t (*handle)();                    // the main window, 0 while there is none
    // Hands message 0x8200 with the parameter to the window's thread, whose
    // handler calls iSNDwinmessage; 1 when it was handed over.
    int (*post)(uintptr_t parameter);
    void (*setactivate)(void (*focus)(int active));   // null removes
};
void iSNDsetwindow(const SoundWindow* window);
// The handler of message 0x8200 on the window's thread: 0 starts output,
// anything else stops it.
void iSNDwinmessage(uintptr_t parameter);

// Loads and binds the driver once: 0, -1 (missing or incomplete, reported) or
// -11 (another version, reported).
int iSNDloaddll();
// The capability word of the main window's device, bit 16 added when there is
// one; 0 or less: none.
int iSNDplatformcaps();
// Starts output in the format: 0 or a negative status (-16 before the timer or
// the main window exists).
int iSNDplatforminit(int format);
// Stops output and unloads the driver: 0.
int iSNDplatformrestore();
// Restarts output at another rate: 0, -8 or -14.
int SNDreinit(int format);
// Output rate in Hz, and the format word output runs in.
int iSNDplatformrate();
int iSNDplatformformat();

// Tests serve the driver themselves: with the manual pump on, start-up
// installs no timer service, and iSNDpump serves once under the lock.
void iSNDsetmanualpump(int on);
void iSNDpump();
