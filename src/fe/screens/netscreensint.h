// Between the link screens' two files: the cable and modem screens'
// handlers, the shared name file and the calls (see netscreens.h).
#pragma once
#include <cstdint>

struct ScreenRecord;
struct NetScreensView;

void linktypemessage(ScreenRecord* screen, int32_t code, void* param);
void linktypeenter(ScreenRecord* screen);
void linktypetick(ScreenRecord* screen);
void modemmessage(ScreenRecord* screen, int32_t code, void* param);
void modementer(ScreenRecord* screen);
void modemtick(ScreenRecord* screen);
void phonemessage(ScreenRecord* screen, int32_t code, void* param);
void phoneenter(ScreenRecord* screen);
void phonetick(ScreenRecord* screen);
void fillmodemview(NetScreensView& view);

// The player's name set and written to "user\network.dat" (1 when written).
void setnetworkname(const char* name);
int savenetworknamefile();
