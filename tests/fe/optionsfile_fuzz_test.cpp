// The options file comes back from the user directory as it is: any bytes
// must give either the record they hold (enabled cheats cleared) or, when any
// check fails, the defaults with no progress; never a record whose choice
// bytes fall outside their tables.
//
// The seeds are records the options write: the defaults, one with progress
// and settings of its own, one of six a side. See tests/fuzzing.h for the
// two ways to run it.
#include <cstring>
#include <vector>

#include "fe/options.h"
#include "fefuzz.h"
#include "fuzzing.h"

namespace {

const std::vector<uint8_t>& defaults()
{
    static const std::vector<uint8_t> d = [] {
        setdefaultoptions(1);
        return std::vector<uint8_t>(getliveoptions()->bytes, getliveoptions()->bytes + 96);
    }();
    return d;
}

const char* checkoptionsfile(const uint8_t* data, size_t size)
{
    if (!fefuzz::ready())
        return "the fuzz tree cannot be made";
    defaults();
    if (!fefuzz::writefile("user/options.sav", data, size))
        return "the file cannot be written";
    const bool valid = checkoptionsrecord(data, size) == nullptr;
    std::memset(getliveoptions()->bytes, 0xA5, 96);
    loadoptions();
    const uint8_t* live = getliveoptions()->bytes;
    if (checkoptionsrecord(live, 96))
        return "the live record fails its own checks after a load";
    if (valid) {
        std::vector<uint8_t> expect(data, data + 96);
        expect[OPT_CHEATSENABLED] = 0;
        if (std::memcmp(live, expect.data(), 96) != 0)
            return "a valid file did not load as it was";
    } else if (std::memcmp(live, defaults().data(), 96) != 0) {
        return "a refused file did not give the defaults";
    }
    return nullptr;
}

std::vector<FuzzBytes> optionsseeds()
{
    std::vector<FuzzBytes> seeds;
    setdefaultoptions(1);
    const uint8_t* live = getliveoptions()->bytes;
    seeds.emplace_back(live, live + 96);
    FuzzBytes own(live, live + 96);
    own[OPT_MUSICVOLUME] = 12;
    own[OPT_CHEATSUNLOCKED] = 0x81;
    own[OPT_CHEATSENABLED] = 0x01;
    own[OPT_CLASSICS] = 8;
    own[OPT_LANGUAGE] = 7;
    seeds.push_back(own);
    own[OPT_VENUE] = 0xFF;
    own[OPT_HALFLENGTH] = 6;
    own[OPT_WEATHER] = 0;
    seeds.push_back(own);
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(OptionsFileFuzz, checkoptionsfile, optionsseeds)
