// Stand-in: the figures' shared pages and the text cards (see pending.h). Nothing is built or drawn.
#include "match/pending.h"
#include "present/pending.h"

int figuressharepages()
{
    return 0;
}

void loadmatchfont(int font)
{
    notepending("loadmatchfont", font);
}

PRESENT_STANDIN(clearmatchfonts)
PRESENT_STANDIN(dropmatchfonts)
PRESENT_STANDIN(reloadmatchfonts)
PRESENT_STANDIN(freematchfonts)
