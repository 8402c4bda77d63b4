/*
 * Reads and changes single bytes of the live options record, fetched anew from the front end on
 * each call.
 */
#include "match/viewoptions.h"

#include "shell/fecalls.h"

namespace {
constexpr int OPTIONBYTE_DETAIL1 = 20;
constexpr int OPTIONBYTE_VIEWSIZE = 22;
constexpr int32_t VIEWSIZE_FULL = 10;

uint8_t* optionbytes()
{
    return frontendcalls().getliveoptions()->bytes;
}
}  // namespace

int32_t getviewsize()
{
    const int32_t size = optionbytes()[OPTIONBYTE_VIEWSIZE];
    // The byte is unsigned, so only the upper limit needs checking: 200 reads as 10.
    return size <= VIEWSIZE_FULL ? size : VIEWSIZE_FULL;
}

void setviewsize(int32_t size)
{
    optionbytes()[OPTIONBYTE_VIEWSIZE] = uint8_t(size < 0 ? 0 : size > VIEWSIZE_FULL ? VIEWSIZE_FULL : size);
}

void flipoverlayswitch(int32_t which)
{
    if (which == 0 || which == 1) {
        uint8_t& b = optionbytes()[OPTIONBYTE_DETAIL1 + which];
        // A nonzero byte other than 1 also flips to 0: 7 becomes 0, then 1.
        b = b ? 0 : 1;
    }
}
