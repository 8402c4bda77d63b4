// Stand-in: the set-up words the competition's MatchTeamSetup does not carry
// (see pending.h).
#include "match/pending.h"
#include "match/matchsnapshot.h"

namespace {
uint32_t computermanager[2];
MATCH_SNAPSHOT_STATE(computermanager);
}

uint32_t& aicomputermanager(int team) { return computermanager[team & 1]; }
