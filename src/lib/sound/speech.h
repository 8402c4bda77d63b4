// Speech: sentences of phrases. Phrases queue in a ring of 20; once a
// sentence is started the server plays them one after another, each as soon
// as the one before it has no more than its overlap left to play. The whole
// speech has one volume with its own ramp.
#pragma once
#include <cstdint>

constexpr int SND_PHRASES = 20;

struct PhraseEntry {
    int16_t bank;
    int16_t overlap;   // hundredths of a second
    int32_t patch;
    int32_t state;     // -100 until the phrase starts, then its handle or play status
};
static_assert(sizeof(PhraseEntry) == 12);

// Every call returns -14 before SNDinit, and (all but SNDspeechinit) reports
// and returns -14 before SNDspeechinit.
int SNDspeechinit(int volume);                     // 0 or -8
int SNDspeechautovol(int target, int ticks);       // target -1..127; -1 stops the speech at the end
int SNDphraseadd(int bank, int patch, int overlap); // ring index, -8, or -13 with 19 queued
int SNDphrasestatus(int index);                    // 8 not started, 3 playing, 7 finished
int SNDsentencestart();
int SNDsentencestop();                             // stops the speech and empties the queue
int SNDsentencestatus();                           // 3 while a sentence runs, 2 when none
int SNDphrasesqueued();
