#include "match/matchservices.h"

#include "match/fixmath.h"
#include "match/pending.h"

const MatchServices gamematchservices = {
    cmtinitsim,   cmtresetplay,    cmtupdate,     cmtoutofplay,   cmtposthit,      cmtbarhit,
    cmtplaysfxat, cmtbouncesound,  cmtnoteaction, cmtnoteholder,  cmtsetplayflag,  cmtsaykick,
    cmtsayaddedtime, cmtcrowdgoal, cmtcrowdreaction, cmtsaytaker, cmtnotewall,
};

// The commentary's set-up draws one word of the match generator; nothing
// else of it touches the simulation.
const MatchServices nullmatchservices = {
    [] { airandom(); },
    [] {},
    [] {},
    [] {},
    [](int32_t, int32_t) {},
    [](int32_t, int32_t) {},
    [](const PitchVector*, int32_t) {},
    [] {},
    [](PlayerContext*, int32_t) {},
    [](PlayerContext*) {},
    [] {},
    [](PlayerContext*) {},
    [](int32_t) {},
    [](int32_t) {},
    [](int32_t) {},
    [](PlayerContext*) {},
    [](PlayerContext*) {},
};

const MatchServices* aiservices = &gamematchservices;

void aisetservices(const MatchServices* services)
{
    aiservices = services ? services : &gamematchservices;
}
