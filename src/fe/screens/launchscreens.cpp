#include "fe/screens/launchscreens.h"

#include <cstdio>

#include "audio/audio.h"
#include "audio/fespeech.h"
#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/pointer.h"
#include "fe/frontend.h"
#include "fe/launch.h"
#include "fe/screens/compsetup.h"
#include "fe/viewer/viewer.h"
#include "lib/gfx/console.h"
#include "lib/gfx/wins.h"
#include "lib/window/input.h"
#include "link/linkplay.h"
#include "present/figures.h"
#include "fe/engine/feres.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/objects/box.h"
#include "fe/screens/compstate.h"
#include "fe/screens/histfiles.h"
#include "fe/screens/lineups.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "lib/core/memory.h"
#include "lib/io/loadfile.h"
#include "present/rendersetup.h"
#include "present/replayctl.h"
#include "fe/engine/layoutobject.h"
#include "shell/moviepic.h"
#include "shell/movies.h"
#include "shell/paths.h"
#include "fe/options.h"

namespace {

constexpr int MOVIE_MEMCLASS = 3;
constexpr int STADIUMS = 10;
constexpr int PHASE_TABLES = 1, PHASE_STAGES = 2;

struct MovieAfter {
    char screen[SCREENNAME_SIZE];
    int movie;
    int playlist;
} after;

const char* const launchpictures[STADIUMS] = {
    "back06.fsh", "back08.fsh", "back07.fsh", "back01.fsh", "back02.fsh",
    "back03.fsh", "back04.fsh", "back09.fsh", "back00.fsh", "back05.fsh",
};
const char* const prematchpictures[STADIUMS] = {
    "back16.fsh", "back18.fsh", "back17.fsh", "back11.fsh", "back12.fsh",
    "back13.fsh", "back14.fsh", "back19.fsh", "back10.fsh", "back15.fsh",
};

int clampstadium(int stadium)
{
    return stadium < 0 || stadium >= STADIUMS ? 0 : stadium;
}

// The picture into the screen's "back" box; a screen or box the layouts
// lack is left alone, no name leaves the box without a picture.
void showlaunchpicture(const char* screenname, const char* name)
{
    LayoutObject* back = findobjectnamed(findscreen(screenname), "back");
    if (!back || back->type != BOX_TYPE)
        return;
    if (name) {
        // A picture the install lacks leaves the box as the layout has it.
        char path[64], directory[32];
        std::snprintf(path, sizeof path, ".\\fe\\%s\\%s", screenname, name);
        std::snprintf(directory, sizeof directory, "..\\%s\\", screenname);
        if (fileexists(path))
            showpictureinbox(back, directory, name);
        return;
    }
    auto* box = reinterpret_cast<BoxObject*>(back);
    if (box->shapeslot >= 0)
        releasefeshape(box->shapeslot);
    box->shapeslot = -1;
    box->shape = 0;
    back->state |= OBJSTATE_REDRAW;
}

bool moviefileexists(int movie)
{
    const char* name = moviefilename(movie);
    if (!name)
        return false;
    char path[GAMEPATH_SIZE];
    makecdpath(path, "VIDEO", name);
    return fileexists(path) != 0;
}

}  // namespace

void setmovieafter(const char* screen, int movie, int playlist)
{
    std::snprintf(after.screen, sizeof after.screen, "%s", screen ? screen : "");
    after.movie = movie;
    after.playlist = playlist;
}

const char* getmovieafterscreen()
{
    return after.screen;
}

int getmovieafternumber()
{
    return after.movie;
}

void movieafterenter(ScreenRecord*) {}

// Runs once: it leaves the screen.
void movieaftertick(ScreenRecord*)
{
    // A movie the install lacks is skipped whole: the music plays on and
    // nothing is waited for.
    if (moviefileexists(after.movie)) {
        audstopmusic();
        initmovies();
        setmovieclass(getmemclass(MOVIE_MEMCLASS) ? MOVIE_MEMCLASS : 0);
        queuemovie(after.movie);
        playqueuedmovies();
        freemovies();
        audstartmusic();
    }
    if (after.playlist) {
        audstartplaylist();
        after.playlist = 0;
    }
    char next[SCREENNAME_SIZE];
    std::snprintf(next, sizeof next, "%s", after.screen);
    gotoscreen(next);
}

const char* getlaunchbackgroundname(int stadium)
{
    return launchpictures[clampstadium(stadium)];
}

const char* prematchpicture(int phase, int roundcode, int stadium)
{
    stadium = clampstadium(stadium);
    if (phase == PHASE_TABLES)
        return prematchpictures[stadium];
    if (phase != PHASE_STAGES)
        return nullptr;
    switch (roundcode) {
    case 43:
    case 44:
        return prematchpictures[stadium];
    case 45:
        return stadium == 5 ? "back20.fsh" : "back21.fsh";
    case 46:
        return "back23.fsh";
    case 47:
        return "back22.fsh";
    default:
        return nullptr;
    }
}

const char* getprematchbackground()
{
    return prematchpicture(getcompetitionformat(), getgrouppagecode(), getstadium());
}

