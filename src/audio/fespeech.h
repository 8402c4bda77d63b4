// Front-end speech: a commentator voice reading a short summary on some
// front-end screens (a team's name, then recorded lines of the schedule or
// standings sets). Up to six sounds are read one after the other in the
// background, each registered as a one-entry sound pack, and spoken as one
// sentence. Every entry does nothing while audio is off or speech is not
// loaded.
#pragma once
#include <cstdint>

constexpr int FESPEECH_SLOTS = 6;
constexpr int32_t FESPEECH_BUFFERSIZE = 45000;
// A sample file is read this far into its buffer, so that a one-entry pack
// (its header and one entry header) can be built in front of it.
constexpr int32_t FESPEECH_SAMPLEOFFSET = 68;
constexpr int FESPEECH_CANDIDATES = 40;
constexpr int FESPEECH_RANGES = 59;   // ranges 0..58

enum : int {
    FESPEECH_EMPTY = 0,
    FESPEECH_TEAMNAME = 1,   // value: team id
    FESPEECH_SCHEDULE = 2,   // value: sample number
    FESPEECH_STANDINGS = 3,  // value: sample number
    FESPEECH_FIXEDLINE = 4,
};

// Speech and the phrase data are opened; the six buffers are reserved on the
// first open.
void fespeechopen();
// Stops the sentence, calls off the loads in flight, empties the slots and
// frees the buffers.
void fespeechclose();
void fespeechclearslots();
void fespeechsetslot(int slot, int kind, int32_t value);
// Speaks the filled slots in order: nothing while a play is under way or a
// sentence is playing.
void fespeechplay();
// The phrase number of a team's own line, 161 for a team without one.
int fespeechteamphrase(int32_t team);
// Adds the numbers of range 0..58 that the kind's filter accepts (stored as
// number + 1), while fewer than 40 are held.
void fespeechaddcandidates(int range, int kind);
// A stored value (number + 1) at a game-random index, -1 when none is held.
int fespeechpickcandidate();
void fespeechclearcandidates();
// On the first call only: in speech language 0 voice G or A at even
// chances; other languages keep voice A.
void fespeechpickvoice();
void fespeechmarkscreen(const char* name);
// 1 when the name was marked, compared without regard to case.
int fespeechscreenmarked(const char* name);
void fespeechclearmarks();
void fespeechprematch();

// For tests: the module's flags, the voice (1 A, 0 G) and the candidates.
int fespeechisopen();
int fespeechbusy();
int fespeechstarted();
int fespeechvoicea();
int fespeechcandidatecount();
