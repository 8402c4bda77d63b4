/*
 * Steps a left and a right team through one list and hands the pair to the game's set-up. Entering
 * the screen loads the list, settles both indexes and draws both sides; after that, messages step
 * a side, move the focus picture or leave for another screen. Drawing a side always goes through
 * showteam, which also passes both teams on, so the launch data follows what is shown. The indexes
 * and the active side are kept by the shared team model, not here. Leaving must run leavework to
 * stop the speech and the mascot.
 */
#include "fe/screens/barcommands.h"
#include "fe/screens/teamselect.h"

#include <cstdint>

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/felink.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/objects/fadetext.h"
#include "fe/gametype.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "shell/paths.h"
#include "fe/engine/screens.h"
#include "fe/options.h"
#include "link/netlink.h"

namespace {

struct SideObjects {
    const char* previous;
    const char* next;
    const char* name;
    const char* flag;
    const char* focus;
};
// Sides are numbered 1 for left and 2 for right, so the table is read at side - 1.
constexpr SideObjects SIDES[2] = {{"ltlb", "ltrb", "ltnm", "shdl", "fotl"}, {"rtlb", "rtrb", "rtnm", "shdr", "fotr"}};

int indexof(int side)
{
    return side == 1 ? getleftindex() : getrightindex();
}

// The two teams as the launch reads them; the shoot-out's screen shares
// these handlers and keeps its own game type.
void notefriendly()
{
    const int left = getteamid(getleftindex()), right = getteamid(getrightindex());
    if (gametype == GAMETYPE_SHOOTOUTONLY)
        setupshootout(left, right);
    else
        setupfriendly(left, right);
}

void showteam(ScreenRecord* screen, int side, bool async)
{
    const SideObjects& s = SIDES[side - 1];
    const int id = getteamid(indexof(side));
    TeamInfo team{};
    // Without a database record the name stays as it was, while the panel, the flag and the set-up
    // are still updated.
    if (dbgetteam(&team, id))
        fitteamname(findobjectnamed(screen, s.name), &team, TEAMNAME_FITWIDTH);
    setupteampanel(screen, side, id);
    // A flag asked for asynchronously is put in place later, by installarrivedflags in
    // teamselecttick.
    if (async)
        loadflagasync(findobjectnamed(screen, s.flag), getflagpicture(id));
    else
        loadflagpicture(findobjectnamed(screen, s.flag), getflagpicture(id));
    notefriendly();
}

void step(ScreenRecord* screen, int side, int by)
{
    // The side becomes active before the count is checked, so this happens even with an empty
    // list.
    setactiveside(side);
    const int count = getteamcount();
    if (count <= 0)
        return;
    // The index wraps at both ends: with 20 teams, a step of -1 from 0 gives 19 and a step of +1
    // from 19 gives 0.
    int index = indexof(side) + by;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    if (side == 1)
        setleftindex(index);
    else
        setrightindex(index);
    showteam(screen, side, true);
}

void leavework()
{
    closeteamspeech();
    stopmascot();
}

void leaveforcommand()
{
    leavework();
}

// An arrow or its area took or lost the highlight: the side it belongs to
// takes the focus, and its name lights up or dims.
void highlight(ScreenRecord* screen, const LayoutObject* o)
{
    int side = 0;
    switch (o->name) {
    case fourcc("ltlb"):
    case fourcc("ltll"):
    case fourcc("ltrb"):
    case fourcc("ltlr"):
        side = 1;
        break;
    case fourcc("rtlb"):
    case fourcc("rtlr"):
    case fourcc("rtrb"):
    case fourcc("rtrr"):
        side = 2;
        break;
    default:
        return;
    }
    const SideObjects& own = SIDES[side - 1];
    // 2 - side picks the opposite entry: side 1 gives SIDES[1] and side 2 gives SIDES[0].
    const SideObjects& other = SIDES[2 - side];
    LayoutObject* name = findobjectnamed(screen, own.name);
    if (o->state & OBJSTATE_HIGHLIGHTED) {
        if (LayoutObject* focus = findobjectnamed(screen, other.focus))
            stopanimation(focus);
        // The focus picture carries on with the sequence it had; a negative current is no
        // sequence, so sequence 0 is started instead.
        if (LayoutObject* focus = findobjectnamed(screen, own.focus); focus && focus->type == ANIMATION_TYPE)
            playsequence(focus, reinterpret_cast<AnimationObject*>(focus)->current < 0
                                    ? 0
                                    : reinterpret_cast<AnimationObject*>(focus)->current);
        // The two fades name the colours 1 and 2 in opposite order. teamselectenter gives both
        // names colour 1 to begin with.
        if (name && name->type == FADETEXT_TYPE)
            fadetextcolour(name, 1, 2);
    } else if (name && name->type == FADETEXT_TYPE) {
        fadetextcolour(name, 2, 1);
    }
}

// A shape button shows itself pressed and then reports its own choice; any
// other button reports it at once.
void pressarrow(ScreenRecord* screen, const char* arrow, int side)
{
    if (LayoutObject* button = findobjectnamed(screen, arrow)) {
        if (button->type == SHAPEBUTTON_TYPE)
            pressbutton(button);
        else
            sendfemessage(screen, FEMSG_BUTTONCLICK, button);
    }
    // The side is made active even when the arrow is not found on the screen.
    setactiveside(side);
}

}  // namespace

