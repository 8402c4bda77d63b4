/*
 * Turns Windows-style paths into host paths and runs file, mapping and directory operations on the
 * result. fullpath makes a path absolute as text; hostpath swaps the drive letter for its host
 * directory and walks the components against the real tree; the calls that take a path go through
 * it before they reach the system. The drive table, the CD letter and the current directory are
 * shared by the process under one lock. Error codes are kept per thread, while the two test hooks
 * keep process-wide counters that mapfile and filewrite use up.
 */
#include "os/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace os {
namespace {

// Guards the drive table, the CD letter and the current directory. It is not recursive, so a
// function that holds it must not call installdir, drivedir, currentdir, setdrive or, through
// currentdir, fullpath.
std::mutex drivelock;
bool drivesready = false;
std::string drives[26];          // host directory of each letter, empty = none
char cddrive = 0;
std::string curdir = "C:\\";     // Windows form, always absolute

// Not cleared by a call that succeeds, so it means something only right after a failure on the
// same thread.
thread_local int lasterr = 0;
std::atomic<int> mapfailures{0};
// Bytes filewrite may still write before it fails once (test hook); -1: off.
std::atomic<int64_t> writebudget{-1};

int fail(int code)
{
    lasterr = code;
    return -1;
}

std::string workingdir()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer))
        return buffer;
    return ".";
}

// Drive table access, with C: defaulting to the working directory.
void readydrives()
{
    // The caller holds drivelock. The default is filled in once only, so a C: that setdrive later
    // empties stays unmapped instead of coming back as the working directory.
    if (!drivesready) {
        drivesready = true;
        if (drives['C' - 'A'].empty())
            drives['C' - 'A'] = workingdir();
    }
}

