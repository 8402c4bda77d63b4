// The verifying data-file loader.
//
// Every data file is read whole into a named block through here. The file is
// looked for in the install directory, then on the CD, and checked against
// the check table of shipped files: when its CRC-16 does not match, the block
// is freed and the file read again, up to three checks; the fourth read is
// taken as it is. A file without a row, and every file while no table is
// installed, is taken at the first read.
//
// Around every blocking read the loader opens a system section (no display
// surface stays locked) and keeps the music stream fed and locked so that
// music plays on and the CD has one reader at a time.
#pragma once
#include <cstdint>
#include <string>

// One row of the check table. The key is made from the file's path by
// makefilecheckkey; the CRC covers the first `size` bytes.
struct FileCheckEntry {
    const char* key;
    uint32_t size;
    uint16_t crc;
    uint16_t reserved;   // 0
};

constexpr int FILECHECKKEY_SIZE = 256;
constexpr int FILECHECK_TRIES = 3;   // checked reads before one is taken unchecked

// The table the build generates from the files it ships installs itself
// here; null or a count of 0 means no file is checked. The rows must outlive
// their use.
void setfilechecktable(const FileCheckEntry* rows, int count);
int filecheckcount();

// The letters and digits of the file name and of the directory holding it,
// last to first, in capitals: "x\dir2\ab.d" gives "DBA2RID". A key that does
// not fit (more than 255 characters, or the buffer) is left empty.
void makefilecheckkey(const char* path, char* key, int size);
// Arms the check for a load of this path: the last row with its key.
void findfilecheck(const char* path);
// 1: take the block; 0: it failed its check and has been freed, read again.
int checkloadedfile(void* block);

// The row the build writes for a shipped file: its key (from the path as the
// loader will see it, e.g. "common\fceng.bin"), size and CRC.
struct FileCheckRow {
    std::string key;
    uint32_t size;
    uint16_t crc;
};
FileCheckRow makefilecheckrow(const char* path, const void* data, uint32_t size);

// The loaders take names relative to the install directory or CD
// ("common\fcdb.dbi") and the memory flags of reservememadr; they return the
// block, or null when the file cannot be read (nothing is reported).
void* loadgamefile(const char* name, uint32_t flags);
// Always from the install directory (options, saved games, replays, ...).
void* loaduserfile(const char* name, uint32_t flags);
// Into the caller's block, which is never freed; the block, or null when the
// file cannot be read or does not fit the block.
void* tryloadgamefile(const char* name, void* dest);
// A shape bank; it is checked as the raw file by loadpackedfile.
void* loadgameshape(const char* name, uint32_t flags);
// Null when the file does not exist, else loadpackedfile on its full path.
void* loadpackedgamefile(const char* name, uint32_t flags);
// The file at a full path, checked and, when packed, unpacked. A missing file
// is reported while libreporterrors is set. Damaged packed data gives null.
void* loadpackedfile(const char* path, uint32_t flags);
// Writes to the install directory with reports off: the bytes written, 0 on
// failure. The old file stays whole until the new one is (written beside it,
// then renamed over it).
int32_t saveuserfile(const char* name, const void* address, int32_t size);
// 0 when deleted, -1 otherwise.
int deleteuserfile(const char* name);

// File, CD and network work runs in a system section. Sections nest; the
// outermost entry releases the current drawing window and the outermost
// leave restores it. A leave without an entry is ignored.
void entersyssection();
void leavesyssection();
int syssectiondepth();

// The services the loader needs of the modules above it, installed by them as
// they start; none installed does nothing. `afterread` sees every block just
// read, before its check (a test uses it to damage reads).
struct GameLoaderHooks {
    void (*audservice)();
    void (*audtopupmusic)();
    void (*audlockmusicstream)();
    void (*audunlockmusicstream)();
    void (*releasewindow)();   // save the current window and release it
    void (*restorewindow)();   // make the saved window current again
    void (*afterread)(const char* path, void* block, uint32_t size);
};
// Null clears every hook.
void setgameloaderhooks(const GameLoaderHooks* hooks);
