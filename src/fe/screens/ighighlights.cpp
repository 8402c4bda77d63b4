// The replay viewer over the match ("IGHILITE", reached from the pause menu
// through "IGHILIT1") and the screen that saves the recorded replay under a
// name ("IGHILSAV").
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/objects/bars.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/igscreensint.h"
#include "fe/screens/screencodes.h"
#include "lib/core/memory.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "match/matchloop.h"
#include "present/camera.h"
#include "present/matchframe.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/replayfile.h"
#include "shell/loader.h"

namespace {

constexpr int IGHILSAV_BUFFER = REPLAYFILE_SIZE;
constexpr int IGHILSAV_FREETEXT = 3000;
constexpr int32_t IGVIEW_FREEORBIT = 8;   // the pointer-driven orbit of the camera cycle
constexpr uint8_t IGSTATE_SELECTED = OBJSTATE_SELECTABLE;

struct IgViewerState {
    uint8_t camerasave = 1;                 // save the camera at the next entry
    char pendingname[REPLAYNAME_SIZE];
    ReplayIndexNode* saving;                // the entry being saved
    int32_t editline = -1;
    char savedline[TEXTMENU_STORE];
    int32_t lastpercent = -1;
    ScreenRecord* savescreen;
};
IgViewerState igv;

constexpr uint32_t IGVIEWER_CONTROLS[10] = {fourcc("slol"), fourcc("slor"), fourcc("rewd"), fourcc("fast"),
                                            fourcc("paus"), fourcc("play"), fourcc("save"), fourcc("back"),
                                            fourcc("btlt"), fourcc("btrt")};

void igshowviewlabel(ScreenRecord* screen)
{
    camapplycycleview();
    refreshheldframe();
    igtextfor(screen, "typ4", camgetviewlabel(), nullptr);
}

void igreturntoviewer(uint32_t)
{
    gotoscreen("IGHILITE");
}

// The viewer's controls; 1 when the message was one of them.
int igviewercontrol(ScreenRecord* screen, int32_t code, void* param)
{
    setreplayscreen(screen);
    const uint32_t name = igobjectname(param);
    if (uint32_t(code) == IGCODE_IGHD) {
        if (name == fourcc("slol"))
            setreplayrunning(REPLAY_SLOWBACK);
        else if (name == fourcc("slor"))
            setreplayrunning(REPLAY_SLOWFORWARD);
        else
            return 0;
        return 1;
    }
    const bool chosen = uint32_t(code) == IGCODE_IGHC;
    if (!igclicked(code) && !chosen)
        return 0;
    switch (name) {
    case fourcc("btlt"):
        prevcameraview();
        igshowviewlabel(screen);
        return 1;
    case fourcc("btrt"):
        nextcameraview();
        igshowviewlabel(screen);
        return 1;
    case fourcc("fast"):
    case fourcc("rewd"):
    case fourcc("play"):
        setreplayrunning(name == fourcc("fast") ? -3 : name == fourcc("rewd") ? 3 : 1);
        showpausebutton();
        return 1;
    case fourcc("paus"):
        setreplayrunning(0);
        showplaybutton();
        return 1;
    case fourcc("save"):
        // Stopped, and then left to the screen: it opens the save screen.
        setreplayrunning(0);
        showplaybutton();
        return 0;
    case fourcc("slol"):
    case fourcc("slor"):
        setreplayrunning(0);
        stepreplay(name == fourcc("slol") ? -1 : 1);
        return 1;
    default:
        return 0;
    }
}

void igleaveviewer()
{
    freereplayindex();
    igv.camerasave = 1;
    if (getreplaymode() == REPLAYMODE_SAVEDVIEW) {
        // A saved replay is the whole match: leaving it ends the match.
        igsetvieweropen(0);
        igclosemenu();
        quitmatch();
        return;
    }
    stopreplay();
    if (iggetforced()) {
        igsetvieweropen(0);
        igclosemenu();
        restorecamerastate();
    } else {
        igclosemenu();
        igopenmenu(1);
        igsetvieweropen(0);
        restorecamerastate();
    }
}

bool igoverviewercontrol(ScreenRecord* screen, int32_t x, int32_t y)
{
    for (const uint32_t name : IGVIEWER_CONTROLS) {
        const LayoutObject* o = findfeobject(screen, name);
        if (o && !(o->state & OBJSTATE_HIDDEN) && x >= o->x && x < o->x + o->width && y >= o->y &&
            y < o->y + o->height)
            return true;
    }
    return false;
}

}  // namespace

void igrequestviewer()
{
    igsetviewerrequested(1);
    igsetvieweropen(1);
    igclosemenu();
}

void ighilit1enter(ScreenRecord*)
{
    igclosemenu();
    igsetviewerrequested(1);
}

