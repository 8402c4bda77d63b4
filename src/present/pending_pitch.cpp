// Stand-in: the set-piece aim (see pending.h), not built or drawn; and the
// controller slots' players, which the side cursors give.
#include "link/linkcalls.h"
#include "match/controllers.h"
#include "match/pending.h"
#include "present/pending.h"

const SetPieceAimView* getsetpieceaim()
{
    static const SetPieceAimView none{};
    return &none;
}

// The player a controller record drives, with the machine its side cursor
// belongs to; the marker's colour is the cursor's slot on that machine.
PlayerContext* getslotplayer(int32_t slot, int32_t* machine, int32_t* colour)
{
    *machine = 0;
    *colour = 0;
    SideCursorRef cursor{};
    if (!linkcalls().findsidecursor(slot, &cursor))
        return nullptr;
    const ControllerRecord* record = aicontroller(slot);
    if (!record)
        return nullptr;
    *machine = cursor.machine;
    *colour = cursor.slot;
    return record->player;
}
