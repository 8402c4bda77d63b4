// Stand-in of the competition state (see shell/placeholders.h): no
// competition runs; a test says what it would answer and sees the calls.
#include "fe/screens/compstate.h"

#include "fe/screens/pending_screens.h"

namespace {
CompetitionView view;
}

void applycompetitionresult()
{
    view.applied++;
}

void advancecompetition()
{
    view.advanced++;
}

int getcompetitionformat()
{
    return view.format;
}

int iscompetitiontablepending()
{
    return view.tablepending;
}

int getgrouppagecode()
{
    return view.pagecode;
}

int getstagedone()
{
    return view.stagedone;
}

int getcontrolledscore(int* own, int* other)
{
    *own = view.own;
    *other = view.other;
    return view.controlled;
}

CompetitionView& competitionviewfortests()
{
    return view;
}

// No competition runs yet: every fixture counts as a group match.
int getroundkind()
{
    return 1;
}
