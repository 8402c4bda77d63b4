// Stand-in: on-ball decisions of a computer player (see pending.h).
#include "match/pending.h"

BallDecision aiballdecision = {};
