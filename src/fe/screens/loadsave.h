// The load and save screens: "feflow41" loads a saved competition from one
// of the 20 slots, "feflow42" saves the running one into a slot. One message
// handler in a load or save mode and one enter handler serve both.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct ScreenHandlers;

// Answer codes of the overwrite question.
enum : int32_t {
    SLOTANSWER_OVERWRITE = 6969,
    SLOTANSWER_KEEP = 6699,
};
// Link ticks within which a second click on the same line activates it.
constexpr uint32_t SLOT_DOUBLECLICK = 60;

void loadsaveenter(ScreenRecord* screen);
void loadmessage(ScreenRecord* screen, int32_t code, void* param);
void savemessage(ScreenRecord* screen, int32_t code, void* param);
void savetick(ScreenRecord* screen);
void loadsaveleave(ScreenRecord* screen);
const ScreenHandlers* loadsavehandlers();

// The screen a successful load goes to.
void setloadreturnscreen(const char* screen);
const char* getloadreturnscreen();
// Set after a successful save, cleared by the return from a match.
int getgamesaved();
void cleargamesaved();
// Set on entry and by every message, cleared when the screen is left.
int isloadsavebusy();
// The line of a slot as the screens write it ("" for an unused slot).
void slotlinetext(int slot, char* out, int size);
