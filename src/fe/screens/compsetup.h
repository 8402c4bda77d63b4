// Every match is a fixture of the one competition record: the single-match
// set-ups (friendly, the fixed friendly of a saved replay, practice, penalty
// shoot-out) build a fresh one-stage record around it, and the tournament is
// built from the chosen teams or rebuilt from its save block. The prepared
// match's two sides are then what tourgetsetup(0) and tourgetsetup(1) give,
// and the match's type is in the game type global.
#pragma once
#include <cstdint>

struct Competition;
struct CompSaveBlock;
struct CompStage;

// The one competition record and the tournament's save block beside it.
Competition* getcompetition();
CompSaveBlock* getcompetitionsaveblock();
// The stage the last set-up made current; null before any.
CompStage* getsetupstage();

// Each returns 1 when the match was prepared, 0 when a team of it is not in
// the database (the set-up's sides are then not to be played).
int setupfriendly(int leftteam, int rightteam);
int setupfixedfriendly();
int setuppractice(int team);
int setupshootout(int leftteam, int rightteam);
// The last single-match set-up's two teams (practice gives the one team
// twice): 1, or 0 when none was set up since the start.
int getfriendlyteams(int* leftteam, int* rightteam);
// The classic and pre-match flows keep the next match's teams here too.
void setfixedmatchteams(int leftteam, int rightteam);

// Modes of setuptournament.
enum : int {
    TOURSETUP_NEW = 0,     // from the team choice
    TOURSETUP_LOADED = 1,  // after a saved tournament was loaded
    TOURSETUP_PLAYED = 2,  // after a tournament match
};
// The lists hold 32-bit entries whose low 16 bits are team ids: list A the
// players' teams, list B the entrants the players took for the computer.
// Returns 1 when the competition stands, 0 when its save block was refused
// (a rebuild then leaves a cleared record).
int setuptournament(int mode, int counta, const int32_t* lista, int countb, const int32_t* listb);
void advancetournament();
void settitlefromcompetition();

const char* getcompetitiontitle();
const char* getcompetitionsubtitle();
// 1 when the id is a member of the database list.
int isteaminlist(int team, int list);

// The venue and weather a fixed friendly is played with (a saved replay
// carries its own venue onto the launch screen).
constexpr int32_t FIXEDMATCH_VENUE = 0;
constexpr int32_t FIXEDMATCH_WEATHER = 0;
constexpr int FIXEDMATCH_HOME = 815, FIXEDMATCH_AWAY = 59;
