// Stand-in: the in-match screens' presentation side, pop-ups and overlays
// (see pending.h). Nothing is shown but the in-match shape bank, which the
// overlays draw from.
#include "match/pending.h"
#include "present/pending.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/io/loadfile.h"

int32_t igforcedscreen = 0;

void igpanelstransition(int32_t on)
{
    notepending("igpanelstransition", on);
}

PRESENT_STANDIN(clearigtexturewords)
PRESENT_STANDIN(prepareigmenufonts)
PRESENT_STANDIN(prepareigmenutextures)
PRESENT_STANDIN(igupdatemenu)
PRESENT_STANDIN(igdrawmenu)
PRESENT_STANDIN(setoverlayshadow)
PRESENT_STANDIN(drawcaptions)

namespace {
void* ingamebank;
}

// The in-match shape bank is loaded with the scene and freed with the
// in-game front end; the overlays draw its pictures.
void loadingameshapes()
{
    notepending("loadingameshapes", 0);
    if (ingamebank)
        return;
    // A missing or damaged bank leaves the overlays without its pictures.
    ingamebank = loadfilequiet(".\\fe\\ingame\\ingame.fsh", 0);
    if (ingamebank && !checkshapebank(ingamebank, getmemsize(ingamebank))) {
        freemem(ingamebank);
        ingamebank = nullptr;
    }
}

void freeingamefe()
{
    notepending("freeingamefe", 0);
    if (ingamebank)
        freemem(ingamebank);
    ingamebank = nullptr;
}

const void* iggetshapebank()
{
    return ingamebank;
}
