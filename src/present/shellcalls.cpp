#include "present/shellcalls.h"

#include "shell/placeholders.h"

const uint8_t* getoptionbytes()
{
    return getliveoptions()->bytes;
}
