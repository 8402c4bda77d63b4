// The tournament's screens before and around its matches: the team choice
// "feflow11", the teams taking part "feflow18", the group draw "feflow19"
// and the hub "feflow20"; the commands every competition screen shares; the
// hub's background and the choice of the stage page.
#pragma once
#include <cstdint>

struct LayoutObject;
struct ScreenRecord;
struct ScreenHandlers;

// The tournament screens' handler table, ended by a null name.
const ScreenHandlers* tourscreenhandlers();

void tourchoicemessage(ScreenRecord* screen, int32_t code, void* param);
void tourchoiceenter(ScreenRecord* screen);
void tourchoicetick(ScreenRecord* screen);

// The team choice's entry starts every tournament afresh: no redraws yet,
// the hub not entered, the group draw first.
void resettourscreens();
void fillentrantlist(ScreenRecord* screen);
void fillgroupdraw(ScreenRecord* screen);
void fillhubfixtures(ScreenRecord* screen);
void sethubbackground();
void openstagepage();
void resethubview();
// The third-place match simulated, its result on the information screen.
void simulatethirdplace();
void speakhubsummary();
// 1 once the hub was entered for the running tournament.
int iscompetitionrunning();
int isdrawfirst();
void cleardrawfirst();
// Redraws made on the team list and the group draw (each at most 99).
int getentrantredraws();
int getgroupredraws();
// The background picture the hub's "back" shows now ("0000.fsh".."0004.fsh").
const char* gethubbackground();

// The commands the competition screens share (quit, abandon, options, load,
// save, team, schedule, statistics, forward): 1 when the code or object was
// one of them. `cleanup` is the screen's own release work.
int competitioncommand(ScreenRecord* screen, int32_t code, void* param, void (*cleanup)());
// The team the fixture's players control: the home team when it is theirs,
// else the away team (by the front end's home and away indexes).
int fixtureplayerteam();

// Small helpers of these screens, for any text object.
void settextcolourof(LayoutObject* object, int colour);
void setobjectshown(LayoutObject* object, bool shown);
void setobjecttextid(LayoutObject* object, int32_t id);
void invalidateobject(const LayoutObject* object);
