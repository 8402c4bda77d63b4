/*
 * Ends the program with a visible reason: fefatal turns a kind and a text into one message, hands
 * it to the hook, writes it to stderr, draws it in a box and leaves with status 1. The box is
 * lettered in the platform's default font, so it needs none of the front end's font sets. The key
 * wait is part of drawfatalbox, so calling that alone blocks as well.
 */
#include "fe/engine/fefatal.h"

#include <cstdio>

#include "fe/engine/fefonts.h"
#include "lib/core/fatal.h"
#include "lib/core/systask.h"
#include "lib/core/timer.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/window/input.h"

namespace {

constexpr int BOXX = 100, BOXY = 100, BOXW = 400, BOXH = 200;
constexpr int TEXTX = 120, TEXTY = 130;
constexpr uint32_t BOXFILL = 0xff0000aa, LIGHTEDGE = 0xff5050ff, DARKEDGE = 0xff000080;

FeFatalHook fatalhook;

// Waits for a key that comes after the box, a while at most: a program
// nobody watches must still end.
void waitforkey()
{
    // Keys pressed before the box appeared are drained first, or one of them would dismiss it at
    // once.
    while (getkey())
        ;
    for (int tick = 0; tick < FEFATAL_KEYWAIT; tick++) {
        runsystemtasks(0);
        if (getkey())
            return;
        settickmark(1);
        waittickmark();
    }
}

}  // namespace

void drawfatalbox(const char* text)
{
    // Without a display there is only the message on stderr.
    if (getdisplaywindowrec()->id == WINDOW_ID && displaywindow() == 1) {
        setfont(getdefaultfont());
        clearclip();
        fillrect(BOXX, BOXY, BOXW, BOXH, getrgbcolour(BOXFILL));
        plotline(BOXX, BOXY, BOXX + BOXW, BOXY, getrgbcolour(LIGHTEDGE));
        plotline(BOXX, BOXY, BOXX, BOXY + BOXH, getrgbcolour(LIGHTEDGE));
        plotline(BOXX + BOXW, BOXY, BOXX + BOXW, BOXY + BOXH, getrgbcolour(DARKEDGE));
        plotline(BOXX + BOXW, BOXY + BOXH, BOXX, BOXY + BOXH, getrgbcolour(DARKEDGE));
        // The default font came with its own colour state: select anew.
        forgetfecolour();
        setfecolour(1);
        // Passed through "%s" so that a percent sign in a file name prints as itself.
        fortextf(TEXTX, TEXTY, "%s", text);
        nullwindow();
    }
    waitforkey();
}

void setfefatalhook(FeFatalHook hook)
{
    fatalhook = hook;
}

void fefatal(int kind, const char* text)
{
    char message[FEFATAL_MESSAGE];
    switch (kind) {
    case FEFATAL_TEXT:
        std::snprintf(message, sizeof message, "%s", text ? text : "");
        break;
    case FEFATAL_MEMORY:
        std::snprintf(message, sizeof message, "Not enough memory");
        break;
    case FEFATAL_FILE:
        std::snprintf(message, sizeof message, "Can't access file: %s", text ? text : "");
        break;
    default:
        // FEFATAL_EMPTY and unknown kinds still end the program, with an empty message.
        message[0] = 0;
        break;
    }
    if (fatalhook)
        fatalhook(kind, message);
    std::fprintf(stderr, "%s\n", message);
    // Flushed before any drawing, so the message is out even if the display fails.
    std::fflush(stderr);
    drawfatalbox(message);
    exitprogramstatus(1);
}
