// Files and file handles.
//
// Every file goes through one table of open files. A FileHandle is the
// complement of the entry's index (entry 0 is -1); 0 is never a handle and
// stands for no file. The table keeps each file's position and size itself,
// moves data in blocks of a fixed size per handle, and serialises all access
// to one drive behind that drive's lock, so the asynchronous reader, the CD
// stream readers and the main thread never interleave requests on one drive.
// A handle may also stand for a whole file mapped into memory, or for an
// area of memory read like a file.
#pragma once
#include <cstdint>

using FileHandle = int32_t;

// Open flags of openfile.
enum : uint32_t {
    FILEOPEN_READ = 0x001,
    FILEOPEN_WRITE = 0x002,
    FILEOPEN_SHAREREAD = 0x004,   // others may read it meanwhile
    FILEOPEN_SHAREWRITE = 0x008,  // others may write it meanwhile
    FILEOPEN_CREATE = 0x010,      // with FILEOPEN_EMPTY always; alone only when it does not exist
    FILEOPEN_EMPTY = 0x020,       // alone: open an existing file and empty it
    FILEOPEN_NOBUFFER = 0x100,
    FILEOPEN_SEQUENTIAL = 0x200,
    FILEOPEN_WRITETHROUGH = 0x400,
    FILEOPEN_MAP = 0x800,         // map the whole file; cleared when mapping fails
};

constexpr int FILETABLE_DEFAULT = 64;
constexpr uint32_t FILEBLOCK_DEFAULT = 16384;
constexpr int FILE_DRIVES = 32;
// Files on no drive letter (a network share) share this one lock.
constexpr int FILE_NODRIVE = FILE_DRIVES;
constexpr int PATHROOT_SIZE = 260;
constexpr int DIRECTORY_SIZE = 511;

// Threshold of the "[FILE]" debug-log channel; its lines are level 1, so
// they show only when this is raised to 1 or more.
extern int filelogthreshold;

// ---- the table -----------------------------------------------------------

int initfiletable(int entries);
int initfiles();
int isfiletableready();
void shutfiletable();
int openfile(const char* name, uint32_t flags, uint32_t blocksize, FileHandle* handle);
int openmemoryfile(void* address, int32_t size, int drive, uint32_t blocksize, FileHandle* handle);
int getfileinfo(FileHandle handle, uint32_t* flags, uint32_t* blocksize, int32_t* size);
int32_t readfile(FileHandle handle, void* dest, int32_t length);
int32_t writefile(FileHandle handle, const void* source, int32_t length);
int seekfile(FileHandle handle, int32_t position);
int32_t tellfile(FileHandle handle);
int closefile(FileHandle handle);
int lockfile(FileHandle handle);
int unlockfile(FileHandle handle);
void* getfileview(FileHandle handle);
int truncatefile(FileHandle handle, int32_t position);
int cancelfileread(FileHandle handle);
int getfiledrive(FileHandle handle);

int deletefile(const char* name);
int setdirectory(const char* path);
int getdirectory(char* buffer);            // DIRECTORY_SIZE bytes
uint32_t getdiskfree(const char* root);
uint32_t getdrivemask();
void getpathroot(const char* path, char* root);  // PATHROOT_SIZE bytes
int getpathdrive(const char* name, char* root);  // PATHROOT_SIZE bytes
int ispathseparator(int c);

// ---- the handle layer ---------------------------------------------------------

int openhandlea(const char* name, FileHandle* handle, int32_t* start, int32_t* size);
int openhandlereport(const char* name, FileHandle* handle, int32_t* start, int32_t* size, int report);
int openhandlew(const char* name, FileHandle* handle, int32_t* start, int32_t* size);
void* openmaphandlea(const char* name, FileHandle* handle, int32_t* start, int32_t* size);
int closehandle(FileHandle handle);
int32_t readhandle(FileHandle handle, void* dest, int32_t length);
int32_t writehandle(FileHandle handle, const void* source, int32_t length);
int32_t seekhandle(FileHandle handle, int32_t position);
int checksurfacecall(const char* name);
