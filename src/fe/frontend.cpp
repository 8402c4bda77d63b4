// The front end's wiring to the folders below it. The engine (fe/engine)
// stands for the rest.
#include "fe/frontend.h"

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/pointer.h"
#include "fe/engine/screens.h"
#include "fe/objects/panels.h"
#include "fe/objects/practice.h"
#include "fe/objects/teamflags.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/sidecursors.h"
#include "link/linkcalls.h"
#include "shell/fecalls.h"
#include "fe/screens/saveslots.h"

uint8_t runstate;

namespace {
// The folders below ask the front end for its mode, its surface, its fonts
// and colours, its pointer, the user's files, the panel frames, the team
// flags and the practice settings (shell/fecalls.h): linking the front end
// wires them; and the match's side cursors.
FrontEndCalls wiring()
{
    FrontEndCalls c{};
    c.getfemode = getfemode;
    c.isswitchedaway = isswitchedaway;
    c.getfesurface = getfesurface;
    c.drawfrontend = drawfrontend;
    c.setfefont = setfefont;
    c.loaduserdbfiles = loaduserdbfiles;
    c.setfecolour = setfecolour;
    c.getfecolour = getfecolour;
    c.getfefontdata = getfefontdata;
    c.makefontpalettes = makefontpalettes;
    c.freefontpalettes = freefontpalettes;
    c.remappointer = remappointer;
    c.drawheadedbox = drawheadedbox;
    c.drawboxedges = drawboxedges;
    c.loadteamflags = loadteamflags;
    c.freeteamflags = freeteamflags;
    c.remapteamflags = remapteamflags;
    c.drawteamflag = drawteamflag;
    c.initpractice = initpractice;
    c.donepractice = donepractice;
    c.applysidecursors = applysidecursors;
    c.dropsidecursor = dropsidecursor;
    c.getlocalside = getlocalside;
    c.getcompetitiontitle = getcompetitiontitle;
    c.getcompetitionsubtitle = getcompetitionsubtitle;
    return c;
}
[[maybe_unused]] const int wired = (setfrontendcalls(wiring()), 0);
// The links ask whether a message shows and whether the session room is on
// top (link/linkcalls.h).
[[maybe_unused]] const int wiredlink =
    (setlinkcalls({.ismessageshowing = ismessageshowing, .insessionroom = insessionroom}), 0);
}  // namespace


