// libFuzzer target: any byte string as the player animation table. It is
// loaded whole or refused; a loaded table starts, chooses and probes
// animations without reading outside what it holds. (The gtest build runs
// the mutation test of animation_test.cpp instead.)
#ifdef VAROVM_LIBFUZZER
#include <cstddef>
#include <cstdint>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "match/mover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool memory = initmemory(STARTUP_ARENA_SIZE) != 0;
    if (!memory || size > 1u << 20)
        return 0;
    if (initanimations(nullptr, 0, data, uint32_t(size), "aiseqs.tbi", nullptr, nullptr)) {
        MotionChannel ch{};
        MoverRecord mv{};
        ch.mover = &mv;
        mv.channel = &ch;
        resetmotionchannel(&ch, 1);
        for (int32_t id = 0; id < ANIM_COUNT; id += 7) {
            playanimation(&ch, 0, id, nullptr);
            mv.velocity.distance = id << 10;
            chooseloco(&ch);
            int32_t d, h;
            probeanim(id, 0, ANIMTIME_LENGTH, 0, 1, &d, &h);
        }
    }
    closeanimations();
    return 0;
}
#endif
