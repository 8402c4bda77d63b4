/*
 * Keeps a table of open files and gives out handles to them, so that ordinary files, mapped files
 * and memory areas are used through the same calls. An open takes a free entry under the table
 * lock and then works under the lock of the file's drive; reads and writes move blocks under that
 * same lock, so files on one drive take turns. Handle checks need no lock. The first open makes
 * the table if initfiletable has not, and shutfiletable closes leftover files before freeing it.
 * The handle functions at the end add call-site notes, a surface check and error reports.
 */
#include "lib/io/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "lib/core/memory.h"
#include "os/files.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"

// Messages with a higher level are dropped. The failure messages here use level 1, so they stay
// silent until this is raised from 0.
int filelogthreshold = 0;

namespace {

const char* const FILEIO_SITE = "win\\fileio";

// An entry has one of three forms: an ordinary file has an fd and no view; a mapped file has an
// fd, a view and a nonzero mapsize; a memory file has fd -1, the caller's area as its view and
// mapsize 0. Reads, writes and seeks change the plain fields under the lock of the entry's drive,
// while the atomic ones are also touched without it.
struct FileEntry {
    std::atomic<uint8_t> inuse;
    uint8_t drive;                    // 0 = A: .. 31, or FILE_NODRIVE
    std::atomic<uint8_t> reading;     // cleared by cancelfileread to stop a read
    int fd;                           // -1 for a memory file
    uint32_t flags;
    uint32_t blocksize;
    int64_t mapsize;                  // bytes of our own mapping, 0 when none
    uint8_t* view;                    // mapped view or memory area, null for an ordinary file
    std::atomic<int32_t> position;    // tellfile stores it without the lock
    int32_t size;
};

// Published once the entries are ready; handle checks read it without a lock.
std::atomic<FileEntry*> table{nullptr};
int tablelength;
Mutex* tablelock;
// One lock per drive letter plus one for files on no drive, each made when the first file on that
// drive is opened. Files on different drives can therefore be read at the same time.
Mutex* drivelocks[FILE_DRIVES + 1];
// Guards the making of the table lock itself, which every other step needs.
std::mutex setuplock;

void filelog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void filelog(int level, const char* format, ...)
{
    if (level > filelogthreshold)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

// Makes the lock on first use, with setuplock keeping two threads from each making one. It also
// makes a new one after shutfiletable has freed the old.
Mutex* gettablelock()
{
    std::lock_guard<std::mutex> hold(setuplock);
    if (!tablelock)
        tablelock = allocmutex();
    return tablelock;
}

// Under the table lock.
bool maketable(int entries)
{
    size_t bytes = sizeof(FileEntry) * static_cast<size_t>(entries);
    // The size goes in by address, so the clearing below covers whatever size allocpages leaves
    // there.
    void* pages = allocpages(&bytes);
    if (!pages)
        return false;
    std::memset(pages, 0, bytes);
    FileEntry* entries0 = static_cast<FileEntry*>(pages);
    for (int i = 0; i < entries; ++i) {
        new (&entries0[i]) FileEntry();
        entries0[i].fd = -1;
    }
    // Set before the release store below, so that a thread which sees the new table pointer also
    // sees the length that belongs to it.
    tablelength = entries;
    table.store(entries0, std::memory_order_release);
    return true;
}

FileEntry* entryat(int index)
{
    return table.load(std::memory_order_acquire) + index;
}

// A handle is the complement of its table index: index 0 is handle -1 and index 5 is handle -6.
// Valid handles are thus negative, which leaves 0 free to mean "no file". Returns null for 0, for
// an index past the table and for an entry that is not in use.
FileEntry* entryof(FileHandle handle)
{
    FileEntry* entries = table.load(std::memory_order_acquire);
    if (!entries || handle >= 0)
        return nullptr;
    int index = ~handle;
    if (index >= tablelength || !entries[index].inuse.load(std::memory_order_acquire))
        return nullptr;
    return &entries[index];
}

// A drive index outside the letters (a path on no drive root) takes the one
// lock kept for such files rather than reaching outside the lock table.
int lockindex(int drive)
{
    return drive >= 0 && drive < FILE_DRIVES ? drive : FILE_NODRIVE;
}

// Under the table lock.
Mutex* makedrivelock(int drive)
{
    Mutex*& lock = drivelocks[drive];
    if (!lock)
        lock = allocmutex();
    return lock;
}

Mutex* drivelockof(const FileEntry* e)
{
    return drivelocks[e->drive];
}

// Takes a free entry for a new file; -1 when the table is full.
int takeentry()
{
    Mutex* lock = gettablelock();
    lockmutex(lock);
    int found = -1;
    // A program that opens a file without calling initfiletable gets a table of the default size
    // here.
    if (table.load() || maketable(FILETABLE_DEFAULT)) {
        for (int i = 0; i < tablelength; ++i) {
            FileEntry& e = *entryat(i);
            // Acquire: what the thread that released the entry last did with
            // it (closing it) comes before it is filled again here.
            if (!e.inuse.load(std::memory_order_acquire)) {
                e.drive = 0;
                e.reading = 0;
                e.fd = -1;
                e.flags = 0;
                e.blocksize = 0;
                e.mapsize = 0;
                e.view = nullptr;
                e.position = 0;
                e.size = 0;
                // From this store on the entry belongs to the caller, so the slow work of opening
                // the file can go on after the table lock is dropped.
                e.inuse.store(1, std::memory_order_release);
                found = i;
                break;
            }
        }
    }
    unlockmutex(lock);
    return found;
}

// Records the drive in the entry and returns with that drive's lock held; the caller unlocks it.
// The table lock covers just the making of the lock and is dropped before the wait for the drive,
// so a busy drive does not hold up opens elsewhere. takeentry must have run first, because it
// makes the table lock used here.
Mutex* lockdrive(FileEntry& e, int drive)
{
    e.drive = static_cast<uint8_t>(lockindex(drive));
    lockmutex(tablelock);
    Mutex* lock = makedrivelock(e.drive);
    unlockmutex(tablelock);
    lockmutex(lock);
    return lock;
}

// Must be the last touch of an entry: once the mark is cleared, another thread may take the entry
// and refill it.
void releaseentry(FileEntry& e)
{
    e.inuse.store(0, std::memory_order_release);
}

os::Create creationof(uint32_t flags)
{
    bool create = flags & FILEOPEN_CREATE, empty = flags & FILEOPEN_EMPTY;
    if (create)
        return empty ? os::Create::always : os::Create::newonly;
    return empty ? os::Create::truncate : os::Create::existing;
}

bool issep(char c)
{
    return c == '\\' || c == '/';
}

// The out values of the open calls; null pointers are allowed, locals stand in.
struct OpenOuts {
    // The pointers below may aim at these members, so an OpenOuts must not be copied: the copy
    // would still point into the original.
    FileHandle localhandle;
    int32_t localstart, localsize;
    FileHandle* handle;
    int32_t* start;
    int32_t* size;
    OpenOuts(FileHandle* h, int32_t* st, int32_t* sz)
        : handle(h ? h : &localhandle), start(st ? st : &localstart), size(sz ? sz : &localsize)
    {
        *handle = 0;
        *start = 0;   // the file's data always starts at its first byte
        *size = 0;
    }
    // Opens and takes the size: 0 done, 1 the open failed, 2 the information
    // failed (the file is closed again).
    int open(const char* name, uint32_t flags)
    {
        if (!openfile(name, flags, 0, handle))
            return 1;
        if (!getfileinfo(*handle, nullptr, nullptr, size)) {
            closefile(*handle);
            *handle = 0;
            *size = 0;
            return 2;
        }
        return 0;
    }
};

// Where the handle layer's calls stand, for reports.
void handlecall(int line, const char* name)
{
    liberrorfile = FILEIO_SITE;
    liberrorline = line;
    checksurfacecall(name);
}

}  // namespace

// A table that already exists is shut first, which closes its files and makes their handles
// invalid. A count of 0 or less means the default size.
int initfiletable(int entries)
{
    if (entries <= 0)
        entries = FILETABLE_DEFAULT;
    if (table.load())
        shutfiletable();
    Mutex* lock = gettablelock();
    lockmutex(lock);
    for (Mutex*& d : drivelocks)
        d = nullptr;
    bool made = maketable(entries);
    unlockmutex(lock);
    return made ? 1 : 0;
}

int initfiles()
{
    return initfiletable(0);
}

int isfiletableready()
{
    return table.load() ? 1 : 0;
}

// No other thread may be inside a file call while this runs, because the entries and the locks
// they wait on are freed. Without a table it does nothing.
void shutfiletable()
{
    FileEntry* entries = table.load();
    if (!entries)
        return;
    // Files are closed while the table and the drive locks still exist, since closefile looks up
    // the handle and takes the drive's lock.
    for (int i = 0; i < tablelength; ++i)
        if (entries[i].inuse)
            closefile(~i);
    table.store(nullptr);
    tablelength = 0;
    freepages(entries);
    for (Mutex*& d : drivelocks) {
        if (d)
            freemutex(d);
        d = nullptr;
    }
    std::lock_guard<std::mutex> hold(setuplock);
    if (tablelock)
        freemutex(tablelock);
    tablelock = nullptr;
}

// Returns 1 and a handle, or 0 with the handle set to 0 when the table is full or the file cannot
// be opened or is too large. Each failure after takeentry has to unlock the drive and give the
// entry back, or the slot would be lost.
int openfile(const char* name, uint32_t flags, uint32_t blocksize, FileHandle* handle)
{
    if (handle)
        *handle = 0;
    int index = takeentry();
    if (index < 0)
        return 0;
    FileEntry& e = *entryat(index);
    e.flags = flags;
    char root[PATHROOT_SIZE];
    int letter = getpathdrive(name, root);
    // Letter 'C' gives drive index 2; a path on no drive letter gives 0 and shares the
    // FILE_NODRIVE lock.
    Mutex* lock = lockdrive(e, letter ? letter - 'A' : FILE_NODRIVE);

    os::DiskInfo disk{};
    uint32_t sector = os::diskinfo(root, disk) ? disk.bytespersector : 2048;

    uint32_t access = 0;
    if (flags & FILEOPEN_READ)
        access |= os::FILE_READ;
    if (flags & FILEOPEN_WRITE)
        access |= os::FILE_WRITE;
    if (flags & FILEOPEN_SEQUENTIAL)
        access |= os::FILE_SEQUENTIAL;
    if (flags & FILEOPEN_WRITETHROUGH)
        access |= os::FILE_WRITETHROUGH;
    int fd = name ? os::fileopen(name, access, creationof(flags)) : -1;
    int64_t size = fd >= 0 ? os::filesize(fd) : -1;
    // Positions and sizes are 32-bit: a larger file is refused rather than
    // handed out with a size that would wrap.
    if (fd < 0 || size < 0 || size > INT32_MAX) {
        filelog(1, "[FILE] CreateFile failed (%d)\n", (fd < 0 ? os::lasterror() : EFBIG) & 0xFFFF);
        os::fileclose(fd);
        unlockmutex(lock);
        releaseentry(e);
        return 0;
    }
    e.fd = fd;
    // The block size is rounded up to whole sectors: 3000 with 2048-byte sectors gives (3000 +
    // 2047) / 2048 = 2 sectors, so 4096.
    if (blocksize == 0 || sector == 0)
        e.blocksize = FILEBLOCK_DEFAULT;
    else
        e.blocksize = (blocksize + sector - 1) / sector * sector;
    e.size = static_cast<int32_t>(size);
    // A mapping that fails does not fail the open. The file goes on as an ordinary one, with the
    // flag cleared so that getfileinfo tells the truth.
    if (flags & FILEOPEN_MAP) {
        void* view = os::mapfile(fd, size, (flags & FILEOPEN_WRITE) != 0);
        if (view) {
            e.view = static_cast<uint8_t*>(view);
            e.mapsize = size;
        } else {
            e.flags &= ~FILEOPEN_MAP;
        }
    }
    if (handle)
        *handle = ~index;
    unlockmutex(lock);
    return 1;
}

// The area stays the caller's: it is used in place, must outlive the handle and is not freed by
// closefile. The drive chooses which files it takes turns with.
int openmemoryfile(void* address, int32_t size, int drive, uint32_t blocksize, FileHandle* handle)
{
    if (handle)
        *handle = 0;
    if (size < 0 || (!address && size > 0))
        return 0;
    int index = takeentry();
    if (index < 0)
        return 0;
    FileEntry& e = *entryat(index);
    e.flags = FILEOPEN_MAP;
    e.view = static_cast<uint8_t*>(address);
    e.size = size;
    e.blocksize = blocksize ? blocksize : FILEBLOCK_DEFAULT;
    // Taken and dropped at once, just to record the drive and make sure its lock exists before the
    // handle goes out.
    Mutex* lock = lockdrive(e, drive);
    unlockmutex(lock);
    if (handle)
        *handle = ~index;
    return 1;
}

int getfileinfo(FileHandle handle, uint32_t* flags, uint32_t* blocksize, int32_t* size)
{
    FileEntry* e = entryof(handle);
    if (!e)
        return 0;
    lockmutex(drivelockof(e));
    if (flags)
        *flags = e->flags;
    if (blocksize)
        *blocksize = e->blocksize;
    if (size)
        *size = e->size;
    unlockmutex(drivelockof(e));
    return 1;
}

namespace {

// Moves up to `length` bytes between the file at its position and `memory`,
// one block at a time: copied from or into the view (giving up the time slice
// after each block) or moved by the system. A short piece is the end of the
// file; a read also stops once its reading mark is cleared. Writes are only
// read from `memory`. Under the drive's lock.
template <bool Write>
int32_t movepieces(FileEntry& e, int32_t position, uint8_t* memory, int32_t length, bool& failed)
{
    int32_t total = 0;
    failed = false;
    // With 4096-byte blocks a length of 10000 moves as 4096, 4096 and 1808 bytes, and a read
    // checks its mark before each of them. A block size of 0 would never finish, which is why the
    // open calls must replace a requested 0.
    while (length > 0 && (Write || e.reading.load(std::memory_order_relaxed))) {
        // Compared as unsigned, because a block size above INT32_MAX would turn negative as a
        // signed value and win the minimum.
        int32_t piece = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(length), e.blocksize));
        int32_t moved = piece;
        if (e.view) {
            if constexpr (Write)
                std::memcpy(e.view + position, memory, static_cast<size_t>(piece));
            else
                std::memcpy(memory, e.view + position, static_cast<size_t>(piece));
            sleepthread(0);
        } else {
            int64_t n = Write ? os::filewrite(e.fd, memory, static_cast<uint32_t>(piece))
                              : os::fileread(e.fd, memory, static_cast<uint32_t>(piece));
            if (n < 0) {
                filelog(1, Write ? "[FILE] WriteFile failed (%d)\n" : "[FILE] ReadFile failed (%d)\n",
                        os::lasterror() & 0xFFFF);
                failed = true;
                break;
            }
            moved = static_cast<int32_t>(n);
        }
        position += moved;
        // The size has to grow before the clamp below, which would otherwise pull the position
        // back to the old end of the file.
        if (Write && position > e.size)
            e.size = position;
        position = std::min(position, e.size);
        e.position = position;
        memory += moved;
        total += moved;
        if (moved < piece)
            break;
        length -= piece;
    }
    return total;
}

}  // namespace

