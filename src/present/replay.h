// The replay recorder: a rolling record of the last stretch of a match, kept
// as differences between consecutive frames in a ring, and playback of it (or
// of a saved replay's body) frame by frame in either direction. While a
// replay plays, the figures, the ball and the camera's focus come from the
// frame shown instead of the live match.
#pragma once
#include <cstdint>

#include "present/replayframe.h"

struct MotionState;
struct MotionPose;

// The ring the match start opens, and the memory class's fixed area it asks for.
constexpr int32_t REPLAY_RINGSIZE = 65536;
constexpr uint32_t REPLAY_RINGFLAGS = 0x20;
// A saved replay's body: i32 packed-frame count, the newest frame, the stream.
constexpr int32_t REPLAY_BODYHEAD = 4 + static_cast<int32_t>(sizeof(ReplayFrame));   // 572

const char* rplgetversion();

void rplinit(int32_t size, uint32_t memflags);
void rplreset();
void rplclose();
void rplrecordframe();
void rplpauserecording(int pause);
void rplresetmark();
uint32_t rplgetmarkticks();
uint32_t rplgetframecount();
int rplisplaying();
// Playback of the recording (saved null) or of a saved replay's body, which the
// caller has checked (rplcheckbody); the number of frames, 0 when refused.
int32_t rplstartplayback(const void* saved, int32_t id);
int rplstepforward(int32_t n);
int rplstepback(int32_t n);
int rplstopplayback(int32_t id);
// The newest n frames as a saved replay's body, into buffer (at most limit
// bytes) or, without one, into a new block "REPCOPY"; null when nothing is recorded.
void* rplcopyout(int32_t n, void* buffer, int32_t limit);
void rplcaptureframe(ReplayFrame* frame);
// Where rplrecordframe takes its frames from: null is the live match
// (rplcaptureframe); the replay tool records synthetic frames through it.
using ReplayCapture = void (*)(ReplayFrame* frame);
void rplsetcapture(ReplayCapture capture);
// The frame shown: positions three 32-bit words a figure, then headings.
void rplgetframedata(int32_t* firstpos, int32_t* firsthead, int32_t* secondpos, int32_t* secondhead,
                     int32_t* refereepos, int32_t* refereehead, int32_t* ballpos, int32_t* balldraw,
                     int32_t* netfirst, int32_t* netsecond);
// Figure 0..22: out receives the figure's pose buffer, which is filled from the
// shown frame while playing, else from the live state (flag 0: blended with its
// older states; set: its own pose alone). The frame tag, 0 when nothing was posed.
int32_t rplposeplayer(int32_t figure, MotionState* state, MotionPose** out, int flag);
void rplgetballpos(int32_t* xyz);
void rplregisterevents();

// What the drawing and the tests read.
const ReplayFrame* rplgetshownframe();
// The packed-frame count of a saved body of `size` bytes when its whole stream
// is sound (each packed frame checked, and every frame rebuilt from the newest
// passes `frameok`), else -1. `indexmax` bounds the count.
int32_t rplcheckbody(const void* body, int32_t size, int32_t indexmax, int (*frameok)(const ReplayFrame*));
// How many packed frames a ring of `size` bytes can index.
int32_t rplindexcapacity(int32_t size);
