// One tick of the sound library as the driver's service runs it: the server,
// then a hundredth of a second of mixing (224 frames), whose left and right
// sides are kept when asked.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/sound/channels.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"

inline void servetick(std::vector<int16_t>* heard = nullptr, std::vector<int16_t>* right = nullptr)
{
    std::vector<int16_t> out(2 * 224);
    iSNDlock();
    iSNDserver();
    iSNDmixbuf(out.data(), 224);
    iSNDunlock();
    for (size_t i = 0; i < out.size(); i += 2) {
        if (heard)
            heard->push_back(out[i]);
        if (right)
            right->push_back(out[i + 1]);
    }
}
