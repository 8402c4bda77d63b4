#include "match/matchsnapshot.h"

#include <cstring>

namespace {

struct Entry {
    const char* name;
    void* at;                    // a plain region, or null for hooks
    size_t size;
    size_t (*bytes)();
    void (*save)(void* to);
    int (*fits)(const void* from);
    void (*restore)(const void* from);
};

// Filled by the modules' static registrations, in whatever order they run:
// built on first use, so that no module's registration runs before it.
std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}

// Each entry's part of a snapshot starts with its size, so a snapshot from
// another build (or a hook whose size changed) is refused, not misread.
void putsize(std::vector<uint8_t>& out, size_t n)
{
    const uint64_t v = n;
    const size_t at = out.size();
    out.resize(at + sizeof v);
    std::memcpy(out.data() + at, &v, sizeof v);
}

}  // namespace

int registermatchstate(const char* name, void* at, size_t size)
{
    registry().push_back(Entry{name, at, size, nullptr, nullptr, nullptr, nullptr});
    return 1;
}

int registermatchhooks(const char* name, size_t (*bytes)(), void (*save)(void* to), int (*fits)(const void* from),
                       void (*restore)(const void* from))
{
    registry().push_back(Entry{name, nullptr, 0, bytes, save, fits, restore});
    return 1;
}

std::vector<std::string> matchsnapshotnames()
{
    std::vector<std::string> names;
    for (const Entry& e : registry())
        names.emplace_back(e.name);
    return names;
}

void savematchsnapshot(MatchSnapshot* snapshot)
{
    std::vector<uint8_t>& out = snapshot->bytes;
    out.clear();
    for (const Entry& e : registry()) {
        const size_t n = e.at ? e.size : e.bytes();
        putsize(out, n);
        const size_t at = out.size();
        out.resize(at + n);
        if (e.at)
            std::memcpy(out.data() + at, e.at, n);
        else if (n)
            e.save(out.data() + at);
    }
}

int restorematchsnapshot(const MatchSnapshot& snapshot, std::string* refused)
{
    const std::vector<uint8_t>& in = snapshot.bytes;
    // Every size is checked before anything is written: a snapshot that does
    // not fit leaves the engine as it was.
    size_t at = 0;
    for (const Entry& e : registry()) {
        uint64_t n = 0;
        if (in.size() - at < sizeof n) {
            if (refused)
                *refused = e.name;
            return 0;
        }
        std::memcpy(&n, in.data() + at, sizeof n);
        at += sizeof n;
        const bool fits = (e.at ? n == e.size : n == e.bytes()) && in.size() - at >= n &&
                          (e.at || !n || e.fits(in.data() + at));
        if (!fits) {
            if (refused)
                *refused = e.name;
            return 0;
        }
        at += size_t(n);
    }
    if (at != in.size()) {
        if (refused)
            *refused = "(the snapshot is longer than the registry)";
        return 0;
    }
    at = 0;
    for (const Entry& e : registry()) {
        uint64_t n = 0;
        std::memcpy(&n, in.data() + at, sizeof n);
        at += sizeof n;
        if (e.at)
            std::memcpy(e.at, in.data() + at, size_t(n));
        else if (n)
            e.restore(in.data() + at);
        at += size_t(n);
    }
    return 1;
}

std::vector<std::string> matchsnapshotdiffers(const MatchSnapshot& a, const MatchSnapshot& b)
{
    std::vector<std::string> names;
    size_t at = 0;
    for (const Entry& e : registry()) {
        uint64_t na = 0, nb = 0;
        if (a.bytes.size() < at + sizeof na || b.bytes.size() < at + sizeof nb)
            break;
        std::memcpy(&na, a.bytes.data() + at, sizeof na);
        std::memcpy(&nb, b.bytes.data() + at, sizeof nb);
        at += sizeof na;
        if (na != nb || a.bytes.size() - at < na || b.bytes.size() - at < na ||
            std::memcmp(a.bytes.data() + at, b.bytes.data() + at, size_t(na)) != 0)
            names.emplace_back(e.name);
        if (na != nb)
            break;
        at += size_t(na);
    }
    return names;
}
