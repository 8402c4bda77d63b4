// The one way the simulation reaches the match's commentary and sounds: a
// table of the calls it makes to them. The game runs with the commentary
// engine's table, which the audio registers when it is linked; the headless
// runner installs the null table, which does nothing but the one random draw
// the commentary's set-up makes, so that both make the same draws and play
// the same match. The simulation's own functions (the board
// test, the ground distance, the random word, the venue points) are not
// services: both paths run them.
#pragma once
#include <cstdint>

struct PitchVector;
struct PlayerContext;

// The slots keep their order; their names and arguments are the
// commentary engine's (audio/commentary.h lists what each caller knew it as).
struct MatchServices {
    void (*cmtinitsim)();
    void (*cmtresetplay)();
    void (*cmtupdate)();
    void (*cmtwatchshot)();
    void (*cmtsaypost)();
    void (*cmtsaybar)();
    void (*cmtplaysfxat)(const PitchVector* point, int32_t effect);
    void (*cmtbouncesound)();
    void (*cmtnoteaction)(PlayerContext* player, int32_t action);
    void (*cmtnotetouch)(PlayerContext* player);
    void (*cmtsetplayflag)();
    void (*cmtsaykick)(PlayerContext* player);
    void (*cmtsayaddedtime)();
    void (*cmtcrowdgoal)();
    void (*cmtcrowdreact)(int32_t reaction);
    void (*cmtsaytaker)(PlayerContext* player);
    void (*cmtnotewall)(PlayerContext* player);
    void (*cmtclearhistory)();
    void (*cmtcrowdcheer)();
    void (*cmtcrowdkickoff)();
    void (*cmtkicksound)(PlayerContext* player);
    void (*cmtsaykickstrike)(PlayerContext* player, int32_t strikekind);
    void (*cmtnoteteamevent)(PlayerContext* player);
    void (*cmtperiodend)();
    void (*cmtplaysfx)(int32_t effect);
    void (*cmtqueuesfx)(int32_t effect);
    void (*cmtsayoffside)(PlayerContext* player);
    void (*cmtsaygoal)(PlayerContext* keeper, PlayerContext* scorer);
    void (*cmtschedulefollowup)(PlayerContext* player);
    void (*cmtsetbooked)(int32_t flag);
    void (*cmtsaykickoff)();
    // The challenges' commentary and contact sounds.
    void (*cmtchallengestart)(PlayerContext* player);
    void (*cmtsaytackle)(PlayerContext* tackler, PlayerContext* victim, int32_t contact, int32_t won);
    void (*cmtchallengemark)();
    void (*cmtcontactthud)(PlayerContext* player);
    void (*cmtcontactsounds)(PlayerContext* player);
    void (*cmtcrowdfoulreact)();
    void (*cmtsetplaycode)(int32_t code);
    // The goalkeeper's saves: the crowd's reaction to one, the commentary on
    // a save by its outcome class, on a smother and on a rush's grab.
    void (*cmtcrowdreactkeeper)(PlayerContext* keeper);
    void (*cmtkeeperaction)(PlayerContext* keeper, int32_t outcome);
    void (*cmtkeepersmother)(PlayerContext* keeper);
    void (*cmtkeepercatch)(PlayerContext* keeper);
    // The falls' and the reception's: a contact sound at a player, a ball
    // gathered, one row said of a player, and the touch history (for the
    // choice of words only: nothing in play may depend on its answer).
    void (*cmtplaycontactsfx)(PlayerContext* player);
    void (*cmtnotereceive)(PlayerContext* receiver);
    void (*cmtsayrow)(int32_t row, PlayerContext* player);
    int (*cmttouchwas)(int32_t n, const PlayerContext* player, int32_t action);
    // A human's shout at a stoppage, played louder than the other effects.
    void (*cmtplaysfxboost)(int32_t effect);
    // The set pieces: the words on a free-kick taker as he steps up, the
    // crowd as a corner is about to be taken, and the penalty taker named.
    void (*cmtsaysetpiece)(PlayerContext* taker);
    void (*cmtcrowdkick)(PlayerContext* taker);
    void (*cmtsaypenaltytaker)(PlayerContext* taker);
};

// The commentary engine's table, gamematchservices, is the audio's
// (audio/commentary.h): linking the commentary makes it the default.
extern const MatchServices nullmatchservices;
// The table in use; the default unless one was installed.
extern const MatchServices* aiservices;
// The table a null install puts back: the commentary engine's when the audio
// is linked, else the null table; a test program's set-up may put its
// recording table there.
extern const MatchServices* aidefaultservices;
// Installs a table; null puts the default back.
void aisetservices(const MatchServices* services);
// Makes a table the default and installs it (null: the null table). The
// audio calls it when it is linked in.
void aisetdefaultservices(const MatchServices* services);
