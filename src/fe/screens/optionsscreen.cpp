#include "fe/screens/optionsscreen.h"

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/frontend.h"
#include "fe/gametype.h"
#include "fe/engine/festrings.h"
#include "fe/objects/box.h"
#include "fe/objects/label.h"
#include "fe/objects/practice.h"
#include "fe/objects/widgetkit.h"
#include "fe/objects/optionsgrid.h"
#include "fe/options.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "fe/objects/buttons.h"
#include "lib/core/bytes.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "present/camera.h"
#include "present/polyengine.h"
#include "present/view.h"
#include "shell/langstrings.h"
#include "shell/paths.h"
#include "shell/fecalls.h"

namespace {

constexpr int TABS = 4;
constexpr int FEMODE_MENUS = 2;   // the pause menus over a match
constexpr int OPTIONS_RECORDSIZE = int(sizeof(OptionsRecord));
// The title of each tab, and the texts of the screen's questions.
constexpr int tabtitles[TABS] = {78, 81, 1299, 82};
constexpr int TEXT_DEFAULTSQUESTION = 83;
constexpr int TEXT_SAVED = 211;
// Our own: a save that did not reach the disk says so.
constexpr int TEXT_NOTSAVED = 3501;
constexpr int TEXT_DISCARDQUESTION = 1327;
// Menu sounds: a slider moved, the menu effects heard at their new volume;
// the match effect heard at its new volume.
constexpr int SOUND_SLIDER = 84, SOUND_MENUEFFECT = 82, SOUND_MATCHEFFECT = 82;
constexpr int SKU_NOLANGUAGE = 5;
constexpr uint8_t LANGUAGE_RELOAD = 255;
constexpr int CLASSICS_FORCOLOURFILTER = 3;
constexpr int MUSIC_CHANNEL = 4;
constexpr int GAMETYPE_PRACTICE = 10, GAMETYPE_SHOOTOUT = 12;
constexpr int PRACTICE_PENALTIES = 3;

// Record offsets of each tab's lines; tab 3 is the chosen configuration
// then its six switches.
constexpr int tab1lines[] = {OPT_HALFLENGTH, OPT_LANGUAGE, OPT_REPLAY, OPT_WORD2, OPT_CLOCK, OPT_SCORE,
                             OPT_MARKER,     OPT_RADAR,    OPT_NUMBERS, OPT_WEATHER, OPT_CAMERA};
constexpr int tab2lines[] = {OPT_DIFFICULTY, OPT_OFFSIDE, OPT_INJURIES, OPT_STRICTMODE, OPT_STRICTNESS, OPT_BOOKINGS,
                             OPT_SUBS,       OPT_WORD3,   OPT_WORD4,    OPT_ADAPTIVE,   OPT_WORD5,      OPT_SPEED};
constexpr int tab4lines[] = {OPT_DETAIL1,          OPT_DETAIL2,        OPT_VIEWSIZE,         OPT_COLOURFILTEROFF,
                             OPT_MUSICOFF,         OPT_MUSICVOLUME,    OPT_COMMENTARYOFF,    OPT_COMMENTARYVOLUME,
                             OPT_EFFECTSOFF,       OPT_EFFECTSVOLUME,  OPT_MENUSFXOFF,       OPT_MENUSFXVOLUME};
constexpr int TAB1LINES = int(std::size(tab1lines)), TAB2LINES = int(std::size(tab2lines)),
              TAB3LINES = 1 + OPT_CONTROLLERSWITCHES, TAB4LINES = int(std::size(tab4lines));
// Lines of the lists the screen refers to by number.
constexpr int L1_LANGUAGE = 1, L1_REPLAY = 2, L1_CLOCK = 4, L1_MARKER = 6, L1_CAMERA = 10;
constexpr int L2_STRICTMODE = 3, L2_STRICTNESS = 4, L2_SPEED = 11;
constexpr int L4_VIEWSIZE = 2, L4_COLOURFILTER = 3, L4_MUSICOFF = 4, L4_MUSICVOLUME = 5, L4_COMMENTARYOFF = 6,
              L4_COMMENTARYVOLUME = 7, L4_EFFECTSOFF = 8, L4_EFFECTSVOLUME = 9, L4_MENUOFF = 10, L4_MENUVOLUME = 11;
// Slider lines and their maxima.
struct SliderLine {
    int tab, line, maximum;
};
constexpr SliderLine sliders[] = {{2, L2_STRICTNESS, 100}, {2, L2_SPEED, 3},       {4, L4_VIEWSIZE, 10},
                                  {4, L4_MUSICVOLUME, 99}, {4, L4_COMMENTARYVOLUME, 99},
                                  {4, L4_EFFECTSVOLUME, 99}, {4, L4_MENUVOLUME, 99}};
// The controller screens: options opened from one start on the controller tab.
constexpr const char* controllerscreens[] = {"feflow13", "feflow50", "feflow09", "feflow87", "feflow91"};

struct OptionsScreen {
    OptionsRecord scratch;
    bool open;
    bool changed;
    bool ingame;
    uint8_t entrylanguage;
    uint8_t loadedlanguage = LANGUAGE_RELOAD;
    int tab = 1;
    int configuration;
    int32_t barcommand;   // the global command waiting for the discard answer
    char returnscreen[SCREENNAME_SIZE];
} screenstate;

OptionsScreen& st()
{
    return screenstate;
}

uint8_t* liverecord()
{
    return getliveoptions()->bytes;
}

bool linked()
{
    return getnetsession() != nullptr;
}

// "lst1", "tbb3": a three-letter stem and a digit.
const char* name4(const char* stem, int digit)
{
    static char name[5];
    std::memcpy(name, stem, 3);
    name[3] = char('0' + digit % 10);
    name[4] = 0;
    return name;
}

LayoutObject* grid(ScreenRecord* screen, int tab)
{
    return findobjectnamed(screen, name4("lst", tab));
}

// The live record takes the scratch's four groups (+8..+92); the magic
// words and the progress bytes are the live record's own.
void copyscratchtolive()
{
    std::memcpy(liverecord() + OPT_GROUPMATCH, st().scratch.bytes + OPT_GROUPMATCH,
                OPT_GROUPPROGRESS - OPT_GROUPMATCH);
}

void copylivetoscratch()
{
    std::memcpy(st().scratch.bytes + OPT_GROUPMATCH, liverecord() + OPT_GROUPMATCH,
                OPT_GROUPPROGRESS - OPT_GROUPMATCH);
}

void lockline(ScreenRecord* screen, int tab, int line, bool locked)
{
    LayoutObject* g = grid(screen, tab);
    if (OptionRow* row = getoptionrow(g, line)) {
        row->disabled = locked ? 1 : 0;
        redrawwidget(g);
    }
}

int linecount(int tab)
{
    static constexpr int counts[TABS] = {TAB1LINES, TAB2LINES, TAB3LINES, TAB4LINES};
    return tab >= 1 && tab <= TABS ? counts[tab - 1] : 0;
}

int slidermaximum(int tab, int line)
{
    for (const SliderLine& s : sliders)
        if (s.tab == tab && s.line == line)
            return s.maximum;
    return 0;
}

void showline(ScreenRecord* screen, int tab, int line)
{
    LayoutObject* g = grid(screen, tab);
    OptionRow* row = getoptionrow(g, line);
    if (!row)
        return;
    const int offset = optionslineoffset(tab, line, st().configuration);
    const int value = offset < 0 ? st().configuration : st().scratch.bytes[offset];
    if (const int maximum = slidermaximum(tab, line))
        setoptionrowmax(g, line, maximum);
    setoptionrowvalue(g, line, value);
    if (row->kind == OPTIONROW_SLIDER)
        placeoptionknob(g, line);
}

// A volume line is locked while its off switch is set.
void lockvolumes(ScreenRecord* screen)
{
    const uint8_t* s = st().scratch.bytes;
    lockline(screen, 4, L4_MUSICVOLUME, s[OPT_MUSICOFF] != 0);
    lockline(screen, 4, L4_COMMENTARYVOLUME, s[OPT_COMMENTARYOFF] != 0);
    lockline(screen, 4, L4_EFFECTSVOLUME, s[OPT_EFFECTSOFF] != 0);
    if (!st().ingame)
        lockline(screen, 4, L4_MENUVOLUME, s[OPT_MENUSFXOFF] != 0);
}

bool shootoutorpenalties()
{
    return gametype == GAMETYPE_SHOOTOUT ||
           (gametype == GAMETYPE_PRACTICE && getpracticesetup()->drill == PRACTICE_PENALTIES);
}

void setuplists(ScreenRecord* screen)
{
    for (int tab = 1; tab <= TABS; tab++)
        for (int line = 0; line < linecount(tab); line++) {
            lockline(screen, tab, line, false);
            showline(screen, tab, line);
        }
    lockline(screen, 2, L2_STRICTNESS, st().scratch.bytes[OPT_STRICTMODE] != 0);
    if (settingsnotowned()) {
        for (int line : {L1_LANGUAGE, 4, 5, L1_MARKER, 7, 8, L1_CAMERA})
            lockline(screen, 1, line, true);
        for (int line = 0; line < TAB4LINES; line++)
            lockline(screen, 4, line, true);
    } else {
        lockvolumes(screen);
    }
    if (ispolyengine3d())
        for (int line = 0; line <= L4_VIEWSIZE; line++)
            lockline(screen, 4, line, true);
    if (!st().ingame) {
        lockline(screen, 4, L4_COLOURFILTER, liverecord()[OPT_CLASSICS] < CLASSICS_FORCOLOURFILTER);
        return;
    }
    for (int line : {0, L1_LANGUAGE, 3, 9})
        lockline(screen, 1, line, true);
    if (shootoutorpenalties())
        for (int line : {L1_CLOCK, L1_MARKER, 7, L1_CAMERA})
            lockline(screen, 1, line, true);
    if (gametype == GAMETYPE_PRACTICE)
        lockline(screen, 1, L1_REPLAY, true);
    for (int line : {L2_STRICTMODE, 6, 7, 8, 9, 10})
        lockline(screen, 2, line, true);
    for (int line : {L4_COLOURFILTER, L4_MENUOFF, L4_MENUVOLUME})
        lockline(screen, 4, line, true);
}

void showorhide(LayoutObject* o, bool shown)
{
    if (!o)
        return;
    if (shown)
        showobject(o);
    else
        hideobject(o);
    o->state |= OBJSTATE_REDRAW;
}

// A tab button's picture in all its looks: "tNhM" is button M while tab N
// is on show; the shown tab's own button has none.
void settabpicture(LayoutObject* o, int tab, int button)
{
    if (!o || o->type != TEXTBUTTON_TYPE)
        return;
    const char name[5] = {'t', char('0' + tab), 'h', char('0' + button), 0};
    const uint32_t picture = button == tab ? 0 : makefourcc(name);
    auto* b = reinterpret_cast<TextButtonObject*>(o);
    b->released = b->pushed = b->highlighted = b->disabled = picture;
    o->state |= OBJSTATE_REDRAW;
}

void showtab(ScreenRecord* screen, int tab)
{
    st().tab = tab;
    static constexpr const char* headers[TABS] = {"matH", "gamH", "conH", "audH"};
    for (int i = 1; i <= TABS; i++) {
        char panel[5] = {'t', 'a', 'b', char('0' + i), 0};
        // The in-game variant has no first panel.
        showorhide(findobjectnamed(screen, panel), i == tab && !(st().ingame && i == 1));
        showorhide(grid(screen, i), i == tab);
        // Over a match the headers mark the tab where the front end's
        // buttons take pictures.
        if (st().ingame)
            showorhide(findobjectnamed(screen, headers[i - 1]), i == tab);
        else
            settabpicture(findobjectnamed(screen, name4("tbb", i)), tab, i);
    }
    if (LayoutObject* title = findobjectnamed(screen, "ttxt"))
        setlabeltextid(title, tabtitles[tab - 1]);
}

// The language whose strings and database texts are loaded follows the
// live record's language byte.
void loadlanguage(uint8_t language)
{
    if (language == st().loadedlanguage)
        return;
    loadlanguagestrings(language);
    dbopenfiles(language);
    st().loadedlanguage = language;
}

void redrawtexts(ScreenRecord* screen)
{
    for (const char* name : {"tab1", "titl", "lst1", "ttxt"})
        if (LayoutObject* o = findobjectnamed(screen, name))
            o->state |= OBJSTATE_REDRAW;
}

// The entry language back when the preview changed it; the next entry
// reloads in any case.
void putentrylanguageback()
{
    if (liverecord()[OPT_LANGUAGE] != st().entrylanguage) {
        liverecord()[OPT_LANGUAGE] = st().entrylanguage;
        loadlanguage(st().entrylanguage);
    }
    st().loadedlanguage = LANGUAGE_RELOAD;
}

// The audio group as edited, heard at once; the live record keeps its own.
void previewaudio()
{
    uint8_t kept[OPT_GROUPGAME - OPT_GROUPAUDIO];
    std::memcpy(kept, liverecord() + OPT_GROUPAUDIO, sizeof kept);
    std::memcpy(liverecord() + OPT_GROUPAUDIO, st().scratch.bytes + OPT_GROUPAUDIO, sizeof kept);
    audsetvolume(MUSIC_CHANNEL, liverecord()[OPT_MUSICOFF] ? 0 : liverecord()[OPT_MUSICVOLUME]);
    applyaudiooptions();
    std::memcpy(liverecord() + OPT_GROUPAUDIO, kept, sizeof kept);
}

void cleanup()
{
    if (!st().ingame)
        stopmascot();
    else
        // The match comes back in its own colours; the options change no kit.
        endfebackground(0);
    st().open = false;
}


void leave(ScreenRecord*)
{
    cleanup();
    if (st().ingame || !st().returnscreen[0])
        gotoscreen(nullptr);
    else
        gotoscreen(st().returnscreen);
}

// Accept and save share this: the scratch into the live record and every
// group applied.
void takeedits()
{
    if (st().changed) {
        copyscratchtolive();
        st().changed = false;
    }
    if (liverecord()[OPT_LANGUAGE] != st().entrylanguage) {
        applylanguageoption();
        st().loadedlanguage = liverecord()[OPT_LANGUAGE];
    }
    applygameoptions();
    applymatchoptions();
    applyviewoptions();
    applyaudiooptions();
}

// What the machine driving the menus decides, taken by every machine alike
// (its own value comes back to it too); 0 when the link drops meanwhile.
int ownersvalue(int mine)
{
    if (!linked())
        return mine;
    if (getmenuowner() == getlocalmachine())
        sendnetvalue(uint32_t(mine));
    uint32_t value = 0;
    return waitnetvalue(&value) && value != 0 ? 1 : 0;
}

void accept(ScreenRecord* screen)
{
    takeedits();
    exchangeselectionflags();
    if (st().ingame) {
        if (!shootoutorpenalties() && maincamera)
            camsetview(liverecord()[OPT_CAMERA], maincamera);
        applysidecursors();
    }
    leave(screen);
}

void save(ScreenRecord*)
{
    takeedits();
    // A save that did not reach the disk is told, not passed off as done;
    // only the machine driving the menus writes, and every machine tells
    // what its write did.
    const int saved = ownersvalue(saveoptions());
    exchangeselectionflags();
    char text[256];
    std::snprintf(text, sizeof text, "%s", getfetextbyid(saved ? TEXT_SAVED : TEXT_NOTSAVED));
    showinfotexts(text, nullptr, nullptr);
    gotoscreen("feflow86");
}

void ask(ScreenRecord* screen, int32_t code, int text, int second)
{
    setpopupowner(screen);
    askconfirm(code, 0, text, second);
    gotoscreen("feflow37");
}

void linechanged(ScreenRecord* screen, const OptionRowRef& ref)
{
    int tab = 0;
    for (int t = 1; t <= TABS; t++)
        if (grid(screen, t) == ref.grid)
            tab = t;
    const int line = ref.row;
    if (!tab || line >= linecount(tab))
        return;
    const int value = getoptionrowvalue(ref.grid, line);
    const int offset = optionslineoffset(tab, line, st().configuration);
    if (offset < 0) {
        // The configuration line: its six switches shown below it.
        st().configuration = value >= 0 && value < OPT_CONTROLLERCONFIGS ? value : 0;
        for (int l = 1; l < TAB3LINES; l++)
            showline(screen, 3, l);
        return;
    }
    st().scratch.bytes[offset] = uint8_t(value);
    st().changed = true;
    if (slidermaximum(tab, line) && tab != 4)
        audplayfesfx(SOUND_SLIDER);
    switch (tab) {
    case 1:
        if (line == L1_LANGUAGE) {
            liverecord()[OPT_LANGUAGE] = uint8_t(value);
            loadlanguage(uint8_t(value));
            redrawtexts(screen);
        }
        break;
    case 2:
        if (line == L2_STRICTMODE)
            lockline(screen, 2, L2_STRICTNESS, value != 0);
        break;
    case 4:
        if (line == L4_VIEWSIZE)
            audplayfesfx(SOUND_SLIDER);
        if (!settingsnotowned())
            lockvolumes(screen);
        previewaudio();
        if (line == L4_EFFECTSVOLUME)
            audplaymatchsfx(SOUND_MATCHEFFECT, value);
        else if (line == L4_MENUVOLUME)
            audplayfesfx(SOUND_MENUEFFECT);
        break;
    default:
        break;
    }
}

void discard(ScreenRecord* screen)
{
    cleanup();
    applyaudiooptions();
    if (st().ingame) {
        gotoscreen(nullptr);
        return;
    }
    putentrylanguageback();
    gotoscreen(st().returnscreen[0] ? st().returnscreen : nullptr);
    (void)screen;
}

void defaults(ScreenRecord* screen)
{
    setdefaultoptions(0);
    copylivetoscratch();
    setuplists(screen);
    applyoptions();
    st().loadedlanguage = LANGUAGE_RELOAD;
    loadlanguage(liverecord()[OPT_LANGUAGE]);
    redrawtexts(screen);
}

void buttonclicked(ScreenRecord* screen, const LayoutObject* o)
{
    switch (o->name) {
    case fourcc("tbb1"):
    case fourcc("tbb2"):
    case fourcc("tbb3"):
    case fourcc("tbb4"):
        showtab(screen, int(o->name & 0xFF) - '0');
        break;
    case fourcc("deft"):
        ask(screen, OPTIONSANSWER_DEFAULTS, TEXT_DEFAULTSQUESTION, TEXT_CONFIRMSECOND);
        break;
    case fourcc("fwrd"):
        accept(screen);
        break;
    case fourcc("save"):
        save(screen);
        break;
    case fourcc("back"):
        if (optionschanged())
            ask(screen, OPTIONSANSWER_DISCARD, TEXT_DISCARDQUESTION, 0);
        else
            leave(screen);
        break;
    case fourcc("quit"):
        ask(screen, OPTIONSANSWER_QUIT, TEXT_REALLYQUIT, TEXT_CONFIRMSECOND);
        break;
    default:
        break;
    }
}

void cleanupforcommand()
{
    cleanup();
}

}  // namespace

