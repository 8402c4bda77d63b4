// The handlers of the screens on the way to a friendly, for the engine to
// bind by name: the main menu, the friendly teams, the match settings and
// the controller screens, with the stand-ins of the confirm pop-up and the
// movie screen; and the in-match controller menu.
#pragma once

struct ScreenHandlers;

// Each ends with a null name.
const ScreenHandlers* friendlyscreenhandlers();
const ScreenHandlers* ingamefriendlyhandlers();
