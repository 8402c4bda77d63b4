/*
 * Lets the user choose stadium, time of day, half length and weather before a friendly, and serves
 * the practice mode's settings screen with the same code. A click changes a byte of the live
 * options, and the matching show function then redraws the button from that byte. The stadium is
 * also kept here, because its number names the viewer scene that is loaded, drawn and freed; the
 * old scene must therefore be released before the number changes. The practice handler deals with
 * its own exits first and passes the remaining messages to the common one.
 */
#include "fe/screens/barcommands.h"
#include "fe/screens/matchsettings.h"

#include <cstdio>
#include <string>

#include "fe/engine/feentry.h"
#include "fe/engine/felink.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/objects/helpcaption.h"
#include "fe/objects/label.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "fe/viewer/viewer.h"
#include "fe/engine/screens.h"
#include "fe/options.h"
#include "fe/screens/launchscreens.h"
#include "link/netlink.h"

namespace {

constexpr int LINK_STADIUM = 2;
constexpr int TEXT_DAY = 395, TEXT_NIGHT = 396;
// The option bytes index the tables below, so a larger WEATHERS needs a new entry in both weather
// tables; a missing shape would be a null string.
constexpr int WEATHERS = 6, HALFLENGTHS = 7;
constexpr int STADIUMNAMES[STADIUMS] = {4621, 4622, 4623, 4624, 4625, 4688, 4627, 4628, 4629, 4630};
constexpr int WEATHERNAMES[WEATHERS] = {114, 4667, 4668, 4669, 4670, 4216};
constexpr const char* WEATHERSHAPES[WEATHERS] = {"ho", "cl", "ra", "sl", "sn", "rn"};

struct Settings {
    int stadium;
    bool firstentry = true;
} settings;

uint8_t* options()
{
    return getliveoptions()->bytes;
}

// Reads the stadium at draw time, so the callback stays right after a change of stadium.
void drawstadium(LayoutObject*)
{
    drawviewerscene(settings.stadium);
}

void invalidate(const LayoutObject* o)
{
    feinvalidate(o->x, o->y, int16_t(o->x + o->width), int16_t(o->y + o->height));
}

// The button's normal, pressed and highlighted pictures: the two letters and
// the digit of the value, then 0, 2 and 1.
void settriple(LayoutObject* button, const char* letters, int digit)
{
    if (!button || button->type != SHAPEBUTTON_TYPE)
        return;
    // Four characters and the end: "le" with digit 3 gives "le30", "le32" and "le31". The digit
    // must stay below 10, or the suffix would be cut off.
    char ids[3][5];
    const int suffix[3] = {0, 2, 1};
    for (int i = 0; i < 3; i++)
        std::snprintf(ids[i], sizeof ids[i], "%s%d%d", letters, digit, suffix[i]);
    setbuttonshapes(button, makefourcc(ids[0]), makefourcc(ids[1]), makefourcc(ids[2]));
    invalidate(button);
}

// The button's help caption shows the text at the button's middle.
void caption(ScreenRecord* screen, LayoutObject* button, int text)
{
    if (!button || button->type != SHAPEBUTTON_TYPE)
        return;
    // The type test above is what makes this cast valid. The text is stored in the button as well
    // as shown, and a button without a help pane only stores it.
    auto* b = reinterpret_cast<ShapeButtonObject*>(button);
    b->helptext = int16_t(text);
    if (LayoutObject* pane = b->helppane ? findfeobject(screen, b->helppane) : nullptr)
        showhelpcaption(pane, button->x + button->width / 2, text);
}

// The order matters: leavestadium frees the scene that settings.stadium names, so after setstadium
// it would free the new one and leave the old one loaded.
void newstadium(ScreenRecord* screen, int n)
{
    leavestadium();
    setstadium(n);
    showstadium(screen);
}

void leavework(ScreenRecord*)
{
    leavestadium();
    stopmascot();
}

// restartgametype takes a cleanup function without arguments, so the screen is left here for
// commandcleanup to pick up.
ScreenRecord* commandscreen;
void commandcleanup()
{
    leavework(commandscreen);
}

}  // namespace

int getstadium()
{
    return settings.stadium;
}

// Keeps the number and the option byte in step but touches no scene; with a scene on show, call
// leavestadium first.
void setstadium(int n)
{
    settings.stadium = n;
    options()[OPTIONS_VENUE] = uint8_t(n);
}

void resetsettingsfirstentry()
{
    settings.firstentry = true;
}

void showstadiumscene(ScreenRecord* screen)
{
    loadviewerscene(settings.stadium);
    setvieweractive(settings.stadium, 1);
    if (LayoutObject* area = findobjectnamed(screen, "sare"))
        area->draw = drawstadium;
    if (const LayoutObject* place = findobjectnamed(screen, "stad"))
        placeviewerscene(settings.stadium, place->x + place->width / 2, place->y + place->height / 2);
}

