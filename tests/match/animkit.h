// The data kit's motion bank and animation table, built by motiongen from
// data/match into a temporary directory (empty when that fails).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "os/tempdir.h"
#include "testarena.h"
#include "streamrest.h"

#if defined(VAROVM_MOTIONGEN)
namespace animkit {

using Bytes = std::vector<uint8_t>;

struct Kit {
    Bytes bank, block;
};

inline Bytes readfile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<Bytes>(in);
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

// The kit, built once per test program.
inline const Kit& shared()
{
    static const Kit k = build();
    return k;
}

// The shared kit's animations loaded afresh (the memory arena up first), with
// a strike event; false when the kit could not be built or loaded.
inline bool loadshared(AnimEvent strikeevent = nullptr)
{
    closeanimations();   // whatever an earlier test left open
    const bool memory = testarenaup();
    const Kit& k = shared();
    return memory && !k.block.empty() &&
           initanimations(k.bank.data(), uint32_t(k.bank.size()), k.block.data(), uint32_t(k.block.size()),
                          "aiseqs.tbi", strikeevent, nullptr) == 1;
}

} // namespace animkit
#endif