// Reads from the current position and returns the bytes moved, fewer than asked at the end of the
// file or after cancelfileread. At 90 in a 100-byte file, a request for 30 gives 10.
int32_t readfile(FileHandle handle, void* dest, int32_t length)
{
    FileEntry* e = entryof(handle);
    if (!e || !dest || length <= 0)
        return 0;
    Mutex* lock = drivelockof(e);
    lockmutex(lock);
    int32_t position = std::clamp<int32_t>(e->position, 0, e->size);
    e->position = position;
    length = std::min(length, e->size - position);
    bool failed;
    // Set under the drive's lock, so a cancel made while this read is still waiting for the lock
    // finds no mark and has no effect.
    e->reading = 1;
    int32_t total = movepieces<false>(*e, position, static_cast<uint8_t*>(dest), length, failed);
    e->reading = 0;
    unlockmutex(lock);
    // An error in a later block gives 0 even when earlier blocks arrived; the position has still
    // moved past those.
    return failed ? 0 : total;
}

int32_t writefile(FileHandle handle, const void* source, int32_t length)
{
    FileEntry* e = entryof(handle);
    if (!e || !source || length <= 0)
        return 0;
    Mutex* lock = drivelockof(e);
    lockmutex(lock);
    int32_t position = std::clamp<int32_t>(e->position, 0, e->size);
    e->position = position;
    // A file mapped for reading has a read-only view: writing into it would
    // fault, so such a write is refused.
    bool readonlyview = e->view && e->fd >= 0 && !(e->flags & FILEOPEN_WRITE);
    if (readonlyview)
        length = 0;
    else if (e->view)
        length = std::min(length, e->size - position);   // a view never grows
    else
        length = std::min(length, INT32_MAX - position);  // nor does a size past 32 bits
    bool failed;
    int32_t total = movepieces<true>(*e, position, static_cast<uint8_t*>(const_cast<void*>(source)), length, failed);
    unlockmutex(lock);
    return failed ? 0 : total;
}

