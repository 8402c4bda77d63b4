// What the screens built so far ask of screens that come later: each call
// has its module's name and signature and stands in the file that module
// will own; the module takes its line from here into its own header when it
// arrives.
#pragma once
#include <cstdint>

struct ScreenRecord;

// The options screen's back screen.
void setoptionsreturnscreen(const char* screen);
// The screen the load screen opens after a game was loaded.
void setloadreturnscreen(const char* screen);
// The history pages, the schedule and the statistics have arrived; their
// callers find them here.
#include "fe/screens/historyscreens.h"
#include "fe/screens/schedule.h"
#include "fe/screens/statsscreen.h"