// After an accept or a save the server's first-entry flags go to the others
// (three little-endian words), so the friendly, tournament and practice
// screens choose alike on every machine at their next entry.
void exchangeselectionflags()
{
    if (!linked())
        return;
    uint8_t message[12];
    uint32_t flags[3];
    if (isnetserver()) {
        getfirstentryflags(flags);
        for (int i = 0; i < 3; i++)
            writele32(message + 4 * i, flags[i]);
        sendnetinfo(1, message, sizeof message);
        return;
    }
    uint32_t length = 0;
    if (!waitnetinfo(1, message, sizeof message, &length) || length != sizeof message)
        return;
    for (int i = 0; i < 3; i++)
        flags[i] = readle32(message + 4 * i);
    setfirstentryflags(flags);
}

int optionslineoffset(int tab, int line, int configuration)
{
    if (line < 0 || line >= linecount(tab))
        return -1;
    switch (tab) {
    case 1:
        return tab1lines[line];
    case 2:
        return tab2lines[line];
    case 3:
        if (line == 0 || configuration < 0 || configuration >= OPT_CONTROLLERCONFIGS)
            return -1;
        return OPT_CONTROLLERS + OPT_CONTROLLERSWITCHES * configuration + line - 1;
    default:
        return tab4lines[line];
    }
}

