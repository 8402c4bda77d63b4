// Impulses between players: the blocking word and the priority decide
// whether a new one is written; reading one spends it.
#include <gtest/gtest.h>
#include "match/impulse.h"
#include "match/playerctx.h"

namespace {

TEST(Impulse, PriorityAndBlockingDecideWhetherItIsWritten)
{
    struct Case {
        const char* what;
        int32_t blocking;
        int32_t heldkind;   // the kind word already there
        int32_t kind, priority;
        int written;
    };
    const Case cases[] = {
        {"empty", 0, 0, IMPULSE_CHASE, 1, 1},
        {"blocked", 5, 0, IMPULSE_FALL, 7, 0},
        {"lower than held", 0, int32_t(0x60000002u), IMPULSE_CHASE, 1, 0},
        {"equal to held", 0, int32_t(0x60000002u), IMPULSE_KEEPER, 3, 1},
        {"fall over a keeper signal", 0, int32_t(0x60000002u), IMPULSE_FALL, 7, 1},
        {"spent words keep only the kind", 0, 2, IMPULSE_CHASE, 1, 1},
    };
    for (const Case& c : cases) {
        PlayerContext p{};
        p.keeperwork[0] = 99;
        p.keeperwork[1] = c.blocking;
        p.keeperwork[3] = c.heldkind;
        EXPECT_EQ(aisendimpulse(&p, 1234, c.kind, c.priority), c.written) << c.what;
        int32_t kind = -1, heading = -1;
        EXPECT_EQ(aiimpulsewaiting(&p, &kind, &heading), c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(kind, c.kind) << c.what;
            EXPECT_EQ(heading, 1234) << c.what;
            EXPECT_EQ(uint32_t(p.keeperwork[3]) >> 29, uint32_t(c.priority)) << c.what;
        } else {
            EXPECT_EQ(p.keeperwork[0], 99) << c.what;
            EXPECT_EQ(p.keeperwork[3], c.heldkind) << c.what;
        }
    }
}

TEST(Impulse, SpendingClearsTheFlagAndThePriority)
{
    PlayerContext p{};
    ASSERT_EQ(aisendimpulse(&p, 77, IMPULSE_FALL, 7), 1);
    aispendimpulse(&p);
    EXPECT_EQ(aiimpulsewaiting(&p, nullptr, nullptr), 0);
    EXPECT_EQ(p.keeperwork[3], IMPULSE_FALL);
    // With the priority gone even the weakest sender may write again.
    EXPECT_EQ(aisendimpulse(&p, 3, IMPULSE_CHASE, 1), 1);
}

}  // namespace
