// Fuzzing the reader of the installed modems: a registry text of any bytes
// that the registry stand-in takes gives entries with terminated texts within
// their fields, a COM port 0..7 and a set-up string that ends in "E1" or is
// "ATZ" for every usable modem.
//
// Run in test_link as a bounded mutation run, or as the libFuzzer target
// fuzz_regmodems (make fuzz).
#include <cstring>
#include <string>

#include "fuzzing.h"
#include "link/serial/modemconfig.h"
#include "os/registry.h"

namespace {

const char* checkregistry(const uint8_t* data, size_t size)
{
    os::RegTable table;
    if (!os::regparse(std::string(reinterpret_cast<const char*>(data), size), table))
        return nullptr;
    const int n = countregistrymodems(table);
    for (int i = 0; i < n && i < 16; i++) {
        ModemConfig e;
        const int usable = readregistrymodem(table, i, &e);
        for (const char* f : {e.name, e.setup, e.usersetup, e.prefix, e.reserved})
            if (strnlen(f, 60) == 60)
                return "a text left without its terminator";
        if (e.port < 0 || e.port > 7)
            return "a COM port out of range";
        const size_t length = std::strlen(e.setup);
        if (usable && std::strcmp(e.setup, "ATZ") != 0 && (length < 2 || std::strcmp(e.setup + length - 2, "E1") != 0))
            return "a usable modem's set-up string without its E1";
    }
    return nullptr;
}

std::vector<FuzzBytes> registryseeds()
{
    const char* key = "System\\CurrentControlSet\\Services\\Class\\Modem\\0000";
    os::RegTable table;
    os::regput(table, key, "Model", os::RegType::string, "Invented 56K");
    os::regput(table, key, "AttachedTo", os::RegType::string, "COM2");
    os::regput(table, key, "UserInit", os::RegType::string, "ATM1");
    os::regput(table, key, "Default", os::RegType::binary, std::string(21, '\1'));
    os::regput(table, (std::string(key) + "\\Init").c_str(), "2", os::RegType::string, "AT&FW1S95=47<cr>");
    const std::string text = os::regformat(table);
    return {FuzzBytes(text.begin(), text.end())};
}

}  // namespace

VAROVM_FUZZ_TARGET(RegModemsFuzz, checkregistry, registryseeds)
