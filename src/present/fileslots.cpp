/*
 * Turns slot numbers into file paths, loads those files into memory and answers item requests out
 * of the loaded blocks. Callers name a slot with setslotfile, load it, then ask by item; an item
 * only holds a slot index, so several items can share one block. Renaming a slot does not touch
 * the data it holds: items keep reading the old block until the slot is loaded again. Pointers
 * handed out for items point into the slot's block and end with freeslot, a reload or
 * resetfileslots.
 */
#include "present/fileslots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/io/bigfile.h"
#include "shell/loader.h"

namespace {

// Indexed by FileSlot::directory, so the order must match the numbers in the slot table. Slot 5
// has directory 3, "models2.pc" and a packed kind, which gives ingame\player\models\models2.PAK.
const char* const directories[FILESLOT_DIRECTORIES] = {
    "ingame", "ingame\\stadium", "ingame\\misc", "ingame\\player\\models", "ingame\\player\\textures", "common",
};

FileSlot slots[FILESLOT_COUNT] = {
    {1, "", 0, nullptr, 32, 0},              // venue archive
    {1, "adboard.big", 0, nullptr, 32, 0},
    {2, "", 0, nullptr, 32, 2},              // turf
    {2, "misc.fsh", 0, nullptr, 32, 0},
    {2, "miscart.big", 0, nullptr, 32, 1},
    {3, "models2.pc", 0, nullptr, 16, 1},
    {3, "hig_90.pc", 0, nullptr, 16, 0},
    {3, "med_90.pc", 0, nullptr, 16, 0},
    {3, "low_90.pc", 0, nullptr, 16, 0},
    {3, "shadow.pc", 0, nullptr, 16, 0},
    {4, "", 0, nullptr, 32, 0},              // kit textures
    {4, "", 0, nullptr, 32, 0},
    {4, "", 0, nullptr, 32, 0},
    {4, "", 0, nullptr, 32, 0},
    {4, "common.fsh", 0, nullptr, 32, 0},
    {4, "hihead.fsh", 0, nullptr, 32, 0},
    {4, "medhead.fsh", 0, nullptr, 32, 0},
    {4, "paljer.fsh", 0, nullptr, 32, 0},
    {1, "palstad.fsh", 0, nullptr, 32, 0},
    {4, "refkit.fsh", 0, nullptr, 32, 0},
    {5, "gen4tbls.viv", 0, nullptr, 32, 0},
    {5, "anim.mo", 0, nullptr, 32, 0},
    {5, "aiseqs.tbi", 0, nullptr, 32, 0},
    {1, "", 0, nullptr, 32, 0},              // trophy
    {2, "palera.fsh", 0, nullptr, 32, 0},
    {2, "", 0, nullptr, 32, 0},              // ball
    {2, "", 0, nullptr, 32, 0},              // demo shapes
};

// The second value is the slot index, so inserting a slot shifts the meaning of the entries here.
// Item 12 is net.pc inside slot 5, while item 17 has no name and stands for all of slot 3.
FileSlotItem items[FILESLOTITEM_COUNT] = {
    {"stadium0.fsh", 0}, {"stadium2.fsh", 0}, {"adboard0.fsh", 1}, {"adboard.pc", 1},  {"stad_n.pc", 0},
    {"stad_s.pc", 0},    {"stad_w.pc", 0},    {"stad_e.pc", 0},    {"board_n.pc", 0},  {"board_s.pc", 0},
    {"board_w.pc", 0},   {"board_e.pc", 0},   {"net.pc", 5},       {"innet.pc", 5},    {"cflag.pc", 5},
    {"3darrow.pc", 5},   {"arroshad.pc", 5},  {"", 3},             {"", 2},            {"jnummed.ffn", 4},
    {"jnumbig.ffn", 4},  {"", 17},            {"skins.fsh", 4},    {"", 18},           {"", 25},
    {"", 6},             {"", 7},             {"", 8},             {"", 9},            {"", 14},
    {"", 10},            {"", 11},            {"", 12},            {"", 13},           {"", 15},
    {"", 16},            {"", 19},            {"", 20},            {"", 21},           {"", 22},
    {"trophy.pc", 23},   {"trophy.fsh", 23},  {"net_b.pc", 5},     {"net_l.pc", 5},    {"net_r.pc", 5},
    {"innet_b.pc", 5},   {"innet_l.pc", 5},   {"innet_r.pc", 5},   {"", 24},           {"", 26},
};

// The tables as the program starts, for a reset.
const std::vector<FileSlot> defaultslots(std::begin(slots), std::end(slots));
// Both copies are taken while no slot holds data, so putting them back also restores loaded 0 and
// null pointers.
const std::vector<FileSlotItem> defaultitems(std::begin(items), std::end(items));

bool validslot(int slot)
{
    return slot >= 0 && slot < FILESLOT_COUNT;
}

bool validitem(int item)
{
    return item >= 0 && item < FILESLOTITEM_COUNT;
}

// Copies a name that fits; a longer one would have run over the field.
bool copyname(char* field, const char* name, const char* what, int index)
{
    // The field needs room for the terminator: 15 characters pass, 16 are refused. Null is refused
    // the same way, and the field keeps its old text.
    if (!name || std::strlen(name) >= FILESLOT_NAMESIZE) {
        std::fprintf(stderr, "%s %d - NAME TOO LONG: %s\n", what, index, name ? name : "(none)");
        return false;
    }
    std::strcpy(field, name);
    return true;
}

}  // namespace