void ighiliteenter(ScreenRecord* screen)
{
    if (igv.camerasave)
        savecamerastate();
    igshowviewlabel(screen);
    startreplay();
    igv.lastpercent = -1;
    if (getreplaymode() == REPLAYMODE_SAVEDVIEW) {
        igshow(screen, "typ7", false);
        igshow(screen, "save", false);
        igshow(screen, "paus", false);
        igtextfor(screen, "titl", 0, getloadedreplayname());
    } else {
        igtextfor(screen, "titl", 0, "");
    }
    igv.camerasave = 0;
}

void ighilitetick(ScreenRecord* screen)
{
    const int32_t percent = getreplaypercent();
    if (percent != igv.lastpercent) {
        igv.lastpercent = percent;
        if (LayoutObject* bar = findobjectnamed(screen, "box7"); bar && bar->type == PERCENTBAR_TYPE)
            setbarpercent(bar, percent);
        refreshheldframe();
    }
    if (camgetcycleview() == IGVIEW_FREEORBIT) {
        int32_t x = 0, y = 0, buttons = 0;
        getlinkpointer(&x, &y, &buttons);
        if (!igoverviewercontrol(screen, x, y))
            camorbitfrompointer();
    }
}

void ighilitemessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (igviewercontrol(screen, code, param))
        return;
    if (igescape(code, param)) {
        igleaveviewer();
        return;
    }
    if (!igclicked(code))
        return;
    const uint32_t name = igobjectname(param);
    if (name == fourcc("back"))
        igleaveviewer();
    else if (name == fourcc("save"))
        gotoscreen("IGHILSAV");
}

// ---- saving ----------------------------------------------------------------------------------

int savereplayslot(ReplayIndexNode* node)
{
    if (!node)
        return 0;
    char filename[32] = {};
    int saved = 0;
    if (writereplayindex()) {
        if (auto* buffer = static_cast<uint8_t*>(reservememadr("FEREPLAYBUFF", IGHILSAV_BUFFER, 0))) {
            std::memset(buffer, 0, IGHILSAV_BUFFER);
            if (const uint32_t frames = rplgetframecount()) {
                // The oldest frames go until the rest fits the file's body.
                rplcopyout(int32_t(frames), buffer, REPLAYFILE_BODY);
                storematchsetup(buffer + REPLAYFILE_SETUP);
                makereplayfilename(filename, sizeof filename, node->entry[4]);
                saved = saveuserfile(filename, buffer, IGHILSAV_BUFFER) == IGHILSAV_BUFFER ? 1 : 0;
            }
            freememadr(buffer);
        }
    }
    if (saved) {
        igsetmessage(0, 317, 0, igreturntoviewer);
    } else {
        audplayfesfx(80);
        if (filename[0])
            deleteuserfile(filename);
        igsetmessage(0, 314, 0, igreturntoviewer);
    }
    gotoscreen("IGMSG");
    return saved;
}

namespace {

void igcopyname(ReplayIndexNode* node, const char* name)
{
    char* into = reinterpret_cast<char*>(node->entry + 5);
    std::memset(into, 0, REPLAYNAME_SIZE);
    std::snprintf(into, REPLAYNAME_SIZE, "%s", name ? name : "");
}

// Only the menu owner's machine writes replays.
void ignotowner()
{
    igsetmessage(0, 3984, 0, igreturntoviewer);
    gotoscreen("IGMSG");
}

void igoverwriteanswer(uint32_t answer)
{
    if (answer != IGANSWER_OKAY) {
        gotoscreen("IGHILSAV");
        return;
    }
    if (!igownsmenu()) {
        ignotowner();
        return;
    }
    igcopyname(igv.saving, igv.pendingname);
    savereplayslot(igv.saving);
}

// The owner's overwrite flag as every linked machine receives it.
int igsharedflag(int mine)
{
    if (!iglinked())
        return mine;
    if (igownsmenu())
        iglink().sendvalue(uint32_t(mine));
    uint32_t value = 0;
    return iglink().waitvalue(&value) && value == 1 ? 1 : 0;
}

}  // namespace

void igsavereplay(ScreenRecord*, const char* name, int32_t line)
{
    int overwrite = 0;
    if (igownsmenu() && line >= 0) {
        igv.saving = static_cast<ReplayIndexNode*>(qfindindex(getreplayqueue(1), uint32_t(line)));
        overwrite = igv.saving != nullptr;
    }
    overwrite = igsharedflag(overwrite);
    if (overwrite) {
        std::memset(igv.pendingname, 0, sizeof igv.pendingname);
        std::snprintf(igv.pendingname, sizeof igv.pendingname, "%s", name ? name : "");
        igsetmessage(0, 817, 2094, igoverwriteanswer);
        gotoscreen("IGQUESHN");
        return;
    }
    if (!igownsmenu()) {
        ignotowner();
        return;
    }
    auto* node = static_cast<ReplayIndexNode*>(qpop(getreplayqueue(0)));
    if (!node)
        return;   // every entry is used
    igcopyname(node, name);
    qbottom(getreplayqueue(savereplayslot(node) ? 1 : 0), node);
}