// Positions outside the file are clamped, not refused: 500 in a 300-byte file goes to 300. A view
// has no system file pointer, so for it the stored position is all there is to move.
int seekfile(FileHandle handle, int32_t position)
{
    FileEntry* e = entryof(handle);
    if (!e)
        return 0;
    Mutex* lock = drivelockof(e);
    lockmutex(lock);
    position = std::clamp<int32_t>(position, 0, e->size);
    if (!e->view) {
        int64_t reached = os::fileseek(e->fd, position, 0);
        if (reached >= 0)
            position = static_cast<int32_t>(reached);
    }
    e->position = position;
    unlockmutex(lock);
    return 1;
}

// Does not wait for the drive's lock, so it can be called during another thread's long read. For
// an ordinary file the system's pointer is the truth and refreshes the stored position; a view has
// just the stored one.
int32_t tellfile(FileHandle handle)
{
    FileEntry* e = entryof(handle);
    if (!e)
        return 0;
    if (!e->view) {
        int64_t here = os::filetell(e->fd);
        if (here < 0 || here > INT32_MAX) {
            filelog(1, "[FILE] SetFilePointer failed (%d)\n", os::lasterror() & 0xFFFF);
            here = 0;
        }
        e->position = static_cast<int32_t>(here);
    }
    return e->position;
}

