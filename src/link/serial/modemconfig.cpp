// The modem configuration (see modemconfig.h).
#include "link/serial/modemconfig.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "lib/io/loadfile.h"
#include "link/netlink.h"
#include "lib/net/connection.h"
#include "os/files.h"

namespace {

// Size of an entry's text field with its closing zero, so 59 characters fit. The phone number has
// one byte more and holds 60.
constexpr int TEXT = 60;
const char* const SPEEDS[3] = {"28800", "33600", "57600"};

std::vector<ModemConfig> list;   // empty: no list
bool haslist = false;
// Index into the list. Loading sets it to 0, which is why savemodemconfig moves the selected entry
// to the front.
int selected = 0;
char phone[TEXT + 1] = {};

// The installed modems: the subkey names and how many are usable.
std::vector<std::string> subkeys;
// Counts the subkeys readregistrymodem accepted. A list built from the registry has one entry
// more, the empty one at its start.
int usable = 0;
bool installedread = false;

const char* (*nomodemtext)() = nullptr;

// Clears the whole field first, so no rest of a longer former text is left in it or saved to the
// file. Null empties the field.
void copytext(char* field, const char* text)
{
    std::memset(field, 0, TEXT);
    if (text)
        std::memcpy(field, text, strnlen(text, TEXT - 1));
}

// Makes an entry read from a file usable: texts get a closing zero, and numbers are brought into
// the range of the tables they index.
void sanitise(ModemConfig& e)
{
    for (char* f : {e.name, e.setup, e.usersetup, e.prefix, e.reserved})
        f[TEXT - 1] = 0;
    // The second remainder turns negatives round: -1 gives 7 and 10 gives 2.
    e.port = ((e.port % 8) + 8) % 8;
    e.speed = ((e.speed % 3) + 3) % 3;
}

// Brings a value into 0 to n - 1, so one step below 0 lands on the last: -1 of 3 gives 2. An empty
// range gives 0, which keeps the remainder from dividing by zero.
int wrap(intptr_t value, int n)
{
    return n > 0 ? int(((value % n) + n) % n) : 0;
}

// Compares without regard to case for the letters a to z only, so the result does not depend on
// the locale.
bool sameletters(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 32) : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The direct subkeys of the modem class, in name order.
std::vector<std::string> modemkeys(const os::RegTable& table)
{
    const std::string prefix = std::string(MODEMCLASS_KEY) + "\\";
    std::vector<std::string> keys;
    for (const os::RegKey& k : table) {
        if (k.name.size() <= prefix.size())
            continue;
        std::string head = k.name.substr(0, prefix.size());
        if (!sameletters(head, prefix.c_str()))
            continue;
        const std::string rest = k.name.substr(prefix.size());
        // A further backslash means a deeper key, such as a modem's Init subkey, which is not a
        // modem of its own.
        if (rest.find('\\') == std::string::npos)
            keys.push_back(k.name);
    }
    // The sorted order gives index i its meaning. readregistrymodem builds the keys anew on each
    // call and must find the same modem under the same index.
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool readvalue(const os::RegTable& table, const std::string& key, const char* name, std::string* out)
{
    // The lookup functions want a table they may change; nothing is written through it here. When
    // the key or value is missing, the output keeps what it held.
    os::RegTable& t = const_cast<os::RegTable&>(table);
    os::RegKey* k = os::regfindkey(t, key.c_str());
    os::RegEntry* v = k ? os::regfindvalue(*k, name) : nullptr;
    if (!v)
        return false;
    *out = v->data;
    return true;
}

os::RegTable loadregistry()
{
    os::RegTable table;
    os::regloadfile(os::registryfile(), table);
    return table;
}

std::string readtelephon()
{
    // A file that cannot be found gives an empty text, for which profilestring falls back to its
    // defaults.
    std::string host;
    if (!os::hostpath(TELEPHON_FILE, host))
        return {};
    std::ifstream in(host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A value of a section of an ini text, or the default.
std::string profilestring(const std::string& ini, const char* section, const std::string& name, const char* dflt)
{
    std::istringstream in(ini);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Takes off the carriage return of a DOS line end, and trailing spaces, before the line is
        // compared.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.find(']');
            inside = close != std::string::npos && sameletters(line.substr(1, close - 1), section);
            continue;
        }
        const size_t eq = line.find('=');
        // The first match in the section wins. The name must reach right up to the equals sign, as
        // spaces before it are not removed.
        if (inside && eq != std::string::npos && sameletters(line.substr(0, eq), name.c_str()))
            return line.substr(eq + 1);
    }
    return dflt;
}

// Entry 0 stays empty as the choice of no modem, and the installed ones follow from 1. All earlier
// contents of the list are wiped, user edits included.
void fillfrominstalled()
{
    if (list.size() < size_t(usable) + 1)
        list.resize(size_t(usable) + 1);
    std::memset(static_cast<void*>(list.data()), 0, list.size() * sizeof(ModemConfig));
    fillinstalledmodems(list.data() + 1);
}

// Reads the file over the start of the list; false when there is none.
bool readfile()
{
    const int32_t size = getfilesizequiet(MODEMCONFIG_FILE);
    if (size <= 0)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    if (!loadfileadrquiet(MODEMCONFIG_FILE, bytes.data(), size))
        return false;
    // The list must already have its size: what does not fit is dropped, and entries beyond the
    // end of the file keep what they held.
    readmodementries(bytes.data(), bytes.size(), list.data(), int(list.size()));
    return true;
}

// Null when the list is empty. The pointer is good only until the list is resized or rebuilt.
ModemConfig* current()
{
    return selected >= 0 && selected < int(list.size()) ? &list[size_t(selected)] : nullptr;
}

}

int readmodementries(const uint8_t* data, size_t size, ModemConfig* block, int capacity)
{
    if (!data || !block || capacity <= 0)
        return 0;
    const size_t bytes = std::min(size, size_t(capacity) * sizeof(ModemConfig));
    // The file holds the entries exactly as they lie in memory, so a change to the layout of
    // ModemConfig makes saved files unreadable.
    std::memcpy(static_cast<void*>(block), data, bytes);
    const int whole = int(bytes / sizeof(ModemConfig));
    // A part entry at the end is read as far as it goes and made sound too.
    for (int i = 0; i < whole + (bytes % sizeof(ModemConfig) ? 1 : 0) && i < capacity; i++)
        sanitise(block[i]);
    return whole;
}

int countregistrymodems(const os::RegTable& table)
{
    return int(modemkeys(table).size());
}

// Gives 1 for a usable modem. On 0 the entry may already be partly filled, so callers either reuse
// or clear it.
int readregistrymodem(const os::RegTable& table, int i, ModemConfig* e)
{
    const std::vector<std::string> keys = modemkeys(table);
    if (!e || i < 0 || i >= int(keys.size()))
        return 0;
    const std::string& key = keys[size_t(i)];
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    std::string model;
    if (!readvalue(table, key, "Model", &model))
        return 0;
    copytext(e->name, model.substr(0, std::min<size_t>(model.size(), 78)).c_str());
    std::string attached;
    // The fourth character is the port digit: "COM3" gives 2. Without a digit from 1 to 8 there
    // the port is 0.
    e->port = readvalue(table, key, "AttachedTo", &attached) && attached.size() >= 4 && attached[3] >= '1' &&
                      attached[3] <= '8'
                  ? attached[3] - '1'
                  : 0;
    std::string user;
    if (readvalue(table, key, "UserInit", &user))
        copytext(e->usersetup, user.c_str());
    std::string init;
    readvalue(table, key + "\\Init", "2", &init);
    // Keeps the command up to the first zero byte, then up to "<cr>".
    init = init.substr(0, init.find('\0'));
    const size_t cr = init.find("<cr>");
    if (cr != std::string::npos)
        init.resize(cr);
    // No command at all falls back to a plain reset, while "NoResponse" makes the modem unusable.
    if (init.empty()) {
        init = "ATZ";
    } else if (sameletters(init, "NoResponse")) {
        return 0;
    } else {
        const size_t w1 = init.find("W1");
        if (w1 != std::string::npos)
            init[w1 + 1] = '0';
        const size_t s95 = init.find("S95=47");
        if (s95 != std::string::npos) {
            // "47" becomes "0": a character set and one taken out.
            init[s95 + 4] = '0';
            init.erase(s95 + 5, 1);
        }
        // "E1" and the terminator must fit the field.
        init.resize(std::min<size_t>(init.size(), TEXT - 3));
        init += "E1";
    }
    copytext(e->setup, init.c_str());
    std::string deflt;
    copytext(e->prefix, "ATD");
    if (readvalue(table, key, "Default", &deflt)) {
        // The speaker setting is read from byte 12 of the value, so at least 13 bytes are needed.
        // A modem without this value counts as unusable, though its other fields are filled.
        e->speaker = deflt.size() > 12 ? uint8_t(deflt[12]) : 0;
        e->dialmode = readdialmode();
        return 1;
    }
    e->speaker = 1;
    return 0;
}

// Looks at the field before the last quoted text of the current location. With CurrentLocation=0,0
// the entry is Location0; if that is 0,"Home",1,"" the cuts leave 0,"Home",1 and the final 1 gives
// 0. Another value there, or a line that does not parse, gives 1.
int dialmodeof(const std::string& ini)
{
    const std::string currentloc = profilestring(ini, "Locations", "CurrentLocation", "0,0");
    const size_t comma = currentloc.find(',');
    if (comma == std::string::npos)
        return 1;
    std::string number = currentloc.substr(comma + 1);
    number = number.substr(0, number.find(','));
    std::string location = profilestring(ini, "Locations", "Location" + number, ",0,\"\"");
    const size_t q2 = location.rfind('"');
    // With the closing quote at position 0 there is nothing before it, and q2 - 1 would wrap round
    // to search the whole text.
    const size_t q1 = q2 == std::string::npos || q2 == 0 ? std::string::npos : location.rfind('"', q2 - 1);
    if (q1 == std::string::npos)
        return 1;
    location.resize(q1);
    size_t last = location.rfind(',');
    if (last == std::string::npos)
        return 1;
    location.resize(last);
    last = location.rfind(',');
    if (last == std::string::npos || last + 1 >= location.size())
        return 1;
    return location[last + 1] == '1' ? 0 : 1;
}

int readdialmode()
{
    return dialmodeof(readtelephon());
}

// Reads the registry once until freeinstalledmodems. The entries go to a scratch list; what is
// kept is the count, and fillinstalledmodems reads them again when needed.
void initinstalledmodems()
{
    if (installedread)
        return;
    installedread = true;
    const os::RegTable table = loadregistry();
    const std::vector<std::string> keys = modemkeys(table);
    subkeys = keys;
    std::vector<ModemConfig> scratch(keys.size() + 1);
    usable = 0;
    for (int i = 0; i < int(keys.size()); i++)
        usable += readregistrymodem(table, i, &scratch[size_t(usable)]);
}

void freeinstalledmodems()
{
    subkeys.clear();
    usable = 0;
    installedread = false;
}

int countinstalledmodems()
{
    return usable;
}

// The caller's block needs room for the usable count. The registry is read again, so the loop
// stops at that count even if more modems have appeared since.
int fillinstalledmodems(ModemConfig* entries)
{
    if (!entries)
        return 0;
    const os::RegTable table = loadregistry();
    const int n = countregistrymodems(table);
    int count = 0;
    // An unusable subkey's entry is overwritten by the next.
    for (int i = 0; i < n && count < usable; i++)
        count += readregistrymodem(table, i, &entries[count]);
    // Fewer were found than counted, so the next entry may hold the remains of an unusable one and
    // is cleared.
    if (count < usable)
        std::memset(static_cast<void*>(&entries[count]), 0, sizeof(ModemConfig));
    return count;
}

void initmodemconfig()
{
    if (haslist)
        return;
    const size_t needed = size_t(usable + 1) * sizeof(ModemConfig);
    const int32_t size = getfilesizequiet(MODEMCONFIG_FILE);
    // With two usable modems, three entries are needed. A shorter file is laid over a list built
    // from the registry, so saved entries win and the installed ones fill the rest. A file long
    // enough is used alone.
    if (size <= 0 || size_t(size) < needed) {
        list.assign(size_t(usable) + 1, ModemConfig{});
        fillfrominstalled();
        readfile();
    } else {
        list.assign(size_t(size) / sizeof(ModemConfig), ModemConfig{});
        readfile();
    }
    haslist = true;
    selected = 0;
}

// Unlike initmodemconfig, this takes any file of at least one entry as the whole list, without
// adding installed modems. When a list exists its size is kept and the file is read over it,
// undoing unsaved edits.
void loadmodemconfig()
{
    if (!haslist) {
        const int32_t size = getfilesizequiet(MODEMCONFIG_FILE);
        if (size >= int32_t(sizeof(ModemConfig))) {
            list.assign(size_t(size) / sizeof(ModemConfig), ModemConfig{});
            readfile();
        } else {
            list.assign(size_t(usable) + 1, ModemConfig{});
            fillfrominstalled();
        }
        haslist = true;
    } else {
        readfile();
    }
    selected = 0;
}

void rebuildmodemconfig()
{
    // A list shorter than the installed modems need is left as it is, so the resize below can
    // shrink it but not grow it.
    if (!haslist || list.size() < size_t(usable) + 1)
        return;
    list.resize(size_t(usable) + 1);
    fillfrominstalled();
    selected = 0;
}

int savemodemconfig()
{
    if (!haslist || list.empty())
        return 0;
    // Brings the selected entry to the front, where the next load selects it: with entry 2 of A B
    // C D selected the order becomes C D A B. The list in memory turns too, so selection 0 below
    // is still the same modem.
    std::rotate(list.begin(), list.begin() + std::clamp(selected, 0, int(list.size()) - 1), list.end());
    savefileadrquiet(MODEMCONFIG_FILE, list.data(), int32_t(list.size() * sizeof(ModemConfig)));
    selected = 0;
    return 0;
}

void freemodemconfig()
{
    list.clear();
    haslist = false;
    selected = 0;
}

// Gives the first character of the name as a truth value, so the empty entry counts as no modem.
int ismodemselected()
{
    const ModemConfig* e = current();
    return e ? e->name[0] : 0;
}

// The value is a number for settings 0 to 2 and a text pointer, possibly null, for 3 to 5. Numbers
// out of range wrap round.
void setmodemsetting(int which, intptr_t value)
{
    if (which == 0) {
        selected = wrap(value, int(list.size()));
        return;
    }
    // The phone number belongs to no entry, so it is handled before the test for a selected one
    // and can be set with an empty list.
    if (which == 5) {
        std::memset(phone, 0, sizeof phone);
        if (value)
            std::memcpy(phone, reinterpret_cast<const char*>(value),
                        strnlen(reinterpret_cast<const char*>(value), TEXT));
        return;
    }
    ModemConfig* e = current();
    if (!e)
        return;
    switch (which) {
    case 1:
        e->port = wrap(value, 8);
        break;
    case 2:
        e->speed = wrap(value, 3);
        break;
    case 3:
        copytext(e->setup, reinterpret_cast<const char*>(value));
        break;
    case 4:
        copytext(e->prefix, reinterpret_cast<const char*>(value));
        break;
    default:
        break;
    }
}

// Adds one and leaves the wrap to setmodemsetting, so the last choice is followed by the first.
// Text settings have no next value and are left alone.
void nextmodemsetting(int which)
{
    const ModemConfig* e = current();
    if (which == 0)
        setmodemsetting(0, selected + 1);
    else if (e && which == 1)
        setmodemsetting(1, e->port + 1);
    else if (e && which == 2)
        setmodemsetting(2, e->speed + 1);
}

void prevmodemsetting(int which)
{
    const ModemConfig* e = current();
    if (which == 0)
        setmodemsetting(0, selected - 1);
    else if (e && which == 1)
        setmodemsetting(1, e->port - 1);
    else if (e && which == 2)
        setmodemsetting(2, e->speed - 1);
}

// The buffer must hold 61 bytes for the phone number and 60 for the other settings. An unknown
// setting gives an empty text, and without an entry the defaults are shown.
char* getmodemsetting(int which, char* buffer)
{
    if (!buffer)
        return nullptr;
    buffer[0] = 0;
    const ModemConfig* e = current();
    switch (which) {
    case 0:
        if (e && e->name[0])
            std::snprintf(buffer, TEXT, "%s", e->name);
        else
            std::snprintf(buffer, TEXT, "%s", nomodemtext ? nomodemtext() : "No modem");
        break;
    case 1:
        // Ports count from 0 inside and from 1 for the player: port 2 shows as "COM 3".
        std::snprintf(buffer, TEXT, "COM %d", (e ? e->port : 0) + 1);
        break;
    case 2:
        std::snprintf(buffer, TEXT, "%s", SPEEDS[e ? e->speed % 3 : 0]);
        break;
    case 3:
        std::snprintf(buffer, TEXT, "%s", e ? e->setup : "");
        break;
    case 4:
        std::snprintf(buffer, TEXT, "%s", e ? e->prefix : "");
        break;
    case 5:
        std::snprintf(buffer, TEXT + 1, "%s", phone);
        break;
    default:
        break;
    }
    return buffer;
}

// Fills the port and line fields only; the rest keeps what the caller put there, so the record
// should be zeroed first, as opennetlink does.
void makeserialsettings(NetConnection* c)
{
    const ModemConfig* e = current();
    c->linkup = 0;
    c->port = e ? e->port : 0;
    c->unused = 0;
    c->linesettings[0] = 13;   // 57600 baud
    c->linesettings[1] = 3;    // 8 data bits
    c->linesettings[2] = 0;    // no parity
    c->linesettings[3] = 0;    // one stop bit
}

void makemodemsettings(NetConnection* c)
{
    makeserialsettings(c);
    const ModemConfig* e = current();
    // Without an entry the dial mode is 1, the same fallback dialmodeof uses.
    c->dialmode = e ? e->dialmode : 1;
    c->mute = e && e->speaker == 0 ? 1 : 0;
    // An empty setup text is passed as null rather than as an empty string.
    c->setupstrings[0] = e && e->setup[0] ? e->setup : nullptr;
    c->setupstrings[1] = c->setupstrings[2] = nullptr;
    const bool host = isnethost() != 0;
    // The host is the side that dials; a joining machine gets neither prefix nor number. Both
    // point into this module's storage, so the list must not be resized while a connection uses
    // them.
    c->dialprefix = host && e ? e->prefix : nullptr;
    c->phonenumber = host ? phone : nullptr;
}

int countmodemconfig()
{
    return int(list.size());
}

// Null outside the list. As with current, the pointer does not survive a resize.
const ModemConfig* getmodemconfig(int i)
{
    return i >= 0 && i < int(list.size()) ? &list[size_t(i)] : nullptr;
}

int getselectedmodem()
{
    return selected;
}

// Keeps the function, not its text, so the wording is asked for anew each time an empty entry is
// shown.
void setnomodemtext(const char* (*text)())
{
    nomodemtext = text;
}
