// The two short set-ups the main menu opens for the training modes: the
// practice team "feflow32" (one team, both of the friendly list's indexes
// holding it) and the penalty shoot-out's teams "feflow33" (the friendly
// team screen with exits of its own).
#pragma once
#include <cstdint>

struct ScreenRecord;

void practicemessage(ScreenRecord* screen, int32_t code, void* param);
void practiceenter(ScreenRecord* screen);
void practicetick(ScreenRecord* screen);
void practiceleave(ScreenRecord* screen);

void shootoutteamsmessage(ScreenRecord* screen, int32_t code, void* param);
void shootoutteamsenter(ScreenRecord* screen);

// The practice team an edition starts with.
int defaultpracticeteam(int edition);
