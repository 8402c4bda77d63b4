// What every layout object shares: the keys each one takes, the safe callers
// of its slots, hit testing, showing, hiding and moving it, the slide-in of
// MOVEABLE objects, and the simplest type, the player preview (36).
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr int SLIDEIN_STEPS = 40;
constexpr int32_t SLIDEIN_ACCELERATION = 0x8000;   // half a pixel a step, each step

// XPOSITION, YPOSITION, WIDTH, HEIGHT, OBJECTNAME, OPAQUE, NOCLICKS, NOSFX,
// MOVEABLE, INITMOVETYPE: 1 when the key was one of them.
uint8_t parsecommonkey(LayoutObject* object, const LayStatement* statement);

// The engine's way to a slot: an empty slot is skipped. Showing starts a
// MOVEABLE object's slide-in, hiding ends it, an update steps it.
void callshow(LayoutObject* object);
void callhide(LayoutObject* object);
void callupdate(LayoutObject* object);
void calldraw(LayoutObject* object);
void callmouse(LayoutObject* object, int8_t pressed, int16_t x, int16_t y);
void callhover(LayoutObject* object, int8_t gained, int16_t x, int16_t y);

// 1 when the point lies inside the object (right and bottom edges outside);
// a polygon button (type 32) by its outline.
uint8_t hittestobject(const LayoutObject* object, int32_t x, int32_t y);
void showobject(LayoutObject* object);
void hideobject(LayoutObject* object);
void moveobject(LayoutObject* object, int32_t x, int32_t y);

// The front end's way to add a dirty rectangle; right and bottom inclusive.
void feinvalidate(int16_t left, int16_t top, int16_t right, int16_t bottom);

void startslidein(LayoutObject* object);
void startslide(LayoutObject* object, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t steps,
                int32_t acceleration);
// At most one step a timer tick.
void stepslide(LayoutObject* object);
void endslide(LayoutObject* object);

// Toggles (type 18): how 1 on, 0 off, 2 frozen. 1 when the state changed.
int settogglestate(LayoutObject* toggle, int how);

// ---- the player preview (type 36) ---------------------------------------------------------------

constexpr uint8_t PLAYERVIEW_TYPE = 36;
struct PlayerViewObject {
    LayoutObject header;
    int16_t shapeslot;   // -1 none
    uint32_t shapeid;    // 0 none
};
LayoutObject* createplayerview();
uint8_t parseplayerviewkey(LayoutObject* object, const LayStatement* statement);
