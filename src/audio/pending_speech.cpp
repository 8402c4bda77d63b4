// Stand-in: the game speech's entries (see audio/pending.h): requests are
// recorded, nothing is loaded or played.
#include "audio/pending.h"

// The answer given for every row; 0 until it is set.
int32_t pendingspeechvariants;

std::vector<PendingSpeechRequest>& pendingspeechlog()
{
    // Built on first use and shared by all callers, who can also change it through the reference.
    static std::vector<PendingSpeechRequest> log;
    return log;
}

int audsayevent(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency)
{
    pendingspeechlog().push_back({'e', row, variant, nameid, team, urgency});
    return 1;
}

int audaddsentencephrase(int32_t row, int32_t variant, int32_t urgency)
{
    pendingspeechlog().push_back({'s', row, variant, 0, -1, urgency});
    return 1;
}

int audflushsentence()
{
    pendingspeechlog().push_back({'f', -1, -1, 0, -1, 0});
    return 1;
}

int audsaynamenow(int32_t nameid, int32_t kind)
{
    // A name request has no row, so its kind goes where the other requests put theirs.
    pendingspeechlog().push_back({'n', kind, -1, nameid, -1, 0});
    return 1;
}

int audphrasevariants(int32_t)
{
    return pendingspeechvariants;
}

const char* audspeechversion()
{
    return nullptr;
}
