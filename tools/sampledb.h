// The database built from its readable source (data/db/fcdb.txt and the
// like) and attached in memory, for the tools that play or save
// competitions on it.
#pragma once
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "db/database.h"
#include "db/dbwrite.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"

// Threads, memory, the pools and the statistics store, then the source's
// images attached; `images` must outlive the attachment. False, with the
// reason printed under the tool's name, when any step fails.
inline bool attachsourcedatabase(const char* tool, const char* path, DbImages& images)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", tool, path);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    DbSource source;
    std::string error;
    if (!dbparsesource(text.str(), source, error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    initthreads();
    initmemory(16 * 1024 * 1024);
    images = dbwriteimages(source);
    if (!dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) || !dbcreatestats(0) ||
        !dbattach(images.fcdb.data(), uint32_t(images.fcdb.size()), images.lang.data(), uint32_t(images.lang.size()),
                  images.peng.data(), uint32_t(images.peng.size()), 1)) {
        std::fprintf(stderr, "%s: the database does not attach\n", tool);
        return false;
    }
    return true;
}