int closefile(FileHandle handle)
{
    FileEntry* e = entryof(handle);
    if (!e)
        return 0;
    Mutex* lock = drivelockof(e);
    lockmutex(lock);
    // mapsize is nonzero for our own mappings alone, so a memory file's area is left to its owner.
    if (e->mapsize)
        os::unmapfile(e->view, e->mapsize);
    os::fileclose(e->fd);
    e->fd = -1;
    e->view = nullptr;
    e->mapsize = 0;
    unlockmutex(lock);
    // Given back after the descriptor and view are gone and the lock is dropped, so a new file
    // cannot land in a half-closed entry.
    releaseentry(*e);
    return 1;
}

// Holds the lock of the whole drive, so reads and writes by other threads on any file of that
// drive wait until unlockfile.
int lockfile(FileHandle handle)
{
    FileEntry* e = entryof(handle);
    if (!e)
        return 0;
    lockmutex(drivelockof(e));
    return 1;
}

// The handle must still be open: for a closed one this returns 0 and the drive stays locked.
int unlockfile(FileHandle handle)
{
    FileEntry* e = entryof(handle);
    if (!e)
        return 0;
    unlockmutex(drivelockof(e));
    return 1;
}

void* getfileview(FileHandle handle)
{
    FileEntry* e = entryof(handle);
    return e ? e->view : nullptr;
}

