// The game's own message-box exit, which the command line and the program's
// top both use.
#pragma once

// Shows the text in a message box and ends the program (exit functions run
// when it is called on the main thread). Returns only when a box of its own is
// already up, from this or another thread. The status is the program's exit
// status: 0, or non-zero when the text reports an error.
void exitwithmessage(const char* text, int status = 0);
