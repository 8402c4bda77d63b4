// The overlays' steps in the match scene's opening and closing.
#include "present/overlays.h"

#include "present/igpanels.h"

void openpopuppanels()
{
    iginitpanels();
}

void closepopuppanels()
{
    igfreepanels();
}

// Once the match palette is set: the pieces are remapped to it.
void initigicons()
{
    setplayerindexbase();
    openradar();
    opentacticicons();
    makecard();
    igpanelcolours();
}

void freeigicons()
{
    closeradar();
    freecard();
}
