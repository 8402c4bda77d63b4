// The program's spine: the entry, the fixed start-up and shut-down orders,
// and the game's own message-box exit.
#pragma once

// The program's main function; ends in shutgame and never returns.
[[noreturn]] void gamemain(int argc, char** argv);
// Brings every module up in the start-up order; returns when all steps ran.
// A step that cannot go on ends the program itself.
void initgame();
// Takes the modules down in the shut-down order and ends the program with
// code 0; the exit functions the modules registered then run, last first.
[[noreturn]] void shutgame();
// exitwithmessage, the game's own message-box exit, is a shell service.
#include "shell/exitmessage.h"
// Reads the desktop size once; getscreensize hands it out.
void readscreensize();
void getscreensize(int* width, int* height);

// One named step of the start-up or shut-down order.
struct GameStep {
    const char* name;
    void (*run)();
};
const GameStep* getstartsteps(int* count);
const GameStep* getshutsteps(int* count);
// Test hook: while set, every step of gamemain, initgame and shutgame (and the
// version listing asked for with "MVER") is handed to the hook instead of run;
// the hook may record it, run it, or both. shutgame still ends the program.
using GameStepHook = void (*)(const GameStep& step);
void setgamestephook(GameStepHook hook);

constexpr const char* GAME_TITLE_FORMAT = "VARO: Velmar. PC-CD \nVersion %d.%d.%d";
constexpr int GAME_TITLE_SIZE = 256;
constexpr unsigned GAME_AUDIO_MEMORY = 0x300000;
