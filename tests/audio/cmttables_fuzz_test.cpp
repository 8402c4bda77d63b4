// The commentary's tuning files come from the install tree: any bytes given
// as the phrase table or the sound table are refused (the open fails and the
// built-in tables stay as they were) or taken whole, and a match step, the
// gate, the crowd and the placed effects then run on whatever values they
// hold without reading out of bounds or overflowing. The first byte chooses
// which file the rest is. See tests/fuzzing.h for the two ways to run it.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/cmtinternal.h"
#include "audio/commentary.h"
#include "fuzzing.h"
#include "match/matchstate.h"

namespace {

std::vector<uint8_t> given;
bool givesphrase;

int load(const char* name, void* buffer, uint32_t size)
{
    const bool phrase = std::strncmp(name, "audspc.", 7) == 0;
    if (phrase != givesphrase)
        return 0;
    if (given.size() != size)
        return -1;
    std::memcpy(buffer, given.data(), size);
    return 1;
}

void* freeblock(void* b)
{
    std::free(b);
    return nullptr;
}

int reserve(const char*, void** owner, uint32_t size)
{
    *owner = std::calloc(1, size);
    return *owner != nullptr;
}

int variants(int32_t row)
{
    return row % 7;
}

const char* checktables(const uint8_t* data, size_t size)
{
    if (size < 1)
        return nullptr;
    givesphrase = (data[0] & 1) == 0;
    given.assign(data + 1, data + size);
    cmtsetbasehooks(freeblock, reserve, load, nullptr);
    cmtsetspeechhooks(nullptr, nullptr, variants, nullptr, nullptr, nullptr);
    cmtseteventhooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    cmtsetspeechlanguage(0);
    cmtresetengine();
    const std::vector<uint8_t> phrase(cmtphrasetable(), cmtphrasetable() + CMT_PHRASEFILESIZE);
    const std::vector<uint8_t> sound(cmtsoundtable(), cmtsoundtable() + CMT_SOUNDFILESIZE);
    const int good = givesphrase ? cmtcheckphrasetable(given.data(), given.size(), 0)
                                 : cmtchecksoundtable(given.data(), given.size());
    const int opened = cmtopenmatch();
    const char* broke = nullptr;
    const uint8_t* now = givesphrase ? cmtphrasetable() : cmtsoundtable();
    const std::vector<uint8_t>& before = givesphrase ? phrase : sound;
    if (opened != good)
        broke = "the open does not follow the file's checks";
    else if (!good && std::memcmp(now, before.data(), before.size()) != 0)
        broke = "a refused file changed the built-in table";
    else if (good && std::memcmp(now, given.data(), given.size()) != 0)
        broke = "an accepted file is not the table in use";
    if (opened) {
        matchstate = MatchState{};
        aisetpitchsize(2);
        matchstate.restartkind = RESTART_INPLAY;
        matchstate.periodlength = 300;
        matchstate.halflength = 5;
        matchstate.simticks = 2;
        cmtresetmatch();
        cmtresetplay();
        for (int i = 0; i < 64; i++) {
            matchstate.matchticks += 2;
            matchstate.elapsed = static_cast<uint32_t>(i);
            cmtupdate();
        }
        for (int32_t row = 0; row < CMT_ROWS; row += 37)
            cmtsayrow(row, nullptr);
        for (int32_t r = 0; r < 16; r++)
            cmtcrowdreact(r);
        const PitchVector at{300, 40, 900};
        for (int32_t e = 0; e < 56; e++)
            cmtplaysfxat(&at, e);
        for (int group = 0; group < 10; group++)
            cmtband(1, group, 1000);
    }
    cmtclosematch();
    cmtresetengine();
    return broke;
}

std::vector<FuzzBytes> cmtseeds()
{
    FuzzBytes phrase(1 + CMT_PHRASEFILESIZE, 0), sound(1 + CMT_SOUNDFILESIZE, 1);
    cmtwritephrasetable(phrase.data() + 1, 0);
    cmtwritesoundtable(sound.data() + 1);
    FuzzBytes wild = sound;
    for (size_t i = 5; i + 1 < wild.size(); i += 3)
        wild[i] = 0xFF;
    cmtsealsoundtable(wild.data() + 1);
    FuzzBytes wildphrase = phrase;
    for (size_t i = 5; i + 3 < wildphrase.size(); i += 5)
        wildphrase[i] = static_cast<uint8_t>(0x80 + i);
    wildphrase[4] = 0;   // platform 0, language 0
    cmtsealphrasetable(wildphrase.data() + 1);
    return {phrase, sound, wild, wildphrase, FuzzBytes{0, 5, 0, 0}};
}

}  // namespace

VAROVM_FUZZ_TARGET(CmtTablesFuzz, checktables, cmtseeds)
