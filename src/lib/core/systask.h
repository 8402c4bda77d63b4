// System tasks: the cooperative background work of every wait loop.
//
// A module registers a function with an interval in system ticks;
// runsystemtasks runs each task that is due, at most once per tick, on the
// thread that calls it. Nothing runs a task by itself: every wait of the
// program (waitticks, waitsystemtasks, key and network waits) and every frame
// calls runsystemtasks.
#pragma once
#include <cstdint>

// Called with runsystemtasks' argument and the lateness in ticks.
using SystemTaskFunction = int (*)(int argument, int lateness);
constexpr int MAXSYSTEMTASKS = 16;

// First due `delay` ticks from now, then `interval` ticks after each run ends
// (0 = every tick). A function already registered keeps its slot and takes the
// new interval and due tick. A full table is a fatal report.
void addsystemtask(SystemTaskFunction function, int interval, int delay);
// An unknown function is ignored.
void removesystemtask(SystemTaskFunction function);
// Runs the due tasks once per new system tick; the OR of their results, 0 when
// nothing ran. A task is never entered again while it runs (a task that waits
// calls this itself).
int runsystemtasks(int argument = 0);
// Runs the tasks until `ticks` ticks have passed or a run returns nonzero;
// that result, or 0 when the time ran out.
int waitsystemtasks(uint32_t ticks);
