#include "match/matchservices.h"

#include "audio/commentary.h"

#include "match/fixmath.h"
#include "match/matchsnapshot.h"

const MatchServices gamematchservices = {
    cmtinitsim,
    cmtresetplay,
    cmtupdate,
    cmtwatchshot,
    cmtsaypost,
    cmtsaybar,
    cmtplaysfxat,
    cmtbouncesound,
    cmtnoteaction,
    cmtnotetouch,
    cmtsetplayflag,
    cmtsaykick,
    cmtsayaddedtime,
    cmtcrowdgoal,
    cmtcrowdreact,
    cmtsaytaker,
    cmtnotewall,
    cmtclearhistory,
    cmtcrowdcheer,
    cmtcrowdkickoff,
    cmtkicksound,
    cmtsaykickstrike,
    cmtnoteteamevent,
    cmtperiodend,
    cmtplaysfx,
    cmtqueuesfx,
    cmtsayoffside,
    cmtsaygoal,
    cmtschedulefollowup,
    cmtsetbooked,
    cmtsaykickoff,
    cmtchallengestart,
    cmtsaytackle,
    cmtchallengemark,
    cmtcontactthud,
    cmtcontactsounds,
    cmtcrowdfoulreact,
    cmtsetplaycode,
    cmtcrowdreactkeeper,
    cmtkeeperaction,
    cmtkeepersmother,
    cmtkeepercatch,
    cmtplaycontactsfx,
    cmtnotereceive,
    cmtsayrow,
    cmttouchwas,
    cmtplaysfxboost,
    cmtsaysetpiece,
    cmtcrowdkick,
    cmtsaypenaltytaker,
};

// The commentary's set-up draws one word of the match generator; nothing
// else of it touches the simulation.
const MatchServices nullmatchservices = {
    [] { airandom(); },
    [] {},   // cmtresetplay
    [] {},   // cmtupdate
    [] {},   // cmtwatchshot
    [] {},   // cmtsaypost
    [] {},   // cmtsaybar
    [](const PitchVector*, int32_t) {},   // cmtplaysfxat
    [] {},   // cmtbouncesound
    [](PlayerContext*, int32_t) {},   // cmtnoteaction
    [](PlayerContext*) {},   // cmtnotetouch
    [] {},   // cmtsetplayflag
    [](PlayerContext*) {},   // cmtsaykick
    [] {},   // cmtsayaddedtime
    [] {},   // cmtcrowdgoal
    [](int32_t) {},   // cmtcrowdreact
    [](PlayerContext*) {},   // cmtsaytaker
    [](PlayerContext*) {},   // cmtnotewall
    [] {},   // cmtclearhistory
    [] {},   // cmtcrowdcheer
    [] {},   // cmtcrowdkickoff
    [](PlayerContext*) {},   // cmtkicksound
    [](PlayerContext*, int32_t) {},   // cmtsaykickstrike
    [](PlayerContext*) {},   // cmtnoteteamevent
    [] {},   // cmtperiodend
    [](int32_t) {},   // cmtplaysfx
    [](int32_t) {},   // cmtqueuesfx
    [](PlayerContext*) {},   // cmtsayoffside
    [](PlayerContext*, PlayerContext*) {},   // cmtsaygoal
    [](PlayerContext*) {},   // cmtschedulefollowup
    [](int32_t) {},   // cmtsetbooked
    [] {},   // cmtsaykickoff
    [](PlayerContext*) {},   // cmtchallengestart
    [](PlayerContext*, PlayerContext*, int32_t, int32_t) {},   // cmtsaytackle
    [] {},   // cmtchallengemark
    [](PlayerContext*) {},   // cmtcontactthud
    [](PlayerContext*) {},   // cmtcontactsounds
    [] {},   // cmtcrowdfoulreact
    [](int32_t) {},   // cmtsetplaycode
    [](PlayerContext*) {},   // cmtcrowdreactkeeper
    [](PlayerContext*, int32_t) {},   // cmtkeeperaction
    [](PlayerContext*) {},   // cmtkeepersmother
    [](PlayerContext*) {},   // cmtkeepercatch
    [](PlayerContext*) {},   // cmtplaycontactsfx
    [](PlayerContext*) {},   // cmtnotereceive
    [](int32_t, PlayerContext*) {},   // cmtsayrow
    [](int32_t, const PlayerContext*, int32_t) { return 0; },   // cmttouchwas
    [](int32_t) {},   // cmtplaysfxboost
    [](PlayerContext*) {},   // cmtsaysetpiece
    [](PlayerContext*) {},   // cmtcrowdkick
    [](PlayerContext*) {},   // cmtsaypenaltytaker
};

const MatchServices* aiservices = &gamematchservices;
const MatchServices* aidefaultservices = &gamematchservices;
MATCH_SNAPSHOT_STATE(aiservices);

void aisetservices(const MatchServices* services)
{
    aiservices = services ? services : aidefaultservices;
}
