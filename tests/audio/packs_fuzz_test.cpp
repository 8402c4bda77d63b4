// Sound packs come from the install tree: any byte string registered as a
// pack is refused, or gives entries that lie inside the image and that the
// bank takes or refuses, without a byte read out of bounds; freeing it takes
// the pack out of the registry. See tests/fuzzing.h for the two ways
// to run it.
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "audio/packwrite.h"
#include "fuzzing.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sndlib.h"

namespace {

bool ready()
{
    static const bool done = [] {
        initthreads();
        if (initmemory(STARTUP_ARENA_SIZE) != 1)
            return false;
        iSNDsetplatform(&MIXERONLY);
        audsetmemsize(1024 * 1024);
        return audinit() == 1;
    }();
    return done;
}

const char* checkpack(const uint8_t* data, size_t size)
{
    if (!ready())
        return "audio did not start";
    if (size > 256 * 1024)
        return nullptr;
    void* block = reservememadr("PACK", static_cast<int32_t>(size), static_cast<uint32_t>(audgetmemclass()));
    if (!block)
        return "no memory for the pack";
    std::memcpy(block, data, size);
    SoundPack* pack = audregisterpack(1, block);
    if (!pack) {
        freememadr(block);
        return nullptr;
    }
    const char* broke = nullptr;
    if (pack->group < 0 || pack->group >= AUDPACK_GROUPS)
        broke = "group out of range";
    for (uint32_t i = 0; i < pack->entrycount && !broke; i++) {
        const SoundPackEntry& e = pack->entries[i];
        if (e.patch < pack->image || e.patch + e.patchsize > pack->image + pack->size)
            broke = "entry outside the image";
    }
    if (audfindpack(pack->group, 1) != pack)
        broke = "pack not in its group";
    audfreepack(pack);
    for (int g = 0; g < AUDPACK_GROUPS && !broke; g++)
        if (audfindpack(g, 1))
            broke = "freed pack still registered";
    return broke;
}

std::vector<FuzzBytes> seeds()
{
    PatchSpec p;
    PatchRegion r;
    r.count = 32;
    r.data.assign(64, 0x30);
    p.regions.push_back(r);
    PatchRegion eight = r;
    eight.bits = 8;
    eight.data.assign(32, 0x40);
    PatchSpec q;
    q.regions = {r, eight};
    return {writesoundpack(0, {{"one", 1, writepatch(p)}}),
            writesoundpack(3, {{"a", 0, writepatch(p)}, {"b", 9, writepatch(q)}, {"c", 2, {}}})};
}

}  // namespace

VAROVM_FUZZ_TARGET(SoundPackFuzz, checkpack, seeds)
