// The shape animation (type 3): plays frame ranges ("sequences") of shape
// files forward, looping or back and forth on the timer clock; screens also
// use it as a switchable picture.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t ANIMATION_TYPE = 3;
constexpr uint8_t ANIMATION_REWIND = 0x10, ANIMATION_BACKNFORTH = 0x20, ANIMATION_FORWARD = 0x40;
constexpr uint8_t ANIMATION_PLAYING = 0x02, ANIMATION_LOADALL = 0x08;   // option bits
constexpr int ANIMATION_NAME = 32;     // a sequence's file name keeps 32 characters
constexpr int ANIMATION_FRAMES = 127;  // frames are 1..127 in a layout

struct AnimSequence {
    int16_t shapeslot;
    int8_t first, last;    // 0-based
};

struct AnimationObject {
    LayoutObject header;
    uint8_t count;
    AnimSequence* sequences;
    int8_t current;        // -1 none
    int8_t frame;
    uint8_t blanked;
    int16_t frameticks;    // 0: no automatic stepping
    uint32_t nextstep;     // timerticks
};

LayoutObject* createanimation();
uint8_t parseanimationkey(LayoutObject* object, const LayStatement* statement);

void playsequence(LayoutObject* anim, int32_t sequence);
void setanimframe(LayoutObject* anim, int32_t sequence, int32_t frame);
void stopanimation(LayoutObject* anim);
void showanimation(LayoutObject* anim);
void blankanimation(LayoutObject* anim);
