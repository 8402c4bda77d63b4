#include "lib/io/bigfile.h"

#include <cstring>
#include <string>

#include "lib/core/bytes.h"
#include "lib/core/fatal.h"

namespace {

const char* const SITE = "cmn\\locatbig";

int kindof(const void* big) {
    const uint8_t* b = static_cast<const uint8_t*>(big);
    if (b[0] == 0xC0 && b[1] == 0xFB)
        return BIGFILE_COMPACT;
    if (std::memcmp(b, "BIGF", 4) == 0)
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

int typeofbigfile(const void* big) {
    if (!big) {
        if (libreporterrors)
            libfatal(SITE, __LINE__, "typeofbigfile - NO BIG FILE SET (NULL POINTER)\n");
        return BIGFILE_NONE;
    }
    int kind = kindof(big);
    if (kind == BIGFILE_NONE && libreporterrors)
        libfatal(SITE, __LINE__, "typeofbigfile - FILE IS NOT A UNIT FILE\n");
    return kind;
}

int bigimagefits(const void* big, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(big);
    if (!b || size < 4)
        return 0;
    const int kind = kindof(big);
    const size_t fixed = kind == BIGFILE_COMPACT ? COMPACTBIG_HEADERSIZE : BIGF_HEADERSIZE;
    return kind != BIGFILE_NONE && size >= fixed && headersizeof(big, kind) <= size ? 1 : 0;
}

uint32_t bigheadersize(const void* big) {
    return headersizeof(big, typeofbigfile(big));
}

uint32_t countbigentries(const void* big) {
    int kind = typeofbigfile(big);
    const uint8_t* b = static_cast<const uint8_t*>(big);
    if (kind == BIGFILE_COMPACT)
        return readbe16(b + 4);
    if (kind == BIGFILE_BIGF)
        return readbe32(b + 8);
    return 0;
}

const char* findbigentry(const void* big, const char* name, int entrynum, uint32_t* offset, uint32_t* size) {
    if (offset)
        *offset = 0;
    if (size)
        *size = 0;
    int kind = typeofbigfile(big);
    if (kind == BIGFILE_NONE)
        return nullptr;
    const bool compact = kind == BIGFILE_COMPACT;
    const char* base = static_cast<const char*>(big);
    const size_t end = headersizeof(big, kind);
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
            if (offset)
                *offset = compact ? readbe24(fields) : readbe32(fields);
            if (size)
                *size = compact ? readbe24(fields + 3) : readbe32(fields + 4);
            return entryname;
        }
        pos += fixed + namelength + 1;
    }
    return nullptr;
}

const char* locatebigentry(const void* big, const char* name, int entrynum, uint32_t* offset, uint32_t* size) {
    const char* found = findbigentry(big, name, entrynum, offset, size);
    if (!found && libreporterrors) {
        if (name)
            libfatal(SITE, __LINE__, "locatebigentry: ENTRY \"%s\" NOT FOUND\n", name);
        else
            libfatal(SITE, __LINE__, "locatebigentry: ENTRY #%d NOT FOUND\n", entrynum);
    }
    return found;
}

uint32_t bigentryoffset(const void* big, const char* name) {
    uint32_t offset = 0;
    locatebigentry(big, name, 0, &offset, nullptr);
    return offset;
}

void* getbigentryadr(const void* big, const char* name) {
    uint32_t offset = bigentryoffset(big, name);
    return offset ? const_cast<char*>(static_cast<const char*>(big)) + offset : nullptr;
}

void* findbigentryadr(const void* big, const char* name) {
    int keep = libreporterrors;
    libreporterrors = 0;
    void* address = getbigentryadr(big, name);
    libreporterrors = keep;
    return address;
}

void* getbigentrynum(const void* big, int entrynum) {
    uint32_t offset = 0;
    locatebigentry(big, nullptr, entrynum, &offset, nullptr);
    return offset ? const_cast<char*>(static_cast<const char*>(big)) + offset : nullptr;
}

char* getbigentryname(const void* big, int entrynum, char* buffer, size_t buffersize) {
    if (buffersize == 0)
        return nullptr;
    buffer[0] = 0;
    const char* name = findbigentry(big, nullptr, entrynum, nullptr, nullptr);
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

void locatebigs(const void* big, const char* list, void** addresses) {
    if (!list)
        return;
    // Each name is copied out rather than cut in place: callers pass literals.
    for (const char* start = list;; ++addresses) {
        const char* comma = std::strchr(start, ',');
        std::string name = comma ? std::string(start, comma) : std::string(start);
        *addresses = getbigentryadr(big, name.c_str());
        if (!*addresses && libreporterrors)
            libfatal(SITE, __LINE__, "locatebigs - FILE NOT FOUND '%s'\n", name.c_str());
        if (!comma)
            break;
        start = comma + 1;
    }
}
