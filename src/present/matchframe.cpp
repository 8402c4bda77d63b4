/*
 * Loads a match's files, builds and tears down its scene, and draws its frames with their menus,
 * holds and fades. loadmatchrender fills the file slots first, openmatchscene then readies what
 * drawmatchframe needs, and closematchscene releases it. drawmatchframe decides whether to draw
 * the scene, show only a menu over a held picture or keep the picture already on screen; a drawn
 * frame goes through camera, scene, overlays and fade in that order. Hold, fade and zoom state sit
 * in one static record, so the calls that change it between frames take effect at a later draw.
 */
#include "present/matchframe.h"
#include "present/igcaptions.h"
#include "shell/fecalls.h"

#include <cstdio>
#include <cstring>

#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"
#include "lib/window/input.h"
#include "lib/korven/dtexture.h"
#include "match/matchloop.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "os/window.h"
#include "present/ball.h"
#include "present/camera.h"
#include "present/display.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/igpanels.h"
#include "present/igtexmgr.h"
#include "present/maths3d.h"
#include "present/overlays.h"
#include "present/matchfonts.h"
#include "present/polyengine.h"
#include "present/view.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/picturetime.h"
#include "lib/core/maths.h"
#include "lib/core/timer.h"
#include "lib/korven/korven.h"
#include "present/goals.h"
#include "present/igmenudraw.h"
#include "present/pitch.h"
#include "present/pitchlines.h"
#include "present/playmatch.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/shadows.h"
#include "present/transitions.h"
#include "present/shellcalls.h"
#include "present/classic.h"
#include "present/materials.h"
#include "present/texpages.h"
#include "present/trophy.h"
#include "present/venue.h"

namespace {

MatchFrameState frame;
TransitionCallback fadecallback;
int32_t lastzoom;
// Path of the first slot that failed in loadmatchrender; empty when every named slot loaded.
char missingfile[64];
int scenefigures = 1;

// What a card's last plain frame (the scene and its overlays, no menu, hold
// or fade) was drawn from. The match steps at 30 a second and the card
// flips at 60: a frame with no new step, the same view and nothing on the
// clock due would draw the very picture shown, so the card keeps it.
struct DrawnFrom {
    // While false, same() fails whichever side it is on, so a fresh record forces a draw.
    bool known = false;
    uint32_t step = 0;
    int32_t eye[3] = {};
    int32_t heading = 0, pitch = 0, zoom = 0;
    const CameraRecord* camera = nullptr;
    int32_t viewlabel = 0;

    bool same(const DrawnFrom& o) const
    {
        return known && o.known && step == o.step && eye[0] == o.eye[0] && eye[1] == o.eye[1] &&
               eye[2] == o.eye[2] && heading == o.heading && pitch == o.pitch && zoom == o.zoom &&
               camera == o.camera && viewlabel == o.viewlabel;
    }
};
DrawnFrom drawnfrom;


void setstate(int32_t key, intptr_t value)
{
    korven.KORVEN_setstate(key, value);
}

int32_t menustate()
{
    return iggetmenustate();
}

// After a hold a 3D card gets back the textures the held grid took.
void restorecardtextures(int32_t m)
{
    cleartiles();
    freematchfonts();
    DTEX_treset();
    reloadmatchfonts();
    rebuildtextures();
    clearigtexturewords();
    igtexforgetuploads();
    // State 3 draws its menu over the live scene in this very frame, so its textures are needed at
    // once.
    if (m == 3)
        igprepmenutextures();
    // The hold set both states to 0 for its screen tiles; these are the values drawscene works
    // with.
    setstate(KSTATE_FILTER, 1);
    setstate(KSTATE_COMBINE, 2);
    korven.KORVEN_flushwindow();
}

// The screen-size option in tenths, as the options keep it (0..10).
int32_t screensizeoption()
{
    const int32_t size = getoptionbytes()[OPTIONBYTE_SCREENSIZE];
    return size < 0 ? 0 : size > 10 ? 10 : size;
}

void sizetheview(int32_t m)
{
    // The view-resize value remembers which size is in force: 1 is full size for a menu state, 0
    // is the player's option. Anything else, such as the 2 set when a scene opens, matches neither
    // test and forces a resize on the next drawn frame.
    if (m != 0) {
        if (getviewresize() != 1) {
            clearviewzones();
            resizeview(100);
            setviewresize(1);
        }
    } else if (getviewresize() == 0) {
        addborderzones();
    } else {
        clearviewzones();
        // The option is in tenths, so 7 gives a view of 70 percent; a saved view takes the full
        // 100.
        resizeview(getreplaymode() == REPLAYMODE_SAVEDVIEW ? 100 : screensizeoption() * 10);
        setviewresize(0);
        clearviewborders();
    }
}

}  // namespace

