// Channels, handles and the sound server.
#pragma once

// Stops the sound a handle names (its whole voice group): 0, or -8 for a
// dead handle, -14 when the library is not running.
int SNDstop(int handle);
// Sets a sound's effects level 0..127 on bus 0: the mixer's answer, -8 for a
// dead handle.
int SNDfxlevel(int handle, int bus, int level);
// One server tick: runs the modules' hooks and steps every channel.
void iSNDserver();
