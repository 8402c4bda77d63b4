/*
 * Hands out private, zero-filled memory mappings and remembers the length of each by its address,
 * so that the address alone is enough to give one back.
 */
#include "os/pages.h"

#include <mutex>
#include <unordered_map>
#include <sys/mman.h>
#include <unistd.h>

namespace os {
namespace {
// munmap needs the length; callers of unmappages only keep the address.
std::mutex maplock;
std::unordered_map<void*, size_t> maps;
}

size_t pagesize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* mappages(size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    std::lock_guard<std::mutex> hold(maplock);
    maps[p] = size;
    return p;
}

void unmappages(void* address)
{
    size_t size = 0;
    {
        std::lock_guard<std::mutex> hold(maplock);
        auto it = maps.find(address);
        // An address that is not in the table, null included, is ignored.
        if (it == maps.end())
            return;
        size = it->second;
        // Erased before munmap: once unmapped, the address may come back from another thread's
        // mmap, whose new entry must survive.
        maps.erase(it);
    }
    munmap(address, size);
}

uint64_t physicalmemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<uint64_t>(pages) * pagesize() : 0;
}
}
