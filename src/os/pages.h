// Whole pages of memory straight from the operating system.
#pragma once
#include <cstddef>
#include <cstdint>

namespace os {
size_t pagesize();
// Reserves and commits `size` bytes (a multiple of pagesize()) read-write.
void* mappages(size_t size);
void unmappages(void* address);
uint64_t physicalmemory();
}
