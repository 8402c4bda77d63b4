#include "app/attract.h"

#include <cstdlib>

#include "lib/gfx/dirty.h"
#include "lib/gfx/lines.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/wipes.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/mainmenu.h"
#include "lib/gfx/text.h"
#include "shell/controllers.h"
#include "shell/langstrings.h"
#include "shell/loader.h"
#include "shell/movies.h"
#include "shell/moviepic.h"
#include "shell/paths.h"
#include "match/matchstate.h"
#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/options.h"
#include "fe/screens/launchscreens.h"
#include "link/netlink.h"
#include "shell/fecalls.h"
#include "audio/audio.h"
#include "present/display.h"
#include "present/playmatch.h"
#include "lib/gfx/display.h"
#include "lib/window/input.h"
#include "lib/core/systask.h"
#include "lib/core/timer.h"
#include "lib/gfx/wins.h"
#include "present/playmatch.h"

const char* const titlepicnames[TITLEPIC_LANGUAGES] = {
    "fe\\titles\\titlduch.fsh", "fe\\titles\\titlengl.fsh", "fe\\titles\\titlfren.fsh",
    "fe\\titles\\titlgerm.fsh", "fe\\titles\\titlital.fsh", "fe\\titles\\titldani.fsh",
    "fe\\titles\\titlspan.fsh", "fe\\titles\\titlswed.fsh",
};
const char* const legalpicname = "fe\\titles\\legaleng.fsh";

namespace {

constexpr int MOVIECLASS_INTRO = 3;
constexpr int PROMPTFONT = 4;
constexpr int WIPE_TITLE = 3;
constexpr int DEMOOPTIONS = 69;
constexpr int OPTIONS_CLEAREDFORDEMO = 34;
constexpr int OPTIONS_VENUE = 32;
constexpr uint32_t PROMPT_COLOUR = 0xFFFF;   // white on a 16-bit display

// Cleared by the first attract mode that gets past the movies.
int titlefirst = 1;
// Set when a demo match stopped at its start on missing or damaged data: its
// box has said so once, and the demo is left out until the next start.
int demoleftout;

// A title picture's bank: the packed front-end copy when there is one, else
// the plain file. Null unless the whole bank can be trusted and its first
// entry is a picture.
void* loadtitlebank(const char* name)
{
    char packed[GAMEPATH_SIZE];
    void* bank = nullptr;
    if (makepackpath(packed, sizeof packed, name))
        bank = loadpackedgamefile(packed, 0);
    if (!bank)
        bank = loadgamefile(name, 0);
    if (!bank)
        return nullptr;
    if (!checkshapebank(bank, getmemsize(bank)) || getshapecount(bank) == 0 ||
        isclutcode(getshapeentry(bank, 0)->code) || shapetypebits(getshapeentry(bank, 0)->code) == 0) {
        freememadr(bank);
        return nullptr;
    }
    return bank;
}

void drawonblack(const ShapeHeader* picture)
{
    beginfedraw();
    clearclip();
    const WindowRecord* w = getcurrentwindowrec();
    fillrect(0, 0, w->width, w->height, 0);
    drawshapepos(picture);
}

}

void initattractmode()
{
    titlefirst = 1;
    demoleftout = 0;
}

int showtitlepic(const char* name)
{
    void* bank = loadtitlebank(name);
    if (!bank)
        return 0;
    drawonblack(getshapeentry(bank, 0));
    freememadr(bank);
    return 1;
}

void showlegalscreen()
{
    if (!showtitlepic(legalpicname))
        return;
    presentfesurface();
    nullwindow();
    waitticks(LEGALSCREEN_TICKS);
}

int runattractmode()
{
    if (getnetsession() || ismessageshowing())
        return 1;
    // After a demo match that could not start, the front end comes at once.
    if (gametype == GAMETYPE_DEMO && matchstartrefused())
        demoleftout = 1;
    if (demoleftout)
        return 1;
    const int skipped = playintromovies();
    if (titlefirst) {
        titlefirst = 0;
        // The key that skipped the movies must not dismiss the title as well.
        if (skipped)
            flushkeys();
        if (showtitlescreen() == 1)
            return 1;
    } else if (skipped) {
        return 1;
    }
    startdemomatch();
    return 0;
}

