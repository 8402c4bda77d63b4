// Stand-in: the set-piece aim and the controller slots (see pending.h).
// Nothing is built or drawn.
#include "match/pending.h"
#include "present/pending.h"

const SetPieceAimView* getsetpieceaim()
{
    static const SetPieceAimView none{};
    return &none;
}

PlayerContext* getslotplayer(int32_t, int32_t* machine, int32_t* colour)
{
    *machine = 0;
    *colour = 0;
    return nullptr;
}