void setoptionsreturnscreen(const char* screen)
{
    std::snprintf(st().returnscreen, sizeof st().returnscreen, "%s", screen ? screen : "");
}

const char* getoptionsreturnscreen()
{
    return st().returnscreen;
}

int getoptionstab()
{
    return st().tab;
}

int getoptionsconfiguration()
{
    return st().configuration;
}

const uint8_t* getoptionsscratch()
{
    return st().open ? st().scratch.bytes : nullptr;
}

int optionschanged()
{
    // Every machine decides as the menu owner does.
    return ownersvalue(st().changed ? 1 : 0);
}

void optionsenter(ScreenRecord* screen)
{
    OptionsScreen& s = st();
    s.ingame = getfemode() == FEMODE_MENUS;
    s.open = true;
    setpopupowner(screen);
    if (linked())
        s.configuration = 0;
    s.scratch = *getliveoptions();
    if (s.ingame && maincamera) {
        const int32_t view = camgetview(maincamera);
        if (view >= 0 && view <= 7)
            s.scratch.bytes[OPT_CAMERA] = liverecord()[OPT_CAMERA] = uint8_t(view);
    }
    s.tab = 1;
    setuplists(screen);
    showtab(screen, 1);
    s.entrylanguage = liverecord()[OPT_LANGUAGE];
    if (s.loadedlanguage == LANGUAGE_RELOAD)
        s.loadedlanguage = s.entrylanguage;
    if (!s.ingame) {
        startmascot(screen);
        for (const char* name : controllerscreens)
            if (std::strcmp(s.returnscreen, name) == 0)
                showtab(screen, 3);
    } else {
        for (const char* name : {"matH", "gamH", "conH", "audH"})
            showorhide(findobjectnamed(screen, name), false);
        // Over the paused match the screen stands on its picture.
        showboxovermatch(findobjectnamed(screen, "bpic"));
        if (gametype == GAMETYPE_SHOOTOUT || gametype == GAMETYPE_PRACTICE)
            if (LayoutObject* b = findobjectnamed(screen, "tbb2"))
                b->state &= uint8_t(~OBJSTATE_SELECTABLE);
    }
    s.changed = false;
    if (getinstallsku() == SKU_NOLANGUAGE)
        lockline(screen, 1, L1_LANGUAGE, true);
}

void optionsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    switch (code) {
    case FEMSG_BUTTONCLICK:
    // A global command with a button of this screen (F12 and "quit") does
    // what a click on the button does.
    case FEMSG_BARBUTTON:
        if (param)
            buttonclicked(screen, static_cast<const LayoutObject*>(param));
        return;
    case fourcc("ops2"):
        if (param)
            linechanged(screen, *static_cast<const OptionRowRef*>(param));
        return;
    case OPTIONSANSWER_DEFAULTS:
        defaults(screen);
        return;
    case OPTIONSANSWER_QUIT:
        quitfromscreen();
        return;
    case OPTIONSANSWER_DISCARD:
        discard(screen);
        return;
    case FEMSG_COMMAND:
        if (!param)
            return;
        if (optionschanged()) {
            st().barcommand = *static_cast<const int32_t*>(param);
            ask(screen, OPTIONSANSWER_DISCARDFORCOMMAND, TEXT_DISCARDQUESTION, 0);
        } else {
            restartgametype(cleanupforcommand, *static_cast<const int32_t*>(param));
        }
        return;
    case OPTIONSANSWER_DISCARDFORCOMMAND:
        applyaudiooptions();
        putentrylanguageback();
        restartgametype(cleanupforcommand, st().barcommand);
        return;
    case FEMSG_SELECT:
        // Escape in the in-game menus.
        if (!st().ingame || !param || *static_cast<const int32_t*>(param) != 1)
            return;
        if (optionschanged()) {
            showmessageid(1, TEXT_DISCARDQUESTION);
            setmessageanswer(OPTIONSANSWER_DISCARD);
        } else {
            cleanup();
            gotoscreen(nullptr);
        }
        return;
    default:
        return;
    }
}

void optionstick(ScreenRecord* screen)
{
    animatemascot(screen);
}

const ScreenHandlers* optionsscreenhandlers()
{
    static const ScreenHandlers handlers[] = {
        {"feflow15", optionsmessage, optionsenter, optionstick, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}

const ScreenHandlers* ingameoptionshandlers()
{
    static const ScreenHandlers handlers[] = {
        {"igoptn2", optionsmessage, optionsenter, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}
