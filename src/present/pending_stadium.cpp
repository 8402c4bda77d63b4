// Stand-in: the stadium, venues and goals (see pending.h).
// The venue is kept as chosen; nothing is built or drawn.
#include "match/pending.h"
#include "present/pending.h"
#include "match/venuepoints.h"

namespace {
int32_t venue = 4, lighting, third;
}

void getmatchvenue(int32_t* v, int32_t* l, int32_t* t)
{
    *v = venue;
    *l = lighting;
    *t = third;
}

void setvenue(int32_t v, int32_t l, int32_t t)
{
    notepending("setvenue", v);
    venue = v;
    lighting = l;
    third = t;
}

int32_t getvenuesetting()
{
    return 0;
}

PRESENT_STANDIN(setdemoshapefile)
PRESENT_STANDIN(selectmatchvenue)
// The engine's venue points and the board ring are the simulation's own:
// the venue only chooses them.
void setvenuepitchpoints()
{
    notepending("setvenuepitchpoints", venue);
    aisetvenuescenepoint(venue);
}

void openstadiumobjects()
{
    notepending("openstadiumobjects", 0);
    aisetvenueboards(venue);
}
PRESENT_STANDIN(setmatchfog)
PRESENT_STANDIN(lookupgoalshapes)
PRESENT_STANDIN(closestadium)
PRESENT_STANDIN(adddemoshapecolours)
PRESENT_STANDIN(initgoaltextures)
PRESENT_STANDIN(remapdemoshapes)
PRESENT_STANDIN(openscoreboardobjects)
PRESENT_STANDIN(drawsky)
PRESENT_STANDIN(drawstadium)
PRESENT_STANDIN(drawafterplayers)
PRESENT_STANDIN(rebuildcitytexture)
