// The classic-match look: sixteen built-in classic teams, each with its
// classic flag, era, trophy bank and ball style; the team last looked up
// decides the match's weather, trophy and ball; for the two oldest eras every
// match texture and venue colour is recoloured to the era's palette.
#pragma once
#include <cstdint>

struct ClassicTeam {
    uint16_t team;
    int32_t classic;      // 0 not classic, 1 or 2
    int32_t era;          // 0 modern, 1 "1970", 2 "1930"
    int32_t trophybank;   // 1 "trophy.big", 2 "world.big", 3 "classic.big"
    int32_t ballstyle;
};

constexpr int CLASSIC_TEAMS = 16;
constexpr int CLASSIC_FIRSTTEAM = 861;
constexpr int OPTIONBYTE_ERACOLOURS = 23;   // 1: no era recolouring

void setclassicteam(uint32_t team);
int32_t getclassicflag();
int32_t getclassicera();
int32_t getclassictrophybank();
int32_t getclassicballstyle();
int32_t classicweather(int32_t weather);
// Recolours the match's loaded textures to the era's palette.
void applyeracolours();
void eracolour(uint8_t* red, uint8_t* green, uint8_t* blue);
const ClassicTeam* getclassicteamrow(int index);
