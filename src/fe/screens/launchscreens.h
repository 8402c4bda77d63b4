// The last front-end step before a match: the movie screen "feflow56",
// which plays one movie and opens the launch screen, and the launch screens'
// background picture. The launch screens set the match up through the
// competition set-up and ask the run loop for the match.
#pragma once
#include <cstdint>

struct ScreenRecord;

// What the movie screen does next: plays `movie`, starts the music's
// playlist afterwards when asked, and opens `screen`.
void setmovieafter(const char* screen, int movie, int playlist);
// The stored hand-over, for the tests: the screen ("" none) and the movie.
const char* getmovieafterscreen();
int getmovieafternumber();
void movieafterenter(ScreenRecord* screen);
void movieaftertick(ScreenRecord* screen);

// The launch screen's background, chosen by the game type before it opens.
void setlaunchbackground();
// The pre-match screen's picture ("back10.fsh" ...), null for none: by the
// competition's phase kind (1 tables, 2 stage pages), its round's code
// (43..47) and the stadium.
const char* prematchpicture(int phase, int roundcode, int stadium);
const char* getprematchbackground();
// The launch screen's picture of a stadium 0..9 ("back06.fsh" ...).
const char* getlaunchbackgroundname(int stadium);


// The launch screens "feflow16" and "feflow52" (friendly, demo, practice,
// saved replay) and the shoot-out's "feflow83": each sets its match up
// through the competition set-up and asks the run loop for the match.
void launchenter(ScreenRecord* screen);
void launchmessage(ScreenRecord* screen, int32_t code, void* param);
void launchtick(ScreenRecord* screen);
void shootoutlaunchenter(ScreenRecord* screen);
void shootoutlaunchmessage(ScreenRecord* screen, int32_t code, void* param);
// The last step of every launch: the match's set-up taken from the
// competition, the front end's drawing let go, the run loop asked for the
// match. Nothing is asked when no match was prepared.
void startlaunchedmatch();
// The trivia and head-to-head texts of the friendly list's two teams.
void preparematchknowledge();
