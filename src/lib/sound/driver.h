// The sound library's platform layer: binding the external sound driver,
// asking its capabilities, starting and stopping output.
#pragma once

// The capability word of the main window's device, bit 16 added when the
// driver reports one (the format word layout of sndlib.h); 0 or less: none.
int iSNDplatformcaps();
// Starts output in the format: 0 or a negative status.
int iSNDplatforminit(int format);
// Stops output and unloads the driver: the stop status (0).
int iSNDplatformrestore();
