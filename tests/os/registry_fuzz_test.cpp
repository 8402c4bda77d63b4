// The registry file lies in the install directory where anyone may edit it:
// any text must be read or refused whole, and a table that is read must be
// written back in a form the next start-up reads as the same table.
//
// The seeds are registry files our writer makes: the install tree's, and one
// with names and texts of every awkward byte. See tests/fuzzing.h for the two
// ways to run it.
#include <string>

#include "fuzzing.h"
#include "os/registry.h"

namespace {

bool sametable(const os::RegTable& a, const os::RegTable& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); k++) {
        if (a[k].name != b[k].name || a[k].values.size() != b[k].values.size())
            return false;
        for (size_t v = 0; v < a[k].values.size(); v++) {
            const os::RegEntry &x = a[k].values[v], &y = b[k].values[v];
            if (x.name != y.name || x.type != y.type || x.data != y.data)
                return false;
        }
    }
    return true;
}

const char* checkregistry(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    os::RegTable table;
    int badline = 0;
    if (!os::regparse(text, table, &badline))
        return badline >= 1 ? nullptr : "a refused file without the line at fault";
    const std::string written = os::regformat(table);
    os::RegTable again;
    if (!os::regparse(written, again, &badline))
        return "a table read from a file is written back in a form that is refused";
    if (!sametable(table, again))
        return "a table written back reads as another table";
    return nullptr;
}

std::vector<FuzzBytes> registryseeds()
{
    std::vector<FuzzBytes> seeds;
    auto add = [&](const os::RegTable& t) {
        const std::string text = os::regformat(t);
        seeds.emplace_back(text.begin(), text.end());
    };
    os::RegTable game;
    os::regput(game, "SOFTWARE\\Quenzar\\Velmar", "Group", os::RegType::dword, os::regdword(3));
    os::regput(game, "SOFTWARE\\Quenzar\\Velmar", "Language", os::RegType::string, "English");
    os::regput(game, "SOFTWARE\\Quenzar\\Velmar", "CD Drive", os::RegType::string, "D:\\");
    add(game);
    os::RegTable odd = game;
    os::regput(odd, "SOFTWARE\\Other key", "quote\"back\\slash", os::RegType::string, std::string("a\0b\x7f\xff\n", 6));
    os::regput(odd, "SOFTWARE\\Other key", "blob", os::RegType::binary, std::string("\x00\x01\xfe\xff", 4));
    os::regput(odd, "SOFTWARE\\Other key", "empty", os::RegType::string, "");
    add(odd);
    const std::string comments = "# a comment\n\n" + os::regformat(game);
    seeds.emplace_back(comments.begin(), comments.end());
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(RegistryFuzz, checkregistry, registryseeds)
