// Memory classes and named blocks, and the memory primitives.
#include "cmn/memory.h"

#include "os/pages.h"

namespace {
size_t pagebytes;   // known once allocpages has run
}

void* allocpages(size_t* size)
{
    if (pagebytes == 0)
        pagebytes = os::pagesize();
    *size = (*size + pagebytes - 1) / pagebytes * pagebytes;
    return os::mappages(*size);
}

void freepages(void* address)
{
    os::unmappages(address);
}

uint64_t totalphysmem()
{
    return os::physicalmemory();
}
