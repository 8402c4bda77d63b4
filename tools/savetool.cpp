// savetool: checks the files the game keeps in its user directory and writes
// a sample saved game.
//
//   savetool check FILE                 "ok KIND" (options, slot, userdb), or
//                                       "refused: REASON" (exit 1)
//   savetool sample-slot OUT [SOURCE]   a valid slot file of a tournament just
//                                       drawn on the database built from SOURCE
//                                       (default data/db/fcdb.txt)
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sampledb.h"
#include "toolfiles.h"
#include "db/competition.h"
#include "fe/options.h"
#include "fe/screens/saveslots.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"

namespace {

// A team of the sample data set's tournament, the sample's human side.
constexpr int SAMPLEHUMAN = 65;

int usage()
{
    std::fprintf(stderr, "usage: savetool check FILE | sample-slot OUT [SOURCE.txt]\n");
    return 2;
}

bool store()
{
    initthreads();
    return initmemory(16 * 1024 * 1024) && dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) && dbcreatestats(0);
}

int refuse(const char* why)
{
    std::printf("refused: %s\n", why);
    return 1;
}

// The user database files hold one kind each: the name says which; a file
// of another name passes when it reads as any one kind or all four.
int userdbkinds(const std::string& path)
{
    std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (int kind : {DB_USER_TRANSFERS, DB_USER_TEAMMNG, DB_USER_TEAMEDITS, DB_USER_PLAYEREDITS}) {
        const std::string own = dbuserfilename(kind);
        if (own.substr(own.find('\\') + 1) == name)
            return kind;
    }
    return 0;
}

int check(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!readfile(path, &bytes))
        return refuse("cannot be read");
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ORAV", 4) == 0) {
        if (const char* why = checkoptionsrecord(bytes.data(), bytes.size()))
            return refuse(why);
        std::printf("ok options\n");
        return 0;
    }
    if (!store())
        return refuse("no memory for the database's lists");
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "FCTM", 4) == 0) {
        if (const char* why = checkslotfile(bytes.data(), bytes.size()))
            return refuse(why);
        std::printf("ok slot\n");
        return 0;
    }
    const int named = userdbkinds(path);
    const int tries[] = {DB_USER_TRANSFERS, DB_USER_TEAMMNG, DB_USER_TEAMEDITS, DB_USER_PLAYEREDITS, DB_USER_ALL};
    for (int kinds : tries)
        if ((!named || kinds == named) && dbcheckuserimage(bytes.data(), bytes.size(), kinds)) {
            std::printf("ok userdb\n");
            return 0;
        }
    return refuse(named ? "the user database file is damaged" : "not an options, slot or user database file");
}

int sampleslot(const char* out, const char* sourcepath)
{
    DbImages images;
    if (!attachsourcedatabase("savetool", sourcepath, images))
        return 1;
    auto comp = std::make_unique<Competition>();
    auto block = std::make_unique<CompSaveBlock>();
    const int human = SAMPLEHUMAN;
    uint32_t words[6];
    tournewtournament(comp.get(), block.get(), 1, &human, 1, words);
    touradvance(comp.get());
    const std::vector<uint8_t> image = buildsaveimage(comp.get(), "00");
    if (image.empty() || !writefile(out, image)) {
        std::fprintf(stderr, "savetool: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "check") == 0)
        return check(argv[2]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "sample-slot") == 0)
        return sampleslot(argv[2], argc == 4 ? argv[3] : "data/db/fcdb.txt");
    return usage();
}