std::string stripslashes(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

int lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

bool sameletters(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The component as it stands in `dir`: an exact name first, else the smallest
// name equal without regard to letter case (so the choice never depends on
// the order the directory lists its names in).
bool findcomponent(const std::string& dir, const std::string& name, std::string& found)
{
    struct stat st;
    std::string exact = dir + "/" + name;
    if (stat(exact.c_str(), &st) == 0) {
        found = name;
        return true;
    }
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (dirent* e = readdir(d)) {
        // Byte order decides between names that differ in case: asked for "Readme", a directory
        // with "readme" and "README" gives "README", as capitals sort first. The first match is
        // taken whatever found held before.
        if (sameletters(e->d_name, name.c_str()) && (!any || found.compare(e->d_name) > 0)) {
            found = e->d_name;
            any = true;
        }
    }
    closedir(d);
    return any;
}

bool isdirectory(const std::string& host)
{
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits an absolute Windows path "X:\a\b" into its letter and components.
void splitfull(const std::string& full, char& letter, std::vector<std::string>& parts)
{
    letter = full[0];
    parts.clear();
    // Skips "X:\", so the caller must pass fullpath's drive form and not a "\\server" path.
    // "C:\USER\A" gives 'C' with USER and A; "C:\" gives no components.
    size_t i = 3;
    while (i < full.size()) {
        size_t j = full.find('\\', i);
        if (j == std::string::npos)
            j = full.size();
        parts.push_back(full.substr(i, j - i));
        i = j + 1;
    }
}

}  // namespace

void setinstalldir(const std::string& dir)
{
    std::lock_guard<std::mutex> hold(drivelock);
    drivesready = true;
    drives['C' - 'A'] = dir.empty() ? workingdir() : stripslashes(dir);
    curdir = "C:\\";
}

std::string installdir()
{
    std::lock_guard<std::mutex> hold(drivelock);
    readydrives();
    return drives['C' - 'A'];
}

void setcddir(char letter, const std::string& dir)
{
    // setdrive takes drivelock itself, so it has to finish before the lock is taken here. A letter
    // outside A to Z leaves the CD letter as it was.
    if (setdrive(letter, dir)) {
        std::lock_guard<std::mutex> hold(drivelock);
        cddrive = dir.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
}

char cdletter()
{
    std::lock_guard<std::mutex> hold(drivelock);
    return cddrive;
}

bool setdrive(char letter, const std::string& dir)
{
    int l = std::toupper(static_cast<unsigned char>(letter));
    if (l < 'A' || l > 'Z')
        return false;
    std::lock_guard<std::mutex> hold(drivelock);
    // Done before the change, so that the default for C: is settled first and cannot replace an
    // emptied entry on a later call.
    readydrives();
    drives[l - 'A'] = dir.empty() ? std::string() : stripslashes(dir);
    return true;
}

std::string drivedir(char letter)
{
    int l = std::toupper(static_cast<unsigned char>(letter));
    if (l < 'A' || l > 'Z')
        return {};
    std::lock_guard<std::mutex> hold(drivelock);
    readydrives();
    return drives[l - 'A'];
}

uint32_t drivemask()
{
    std::lock_guard<std::mutex> hold(drivelock);
    readydrives();
    uint32_t mask = 0;
    for (int i = 0; i < 26; ++i)
        if (!drives[i].empty())
            mask |= 1u << i;
    return mask;
}

bool setcurrentdir(const char* path)
{
    std::string full, host;
    // hostpath refuses "\\server" paths, so curdir keeps the "X:\..." form that fullpath relies on
    // when it reads the letter and the first three characters. These calls take drivelock
    // themselves and so run before it is held.
    if (!fullpath(path, full) || !hostpath(full.c_str(), host) || !isdirectory(host)) {
        lasterr = ENOENT;
        return false;
    }
    std::lock_guard<std::mutex> hold(drivelock);
    curdir = full;
    return true;
}

std::string currentdir()
{
    std::lock_guard<std::mutex> hold(drivelock);
    return curdir;
}

bool fullpath(const char* path, std::string& out)
{
    if (!path || !*path)
        return false;
    std::string p(path);
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
        out = p;
        return true;
    }
    std::string cur = currentdir();
    std::string base;
    std::string rest;
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
        rest = p.substr(2);
        if (!rest.empty() && rest[0] == '\\')
            base = std::string(1, letter) + ":\\";
        else
            base = (cur[0] == letter) ? cur : std::string(1, letter) + ":\\";
    } else {
        rest = p;
        base = (!rest.empty() && rest[0] == '\\') ? cur.substr(0, 3) : cur;
    }
    char letter;
    std::vector<std::string> parts;
    splitfull(base, letter, parts);
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = rest.find('\\', i);
        if (j == std::string::npos)
            j = rest.size();
        std::string part = rest.substr(i, j - i);
        if (part == "..") {
            // At the root ".." has nothing to remove and is ignored: from C:\USER, "..\..\x" gives
            // C:\x.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    out.assign(1, letter);
    out += ":\\";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            out += '\\';
        out += parts[k];
    }
    return true;
}

bool hostpath(const char* path, std::string& out, bool lastmaybenew)
{
    std::string full;
    if (!fullpath(path, full) || full[0] == '\\') {
        lasterr = ENOENT;
        return false;
    }
    char letter;
    std::vector<std::string> parts;
    splitfull(full, letter, parts);
    std::string host = drivedir(letter);
    if (host.empty()) {
        lasterr = ENOENT;
        return false;
    }
    // For a bare root there are no components, and the drive's directory is returned without a
    // check that it exists; setcurrentdir and findfiles test it themselves.
    for (size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size();
        if (!isdirectory(host)) {
            lasterr = ENOTDIR;
            return false;
        }
        std::string found;
        if (findcomponent(host, parts[k], found)) {
            host += "/" + found;
        } else if (last && lastmaybenew) {
            host += "/" + parts[k];
        } else {
            lasterr = ENOENT;
            return false;
        }
    }
    out = host;
    return true;
}

PathKind pathkind(const char* path)
{
    std::string host;
    struct stat st;
    if (!hostpath(path, host) || stat(host.c_str(), &st) != 0)
        return PathKind::none;
    return S_ISDIR(st.st_mode) ? PathKind::directory : S_ISREG(st.st_mode) ? PathKind::file : PathKind::none;
}

bool fileexists(const char* path)
{
    return pathkind(path) == PathKind::file;
}

int fileopen(const char* path, uint32_t access, Create create)
{
    int flags = O_CLOEXEC;
    bool rd = access & FILE_READ, wr = access & FILE_WRITE;
    flags |= (rd && wr) ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    switch (create) {
    case Create::existing: break;
    case Create::always: flags |= O_CREAT | O_TRUNC; break;
    case Create::ifmissing: flags |= O_CREAT; break;
    case Create::newonly: flags |= O_CREAT | O_EXCL; break;
    case Create::truncate: flags |= O_TRUNC; break;
    }
    // Emptying a file needs write access, as on the original system.
    if ((flags & O_TRUNC) && !wr)
        return fail(EACCES);
    if (access & FILE_WRITETHROUGH)
        flags |= O_DSYNC;
    std::string host;
    // Only the modes that create a file let its last component be missing; hostpath has already
    // set the error when it fails.
    if (!hostpath(path, host, flags & O_CREAT))
        return -1;
    int fd;
    do
        fd = open(host.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno);
    struct stat st;
    // The host lets a directory be opened for reading, so the kind is checked on the descriptor. A
    // failed fstat is reported as EISDIR too.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    if (access & FILE_SEQUENTIAL)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

void fileclose(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

namespace {
// Moves `length` bytes with `step` (read or write), going on after short
// counts and interruptions; regular files give short counts only at the end.
template <class Step>
int64_t transfer(uint32_t length, Step step)
{
    // Counted in 64 bits, so the full range of length fits beside the -1 for failure. An error
    // after some bytes have moved still returns -1, and the file position stays where those bytes
    // left it.
    int64_t total = 0;
    while (total < length) {
        ssize_t n = step(static_cast<size_t>(total), static_cast<size_t>(length - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        total += n;
    }
    return total;
}
}  // namespace

int64_t fileread(int fd, void* buffer, uint32_t length)
{
    uint8_t* to = static_cast<uint8_t*>(buffer);
    return transfer(length, [&](size_t done, size_t left) { return ::read(fd, to + done, left); });
}

int64_t filewrite(int fd, const void* buffer, uint32_t length)
{
    const uint8_t* from = static_cast<const uint8_t*>(buffer);
    // An armed fault: what the budget allows is written, then the disk is full.
    int64_t budget = writebudget.load();
    // With a budget of 10, a write of 6 leaves 4 and goes through; a second write of 6 puts out 4
    // bytes, fails with ENOSPC and disarms the hook. A lost exchange reloads budget and works the
    // split out again, so concurrent writers do not spend the same bytes twice.
    while (budget >= 0) {
        const int64_t take = std::min<int64_t>(budget, length);
        const int64_t left = take < length ? -1 : budget - take;
        if (!writebudget.compare_exchange_weak(budget, left))
            continue;
        if (take == length)
            break;
        if (take > 0 && transfer(uint32_t(take), [&](size_t done, size_t n) { return ::write(fd, from + done, n); }) < 0)
            return -1;
        return fail(ENOSPC);
    }
    return transfer(length, [&](size_t done, size_t left) { return ::write(fd, from + done, left); });
}

void failwriteafter(int64_t bytes)
{
    writebudget = bytes < 0 ? -1 : bytes;
}

int64_t fileseek(int fd, int64_t offset, int whence)
{
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    off_t r = lseek(fd, offset, w);
    return r < 0 ? fail(errno) : r;
}

int64_t filetell(int fd)
{
    return fileseek(fd, 0, 1);
}

int64_t filesize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail(errno);
    return st.st_size;
}

bool fileendhere(int fd)
{
    int64_t here = filetell(fd);
    return here >= 0 && filetruncate(fd, here);
}

bool filetruncate(int fd, int64_t size)
{
    if (size < 0) {
        lasterr = EINVAL;
        return false;
    }
    if (ftruncate(fd, size) != 0) {
        lasterr = errno;
        return false;
    }
    return true;
}

void* mapfile(int fd, int64_t size, bool writable)
{
    if (size <= 0) {
        lasterr = EINVAL;
        return nullptr;
    }
    // Each refused call takes one from the count, also when threads compete: a failed exchange
    // reloads left, and the loop ends when others have used it up. A bad size returns earlier and
    // costs nothing.
    for (int left = mapfailures.load(); left > 0;) {
        if (mapfailures.compare_exchange_weak(left, left - 1)) {
            lasterr = ENOMEM;
            return nullptr;
        }
    }
    // MAP_SHARED carries writes through the view back to the file. mmap reports failure with
    // MAP_FAILED, which is not null, so it is translated below.
    void* view = mmap(nullptr, static_cast<size_t>(size), PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        lasterr = errno;
        return nullptr;
    }
    return view;
}

void unmapfile(void* view, int64_t size)
{
    if (view && size > 0)
        munmap(view, static_cast<size_t>(size));
}

void failnextmaps(int count)
{
    mapfailures = count;
}

int lasterror()
{
    return lasterr;
}

bool removefile(const char* path)
{
    std::string host;
    if (!hostpath(path, host))
        return false;
    if (isdirectory(host)) {
        lasterr = EISDIR;
        return false;
    }
    if (unlink(host.c_str()) != 0) {
        lasterr = errno;
        return false;
    }
    return true;
}

bool replacefile(const char* from, const char* to)
{
    std::string source, target;
    // An existing target keeps its spelling on disk: replacing "save.dat" where SAVE.DAT stands
    // overwrites SAVE.DAT rather than adding a second file.
    if (!hostpath(from, source) || !hostpath(to, target, true))
        return false;
    // The new file's bytes reach the disk before its name does, so a crash
    // leaves the old file or the new one, never a part of either.
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        lasterr = errno;
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    if (!synced)
        lasterr = errno;
    ::close(fd);
    if (!synced)
        return false;
    if (::rename(source.c_str(), target.c_str()) != 0) {
        lasterr = errno;
        return false;
    }
    const std::string dir = target.substr(0, target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/'));
    const int dirfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the directory puts the new name itself on disk. The rename has already happened, so
    // a failure here does not turn the result into false.
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return true;
}

bool makedir(const char* path)
{
    std::string host;
    if (!hostpath(path, host, true))
        return false;
    if (mkdir(host.c_str(), 0777) == 0)
        return true;
    lasterr = errno;
    // errno is compared before isdirectory runs, since its stat may change it. A plain file of
    // that name gives false; for an existing directory the result is true although lasterr holds
    // EEXIST.
    return errno == EEXIST && isdirectory(host);
}

bool wildcardmatch(const char* pattern, const char* name)
{
    const char* star = nullptr;   // last '*' seen, and where its run started
    const char* resume = nullptr;
    // On a mismatch the last '*' takes one character more and matching resumes after it. For "*ab"
    // against "aab", 'b' fails on the second 'a', resume moves to that 'a', and "ab" then matches.
    // Earlier stars need no second try, as the last one can absorb the difference.
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern && (*pattern == '?' ||
                                lower(static_cast<unsigned char>(*pattern)) == lower(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

bool findfiles(const char* pattern, std::vector<FindEntry>& out)
{
    out.clear();
    std::string full;
    if (!fullpath(pattern, full) || full[0] == '\\')
        return false;
    // fullpath drops a trailing separator; the last component is the pattern.
    size_t cut = full.rfind('\\');
    if (cut + 1 >= full.size())
        return false;
    // A cut at 2 is the root's own backslash and has to stay: "C:\*.DAT" splits into "C:\" and
    // "*.DAT", "C:\SAVE\*.DAT" into "C:\SAVE" and "*.DAT".
    std::string dir = full.substr(0, cut == 2 ? 3 : cut);
    std::string name = full.substr(cut + 1);
    // A trailing ".*" also matches names without an extension.
    std::string bare = name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0
                           ? name.substr(0, name.size() - 2)
                           : std::string();
    std::string host;
    if (!hostpath(dir.c_str(), host) || !isdirectory(host))
        return false;
    DIR* d = opendir(host.c_str());
    if (!d) {
        lasterr = errno;
        return false;
    }
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        // With "SAVE.*", bare is "SAVE", so a file named save with no extension is listed too.
        if (!wildcardmatch(name.c_str(), e->d_name) && (bare.empty() || !wildcardmatch(bare.c_str(), e->d_name)))
            continue;
        struct stat st;
        std::string child = host + "/" + e->d_name;
        if (stat(child.c_str(), &st) != 0)
            continue;
        out.push_back({e->d_name, S_ISDIR(st.st_mode), S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size)});
    }
    closedir(d);
    return true;
}

bool diskinfo(const char* path, DiskInfo& info)
{
    std::string host;
    struct statvfs vs;
    if (!hostpath(path, host) || statvfs(host.c_str(), &vs) != 0)
        return false;
    uint32_t unit = static_cast<uint32_t>(vs.f_frsize ? vs.f_frsize : vs.f_bsize);
    // A unit of 4096 becomes 8 sectors of 512, so that sector size times sectors per cluster still
    // gives the unit. One that is not a multiple of 512 is reported as a single sector.
    if (unit >= 512 && unit % 512 == 0) {
        info.bytespersector = 512;
        info.sectorspercluster = unit / 512;
    } else {
        info.bytespersector = unit;
        info.sectorspercluster = 1;
    }
    info.freeclusters = vs.f_bavail;
    info.totalclusters = vs.f_blocks;
    return true;
}

}  // namespace os
