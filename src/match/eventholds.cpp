/*
 * Answers the bus's polls by comparing an event's elapsed ticks with a fixed limit, chosen per
 * event for the camera and shared by the recorder's events.
 */
#include "match/eventholds.h"

#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/restarts.h"

namespace {

constexpr uint32_t REPLAY_HOLDTICKS = 20;

}  // namespace

int aicameraholds(int id, uint32_t ticks)
{
    uint32_t limit = 0;
    switch (id) {
    case 4:
    case 8:
        limit = 12;
        break;
    case 5:
        limit = 120;
        break;
    case 6:
        limit = 180;
        break;
    case 7:
    case 26:
        limit = 360;
        break;
    case 20:
        // A goal kick's set-up is shown for half as long as the others'.
        limit = matchstate.restarttaken == RESTART_GOALKICK ? 60 : 120;
        break;
    default:
        break;
    }
    // Event 4 holds for ticks 0 to 11 and lets go at 12.
    return ticks < limit ? 1 : 0;
}

int aireplayholds(int, uint32_t ticks)
{
    return ticks < REPLAY_HOLDTICKS ? 1 : 0;
}

void aiaddshownholds()
{
    for (int id : CAMERA_HELDEVENTS)
        aiaddeventtask(id, aicameraholds);
    // Event 20 gets both tasks and lasts until the camera's longer limit.
    for (int id : REPLAY_HELDEVENTS)
        aiaddeventtask(id, aireplayholds);
}
