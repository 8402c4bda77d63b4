#include "lib/io/bigfile.h"

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <string>

#include "lib/core/bytes.h"
#include "lib/core/fatal.h"

namespace {

const char* const SITE = "cmn\\locatbig";

// The kind, when the image holds at least its fixed header.
int kindof(const void* big, uint32_t bigsize) {
    const uint8_t* b = static_cast<const uint8_t*>(big);
    if (bigsize >= COMPACTBIG_HEADERSIZE && b[0] == 0xC0 && b[1] == 0xFB)
        return BIGFILE_COMPACT;
    if (bigsize >= BIGF_HEADERSIZE && std::memcmp(b, "BIGF", 4) == 0)
        return BIGFILE_BIGF;
    return BIGFILE_NONE;
}

uint32_t headersizeof(const void* big, int kind) {
    const uint8_t* b = static_cast<const uint8_t*>(big);
    if (kind == BIGFILE_COMPACT)
        return readbe16(b + 2) + 4;
    if (kind == BIGFILE_BIGF)
        return readbe32(b + 12);
    return 0;
}

int foldcase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The stored name has a known length (its zero lies inside the directory).
bool sameentryname(const char* stored, size_t storedlength, const char* wanted) {
    for (size_t i = 0; i < storedlength; ++i) {
        if (wanted[i] == 0 || foldcase(stored[i]) != foldcase(wanted[i]))
            return false;
    }
    return wanted[storedlength] == 0;
}

}  // namespace

int typeofbigfile(const void* big, uint32_t bigsize) {
    if (!big) {
        if (libreporterrors)
            libfatal(SITE, __LINE__, "typeofbigfile - NO BIG FILE SET (NULL POINTER)\n");
        return BIGFILE_NONE;
    }
    int kind = kindof(big, bigsize);
    if (kind == BIGFILE_NONE && libreporterrors)
        libfatal(SITE, __LINE__, "typeofbigfile - FILE IS NOT A UNIT FILE\n");
    return kind;
}

int bigimagefits(const void* big, size_t size) {
    if (!big || size < 4)
        return 0;
    const uint32_t bigsize = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    const int kind = kindof(big, bigsize);
    return kind != BIGFILE_NONE && headersizeof(big, kind) <= bigsize ? 1 : 0;
}

uint32_t bigheadersize(const void* big, uint32_t bigsize) {
    return headersizeof(big, typeofbigfile(big, bigsize));
}

uint32_t countbigentries(const void* big, uint32_t bigsize) {
    int kind = typeofbigfile(big, bigsize);
    const uint8_t* b = static_cast<const uint8_t*>(big);
    if (kind == BIGFILE_NONE)
        return 0;
    const bool compact = kind == BIGFILE_COMPACT;
    const uint32_t count = compact ? readbe16(b + 4) : readbe32(b + 8);
    // Every entry takes its fixed fields and at least a terminating zero of
    // the directory that the image holds: a damaged count claims no more, so
    // a walk over the entries stays as short as the file.
    const uint32_t end = std::min(headersizeof(big, kind), bigsize);
    const uint32_t first = compact ? COMPACTBIG_HEADERSIZE : BIGF_HEADERSIZE;
    const uint32_t fixed = compact ? COMPACTBIG_ENTRYFIXED : BIGF_ENTRYFIXED;
    const uint32_t room = end > first ? (end - first) / (fixed + 1) : 0;
    return std::min(count, room);
}

