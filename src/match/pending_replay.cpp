// Stand-in: the replay viewer's controls (see pending.h). Nothing is
// recorded; the calls are traced.
#include "match/pending.h"
#include "shell/placeholders.h"

int32_t pendingreplaystate = 0;
uint32_t pendingreplayframes = 0;

namespace {
int32_t replayrunning = 0;
}

void setreplaymode(int32_t mode)
{
    notepending("setreplaymode", mode);
}

int32_t getreplayrunning()
{
    return replayrunning;
}

void setreplayrunning(int32_t running)
{
    notepending("setreplayrunning", running);
    replayrunning = running;
}

int32_t getreplaystate()
{
    return pendingreplaystate;
}

void startreplay()
{
    notepending("startreplay", 0);
}

void stopreplay()
{
    notepending("stopreplay", 0);
}

void stepreplay(int32_t frames)
{
    notepending("stepreplay", frames);
}

void rplrecordframe()
{
    notepending("rplrecordframe", 0);
}

uint32_t rplgetframecount()
{
    return pendingreplayframes;
}

// The replay mode byte: nothing is replayed yet, so always a live match.
int getreplaymode()
{
    return 0;
}
