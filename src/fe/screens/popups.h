// The confirm pop-up "feflow37": a yes/no question whose answer goes to its
// owner screen.
#pragma once
#include <cstdint>

struct ScreenRecord;

void setpopupowner(ScreenRecord* screen);
// The yes code, no "no" code, and the three lines' text ids.
void askconfirm(int32_t yescode, int text1, int text2, int text3);
void setpopupvalue(int32_t value);
// The pop-up's tick: the stand-in answers yes at once.
void confirmpopuptick(ScreenRecord* popup);