int teamscreencommand(ScreenRecord* screen, uint32_t name, const char* self, int index, void (*cleanup)())
{
    switch (name) {
    case fourcc("fe28"):
        cleanup();
        setbackscreen(self);
        sethistoryteam(index);
        gotoscreen("feflow28");
        return 1;
    case fourcc("fe89"):
        cleanup();
        setteamreturnscreen(self);
        // The history screen above takes the list index itself, but team management takes a team
        // id, so the index is converted here.
        setmanagedteam(getteamid(index));
        gotoscreen("feflow89");
        return 1;
    case fourcc("fe06"):
        cleanup();
        gotoscreen("feflow06");
        return 1;
    default:
        return barcommand(screen, name, self, cleanup);
    }
}

void teamselectenter(ScreenRecord* screen)
{
    setreturnreason(1);
    if (getnetsession())
        getliveoptions()->bytes[OPTIONS_VENUE] = 2;
    // The list has to be loaded before the default teams can be looked up in it.
    loadfriendlyteams();
    // The defaults apply on a first entry only; on a later one the indexes already held are kept,
    // so the pair survives a visit to another screen.
    if (takefriendlyfirstentry()) {
        const int edition = getinstallsku();
        setleftindex(findteamindex(defaultteamid(edition, 0)));
        setrightindex(findteamindex(defaultteamid(edition, 1)));
    }
    sharesideindexes();
    openteamspeech();
    for (int side = 1; side <= 2; side++) {
        // On entry the flags are loaded at once, not left for a later tick.
        showteam(screen, side, false);
        if (LayoutObject* name = findobjectnamed(screen, SIDES[side - 1].name); name && name->type == FADETEXT_TYPE)
            setfadecolour(name, 1);
    }
    if (LayoutObject* focus = findobjectnamed(screen, "fotl"))
        playsequence(focus, 0);
    if (LayoutObject* focus = findobjectnamed(screen, "fotr"))
        stopanimation(focus);
    // The left side starts active, which matches the focus picture started on "fotl".
    setactiveside(1);
    startmascot(screen);
    setpopupowner(screen);
}

void teamselecttick(ScreenRecord* screen)
{
    installarrivedflags();
    animatemascot(screen);
}

void teamselectleave(ScreenRecord*)
{
    leavework();
}

void teamselectmessage(ScreenRecord* screen, int32_t code, void* param)
{
    switch (code) {
    case ANSWER_QUIT:
        quitfromscreen();
        return;
    case FEMSG_COMMAND:
        // For this code param points at a number and not at a layout object, so it must be handled
        // before the cast below.
        restartgametype(leaveforcommand, *static_cast<const int32_t*>(param));
        return;
    case FEMSG_HIGHLIGHT:
        if (param)
            highlight(screen, static_cast<const LayoutObject*>(param));
        return;
    default:
        break;
    }
    // Any other code that carries an object counts as a choice of it. Held-mouse and link-frame
    // messages are dropped here, or they would step the teams as well.
    if (!param || code == FEMSG_MOUSEHELD || code == FEMSG_LINKFRAME)
        return;
    const auto* o = static_cast<const LayoutObject*>(param);
    switch (o->name) {
    case fourcc("ltlb"):
        step(screen, 1, -1);
        break;
    case fourcc("ltrb"):
        step(screen, 1, 1);
        break;
    case fourcc("rtlb"):
        step(screen, 2, -1);
        break;
    case fourcc("rtrb"):
        step(screen, 2, 1);
        break;
    // The areas do not step a team themselves: pressarrow makes the arrow report, and that message
    // comes back to the cases above.
    case fourcc("ltll"):
        pressarrow(screen, "ltlb", 1);
        break;
    case fourcc("ltlr"):
        pressarrow(screen, "ltrb", 1);
        break;
    // On the right side the left arrow's area is "rtlr" and the right arrow's is "rtrr", which
    // does not mirror the left side's "ltll" and "ltlr".
    case fourcc("rtlr"):
        pressarrow(screen, "rtlb", 2);
        break;
    case fourcc("rtrr"):
        pressarrow(screen, "rtrb", 2);
        break;
    case fourcc("fe09"):
        leavework();
        gotoscreen("feflow08");
        break;
    default:
        // Whose history or management opens depends on the active side, which is why step and
        // pressarrow record it.
        teamscreencommand(screen, o->name, "feflow07", indexof(getactiveside()), leavework);
        break;
    }
}
