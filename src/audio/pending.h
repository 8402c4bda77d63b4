// Stand-ins for the game speech (the phrase files, speech requests and name
// packs) that the commentary engine hands its phrases to through its speech
// hooks. They keep the real entries' names and signatures, live in
// pending_speech.cpp, and record each request instead of loading and playing
// it. The speech module deletes this file and its stand-ins when it arrives.
#pragma once
#include <cstdint>
#include <vector>

struct PendingSpeechRequest {
    char kind;        // 'e' event phrase, 's' sentence phrase, 'f' flush, 'n' name
    int32_t row;      // the name's kind for 'n'
    int32_t variant;
    int32_t nameid;
    int32_t team;
    int32_t urgency;
};

// Every request since the last clear, oldest first.
std::vector<PendingSpeechRequest>& pendingspeechlog();
// The variant count audphrasevariants answers for every row (0: no speech
// data, so no commentary opens).
extern int32_t pendingspeechvariants;

int audsayevent(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency);
int audaddsentencephrase(int32_t row, int32_t variant, int32_t urgency);
int audflushsentence();
int audsaynamenow(int32_t nameid, int32_t kind);
int audphrasevariants(int32_t row);
const char* audspeechversion();
