// The in-match pop-up panels: a card 408 pixels wide that slides up from the
// bottom of the screen, turns about its horizontal axis to show a queued
// pop-up on its face, holds, turns on to the next one or slides away.
#pragma once
#include <cstdint>

struct ShapeHeader;
struct WindowRecord;

constexpr int32_t PANEL_WIDTH = 408, PANEL_HEIGHT = 95, PANEL_DEPTH = 20, PANEL_DISTANCE = 600;
constexpr int PANEL_MAXSTRIPS = 3;

enum : int32_t { PANEL_IDLE = 0, PANEL_SLIDEIN = 1, PANEL_TURNING = 2, PANEL_SHOWING = 3, PANEL_SLIDEOUT = 4 };

// The card's slices at one angle: per slice the front-left, front-right,
// back-left and back-right corners projected to the face's own pixels.
enum : int { QUAD_FRONTLEFT = 0, QUAD_FRONTRIGHT = 1, QUAD_BACKLEFT = 2, QUAD_BACKRIGHT = 3 };
struct PanelQuads {
    int32_t slices;
    int32_t x[PANEL_MAXSTRIPS + 1][4], y[PANEL_MAXSTRIPS + 1][4], z[PANEL_MAXSTRIPS + 1][4];
};

// The panel state the tests read.
struct PanelView {
    int32_t state, phasestart, quarter, angle, x, y, wait;
    int32_t shownkind;   // kind of the record on the face, -1 none
};

void iginitpanels();
void igfreepanels();
void igrunpanels();
void igpausepanels(int32_t on);
void igresetpanelstate();
uintptr_t igpanelpage();
void igpanelcolours();
// The shoot-out panel's boxes: each team's first five kicks of the goal log
// in order, 1 scored and 0 missed; `counts` the kicks found a team.
void igshootoutkicks(int32_t kicks[2][5], int32_t counts[2]);
void igpageturnquads(int32_t width, int32_t height, int32_t depth, int32_t distance, int32_t angle, int32_t strips,
                     PanelQuads* out);
void igdrawturnedpanel(const ShapeHeader* face, const ShapeHeader* const* edges, int32_t x, int32_t y,
                       int32_t width, int32_t height, int32_t depth, int32_t angle, int32_t strips,
                       const PanelQuads* quads);
const PanelView& igpanelview();
// The face window (8 bits a pixel) the current pop-up was drawn into.
const WindowRecord* igpanelface();
