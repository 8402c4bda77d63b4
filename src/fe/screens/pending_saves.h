// Stand-ins for the competition's calls the load and save screens make,
// until the competition screens bring them (see pending_saves.cpp).
#pragma once

struct Competition;

Competition* getcompetition();
void saveplayerdata(int slot);
int loadplayerdata(int slot);
void sethubbackground();

// What the stand-ins were asked.
struct PendingSaves {
    int playersaved, playerloaded, hubrefreshed;
};
PendingSaves& pendingsavesfortests();