// Returns 1 when all named slots loaded. On the first failure it keeps that slot's path for
// getmissingmatchfile, frees every slot and returns 0.
int loadmatchrender()
{
    freeinversepalette();
    if (getreplaymode() != REPLAYMODE_SAVEDVIEW)
        buildmatchsetup();
    setslotfile(3, use3dcard ? "misc16.fsh" : "misc8.fsh", -1);
    setshimodel(use3dcard ? 1 : 0);
    setmodelera();
    setballfiles();
    igloaddemoshapes();
    choosetrophybank();
    setturffile();
    applyvenue();
    choosematchkits();
    // File names have to be in their slots by this point; a name set later would not be loaded
    // here.
    loadallslots();
    missingfile[0] = 0;
    for (int slot = 0; slot < FILESLOT_COUNT; slot++) {
        const FileSlot* s = getfileslot(slot);
        // A slot with an empty name is not in use and does not count as missing.
        if (s->name[0] && !s->loaded) {
            getslotpath(slot, missingfile, sizeof missingfile);
            freeallslots();
            return 0;
        }
    }
    // The kit palettes take the era's colours before the jerseys copy them.
    applyeracolours();
    loadjerseypalettes();
    lookupgoalshapes();
    return 1;
}

const char* getmissingmatchfile()
{
    return missingfile;
}

// Expects the file slots filled by loadmatchrender. The order of the steps matters, and the scene
// ends up waiting on a delayed fade, so the first frames on a card are drawn but not shown.
void openmatchscene()
{
    updateinversepalette();
    if (getreplaymode() != REPLAYMODE_SAVEDVIEW)
        buildmatchsetup();
    initpalettebuilder();
    resettextureanimations();
    clearmatchfonts();
    initpolyengine(2500, 1500, 1, 0, 32);
    initmatchview();
    initmouse();
    loadingameshapes();
    openpopuppanels();
    camopenmatch();
    for (int font = 0; font < 3; font++)
        loadmatchfont(font);
    setinitialstates();
    setshadowlightmode();
    // The page table is cleared before the pitch makes its pages: cleared
    // after, a card would find no "Misc1" or "Field" and draw the turf, the
    // goals and the flags untextured (white).
    resetpages();
    initpitchwear();
    openstadium();
    openplayerrender();
    initlinecolour();
    initcornerflags();
    initmarkerarrows();
    initballshapes();
    setupspots();
    addtrophycolours();
    adddemoshapecolours();
    initpitchsurface();
    uint8_t palette[768] = {};
    finishpalette(palette, 255);
    runtransition(TRANSITION_CUT);
    clearscreen();
    showmatchframe();
    setandapplypalette(0, 256, palette, 0x24);
    initgoaltextures();
    igmakedemobanner();
    frontendcalls().makefontpalettes();
    finishstadium();
    opentrophy();
    rebuildfiguretextures();
    initballtextures();
    remapspottexture();
    initpitchlines();
    initpitchtextures();
    remapcornerflags();
    initmarkertextures();
    initigicons();
    // Neither 0 nor 1, so sizetheview sets the size afresh on the first frame.
    setviewresize(2);
    startdelayedfade(4, TRANSITION_INMATCH);
    blackpalette();
    frame.zoomknown = 0;
    frame.frameheld = 0;
    frame.heldredraw = 0;
    // The new scene must not be taken for the last picture of an earlier one.
    drawnfrom = DrawnFrom{};
    setstadiumfog();
    // Freed only here, after the set-up calls above have run.
    for (int slot = 5; slot <= 9; slot++)
        freeslot(slot);
    freecanvases();
}

