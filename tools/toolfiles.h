// Whole-file reading and writing for the command-line tools.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// Appends to what out already holds; after a failed read the bytes read so far stay in it. An
// empty file succeeds and adds nothing.
inline bool readfile(const char* path, std::vector<uint8_t>* out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before closing.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

inline bool writefile(const char* path, const uint8_t* bytes, size_t size)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write; buffered bytes may
    // fail only here.
    return std::fclose(f) == 0 && ok;
}

inline bool writefile(const char* path, const std::vector<uint8_t>& bytes)
{
    return writefile(path, bytes.data(), bytes.size());
}
