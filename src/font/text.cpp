// Stand-in of the text state (see shell/placeholders.h): there is no built-in
// font yet, and selecting none changes nothing.
#include "shell/placeholders.h"

void inittextstate()
{
}

const void* getdefaultfont()
{
    return nullptr;
}

void setfont(const void*)
{
}
