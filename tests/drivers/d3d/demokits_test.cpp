// The demo's kick-off drawn through korvdx over the Direct3D stand-in,
// whose textures carry no palettes: each team, each keeper and the referee
// in his own kit, whatever the skin of team 0's first player.
#include "present/demokits.h"

namespace {

class D3DKits : public demokits::Fixture {};

TEST_F(D3DKits, EveryoneWearsHisOwnKitWhenTheFirstPlayerHasSkinZero)
{
    openpath(demokits::KORVDX);
    if (IsSkipped() || HasFatalFailure())
        return;
    kickoff(26, 29, 0);
}

TEST_F(D3DKits, EveryoneWearsHisOwnKitWhenTheFirstPlayerHasSkinTwo)
{
    openpath(demokits::KORVDX);
    if (IsSkipped() || HasFatalFailure())
        return;
    kickoff(33, 29, 2);
}

}  // namespace
