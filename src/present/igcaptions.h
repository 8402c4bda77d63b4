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
