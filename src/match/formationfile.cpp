// The formation archive's blocks: writing them and finding them.
#include "match/formationfile.h"

#include "lib/core/bytes.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"

namespace {

// Packs the formation values into an archive image and reads them back, and finds the four blocks
// inside an image without copying them. Writing and reading walk slots, zones and pairs in the
// same order, so a value's byte offset follows from those indices alone and both walks have to
// change together. Reading goes through findformationblocks, which asks findformationblock for
// each block and relies on its exact size test. The pointers handed out lie in the caller's image
// and last only as long as it does.
const char* const NAMES[FORMATION_BLOCKS][2] = {
    {"G98KO.FMT", "G98KO.FMM"}, {"G98PL.FMT", "G98PL.FMM"}, {"G98PK.FMT", "G98PK.FMM"}, {"G98FK.FMT", "G98FK.FMM"}};

// A negative value goes out as its two's complement byte: -3 becomes 253, and getpair's cast to
// int8_t turns 253 back into -3.
void putpair(std::vector<uint8_t>& out, FormationPair p)
{
    out.push_back(static_cast<uint8_t>(p.x));
    out.push_back(static_cast<uint8_t>(p.z));
}

FormationPair getpair(const uint8_t* p)
{
    return FormationPair{static_cast<int8_t>(p[0]), static_cast<int8_t>(p[1])};
}

}  // namespace

const char* formationblockname(int block, bool alternative)
{
    return block >= 0 && block < FORMATION_BLOCKS ? NAMES[block][alternative ? 1 : 0] : "";
}

bool buildformationarchive(const FormationData& data, std::vector<uint8_t>& image)
{
    std::vector<BigWriteEntry> entries(FORMATION_BLOCKS);
    for (int b = 0; b < FORMATION_BLOCKS; ++b)
        entries[size_t(b)].name = NAMES[b][0];
    for (int s = 0; s < FORMATION_SLOTS; ++s) {
        putpair(entries[FORMATION_KO].data, data.kickoff[s][0]);
        putpair(entries[FORMATION_KO].data, data.kickoff[s][1]);
        // The play and set-piece blocks grow side by side in slot, zone, pair order, which the
        // offsets in readformationdata count on.
        for (int z = 0; z < FORMATION_ZONES; ++z) {
            putpair(entries[FORMATION_PL].data, data.play[s][z][0]);
            putpair(entries[FORMATION_PL].data, data.play[s][z][1]);
            putpair(entries[FORMATION_FK].data, data.setpiece[s][z][0]);
            putpair(entries[FORMATION_FK].data, data.setpiece[s][z][1]);
        }
        for (int k = 0; k < 2; ++k) {
            uint8_t v[4];
            writele16(v, static_cast<uint16_t>(data.penalty[s][k].x));
            writele16(v + 2, static_cast<uint16_t>(data.penalty[s][k].z));
            entries[FORMATION_PK].data.insert(entries[FORMATION_PK].data.end(), v, v + 4);
        }
    }
    return buildbigfile(BIGFILE_BIGF, entries, image);
}

void findformationblock(const void* archive, uint32_t size, int block, FormationBlockFind* out)
{
    *out = FormationBlockFind{nullptr, false, false, 0, formationblockname(block, false)};
    const auto* b = static_cast<const uint8_t*>(archive);
    if (block < 0 || block >= FORMATION_BLOCKS || !b || !bigimagefits(b, size))
        return;
    bool first = true;
    for (int alternative = 0; alternative < 2; ++alternative) {
        uint32_t offset = 0, length = 0;
        if (!findbigentry(archive, size, NAMES[block][alternative], 0, &offset, &length))
            continue;
        // Testing the offset against size first keeps size - offset from wrapping. With size 1000
        // and offset 900 a length of 100 passes and 101 fails.
        const bool inside = offset > 0 && offset <= size && length <= size - offset;
        // The first name found fills the report for a failed search; the second name replaces it
        // only when its own block has the exact size.
        if (first) {
            *out = FormationBlockFind{nullptr, true, inside, length, NAMES[block][alternative]};
            first = false;
        }
        if (inside && length == FORMATION_BLOCKSIZE[block]) {
            *out = FormationBlockFind{b + offset, true, true, length, NAMES[block][alternative]};
            return;
        }
    }
}

int findformationblocks(const void* archive, uint32_t size, const uint8_t* blocks[FORMATION_BLOCKS])
{
    int found = 0;
    for (int k = 0; k < FORMATION_BLOCKS; ++k) {
        FormationBlockFind f;
        findformationblock(archive, size, k, &f);
        blocks[k] = f.data;
        found += blocks[k] ? 1 : 0;
    }
    return found;
}

bool readformationdata(const void* archive, uint32_t size, FormationData* data)
{
    const uint8_t* blocks[FORMATION_BLOCKS];
    // The exact sizes checked there keep the offsets below inside the blocks. On failure data has
    // not been touched.
    if (findformationblocks(archive, size, blocks) != FORMATION_BLOCKS)
        return false;
    for (int s = 0; s < FORMATION_SLOTS; ++s) {
        data->kickoff[s][0] = getpair(blocks[FORMATION_KO] + s * 4);
        data->kickoff[s][1] = getpair(blocks[FORMATION_KO] + s * 4 + 2);
        for (int z = 0; z < FORMATION_ZONES; ++z) {
            // Four bytes per slot and zone: slot 2, zone 5 starts at (2 * 299 + 5) * 4 = 2412.
            const size_t at = (size_t(s) * FORMATION_ZONES + size_t(z)) * 4;
            data->play[s][z][0] = getpair(blocks[FORMATION_PL] + at);
            data->play[s][z][1] = getpair(blocks[FORMATION_PL] + at + 2);
            data->setpiece[s][z][0] = getpair(blocks[FORMATION_FK] + at);
            data->setpiece[s][z][1] = getpair(blocks[FORMATION_FK] + at + 2);
        }
        for (int k = 0; k < 2; ++k) {
            const uint8_t* p = blocks[FORMATION_PK] + s * 8 + k * 4;
            data->penalty[s][k] = {static_cast<int16_t>(readle16(p)), static_cast<int16_t>(readle16(p + 2))};
        }
    }
    return true;
}
