// Stand-in: the commentary's engine hooks (see pending.h).
#include "match/fixmath.h"
#include "match/pending.h"

void cmtinitsim()
{
    // The commentary's match set-up makes one draw of the match generator;
    // making it here keeps every later draw where the finished game has it.
    notepending("cmtinitsim", static_cast<int32_t>(airandom()));
}

void cmtresetplay()
{
    notepending("cmtresetplay", 0);
}

void cmtupdate()
{
    notepending("cmtupdate", 0);
}

void cmtchallengestart(PlayerContext* player)
{
    (void)player;
    notepending("cmtchallengestart", 0);
}

void cmtchallengeend(PlayerContext* challenger, int32_t won, PlayerContext* opponent, int32_t fell)
{
    (void)challenger;
    (void)opponent;
    notepending("cmtchallengeend", won * 2 + fell);
}

void cmtchallengemark()
{
    notepending("cmtchallengemark", 0);
}

void cmtcontactthud(const PitchVector* position)
{
    (void)position;
    notepending("cmtcontactthud", 0);
}

void cmtcontactsounds(const PitchVector* position)
{
    (void)position;
    notepending("cmtcontactsounds", 0);
}

void cmtcrowdfoulreact()
{
    notepending("cmtcrowdfoulreact", 0);
}

void cmtsetplaycode(int32_t code)
{
    notepending("cmtsetplaycode", code);
}
