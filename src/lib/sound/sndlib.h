// The sound library's state, start-up and shut-down, its lock and its effects
// bus.
//
// Public calls are named SND..., internals iSND.... Misuse is reported through
// the platform's fatal reporter (the message starts with the function's name);
// results are 0 or a count on success and a negative status otherwise.
// Every public operation on channels, banks and module state runs under the
// library lock; the driver's service thread takes the same lock around its
// serve, from which the mixer and the server run.
#pragma once
#include <cstdint>

struct Mutex;

constexpr int SND_NODRIVER = -1;        // sound driver missing or incomplete
constexpr int SND_BADID = -7;           // wrong patch or bank, unsupported format or method
constexpr int SND_BADARG = -8;          // out of range, null, or a dead handle
constexpr int SND_NOCHANNEL = -9;       // no channel, bank slot or region free
constexpr int SND_BADVERSION = -11;     // bank or driver version
constexpr int SND_QUEUEFULL = -13;
constexpr int SND_NOTINITIALISED = -14;
constexpr int SND_BADCHUNK = -15;       // malformed stream chunk
constexpr int SND_TOOEARLY = -16;       // started before the timer or the main window

constexpr int SND_CHANNELS = 16;

// Output format word: format bits 0-7 (8 16-bit stereo, 2 8-bit stereo,
// 4 16-bit mono, 1 8-bit mono), rate bits 8-15 (8 22050, 0x10 32000,
// 4 16000, 0x20 44100, 2 11025 Hz, 1 none listed), bit 16 set by the
// capability query for a device, bit 17 passed on from the request.
constexpr int SND_CAPSDEVICE = 0x10000;
constexpr int SND_REQUESTBIT = 0x20000;

// One sound channel: what plays on it and the controls the server steps.
struct SoundChannel {
    int32_t handle;          // on the first channel; -1 on further channels
    uint8_t extra[SND_CHANNELS];   // on the first channel: the further channels
    uint16_t patch;
    uint8_t bank;
    uint8_t chunkspersecond; // patch tag 27
    uint8_t state;           // 0 free, 1 playing, 2 held (a finished group leader)
    uint8_t playtype;
    uint8_t priority;
    uint8_t finalpan;
    int16_t basepitch;       // cents
    int16_t currentpitch;
    uint32_t stamp;          // server tick at allocation and at freeing
    int32_t rampstep, ramptarget, rampvolume;     // 16.16
    int32_t envelopestep, envelopelevel;          // 16.16
    int32_t envelopecountdown;                    // ticks; 0x7FFFFFFF holds
    uint8_t basevolume, outputvolume, patchpan, pitchbend;
    uint8_t segmentcount, segmentindex;
    int8_t releasesegment, panscale;
    uint8_t patchsend, userfxlevel;
    uint8_t leader, voicegroup;
    uint8_t tremoloperiod, vibratoperiod, tremolophase, vibratophase;
    int16_t vibratodepth, bendrange;
    uint8_t firstchannel, userpan;
    const uint8_t* envelope;
    const int8_t* volumecurve;
    const int8_t* pancurve;
    const int8_t* bendcurve;
    const int8_t* tremolo;
    const int8_t* vibrato;
};

using SoundHook = void (*)();
using SoundBankHook = int (*)(int bank);

struct SoundFxBus {
    int32_t type;
    uint8_t level;   // master level 0..127
    int32_t a, b;    // kept as given
};

struct SoundLibState {
    uint8_t initialised;
    uint8_t mastervolume;
    uint8_t channelcount;
    uint32_t tick;
    Mutex* mutex;
    SoundHook usercallback;        // what the driver's service runs: the server
    // Run by the server every tick, in this order; null ones skipped.
    SoundHook sequencerhook, speechhook, crowdhook;
    // Run by SNDrestore in this order; null ones skipped. The banks hook is
    // called with -1: remove every bank.
    SoundHook speechrestore, crowdrestore, sequencerrestore, streamrestore;
    SoundBankHook bankrestore;
    SoundChannel channels[SND_CHANNELS];

    int inserver;         // above 0 while the server runs
    int lockdepth;
    uint32_t serial;      // handle serial word
    uint8_t lastgroup;    // last voice-group number
    SoundFxBus fxbus;
    uint8_t limits[16];   // byte 6: VOXPACK decoder instances
    int qualityoffset;    // added to every patch's resampling quality
};

SoundLibState& iSNDstate();

// Starts the library: `request` is a format word, or -1 for what the hardware
// offers best; `second` is ignored. 0 (also when already running) or the
// platform's negative start status.
int SNDinit(int request, int second);
// Stops every channel, runs the modules' restore hooks, stops the platform:
// its status (0), or -14 when not running.
int SNDrestore();

// Effects bus 0: type 10, 20, 30, 40, 50, 100, 110 or 120 is the reverb,
// others nothing; type 0 also sets the level to 0. a and b are kept.
int SNDfxinitbus(int bus, int level, int type, int a, int b);
// Master level 0..127 of bus 0, applied to every channel's send.
int SNDfxmaster(int bus, int level);
// Sets the bus's platform effect up for an output rate (the platform start
// does this once it knows the rate).
void iSNDfxsetup(int rate);

// 16 bytes; byte 6 (VOXPACK instances) at most 16, else -8.
int SNDsetlimits(const uint8_t* limits);
int SNDgetlimits(uint8_t* limits);
int SNDsetqualityoffset(int offset);

// The library lock, re-entrant. Taking it while a display surface is locked
// is reported, except from inside the server.
void iSNDlock();
void iSNDunlock();

// The platform layer SNDinit and SNDrestore use. Tests put a fake in its
// place; null restores the real one.
struct SoundPlatform {
    int (*caps)();             // capability word, bit 16 added for a device
    int (*init)(int format);   // start output: 0 or a negative status
    int (*restore)();          // stop output and unload: status
};
void iSNDsetplatform(const SoundPlatform* platform);