// Draws one frame, or less. It leaves early when the program is switched away, when a software
// window is missing or narrower than 640, when a held picture needs only its menu drawn, and when
// a card's picture would not change.
void drawmatchframe()
{
    const int32_t m = menustate();
    // Any frame but a plain one is followed by a drawn one.
    const DrawnFrom last = drawnfrom;
    // Cleared at the top so that every early exit leaves it unknown; it is set again only where a
    // picture is kept or a plain one has been shown.
    drawnfrom.known = false;
    if (!use3dcard) {
        selectmatchtarget();
        const WindowRecord* w = getcurrentwindowrec();
        const bool narrow = !w || w->width < 640;
        nullwindow();
        if (narrow || frontendcalls().isswitchedaway()) {
            displaywindow();
            // A menu in state 1 is still updated although nothing is drawn.
            nullwindow();
            if (m == 1)
                igupdatemenu();
            return;
        }
    } else if (frontendcalls().isswitchedaway()) {
        displaywindow();
        nullwindow();
        if (m == 1)
            igupdatemenu();
        return;
    }

    // States 0 and 3 show the live scene. A requested redraw also comes this way under an open
    // menu, but frameheld stays set, so the new picture is grabbed again further down.
    if (m == 0 || m == 3 || frame.heldredraw) {
        if (frame.frameheld) {
            if (frame.heldredraw) {
                frame.heldredraw = 0;
            } else {
                // The hold is over: no hold began with this frame.
                frame.frameheld = 0;
                frame.holdbegan = 0;
            }
            if (use3dcard)
                restorecardtextures(m);
        }
    } else if (m == 1 && iggetmenukind() == 10) {
        // This kind of menu starts no hold: the code goes on to draw the scene.
        igupdatemenu();
    } else if (!frame.frameheld && m != 4) {
        // First frame of a hold. The scene is drawn once more and grabbed below; holdbegan stays 1
        // until the next held frame clears it.
        frame.holdbegan = 1;
        frame.frameheld = 1;
    } else {
        // The picture is already held, or the menu is in state 4: only the menu is drawn, with no
        // camera or scene work.
        frame.holdbegan = 0;
        if (frame.fadestate == FADE_IN || frame.fadestate == FADE_DELAYED) {
            if (use3dcard)
                setfeoverlay(0);
            igdrawmenu();
            setfeoverlay(1);
            steptransition();
            if (use3dcard) {
                korven.KORVEN_window(2);
                korven.KORVEN_clearwindow();
            }
        } else {
            igdrawmenu();
        }
        nullwindow();
        return;
    }

    // The camera and the view.
    int32_t eye[3] = {}, heading = 0, pitch = 0, zoom = 0;
    camgetviewpoint(&eye[0], &eye[1], &eye[2], &heading, &pitch, &zoom, matchcamera);
    const bool plain = use3dcard && m == 0 && !frame.frameheld && frame.fadestate == FADE_IDLE && !fadecallback &&
                       getviewresize() == 0;
    // known takes the value of plain, so a frame with a menu, hold, fade or pending callback can
    // neither match the last one nor be matched later.
    const DrawnFrom now = {plain,   getmatchstepcount(), {eye[0], eye[1], eye[2]}, heading, pitch, zoom,
                           matchcamera, camgetviewlabel()};
    if (now.same(last) && pictureholdsat(gettimerticks())) {
        // The old record is put back because the same picture stays on screen, so the next frame
        // can be compared with it too.
        drawnfrom = last;
        frame.keptframes++;
        keepmatchframe();
        nullwindow();
        return;
    }
    beginpicturetime();
    // The angle and the players' detail are set only when the zoom changes or flagviewchange has
    // asked for it.
    if (!frame.zoomknown || zoom != lastzoom) {
        // The camera's zoom is the view's angle: the projection follows it.
        setviewangle(zoom);
        setplayerlod(zoom);
        lastzoom = zoom;
        frame.zoomknown = 1;
    }
    ObjectMatrix view;
    fixanglematrix(&view, pitch, heading, 0);
    // The eye is negated and scaled by 4, so an eye x of 100 enters the transform as -400.
    // pitchoffset takes a quarter of the result, which brings the pitch lines back to the eye's
    // own scale.
    const FVector3 negeye = {-float(eye[0] * 4), -float(eye[1] * 4), -float(eye[2] * 4)};
    FVector3 worldoffset;
    transformpoints(&view, 1, &negeye, &worldoffset);
    setviewtranslation(&view, &worldoffset);
    const FVector3 pitchoffset = {worldoffset.x * 0.25f, worldoffset.y * 0.25f, worldoffset.z * 0.25f};

    selectmatchtarget();
    sizetheview(m);
    drawscene(&view, &worldoffset, &pitchoffset);
    if (m == 3)
        igdrawmenu();
    else
        drawoverlays();

    // The finished scene becomes the picture behind the menu. On a card the match textures are
    // given up first, to make room for the tiles that show it; restorecardtextures undoes this
    // when the hold ends or the frame is redrawn.
    if (frame.frameheld) {
        grabmatchframe();
        if (use3dcard) {
            dropmatchfonts();
            marktexturesforrebuild();
            DTEX_treset();
            clearigtexturewords();
            igtexforgetuploads();
            makescreentiles(frontendcalls().getfesurface());
            setstate(KSTATE_FILTER, 0);
            setstate(KSTATE_COMBINE, 0);
        }
        igupdatemenu();
        // A frame drawn again under an open menu (the camera turned, the
        // viewer's view changed) reset the card's textures too: the menus'
        // fonts and page are made again before the menus draw, or their
        // pictures would be blitted and their text left out.
        igprepmenutextures();
        nullwindow();
        return;
    }
    if (!use3dcard) {
        showmatchframe();
        steptransition();
        nullwindow();
        return;
    }
    if (drivertype == DRIVERTYPE_POWERVR) {
        flushmatchview();
        steptransition();
    } else {
        steptransition();
        flushmatchview();
    }
    if (frame.transitionran || frame.fadestate == FADE_DELAYED) {
        // Nothing is shown before the fade in.
        clearscreen();
    } else {
        showmatchframe();
        // steptransition may have changed the fade since plain was worked out, so the state is
        // tested again before the picture is recorded as shown.
        if (frame.fadestate == FADE_IDLE && !fadecallback)
            drawnfrom = now;
    }
    nullwindow();
}

