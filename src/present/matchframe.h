// The life of the match display and the drawing of one match frame: loading
// and opening what the renderer needs, the scene and the overlays in their
// fixed orders, the frame held behind an in-match menu, the transition state
// machine, and closing it all again.
#pragma once
#include <cstdint>

struct WindowRecord;
struct ObjectMatrix;
struct FVector3;

using TransitionCallback = void (*)();

enum : int32_t {
    FADE_IDLE = 0,
    FADE_NOW = 1,        // transition at once, then the callback
    FADE_IN = 2,         // transition in at once
    FADE_DELAYED = 3,    // transition in once the step count is reached
    FADE_BORDERS = 4,    // clear the borders once
};

// Chooses the match's files and loads every slot. 0 when a named slot could
// not be loaded: what was loaded is freed again and the missing file is
// given by getmissingmatchfile.
int loadmatchrender();
const char* getmissingmatchfile();
void openmatchscene();
void drawmatchframe();
void drawscene(ObjectMatrix* view, const FVector3* worldoffset, const FVector3* pitchoffset);
// Test hook: with 0 the scene leaves out the figures (and what they draw
// with them: their shadows, the ball, the corner flags, the markers).
void setscenefigures(int on);
void drawoverlays();
void closematchview();
void closematchscene();

// Null when no frame is held; otherwise the frozen frame, and in *began
// (when given) whether the hold began in this frame.
WindowRecord* getframehold(int32_t* began);
void refreshheldframe();
// Forgets the remembered zoom: the next frame sets the view up again.
void flagviewchange();

void startfadein(TransitionCallback callback, int32_t kind);
void queuefade(int32_t kind, int32_t sync);
void startdelayedfade(int32_t steps, int32_t kind);
void stopfade();
void steptransition();

// Read-only view of the frame's state for the tests.
struct MatchFrameState {
    int32_t frameheld;
    int32_t holdbegan;
    int32_t heldredraw;
    int32_t fadestate;
    int32_t fadekind;
    int32_t fadesync;
    uint32_t fadedue;
    int32_t transitionran;
    int32_t zoomknown;
    uint32_t scenes;       // 3D scenes drawn, counted for the tests
    uint32_t keptframes;   // a card's frames not drawn again, as they would have been the same
};
const MatchFrameState& getmatchframestate();
