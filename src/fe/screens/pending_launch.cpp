// Stand-ins of the competition set-up's and state's calls the classic
// matches screen makes (see shell/placeholders.h): they keep what they are
// told. They go when the competition modules arrive.
#include "fe/screens/pending_launch.h"

namespace {
int fixedteams[2];
int classicnumber;
}  // namespace

void setfixedmatchteams(int leftteam, int rightteam)
{
    fixedteams[0] = leftteam;
    fixedteams[1] = rightteam;
}

void setclassicmatch(int number)
{
    classicnumber = number;
}
