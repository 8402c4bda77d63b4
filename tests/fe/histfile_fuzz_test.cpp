// A team history file comes from the install tree or the CD as it is: any
// bytes are refused whole or give only text ranges that lie inside the file.
//
// The seeds are files the history writer makes. See tests/fuzzing.h for the
// two ways to run it.
#include <vector>

#include "fe/options.h"
#include "fe/screens/histfiles.h"
#include "fefuzz.h"
#include "fuzzing.h"
#include "lib/core/bytes.h"

namespace histfuzz {

const char* checkhistory(const uint8_t* data, size_t size)
{
    if (!fefuzz::ready())
        return "the fuzz tree cannot be made";
    getliveoptions()->bytes[OPT_LANGUAGE] = 1;
    if (!fefuzz::writefile("fe/teamhist.eng/en.his", data, size))
        return "the file cannot be written";
    const bool valid = checkhistoryfile(data, size) == nullptr;
    const int n = size >= 4 ? int(readle16(data)) : 0;
    for (int i = 0; i < n && i < 40 && 4 + 2 * size_t(i) + 2 <= size; i++)
        for (int column = -1; column < 4; column++) {
            char path[HISTPATH_SIZE];
            int32_t offset = -1, length = -1;
            const int found = findteamhistentry(path, column, int(readle16(data + 4 + 2 * i)), &offset, &length);
            if (found && !valid)
                return "a refused file gave a text";
            if (!found && (offset != 0 || length != 0))
                return "a text not found has a range";
            if (found && (offset < 0 || length < 0 || size_t(offset) + size_t(length) > size))
                return "a text range outside the file";
        }
    return nullptr;
}

std::vector<FuzzBytes> historyseeds()
{
    std::vector<HistoryTeam> many;
    for (int t = 0; t < 18; t++)
        many.push_back({uint16_t(t + 1), {"[multitext]\nnumsections = 1\nbufsize = 200\n\n[section]\nText\n", "b", "c"}});
    return {makehistoryfile(many), makehistoryfile({{7, {"one", ""}}, {7, {"", "two"}}}), makehistoryfile({})};
}

}  // namespace histfuzz

VAROVM_FUZZ_TARGET(HistoryFileFuzz, histfuzz::checkhistory, histfuzz::historyseeds)
