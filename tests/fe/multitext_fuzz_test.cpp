// Multitext files come from the install tree: any bytes must load into a
// set whose sections each read whole inside the set, or into no sections.
// The input is the file. See tests/fuzzing.h for the two ways to run it.
#include <string>

#include "fe/engine/fmttext.h"
#include "fefuzz.h"
#include "fuzzing.h"
#include "lib/core/memory.h"

namespace {

int32_t sectionwidth(void*, int index)
{
    return 100 + 37 * index;
}

const char* checkmultitext(const uint8_t* data, size_t size)
{
    if (!fefuzz::ready())
        return "no fonts";
    if (!fefuzz::writefile("fe\\multi.txt", data, size))
        return nullptr;
    void* set = loadmultitext(".\\fe\\multi.txt", 0, 0, 0, sectionwidth, nullptr);
    if (!set)
        return nullptr;   // the set's own size was refused
    const char* broken = nullptr;
    const uint8_t* start = static_cast<const uint8_t*>(set);
    const uint8_t* end = start + getmemsize(set);
    for (int i = 0; i < multitextcount(set) && !broken; i++) {
        const uint8_t* section = multitextsection(set, i);
        if (!section)
            continue;
        if (section < start || section >= end)
            broken = "a section outside the set";
        else
            broken = fefuzz::checkblock(section, uint32_t(end - section));
    }
    freememadr(set);
    return broken;
}

std::vector<FuzzBytes> multitextseeds()
{
    const std::string files[] = {
        "; history\r\n[multitext]\r\nnumsections = 2\r\nbufsize = 3000\r\n\r\n[section]\r\n{CENTER}{FONT 2}Title{N}\r\n"
        "{LEFT}Some words {COLOUR 3}in colour{N}\r\n\r\n[section]\r\n{TABS 200 R900}{T}a{T}1{N}\r\n",
        "[multitext]\nbufsize=40\nnumsections=3\n\n[section]\nshort\n\n[section]\n" + std::string(1100, 'x') + "\n",
    };
    std::vector<FuzzBytes> seeds;
    for (const std::string& f : files)
        seeds.push_back(FuzzBytes(f.begin(), f.end()));
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(MultitextFuzz, checkmultitext, multitextseeds)
