// Playing a match: the one entry through which the run loop (and the front
// end's practice and saved replays) plays a match, part by part, from the
// front end's audio going down to everything torn down again.
#pragma once
#include <cstdint>

struct CameraRecord;

// The main camera of the match and the view it was last switched to.
extern CameraRecord* matchcamera;
extern int32_t lastcameraview;

// 1 when the player quit the match, else 0.
int playmatch();
// 1 when the last playmatch stopped before the match began, because a data
// file was missing or damaged (a box named it), else 0.
int matchstartrefused();
// For the tests of the attract mode, which play no match.
void setmatchstartrefused(int refused);
void startmatchsystems();
// Registers the frame, the replay viewer, the cameras and the match sound as
// what the match loop calls (matchhooks.cpp); every match start does it.
void installmatchpresentation();
void loadmatchscenes();
void beginmatchplay(int32_t part, int first);
void stopmatchsystems();
void loadmatchaudio();
void unloadmatchaudio();
// Straight to the penalty shoot-out: the next part is part 4.
int32_t skiptoshootout();
// force: queue the camera mode whether or not the camera finds it available.
void selectcameraview(int32_t view, int force);

// Read-only values for the tests.
int32_t getmatchpartindex();
uint32_t getplaymatchseed();
