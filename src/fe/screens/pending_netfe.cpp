// Stand-in of the team-management model (see shell/placeholders.h): the
// three words the link sync carries, kept here until the model keeps them.
#include "fe/screens/fesync.h"

namespace {
int32_t teamsyncwords[3];
}

void getteamsyncwords(int32_t words[3])
{
    for (int i = 0; i < 3; i++)
        words[i] = teamsyncwords[i];
}

void setteamsyncwords(const int32_t words[3])
{
    for (int i = 0; i < 3; i++)
        teamsyncwords[i] = words[i];
}