// The position plays no part in the cut, which is made through the descriptor alone; it says where
// the file pointer goes afterwards, clamped to the new size. Files with a view are refused.
int truncatefile(FileHandle handle, int32_t position)
{
    FileEntry* e = entryof(handle);
    if (!e || e->view)
        return 0;
    Mutex* lock = drivelockof(e);
    lockmutex(lock);
    int ended = os::fileendhere(e->fd) ? 1 : 0;
    // Keep the stored size with the file, so later sizes and reads agree.
    int64_t size = os::filesize(e->fd);
    if (size >= 0 && size <= INT32_MAX)
        e->size = static_cast<int32_t>(size);
    position = std::clamp<int32_t>(position, 0, e->size);
    int64_t reached = os::fileseek(e->fd, position, 0);
    e->position = reached >= 0 ? static_cast<int32_t>(reached) : position;
    unlockmutex(lock);
    return ended;
}

// Takes no lock, since the read it is meant to stop is holding it. Returns 1 if this call cleared
// the mark of a running read, which then ends before its next block; a second call gives 0.
int cancelfileread(FileHandle handle)
{
    FileEntry* e = entryof(handle);
    if (!e)
        return 0;
    uint8_t running = 1;
    return e->reading.compare_exchange_strong(running, 0) ? 1 : 0;
}

