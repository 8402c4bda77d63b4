/*
 * Lets players put their controllers on a side and pick a configuration, both in the front end and
 * over a paused match, with getfemode() choosing the layout. One shared table holds each slot's
 * side and configuration. Entering a screen clears it and refills it through the added callback,
 * and later link frames change it through handlecursorframe and the callbacks, which redraw from
 * it. The variants' handlers take their own questions and play button first and pass the rest to
 * controllermessage.
 */
#include "fe/screens/controllerscreens.h"

#include <cstdio>

#include "audio/audio.h"
#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/felink.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/gametype.h"
#include "fe/objects/animation.h"
#include "fe/objects/box.h"
#include "fe/screens/compstate.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/igscreens.h"
#include "fe/engine/feres.h"
#include "match/igstops.h"
#include "present/view.h"

namespace {

constexpr int SLOTS = 8;   // the tables' size; slots 0..3 are used
constexpr int LOCALSLOTS = 4;
constexpr int TEXT_CONFIGURATION = 1687;
constexpr int TEXT_PRACTICELEFT = 761, TEXT_PRACTICERIGHT = 432;
constexpr int CLASS_GRAVIS = 5;
constexpr int KEY_ESCAPE = 1;
constexpr int CLASSIC_MOVIE = 4;

// A side is 0 for the middle, 1 for left and 2 for right. A configuration is an offset added to
// TEXT_CONFIGURATION. The single instance outlives every screen using it, so controllerenter must
// clear it before the cursors are listed again.
struct Slots {
    int side[SLOTS];
    int configuration[SLOTS];
} slots;

bool ingame()
{
    return getfemode() == 2;
}

// The mascot is started by controllerenter only outside a match, so it is stopped only there too.
void stopmascotinfe()
{
    if (!ingame())
        stopmascot();
}

LayoutObject* slotobject(ScreenRecord* screen, const char* prefix, int slot)
{
    // A three-letter prefix and a slot digit make a four-character name: "anm" and 2 give "anm2".
    // Slots count from 0 here, while the in-match markers count from 1.
    char name[8];
    std::snprintf(name, sizeof name, "%s%d", prefix, slot);
    return findobjectnamed(screen, name);
}

// A null object is ignored, so callers can pass a lookup result straight in when a layout lacks
// the object.
void show(LayoutObject* o, bool shown)
{
    if (!o)
        return;
    if (shown)
        showobject(o);
    else
        hideobject(o);
}

// Holds an animation still on one frame. The frame is set again after playsequence and the playing
// flag is cleared, so the object ends on the requested picture and is not left running.
void animate(LayoutObject* anim, int frame)
{
    if (!anim || anim->type != ANIMATION_TYPE)
        return;
    setanimframe(anim, 0, frame);
    playsequence(anim, 0);
    setanimframe(anim, 0, frame);
    anim->options &= uint8_t(~ANIMATION_PLAYING);
}

void pause(LayoutObject* anim)
{
    if (anim && anim->type == ANIMATION_TYPE)
        stopanimation(anim);
}

// Where each local slot's device stands: in the middle with its arrows, or
// moved onto the side's marker with the side's pointer.
void drawdevicesfe(ScreenRecord* screen)
{
    for (int i = 0; i < LOCALSLOTS; i++) {
        LayoutObject* anim = slotobject(screen, "anm", i);
        const int side = slots.side[i];
        if (side == 0) {
            pause(anim);
            show(slotobject(screen, "arw", i), true);
            show(slotobject(screen, "grv", i), false);
            show(slotobject(screen, "alp", i), false);
            show(slotobject(screen, "arp", i), false);
            continue;
        }
        // With a side chosen the middle arrows go away and exactly one of the two side pointers,
        // "alp" or "arp", is shown.
        show(slotobject(screen, "arw", i), false);
        const int cls = getslotinputclass(i);
        if (const LayoutObject* marker = slotobject(screen, side == 1 ? "lrp" : "rrp", i); anim && marker)
            moveobject(anim, marker->x, marker->y);
        // Each class has a left and a right picture side by side: class 2 on the right gives 1 + 4
        // = frame 5. CLASS_GRAVIS would give 10 by that rule, so it has its own pair, 6 on the
        // left and 7 on the right.
        animate(anim, (side == 1 ? 0 : 1) + (cls == CLASS_GRAVIS ? 6 : 2 * cls));
        show(slotobject(screen, "grv", i), cls == CLASS_GRAVIS);
        show(slotobject(screen, "alp", i), side == 1);
        show(slotobject(screen, "arp", i), side == 2);
    }
    // The devices may have moved across the background, so its whole rectangle is marked for
    // repainting instead of each old and new position.
    if (const LayoutObject* back = findobjectnamed(screen, "back"))
        feinvalidate(back->x, back->y, int16_t(back->x + back->width), int16_t(back->y + back->height));
}

void drawdevicesingame(ScreenRecord* screen)
{
    for (int i = 0; i < LOCALSLOTS; i++) {
        char lname[8], rname[8];
        std::snprintf(lname, sizeof lname, "ls%d ", i + 1);
        // Object names are four characters long, so the short ones are padded with a space; slot 0
        // looks for "ls1 " and "rs1 ". Dropping the space would change the name searched for.
        std::snprintf(rname, sizeof rname, "rs%d ", i + 1);
        LayoutObject* left = findobjectnamed(screen, lname);
        LayoutObject* right = findobjectnamed(screen, rname);
        const int side = slots.side[i];
        const int cls = getslotinputclass(i);
        // Each side has its own object here, so the frame depends on the class alone and the left
        // and right pairs of the front end are not needed.
        const int frame = cls == CLASS_GRAVIS ? 3 : cls;
        // At most one of the two objects is on. In the middle it is null, so both existing objects
        // are paused and hidden. A missing object may also match the null, which does no harm
        // because show and animate ignore null.
        LayoutObject* on = side == 1 ? left : side == 2 ? right : nullptr;
        for (LayoutObject* o : {left, right}) {
            if (o == on) {
                show(o, true);
                animate(o, frame);
            } else {
                pause(o);
                show(o, false);
            }
        }
        show(slotobject(screen, "grv", i), side != 0 && cls == CLASS_GRAVIS);
    }
}

void drawdevices(ScreenRecord* screen)
{
    if (ingame())
        drawdevicesingame(screen);
    else
        drawdevicesfe(screen);
}

// Slots in the middle show no label. The others show the text at TEXT_CONFIGURATION plus their
// configuration, so configuration 3 reads text 1690; the configuration texts must keep consecutive
// ids.
void drawlabels(ScreenRecord* screen)
{
    for (int i = 0; i < LOCALSLOTS; i++) {
        LayoutObject* label = slotobject(screen, "ctx", i);
        if (!label)
            continue;
        if (slots.side[i] == 0) {
            hideobject(label);
            continue;
        }
        char text[128];
        std::snprintf(text, sizeof text, "%s", getfetextbyid(TEXT_CONFIGURATION + slots.configuration[i]));
        setobjecttext(label, text);
        showobject(label);
    }
}

// The numbers come from the side cursors themselves, not from the slots table, so this has to run
// again after anything that may move a cursor.
void counters(ScreenRecord* screen)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", countsidecursors(SIDES_LEFT));
    setobjecttext(findobjectnamed(screen, "npll"), text);
    std::snprintf(text, sizeof text, "%d", countsidecursors(SIDES_RIGHT));
    setobjecttext(findobjectnamed(screen, "nplr"), text);
}

