/*
 * Steps through the unlocked entries of a table of old matches and sends the one on show into
 * play. `classics` holds the unlocked count, the index on show and the number of the match last
 * started. showclassicmatch moves the labels, the team list indexes and the fixed teams together,
 * on entry and after each step. The mascot started on entry is animated by the tick and stopped by
 * the buttons that lead to another classic or menu screen.
 */
#include "fe/screens/barcommands.h"
#include "fe/screens/classics.h"

#include <cstdio>

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/screens/controllerscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"

namespace {

constexpr ClassicMatch classicmatches[CLASSIC_MATCHES] = {
    {875, 3, 876, 1, 1982}, {873, 2, 874, 1, 1974}, {871, 4, 872, 1, 1970}, {869, 4, 870, 2, 1966},
    {867, 3, 868, 2, 1954}, {865, 2, 866, 1, 1950}, {863, 4, 864, 2, 1938}, {861, 4, 862, 2, 1930},
};

constexpr int RETURN_CLASSIC = 9;

struct Classics {
    // One match is open from the start, and setclassiccount never goes below 1, so stepping has a
    // valid index to land on.
    int count = 1;
    int current;
    int played;
} classics;

void putnumber(ScreenRecord* screen, const char* name, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    if (LayoutObject* o = findobjectnamed(screen, name))
        setobjecttext(o, text);
}

// Side 0 fills the left-hand objects and panel 1, side 1 the right-hand ones and panel 2. An
// object the layout lacks is skipped.
void showclassicside(ScreenRecord* screen, int side, int id, int goals)
{
    TeamInfo team{};
    dbgetteam(&team, id);
    if (LayoutObject* name = findobjectnamed(screen, side == 0 ? "ltnm" : "rtnm"))
        fitteamname(name, &team, TEAMNAME_FITWIDTH);
    putnumber(screen, side == 0 ? "ltsc" : "rtsc", goals);
    setupteampanel(screen, side + 1, id);
    if (LayoutObject* picture = findobjectnamed(screen, side == 0 ? "shdl" : "shdr"))
        loadclassicpicture(picture, id);
}

}  // namespace

const ClassicMatch& getclassicmatch(int m)
{
    // setcurrentclassic stores its number unchecked, so this clamp is what keeps the table read in
    // bounds: -3 reads entry 0, 12 reads entry 7.
    return classicmatches[m < 0 ? 0 : m >= CLASSIC_MATCHES ? CLASSIC_MATCHES - 1 : m];
}

void setclassiccount(int n)
{
    classics.count = n < 1 ? 1 : n > CLASSIC_MATCHES ? CLASSIC_MATCHES : n;
}

int getclassiccount()
{
    return classics.count;
}

int getcurrentclassic()
{
    return classics.current;
}

void setcurrentclassic(int m)
{
    classics.current = m;
}

int getplayedclassic()
{
    return classics.played;
}

void setplayedclassic(int n)
{
    classics.played = n;
}

int findlistindex(int id)
{
    for (int i = 0; i < TEAMLIST_MAX; i++)
        if (getteamid(i) == id)
            return i;
    // An absent team gives the same result as the team in the first entry, so callers cannot tell
    // the two apart.
    return 0;
}

void showclassicmatch(ScreenRecord* screen, int m)
{
    const ClassicMatch& match = getclassicmatch(m);
    setleftindex(findlistindex(match.left));
    setrightindex(findlistindex(match.right));
    // setupclassicmatch later takes its home and away teams from this pair, so it has to change
    // with the match on show.
    setfixedmatchteams(match.left, match.right);
    setclassicteams(match.left, match.right);
    putnumber(screen, "year", match.year);
    showclassicside(screen, 0, match.left, match.leftgoals);
    showclassicside(screen, 1, match.right, match.rightgoals);
}

void classicsenter(ScreenRecord* screen)
{
    setpopupowner(screen);
    setreturnreason(RETURN_CLASSIC);
    // The count may have shrunk since (other options loaded).
    if (classics.current >= classics.count)
        classics.current = 0;
    showclassicmatch(screen, classics.current);
    startmascot(screen);
}

void classicstick(ScreenRecord* screen)
{
    animatemascot(screen);
}

void classicsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == ANSWER_QUIT) {
        quitfromscreen();
        return;
    }
    if (code == FEMSG_COMMAND) {
        restartgametype(stopmascot, *static_cast<const int32_t*>(param));
        return;
    }
    if (code != FEMSG_BUTTONCLICK || !param)
        return;
    const uint32_t name = static_cast<const LayoutObject*>(param)->name;
    switch (name) {
    case fourcc("yslb"):
        // Steps wrap within the unlocked count: with three open, left from 0 goes to 2 and right
        // from 2 goes to 0.
        classics.current = classics.current > 0 ? classics.current - 1 : classics.count - 1;
        showclassicmatch(screen, classics.current);
        break;
    case fourcc("ysrb"):
        classics.current = classics.current < classics.count - 1 ? classics.current + 1 : 0;
        showclassicmatch(screen, classics.current);
        break;
    case fourcc("fe91"):
        stopmascot();
        // setclassicmatch takes the index from 0, while `played` counts from 1 because 0 there
        // means none: index 2 is stored as 2 and as 3.
        setclassicmatch(classics.current);
        classics.played = classics.current + 1;
        setnextscreen("feflow93");
        setbackscreen("feflow90");
        gotoscreen("feflow91");
        break;
    case fourcc("fe06"):
        stopmascot();
        classics.current = 0;
        gotoscreen("feflow06");
        break;
    case fourcc("fe89"):
        stopmascot();
        setteamreturnscreen("feflow90");
        gotoscreen("feflow89");
        break;
    default:
        // The mascot is handed over as cleanup and not stopped here, since the screen stays in
        // place under the quit question.
        barcommand(screen, name, "feflow90", stopmascot);
        break;
    }
}
