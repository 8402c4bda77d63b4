// How the audio wires itself into the match and the headless runner: the
// commentary engine's table of the match's services, the scene's call that
// stops the match loops, and the runner's commentary recording. The match
// and the runner stand below the audio and never name it.
#include "audio/audio.h"
#include "audio/cmtrecorder.h"
#include "audio/commentary.h"
#include "match/matchservices.h"
#include "match/scenes.h"
#include "runner/matchsim.h"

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

namespace {
const MatchSimCommentary runnercommentary = {
    &gamematchservices, cmtstartrecording, cmtstoprecording, cmtresetengine, cmtopenmatch,
    cmtresetmatch,      cmtsayintro,       cmtsaystage,      cmtclosematch,
};
}

int audwirematch()
{
    aisetdefaultservices(&gamematchservices);
    aisetscenesoundhook(audstopmatchloops);
    setmatchsimcommentary(&runnercommentary);
    return 1;
}
