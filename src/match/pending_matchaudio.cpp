// Stand-in: the commentary the match drives (see pending.h): silent.
#include "match/pending.h"
#include "match/playerctx.h"

// Makes no sound: each commentary, crowd and effects call hands its own name and one number to
// notepending, so the trace shows which calls came and in what order. Where a player is the value
// of interest his index is noted, with -1 for null; elsewhere the player is ignored and an action,
// a touch kind or 0 is noted.
void cmtsayreplay()
{
    notepending("cmtsayreplay", 0);
}

// The ball's commentary triggers and effects: recorded, silent.
void cmtoutofplay()
{
    notepending("cmtoutofplay", 0);
}

void cmtposthit(int32_t vz, int32_t sound)
{
    (void)vz;
    // Only the sound number reaches the trace; the speed is dropped.
    notepending("cmtposthit", sound);
}

void cmtbarhit(int32_t vz, int32_t sound)
{
    (void)vz;
    notepending("cmtbarhit", sound);
}

void cmtplaysfxat(const PitchVector* point, int32_t sound)
{
    (void)point;
    notepending("cmtplaysfxat", sound);
}

void cmtbouncesound()
{
    notepending("cmtbouncesound", 0);
}

void cmtnoteaction(PlayerContext* player, int32_t action)
{
    (void)player;
    notepending("cmtnoteaction", action);
}

void cmtnoteholder(PlayerContext* player)
{
    (void)player;
    // The trace does not tell who holds the ball. The player is not read, so null does no harm
    // here.
    notepending("cmtnoteholder", 0);
}

void cmtsetplayflag()
{
    notepending("cmtsetplayflag", 0);
}

void cmtsaykick(PlayerContext* player)
{
    (void)player;
    notepending("cmtsaykick", 0);
}

void cmtkicksound(PlayerContext* player)
{
    (void)player;
    notepending("cmtkicksound", 0);
}

void cmtnotestrike(PlayerContext* player, int32_t touchkind)
{
    (void)player;
    notepending("cmtnotestrike", touchkind);
}

// The commentary tables: nothing is said.
#define AUDIO_STANDIN(name)       \
    void name()                   \
    {                             \
        notepending(#name, 0);    \
    }

// Each of these lines expands to a whole function without arguments, and #name gives the trace the
// same text as the function's name. No semicolon follows because the expansion already ends in the
// closing brace.
AUDIO_STANDIN(cmtopenmatch)
AUDIO_STANDIN(cmtclosematch)
AUDIO_STANDIN(cmtresetmatch)
AUDIO_STANDIN(cmtsayintro)
AUDIO_STANDIN(cmtsaystage)

void cmtsaytaker(PlayerContext* player)
{
    // Index 0 is a real player, so a null one is noted as -1 to keep the two apart.
    notepending("cmtsaytaker", player ? player->index : -1);
}

void cmtnotewall(PlayerContext* player)
{
    notepending("cmtnotewall", player ? player->index : -1);
}

void cmtsayaddedtime(int32_t seconds)
{
    notepending("cmtsayaddedtime", seconds);
}

void cmtcrowdgoal(int32_t team)
{
    notepending("cmtcrowdgoal", team);
}

void cmtcrowdreaction(int32_t reaction)
{
    notepending("cmtcrowdreaction", reaction);
}

void cmtqueuesfx(int32_t sound)
{
    notepending("cmtqueuesfx", sound);
}

void cmtplaysfx(int32_t sound, int32_t)
{
    // The unnamed second argument is dropped, so two calls that differ only in it look alike in
    // the trace.
    notepending("cmtplaysfx", sound);
}

AUDIO_STANDIN(cmtcrowdkickoff)
AUDIO_STANDIN(cmtcrowdcheer)
AUDIO_STANDIN(cmtclearhistory)
AUDIO_STANDIN(cmtperiodstart)

void cmtschedulefollowup(PlayerContext* player)
{
    notepending("cmtschedulefollowup", player ? player->index : -1);
}

void cmtsaystoppage(PlayerContext* keeper)
{
    notepending("cmtsaystoppage", keeper ? keeper->index : -1);
}

void cmtsetsecondcaution(int32_t flag)
{
    notepending("cmtsetsecondcaution", flag);
}

void cmtsayoffside(PlayerContext* player)
{
    notepending("cmtsayoffside", player ? player->index : -1);
}

void cmtnoteteamevent(PlayerContext* player)
{
    notepending("cmtnoteteamevent", player ? player->index : -1);
}