// ---- the cursors' callbacks ---------------------------------------------------------------------

bool validslot(int32_t slot)
{
    // Accepts the whole table, 0 to 7, although drawing covers only the first LOCALSLOTS. A slot
    // outside it is dropped by the callbacks, but the screen is still redrawn.
    return slot >= 0 && slot < SLOTS;
}

// The context is the screen handed to forlocalcursors or handlecursorframe. The configuration is
// left as it was until updated brings one.
void added(void* context, int32_t slot, int32_t side)
{
    auto* screen = static_cast<ScreenRecord*>(context);
    if (validslot(slot))
        slots.side[slot] = side;
    drawdevices(screen);
    drawlabels(screen);
}

// Going back to side 0 is enough to hide the label and the side pointers; the stored configuration
// stays but is not shown.
void removed(void* context, int32_t slot)
{
    auto* screen = static_cast<ScreenRecord*>(context);
    if (validslot(slot))
        slots.side[slot] = 0;
    drawdevices(screen);
    drawlabels(screen);
}

// Stores both values but redraws only the labels; the device pictures are redrawn by added,
// removed and kindchanged.
void updated(void* context, int32_t slot, int32_t configuration, int32_t side)
{
    if (validslot(slot)) {
        slots.side[slot] = side;
        slots.configuration[slot] = configuration;
    }
    drawlabels(static_cast<ScreenRecord*>(context));
}

