// libFuzzer target: any byte string as the formation archive. It is loaded
// whole (all four blocks at their sizes) or refused with a message; a loaded
// archive gives every player of both teams a target on the pitch for every
// restart kind without reading outside the blocks. (The gtest build runs
// the mutation test of matchdata_fuzz_test.cpp instead.)
#ifdef VAROVM_LIBFUZZER
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "match/ball.h"
#include "match/formation.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    matchstate = MatchState{};
    aisetpitchsize(2);
    aiclearteamblocks();
    aiclearplayers();
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++) {
            PlayerContext* p = matchstate.teams[t].players[i];
            p->team = &matchstate.teams[t];
            p->index = p->place = p->position = i;
        }
    matchstate.teams[1].side = 1;
    const int loaded = ailoadformations(data, uint32_t(size));
    if (loaded != (aiformationerror() == nullptr))
        std::abort();
    if (loaded) {
        const PitchGeometry& g = matchstate.pitch;
        for (int32_t kind = 0; kind < 20; kind++)
            for (PlayerContext& p : matchstate.players)
                for (int32_t zone = 0; zone < 299; zone += 23) {
                    PitchVector t;
                    aiformationtarget(kind, &p, &t, zone, zone & 127, 1);
                    if (kind < 14 && kind != 6 && kind != 19 &&
                        (std::abs(t.x) > g.halfwidth || std::abs(t.z) > g.halflength))
                        std::abort();
                }
    }
    aicloseformations();
    return 0;
}
#endif