void setlaunchbackground()
{
    if (gametype == GAMETYPE_PRACTICEMATCH || gametype == GAMETYPE_DEMOMATCH) {
        showlaunchpicture("feflow52", "feflow52.fsh");
    } else if (gametype == GAMETYPE_SHOOTOUTONLY) {
        showlaunchpicture("feflow83", "feflow83.fsh");
    } else if (gametype == GAMETYPE_FRIENDLYMATCH || getreplaymode() == REPLAYMODE_SAVED) {
        if (getreplaymode() == REPLAYMODE_SAVED) {
            // The replay is shown at the venue it was recorded at (its
            // render set-up selected it when it was loaded).
            getliveoptions()->bytes[OPTIONS_VENUE] = uint8_t(getmatchrendersetup()->venue);
        }
        showlaunchpicture("feflow16", getlaunchbackgroundname(getstadium()));
    } else {
        showlaunchpicture("feflow84", getprematchbackground());
    }
}

// ---- the launch screens ------------------------------------------------------------------------

namespace {

constexpr int RETURN_PRACTICE = 2;
constexpr int32_t KEY_ESCAPE = 1;   // the frame's selection code for Escape
constexpr int SCAN_KEY1 = 2, SCAN_KEY2 = 3, SCAN_SPACE = 57;

int leftteam()
{
    return getteamid(getleftindex());
}

int rightteam()
{
    return getteamid(getrightindex());
}

}  // namespace

void startlaunchedmatch()
{
    // A saved replay brings its own teams, and the replay list has already
    // asked the run loop for it.
    if (getreplaymode() == REPLAYMODE_SAVED)
        return;
    if (!takepreparedmatch(gametype, halflength))
        return;
    nullwindow();
    makefontpalettes();
    forgetpointerbg();
    fespeechprematch();
    runstate = RUNSTATE_MATCH;
}

// The match's trivia and head-to-head record, of the friendly list's two teams.
void preparematchknowledge()
{
    loadtrivia(leftteam(), rightteam());
    loadheadtohead(leftteam(), rightteam());
}

void launchenter(ScreenRecord* screen)
{
    freeviewerscene(VIEWER_MASCOT);
    preparematchknowledge();
    if (gametype == GAMETYPE_DEMOMATCH) {
        // The line-ups show the two teams the attract mode set up, found in
        // the whole list; the friendly list and the player's own choice are
        // put back afterwards, so the friendly screen finds them as it left
        // them.
        const int chosenleft = getleftindex(), chosenright = getrightindex();
        int left = 0, right = 0;
        loadwholeteamlist();
        if (getfriendlyteams(&left, &right)) {
            setleftindex(findteamindex(left));
            setrightindex(findteamindex(right));
        }
        showlineups(screen);
        loadfriendlyteams();
        setleftindex(chosenleft);
        setrightindex(chosenright);
    } else {
        showlineups(screen);
    }
    if (gametype == GAMETYPE_PRACTICEMATCH) {
        if (!setuppractice(leftteam()))
            return;
        setreturnreason(RETURN_PRACTICE);
        setbigheads(0);
    } else if (gametype != GAMETYPE_DEMOMATCH && getreplaymode() != REPLAYMODE_SAVED) {
        // The demo match was set up by the attract mode, a saved replay by
        // the run loop.
        if (!setupfriendly(leftteam(), rightteam()))
            return;
    }
    startlaunchedmatch();
}

// Escape goes back to the main menu. The other keys are a developer's,
// looked at while any key message comes: 1 or 2 held marks a side in the
// match's per-side words and opens the table screen, the space bar shows
// the memory display before the match is asked for again.
void launchmessage(ScreenRecord*, int32_t code, void* param)
{
    if (code != FEMSG_SELECT)
        return;
    if (param && *static_cast<const int32_t*>(param) == KEY_ESCAPE) {
        gotoscreen("feflow06");
        return;
    }
    if (getkeystate(SCAN_KEY1)) {
        setlaunchsidewords(1, 0);
        gotoscreen("feflow35");
    }
    if (getkeystate(SCAN_KEY2)) {
        setlaunchsidewords(0, 1);
        gotoscreen("feflow35");
    }
    if (getkeystate(SCAN_SPACE)) {
        memsizedisplaymono();
        startlaunchedmatch();
    }
}

// The front end's input step gives key messages to the in-match menus
// only: a launch screen takes its frame's keys itself, so that one whose
// match could not be set up is still left with Escape.
void launchtick(ScreenRecord* screen)
{
    static int32_t key;
    if (getlinkselectioncode() == KEY_ESCAPE)
        key = KEY_ESCAPE;
    else if (getownerlinkkey())
        key = 0;
    else
        return;
    sendfemessage(screen, FEMSG_SELECT, &key);
}

void shootoutlaunchenter(ScreenRecord* screen)
{
    freeviewerscene(VIEWER_MASCOT);
    preparematchknowledge();
    showlineups(screen);
    if (!setupshootout(leftteam(), rightteam()))
        return;
    startlaunchedmatch();
}

void shootoutlaunchmessage(ScreenRecord*, int32_t, void*) {}