// Slot and kind are not needed, because drawdevices asks getslotinputclass for each slot afresh.
void kindchanged(void* context, int32_t, int32_t)
{
    drawdevices(static_cast<ScreenRecord*>(context));
}

// Filled by position, so the order must follow the fields of CursorCallbacks.
constexpr CursorCallbacks CALLBACKS = {added, removed, updated, kindchanged};

void teamlabel(ScreenRecord* screen, const char* text, const char* flag, const TeamInfo* team)
{
    fitteamname(findobjectnamed(screen, text), team, TEAMNAME_FITWIDTH);
    if (flag)
        loadflagpicture(findobjectnamed(screen, flag), getflagpicture(team->id));
}

void frontendteams(ScreenRecord* screen)
{
    const int ids[2] = {getteamid(getleftindex()), getteamid(getrightindex())};
    const char* names[2] = {"tltx", "trtx"};
    const char* flags[2] = {"ltfg", "rtfg"};
    for (int side = 0; side < 2; side++) {
        TeamInfo team{};
        // A team the database doesn't find leaves that side's name and flag as they are.
        if (dbgetteam(&team, ids[side]))
            teamlabel(screen, names[side], flags[side], &team);
    }
}

void ingameteams(ScreenRecord* screen)
{
    // A practice match shows two fixed texts instead of team names and returns before the match
    // setup is read.
    if (gametype == GAMETYPE_PRACTICEMATCH) {
        setobjecttext(findobjectnamed(screen, "tltx"), getfetextbyid(TEXT_PRACTICELEFT));
        setobjecttext(findobjectnamed(screen, "trtx"), getfetextbyid(TEXT_PRACTICERIGHT));
        return;
    }
    const char* names[2] = {"tltx", "trtx"};
    for (int side = 0; side < 2; side++)
        if (const TeamInfo* team = tourgetsetup(side)->team)
            fitteamname(findobjectnamed(screen, names[side]), team, TEAMNAME_FITWIDTH);
}

void ingamebackground(ScreenRecord* screen)
{
    showboxovermatch(findobjectnamed(screen, "back"));
}

// Back from the in-match menu, the cursors in force: a menu the match forced
// open closes into the match; one chosen from the pause menu goes back to
// it. (A forced menu has no return screen of its own: going "back" there
// would leave the match held under a menu that cannot close.)
void closeingame()
{
    applysidecursors();
    endfebackground(1);
    if (iggetforced())
        igclosemenu();
    else
        gotoreturnscreen();
}

// Shared by the friendly's answer and by each variant's own answer code, so leaving for the main
// menu works the same from all of them.
void mainmenuanswer()
{
    stopmascotinfe();
    gotoscreen("feflow06");
}

// Whether a message is about the object of that name: a link frame's and a
// command's parameters are not objects.
bool isnamed(int32_t code, const void* param, uint32_t name)
{
    return code != FEMSG_LINKFRAME && code != FEMSG_COMMAND && param &&
           static_cast<const LayoutObject*>(param)->name == name;
}

}  // namespace

void clearcontrollerslots()
{
    for (int i = 0; i < SLOTS; i++)
        slots.side[i] = slots.configuration[i] = 0;
}

// A slot outside the table reads as 0, the same as a controller in the middle.
int getcontrollerslotside(int slot)
{
    return validslot(slot) ? slots.side[slot] : 0;
}

int getcontrollerslotconfiguration(int slot)
{
    return validslot(slot) ? slots.configuration[slot] : 0;
}

// Stadium 0 gives movie 13 and stadium 9 gives 12. A number outside 0..9 gives 6, which is also
// stadium 2's movie.
int friendlymovie(int stadium)
{
    static const int movies[10] = {13, 7, 6, 8, 9, 10, 11, 14, 5, 12};
    return stadium >= 0 && stadium < 10 ? movies[stadium] : 6;
}

// Up to the quarter-finals the stadium picks the movie, each number ten above the friendly's:
// stadium 0 gives 23 instead of 13. Semi-finals and the third place match share 25, or 26 in
// stadium 5, and the final has 27 in every stadium. An unknown round kind falls back to 6.
int tournamentmovie(int roundkind, int stadium)
{
    static const int movies[10] = {23, 17, 16, 18, 19, 20, 21, 24, 15, 22};
    switch (roundkind) {
    case 1:
    case 2:
    case 3:
        return stadium >= 0 && stadium < 10 ? movies[stadium] : 16;
    case 4:
    case 5:
        return stadium == 5 ? 26 : 25;
    case 6:
        return 27;
    default:
        return 6;
    }
}

