// The game's registry key and values, kept in a text file.
//
// The installer of the original wrote the game's settings under one registry
// key; here they live in "registry.txt" in the install directory:
//
//   # comment
//   [SOFTWARE\Quenzar\Velmar]
//   "Language"=sz:"English"
//   "CD Drive"=sz:"D:\\"
//   "Group"=dword:00000003
//   "Blob"=hex:01ff20
//
// Key and value names compare without regard to ASCII letter case. Inside
// quotes a backslash escapes: \\ \" and \xNN for any byte, so names and texts
// may hold any bytes (control bytes and bytes from 0x7F up are always written
// as \xNN). A file with a line of any other form is refused as a whole: reads
// find nothing and writes leave it as it is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// The host's numbers for the three kinds.
enum class RegType : uint32_t { string = 1, binary = 3, dword = 4 };

struct RegEntry {
    std::string name;
    RegType type;
    std::string data;   // a text without its terminator, 4 little-endian bytes, or raw bytes
};
struct RegKey {
    std::string name;   // with backslashes
    std::vector<RegEntry> values;
};
using RegTable = std::vector<RegKey>;

constexpr const char* REGISTRY_FILE = "registry.txt";

// ---- the text form: reader and writer -----------------------------------

std::string regformat(const RegTable& table);
// False on the first malformed line, whose number (from 1) goes to badline.
bool regparse(const std::string& text, RegTable& table, int* badline = nullptr);
// A missing file reads as an empty table.
bool regloadfile(const std::string& hostfile, RegTable& table, int* badline = nullptr);
// Writes a new file beside the old one and renames it over, so a reader never
// sees half a file.
bool regsavefile(const std::string& hostfile, const RegTable& table);

RegKey* regfindkey(RegTable& table, const char* key);
RegEntry* regfindvalue(RegKey& key, const char* name);
// Sets (adds or replaces) a value, creating its key. A key without a name
// (null or empty) cannot be written back and is not made; regset and
// regcreatekey refuse it.
void regput(RegTable& table, const char* key, const char* name, RegType type, const std::string& data);

std::string regdword(uint32_t value);  // the 4 bytes of a dword value

// ---- the live registry: the file in the install directory -----------------

std::string registryfile();  // host path of the file
bool regkeyexists(const char* key);
bool regget(const char* key, const char* name, RegType& type, std::string& data);
bool regset(const char* key, const char* name, RegType type, const std::string& data);
bool regcreatekey(const char* key);
// True when the value existed and is gone.
bool regdelete(const char* key, const char* name);

}  // namespace os
