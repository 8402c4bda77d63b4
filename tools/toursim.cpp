// toursim: plays a whole tournament headless from a seed, every fixture
// decided by the computer (human teams' fixtures through the result-only
// choice), and prints the transcript: every fixture and score, the tables at
// each phase end, the awards and the end.
//
//   toursim SEED [SOURCE.txt] [HUMAN-TEAM-ID ...]
//
// The database is built from its readable source (default data/db/fcdb.txt).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "db/competition.h"
#include "db/database.h"
#include "db/dbwrite.h"
#include "lib/core/threads.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: toursim SEED [SOURCE.txt] [HUMAN-TEAM-ID ...]\n");
        return 2;
    }
    const int seed = std::atoi(argv[1]);
    std::string path = "data/db/fcdb.txt";
    std::vector<int> humans;
    for (int i = 2; i < argc; i++) {
        char* end;
        const long id = std::strtol(argv[i], &end, 10);
        if (*end == 0 && id > 0 && id < 2048)
            humans.push_back(int(id));
        else
            path = argv[i];
    }
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "toursim: cannot read %s\n", path.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    DbSource source;
    std::string error;
    if (!dbparsesource(text.str(), source, error)) {
        std::fprintf(stderr, "toursim: %s\n", error.c_str());
        return 1;
    }
    initthreads();
    initmemory(16 * 1024 * 1024);
    const DbImages images = dbwriteimages(source);
    if (!dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) || !dbcreatestats(0) ||
        !dbattach(const_cast<uint8_t*>(images.fcdb.data()), uint32_t(images.fcdb.size()),
                  const_cast<uint8_t*>(images.lang.data()), uint32_t(images.lang.size()),
                  const_cast<uint8_t*>(images.peng.data()), uint32_t(images.peng.size()), 1)) {
        std::fprintf(stderr, "toursim: the database does not attach\n");
        return 1;
    }
    const std::string transcript = toursimulate(seed, humans.data(), int(humans.size()));
    std::fwrite(transcript.data(), 1, transcript.size(), stdout);
    return 0;
}
