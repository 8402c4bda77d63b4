// A CD stream double for the streamer: files by name in memory, a reader that
// moves only as far as the test lets it (read), a ring of a given number of
// chunks, and counts of the requests it was given. Chunks handed out stay
// where they are until released (in any order: headers go back at once while
// the data before them waits to be played).
#pragma once
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/io/cdstream.h"
#include "lib/sound/sndstream.h"

struct FakeCd {
    using Bytes = std::vector<uint8_t>;
    struct Request {
        std::string name;   // empty: seek within the file before it
        int32_t offset;
        bool opens;
    };
    std::map<std::string, Bytes> files;
    std::string name;          // the file being read, empty when idle
    size_t position = 0;
    bool waitingseek = false;
    std::deque<Request> queue;
    std::list<Bytes> ready, taken;
    size_t capacity = 1000;    // chunks the ring holds, taken or ready
    int freeblocks = 8;
    int opens = 0, seeks = 0, releases = 0, unknown = 0;
    void (*onempty)() = nullptr;   // called when a chunk is asked for and none is ready

    static FakeCd& the()
    {
        static FakeCd cd;
        return cd;
    }
    static inline CdStream* const STREAM = reinterpret_cast<CdStream*>(uintptr_t(0x1000));

    void clear() { the() = FakeCd{}; }
    void next()
    {
        name.clear();
        while (!queue.empty()) {
            Request r = queue.front();
            queue.pop_front();
            if (!r.name.empty())
                name = r.name, position = 0;
            if (!name.empty() && (r.offset > 0 || r.name.empty()))
                position = size_t(r.offset);
            if (!name.empty())
                return;
        }
    }
    // Moves up to `chunks` chunks of the file into the ring; the chunks moved.
    int read(int chunks)
    {
        int moved = 0;
        while (moved < chunks && !name.empty() && !waitingseek && ready.size() + taken.size() < capacity) {
            const Bytes& f = files[name];
            if (position + 8 > f.size()) {
                next();
                continue;
            }
            const uint32_t size = readle32(&f[position + 4]);
            // A chunk that runs past its file, or is shorter than its own
            // header, ends the file as the reader would find it.
            if (size < 8 || size > f.size() - position) {
                next();
                continue;
            }
            const bool end = std::memcmp(&f[position], "SCEl", 4) == 0;
            if (end && !queue.empty()) {
                next();
                continue;
            }
            ready.emplace_back(f.begin() + long(position), f.begin() + long(position + size));
            position += size;
            ++moved;
            if (end)
                name.clear();
        }
        return moved;
    }
    int32_t level() const
    {
        int32_t n = 0;
        for (const Bytes& b : ready)
            n += int32_t(b.size()) - 8;
        return n;
    }
    void open(const char* file, bool wait)
    {
        ++opens;
        name = file;
        position = 0;
        waitingseek = wait;
    }

    static const StreamSource* source()
    {
        static const StreamSource s = {
            [](CdStream*, const char* n) { the().queue.clear(); the().ready.clear(); the().open(n, false); },
            [](CdStream*, const char* n) { the().queue.clear(); the().ready.clear(); the().open(n, true); },
            [](CdStream*, const char* n) {
                ++the().opens;
                the().queue.push_back({n, 0, true});
                if (the().name.empty())
                    the().next();
            },
            [](CdStream*, const char* n) {
                ++the().opens;
                the().queue.push_back({n, -1, true});
            },
            [](CdStream*, int32_t offset) {
                ++the().seeks;
                FakeCd& cd = the();
                if (cd.waitingseek) {
                    cd.position = size_t(offset);
                    cd.waitingseek = false;
                } else if (!cd.queue.empty() && cd.queue.back().offset == -1) {
                    cd.queue.back().offset = offset;
                } else {
                    cd.queue.push_back({"", offset, false});
                }
                if (cd.name.empty())
                    cd.next();
            },
            [](CdStream*, const char* n) { the().ready.clear(); the().queue.clear(); the().open(n, true); },
            [](CdStream*, int32_t offset) {
                ++the().seeks;
                the().ready.clear();
                the().position = size_t(offset);
            },
            [](CdStream*) -> StreamChunkHeader* {
                FakeCd& cd = the();
                if (cd.ready.empty() && cd.onempty)
                    cd.onempty();
                if (cd.ready.empty())
                    return nullptr;
                cd.taken.splice(cd.taken.end(), cd.ready, cd.ready.begin());
                return reinterpret_cast<StreamChunkHeader*>(cd.taken.back().data());
            },
            [](CdStream*, StreamChunkHeader* chunk) {
                FakeCd& cd = the();
                ++cd.releases;
                for (auto i = cd.taken.begin(); i != cd.taken.end(); ++i)
                    if (reinterpret_cast<StreamChunkHeader*>(i->data()) == chunk) {
                        cd.taken.erase(i);
                        return;
                    }
                ++cd.unknown;
            },
            [](CdStream*) { return the().level(); },
            [](CdStream*) { return int(the().ready.size() + the().taken.size() >= the().capacity); },
            [] { return int(the().name.empty() && the().queue.empty()); },
            [](int n) { return int(the().freeblocks >= n); },
        };
        return &s;
    }
};
