// Fuzzing the reader of "user/modems.cfg": a file of any bytes and length
// fills no more than its block, and leaves every entry with terminated texts,
// a COM port 0..7 and a speed 0..2.
//
// Run in test_link as a bounded mutation run, or as the libFuzzer target
// fuzz_modemscfg (make fuzz).
#include <cstring>
#include <vector>

#include "fuzzing.h"
#include "link/serial/modemconfig.h"

namespace {

const char* checkfile(const uint8_t* data, size_t size)
{
    // A block of three entries with a guard entry after it.
    std::vector<ModemConfig> block(4);
    std::memset(static_cast<void*>(block.data()), 0xA5, block.size() * sizeof(ModemConfig));
    const int whole = readmodementries(data, size, block.data(), 3);
    if (whole < 0 || whole > 3 || size_t(whole) * sizeof(ModemConfig) > size)
        return "more entries than the bytes or the block hold";
    const uint8_t* guard = reinterpret_cast<const uint8_t*>(&block[3]);
    for (size_t i = 0; i < sizeof(ModemConfig); i++)
        if (guard[i] != 0xA5)
            return "the reader wrote past its block";
    for (int i = 0; i < whole; i++) {
        const ModemConfig& e = block[size_t(i)];
        for (const char* f : {e.name, e.setup, e.usersetup, e.prefix, e.reserved})
            if (strnlen(f, 60) == 60)
                return "a text left without its terminator";
        if (e.port < 0 || e.port > 7 || e.speed < 0 || e.speed > 2)
            return "a COM port or speed out of range";
    }
    return nullptr;
}

std::vector<FuzzBytes> fileseeds()
{
    std::vector<FuzzBytes> seeds;
    ModemConfig entries[2] = {};
    std::strcpy(entries[1].name, "Invented 56K");
    std::strcpy(entries[1].setup, "AT&FE1");
    std::strcpy(entries[1].prefix, "ATD");
    entries[1].port = 1;
    entries[1].speed = 2;
    entries[1].dialmode = 1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(entries);
    seeds.emplace_back(p, p + sizeof entries);
    seeds.emplace_back(p, p + sizeof entries[0] + 100);
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(ModemConfigFuzz, checkfile, fileseeds)
