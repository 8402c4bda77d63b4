// The crowd controller: up to eight looping crowd beds whose volumes and
// pitches follow curves over a crowd level. The level mixes an intensity that
// wanders on its own (falling to a low level, rising to a high one, at random
// levels and speeds) and jumps on crowd events, with a level the game sets
// (SNDcrowdcontrol), by the file's controller weight.
//
// A crowd file (".CRD", little-endian):
//   0 "CRDl", 4 version 2, 5 set to 1 once loaded, 6 start event, 7 controller
//   weight (percent), 8 low level base and 10 its random range (16-bit), 12
//   fall time base and 16 its range (ticks, 32-bit), 20 high level base and 22
//   its range, 24 rise time base and 28 its range, 32 eight bed patch numbers
//   (signed; negative none), 40 sixteen events of 16 bytes (active, one-shot
//   patch (signed, negative none), 2 unused, boost and ceiling (levels,
//   16-bit), rise rate (16.16 levels a tick), fall time), 296 eight volume
//   curves and 328 eight pitch-bend curves: each an offset from the field
//   itself to a table of 512 signed bytes inside the file.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int CROWD_BEDS = 8;
constexpr int CROWD_EVENTS = 16;
constexpr int CROWD_LEVELS = 512;
constexpr size_t CROWD_HEADER = 360;

// Loads a crowd file of `size` bytes over a bank slot: 0; -14; -1 when one is
// loaded already; -7 not a crowd file (or a curve outside it); -11 version.
// The image stays the caller's while loaded.
int SNDcrowdinit(int bank, void* file, size_t size);
int SNDcrowdstart(int volume);     // 0; -1 unless loaded and not running
int SNDcrowdevent(int event);      // 0; -1 unless running; -8 bad or inactive event
int SNDcrowdcontrol(int level);    // 0..511: 0 or -8
int SNDcrowdsetvol(int volume);    // 0..127: 0 or -8
int SNDcrowdfadeout(int ticks);    // 0; -1 unless running
int SNDcrowdfadein(int ticks);     // 0; -1 unless fading out or silent
int SNDcrowdstop();                // 0; -1 unless running or silent

// For the tests: the state (0 not loaded, 1 loaded, 2 running, 3 silent,
// 4 fading out), the mixed level 0..511, the master volume (16.16) and the
// handle of a bed.
int iSNDcrowdstate();
int iSNDcrowdlevel();
int32_t iSNDcrowdmaster();
int iSNDcrowdbed(int bed);
