// Writes the install tree's registry file: the values the game's installer
// would have left under the game's key (language and CD drive letter), and
// one invented modem installed on COM1; beside it the dialling location
// file "telephon.ini" (one location, dialling with tones).
//
//   mkregistry GAMEDIR [LANGUAGE]
#include <cstdio>
#include <fstream>
#include <string>

#include "os/registry.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: mkregistry GAMEDIR [LANGUAGE]\n", stderr);
        return 2;
    }
    os::RegTable table;
    // The installed modem first: the game's key stays the last in the file,
    // where values appended to the file land.
    const char* modem = "System\\CurrentControlSet\\Services\\Class\\Modem\\0000";
    os::regput(table, modem, "Model", os::RegType::string, "Invented Fieldline 56K");
    os::regput(table, modem, "AttachedTo", os::RegType::string, "COM1");
    os::regput(table, modem, "UserInit", os::RegType::string, "");
    std::string defaults(21, '\0');
    defaults[12] = 1;   // speaker on while dialling
    os::regput(table, modem, "Default", os::RegType::binary, defaults);
    os::regput(table, (std::string(modem) + "\\Init").c_str(), "2", os::RegType::string, "AT&FE0V1W1S95=47<cr>");
    const char* key = "SOFTWARE\\Quenzar\\Velmar";
    os::regput(table, key, "Language", os::RegType::string, argc == 3 ? argv[2] : "English");
    os::regput(table, key, "CD Drive", os::RegType::string, "D:\\");
    const std::string telephon = std::string(argv[1]) + "/telephon.ini";
    std::ofstream ini(telephon, std::ios::binary);
    ini << "[Locations]\r\nCurrentLocation=1,0\r\n"
           "Location0=\"Home\",\"\",\"\",\"\",\"44\",0,0,\"\"\r\n";
    if (!ini) {
        std::fprintf(stderr, "mkregistry: cannot write %s\n", telephon.c_str());
        return 1;
    }
    const std::string file = std::string(argv[1]) + "/" + os::REGISTRY_FILE;
    if (!os::regsavefile(file, table)) {
        std::fprintf(stderr, "mkregistry: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
