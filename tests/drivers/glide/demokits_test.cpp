// The demo's kick-off drawn through the Glide drivers over their stand-ins
// (the program's default path, and korvfx2 named by the registry): each
// team, each keeper and the referee in his own kit, whatever the skin of
// team 0's first player (a skin code other than 0 gives his figure the
// kit's recoloured clone pages).
#include "present/demokits.h"

namespace {

class GlideKits : public demokits::Fixture {};

TEST_F(GlideKits, OnTheDefaultDriverEveryoneWearsHisOwnKitWhenTheFirstPlayerHasSkinZero)
{
    openpath(demokits::KORVFX1);
    if (IsSkipped() || HasFatalFailure())
        return;
    kickoff(26, 29, 0);
}

TEST_F(GlideKits, OnTheDefaultDriverEveryoneWearsHisOwnKitWhenTheFirstPlayerHasSkinTwo)
{
    openpath(demokits::KORVFX1);
    if (IsSkipped() || HasFatalFailure())
        return;
    kickoff(33, 29, 2);
}

TEST_F(GlideKits, OnTheGlide3DriverEveryoneWearsHisOwnKitWhenTheFirstPlayerHasSkinZero)
{
    openpath(demokits::KORVFX2);
    if (IsSkipped() || HasFatalFailure())
        return;
    kickoff(26, 29, 0);
}

TEST_F(GlideKits, OnTheGlide3DriverEveryoneWearsHisOwnKitWhenTheFirstPlayerHasSkinTwo)
{
    openpath(demokits::KORVFX2);
    if (IsSkipped() || HasFatalFailure())
        return;
    kickoff(33, 29, 2);
}

}  // namespace