void setslotfile(int slot, const char* name, int directory)
{
    if (!validslot(slot))
        return;
    // Checked before the name is copied, so a refused directory leaves the old name in place as
    // well.
    if (directory >= FILESLOT_DIRECTORIES) {
        std::fprintf(stderr, "setslotfile %d - NO DIRECTORY %d\n", slot, directory);
        return;
    }
    if (!copyname(slots[slot].name, name, "setslotfile", slot))
        return;
    if (directory >= 0)
        slots[slot].directory = directory;
}

void setitemname(int item, const char* name)
{
    // An empty name is accepted and makes the item stand for its whole slot.
    if (validitem(item))
        copyname(items[item].name, name, "setitemname", item);
}

void loadslot(int slot, int memclass)
{
    if (!validslot(slot))
        return;
    FileSlot& s = slots[slot];
    if (memclass < 0)
        memclass = s.memclass;
    // A slot without a name returns before the free below, so data it may still hold stays.
    if (!s.name[0])
        return;
    // Loading over held data would lose the block.
    freeslot(slot);
    char path[64];
    // The longest path fits: a 22-character directory, the separator, a 15-character name, an
    // added ".PAK" and the terminator make 43 bytes.
    getslotpath(slot, path, sizeof path);
    const uint32_t flags = static_cast<uint32_t>(memclass);
    if (s.kind == SLOTKIND_FILE)
        s.data = loadgamefile(path, flags);
    else
        s.data = loadpackedgamefile(path, flags);
    // A failed load leaves the slot empty, because the former block has already gone.
    s.loaded = s.data ? 1 : 0;
}

void loadallslots()
{
    for (int i = 0; i < FILESLOT_COUNT; i++)
        loadslot(i, -1);
}

void freeslot(int slot)
{
    if (!validslot(slot))
        return;
    FileSlot& s = slots[slot];
    if (s.loaded && s.data)
        freememadr(s.data);
    // Clearing both fields makes a second freeslot on the same slot harmless.
    s.data = nullptr;
    s.loaded = 0;
}

void freeallslots()
{
    for (int i = 0; i < FILESLOT_COUNT; i++)
        freeslot(i);
}

