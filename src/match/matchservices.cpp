#include "match/matchservices.h"

#include "match/fixmath.h"
#include "match/matchsnapshot.h"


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

const MatchServices* aiservices = &nullmatchservices;
const MatchServices* aidefaultservices = &nullmatchservices;
MATCH_SNAPSHOT_STATE(aiservices);

void aisetservices(const MatchServices* services)
{
    aiservices = services ? services : aidefaultservices;
}

void aisetdefaultservices(const MatchServices* services)
{
    aidefaultservices = services ? services : &nullmatchservices;
    aiservices = aidefaultservices;
}
