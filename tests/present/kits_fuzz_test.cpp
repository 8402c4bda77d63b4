// Kit bytes come from saved replays and linked machines: any value must give
// kits the renderer can index, never a read outside the tables.
#include <gtest/gtest.h>

#include <random>

#include "os/envnumber.h"
#include "present/kits.h"
#include "present/rendersetup.h"

TEST(KitsFuzz, AnyKitBytesGiveColoursInRange)
{
    std::mt19937 random(uint32_t(envnumber("VAROVM_FUZZ_SEED", 56)));
    const long rounds = envnumber("VAROVM_FUZZ_ROUNDS", 3000);
    for (long round = 0; round < rounds; round++) {
        TeamRender t[2]{};
        for (TeamRender& team : t)
            for (int i = TEAMBLOCK_ID; i < TEAMBLOCK_AWAYKIT + KITGROUP_BYTES; i++)
                team.team[i] = uint8_t(random() % 4 ? random() % 40 : random());
        KitColours k[5]{};
        choosekits(&t[0], &t[1], &k[0], &k[1], &k[2], &k[3], &k[4]);
        for (int n = 2; n < 5; n++)
            for (int w = 1; w <= 15; w++)
                ASSERT_TRUE(k[n].words[w] >= 0 && k[n].words[w] < 32) << round;
        for (int n = 0; n < 5; n++)
            for (int w : {14, 15})
                ASSERT_TRUE(k[n].words[w] == 0 || k[n].words[w] == 20 || k[n].words[w] == 22) << round;
    }
}
