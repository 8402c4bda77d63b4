#include "match/matchservices.h"

#include "match/fixmath.h"
#include "match/pending.h"

const MatchServices gamematchservices = {
    cmtinitsim,
    cmtresetplay,
    cmtupdate,
    cmtoutofplay,
    cmtposthit,
    cmtbarhit,
    cmtplaysfxat,
    cmtbouncesound,
    cmtnoteaction,
    cmtnoteholder,
    cmtsetplayflag,
    cmtsaykick,
    cmtsayaddedtime,
    cmtcrowdgoal,
    cmtcrowdreaction,
    cmtsaytaker,
    cmtnotewall,
    cmtclearhistory,
    cmtcrowdcheer,
    cmtcrowdkickoff,
    cmtkicksound,
    cmtnotestrike,
    cmtnoteteamevent,
    cmtperiodstart,
    cmtplaysfx,
    cmtqueuesfx,
    cmtsayoffside,
    cmtsaystoppage,
    cmtschedulefollowup,
    cmtsetsecondcaution,
    cmtchallengestart,
    cmtchallengeend,
    cmtchallengemark,
    cmtcontactthud,
    cmtcontactsounds,
    cmtcrowdfoulreact,
    cmtsetplaycode,
    cmtcrowdreactkeeper,
    cmtkeeperaction,
    cmtkeepersmother,
    cmtkeepercatch,
};

// The commentary's set-up draws one word of the match generator; nothing
// else of it touches the simulation.
const MatchServices nullmatchservices = {
    [] { airandom(); },
    [] {},   // cmtresetplay
    [] {},   // cmtupdate
    [] {},   // cmtoutofplay
    [](int32_t, int32_t) {},   // cmtposthit
    [](int32_t, int32_t) {},   // cmtbarhit
    [](const PitchVector*, int32_t) {},   // cmtplaysfxat
    [] {},   // cmtbouncesound
    [](PlayerContext*, int32_t) {},   // cmtnoteaction
    [](PlayerContext*) {},   // cmtnoteholder
    [] {},   // cmtsetplayflag
    [](PlayerContext*) {},   // cmtsaykick
    [](int32_t) {},   // cmtsayaddedtime
    [](int32_t) {},   // cmtcrowdgoal
    [](int32_t) {},   // cmtcrowdreaction
    [](PlayerContext*) {},   // cmtsaytaker
    [](PlayerContext*) {},   // cmtnotewall
    [] {},   // cmtclearhistory
    [] {},   // cmtcrowdcheer
    [] {},   // cmtcrowdkickoff
    [](PlayerContext*) {},   // cmtkicksound
    [](PlayerContext*, int32_t) {},   // cmtnotestrike
    [](PlayerContext*) {},   // cmtnoteteamevent
    [] {},   // cmtperiodstart
    [](int32_t, int32_t) {},   // cmtplaysfx
    [](int32_t) {},   // cmtqueuesfx
    [](PlayerContext*) {},   // cmtsayoffside
    [](PlayerContext*) {},   // cmtsaystoppage
    [](PlayerContext*) {},   // cmtschedulefollowup
    [](int32_t) {},   // cmtsetsecondcaution
    [](PlayerContext*) {},   // cmtchallengestart
    [](PlayerContext*, int32_t, PlayerContext*, int32_t) {},   // cmtchallengeend
    [] {},   // cmtchallengemark
    [](const PitchVector*) {},   // cmtcontactthud
    [](const PitchVector*) {},   // cmtcontactsounds
    [] {},   // cmtcrowdfoulreact
    [](int32_t) {},   // cmtsetplaycode
    [] {},   // cmtcrowdreactkeeper
    [](PlayerContext*, int32_t) {},   // cmtkeeperaction
    [](PlayerContext*) {},   // cmtkeepersmother
    [](PlayerContext*) {},   // cmtkeepercatch
};

const MatchServices* aiservices = &gamematchservices;

void aisetservices(const MatchServices* services)
{
    aiservices = services ? services : &gamematchservices;
}
