// Playing a patch: a play description names a patch of a bank and how to
// play it; every region of the patch matching the key and velocity gets a
// channel, is set up from its tags and starts on the mixer, the surround
// encoder or a hardware 3D buffer. A play starts all its regions or none.
#pragma once
#include <cstdint>

// One sound to play. The signed bytes take -1 for their default.
struct PlayDef {
    int32_t patch;        // patch number in the bank
    uint8_t bank;         // bank slot 0..9
    int8_t key;           // 0..127; -1 = 60
    int8_t velocity;      // 0..127; -1 = 127
    int8_t pan;           // 0..127, 64 centre; -1 = 64
    int8_t volume;        // 0..127; -1 = 127
    int8_t bend;          // 0..127, 64 none; -1 = 64
    int8_t fxlevel;       // level of effects bus 0, 0..127; -1 = 127
    uint8_t positionmode; // 0: from the pan byte; other: from azimuth and elevation
    uint16_t azimuth;     // 65536 = full turn
    int16_t elevation;
};
static_assert(sizeof(PlayDef) == 16);

// A randomisation range x of the tags and the crowd: a value in -x .. x
// (x at most 65536).
int iSNDrandomise(int32_t range);

// Writes the defaults: 0, or -8 for a null pointer.
int SNDplaysetdef(PlayDef* d);
// A handle, or a negative status (-14, -8, -9, -7).
int SNDplay(const PlayDef* d);
int SNDplayflags(const PlayDef* d, int flags);   // the flags are not used
// Plays a patch given by address; it must be a checked, resolved patch.
int iSNDplaytaggedpatch(const uint8_t* patch, const PlayDef* d);
// Starts channel `channel`'s sample from the sample part at `part`: 0 or -7
// and the mixer's statuses.
int iSNDplatformplay(int subtype, const uint8_t* part, const uint8_t* end, int playtype, int channel, int finalpan,
                     int volume, int pitch, int send, int azimuth, int elevation, int panmode);
