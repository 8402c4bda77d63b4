// The sample data set (data/db/fcdb.txt) as the database writer writes it,
// for the fuzz targets of the database and the competitions. Other tests of
// the same program attach databases of their own, so every input makes sure
// the sample is the one attached.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "db/database.h"
#include "db/dbwrite.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"

inline DbImages& fuzzsampleimages()
{
    static DbImages images = [] {
        std::ifstream in(VAROVM_SOURCE_DIR "/data/db/fcdb.txt");
        std::stringstream text;
        text << in.rdbuf();
        DbSource source;
        std::string error;
        if (!dbparsesource(text.str(), source, error)) {
            std::fprintf(stderr, "the sample database source: %s\n", error.c_str());
            std::abort();
        }
        return dbwriteimages(source);
    }();
    return images;
}

// Memory, the pools and the statistics store, made when missing.
inline bool fuzzdbstore()
{
    static const bool threads = (initthreads(), true);
    (void)threads;
    if (!getmemclass(0) && !initmemory(16 * 1024 * 1024))
        return false;
    if (!dblist(DB_TEAMEDITS)->elements && !dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0))
        return false;
    return dbgetstatslist()->elements || dbcreatestats(0);
}

// The sample attached to the store; false when it cannot be.
inline bool fuzzattachsample()
{
    DbImages& images = fuzzsampleimages();
    const DbList* teams = dblist(DB_TEAMS);
    const uint8_t* start = images.fcdb.data();
    if (dbisattached() && teams->elements >= start && teams->elements < start + images.fcdb.size() &&
        dblist(DB_TEAMEDITS)->elements && dbgetstatslist()->elements)
        return true;
    if (!fuzzdbstore())
        return false;
    return dbattach(images.fcdb.data(), uint32_t(images.fcdb.size()), images.lang.data(),
                    uint32_t(images.lang.size()), images.peng.data(), uint32_t(images.peng.size()), 1) == 1;
}
