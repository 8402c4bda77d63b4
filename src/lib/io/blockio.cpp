/*
 * Opens, reads and seeks files for callers that count in whole blocks, on top of the ordinary file
 * calls. The block size is not remembered between calls: opening hands it to the caller, and each
 * read asks the file table for it again. Failures of opening and reading are reported only while
 * libreporterrors is set.
 */
#include "lib/io/blockio.h"

#include <cstring>

#include "lib/core/fatal.h"

namespace {
const char* const BLOCKIO_SITE = "win\\blockio";
}

int openblockhandle(const char* name, FileHandle* handle, int32_t* start, int32_t* size, uint32_t* blocksize)
{
    FileHandle localhandle;
    if (!handle)
        handle = &localhandle;
    if (start)
        *start = 0;
    if (!openfile(name, FILEOPEN_READ | FILEOPEN_SHAREREAD | FILEOPEN_SEQUENTIAL, 0, handle)) {
        if (libreporterrors)
            libfatal(BLOCKIO_SITE, __LINE__, "openblockhandle - OPEN FAILED ON '%s'\n", name ? name : "");
        return 0;
    }
    // The file is already open here, so a failed query must close it and zero the handle before
    // returning.
    if (!getfileinfo(*handle, nullptr, blocksize, size)) {
        closefile(*handle);
        *handle = 0;
        if (libreporterrors)
            libfatal(BLOCKIO_SITE, __LINE__, "openblockhandle - INFO FAILED ON '%s'\n", name ? name : "");
        return 0;
    }
    return 1;
}

int closeblockhandle(FileHandle handle)
{
    return closefile(handle);
}

int32_t readblockhandlea(FileHandle handle, void* dest, int32_t blocks)
{
    uint32_t blocksize;
    if (!getfileinfo(handle, nullptr, &blocksize, nullptr)) {
        if (libreporterrors)
            libfatal(BLOCKIO_SITE, __LINE__, "readblockhandlea - INFO FAILED\n");
        return 0;
    }
    if (blocks <= 0)
        return 0;
    // A count of blocks whose bytes pass 32 bits asks for more than any file
    // holds: read to the end instead of letting the length wrap.
    int64_t length = static_cast<int64_t>(blocksize) * blocks;
    return readfile(handle, dest, length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length));
}

int32_t seekblockhandlea(FileHandle handle, int32_t position)
{
    // The position is in bytes. A failed seek is reported whatever libreporterrors says, and the
    // result is where the file really stands, from which the stream reader works out how many
    // bytes to skip.
    if (!seekfile(handle, position))
        libfatal(BLOCKIO_SITE, __LINE__, "seekblockhandlea - SEEK FAILED\n");
    return tellfile(handle);
}

int blockhandlefile()
{
    libfatal(BLOCKIO_SITE, __LINE__, "blockhandlefile - NOT CURRENTLY SUPPORTED\n");
    return 0;
}

int makecurrentpath(char* buffer, const char* name, int buffersize)
{
    char current[DIRECTORY_SIZE];
    if (!buffer || !name || !getdirectory(current))
        return 0;
    size_t dirlength = std::strlen(current), namelength = std::strlen(name);
    // The 1 is for the terminating zero: a directory of 10 characters and a name of 5 need 16
    // bytes. The two are joined without adding a separator, and a result that does not fit leaves
    // the buffer untouched.
    if (buffersize <= 0 || dirlength + namelength + 1 > static_cast<size_t>(buffersize))
        return 0;
    std::memcpy(buffer, current, dirlength);
    std::memcpy(buffer + dirlength, name, namelength + 1);
    return 1;
}
