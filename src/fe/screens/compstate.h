// The competition as the screens see it: the result of the match just
// played, the format, the stage and group the screens show.
#pragma once

void applycompetitionresult();
void advancecompetition();
// 1 the current format (a table), 2 the stages of groups and rounds.
int getcompetitionformat();
int iscompetitiontablepending();
// The current group's page code (43..47 for the knock-out groups).
int getgrouppagecode();
// Non-zero when the current stage is done.
int getstagedone();
// The played match's score seen from the controllers: 1 when a controller
// stood on a side.
int getcontrolledscore(int* own, int* other);
