// Stand-in of the front end (see shell/placeholders.h). There are no screens
// yet, so the first screen of a stay cannot open: the stay asks the run loop
// to quit, and the program ends after its first stay.
#include "db/database.h"
#include "shell/placeholders.h"
#include "shell/runloop.h"

void installkeyhook() {}
void removekeyhook() {}
void createfesurface() {}
void freefesurface() {}
void initsidecursors() {}
void freesidecursors() {}
void initfeseeds() {}
// The front end works on the database in the options' language while it runs.
void enterfrontend(int)
{
    dbopenfiles(getliveoptions()->bytes[OPTIONS_LANGUAGE]);
}

void leavefrontend()
{
    dbclosefiles();
}
void dispatchfeinput() {}
void tickscreens() {}
void drawfrontend() {}
void setupfixedfriendly() {}

void reenterfrontend()
{
    runstate = RUNSTATE_QUIT;
}