int playintromovies()
{
    if (displaysettings.width != 640 || displaysettings.height != 480 || displaysettings.bpp != 16)
        initgraphics(640, 480, 16);
    audstopmusic();
    initmovies();
    // The front end's memory class, while there is no front end to make it,
    // does not exist: the movies then take the start-up arena.
    setmovieclass(getmemclass(MOVIECLASS_INTRO) ? MOVIECLASS_INTRO : 0);
    queuemovie(MOVIE_INTRO_FIRST);
    queuemovie(MOVIE_INTRO_SECOND);
    const int skipped = playqueuedmovies();
    freemovies();
    audstartmusic();
    return skipped;
}

int showtitlescreen()
{
    const int language = getliveoptions()->bytes[OPTIONS_LANGUAGE];
    if (language >= TITLEPIC_LANGUAGES)
        return 0;
    void* bank = loadtitlebank(titlepicnames[language]);
    if (!bank)
        return 0;
    const ShapeHeader* picture = getshapeentry(bank, 0);
    drawonblack(picture);
    wipescreen(WIPE_TITLE);
    nullwindow();
    audstartmusic();
    audstartplaylist();

    const TickWait since = startwait();
    int result = 0;
    int drawn = -1;   // the prompt's state in the picture shown
    for (uint32_t frame = 0; tickswaited(since) < TITLESCREEN_TICKS; frame++) {
        const TickTurn turn = tickturn();
        audservice();
        // The picture changes only as the prompt blinks, so it is drawn only
        // then: a waiting title screen should cost next to nothing.
        const int prompt = (frame / TITLEPROMPT_BLINKFRAMES) & 1;
        if (prompt != drawn) {
            drawtitlepic(picture, prompt);
            drawn = prompt;
        }
        if (anycontrolpressed() || isswitchedaway()) {
            result = 1;
            break;
        }
        // One turn a tick.
        runsystemtasks(0);
        sleeptick(turn);
    }
    if (result == 0)
        audstopmusic();
    freememadr(bank);
    return result;
}

void drawtitlepic(const ShapeHeader* picture, int prompt)
{
    beginfedraw();
    clearclip();
    drawshapepos(picture);
    setfefont(PROMPTFONT);
    const char* text = getlangstring(langstringforid(TITLEPROMPT_TEXTID));
    const int width = textpixels(text);
    const int left = 320 - width / 2;
    if (prompt) {
        textcolour(PROMPT_COLOUR, 0);
        fortextxy(text, left, TITLEPROMPT_Y);
    }
    zonenew();
    zoneadd(left, TITLEPROMPT_Y);
    zoneadd(320 + width / 2, TITLEPROMPT_ZONEBOTTOM);
    flipfezones();
    nullwindow();
}

// Five idle minutes on the main menu start the demo match.
[[maybe_unused]] const int wiredmenu = (setidledemo(startdemomatch), 0);

void startdemomatch()
{
    uint8_t* options = getliveoptions()->bytes;
    const uint8_t volume = options[OPTIONS_MUSICVOLUME];
    const uint8_t language = options[OPTIONS_LANGUAGE];
    snapshotoptions();
    setdefaultoptions(DEMOOPTIONS);
    options[OPTIONS_MUSICVOLUME] = volume;
    options[OPTIONS_LANGUAGE] = language;
    applyoptions();

    dbopenfiles(language);
    options[OPTIONS_VENUE] = static_cast<uint8_t>(std::rand() % DEMOMATCH_STADIUMS);
    options[OPTIONS_CLEAREDFORDEMO] = 0;

    const int first = std::rand() % DEMOTEAM_COUNT;
    int second;
    do
        second = std::rand() % DEMOTEAM_COUNT;
    while (second == first);
    setupfriendly(demoteams[first], demoteams[second]);

    gametype = GAMETYPE_DEMO;
    halflength = DEMOMATCH_HALFLENGTH;

    setlaunchbackground();
    gotoscreen(DEMOMATCH_LAUNCHSCREEN);
    dbclosefiles();
}
