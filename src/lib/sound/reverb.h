// The mixer's one effect bus: a reverb of four all-pass-like delay stages with
// two one-pole low-pass filters, sized for the output rate when output starts.
// Voices add their frames into the send buffer; once a block the mixer folds
// the send to mono, runs it through here and adds the result to both sides.
#pragma once

// Sets the delay lines up for the rate: 0, or -1 above 22050 Hz (the delay
// memory is sized for 22050), when the reverb is left as it was.
int iSNDfxinitreverb(int rate);
// Processes `frames` mono samples in place.
void iSNDfxreverb(int frames, float* work);
// work[i] = left + right of send frame i; then clears those send frames.
void iSNDfxsendmono(int frames, float* send, float* work);
// 1 once the reverb has been set up.
int iSNDfxreverbready();
// The four line lengths in use (0 before set-up); returns the floats they take.
int iSNDfxreverblines(int lengths[4]);
