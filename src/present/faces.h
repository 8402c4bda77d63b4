// Player faces: each figure's face is composed once from layered parts (base
// face, hair, facial hair) into two small images, one for the high and one
// for the medium body model, which join the figure's own page under the face
// materials' names ("hifa", "mdfa"), so that binding the materials gives
// every figure its own face.
#pragma once
#include <cstdint>

struct WindowRecord;

constexpr int FACE_LEVELS = 2;          // 0 high, 1 medium
constexpr int32_t FACE_NOHAIR = 13;
constexpr int32_t FACE_NOFACIALHAIR = 6;

// The high and medium head banks the parts come from (the match takes its
// file items; the preview its own).
void setfacebanks(void* high, void* medium);
// The face windows of every figure; the referee's page shows the face of the
// player whose look he takes. 0 when the head banks hold no face image.
int openfacewindows();
void closefacewindows();
// Composes the faces of players new to their figures (all of them after the
// opening); returns how many faces were composed.
int32_t updatefaces();
// Draws a face into a window: the base face, then the hair unless the code
// is 13, the facial hair unless it is 6, and for hair codes 0 and 11 the hair
// again over the beard. A part the bank lacks is skipped.
void composeface(WindowRecord* window, int32_t level, int32_t face, int32_t hair, int32_t facialhair);
// Figure 0..21's face window of a level (null when none).
WindowRecord* getfacewindow(int32_t figure, int32_t level);

// The preview's one face: a window per level made from the head banks'
// face images and given to the texture page as "hifa" and "mdfa"; 0 when
// the banks hold no face image.
int openpreviewfacewindows(int32_t page);
void composepreviewface(int32_t face, int32_t hair, int32_t facialhair);
void closepreviewfacewindows();
WindowRecord* getpreviewfacewindow(int32_t level);