void controllerenter(ScreenRecord* screen)
{
    // A leave handler the screen already has is kept; otherwise controllerleave is set, to undo
    // the link phase chosen below.
    if (!screen->leave)
        screen->leave = controllerleave;
    clearcontrollerslots();
    changelinkphase(2);
    setpopupowner(screen);
    resetcursorclock();
    if (ingame()) {
        for (int i = 1; i <= LOCALSLOTS; i++) {
            char name[8];
            std::snprintf(name, sizeof name, "ls%d ", i);
            show(findobjectnamed(screen, name), false);
            std::snprintf(name, sizeof name, "rs%d ", i);
            show(findobjectnamed(screen, name), false);
        }
    }
    // Drawn first from the empty table so that slots without a cursor are shown too;
    // forlocalcursors then calls added for the cursors present, and each call redraws.
    drawdevices(screen);
    drawlabels(screen);
    forlocalcursors(screen, added);
    counters(screen);
    // Without a net session the player counts and their captions are hidden. This comes after
    // counters, which has just written the texts.
    if (!getnetsession())
        for (const char* name : {"npll", "nplr", "tmtl", "tmtr"})
            show(findobjectnamed(screen, name), false);
    if (ingame()) {
        ingameteams(screen);
        ingamebackground(screen);
    } else {
        frontendteams(screen);
        startmascot(screen);
    }
}

void controllertick(ScreenRecord* screen)
{
    if (!ingame())
        animatemascot(screen);
}

void controllerleave(ScreenRecord*)
{
    // The phase is reset only while it is still the one set on entry, so a phase begun elsewhere
    // in the meantime is not overwritten.
    if (getlinkphase() == 2)
        changelinkphase(0);
}

void controllermessage(ScreenRecord* screen, int32_t code, void* param)
{
    switch (code) {
    case ANSWER_QUIT:
        quitfromscreen();
        return;
    case FEMSG_COMMAND:
        // The callback stops the mascot; over a match there is none to stop, so null is passed.
        restartgametype(ingame() ? nullptr : stopmascot, *static_cast<const int32_t*>(param));
        return;
    case ANSWER_MAINMENU:
        mainmenuanswer();
        return;
    // Empties the table without redrawing; the pictures follow with the next callback that draws.
    case 104:
        clearcontrollerslots();
        return;
    case FEMSG_LINKFRAME:
        handlecursorframe(static_cast<const uint8_t*>(param), screen, CALLBACKS);
        // A frame may have moved, added or removed cursors, so the counts are refreshed after the
        // callbacks have run.
        counters(screen);
        return;
    case FEMSG_SELECT:
        if (!param || *static_cast<const int32_t*>(param) != KEY_ESCAPE)
            break;
        if (ingame()) {
            closeingame();
        } else {
            stopmascot();
            startlinkplay();
            gotobackscreen();
        }
        return;
    default:
        break;
    }
    // From here on the parameter is read as the object the message is about. Highlighting a button
    // or holding the mouse on it must not press it, so those two stop here.
    if (!param || code == FEMSG_HIGHLIGHT || code == FEMSG_MOUSEHELD)
        return;
    const auto* o = static_cast<const LayoutObject*>(param);
    switch (o->name) {
    case fourcc("quit"):
        askscreenquestion(screen, ANSWER_QUIT, TEXT_REALLYQUIT);
        break;
    case fourcc("fe06"):
        askscreenquestion(screen, ANSWER_MAINMENU, TEXT_LEAVEFRIENDLY);
        audplayfesfx(MENUSOUND_BACK);
        break;
    case fourcc("fe07"):
        if (ingame()) {
            closeingame();
        } else {
            stopmascot();
            setmousemessages(0);
            startlinkplay();
            gotobackscreen();
        }
        audplayfesfx(MENUSOUND_BACK);
        break;
    case fourcc("fe08"):
        // Over a match, play and back both put the cursors in force and close the menu; only the
        // front end has a next screen to go to.
        if (ingame()) {
            closeingame();
        } else {
            stopmascot();
            // The movie and the screen after it must be set before going to "feflow56". Stadium 3,
            // for example, plays movie 8 and then opens the next screen.
            setmovieafter(getnextscreen(), friendlymovie(getstadium()), 0);
            gotoscreen("feflow56");
        }
        break;
    case fourcc("fe15"):
        stopmascotinfe();
        // The return screen is named before leaving. It is the friendly's own screen; the variants
        // replace it afterwards in variantcommon.
        setoptionsreturnscreen("feflow09");
        gotoscreen("feflow15");
        break;
    case fourcc("fe89"):
        stopmascotinfe();
        setteamreturnscreen("feflow09");
        // The team screen opens on the left side's team.
        setmanagedteam(getteamid(getleftindex()));
        gotoscreen("feflow89");
        break;
    default:
        break;
    }
    counters(screen);
}

