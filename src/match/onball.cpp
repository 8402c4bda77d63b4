// On-ball decisions (see onball.h).
#include "match/onball.h"

BallDecision aiballdecision = {};

void aiclearonball() { aiballdecision = BallDecision{}; }
