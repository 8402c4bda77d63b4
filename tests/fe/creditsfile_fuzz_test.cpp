// A credits file comes from the install tree or the CD as it is: any bytes
// either roll whole or are refused, and the roll never reads past the file,
// whatever its entries claim.
//
// The seeds are files the credits writer makes. See tests/fuzzing.h for the
// two ways to run it.
#include <vector>

#include "fe/options.h"
#include "fe/screens/credits.h"
#include "fefuzz.h"
#include "fuzzing.h"

namespace creditsfuzz {

const char* checkcredits(const uint8_t* data, size_t size)
{
    if (!fefuzz::ready())
        return "the fuzz tree cannot be made";
    getliveoptions()->bytes[OPT_LANGUAGE] = 1;
    if (!fefuzz::writefile("fe/ukcred.bin", data, size))
        return "the file cannot be written";
    int entries;
    const bool valid = checkcreditsfile(data, size, &entries) == nullptr;
    freecreditsfile();
    creditsenter(nullptr);
    const CreditsRoll& roll = getcreditsroll();
    if (!valid && roll.size != 0)
        return "a refused file rolls";
    for (int tick = 0; tick < 400; tick++) {
        creditstick(nullptr);
        if (roll.position > roll.size)
            return "the read position passed the file's end";
        if (roll.firstrow < 0 || roll.firstrow >= CREDITS_ROWS || roll.offset < 0 || roll.offset >= CREDITS_ROWSTEP)
            return "the roll left its rows";
    }
    freecreditsfile();
    return nullptr;
}

std::vector<FuzzBytes> creditsseeds()
{
    return {makecreditsfile({{CREDITS_BLANK, 0, {}},
                             {CREDITS_TEXTID, 4764, {}},
                             {CREDITS_TEXT, 0, "An Invented Name"},
                             {CREDITS_NONE, 0, {}},
                             {CREDITS_TEXTID, 3756, {}}}),
            makecreditsfile({{CREDITS_TEXT, 0, "A"}, {CREDITS_TEXT, 0, ""}, {CREDITS_BLANK, 0, {}}}),
            {}};
}

}  // namespace creditsfuzz

VAROVM_FUZZ_TARGET(CreditsFileFuzz, creditsfuzz::checkcredits, creditsfuzz::creditsseeds)