void setscenefigures(int on)
{
    scenefigures = on;
}

// The view matrix is shared by all parts, so its translation is switched to pitchoffset for the
// pitch lines and back to worldoffset for the spots, stadium and players. A new part must be
// placed where the offset it needs is in force.
void drawscene(ObjectMatrix* view, const FVector3* worldoffset, const FVector3* pitchoffset)
{
    const bool d3d = use3dcard && drivertype == DRIVERTYPE_D3D;
    frame.scenes++;
    startframedrawn();
    if (use3dcard) {
        setstate(KSTATE_FILTER, 1);
        setstate(KSTATE_COMBINE, 2);
    } else {
        // The software fills clip to the window: a view smaller than the
        // screen keeps the scene inside it, the borders stay black.
        const ViewRect v = matchviewclip();
        setclip(v.left, v.top, v.right, v.bottom);
    }
    animatetextures();
    // Under Direct3D the sky, turf, lines and spots are drawn without the depth buffer, so each
    // covers what came before it; it comes back on for the stadium and players.
    if (d3d)
        setstate(KSTATE_DEPTHBUFFER, 0);
    drawsky(view);
    if (use3dcard) {
        setviewtranslation(view, worldoffset);
        if (d3d)
            setstate(KSTATE_TEXTURECLAMP, 1);
        drawpitch(view);
        if (d3d)
            setstate(KSTATE_TEXTURECLAMP, 0);
        setviewtranslation(view, pitchoffset);
        transformpitchlines(view);
    } else {
        setviewtranslation(view, pitchoffset);
        transformpitchlines(view);
        // In software the turf uses the pitch offset, and detail setting 1 leaves it out while the
        // lines are still drawn.
        if (getoptionbytes()[OPTIONBYTE_PITCHDETAIL] != 1)
            drawpitch(view);
    }
    drawpitchlines();
    setviewtranslation(view, worldoffset);
    drawspots(view);
    if (d3d)
        setstate(KSTATE_DEPTHBUFFER, 1);
    drawstadium(view);
    if (use3dcard)
        setstate(KSTATE_CULL, 0);
    if (scenefigures)
        drawplayers(view);
    drawstadiumafterplayers(view);
    // Undoes the scene's own settings, so that overlays are not cut to a smaller view in software.
    if (use3dcard)
        setstate(KSTATE_FILTER, 0);
    else
        clearclip();
}

void drawoverlays()
{
    // A picture being held is grabbed without overlays.
    if (frame.frameheld || igforcedscreen)
        return;
    selectmatchtarget();
    setoverlayshadow();
    igrunpanels();
    drawradar();
    drawtacticicons();
    drawhud();
    drawedgearrows();
    igdrawcaptions();
    markoverlayrects();
}

// Only records the request: the transition runs at the next steptransition, and the callback, if
// given, is called once after it.
void startfadein(TransitionCallback callback, int32_t kind)
{
    frame.fadestate = FADE_NOW;
    fadecallback = callback;
    frame.fadekind = kind;
    frame.fadesync = 0;
}

// A non-zero sync makes steptransition line up the linked machines once the fade has run. A
// callback still waiting is dropped.
void queuefade(int32_t kind, int32_t sync)
{
    frame.fadestate = FADE_IN;
    frame.fadekind = kind;
    frame.fadesync = sync;
    fadecallback = nullptr;
}

