// The verifying data-file loader: data files read whole into named blocks.
#pragma once
#include <cstdint>

// The data file read whole into a new block named after its path, in the
// memory class and with the flags given; null when it cannot be read.
void* loadgamefile(const char* name, uint32_t flags);
