// The host side of a rendering driver: the display opened through the driver,
// its render buffers described as windows, and the services the driver calls
// back into.
//
// inithal installs the hooks through which initgraphics, the window selection,
// the page flip and the graphics restore go to the driver instead of the
// software display.
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"
#include "lib/gfx/wins.h"

int inithal();
int restorehal();
int halinitgraphics(int width, int height, int bpp);
void halrestoregraphics();
void* halfocuslost();
int halselectwindow(WindowRecord* window);
int hallockbuffer(WindowRecord* window, int buffer);
void halunlockbuffer();
void halpageflip();
void halsetupwindow(int page, os::Surface* surface, WindowRecord* window);

int opendriverdisplay(int windowed);
int closedriverdisplay(int closewindow);
void setdriverdisplaysize(int width, int height, int bpp);

void lockdriverwindow();
void unlockdriverwindow();

int KORVEN_idletask(int argument, int lateness);

// The table handed to the driver through state key 19.
const HostServiceTable* gethostservices();
// The driver's current lock (null when none) and whether its display is open.
const DriverLockInfo* getdriverlock();
int isdriverdisplayopen();
