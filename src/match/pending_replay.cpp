// Stand-in: the replay viewer's controls (see pending.h). Nothing is
// recorded; the calls are traced.
#include "match/pending.h"
#include "shell/placeholders.h"

// Traces the replay controls while nothing is recorded or played. The running flag is the only
// state these calls change; starting, stopping or stepping a replay leaves the state and frame
// count alone, since both come from outside.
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
    // A mode given to setreplaymode is noted but not stored, so it does not show up here.
    return 0;
}

#define REPLAY_STANDIN(name)      \
    void name()                   \
    {                             \
        notepending(#name, 0);    \
    }

void rplinit(int32_t ringsize, int32_t flags)
{
    // The two arguments are noted as their sum, so the trace cannot tell them apart.
    notepending("rplinit", ringsize + flags);
}

int rplisplaying()
{
    return 0;
}

void rplgetballpos(int32_t* xyz)
{
    // The caller must provide room for three values.
    xyz[0] = xyz[1] = xyz[2] = 0;
}

REPLAY_STANDIN(rplmovesavedreplay)
REPLAY_STANDIN(rplreset)
REPLAY_STANDIN(rplclose)
REPLAY_STANDIN(rplfeendmatch)
REPLAY_STANDIN(rplfeinitmatch)
REPLAY_STANDIN(rplregisterevents)
REPLAY_STANDIN(rplfreesavedreplay)
