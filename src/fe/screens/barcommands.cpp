/*
 * Turns a service button's four-letter name into a screen change or the quit question, storing the
 * return screen before each jump so that it is in place when the new screen opens.
 */
#include "fe/screens/barcommands.h"

#include "fe/screens/laterscreens.h"
#include "fe/screens/screencodes.h"

int barcommand(ScreenRecord* screen, uint32_t name, const char* self, void (*cleanup)())
{
    switch (name) {
    case fourcc("fe15"):
        if (cleanup)
            cleanup();
        setoptionsreturnscreen(self);
        gotoscreen("feflow15");
        return 1;
    case fourcc("fe41"):
        setloadreturnscreen("feflow20");
        gotoscreen("feflow41");
        return 1;
    case fourcc("quit"):
        askscreenquestion(screen, ANSWER_QUIT, TEXT_REALLYQUIT);
        return 1;
    default:
        return 0;
    }
}