void showstadiummarkers(ScreenRecord* screen, int n)
{
    char name[8];
    std::snprintf(name, sizeof name, "mp%02d", n);
    LayoutObject* button = findobjectnamed(screen, name);
    if (!button)
        return;
    invalidate(button);
    struct Marker {
        const char* name;
        int dx, dy;
    };
    for (const Marker m : {Marker{"flgp", 20, 31}, Marker{"flgc", 24, 8}}) {
        LayoutObject* o = findobjectnamed(screen, m.name);
        if (!o)
            continue;
        // Invalidated before and after the move, so that both the old place and the new one are
        // repainted.
        invalidate(o);
        // dy places the marker's bottom edge, whatever its height: for a button at y 100, "flgp"
        // ends at 131, so a height of 40 puts its top at 91.
        moveobject(o, button->x + m.dx, button->y + m.dy - o->height);
        invalidate(o);
    }
}

void showstadiumname(ScreenRecord* screen, int n)
{
    if (LayoutObject* picture = findobjectnamed(screen, "msna"); picture && picture->type == ANIMATION_TYPE)
        setanimframe(picture, 0, n);
    if (LayoutObject* name = findobjectnamed(screen, "stme"))
        setobjecttext(name, getfetextbyid(n >= 0 && n < STADIUMS ? STADIUMNAMES[n] : 0));
}

void showstadium(ScreenRecord* screen)
{
    showstadiumscene(screen);
    showstadiummarkers(screen, settings.stadium);
    showstadiumname(screen, settings.stadium);
}

void leavestadium()
{
    setvieweractive(settings.stadium, 0);
    freeviewerscene(settings.stadium);
}

void showhalflength(ScreenRecord* screen)
{
    // A stored value of 7 or more is shown as 0; the option itself is left as it is.
    const int v = options()[OPTIONS_HALFLENGTH];
    settriple(findobjectnamed(screen, "sint"), "le", v < HALFLENGTHS ? v : 0);
}

void showweather(ScreenRecord* screen)
{
    const int v = options()[OPTIONS_WEATHER] < WEATHERS ? options()[OPTIONS_WEATHER] : 0;
    char letters[3];
    std::snprintf(letters, sizeof letters, "%s", WEATHERSHAPES[v]);
    LayoutObject* button = findobjectnamed(screen, "wint");
    if (!button || button->type != SHAPEBUTTON_TYPE)
        return;
    // The weather's pictures carry no value digit: "ho00", "ho02", "ho01".
    const uint32_t n = makefourcc((std::string(letters) + "00").c_str());
    setbuttonshapes(button, n, makefourcc((std::string(letters) + "02").c_str()),
                    makefourcc((std::string(letters) + "01").c_str()));
    invalidate(button);
}

void showtimeofday(ScreenRecord* screen)
{
    LayoutObject* button = findobjectnamed(screen, "hint");
    if (!button || button->type != SHAPEBUTTON_TYPE)
        return;
    // Only 1 counts as day. A stored 0 therefore shows as night, and the next click makes it 1.
    const bool day = options()[OPTIONS_TIMEOFDAY] == 1;
    setbuttonshapes(button, makefourcc(day ? "da00" : "ni00"), makefourcc(day ? "da02" : "ni02"),
                    makefourcc(day ? "da01" : "ni01"));
    invalidate(button);
}

void settingsenter(ScreenRecord* screen)
{
    setpopupowner(screen);
    // In a link session each entry starts from the same stadium; otherwise only the first does,
    // and later entries keep the user's choice.
    if (settings.firstentry || getnetsession()) {
        settings.firstentry = false;
        settings.stadium = LINK_STADIUM;
    }
    options()[OPTIONS_VENUE] = uint8_t(settings.stadium);
    showstadium(screen);
    startmascot(screen);
    showhalflength(screen);
    showweather(screen);
    showtimeofday(screen);
}

void settingstick(ScreenRecord* screen)
{
    if (LayoutObject* area = findobjectnamed(screen, "sare"))
        invalidatesceneboxes(area);
    animatemascot(screen);
}

// The common handler's plain screen changes do not release the scenes themselves; this does it for
// them.
void settingsleave(ScreenRecord* screen)
{
    leavework(screen);
}

void settingsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    switch (code) {
    case ANSWER_QUIT:
        quitfromscreen();
        return;
    case FEMSG_COMMAND:
        // Must be set before restartgametype, whose cleanup reads it. The command returns here
        // because its param is a number, not the object the code below expects.
        commandscreen = screen;
        restartgametype(commandcleanup, *static_cast<const int32_t*>(param));
        return;
    case ANSWER_MAINMENU:
        gotoscreen("feflow06");
        return;
    default:
        break;
    }
    // Highlighting, a held mouse button and link frames must not count as clicks, or they would
    // step the options.
    if (!param || code == FEMSG_HIGHLIGHT || code == FEMSG_MOUSEHELD || code == FEMSG_LINKFRAME)
        return;
    LayoutObject* o = static_cast<LayoutObject*>(param);
    for (int n = 0; n < STADIUMS; n++) {
        char name[8];
        std::snprintf(name, sizeof name, "mp%02d", n);
        if (o->name == makefourcc(name))
            newstadium(screen, n);
    }
    uint8_t* opt = options();
    switch (o->name) {
    case fourcc("nslt"):
        newstadium(screen, settings.stadium - 1 < 0 ? STADIUMS - 1 : settings.stadium - 1);
        break;
    case fourcc("nsrt"):
        newstadium(screen, settings.stadium + 1 >= STADIUMS ? 0 : settings.stadium + 1);
        break;
    case fourcc("hint"):
        opt[OPTIONS_TIMEOFDAY] = opt[OPTIONS_TIMEOFDAY] == 1 ? 2 : 1;
        showtimeofday(screen);
        caption(screen, o, opt[OPTIONS_TIMEOFDAY] == 1 ? TEXT_DAY : TEXT_NIGHT);
        break;
    case fourcc("sint"):
        // Steps through 0 to 6 and back to 0.
        opt[OPTIONS_HALFLENGTH] = opt[OPTIONS_HALFLENGTH] + 1 >= HALFLENGTHS ? 0 : opt[OPTIONS_HALFLENGTH] + 1;
        showhalflength(screen);
        break;
    case fourcc("wint"):
        opt[OPTIONS_WEATHER] = opt[OPTIONS_WEATHER] + 1 >= WEATHERS ? 0 : opt[OPTIONS_WEATHER] + 1;
        showweather(screen);
        // The step above leaves the byte between 0 and 5, even from a stored value out of range,
        // so this index stays inside the table.
        caption(screen, o, WEATHERNAMES[opt[OPTIONS_WEATHER]]);
        break;
    case fourcc("fe16"):
        setlaunchbackground();
        setnextscreen("feflow16");
        setbackscreen("feflow08");
        gotoscreen("feflow09");
        break;
    case fourcc("fe07"):
        gotoscreen("feflow07");
        break;
    case fourcc("fe06"):
        askscreenquestion(screen, ANSWER_MAINMENU, TEXT_LEAVEFRIENDLY);
        break;
    case fourcc("fe89"):
        // Both are set before the change of screen: where the team screens return to, and the left
        // side's team as the one they manage.
        setteamreturnscreen("feflow08");
        setmanagedteam(getteamid(getleftindex()));
        gotoscreen("feflow89");
        break;
    default:
        // The leave handler releases what the screen holds.
        barcommand(screen, o->name, "feflow08", nullptr);
        break;
    }
}

// ---- the practice twin --------------------------------------------------------------------------

void practicesettingsenter(ScreenRecord* screen)
{
    settingsenter(screen);
    setpopupowner(screen);
}

// Entries that lead elsewhere in practice must be caught before settingsmessage sees them: it
// would ask the friendly's question for "fe06" and return "fe89" to "feflow08" instead of
// "feflow51". The exits handled here call leavework themselves before changing screen.
void practicesettingsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    switch (code) {
    case ANSWER_LEAVEPRACTICE:
        leavework(screen);
        gotoscreen("feflow06");
        return;
    default:
        break;
    }
    const auto* o = static_cast<const LayoutObject*>(param);
    if (o && code != FEMSG_HIGHLIGHT && code != FEMSG_MOUSEHELD && code != FEMSG_LINKFRAME) {
        switch (o->name) {
        case fourcc("fe06"):
            askscreenquestion(screen, ANSWER_LEAVEPRACTICE, TEXT_LEAVEPRACTICE);
            return;
        case fourcc("quit"):
            askscreenquestion(screen, ANSWER_QUIT, TEXT_LEAVETOURNAMENT);
            return;
        case fourcc("fe50"):
            leavework(screen);
            gotoscreen("feflow50");
            return;
        case fourcc("fe15"):
            leavework(screen);
            setoptionsreturnscreen("feflow51");
            gotoscreen("feflow15");
            return;
        case fourcc("fe89"):
            leavework(screen);
            setteamreturnscreen("feflow51");
            gotoscreen("feflow89");
            return;
        default:
            break;
        }
    }
    settingsmessage(screen, code, param);
}
