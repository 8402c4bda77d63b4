// The match settings "feflow08" and its practice twin "feflow51": the venue,
// time of day, half length and weather of the next match, kept in the
// options record, with the chosen stadium turning as a 3D model.
#pragma once
#include <cstdint>

struct ScreenRecord;

constexpr int STADIUMS = 10;

int getstadium();
// The current stadium and the options' venue byte.
void setstadium(int n);
// The next entry of the settings screen is taken as the first in the
// process again: it starts on the link stadium rather than the last choice.
void resetsettingsfirstentry();
void showstadiumscene(ScreenRecord* screen);
void showstadiummarkers(ScreenRecord* screen, int n);
void showstadiumname(ScreenRecord* screen, int n);
void showstadium(ScreenRecord* screen);
void leavestadium();
void showhalflength(ScreenRecord* screen);
void showweather(ScreenRecord* screen);
void showtimeofday(ScreenRecord* screen);

void settingsmessage(ScreenRecord* screen, int32_t code, void* param);
void settingsenter(ScreenRecord* screen);
void settingstick(ScreenRecord* screen);
void settingsleave(ScreenRecord* screen);
void practicesettingsmessage(ScreenRecord* screen, int32_t code, void* param);
void practicesettingsenter(ScreenRecord* screen);
