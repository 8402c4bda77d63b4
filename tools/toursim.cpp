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
#include <string>
#include <vector>

#include "db/competition.h"
#include "sampledb.h"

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
    DbImages images;
    if (!attachsourcedatabase("toursim", path.c_str(), images))
        return 1;
    const std::string transcript = toursimulate(seed, humans.data(), int(humans.size()));
    std::fwrite(transcript.data(), 1, transcript.size(), stdout);
    return 0;
}
