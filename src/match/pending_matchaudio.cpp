// Stand-in: the match audio the loop drives (see pending.h): silent.
#include "match/pending.h"

void audupdatematch()
{
    notepending("audupdatematch", 0);
}

void togglematchsound()
{
    notepending("togglematchsound", 0);
}

// The match's sound data: nothing is loaded.
#define AUDIO_STANDIN(name)       \
    void name()                   \
    {                             \
        notepending(#name, 0);    \
    }

AUDIO_STANDIN(audunloadcrowd)
AUDIO_STANDIN(audclosephrasedata)
AUDIO_STANDIN(audshutspeech)
AUDIO_STANDIN(audcancelphraseloads)
AUDIO_STANDIN(audstopcommentary)
AUDIO_STANDIN(audstopcrowdpatterns)
AUDIO_STANDIN(audloadcrowd)
AUDIO_STANDIN(audopenphrasedata)
AUDIO_STANDIN(audinitspeech)
AUDIO_STANDIN(audloadteamnames)
AUDIO_STANDIN(audloadplayernames)
AUDIO_STANDIN(audloadmatchchants)
AUDIO_STANDIN(audunloadplayernames)
AUDIO_STANDIN(audunloadteamnames)
AUDIO_STANDIN(audstopchants)
AUDIO_STANDIN(audinstallmatchhooks)
AUDIO_STANDIN(audremovematchhooks)

