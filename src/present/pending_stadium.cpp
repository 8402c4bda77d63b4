// Stand-in: the demo match's shapes and the goal shapes' lookup (see
// pending.h). Nothing is built or drawn.
#include "match/pending.h"
#include "present/pending.h"

PRESENT_STANDIN(setdemoshapefile)
PRESENT_STANDIN(lookupgoalshapes)
PRESENT_STANDIN(adddemoshapecolours)
PRESENT_STANDIN(initgoaltextures)
PRESENT_STANDIN(remapdemoshapes)
