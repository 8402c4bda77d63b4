// File slots: the match renderer and the front end's 3D preview name their
// data files through a fixed table of numbered slots (directory, file name,
// how to load it, the data held) and a second table of items, each naming a
// whole slot or one entry of a slot's archive. Code that needs a file puts
// its name into a slot, loads the slot (or all of them) and later asks an
// item for its data, size or shapes.
#pragma once
#include <cstdint>

struct ShapeHeader;

constexpr int FILESLOT_COUNT = 27;
constexpr int FILESLOTITEM_COUNT = 50;
constexpr int FILESLOT_DIRECTORIES = 6;
constexpr int FILESLOT_NAMESIZE = 16;   // 15 characters and the terminator

enum : int32_t {
    SLOTKIND_FILE = 0,      // the file as named
    SLOTKIND_PACKED = 1,    // its packed companion, the extension replaced by "PAK"
    SLOTKIND_PACKED2 = 2,
};

// Memory flags a slot loads with when the caller gives none.
enum : int32_t { SLOTCLASS_DEFAULT = 32, SLOTCLASS_MODELS = 16 };

struct FileSlot {
    int32_t directory;                 // index into the directory table
    char name[FILESLOT_NAMESIZE];      // empty: nothing to load
    int32_t loaded;                    // 1 while data is held
    void* data;                        // the whole file, owned by the slot
    int32_t memclass;
    int32_t kind;                      // SLOTKIND_*
};

struct FileSlotItem {
    char name[FILESLOT_NAMESIZE];      // empty: the whole slot, else an archive entry
    int32_t slot;
};

// Names a slot's file; a directory of 0 or more also becomes its directory
// (-1 keeps it). A name of 16 characters or more, or a directory past the
// table, is refused (a log line) and the slot keeps what it had.
void setslotfile(int slot, const char* name, int directory);
void setitemname(int item, const char* name);
// Loads one slot; a negative memory class means the slot's own. A slot
// already holding data frees it first.
void loadslot(int slot, int memclass);
void loadallslots();
void freeslot(int slot);
void freeallslots();
// Frees every slot and puts back the names and directories the program
// starts with (tests that renamed slots use it).
void resetfileslots();
// The item's data and, when size is given, its size: a whole slot's block and
// the block's size, or the named entry of the slot's archive and the entry's
// size. Null and size 0 for an unloaded slot, a missing entry, or an entry
// that does not lie inside the loaded block.
void* getitemdata(int item, uint32_t* size);
void* getitem(int item);
// getitemdata, then the first `count` shape entries of that bank into `out`
// (null past the bank's entries). Returns the bank; null (and nothing
// written) when the item has no data or is not a valid shape bank.
void* getitemshapes(int item, ShapeHeader** out, int count);
// The size in bytes of a memory block.
uint32_t getbanksize(const void* block);
// Replaces the text after the last "." of path with the extension; a path
// without one gets "." and the extension. 0 (path unchanged) when the result
// would not fit `size` bytes.
int replaceextension(char* path, const char* extension, int size);

// The path a slot loads ("dir\name", or its "PAK" companion for the packed
// kinds) into buffer; 0 (buffer empty) when the slot has no name.
int getslotpath(int slot, char* buffer, int size);

// Read-only views for the tests and the preview.
const FileSlot* getfileslot(int slot);
const FileSlotItem* getfileslotitem(int item);
const char* getslotdirectory(int directory);
