// Saved replay files "user\rply%04d.dat": the body of a replay copied out of
// the recorder (packed-frame count, the newest frame, the packed frames
// oldest first) in the first 65536 bytes, then the match render set-up the
// replay is drawn with, then 32 bytes not used. The files come from disk and
// are checked whole before anything of them is used.
#pragma once
#include <cstddef>
#include <cstdint>

#include "present/replayframe.h"

struct MatchRenderSetup;

constexpr int32_t REPLAYFILE_BODY = 65536;
constexpr int32_t REPLAYFILE_SETUP = 65536;          // offset of the render set-up
constexpr int32_t REPLAYFILE_MINSIZE = 68080;        // body and set-up
constexpr int32_t REPLAYFILE_SIZE = 68112;           // what the writer writes

// Whether a frame is one playback may show: team counts at most 11, the ball
// drawing row inside its table and, when motionok is given, every motion a
// figure's record names registered. Null when sound, else the reason.
const char* rplframefault(const ReplayFrame* frame, int (*motionok)(int32_t index));
// Null when the render set-up is sound, else the reason.
const char* rplsetupfault(const MatchRenderSetup* setup);
// The packed-frame count of a whole file when every part of it is sound, else
// -1 with the reason in *reason.
int32_t rplcheckfile(const void* data, size_t size, int (*motionok)(int32_t index), const char** reason);
// Lays out a file: the body (at most 65536 bytes) and the render set-up into
// out (REPLAYFILE_SIZE bytes, the unused bytes cleared). 0 when the body is too long.
int rplbuildfile(uint8_t* out, const void* body, int32_t bodysize, const MatchRenderSetup* setup);
// The body's length in bytes: the head and its packed frames (which the
// caller has checked).
int32_t rplbodysize(const void* body);
// A small replay of synthetic frames (two teams of eleven walking round the
// centre circle after a rolling ball) and a render set-up that draws it at
// venue 0: a whole file into out (REPLAYFILE_SIZE bytes). The frames count.
int32_t rplsamplefile(uint8_t* out, int32_t frames);
