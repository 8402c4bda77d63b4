// Saved games and the user's database files.
//
// A slot is the file "USER\SLOT%.2d.SAV" (slots 00..19): a 76-byte header,
// the competition's save block packed with lzpack, and the user database
// image of all four edit lists. The same image, one list a file, is kept in
// the four user database files. In a link game only the network server
// touches files; the others receive what it read, and every machine makes
// the same barriers on every path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Competition;

constexpr int SAVESLOT_COUNT = 20;
constexpr uint32_t SAVESLOT_HEADERSIZE = 76;
constexpr uint32_t SAVESLOT_VERSION = 0x10000;
constexpr int SAVESLOT_NAMESIZE = 30;
constexpr const char* SAVESLOT_FILE = "USER\\SLOT%.2d.SAV";
// Header offsets.
enum : int {
    SLOTH_SIGNATURE = 0,   // "FCTM", the version's low byte 0 after it
    SLOTH_VERSION = 4,
    SLOTH_HOME = 8,
    SLOTH_AWAY = 12,
    SLOTH_KIND = 16,
    SLOTH_FORMAT = 20,
    SLOTH_PAGECODE = 24,
    SLOTH_NAME = 28,
    SLOTH_HEADERSIZE = 60,
    SLOTH_PACKEDSIZE = 64,
    SLOTH_IMAGESIZE = 68,
    SLOTH_TOTAL = 72,
};

// One slot of the table; the table travels between linked machines as one
// 1120-byte message, so this layout is a wire format (little-endian).
struct SaveSlotEntry {
    uint32_t used;       // 1: the file is there and valid
    uint32_t hometeam;
    uint32_t awayteam;
    uint32_t kind;       // the competition state's kind byte
    uint32_t format;     // 1 or 2
    uint32_t pagecode;   // format 2: the current group's page code 43..47
    char name[SAVESLOT_NAMESIZE];
    uint8_t reserved[2];
};
static_assert(sizeof(SaveSlotEntry) == 56 && SAVESLOT_COUNT * sizeof(SaveSlotEntry) == 1120);

// ---- the user database image and files ---------------------------------------------

// The packed image of the lists in the kind mask (1 transfers, 2 team
// management, 4 team edits, 8 player edits); empty when it cannot be built.
std::vector<uint8_t> builduserdbimage(int kinds);
// Reads the mask's lists from an image: 1 read; 0 refused, every list as it was.
int loaduserdbimage(const void* image, size_t size, int kinds);
// The server writes each kind's file; every machine then meets at a barrier.
// 1 when every file was written (1 on machines that write none).
int saveuserdbfiles(int kinds);
// The server reads each kind's file (a missing one empties its list, a
// damaged one is refused and its list kept), then the lists go to the others.
void loaduserdbfiles(int kinds);
void exchangeuserdbfiles(int kinds);

// ---- slot files ------------------------------------------------------------------------

// "USER\SLOT03.SAV" for slot 3; false for a slot outside 0..19.
bool slotfilename(int slot, char* out, size_t size);
// A slot file's image of the competition under that name; empty when the
// competition has no save block or the image cannot be built.
std::vector<uint8_t> buildsaveimage(Competition* comp, const char* name);
// Null when the bytes are a slot file this program loads, else why not:
// signature and version, header size 76, a name ended within 30 bytes, the
// sizes adding up to the file's length, a state that unpacks to exactly the
// save block's size and passes its checks, and a database image that reads.
// The image check needs the database's pools.
const char* checkslotfile(const void* data, size_t size);
// Loads a slot file into the competition (its save block, then the
// competition rebuilt) and the edit lists: 1 loaded; 0 refused with the
// competition and every list as they were. *kind gets the state's kind byte.
int loadsaveimage(const void* data, size_t size, Competition* comp, int* kind);

// The server writes the slot; every machine returns the server's result
// (1 written, 0 failed: the old file, if any, is kept whole).
int savegameslot(Competition* comp, int slot, const char* name);
int slotexists(int slot);
// 1 when the slot was loaded; 0 when it was missing or refused (nothing
// changed; the caller tells the player).
int loadgameslot(Competition* comp, int slot);
const SaveSlotEntry* getslottable();
// One slot's entry refreshed from its file, or all 20 for a negative slot;
// in a link game the server's whole table then reaches every machine.
void readslotheaders(int slot);

// Test hook: how often the user's database files were read back.
int userfilereloadsfortests();
