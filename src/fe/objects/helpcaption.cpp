// Stand-in of the help caption (see shell/placeholders.h): no caption shows
// anything yet, so showing and clearing one do nothing.
#include "fe/objects/helpcaption.h"

void showhelpcaption(LayoutObject*, int32_t, int32_t) {}

void clearhelpcaption(LayoutObject*) {}
