// The help caption (type 16): a line of help text that fades in beside the
// object the pointer rests on.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

// Shows the text of that id in the caption, pointing at x.
void showhelpcaption(LayoutObject* caption, int32_t x, int32_t textid);
// Clears a shown caption.
void clearhelpcaption(LayoutObject* caption);