const char* findbigentry(const void* big, uint32_t bigsize, const char* name, int entrynum, uint32_t* offset,
                         uint32_t* size) {
    if (offset)
        *offset = 0;
    if (size)
        *size = 0;
    int kind = typeofbigfile(big, bigsize);
    if (kind == BIGFILE_NONE)
        return nullptr;
    const bool compact = kind == BIGFILE_COMPACT;
    const char* base = static_cast<const char*>(big);
    const size_t end = headersizeof(big, kind);
    // A directory longer than the image: the file was cut, and the data of
    // every entry (which follows the directory) with it.
    if (end > bigsize)
        return nullptr;
    const size_t fixed = compact ? COMPACTBIG_ENTRYFIXED : BIGF_ENTRYFIXED;
    size_t pos = compact ? COMPACTBIG_HEADERSIZE : BIGF_HEADERSIZE;
    for (int index = 0; pos < end; ++index) {
        // An entry whose fields or name would run past the directory's end is
        // damaged; nothing after it can be trusted either.
        if (end - pos <= fixed)
            return nullptr;
        const char* entryname = base + pos + fixed;
        const void* zero = std::memchr(entryname, 0, end - pos - fixed);
        if (!zero)
            return nullptr;
        const size_t namelength = static_cast<const char*>(zero) - entryname;
        const bool match = name ? sameentryname(entryname, namelength, name) : index == entrynum;
        if (match) {
            const char* fields = base + pos;
            const uint32_t at = compact ? readbe24(fields) : readbe32(fields);
            const uint32_t length = compact ? readbe24(fields + 3) : readbe32(fields + 4);
            // Data that does not lie inside the image is not there to hand out.
            if (at == 0 || uint64_t{at} + length > bigsize)
                return nullptr;
            if (offset)
                *offset = at;
            if (size)
                *size = length;
            return entryname;
        }
        pos += fixed + namelength + 1;
    }
    return nullptr;
}

const char* locatebigentry(const void* big, uint32_t bigsize, const char* name, int entrynum, uint32_t* offset,
                           uint32_t* size) {
    const char* found = findbigentry(big, bigsize, name, entrynum, offset, size);
    if (!found && libreporterrors) {
        if (name)
            libfatal(SITE, __LINE__, "locatebigentry: ENTRY \"%s\" NOT FOUND\n", name);
        else
            libfatal(SITE, __LINE__, "locatebigentry: ENTRY #%d NOT FOUND\n", entrynum);
    }
    return found;
}

uint32_t bigentryoffset(const void* big, uint32_t bigsize, const char* name) {
    uint32_t offset = 0;
    locatebigentry(big, bigsize, name, 0, &offset, nullptr);
    return offset;
}

void* getbigentryadr(const void* big, uint32_t bigsize, const char* name) {
    uint32_t offset = bigentryoffset(big, bigsize, name);
    return offset ? const_cast<char*>(static_cast<const char*>(big)) + offset : nullptr;
}

void* findbigentryadr(const void* big, uint32_t bigsize, const char* name) {
    int keep = libreporterrors;
    libreporterrors = 0;
    void* address = getbigentryadr(big, bigsize, name);
    libreporterrors = keep;
    return address;
}

void* getbigentrynum(const void* big, uint32_t bigsize, int entrynum) {
    uint32_t offset = 0;
    locatebigentry(big, bigsize, nullptr, entrynum, &offset, nullptr);
    return offset ? const_cast<char*>(static_cast<const char*>(big)) + offset : nullptr;
}

char* getbigentryname(const void* big, uint32_t bigsize, int entrynum, char* buffer, size_t buffersize) {
    if (buffersize == 0)
        return nullptr;
    buffer[0] = 0;
    const char* name = findbigentry(big, bigsize, nullptr, entrynum, nullptr, nullptr);
    if (!name)
        return nullptr;
    // findbigentry has seen this name's zero inside the directory.
    size_t length = std::strlen(name);
    if (length > buffersize - 1)
        length = buffersize - 1;
    std::memcpy(buffer, name, length);
    buffer[length] = 0;
    return buffer;
}

void locatebigs(const void* big, uint32_t bigsize, const char* list, void** addresses) {
    if (!list)
        return;
    // Each name is copied out rather than cut in place: callers pass literals.
    for (const char* start = list;; ++addresses) {
        const char* comma = std::strchr(start, ',');
        std::string name = comma ? std::string(start, comma) : std::string(start);
        *addresses = getbigentryadr(big, bigsize, name.c_str());
        if (!*addresses && libreporterrors)
            libfatal(SITE, __LINE__, "locatebigs - FILE NOT FOUND '%s'\n", name.c_str());
        if (!comma)
            break;
        start = comma + 1;
    }
}
