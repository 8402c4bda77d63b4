// The group table "feflow35": the four rows of one group from a snapshot
// taken at entry, the group buttons browsing the snapshot, and the
// commentator's summary of the players' standing.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct TableRow;

void tablemessage(ScreenRecord* screen, int32_t code, void* param);
void tableenter(ScreenRecord* screen);
void tabletick(ScreenRecord* screen);

// Copies the first four rows of each of the eight groups.
void takesnapshot();
void filltablerows(ScreenRecord* screen, int group);
void showgroupname(ScreenRecord* screen, int group);
void speaktablesummary();

// The first-entry flag: a new tournament, a load and the return after a
// finished match clear it, so that the next entry picks its picture anew.
void cleartablefirstentry();
int gettableshowngroup();
// The snapshot's row (zero outside the eight groups and four rows).
TableRow gettablesnapshot(int group, int row);
// The range the last summary chose its standings line from by the games
// played, -1 when it chose none.
int gettablesummaryrange();
