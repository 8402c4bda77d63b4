// The match engine's entry: initialise it for a match, start the match and
// each period, and advance it one step. Times are 16.16 simulation ticks
// (60 a second); one step at 30 steps a second is 2.0 ticks.
#pragma once
#include <cstdint>

constexpr int32_t TIMEDQUEUE_SLOTS = 20;
constexpr int32_t STEPCAP_NORMAL = 6 << 16;
constexpr int32_t STEPCAP_FAST = 30 << 16;

// animdata is the motion bank ("anim.mo") and animindex the animation table
// ("aiseqs.tbi"), each with its size in bytes; animcount is the set-up's
// value 32, kept for the callers that pass it. The formation archive
// ("gen4tbls.viv") comes with its size too: a match without all its blocks
// does not start (aiformationerror says why; the caller refuses the match).
void aiinitmatch(const void* formationdata, const void* animdata, const void* animindex, uint32_t animcount,
                 uint32_t animdatasize = 0, uint32_t animindexsize = 0, uint32_t formationsize = 0);
void aiclosematch();
void aistartmatch(uint32_t seed);
void aistartperiod(uint32_t period);
void airesetplay();
void aistep(int32_t dt);
// Called at the end of every aistep, whatever the step did (a watcher of the
// whole match: the runner's hash and counters). Null: none.
using StepObserver = void (*)();
void aisetstepobserver(StepObserver observer);
// Work a watcher leaves for the next step in slices: the engine runs one
// slice before each figure's update, where the processor can overlap the
// slice's serial arithmetic with the figure's own independent work. A slice
// must not touch the match. Null: none.
using StepSideWork = void (*)();
void aisetstepsidework(StepSideWork work);
// The side work set now (null: none): the players' update runs a slice
// before each figure.
StepSideWork aistepsidework();
void aiupdate(int32_t piece, int32_t stepdt);
void aisetfastmode(uint32_t bits);
void aiclearfastmode(uint32_t bits);
void aieventclock(int32_t dt);
const char* getaiversion();

// The timer queue: update boundaries a whole number of ticks ahead. An entry
// only cuts time: the update of the step it falls in ends exactly there and
// the rest of the step is carried into the next.
struct MatchTimerSlot {
    int32_t remaining;   // 16.16, relative to the entry before (the head: to now)
    int32_t prev, next;  // slot indexes, -1 none
};
struct MatchTimerQueue {
    MatchTimerSlot slots[TIMEDQUEUE_SLOTS];
    int32_t count;
    int32_t freehead;
    int32_t head;
    int32_t carry;       // 16.16 ticks of a cut step still to simulate
};

void aiinittimedqueue();
void runtimedqueue(int32_t dt, int32_t stepdt, int32_t cap);
int aiaddtimedcut(int32_t ticks);
const MatchTimerQueue& aigettimedqueue();   // read-only view for inspection
