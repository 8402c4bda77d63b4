// What the Glide driver tests share: the driver's entry points bound from
// a loaded library, and readers of the stand-ins' call traces.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "lib/korven/korven.h"
#include "os/dylib.h"

// Binds the host's 34 entry points of a loaded driver.
inline void bindentries(os::Library* library, DriverEntryTable& table)
{
    void** slots = reinterpret_cast<void**>(&table);
    for (int i = 0; i < DRIVER_ENTRIES; i++) {
        slots[i] = os::bindsymbol(library, driverentrynames[i]);
        ASSERT_NE(slots[i], nullptr) << driverentrynames[i];
    }
}

template <class F>
void bindsymbol(os::Library* library, F& f, const char* name)
{
    f = reinterpret_cast<F>(os::bindsymbol(library, name));
    ASSERT_NE(f, nullptr) << name;
}

// True when the lines appear in this order (others may come between).
inline bool inorder(const std::string& log, std::initializer_list<std::string> lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, at);
        if (found == std::string::npos)
            return false;
        at = found + line.size();
    }
    return true;
}

inline int countof(const std::string& log, const std::string& what)
{
    int n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        n++;
    return n;
}

inline DriverVertex vertex(float x, float y, uint32_t colour = 0xFFFFFFFF, float z = 0.5f, float rhw = 1.0f, float u = 0,
                    float v = 0)
{
    return DriverVertex{x, y, z, rhw, colour, 0, u, v};
}

// The x of each vertex of every triangle drawn, a bias taken off: a vertex list
// made with x = its index names the triangles by their vertices.
inline std::vector<std::array<int, 3>> triangles(const std::string& log, double bias = 786432.0)
{
    std::vector<std::array<int, 3>> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("grDrawTriangle ", 0) != 0 && line.rfind("grAADrawTriangle ", 0) != 0)
            continue;
        std::array<int, 3> t{};
        size_t at = 0;
        for (int i = 0; i < 3; i++) {
            at = line.find('(', at) + 1;
            t[i] = static_cast<int>(std::lround(std::strtod(line.c_str() + at, nullptr) - bias));
        }
        out.push_back(t);
    }
    return out;
}

using Tri = std::array<int, 3>;

// Where a texture starts in texture memory: the address of the first unit's
// grTexSource in the calls (-1 when there is none).
inline long texturesource(const std::string& log)
{
    const size_t at = log.find("grTexSource 0 ");
    return at == std::string::npos ? -1L : std::strtol(log.c_str() + at + 14, nullptr, 10);
}
