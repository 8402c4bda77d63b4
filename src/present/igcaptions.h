// The in-match stops' drawing around the menus: the held frame behind a
// menu and the captions over the scene.
#pragma once

// The caption of the frame: the demo's, or the automatic replay's; null
// when there is none.
const char* igcaptiontext();
// From the overlay pass: the caption centred near the view's foot, and in
// the demo the camera view's name near its top.
void igdrawcaptions();
// From the front end's drawing: unless the scene keeps running (menu state
// 3), the held match frame as the menus' background (software).
void igdrawmenubackdrop();
// The held match frame drawn at 0, 0 of the current window (nothing when
// no frame is held or it is the current window).
void drawheldframe();

// The demo match's shapes: the file slot named by the card and the
// options' language (no file outside the demo), their colours joining the
// software palette, and the banner page "DEMO" with its piece "Demo" made
// once the palette is set.
struct TexturePiece;
void igloaddemoshapes();
void adddemoshapecolours();
void igmakedemobanner();
// The banner's piece in the demo match, else null.
const TexturePiece* getdemobanner();
