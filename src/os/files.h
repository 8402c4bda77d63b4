// Files under Windows-style paths.
//
// The game names its files the way it did on its original system: backslashes
// (slashes work too), any letter case, drive letters. Here every drive letter
// is a directory of the host: C: is the install directory, the CD letter is the
// CD directory, and any other letter may be mapped by setdrive. Every component
// of a path is looked up without regard to letter case against the real tree,
// so "common\FCDB.DBI" finds common/fcdb.dbi. A name that does not exist yet
// (a file or directory being created) keeps the case it was given.
//
// Relative paths start from the current directory, which is kept here (the
// process's own working directory is never changed) and starts at C:\, the
// install directory, as the game's working directory did.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// ---- drives and the current directory ----------------------------------

// C: -> dir; also sets the current directory to C:\. An empty dir takes the
// process's working directory. Until it is called, C: is the working directory.
void setinstalldir(const std::string& dir);
std::string installdir();
// The CD drive's letter and directory; the letter is also remembered so that
// callers can ask which letter the CD has.
void setcddir(char letter, const std::string& dir);
char cdletter();                  // 0 when no CD directory is set
// Any drive letter; an empty dir removes the mapping. Letters A..Z.
bool setdrive(char letter, const std::string& dir);
std::string drivedir(char letter); // empty when the letter is not mapped
uint32_t drivemask();              // bit 0 = A: .. bit 25 = Z:

// Sets the current directory; the path must name an existing directory.
bool setcurrentdir(const char* path);
// The current directory in Windows form, e.g. "C:\" or "C:\USER".
std::string currentdir();

// ---- path translation ---------------------------------------------------

// The absolute Windows form of a path: drive letter in upper case, separators
// as backslashes, "." and ".." taken out, no trailing separator except after
// the root. A path of the form "\\server\share\..." stays as it is (with
// backslashes). Nothing is looked up. False for an empty path.
bool fullpath(const char* path, std::string& out);

// The host path of an existing file or directory. With lastmaybenew, the last
// component may be missing (it then keeps its given case), but every
// directory above it must exist. False when the drive is not mapped or a
// component is missing or not a directory.
bool hostpath(const char* path, std::string& out, bool lastmaybenew = false);

enum class PathKind { none, file, directory };
PathKind pathkind(const char* path);
bool fileexists(const char* path);  // an existing regular file

// ---- open files ----------------------------------------------------------

enum : uint32_t {
    FILE_READ = 0x01,
    FILE_WRITE = 0x02,
    FILE_SEQUENTIAL = 0x10,    // hint: read front to back
    FILE_WRITETHROUGH = 0x20,  // every write reaches the disk before it returns
};
enum class Create {
    existing,        // the file must exist
    always,          // create it, or empty an existing one
    ifmissing,       // create it when it does not exist, else open it as it is
    newonly,         // create it; an existing file is refused
    truncate,        // the file must exist; it is emptied
};

// A host file descriptor, or -1 (see lasterror). Directories do not open.
int fileopen(const char* path, uint32_t access, Create create);
void fileclose(int fd);
// Reads / writes at the file's own position; the count moved, or -1.
int64_t fileread(int fd, void* buffer, uint32_t length);
int64_t filewrite(int fd, const void* buffer, uint32_t length);
// The new position, or -1. whence: 0 from the start, 1 from here, 2 from the end.
int64_t fileseek(int fd, int64_t offset, int whence);
int64_t filetell(int fd);
int64_t filesize(int fd);
// Ends the file at its current position.
bool fileendhere(int fd);
bool filetruncate(int fd, int64_t size);

// Maps the first `size` bytes of an open file; null on failure (a file of 0
// bytes cannot be mapped). A read-only map faults on writes: callers check.
void* mapfile(int fd, int64_t size, bool writable);
void unmapfile(void* view, int64_t size);
// Test hook: the next `count` calls of mapfile fail as if the system refused.
void failnextmaps(int count);
// Test hook: filewrite writes `bytes` more bytes, then fails once as on a
// full disk (a write half done); a negative count disarms it.
void failwriteafter(int64_t bytes);

// The error of the last failed call on this thread (the host's code).
int lasterror();

// ---- names ----------------------------------------------------------------

bool removefile(const char* path);
// Renames a file over another, replacing it in one step once the file's
// data are on the disk; the target's directory must exist.
bool replacefile(const char* from, const char* to);
// True when the directory was made or already exists.
bool makedir(const char* path);

struct FindEntry {
    std::string name;   // as it stands on disk
    bool directory;
    int64_t size;
};
// Files and directories matching the last component of the pattern, with
// '*' and '?' compared without regard to letter case ("*.*" matches every
// name, with or without a dot). "." and ".." are never listed. The order is
// the file system's. False when the directory does not exist.
bool findfiles(const char* pattern, std::vector<FindEntry>& out);

// '*' and '?' matching without regard to ASCII letter case.
bool wildcardmatch(const char* pattern, const char* name);

struct DiskInfo {
    uint32_t bytespersector;
    uint32_t sectorspercluster;
    uint64_t freeclusters;
    uint64_t totalclusters;
};
// The disk of the directory a drive root (or any path on it) names.
bool diskinfo(const char* path, DiskInfo& info);

}  // namespace os
