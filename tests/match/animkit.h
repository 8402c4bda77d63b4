// The data kit's motion bank and animation table, built by motiongen from
// data/match into a temporary directory (empty when that fails).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/tempdir.h"

#if defined(VAROVM_MOTIONGEN)
namespace animkit {

using Bytes = std::vector<uint8_t>;

struct Kit {
    Bytes bank, block;
};

inline Bytes readfile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Kit build()
{
    Kit out;
    TempDir dir;
    const std::string src = std::string(VAROVM_SOURCE_DIR) + "/data/match/";
    const std::string cmd = std::string(VAROVM_MOTIONGEN) + " " + src + "skeleton.txt " + src + "motions.txt " +
                            dir.str() + "/a.mo " + src + "playeranims.txt " + dir.str() + "/a.tbi";
    if (std::system(cmd.c_str()) != 0)
        return out;
    out.bank = readfile(dir.str() + "/a.mo");
    out.block = readfile(dir.str() + "/a.tbi");
    return out;
}

} // namespace animkit
#endif
