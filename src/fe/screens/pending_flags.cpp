// Stand-in of the table screen (see
// shell/placeholders.h): the flags are kept for the tests to read.
#include "fe/screens/pending_screens.h"
#include "fe/screens/screenflags.h"

namespace {
ScreenFlags flags;
}

void cleartablefirstentry()
{
    flags.tablefirstcleared++;
}

ScreenFlags& screenflagsfortests()
{
    return flags;
}