void resetfileslots()
{
    // Must come before the copies, which overwrite the data pointers and would lose the blocks.
    freeallslots();
    std::copy(defaultslots.begin(), defaultslots.end(), slots);
    std::copy(defaultitems.begin(), defaultitems.end(), items);
}

void* getitemdata(int item, uint32_t* size)
{
    // Zeroed first, so each failing return below reports size 0.
    if (size)
        *size = 0;
    if (!validitem(item))
        return nullptr;
    const FileSlot& s = slots[items[item].slot];
    if (!s.loaded || !s.data)
        return nullptr;
    const uint32_t blocksize = getmemsize(s.data);
    // A whole-slot item skips the archive check, since its block may be of any format.
    if (!items[item].name[0]) {
        if (size)
            *size = blocksize;
        return s.data;
    }
    // The directory of a damaged archive may point anywhere: only an entry
    // that lies inside the loaded block is handed out.
    const auto* bytes = static_cast<const uint8_t*>(s.data);
    // The size tests stand first so that a block shorter than a header is not read for its
    // signature.
    const bool compact = blocksize >= COMPACTBIG_HEADERSIZE && bytes[0] == 0xC0 && bytes[1] == 0xFB;
    const bool bigf = blocksize >= BIGF_HEADERSIZE && std::memcmp(bytes, "BIGF", 4) == 0;
    if (!compact && !bigf)
        return nullptr;
    uint32_t offset = 0, length = 0;
    if (!findbigentry(s.data, blocksize, items[item].name, 0, &offset, &length))
        return nullptr;
    if (size)
        *size = length;
    // The entry lies inside the slot's block, so callers must not free it by itself.
    return static_cast<uint8_t*>(s.data) + offset;
}

void* getitem(int item)
{
    return getitemdata(item, nullptr);
}

void* getitemshapes(int item, ShapeHeader** out, int count)
{
    uint32_t size = 0;
    void* bank = getitemdata(item, &size);
    // The bank is checked before any entry is looked up. A count of 0 asks only for the checked
    // bank, as buildnetmeshes does.
    if (!bank || !checkshapebank(bank, size))
        return nullptr;
    for (int i = 0; i < count; i++)
        out[i] = getshapeentry(bank, static_cast<uint32_t>(i));
    return bank;
}

uint32_t getbanksize(const void* block)
{
    return block ? getmemsize(block) : 0;
}

int replaceextension(char* path, const char* extension, int size)
{
    const size_t length = std::strlen(path);
    const char* dot = std::strrchr(path, '.');
    // Counts the characters kept, the dot included. For "models2.pc" that is 8, and "PAK" plus the
    // terminator brings the need to 12 bytes; without a dot, one more is counted for the dot added
    // below.
    const size_t keep = dot ? static_cast<size_t>(dot - path) + 1 : length + 1;
    if (keep + std::strlen(extension) + 1 > static_cast<size_t>(size))
        return 0;
    // This overwrites the terminator; the strcpy that follows supplies a new one.
    if (!dot)
        path[length] = '.';
    std::strcpy(path + keep, extension);
    return 1;
}

int getslotpath(int slot, char* buffer, int size)
{
    if (size <= 0)
        return 0;
    buffer[0] = 0;
    if (!validslot(slot) || !slots[slot].name[0])
        return 0;
    const FileSlot& s = slots[slot];
    std::snprintf(buffer, size_t(size), "%s\\%s", directories[s.directory], s.name);
    // Both packed kinds lead to the same "PAK" path; the kind makes no further difference here.
    if (s.kind != SLOTKIND_FILE)
        replaceextension(buffer, "PAK", size);
    return 1;
}

const FileSlot* getfileslot(int slot)
{
    return validslot(slot) ? &slots[slot] : nullptr;
}

const FileSlotItem* getfileslotitem(int item)
{
    return validitem(item) ? &items[item] : nullptr;
}

const char* getslotdirectory(int directory)
{
    return directory >= 0 && directory < FILESLOT_DIRECTORIES ? directories[directory] : nullptr;
}
