// The modem configuration: the list of modem entries the modem settings
// screen edits, built from the modems installed on the machine (the
// registry's modem class and the dialling location in "telephon.ini"), kept
// in "user/modems.cfg" and turned into the line settings of a cable or modem
// link.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "os/registry.h"

struct NetConnection;

// One entry, also the record of "user/modems.cfg" (an array of them,
// little-endian).
struct ModemConfig {
    char name[60];       // empty: the entry that stands for no modem
    char setup[60];      // sent to the modem
    char usersetup[60];  // kept, not sent
    char prefix[60];     // dial prefix
    char reserved[60];
    int32_t speed;       // 0..2: "28800", "33600", "57600" (shown only)
    int32_t port;        // COM port index 0..7
    int32_t dialmode;    // non-zero tone, 0 pulse
    int32_t speaker;     // speaker mode of the installed modem (0 off)
};
static_assert(sizeof(ModemConfig) == 316, "a modem entry is 316 bytes");

constexpr const char* MODEMCONFIG_FILE = "user/modems.cfg";
constexpr const char* MODEMCLASS_KEY = "System\\CurrentControlSet\\Services\\Class\\Modem";
constexpr const char* TELEPHON_FILE = "telephon.ini";

void initmodemconfig();
void loadmodemconfig();
void rebuildmodemconfig();
int savemodemconfig();
void freemodemconfig();
int ismodemselected();
void setmodemsetting(int which, intptr_t value);
void nextmodemsetting(int which);
void prevmodemsetting(int which);
char* getmodemsetting(int which, char* buffer);
void makeserialsettings(NetConnection* settings);
void makemodemsettings(NetConnection* settings);
void initinstalledmodems();
void freeinstalledmodems();
int countinstalledmodems();
int fillinstalledmodems(ModemConfig* entries);
int readinstalledmodem(int i, ModemConfig* entry);
int readdialmode();

// The entries and their count (tests and the settings screen).
int countmodemconfig();
const ModemConfig* getmodemconfig(int i);
int getselectedmodem();

// What the readers above stand on, for the tests and fuzz targets: the
// entries of a file's bytes read into a block of `capacity` entries (no
// further than the block; texts terminated within their 60 bytes; port and
// speed taken modulo 8 and 3): how many whole entries the bytes held.
int readmodementries(const uint8_t* data, size_t size, ModemConfig* block, int capacity);
// Subkey i of the modem class in a registry table into an entry: 1 when usable.
int readregistrymodem(const os::RegTable& table, int i, ModemConfig* entry);
int countregistrymodems(const os::RegTable& table);
// The dial mode a "telephon.ini" text gives: 1 tone, 0 pulse.
int dialmodeof(const std::string& telephon);
// Where the language string 596 comes from (the front end registers it).
void setnomodemtext(const char* (*text)());
