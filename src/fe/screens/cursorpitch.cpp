// What the side cursors read of the match under way: apart from them, as
// the match's state and the shell's view of the game type do not meet in
// one source.
#include "fe/screens/sidecursors.h"
#include "match/matchstate.h"

int cursorplayersonpitch(int team)
{
    return team == 0 || team == 1 ? int(matchstate.teams[team].onpitch) : 0;
}
