// The movie player: full-screen movies from the CD, pictures in step with the
// sound track, skipped by any control.
#pragma once
#include <cstdint>

#include "lib/io/cdstream.h"

constexpr int MOVIE_COUNT = 29;
constexpr int MOVIE_INTRO_FIRST = 0;    // "INT_QZSP.DCT"
constexpr int MOVIE_INTRO_SECOND = 28;  // "INT_VARO.DCT"

// The file name of a movie number (in "VIDEO" of the CD path); null out of range.
const char* moviefilename(int number);

// The drawing quality 1..3 for a processor: with MMX below 133 MHz 1, below
// 200 MHz 2; without, below 166 and 233 MHz.
int moviequalityfor(int hasmmx, uint64_t clockhz);

void initmovies();
void queuemovie(int number);
// 1 when the viewer skipped the last movie played, else 0; 0 when not initialised.
int playqueuedmovies();
void playmovie(const char* path);
void freemovies();

// The sound library's streamer as the player uses it; replaceable in tests
// (null restores the sound library's own).
struct MovieSoundCalls {
    int (*streaminit)(CdStream* stream, int chunks, int timeout, int buffersize, int continuous);
    int (*streamplay)(int chunks, int volume);
    int (*chunksplayed)();
    int (*chandone)(int channel);
    void (*streamrestore)();
};
void setmoviesoundcalls(const MovieSoundCalls* calls);

// What plays one queued movie's file: playmovie, or a stand-in of the tests
// that drive screens without a running timer (null restores playmovie).
void setmovieplayer(void (*play)(const char* path));

// What the player asks of the game's audio, which stands above the shell:
// its start-up and a channel's volume. The audio registers them when it is
// linked into the program; until then no audio is started and a movie's
// sound plays at full volume (127).
void setmovieaudiocalls(int (*audinit)(), int (*audgetvolume)(int channel));

// What the last movie did, for the tests and the log.
struct MovieProgress {
    int framesshown;
    int framesdropped;
    int chunksplayed;
    int skipped;
    int stopped;
    uint32_t progresstick;   // timerticks at the last sound chunk or picture
};
MovieProgress getmovieprogress();
