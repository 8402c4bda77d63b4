// The player's network name ("user\network.dat") and the phone list
// ("user\dial.dat") come back from the user directory as they are: any bytes
// give either what a file of the right size holds, every text terminated
// within its field and cut to what its line shows, or nothing at all; and
// what is read writes back to the same texts. See tests/fuzzing.h for the
// two ways to run it.
#include <cstring>
#include <vector>

#include "fe/screens/netscreens.h"
#include "fuzzing.h"

namespace {

bool terminatedwithin(const char* text, size_t room)
{
    return std::memchr(text, 0, room) != nullptr;
}

const char* checknetfiles(const uint8_t* data, size_t size)
{
    char name[NETNAME_LONGEST + 1];
    std::memset(name, 0x5A, sizeof name);
    const int taken = readnetworkname(data, size, name);
    if (taken != (size == size_t(NETWORKNAME_BYTES)))
        return "a name file was taken by the wrong size";
    if (taken) {
        if (!terminatedwithin(name, sizeof name))
            return "a name was not terminated";
        uint8_t image[NETWORKNAME_BYTES];
        writenetworkname(name, image);
        char again[NETNAME_LONGEST + 1];
        if (!readnetworkname(image, sizeof image, again) || std::strcmp(again, name) != 0)
            return "a name read back differently";
        char id[NETGAMEID_LONGEST + 1];
        makenetgameid(name, id);
        if (!terminatedwithin(id, sizeof id) || std::strncmp(id, name, NETGAMEID_LONGEST) != 0)
            return "the game id is not the name cut to 31 characters";
    }
    DialEntry entries[DIAL_ENTRIES];
    std::memset(entries, 0x5A, sizeof entries);
    const int list = readdialentries(data, size, entries);
    if (list != (size == size_t(DIAL_FILEBYTES)))
        return "a phone list was taken by the wrong size";
    for (const DialEntry& e : entries) {
        if (!terminatedwithin(e.name, sizeof e.name) || !terminatedwithin(e.number, sizeof e.number))
            return "a line was not terminated";
        if (!list && (e.name[0] || e.number[0]))
            return "a refused list left a line filled";
    }
    uint8_t image[DIAL_FILEBYTES];
    writedialentries(entries, image);
    DialEntry again[DIAL_ENTRIES];
    readdialentries(image, sizeof image, again);
    for (int i = 0; i < DIAL_ENTRIES; i++)
        if (std::strcmp(again[i].name, entries[i].name) != 0 || std::strcmp(again[i].number, entries[i].number) != 0)
            return "a phone list read back differently";
    for (int i = 0; i < DIAL_ENTRIES; i++) {
        // Every record keeps its terminators in the file.
        const uint8_t* r = image + i * DIAL_RECORDBYTES;
        if (!std::memchr(r, 0, DIAL_NAMEBYTES) || !std::memchr(r + DIAL_NAMEBYTES, 0, DIAL_NUMBERBYTES))
            return "a record written without its terminator";
    }
    return nullptr;
}

std::vector<FuzzBytes> netfileseeds()
{
    std::vector<FuzzBytes> seeds;
    uint8_t name[NETWORKNAME_BYTES];
    writenetworkname("Ann 1", name);
    seeds.emplace_back(name, name + sizeof name);
    DialEntry entries[DIAL_ENTRIES] = {};
    std::strcpy(entries[0].name, "Office");
    std::strcpy(entries[0].number, "12 34-5#*,");
    std::strcpy(entries[19].name, "Twenty characters ok");
    std::strcpy(entries[19].number, "123456789012345");
    uint8_t list[DIAL_FILEBYTES];
    writedialentries(entries, list);
    seeds.emplace_back(list, list + sizeof list);
    seeds.push_back(FuzzBytes(DIAL_FILEBYTES, 'x'));
    seeds.push_back(FuzzBytes(NETWORKNAME_BYTES, 'y'));
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(NetFilesFuzz, checknetfiles, netfileseeds)
