// Stand-in: the figures' models, kits and textures, and the text cards (see
// pending.h). Nothing is built or drawn.
#include "match/pending.h"
#include "present/pending.h"

void setshimodel(int32_t on)
{
    notepending("setshimodel", on);
}

int figuressharepages()
{
    return 0;
}

uintptr_t getfiguretexture(int team, int index)
{
    notepending("getfiguretexture", team * 16 + index);
    return 0;
}

void setplayerlod(int32_t zoom)
{
    notepending("setplayerlod", zoom);
}

void drawplayers(ObjectMatrix*)
{
    notepending("drawplayers", 0);
}

void loadmatchfont(int font)
{
    notepending("loadmatchfont", font);
}

PRESENT_STANDIN(setmodelera)
PRESENT_STANDIN(choosematchkits)
PRESENT_STANDIN(loadjerseypalettes)
PRESENT_STANDIN(freejerseypalettes)
PRESENT_STANDIN(openplayerrender)
PRESENT_STANDIN(closeplayerrender)
PRESENT_STANDIN(rebuildfiguretextures)
PRESENT_STANDIN(uploadfigurepages)
PRESENT_STANDIN(drawedgearrows)
PRESENT_STANDIN(clearmatchfonts)
PRESENT_STANDIN(dropmatchfonts)
PRESENT_STANDIN(reloadmatchfonts)
PRESENT_STANDIN(freematchfonts)
