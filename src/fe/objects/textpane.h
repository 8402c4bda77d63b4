// The animated text pane (type 1): registered with three off-screen windows
// for a cross-fade between texts that nothing in the game starts, so it
// stands in phase 0 and draws nothing.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

struct WindowRecord;

constexpr uint8_t TEXTPANE_TYPE = 1;
constexpr int TEXTPANE_WINDOWS = 3;
constexpr int TEXTPANE_WIDTH = 150, TEXTPANE_HEIGHT = 24;

struct TextPaneObject {
    LayoutObject header;
    uint8_t phase;
    uint32_t backpane;     // BACKPANEID
};

// Makes the three windows the first time; a window that cannot be made is
// fatal, as is an object block that cannot be reserved.
void registertextpane();
LayoutObject* createtextpane();
uint8_t parsetextpanekey(LayoutObject* object, const LayStatement* statement);
WindowRecord* gettextpanewindow(int n);
