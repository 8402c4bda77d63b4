// Channels, handles and the sound server.
//
// Every sound plays on one or more of 16 channels. A handle names a playing
// sound: bits 0-4 its first channel, bits 5-31 a serial number; it is live
// while that channel is in use and still holds exactly this handle. The
// layers of one patch form a voice group that lives and dies together: the
// last layer (the leader, whose handle the play returned) is held when it
// ends first, so that the handle stays live until every layer has ended.
//
// The server runs 100 times a second inside the driver's serve, under the
// library lock: it steps envelopes, volume ramps, tremolo and vibrato.
#pragma once
#include <cstdint>

// What the platform keeps of each channel's sample.
struct PlatformVoice {
    uint16_t rate;          // Hz
    uint8_t bits;
    uint8_t channels;
    uint8_t compression;
    uint8_t method;         // 0 none, 1 matrix surround, 2 3D buffer wanted but none, 3 3D buffer
    uint8_t panmode;        // 1 from the pan byte, 0 from the azimuth
    int8_t dolbyleft, dolbyright;   // the surround encoder's last gains
    uint16_t azimuth;
    uint32_t samplecount;
};
PlatformVoice& iSNDvoice(int channel);

// Public controls. Each returns -14 before SNDinit and -8 for a dead handle;
// a handle naming a voice group's channel applies to the whole group.
int SNDstop(int handle);
int SNDchandone(int handle);                       // 1 when dead, 0 while it plays
int SNDvol(int handle, int volume);                // 0..127
int SNDautovol(int handle, int ticks, int target); // target -1..127; -1 stops at the end
int SNDpan(int handle, int pan);                   // 0..127
int SNDpitchbend(int handle, int bend);            // 0..127, 64 none
int SNDrelease(int handle);                        // on to the envelope's release segment
int SNDfxlevel(int handle, int bus, int level);    // bus 0, level 0..127
int SNDtimeremaining(int handle);                  // hundredths of a second

// Channels for a sound: the first channel's index and the handle through
// `handle`, or -9 (no channel changed, the serial advanced all the same).
int iSNDallocchans(int mask, int voices, int priority, int* handle);
// A channel's sound has ended (the mixer's and the driver's report).
void iSNDfreechan(int channel);
int iSNDchanindex(int handle);
void iSNDstopall();
// As SNDvol and SNDpitchbend, unchecked and without the lock.
void iSNDsetvol(int handle, int volume);
void iSNDsetbend(int handle, int bend);
int iSNDcalcvol(int channel);
int iSNDcalcpitch(int channel);
void iSNDserver();

// A channel's voice by its 3D method: the mixer, the surround encoder or the
// driver's 3D buffer.
int iSNDvol(int channel, int volume);
int iSNDpan(int channel, int pan);
int iSNDpitchbend(int channel, int cents);
// The rate a voice of `rate` Hz plays at bent by `cents`, as the driver is
// asked for it: rounded, and held at the largest rate a bend far up can ask.
int iSNDbentrate(int rate, int cents);
int iSNDstop(int channel);
int iSNDtimeremaining(int channel);

// What is left of the streamer's current file: -14 until a streamer runs.
int iSNDstreamchunksleft();
int iSNDstreamtimeleft();