// ---- the variants -------------------------------------------------------------------------------

namespace {

// What differs between variants in the main-menu question: the code its answer comes back with and
// the text asked. Each needs its own code for variantcommon to recognise the answer.
struct Variant {
    int32_t mainmenucode;
    int mainmenutext;
};

// What every variant does before the common handler: its own main-menu
// question and answer, and the options' return to itself.
bool variantcommon(ScreenRecord* screen, int32_t code, void* param, const Variant& v)
{
    if (code == v.mainmenucode) {
        mainmenuanswer();
        return true;
    }
    if (isnamed(code, param, fourcc("fe06"))) {
        askscreenquestion(screen, v.mainmenucode, v.mainmenutext);
        return true;
    }
    // The common handler runs first because it sets the return screen to "feflow09"; setting this
    // screen's name afterwards makes the options come back here. Swapping the two calls would
    // return to the friendly's screen.
    if (isnamed(code, param, fourcc("fe15"))) {
        controllermessage(screen, code, param);
        setoptionsreturnscreen(screen->name);
        return true;
    }
    return false;
}

}  // namespace

void tourcontrollermessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (variantcommon(screen, code, param, {ANSWER_LEAVETOURNAMENT, TEXT_LEAVETOURNAMENT}))
        return;
    // Taken before the common handler, which would choose the movie by stadium alone. A semi-final
    // in stadium 5 plays movie 26 here.
    if (isnamed(code, param, fourcc("fe08"))) {
        stopmascot();
        setmovieafter(getnextscreen(), tournamentmovie(getroundkind(), getstadium()), 0);
        gotoscreen("feflow56");
        return;
    }
    controllermessage(screen, code, param);
}

void practicecontrollermessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (variantcommon(screen, code, param, {ANSWER_LEAVEPRACTICE, TEXT_LEAVEPRACTICE}))
        return;
    // Practice plays no movie: the launch background is set first and "feflow52" opens directly.
    if (isnamed(code, param, fourcc("fe08"))) {
        stopmascot();
        setlaunchbackground();
        gotoscreen("feflow52");
        return;
    }
    controllermessage(screen, code, param);
}

// The texts are set after controllerenter, because that writes the chosen teams' names into the
// same two labels. The flags it loaded stay.
void practicecontrollerenter(ScreenRecord* screen)
{
    controllerenter(screen);
    setobjecttext(findobjectnamed(screen, "tltx"), getfetextbyid(TEXT_PRACTICELEFT));
    setobjecttext(findobjectnamed(screen, "trtx"), getfetextbyid(TEXT_PRACTICERIGHT));
}

void shootoutcontrollermessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (variantcommon(screen, code, param, {ANSWER_LEAVESHOOTOUT, TEXT_LEAVESHOOTOUT}))
        return;
    // The shoot-out goes straight to the next screen, with no movie between.
    if (isnamed(code, param, fourcc("fe08"))) {
        stopmascot();
        gotonextscreen();
        return;
    }
    controllermessage(screen, code, param);
}

void classiccontrollermessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (variantcommon(screen, code, param, {ANSWER_LEAVECLASSIC, TEXT_LEAVECLASSIC}))
        return;
    // Classic matches use one fixed movie, whatever the stadium.
    if (isnamed(code, param, fourcc("fe08"))) {
        stopmascot();
        setmovieafter(getnextscreen(), CLASSIC_MOVIE, 0);
        gotoscreen("feflow56");
        return;
    }
    controllermessage(screen, code, param);
}

// The common entry fills the labels and flags from the team choice, so the classic teams must be
// written over them afterwards. A team the database doesn't find keeps what the common entry
// showed on its side.
void classiccontrollerenter(ScreenRecord* screen)
{
    controllerenter(screen);
    const char* names[2] = {"tltx", "trtx"};
    const char* flags[2] = {"ltfg", "rtfg"};
    for (int side = 0; side < 2; side++) {
        TeamInfo team{};
        if (!dbgetteam(&team, getclassicteam(side)))
            continue;
        fitteamname(findobjectnamed(screen, names[side]), &team, TEAMNAME_FITWIDTH);
        loadclassicpicture(findobjectnamed(screen, flags[side]), team.id);
    }
}
