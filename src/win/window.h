// The main window.
#pragma once

// 1 while the display surface is locked or a rendering driver holds the
// display lock; library calls that would block the window thread refuse then.
int issurfacelocked();
// Kept by the display code as it locks and unlocks.
void setsurfacelocked(int locked);
