// The user's settings: the 96-byte options record (live copy and spare copy),
// its defaults, the file ".\user\options.sav", the operations that push the
// settings into the match, the renderer, the language and the audio, the
// in-match audio states and the kept progress bytes.
//
// The record's type is declared with the front end's calls the folders below
// see (shell/fecalls.h), which reach the live record through getliveoptions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "shell/fecalls.h"


// Byte offsets of the record. Groups are copied whole by the options screen
// and the link synchronisation: match +8..+19, audio and video +20..+31,
// game +32..+44, controllers +45..+92, progress +93..+95.
enum : int {
    OPT_MAGIC = 0,
    OPT_MAGIC2 = 4,
    OPT_DIFFICULTY = 8,
    OPT_OFFSIDE = 9,
    OPT_INJURIES = 10,
    OPT_BOOKINGS = 11,
    OPT_STRICTMODE = 12,
    OPT_STRICTNESS = 13,
    OPT_SUBS = 14,
    OPT_WORD3 = 15,
    OPT_WORD4 = 16,
    OPT_ADAPTIVE = 17,
    OPT_WORD5 = 18,
    OPT_SPEED = 19,
    OPT_DETAIL1 = 20,
    OPT_DETAIL2 = 21,
    OPT_VIEWSIZE = 22,
    OPT_COLOURFILTEROFF = 23,
    OPT_MUSICOFF = 24,
    OPT_MUSICVOLUME = 25,
    OPT_COMMENTARYOFF = 26,
    OPT_COMMENTARYVOLUME = 27,
    OPT_EFFECTSOFF = 28,
    OPT_EFFECTSVOLUME = 29,
    OPT_MENUSFXOFF = 30,
    OPT_MENUSFXVOLUME = 31,
    OPT_VENUE = 32,      // signed: -1 six a side
    OPT_LIGHTING = 33,
    OPT_HALFLENGTH = 34,
    OPT_LANGUAGE = 35,
    OPT_REPLAY = 36,
    OPT_WORD2 = 37,
    OPT_CLOCK = 38,
    OPT_SCORE = 39,
    OPT_MARKER = 40,
    OPT_RADAR = 41,
    OPT_NUMBERS = 42,
    OPT_WEATHER = 43,
    OPT_CAMERA = 44,
    OPT_CONTROLLERS = 45,   // 8 configurations of 6 switch bytes
    OPT_CHEATSUNLOCKED = 93,
    OPT_CHEATSENABLED = 94,
    OPT_CLASSICS = 95,
};
constexpr int OPT_GROUPMATCH = 8, OPT_GROUPAUDIO = 20, OPT_GROUPGAME = 32, OPT_GROUPCONTROLLERS = 45,
              OPT_GROUPPROGRESS = 93;
constexpr int OPT_CONTROLLERCONFIGS = 8, OPT_CONTROLLERSWITCHES = 6;
// "VARO", its first character in the high byte; stored little-endian, a
// record starts with the bytes "ORAVORAV".
constexpr uint32_t OPTIONS_MAGICWORD = 0x5641524Fu;
constexpr const char* OPTIONS_FILE = ".\\user\\options.sav";

// Null when the bytes are a record this program takes, else why not: both
// magic words, 96 bytes at least, and every byte with a stated range inside
// it (the choice bytes index tables).
const char* checkoptionsrecord(const void* data, size_t size);

void setdefaultmatchoptions();
void setdefaultaudiooptions();
void setdefaultgameoptions();
// Configuration i (0..7) to its default switches.
void setdefaultcontrollerentry(int i);
// The eight configurations to their defaults.
void resetcontrollerentries();

// The live record, its file and its spare copy.
OptionsRecord* getliveoptions();
void loadoptions();
void applyoptions();
void saveoptionsonexit();
void snapshotoptions();
void restoreoptions();
// Fills the live record with the defaults; the flag says which parts.
void setdefaultoptions(int flag);
// The players a side starts a match with (6 or 11), as the options keep it.
int getmatchdayvalue();
// The half length of the next match in minutes.
extern int32_t halflength;

// Writes the live record when this machine drives the menus; 1 written, 0
// failed or not this machine's to write (nothing written then either).
int saveoptions();

void applylanguageoption();
void applygameoptions();
void applymatchoptions();
void applyviewoptions();
void applyaudiooptions();
// The match effects' channels (0, 2, 1, 5) to +29, or 0.
void setmatcheffectsvolume(int on);
// The next match's half length, weather, lighting and venue from the record.
void applymatchday();
// The same from a fixed friendly's own venue and weather (2-minute halves).
void applyfixedmatchday(int32_t venue, int32_t weather);

// What the match set-up takes of the match group, as applymatchoptions last
// worked it out; putmatchoptions writes it into the match state again (a
// launch that resets the set-up calls it afterwards).
struct MatchOptionValues {
    uint32_t difficulty;   // 0..2
    uint32_t optionbits;   // 0x01, 0x02, 0x04, 0x20, 0x100 as the options say
    int32_t strictness;    // 0..100
    uint32_t sublimit;     // 3, 5 or 999
    uint32_t words[6];     // words 2..5 at their indexes (0 and 1 unused)
    int32_t speed;         // 0..3, or -1: leave the match's
};
const MatchOptionValues& getmatchoptionvalues();
void putmatchoptions();
// Bits 9..17 of the match's option word (the cheats among them) cleared, as
// every machine does when a link game synchronises its options.
void clearlinkmatchbits();
// Option bits the options own; the others of the match's word stay as they are.
constexpr uint32_t MATCHOPTION_OWNEDBITS = 0x01 | 0x02 | 0x04 | 0x20 | 0x100;

// What applymatchday last worked out.
struct MatchDay {
    int32_t halflength;   // minutes
    int32_t weather;
    int32_t lighting;
    int32_t venue;
    int32_t players;      // each side starts with 6 or 11
    int32_t fullteam;     // 0 six a side, 1 eleven
    int32_t venueextra;
};
const MatchDay& getmatchday();
// The half length and full-team flag of the last match day into the match
// state.
void putmatchday();

// In-match audio: the mute key, a pause menu opening and closing, and the
// match sound as the options have it.
void togglematchsound();
void pausematchaudio();
void resumematchaudio();
void restorematchsound();
int ismatchsoundmuted();
int ispausemenuaudio();

// 1 when a link session runs and another machine owns the settings.
int settingsnotowned();
// The options part of the front-end synchronisation of linked machines.
void syncnetoptions();
// What a client takes of the server's record: its match rules, venue,
// lighting, half length, replay, word 2, weather, controllers and progress.
// 0 (nothing taken) when the record is short or its magic words are wrong.
int takeserveroptions(const void* record, uint32_t length);
void keepprogressbytes();
void restoreprogressbytes();

// Test hooks: the in-match audio states back to their start.
void resetoptionsaudiofortests();
