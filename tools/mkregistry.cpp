// Writes the install tree's registry file: the values the game's installer
// would have left under the game's key (language and CD drive letter).
//
//   mkregistry GAMEDIR [LANGUAGE]
#include <cstdio>
#include <string>

#include "os/registry.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: mkregistry GAMEDIR [LANGUAGE]\n", stderr);
        return 2;
    }
    const char* key = "SOFTWARE\\Quenzar\\Velmar";
    os::RegTable table;
    os::regput(table, key, "Language", os::RegType::string, argc == 3 ? argv[2] : "English");
    os::regput(table, key, "CD Drive", os::RegType::string, "D:\\");
    const std::string file = std::string(argv[1]) + "/" + os::REGISTRY_FILE;
    if (!os::regsavefile(file, table)) {
        std::fprintf(stderr, "mkregistry: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
