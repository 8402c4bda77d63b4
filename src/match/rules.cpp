// Rules decisions.
#include "match/rules.h"
#include "match/matchstate.h"

FoulRecord aifoul = {};
