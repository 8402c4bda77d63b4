// Stand-in of the front end's 3D viewer (see shell/placeholders.h): it has
// no scenes and draws nothing.
#include "fe/viewer/viewer.h"

void freeviewerscene(int) {}
void setviewerenabled(int) {}
void invalidatemascotbox(LayoutObject*) {}
void invalidatesceneboxes(LayoutObject*) {}
