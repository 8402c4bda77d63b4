// The shell and front-end services the presentation calls, declared apart
// from the shell's placeholder header, whose game-type constant the match
// state defines too.
#pragma once
#include <cstdint>

void audstopmusic();
void audunloadsfxbanks();
void audservice();
int isswitchedaway();
struct WindowRecord;
// The 640 x 480 front-end surface.
WindowRecord* getfesurface();
// The bytes of the live options record.
const uint8_t* getoptionbytes();
// Flips the mask's bits of one byte of the live options record.
void flipoptionbyte(int index, uint8_t mask);
// The machine this program is in a linked match (0 alone).
int getlocalmachine();

constexpr int OPTIONBYTE_PITCHDETAIL = 20;
constexpr int OPTIONBYTE_SCREENSIZE = 22;
constexpr int OPTIONBYTE_LANGUAGE = 35;
constexpr int OPTIONBYTE_RADAR = 41;   // radar off when set
constexpr int OPTIONBYTE_NAMETAGS = 42;   // 0: a tag over the players' own figures
constexpr int OPTIONBYTE_CHEATSUNLOCKED = 93;
constexpr int OPTIONBYTE_CHEATS = 94;
// The "Alien Model" cheat's bit in the cheats byte.
constexpr uint8_t CHEAT_ALIENMODEL = 0x80;
