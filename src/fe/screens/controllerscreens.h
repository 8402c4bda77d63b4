// The controller screens: before every match each player pushes his
// controller to the left or the right side and picks one of the eight
// controller configurations. One set of handlers serves the friendly
// "feflow09", the tournament "feflow13", the practice "feflow50", the
// shoot-out "feflow87", the classic match "feflow91" and, over a paused
// match, "control1"; the variants differ in their questions and their play
// button.
#pragma once
#include <cstdint>

struct ScreenRecord;

void controllermessage(ScreenRecord* screen, int32_t code, void* param);
void controllerenter(ScreenRecord* screen);
void controllertick(ScreenRecord* screen);
void controllerleave(ScreenRecord* screen);
void tourcontrollermessage(ScreenRecord* screen, int32_t code, void* param);
void practicecontrollermessage(ScreenRecord* screen, int32_t code, void* param);
void practicecontrollerenter(ScreenRecord* screen);
void shootoutcontrollermessage(ScreenRecord* screen, int32_t code, void* param);
void classiccontrollermessage(ScreenRecord* screen, int32_t code, void* param);
void classiccontrollerenter(ScreenRecord* screen);

// The sides and configurations the screen shows for the local slots 0..3.
void clearcontrollerslots();
int getcontrollerslotside(int slot);
int getcontrollerslotconfiguration(int slot);

// The movie of the friendly's stadium, and of a tournament fixture by its
// round kind and stadium.
int friendlymovie(int stadium);
int tournamentmovie(int roundkind, int stadium);

// The teams of the classic match the classic screen chose (left, right).