// 0 stands for drive A: as well as for an invalid handle.
int getfiledrive(FileHandle handle)
{
    FileEntry* e = entryof(handle);
    return e ? e->drive : 0;
}

int deletefile(const char* name)
{
    return name && os::removefile(name) ? 1 : 0;
}

int setdirectory(const char* path)
{
    if (path && os::setcurrentdir(path))
        return 1;
    libfatal(FILEIO_SITE, __LINE__, "setdirectory - FAILED ON '%s'\n", path ? path : "");
    return 0;
}

int getdirectory(char* buffer)
{
    std::string current = os::currentdir();
    // A length equal to DIRECTORY_SIZE is already too long, because the terminator needs a place
    // too. The caller's buffer must hold DIRECTORY_SIZE bytes.
    if (current.size() >= static_cast<size_t>(DIRECTORY_SIZE)) {
        libfatal(FILEIO_SITE, __LINE__, "getdirectory - FAILED TO FETCH, OR WAS TOO LONG (%d CHAR).\n",
                 static_cast<int>(current.size()));
        return 0;
    }
    std::memcpy(buffer, current.c_str(), current.size() + 1);
    return 1;
}

uint32_t getdiskfree(const char* root)
{
    os::DiskInfo disk;
    if (!root || !os::diskinfo(root, disk))
        return 0;
    // Today's disks hold more than 32 bits of bytes: say "at least 4 GB"
    // rather than a wrapped, possibly tiny, number.
    uint64_t bytes = disk.freeclusters * disk.sectorspercluster * disk.bytespersector;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

uint32_t getdrivemask()
{
    return os::drivemask();
}

void getpathroot(const char* path, char* root)
{
    char text[PATHROOT_SIZE];
    std::snprintf(text, sizeof text, "%s", path ? path : "");
    size_t length = std::strlen(text);
    size_t end = length;
    char* pair = nullptr;
    for (size_t i = 0; i + 1 < length; ++i) {
        if (issep(text[i]) && issep(text[i + 1])) {
            pair = text + i;
            break;
        }
    }
    if (pair) {
        // \\server\share\ : the separator after the share name ends the root.
        char* stop = text + length;
        char* server = std::find_if(pair + 2, stop, issep);
        // If the separator after the server or the share is absent, end keeps its first value and
        // the whole text is the root.
        if (server != stop) {
            char* share = std::find_if(server + 1, stop, issep);
            if (share != stop)
                end = static_cast<size_t>(share - text) + 1;
        }
    } else {
        const char* first = std::find_if(text, text + length, issep);
        if (first != text + length)
            end = static_cast<size_t>(first - text) + 1;
    }
    text[end] = 0;
    std::memcpy(root, text, end + 1);
}

// Returns the drive's capital letter, or 0 when the root is no present drive, and leaves the root
// in the caller's buffer if one is given. A null name, a path that cannot be resolved or a root
// that is no directory falls back to the current directory.
int getpathdrive(const char* name, char* root)
{
    char local[PATHROOT_SIZE];
    if (!root)
        root = local;
    std::string full;
    bool ok = name && os::fullpath(name, full);
    if (ok) {
        getpathroot(full.c_str(), root);
        if (os::pathkind(root) != os::PathKind::directory) {
            filelog(1, "[FILE] GetVolumeInformation failed (%d)\n", ENOENT);
            ok = false;
        }
    }
    if (!ok)
        full = os::currentdir();
    getpathroot(full.c_str(), root);
    uint32_t mask = os::drivemask();
    for (int letter = 0; letter < FILE_DRIVES; ++letter) {
        if (!(mask & (1u << letter)))
            continue;
        const char driveroot[4] = {static_cast<char>('A' + letter), ':', '\\', 0};
        bool same = true;
        // All four characters count, terminator included, so a longer root such as a share cannot
        // match. The loop ends at the first difference and so does not read past the end of a
        // shorter root.
        for (int i = 0; i < 4 && same; ++i) {
            char a = root[i], b = driveroot[i];
            if (a >= 'a' && a <= 'z')
                a = static_cast<char>(a - 32);
            same = a == b;
        }
        if (same)
            return 'A' + letter;
    }
    return 0;
}

int ispathseparator(int c)
{
    return c == '\\' || c == '/' ? 1 : 0;
}

// ---- the handle layer ------------------------------------------------------------

int checksurfacecall(const char* name)
{
    // Just the main thread is held to this rule; calls from other threads pass even while the
    // surface is locked.
    if (iscurrentthread(THREAD_MAIN) && issurfacelocked()) {
        fatalerror("%s - DO NOT CALL WITH SURFACE LOCKED\n", name);
        return 0;
    }
    return 1;
}

int openhandlea(const char* name, FileHandle* handle, int32_t* start, int32_t* size)
{
    handlecall(__LINE__, "openhandle");
    OpenOuts out(handle, start, size);
    int failed = out.open(name, FILEOPEN_READ | FILEOPEN_SHAREREAD | FILEOPEN_SEQUENTIAL);
    if (failed && libreporterrors)
        fatalerror(failed == 1 ? "openhandlea - OPEN FAILED ON `%s`\n" : "openhandlea - INFO FAILED ON `%s`\n",
                   name ? name : "");
    return failed ? 0 : 1;
}

// openhandlea takes its choice from libreporterrors, so the flag is swapped for this one call and
// then put back, whether the open worked or not.
int openhandlereport(const char* name, FileHandle* handle, int32_t* start, int32_t* size, int report)
{
    const int keep = libreporterrors;
    libreporterrors = report;
    int result = openhandlea(name, handle, start, size);
    libreporterrors = keep;
    return result;
}

// Unlike openhandlea it reports no failed open, whatever libreporterrors says; the caller has to
// check for 0.
int openhandlew(const char* name, FileHandle* handle, int32_t* start, int32_t* size)
{
    handlecall(__LINE__, "openhandlew");
    OpenOuts out(handle, start, size);
    return out.open(name, FILEOPEN_WRITE | FILEOPEN_CREATE | FILEOPEN_EMPTY | FILEOPEN_SEQUENTIAL) ? 0 : 1;
}

void* openmaphandlea(const char* name, FileHandle* handle, int32_t* start, int32_t* size)
{
    handlecall(__LINE__, "openhandlea");
    OpenOuts out(handle, start, size);
    int failed = out.open(name, FILEOPEN_READ | FILEOPEN_SHAREREAD | FILEOPEN_MAP);
    if (failed && libreporterrors)
        fatalerror(failed == 1 ? "openmaphandlea -- FAILED TO OPEN FILE `%s`\n" : "openmaphandlea - INFO FAILED ON `%s`\n",
                   name ? name : "");
    // Null can also mean that the file opened but was not mapped. The handle is then nonzero and
    // still has to be closed.
    return failed ? nullptr : getfileview(*out.handle);
}

int closehandle(FileHandle handle)
{
    handlecall(__LINE__, "closehandle");
    return closefile(handle);
}

int32_t readhandle(FileHandle handle, void* dest, int32_t length)
{
    handlecall(__LINE__, "readhandle");
    return readfile(handle, dest, length);
}

int32_t writehandle(FileHandle handle, const void* source, int32_t length)
{
    handlecall(__LINE__, "writehandle");
    return writefile(handle, source, length);
}

// Returns the position really reached, after clamping. 0 is both the start of the file and the
// answer for an invalid handle.
int32_t seekhandle(FileHandle handle, int32_t position)
{
    handlecall(__LINE__, "seekhandle");
    return seekfile(handle, position) ? tellfile(handle) : 0;
}