void startdelayedfade(int32_t steps, int32_t kind)
{
    frame.fadestate = FADE_DELAYED;
    frame.fadekind = kind;
    fadecallback = nullptr;
    frame.fadesync = 0;
    // Counted in match steps: asked for at step 100 with 4 steps, the fade still waits at 103 and
    // runs at 104.
    frame.fadedue = getmatchstepcount() + uint32_t(steps);
}

void stopfade()
{
    frame.fadestate = FADE_IDLE;
}

// Runs whatever fade is due and sets transitionran, which tells drawmatchframe not to show its
// frame after one. A delayed fade that is not yet due stays pending.
void steptransition()
{
    frame.transitionran = 0;
    switch (frame.fadestate) {
    case FADE_NOW:
        frame.transitionran = 1;
        clearviewborders();
        runtransition(frame.fadekind);
        frame.fadestate = FADE_IDLE;
        break;
    case FADE_IN:
    case FADE_DELAYED:
        if (frame.fadestate == FADE_DELAYED && getmatchstepcount() < frame.fadedue)
            break;
        // With a menu pending, the in-match fade gives way to the plain one, except in state 3.
        if (frame.fadekind == TRANSITION_INMATCH && igismenupending() && menustate() != 3)
            frame.fadekind = TRANSITION_IN;
        frame.transitionran = 1;
        clearviewborders();
        igpanelstransition(1);
        runtransitionin(frame.fadekind, nullptr);
        igpanelstransition(0);
        frame.fadestate = FADE_IDLE;
        if (frame.fadesync)
            syncnetmachines();
        resetmatchticks();
        break;
    case FADE_BORDERS:
        clearviewborders();
        frame.fadestate = FADE_IDLE;
        break;
    default:
        break;
    }
    if (fadecallback) {
        // Copied and cleared before the call, so that a callback which starts another fade does
        // not have its new callback wiped.
        const TransitionCallback call = fadecallback;
        fadecallback = nullptr;
        call();
    }
}

// Frees nothing itself: it rebuilds the match set-up and leaves a forced view resize and a delayed
// fade for the next frames.
void closematchview()
{
    rebuildcitytexture();
    rebuildmatchsetup(0);
    runtransition(menustate() == 2 ? TRANSITION_MENU : TRANSITION_CUT);
    startdelayedfade(4, TRANSITION_INMATCH);
    frontendcalls().setfecolour(4);
    setviewresize(2);
    frame.heldredraw = 0;
}

// Takes the picture off the screen first and only then releases what it was drawn from. Texture
// pages and bound materials are forgotten here as well, since they refer to objects that no longer
// exist.
void closematchscene()
{
    clearviewborders();
    runtransition(menustate() == 2 ? TRANSITION_MENU : TRANSITION_CUT);
    fogoff();
    if (use3dcard) {
        korven.KORVEN_window(2);
        korven.KORVEN_clearwindow();
        korven.KORVEN_flushwindow();
        korven.KORVEN_pageflip();
    } else {
        clearscreen();
        showmatchframe();
    }
    // Nothing stays locked for the loads that follow the match.
    nullwindow();
    freejerseypalettes();
    freeigicons();
    camclosematch();
    closepopuppanels();
    freeingamefe();
    freepitchlines();
    closepitchsurface();
    closestadium();
    closeplayerrender();
    freeballshapes();
    freecornerflags();
    freemarkerarrows();
    closetrophy();
    // The match's objects are gone: a later rebuild of the texture pages (a
    // front-end wipe, say) must not renew their materials.
    forgetboundmaterials();
    forgetshadowpieces();
    freeallslots();
    releasetextures();
    // The pages' pieces point into the pictures freed above: a front-end
    // wipe that rebuilds textures after the match must find none of them.
    resetpages();
    shutpolyengine();
    freematchframewindow();
    freematchfonts();
    forgetfebackground();
    freeinversepalette();
    screenfadedout = 0;
    // With no hold left, getframehold returns null until a new one begins.
    frame.frameheld = 0;
    frame.holdbegan = 0;
    drawnfrom = DrawnFrom{};
}

// Returns null when no frame is held, and then leaves began untouched; began may itself be null.
WindowRecord* getframehold(int32_t* began)
{
    if (!frame.frameheld)
        return nullptr;
    if (began)
        *began = frame.holdbegan;
    return getmatchframewindow();
}

// Has an effect only during a hold: the next drawmatchframe draws the scene again and grabs a new
// picture.
void refreshheldframe()
{
    if (frame.frameheld)
        frame.heldredraw = 1;
}

void flagviewchange()
{
    // Makes the next drawn frame set the view angle and player detail again even if the zoom is
    // the same.
    frame.zoomknown = 0;
}

const MatchFrameState& getmatchframestate()
{
    return frame;
}
