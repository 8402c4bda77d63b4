// The sequencer: compact MIDI-like event lists played against a bank of
// patches from the server tick. The crowd's reactions and the anthems play
// this way.
//
// Event data starts "MIDx" (events from offset 4) or "MD" with version byte 0
// (events from offset 8). Each event is a delta byte (ticks to wait after it),
// a status byte (high nibble the kind, low nibble the MIDI channel) and its
// data: note off and on, controllers (7 volume, 10 pan, 20 loop point, 30 loop
// count), program, pitch bend, and 0xF0 0x2F, the end. Data bytes of other
// kinds are skipped; the data's end ends the sequence like the end event.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SEQ_ENTRIES = 100;
constexpr int SEQ_INSTANCES = 16;
constexpr int SEQ_NOTES = 24;
constexpr int SEQ_CHANNELS = 256;   // 16 blocks of 16

// Every call returns -14 before SNDinit, and (all but SNDmidiinit) reports
// and returns -14 before SNDmidiinit.
int SNDmidiinit();   // 0, or -16 when initialised already
// A sequence over a bank (and a drum bank for MIDI channel 9, -1 none):
// its id, (entry + 1) x 256; -8 bad bank, -7 not a sequence, -11 version,
// -13 all 100 entries used. The data stays the caller's while added.
int SNDseqadd(int bank, int drumbank, const void* data, size_t size);
// 1 when the data starts as a sequence SNDseqadd takes ("MIDx", or "MD" of
// version 0), else 0: SNDseqadd reports any other start as misuse, so data
// read from a file is checked here first.
int iSNDseqform(const void* data, size_t size);
int SNDseqremove(int id);   // 0, -1 while it plays, -8
// Plays a sequence: pan, volume and bend 0..127 or -1 (64, 127, 64). The
// instance handle, -8, or -9 when no channel block or instance is free.
int SNDseqplayPVB(int id, int pan, int volume, int bend);
int SNDseqstop(int handle);    // the sequence id, -1 never played, -8
// 0 never used, 2 stopped or finished, 3 playing, 6 playing with a volume
// ramp, 5 paused, -8.
int SNDseqstatus(int handle);
// Ramps the instance's volume to `target` (0..127; -1: to 0, then stop) over
// `ticks`: the sequence id, -1 when not playing, -8.
int SNDseqautovol(int handle, int ticks, int target);
int SNDseqpause(int handle);    // the new status
int SNDseqresume(int handle);   // the new status
int SNDmidistopall();
