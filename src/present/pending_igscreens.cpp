// Stand-in: the in-match screens' presentation side, pop-ups and overlays
// (see pending.h). Nothing is shown.
#include "match/pending.h"
#include "present/pending.h"

int32_t igforcedscreen = 0;

void igpanelstransition(int32_t on)
{
    notepending("igpanelstransition", on);
}

void iginit(int32_t count, void (*)(int32_t))
{
    notepending("iginit", count);
    igwatchparts();
}

void igsetpopupchances(int32_t a, int32_t b)
{
    notepending("igsetpopupchances", a * 1000 + b);
}

PRESENT_STANDIN(loadingameshapes)
PRESENT_STANDIN(openpopuppanels)
PRESENT_STANDIN(closepopuppanels)
PRESENT_STANDIN(initigicons)
PRESENT_STANDIN(freeigicons)
PRESENT_STANDIN(freeingamefe)
PRESENT_STANDIN(clearigtexturewords)
PRESENT_STANDIN(prepareigmenufonts)
PRESENT_STANDIN(prepareigmenutextures)
PRESENT_STANDIN(igupdatemenu)
PRESENT_STANDIN(igdrawmenu)
PRESENT_STANDIN(setoverlayshadow)
PRESENT_STANDIN(igrunpanels)
PRESENT_STANDIN(drawradar)
PRESENT_STANDIN(drawtacticicons)
PRESENT_STANDIN(drawhud)
PRESENT_STANDIN(drawcaptions)
PRESENT_STANDIN(igresetpopups)
PRESENT_STANDIN(igresetpanelstate)
PRESENT_STANDIN(igclosepopups)

int radarhidden()
{
    return 0;
}

void drawcard(int32_t kind, const ObjectMatrix*)
{
    notepending("drawcard", kind);
}
