// The holds the shown match puts on the engine's events. The camera keeps a
// booking, a stoppage's sequences and a restart's set-up running while it
// shows them; the replay recorder keeps a goal and a restart's set-up
// running until it has recorded what follows. The engine waits on these
// events before play goes on, so the holds shape the match itself: a match
// played with nothing shown (the headless runner) holds the same events as
// long, and is the match the screen shows.
#pragma once
#include <cstdint>

// The events the camera holds, and the events the replay recorder holds.
inline constexpr int CAMERA_HELDEVENTS[] = {4, 5, 6, 7, 8, 26, 20};
inline constexpr int REPLAY_HELDEVENTS[] = {2, 20};

// Event tasks: 1 while the camera (the recorder) still holds event `id`,
// `ticks` event ticks after it was raised; 0 once it lets go.
int aicameraholds(int id, uint32_t ticks);
int aireplayholds(int id, uint32_t ticks);

// For a match with neither camera nor recorder: tasks that hold every event
// as long as the two of them do.
void aiaddshownholds();
