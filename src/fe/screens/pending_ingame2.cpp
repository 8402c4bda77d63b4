// Stand-in: the match's prepared facts come with the team history's trivia
// (see shell/placeholders.h). Until then there are none, and the statistics
// screen shows no facts block.
#include "fe/screens/igscreens.h"

const char* gettriviafield(int32_t, int32_t)
{
    return nullptr;
}
