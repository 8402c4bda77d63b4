// The demo's kick-off drawn in software: each team, each keeper and the
// referee in his own kit, whatever the skin of team 0's first player.
#ifdef VAROVM_GAME_DIR
#include "demokits.h"

namespace {

class SoftwareKits : public demokits::Fixture {};

TEST_F(SoftwareKits, EveryoneWearsHisOwnKitWhenTheFirstPlayerHasSkinZero)
{
    openpath(demokits::SOFTWARE);
    if (IsSkipped() || HasFatalFailure())
        return;
    kickoff(26, 29, 0);
}

TEST_F(SoftwareKits, EveryoneWearsHisOwnKitWhenTheFirstPlayerHasSkinTwo)
{
    openpath(demokits::SOFTWARE);
    if (IsSkipped() || HasFatalFailure())
        return;
    kickoff(33, 29, 2);
}

}  // namespace
#endif
