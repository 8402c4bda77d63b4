// The verifying data-file loader.
//
// For now the least of it: the file is read whole, through the file table,
// into a block named after its path, with error reports off (a missing file
// gives null, never a fatal report). The table of sizes and CRCs, the CD
// fallback and the music top-up around the read come with the rest of the
// loader.
#include "shell/loader.h"

#include "cmn/memory.h"
#include "win/fatal.h"
#include "win/files.h"

void* loadgamefile(const char* name, uint32_t flags)
{
    const int report = libreporterrors;
    libreporterrors = 0;
    void* block = nullptr;
    FileHandle h = 0;
    if (openfile(name, FILEOPEN_READ | FILEOPEN_SHAREREAD | FILEOPEN_SEQUENTIAL, FILEBLOCK_DEFAULT, &h) && h) {
        int32_t size = 0;
        getfileinfo(h, nullptr, nullptr, &size);
        if (size > 0)
            block = reservememadr(name, size, flags);
        if (block && readfile(h, block, size) != size) {
            freememadr(block);
            block = nullptr;
        }
        closefile(h);
    }
    libreporterrors = report;
    return block;
}
