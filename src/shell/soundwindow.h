// The sound library stands below the window library: at start-up the program
// gives it the main window's handle, its message post and its focus hook.
#pragma once

void installsoundwindow();
