// Stand-in of the classic matches screen (see shell/placeholders.h): it
// keeps the count it is told, for the tests to read.
#include "fe/screens/classics.h"

#include "fe/screens/pending_screens.h"

namespace {
int count = 1;
int played;
}

void setclassiccount(int n)
{
    count = n < 1 ? 1 : n > 8 ? 8 : n;
}

int getclassiccountfortests()
{
    return count;
}

int getplayedclassic()
{
    return played;
}

void setplayedclassicfortests(int n)
{
    played = n;
}
