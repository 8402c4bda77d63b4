// What the screens built so far ask of screens that come later: each call
// has its module's name and signature and stands in the file that module
// will own (see shell/placeholders.h); the module takes its line from here
// into its own header when it arrives.
#pragma once
#include <cstdint>

struct ScreenRecord;

// The team hub: the team it manages and the screen its back button opens.
void setmanagedteam(int32_t teamid);
void setteamreturnscreen(const char* screen);
// The options screen's back screen.
void setoptionsreturnscreen(const char* screen);
// The screen the load screen opens after a game was loaded.
void setloadreturnscreen(const char* screen);
// The team the history screens show.
void sethistoryteam(int32_t teamid);
// The schedule screen "feflow81": the screen it returns to.
void setscheduleorigin(const char* screen);
