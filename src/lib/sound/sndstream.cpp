// A stand-in for the sound library's streamer until it arrives: every call
// answers that it is not set up, so a movie plays without sound, paced by
// the timer.
#include "lib/sound/sndstream.h"

int SNDstreaminit(CdStream*, int, int, int, int)
{
    return SND_NOTINITIALISED;
}

int SNDstreamplay(int, int)
{
    return SND_NOTINITIALISED;
}

int SNDstreamchunksplayed()
{
    return SND_NOTINITIALISED;
}

int SNDstreamrestore()
{
    return SND_NOTINITIALISED;
}
