// Stand-ins of the competition record, the player data file and the hub's
// refresh (declared in pending_saves.h): the one record with its save block,
// and counts of the calls for the tests.
#include "fe/screens/pending_saves.h"

#include "db/competition.h"

namespace {
Competition record;
CompSaveBlock block;
PendingSaves asked;
}

Competition* getcompetition()
{
    if (!record.saveblock)
        record.saveblock = &block;
    return &record;
}

void saveplayerdata(int)
{
    asked.playersaved++;
}

int loadplayerdata(int)
{
    asked.playerloaded++;
    return 1;
}

void sethubbackground()
{
    asked.hubrefreshed++;
}

PendingSaves& pendingsavesfortests()
{
    return asked;
}
