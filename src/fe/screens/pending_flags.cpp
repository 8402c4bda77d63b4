// Stand-ins of the load and save screens and the table screen (see
// shell/placeholders.h): the flags are kept for the tests to read.
#include "fe/screens/pending_screens.h"
#include "fe/screens/screenflags.h"

namespace {
ScreenFlags flags;
}

void cleargamesaved()
{
    flags.gamesavedcleared++;
}

void cleartablefirstentry()
{
    flags.tablefirstcleared++;
}

ScreenFlags& screenflagsfortests()
{
    return flags;
}
