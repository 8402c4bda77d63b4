// Stand-in: the ball record (see pending.h). Tests place the ball and its
// owner through pendingball.
#include "match/pending.h"

// Holds the ball as one plain record that the getters read, with no physics behind it. Clearing
// resets the whole record, centring moves only the position, and a release takes the ball from its
// holder. The position and reference getters return pointers into the record, so a caller that
// keeps one sees later changes.
PendingBall pendingball = {{0, 0, 0}, -1, {0, 0, 0}};

void aiclearball()
{
    pendingball = {{0, 0, 0}, -1, {0, 0, 0}};
    notepending("aiclearball", 0);
}

void aisetupball()
{
    notepending("aisetupball", 0);
}

void aiballkickoff()
{
    notepending("aiballkickoff", 0);
}

void aiballtocentre()
{
    pendingball.position = {0, 0, 0};
    notepending("aiballtocentre", 0);
}

void aiupdateball()
{
    notepending("aiupdateball", 0);
}

const PitchVector* aiballposition()
{
    return &pendingball.position;
}

int32_t aiballownerteam()
{
    return pendingball.ownerteam;
}

const PitchVector* aiballownerposition()
{
    // Null while no team owns the ball: ownerteam 0 gives the stored point, -1 gives null.
    return pendingball.ownerteam >= 0 ? &pendingball.ownerposition : nullptr;
}

PlayerContext* aiballholder()
{
    return pendingball.holder;
}

const PitchVector* aiballreference()
{
    return &pendingball.reference;
}

void aireleaseball(PlayerContext* player)
{
    // Only the present holder can release the ball. For null or another player the record stays as
    // it is and no call is noted.
    if (!player || pendingball.holder != player)
        return;
    pendingball.prevholder = player;
    pendingball.holder = nullptr;
    pendingball.ownerteam = -1;
    notepending("aireleaseball", 0);
}

PlayerContext* airesolveballcontact(PlayerContext* player)
{
    (void)player;
    notepending("airesolveballcontact", 0);
    return nullptr;
}

void aisetdribblepoint(const PitchVector* point)
{
    notepending("aisetdribblepoint", point->x);
}
