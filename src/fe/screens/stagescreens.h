// The knock-out part of a tournament on screen: the five stage pages
// ("feflow24", "feflow23", "feflow25", "feflow21", "feflow26", one for each
// page code 43..47) with a round's pairings and results beside the next
// round's, and the knock-out tree "feflow27" that closes the tournament
// with its trophy and awards. Also the handler table of the competition's
// later screens (the stage pages, the tree, the table, the statistics and
// the practice and shoot-out set-ups).
#pragma once
#include <cstdint>

struct LayoutObject;
struct PairingSlot;
struct ScreenHandlers;
struct ScreenRecord;

const ScreenHandlers* stagescreenhandlers();

// The upper list "tm%02i"/"tf%02i" and the lower list "qtm%01i"/"qf%02i" of
// a page: each slot's team with its goals when `showgoals` and the slot has
// some, its colour 1 for a players' team, its small flag.
void fillteamlist(ScreenRecord* screen, const PairingSlot* slots, int count, int showgoals);
void fillpairinglist(ScreenRecord* screen, const PairingSlot* slots, int count, int showgoals);
// The frame of a team's small flag in the tournament's flag bank.
int getsmallflagframe(int team);

void filltree(ScreenRecord* screen);
// The trophy turning in "velm", centred on "vmps".
void starttrophy(ScreenRecord* screen);
void stoptrophy();
// The tree's tick: the trophy's box redrawn and, while no pop-up stands
// over the screen, the next award shown.
void awardtick(ScreenRecord* screen);
// The tree's award state (1 the player award next, 2 the team award next,
// 0 nothing) and the champion it found.
int getawardstate();
// A new tournament starts with no award waiting and no page flag.
void resetstagescreens();
int gettreechampion();
// The page flag of the last stage page entered: a team of the last fixture
// leads a feeder of a pairing not fixed yet.
int getstagepageflag();
