/*
 * Builds a pane object whose draw and update handlers do nothing, and owns a set of windows that
 * the panes share; registertextpane has to run before gettextpanewindow can return one.
 */
#include "fe/objects/textpane.h"

#include <cstring>

#include "fe/engine/fefatal.h"
#include "fe/engine/feres.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/widgetkit.h"
#include "lib/core/memory.h"
#include "lib/gfx/wins.h"

namespace {

// Made once and kept to the end of the program.
WindowRecord* panewindows[TEXTPANE_WINDOWS];

TextPaneObject* astextpane(LayoutObject* o)
{
    return reinterpret_cast<TextPaneObject*>(o);
}

void showtextpaneslot(LayoutObject* o)
{
    astextpane(o)->phase = 0;
}

// Phase 0, the only one anything reaches, shows nothing.
void idletextpane(LayoutObject*) {}

}  // namespace

void registertextpane()
{
    for (WindowRecord*& w : panewindows) {
        // Windows already made are kept, so registering again costs nothing.
        if (!w)
            w = createwindowquiet(TEXTPANE_WIDTH, TEXTPANE_HEIGHT, 16, 0);
        if (!w)
            fefatal(FEFATAL_MEMORY, nullptr);
    }
}

LayoutObject* createtextpane()
{
    auto* pane = static_cast<TextPaneObject*>(reservememadr("FEPANE_ANIMTEXT", sizeof(TextPaneObject), FERES_CLASS));
    if (!pane)
        fefatal(FEFATAL_MEMORY, nullptr);
    // Zeroed before the handlers go in, as clearing afterwards would wipe them. Handlers not set
    // below stay null.
    std::memset(static_cast<void*>(pane), 0, sizeof *pane);
    pane->header.show = showtextpaneslot;
    pane->header.draw = idletextpane;
    pane->header.update = idletextpane;
    return &pane->header;
}

uint8_t parsetextpanekey(LayoutObject* o, const LayStatement* st)
{
    if (std::strcmp(st->key, "BACKPANEID") != 0)
        return 0;
    astextpane(o)->backpane = parsewidgetshapeid(st->value);
    return 1;
}

// Null for a number out of range, and for any window before registration.
WindowRecord* gettextpanewindow(int n)
{
    return n >= 0 && n < TEXTPANE_WINDOWS ? panewindows[n] : nullptr;
}
