// A head-to-head file comes from the install tree or the CD as it is: any
// bytes are refused whole (no block, no teams) or give records read only
// inside the file.
//
// The seeds are files the results writer makes. See tests/fuzzing.h for the
// two ways to run it.
#include <algorithm>
#include <vector>

#include "fe/screens/histfiles.h"
#include "fefuzz.h"
#include "fuzzing.h"
#include "lib/core/memory.h"

namespace resultsfuzz {

const char* checkresults(const uint8_t* data, size_t size)
{
    if (!fefuzz::ready())
        return "the fuzz tree cannot be made";
    if (!fefuzz::writefile("fe/teamhist.eng/zinter.res", data, size))
        return "the file cannot be written";
    const bool valid = checkresultsfile(data, size) == nullptr;
    int count = -1;
    const uint8_t* keys = nullptr;
    void* block = loadresultsfile(RESULTS_INTERNATIONALS, &count, &keys);
    if (!block) {
        if (valid && size > 0)
            return "a file the check takes was not loaded";
        return count == 0 && !keys ? nullptr : "a missing file has teams";
    }
    if (!valid)
        return "a refused file was loaded";
    if (getmemsize(block) != size)
        return "the block is not the file";
    for (int i = -1; i <= std::min(count, 24); i++)
        for (int j = -1; j <= std::min(count, 24); j++) {
            PairRecord r;
            const int got = getheadtohead(block, i, j, &r);
            if (got != (i != j && i >= 0 && j >= 0 && i < count && j < count))
                return "a pair answered against its indexes";
        }
    freeresultsfile(block);
    return nullptr;
}

std::vector<FuzzBytes> resultsseeds()
{
    std::vector<uint16_t> keys;
    std::vector<PairRecord> pairs;
    for (int t = 0; t < 12; t++)
        keys.push_back(uint16_t(20 + t));
    for (int p = 0; p < 66; p++)
        pairs.push_back({uint8_t(p), uint8_t(p / 2), uint8_t(p / 3)});
    return {makeresultsfile(keys, pairs), makeresultsfile({5}, {}), makeresultsfile({}, {})};
}

}  // namespace resultsfuzz

VAROVM_FUZZ_TARGET(ResultsFileFuzz, resultsfuzz::checkresults, resultsfuzz::resultsseeds)
