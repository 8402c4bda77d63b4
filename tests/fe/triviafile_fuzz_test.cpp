// A trivia file comes from the install tree or the CD as it is: any bytes
// are refused whole (the items stay as they were) or give items whose texts
// end inside their room.
//
// The seeds are files the trivia writer makes. See tests/fuzzing.h for the
// two ways to run it.
#include <cstring>
#include <string>
#include <vector>

#include "fe/options.h"
#include "fe/screens/histfiles.h"
#include "fefuzz.h"
#include "fuzzing.h"
#include "lib/core/bytes.h"

namespace triviafuzz {

bool terminated(const char* text, size_t room)
{
    return std::memchr(text, 0, room) != nullptr;
}

const char* checktrivia(const uint8_t* data, size_t size)
{
    if (!fefuzz::ready())
        return "the fuzz tree cannot be made";
    getliveoptions()->bytes[OPT_LANGUAGE] = 1;
    if (!fefuzz::writefile("fe/teamhist.eng/en.tri", data, size))
        return "the file cannot be written";
    const bool valid = checktriviafile(data, size) == nullptr;
    for (int i = 0; i < TRIVIA_ITEMS; i++)
        std::strcpy(const_cast<TriviaItem*>(gettriviaitem(i))->question, "unchanged");
    const int team1 = size >= 6 ? int(readle16(data + 4)) : 1;
    loadtrivia(team1, 9999);
    for (int i = 0; i < TRIVIA_ITEMS; i++) {
        const TriviaItem* item = gettriviaitem(i);
        if (!valid && std::strcmp(item->question, "unchanged") != 0)
            return "a refused file changed an item";
        if (!terminated(item->question, TRIVIA_QUESTION) || !terminated(item->answer, TRIVIA_CHOICE))
            return "an item text runs past its room";
        for (const char* c : item->choices)
            if (!terminated(c, TRIVIA_CHOICE))
                return "a choice runs past its room";
    }
    return nullptr;
}

TriviaQuestion question(const std::string& q)
{
    return {q, {"one", "two", "three"}, "answer"};
}

std::vector<FuzzBytes> triviaseeds()
{
    return {maketriviafile({{0, {question("G1"), question("G2"), question("G3"), question("G4")}},
                            {31, {question("T1")}},
                            {32, {}}}),
            maketriviafile({{31, {question(std::string(300, 'q'))}}}),
            maketriviafile({})};
}

}  // namespace triviafuzz

VAROVM_FUZZ_TARGET(TriviaFileFuzz, triviafuzz::checktrivia, triviafuzz::triviaseeds)
