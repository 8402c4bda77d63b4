// The sound library's streamer as far as the movie player uses it: a movie's
// sound track, read from a sub-stream of the movie's CD stream.
#pragma once
#include "lib/sound/channels.h"
#include "lib/sound/sndlib.h"

struct CdStream;

// Sets the streamer up on a CD stream: loads `chunks` chunks (within `timeout`
// sound-server ticks) before returning their count.
int SNDstreaminit(CdStream* stream, int chunks, int timeout, int buffersize, int continuous);
// Starts the set-up stream at `chunkspersecond`, volume 0..127; the channel.
int SNDstreamplay(int chunkspersecond, int volume);
// Data chunks handed to the voice since the start.
int SNDstreamchunksplayed();
// Undoes SNDstreaminit.
int SNDstreamrestore();
