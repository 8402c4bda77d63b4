// Small pieces the widget types share: their shapes drawn as the front end
// draws pictures, their comma-separated key values, and their dirty areas.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

struct ShapeHeader;

// A shape drawn with transparency on an 8-bit surface and with its alpha on
// deeper ones; null draws nothing.
void drawwidgetshape(const ShapeHeader* shape, int32_t x, int32_t y);
// The shape of that id (or number, for the index form) in a slot, null when
// the slot or the shape is missing.
const ShapeHeader* findwidgetshape(int32_t slot, uint32_t id);
const ShapeHeader* findwidgetshapeat(int32_t slot, int32_t index);
int32_t widgetshapewidth(const ShapeHeader* shape);
int32_t widgetshapeheight(const ShapeHeader* shape);
// 1 while the current window is 8 bits deep.
int widgetsurface8();

// A SHAPEID value: at most four characters, "NULL" and "null" are none (0).
uint32_t parsewidgetshapeid(const char* value);
// A value of at most four characters as a name (a layout fault beyond).
uint32_t parsewidgetname(const char* value);
// Up to `most` comma-separated signed decimals into out; the number read.
// More than `most` is a layout fault.
int parsewidgetnumbers(const char* value, int32_t* out, int most);
// The same into 16-bit fields; fields past the values given keep theirs.
int parsewidgetshorts(const char* value, int16_t* out, int most);
// VPATH and FNAME as every picture-taking type reads them: VPATH sets the
// shape directory, FNAME registers the file into *slot. 1 when taken.
uint8_t parsewidgetshapekey(const LayStatement* statement, int16_t* slot);

// A four-character name as text (out takes 5 bytes).
const char* widgetnametext(uint32_t name, char* out);

// Darkens a rectangle (right and bottom exclusive) with the library's
// shadow fill: 8-bit pixels through the shadow remap, deeper ones halved.
void shadewidgetrect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);

// The current window's clip rectangle (right and bottom exclusive).
struct WidgetClip {
    int32_t left, top, right, bottom;
};
WidgetClip getwidgetclip();
// Narrows the clip to the object's rectangle; the clip before is returned
// for restorewidgetclip.
WidgetClip clipwidget(const LayoutObject* object);
void restorewidgetclip(const WidgetClip& clip);

// The object's whole rectangle into the dirty list.
void invalidatewidget(const LayoutObject* object);
// Marks the object for redrawing at the next frame.
inline void redrawwidget(LayoutObject* object)
{
    object->state |= OBJSTATE_REDRAW;
}
