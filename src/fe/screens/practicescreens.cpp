/*
 * Runs the team choice for practice and for the penalty shoot-out. Practice works on one team: the
 * arrows step an index that is written to both sides, and the panel, name and flag are then drawn
 * from it. The shoot-out lets the friendly screen's handlers do the work, takes two buttons for
 * itself and redirects three of the exits afterwards. In both, the cleanup has to run before a
 * button or command leads elsewhere, so it is also passed as a callback to the routines that
 * change screens.
 */
#include "fe/screens/practicescreens.h"

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teamselect.h"
#include "fe/screens/tourscreens.h"
#include "shell/paths.h"
#include "fe/engine/screens.h"
#include "fe/screens/launchscreens.h"

namespace {

// Indexed by edition, 0 to 5; defaultpracticeteam falls back to the first entry for any other
// number.
constexpr int PRACTICE_TEAMS[6] = {69, 815, 71, 72, 38, 47};

void practicecleanup()
{
    closeteamspeech();
    stopmascot();
}

// The team at the home index into the name, the bars and the flag.
void showpracticeteam(ScreenRecord* screen, bool async)
{
    const int id = getteamid(getleftindex());
    TeamInfo team{};
    // If the team cannot be read, the name label keeps what it showed before.
    if (dbgetteam(&team, id))
        fitteamname(findobjectnamed(screen, "ltnm"), &team, TEAMNAME_FITWIDTH);
    setupteampanel(screen, 1, id);
    LayoutObject* flag = findobjectnamed(screen, "shdl");
    // While stepping, the flag is only requested and practicetick puts it in place once it has
    // arrived. On entry it is loaded at once.
    if (async)
        loadflagasync(flag, getflagpicture(id));
    else
        loadflagpicture(flag, getflagpicture(id));
}

void steppractice(ScreenRecord* screen, int by)
{
    const int count = getteamcount();
    if (count <= 0)
        return;
    int index = getleftindex() + by;
    // The list wraps at both ends: with 40 teams, stepping back from 0 gives 39 and stepping on
    // from 39 gives 0.
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    setleftindex(index);
    // Both sides must hold the same index, since this screen has a single team.
    setrightindex(index);
    showpracticeteam(screen, true);
    for (const char* bar : {"lb01", "lb02", "lb03", "lb04", "lb05"})
        invalidateobject(findobjectnamed(screen, bar));
    if (LayoutObject* focus = findobjectnamed(screen, "fotl");
        focus && focus->type == ANIMATION_TYPE && reinterpret_cast<AnimationObject*>(focus)->current < 0)
        playsequence(focus, 0);
}

// An area beside an arrow presses the arrow.
void pressnamed(ScreenRecord* screen, const char* name)
{
    LayoutObject* button = findobjectnamed(screen, name);
    if (!button)
        return;
    // Other button types get a click message naming the arrow, which practicemessage handles as if
    // the arrow itself had been clicked.
    if (button->type == SHAPEBUTTON_TYPE)
        pressbutton(button);
    else
        sendfemessage(screen, FEMSG_BUTTONCLICK, button);
}

void shootoutcleanup()
{
    teamselectleave(nullptr);
}

}  // namespace

int defaultpracticeteam(int edition)
{
    return edition >= 0 && edition < 6 ? PRACTICE_TEAMS[edition] : PRACTICE_TEAMS[0];
}

void practiceenter(ScreenRecord* screen)
{
    setreturnreason(2);
    loadfriendlyteams();
    // The edition's team is set on the first entry only; later visits keep the team chosen last.
    if (takepracticefirstentry()) {
        const int index = findteamindex(defaultpracticeteam(getinstallsku()));
        setleftindex(index);
        setrightindex(index);
    }
    sharesideindexes();
    // The quit question's answer is sent to the owner, so this screen must be registered to
    // receive ANSWER_QUIT.
    setpopupowner(screen);
    showpracticeteam(screen, false);
    openteamspeech();
    if (LayoutObject* focus = findobjectnamed(screen, "fotl"))
        playsequence(focus, 0);
    for (const char* arrow : {"ltrb", "ltlb"})
        if (LayoutObject* button = findobjectnamed(screen, arrow))
            showbutton(button);
    startmascot(screen);
}

void practicetick(ScreenRecord* screen)
{
    installarrivedflags();
    animatemascot(screen);
}

void practiceleave(ScreenRecord*)
{
    practicecleanup();
}

void practicemessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == ANSWER_QUIT) {
        quitfromscreen();
        return;
    }
    if (code == FEMSG_COMMAND && param) {
        restartgametype(practicecleanup, *static_cast<const int32_t*>(param));
        return;
    }
    // The codes ruled out here must not reach the switch, which reads the parameter as a layout
    // object.
    if (!param || code == FEMSG_MOUSEHELD || code == FEMSG_LINKFRAME || code == FEMSG_HIGHLIGHT)
        return;
    switch (static_cast<const LayoutObject*>(param)->name) {
    case fourcc("ltlb"):
        steppractice(screen, -1);
        break;
    case fourcc("ltrb"):
        steppractice(screen, 1);
        break;
    case fourcc("ltll"):
        pressnamed(screen, "ltlb");
        break;
    case fourcc("ltlr"):
        pressnamed(screen, "ltrb");
        break;
    case fourcc("fe50"):
        practicecleanup();
        setnextscreen("feflow51");
        setbackscreen("feflow32");
        gotoscreen("feflow50");
        break;
    default:
        teamscreencommand(screen, static_cast<const LayoutObject*>(param)->name, "feflow32",
                          getleftindex(), practicecleanup);
        break;
    }
}

void shootoutteamsenter(ScreenRecord* screen)
{
    teamselectenter(screen);
    // Set after the friendly screen's own entry, so that the shoot-out's reason and owner are the
    // ones that stand.
    setreturnreason(3);
    setpopupowner(screen);
}

void shootoutteamsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == ANSWER_QUIT) {
        quitfromscreen();
        return;
    }
    if (code == FEMSG_COMMAND && param) {
        restartgametype(shootoutcleanup, *static_cast<const int32_t*>(param));
        return;
    }
    // Anything but a click gets the name 0, which matches no case and goes straight to the
    // friendly handler.
    const uint32_t name = param && code == FEMSG_BUTTONCLICK ? static_cast<const LayoutObject*>(param)->name : 0;
    switch (name) {
    case fourcc("fe87"):
        // This button returns without reaching the friendly handler, so the friendly screen's
        // leaving work is called here.
        teamselectleave(screen);
        setlaunchbackground();
        setnextscreen("feflow83");
        setbackscreen("feflow33");
        gotoscreen("feflow87");
        return;
    case fourcc("quit"):
        askscreenquestion(screen, ANSWER_QUIT, TEXT_REALLYQUIT);
        return;
    default:
        break;
    }
    // The friendly screen's handler, with the way back to this screen.
    teamselectmessage(screen, code, param);
    // The return screens are set after the friendly handler has run, so they replace any it chose
    // for the same button.
    switch (name) {
    case fourcc("fe15"):
        setoptionsreturnscreen("feflow33");
        break;
    case fourcc("fe28"):
        setbackscreen("feflow33");
        break;
    case fourcc("fe89"):
        setteamreturnscreen("feflow33");
        break;
    default:
        break;
    }
}
