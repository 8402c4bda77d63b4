// The match event bus: the simulation announces what happens (ids 0..48) to
// the modules that react. Each id has up to five immediate callbacks, called
// when it is raised, and up to five continuing tasks, called on every service
// of the id with the ticks since the raise until each reports it is done.
#pragma once
#include <cstdint>

constexpr int MATCHEVENT_COUNT = 49;
constexpr int MATCHEVENT_SLOTS = 5;

// Ids the engine core raises itself.
enum : int {
    MATCHEVENT_SHOOTOUTSTART = 21,
    MATCHEVENT_UPDATEEND = 31,
    MATCHEVENT_FASTSTART = 33,
    MATCHEVENT_FASTEND = 34,
    MATCHEVENT_FASTWAIT = 36,
    MATCHEVENT_FASTWAITEND = 37,
    MATCHEVENT_PARTEND = 38,
    MATCHEVENT_FASTUPDATE = 40,
};

using MatchEventCallback = void (*)(int id);
// Returns non-zero to be called again on the next service, 0 when done.
using MatchEventTask = int (*)(int id, uint32_t ticks);

// Every raise and service of the engine goes through this table.
struct MatchEventOps {
    void (*raise)(int id);
    int (*service)(int id);
};
extern MatchEventOps aieventops;

void aiclearevents();
void airaiseevent(int id);
int aiserviceevent(int id);
void aicalleventhandlers(int id);
int aiaddeventhandler(int id, MatchEventCallback callback);
int aideleventhandler(int id, MatchEventCallback callback);
int aihaseventhandler(int id, MatchEventCallback callback);
int aiaddeventtask(int id, MatchEventTask task);
int aideleventtask(int id, MatchEventTask task);
int aihaseventtask(int id, MatchEventTask task);
