// The front end's 3D viewer as the engine sees it: its scene slots, its
// pause while a pop-up covers it, and the boxes it draws in.
#pragma once

struct LayoutObject;

void freeviewerscene(int slot);
void setviewerenabled(int enabled);
// The object's rectangle becomes the viewer's area of drawing, invalidated.
void invalidatemascotbox(LayoutObject* object);
void invalidatesceneboxes(LayoutObject* object);
