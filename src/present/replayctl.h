// Replay control: when an automatic action replay is due, the viewer's
// position and speed over the recorder's playback, and the saved replays: the
// index of names "user\rplyindx.dat" and loading a saved replay so that a
// match can be started that only shows it.
#pragma once
#include <cstdint>

#include "lib/core/queue.h"

constexpr int32_t REPLAYINDEX_ENTRIES = 100;
constexpr int32_t REPLAYINDEX_ENTRY = 25;
constexpr int32_t REPLAYINDEX_SIZE = 2500;
constexpr int32_t REPLAYNAME_SIZE = 20;
// Step amounts of slow play forward and back.
constexpr int32_t REPLAY_SLOWFORWARD = 127;
constexpr int32_t REPLAY_SLOWBACK = -127;
constexpr int OPTIONBYTE_AUTOREPLAY = 36;

// A queue node of the index: the stored entry's link word is 0 on disk and
// never read, so the queues link these instead.
struct ReplayIndexNode {
    ReplayIndexNode* next;
    uint8_t* entry;    // 25 bytes in the index
};

int getreplaymode();
// Replay mode 3: a saved replay loaded by the front end is to be shown.
constexpr int REPLAYMODE_SAVED = 3;
void setreplaymode(int32_t mode);
int32_t getreplaystate();
int32_t getreplayrunning();
void setreplayrunning(int32_t amount);
int32_t getreplaypercent();
void startreplay();
void stopreplay();
int stepreplay(int32_t n);
void initreplaymarks();
void resetreplaymarks();
// The automatic-replay marks' reaction to match events 1, 2, 42 and 9.
void onreplayevent(int id);

void readreplayindex();
void freereplayindex();
// Blanks `count` lines, then line i names used entry i.
void listreplays(const char** lines, int32_t count);
int loadreplayslot(int32_t position);
const char* getloadedreplayname();
void keeploadedreplay();
void freeloadedreplay();
// The loaded saved replay's body (null when none).
const void* getloadedreplay();
// The viewer's screen record, remembered by its control dispatcher.
void setreplayscreen(void* screen);
void showplaybutton();
void showpausebutton();

// The index as held, and its queues (null / empty when none is held).
uint8_t* getreplayindex();
Queue* getreplayqueue(int used);
// Names the index entry of a used slot and writes the index: what the save
// screen does after writing the replay's file. 1 when written.
int writereplayindex();
// "user\rply%04d.dat" of a slot number.
void makereplayfilename(char* out, int32_t size, int32_t slot);
