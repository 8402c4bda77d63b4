// A temporary directory tree for tests, removed with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "streamrest.h"

// Creates a uniquely named directory and deletes the whole tree with the object, so the files last
// as long as the TempDir. If mkdtemp fails, path stays empty.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // mkdtemp overwrites the X's in place, so it needs a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "varovm-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            path = made;
    }
    ~TempDir()
    {
        // With an error_code a failed removal is reported there and not thrown, which in a
        // destructor would end the program.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    // A copy's destructor would delete the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string str() const { return path.string(); }
    // Writes a file (making its directories) and returns its host path.
    std::string put(const std::string& relative, const std::string& content = {}) const
    {
        std::filesystem::path p = path / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string dir(const std::string& relative) const
    {
        std::filesystem::create_directories(path / relative);
        return (path / relative).string();
    }
};

inline std::string readhostfile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<std::string>(in);
}
