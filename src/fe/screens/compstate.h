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
// The round kind of the current fixture: 1 group match, 2 round of
// sixteen, 3 quarter-final, 4 semi-final, 5 third-place match, 6 final.
int getroundkind();
// The played match's score seen from the controllers: 1 when a controller
// stood on a side.
int getcontrolledscore(int* own, int* other);