namespace {

LayoutObject* igsavelist(ScreenRecord* screen)
{
    LayoutObject* o = findobjectnamed(screen, "lst1");
    return o && o->type == TEXTMENU_TYPE ? o : nullptr;
}

void igbuttonsselected(ScreenRecord* screen, bool on)
{
    for (const char* name : {"up  ", "down"})
        if (LayoutObject* o = findobjectnamed(screen, name)) {
            o->state = uint8_t(on ? o->state | IGSTATE_SELECTED : o->state & ~IGSTATE_SELECTED);
            o->state |= OBJSTATE_REDRAW;
        }
}

void igendedit(ScreenRecord* screen)
{
    LayoutObject* list = igsavelist(screen);
    if (list && igv.editline >= 0) {
        list->state &= uint8_t(~TEXTMENU_EDITING);
        settextmenuline(list, igv.editline, igv.savedline);
        list->state |= OBJSTATE_REDRAW;
    }
    igv.editline = -1;
    igbuttonsselected(screen, true);
}

void igstartedit(ScreenRecord* screen, LayoutObject* list, int32_t line)
{
    if (line < 0 || line >= REPLAYINDEX_ENTRIES || line == igv.editline)
        return;
    if (igv.editline >= 0)
        igendedit(screen);
    std::snprintf(igv.savedline, sizeof igv.savedline, "%s", gettextmenuline(list, line));
    settextmenuline(list, line, "");
    igv.editline = line;
    list->state |= TEXTMENU_EDITING | OBJSTATE_REDRAW;
    setactiveeditfield(list);
    igbuttonsselected(screen, false);
}

void igsyncsavebar(ScreenRecord* screen)
{
    LayoutObject* list = igsavelist(screen);
    LayoutObject* bar = findobjectnamed(screen, "sbar");
    if (list && bar && bar->type == SCROLLBAR_TYPE)
        setscrollbarpos(bar, gettextmenutop(list));
}

}  // namespace

void ighilsaventer(ScreenRecord* screen)
{
    igsetupmenuscreen(screen);
    readreplayindex();
    igv.editline = -1;
    igv.savedline[0] = 0;
    LayoutObject* list = igsavelist(screen);
    if (!list)
        return;
    // The store holds a line for every entry of the index; the menu shows
    // 16 of them from its first visible line.
    cleartextmenu(list);
    const char* names[REPLAYINDEX_ENTRIES];
    listreplays(names, REPLAYINDEX_ENTRIES);
    // A free entry's line shows a text of its own: the menu takes no click
    // on an empty line, and the player must be able to choose one to type
    // the new replay's name into.
    for (int32_t i = 0; i < REPLAYINDEX_ENTRIES; i++)
        settextmenuline(list, i, names[i][0] ? names[i] : getfetextbyid(IGHILSAV_FREETEXT));
    settextmenucount(list, REPLAYINDEX_ENTRIES);
    if (LayoutObject* bar = findobjectnamed(screen, "sbar"); bar && bar->type == SCROLLBAR_TYPE) {
        setscrollbarrange(bar, list, REPLAYINDEX_ENTRIES);
        bar->state |= IGSTATE_SELECTED;
    }
    igbuttonsselected(screen, true);
}

void ighilsavmessage(ScreenRecord* screen, int32_t code, void* param)
{
    LayoutObject* list = igsavelist(screen);
    if (igescape(code, param)) {
        if (igv.editline >= 0) {
            igendedit(screen);
        } else {
            freereplayindex();
            gotoscreen("IGHILITE");
        }
        return;
    }
    const uint32_t name = igobjectname(param);
    if (code == FEMSG_EDITENTER || (igclicked(code) && name == fourcc("save"))) {
        if (list && igv.editline >= 0 && igv.editline < REPLAYINDEX_ENTRIES) {
            char text[TEXTMENU_STORE];
            std::snprintf(text, sizeof text, "%s", gettextmenuline(list, igv.editline));
            if (text[0])
                igsavereplay(screen, text, igv.editline);
        }
        return;
    }
    if (igclicked(code) && name == fourcc("back")) {
        freereplayindex();
        gotoscreen("IGHILITE");
        return;
    }
    if (igclicked(code) && (name == fourcc("up  ") || name == fourcc("down"))) {
        if (list) {
            if (name == fourcc("up  "))
                scrolltextmenuup(list);
            else
                scrolltextmenudown(list);
            list->state |= OBJSTATE_REDRAW;
        }
        igsyncsavebar(screen);
        return;
    }
    if (name == fourcc("sbar")) {
        synctextmenutoscrollbar(screen, fourcc("sbar"), fourcc("lst1"));
        return;
    }
    if (name == fourcc("lst1") && list) {
        if (uint32_t(code) == IGCODE_LSTX)
            igendedit(screen);
        else
            igstartedit(screen, list, reinterpret_cast<const TextMenuObject*>(list)->selected);
    }
}
