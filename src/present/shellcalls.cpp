/*
 * Fetches the live options record afresh on each call; an out-of-range flip is ignored.
 */
#include "present/shellcalls.h"
#include "shell/fecalls.h"

const uint8_t* getoptionbytes()
{
    return frontendcalls().getliveoptions()->bytes;
}

void flipoptionbyte(int index, uint8_t mask)
{
    if (index >= 0 && index < int(sizeof(OptionsRecord)))
        frontendcalls().getliveoptions()->bytes[index] ^= mask;
}
