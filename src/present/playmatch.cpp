#include "present/playmatch.h"
#include "shell/fecalls.h"
#include "present/venue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "match/animblock.h"
#include "match/engine.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/controllers.h"
#include "match/formation.h"
#include "match/practice.h"
#include "match/scenes.h"
#include "audio/audio.h"
#include "audio/commentary.h"
#include "os/window.h"
#include "present/camera.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/igpanels.h"
#include "match/igstops.h"
#include "present/igpopups.h"
#include "present/matchframe.h"
#include "present/matchtrace.h"
#include "present/objects.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "shell/loader.h"
#include "present/shellcalls.h"

CameraRecord* matchcamera;
int32_t lastcameraview;

namespace {

constexpr int SCENESCRIPTS_MAX = 32;

int32_t matchpartindex;
uint32_t matchseed;
int32_t savedmatchvalue;
int32_t scenecount;
void* scenes[SCENESCRIPTS_MAX];
int startrefused;

bool practice()
{
    return matchstate.gametype == GAMETYPE_PRACTICE;
}

bool savedreplay()
{
    return getreplaymode() == REPLAYMODE_SAVEDVIEW;
}

void stopcommentaryandcrowd()
{
    audcancelphraseloads();
    audstopcommentary();
    audstopcrowdpatterns();
}

// The team id of a team's data in the render set-up (16 bits at +50).
int32_t renderteamid(int team)
{
    const uint8_t* data = getteamrender(team);
    return data ? int32_t(data[50] | data[51] << 8) : 0;
}

// A match that cannot start says why and lets go of everything it took
// on the way: the loaded files, the jersey palettes' copy, and a saved
// replay kept for showing (with the replay mode, so that the next match
// the front end starts is not taken for a saved replay).
void abandonmatch(const char* text)
{
    startrefused = 1;
    os::messagebox(text, "Velmar", 0);
    freejerseypalettes();
    freeallslots();
    resetreplaymarks();
    freeloadedreplay();
}

// The player models must load as the figures will load them (a model that
// does not gives a match without players): the path of the first that does
// not, else null.
const char* damagedplayermodel(char* path, int size)
{
    static const int MODELITEMS[] = {25, 26, 27};
    for (int item : MODELITEMS) {
        uint32_t bytes = 0;
        const void* data = getitemdata(item, &bytes);
        if (ObjectInstance* model = data ? loadobject(data, bytes, 0, SLOTCLASS_MODELS) : nullptr) {
            freeobject(model);
            continue;
        }
        getslotpath(getfileslotitem(item)->slot, path, size);
        return path;
    }
    return nullptr;
}

// The animation table must load and bind the motions of the bank, as the
// headless runner requires: the standing animation plays. A damaged table
// freezes the figures in one pose, damaged motions leave them sliding about
// in their bind pose.
bool motionsbind()
{
    uint32_t banksize = 0, tablesize = 0, formationsize = 0;
    void* bank = getitemdata(38, &banksize);
    void* table = getitemdata(39, &tablesize);
    void* formations = getitemdata(37, &formationsize);
    aiinitmatch(formations, bank, table, 32, banksize, tablesize, formationsize);
    const bool standing = isanimavailable(ANIM_STANDING) != 0;
    aiclosematch();
    return standing;
}

// VAROVM_FASTMATCH=1: the steps of play run back to back, for runs without
// a player.
bool fastmatchasked()
{
    const char* text = std::getenv("VAROVM_FASTMATCH");
    return text && std::strcmp(text, "1") == 0;
}

}  // namespace

int matchstartrefused()
{
    return startrefused;
}

void setmatchstartrefused(int refused)
{
    startrefused = refused;
}

int playmatch()
{
    startrefused = 0;
    audstopmusic();
    audunloadsfxbanks();
    audunloadcrowd();
    audclosephrasedata();
    audshutspeech();
    if (savedreplay())
        keeploadedreplay();
    if (!loadmatchrender()) {
        // A missing data file stops the match before anything opens.
        char text[128];
        std::snprintf(text, sizeof text, "match data missing: %s", getmissingmatchfile());
        abandonmatch(text);
        return 0;
    }
    // A formation archive without all its blocks stops the match as well.
    uint32_t formationsize = 0;
    const void* formations = getitemdata(37, &formationsize);
    if (const char* error = aicheckformationarchive(formations, formationsize)) {
        abandonmatch(error);
        return 0;
    }
    // Damaged player models, motions or animation table stop it too, with
    // the file named.
    char path[64], text[224];
    if (const char* model = damagedplayermodel(path, sizeof path)) {
        std::snprintf(text, sizeof text, "match data damaged: %s", model);
        abandonmatch(text);
        return 0;
    }
    if (!motionsbind()) {
        char motions[64];
        getslotpath(getfileslotitem(38)->slot, motions, sizeof motions);
        getslotpath(getfileslotitem(39)->slot, path, sizeof path);
        std::snprintf(text, sizeof text, "match data damaged: the animation table %s or its motions %s", path,
                      motions);
        abandonmatch(text);
        return 0;
    }
    startmatchsystems();
    frontendcalls().initpractice();
    if (matchstate.gametype != GAMETYPE_DEMO)
        frontendcalls().applysidecursors();
    openmatchscene();
    // The scene's opening enters the in-match screens, which register their
    // stops: the part-end watch is set after it, so that a period's end
    // waits for its stop rather than ending the part at once.
    igwatchparts();
    addmatchkeyevents();
    rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
    camstartmatch();
    matchcamera = camcreate(lastcameraview, int32_t(matchstate.pitchsize));
    camsethooks(rplisplaying, rplgetballpos);
    // The pacing starts clean: steps that fell due after the last match
    // ended, or its part-step credit, are not this match's.
    initmatchloop();
    startmatchtimer();
    setmatchfastpacing(fastmatchasked() && !getnetsession() && !savedreplay());
    matchpartindex = 0;
    beginmatchplay(0, 1);

    int32_t stop = STOPSTATE_RUNNING;
    bool sync = true;
    for (;;) {
        if (sync)
            syncnetmachines();
        sync = true;
        if (practice()) {
            aistartpractice(0, int32_t(matchstate.teamsetup[0].startingplayers) - 1, 1,
                            int32_t(matchstate.teamsetup[1].startingplayers) - 1, 1);
        } else {
            aistartperiod(uint32_t(matchpartindex));
            matchpartindex++;
        }
        rplrecordframe();
        syncnetmachines();
        stop = matchloop();
        if (matchstate.gametype != GAMETYPE_DEMO && stop == STOPSTATE_PARTOVER) {
            stopcommentaryandcrowd();
            sync = false;
            continue;
        }
        if (stop == STOPSTATE_RESTART) {
            matchpartindex = 0;
            beginmatchplay(0, 0);
            stopcommentaryandcrowd();
            rplreset();
            closematchview();
            frontendcalls().restorematchsound();
            cmtresetmatch();
            cmtsayintro();
            cmtsaystage();
            continue;
        }
        break;
    }
    endmatchtrace();
    setmatchfastpacing(0);

    camdestroy(matchcamera);
    matchcamera = nullptr;
    rplclose();
    stopmatchsystems();
    closematchscene();
    unloadmatchaudio();
    resetreplaymarks();
    frontendcalls().donepractice();
    freeloadedreplay();
    return stop == STOPSTATE_QUIT ? 1 : 0;
}

void startmatchsystems()
{
    installmatchpresentation();
    aisetinputhook(getlinkinput);
    // The motion bank and the animation table go with their sizes, so that
    // the engine binds the motions it checked.
    uint32_t banksize = 0, tablesize = 0, formationsize = 0;
    void* bank = getitemdata(38, &banksize);
    void* table = getitemdata(39, &tablesize);
    void* formations = getitemdata(37, &formationsize);
    aiinitmatch(formations, bank, table, 32, banksize, tablesize, formationsize);
    setvenuescenepoint();
    matchseed = frontendcalls().getmatchseed();
    if (!savedreplay())
        beginmatchtrace(matchseed);
    aistartmatch(matchseed);
    loadmatchaudio();
    if (!savedreplay()) {
        audinstallmatchhooks();
        cmtopenmatch();
        cmtresetmatch();
    }
    initreplaymarks();
    camregisterevents();
    rplregisterevents();
    iginit(32, frontendcalls().dropsidecursor);
    igsetpopupchances(85, 85);
    const int32_t type = matchstate.gametype;
    const int32_t matchkind = type == GAMETYPE_FRIENDLY || type == GAMETYPE_DEMO ? 2 : type == GAMETYPE_CLASSIC ? 1 : 0;
    const int32_t compkind = type == 6 ? 1 : type == 8 || type == 9 ? 2 : 0;
    aisetscenefilter(renderteamid(0), renderteamid(1), getvenuesceneclass(), matchkind, compkind);
    aifilterscenes();
    aiselectscenes();
    loadmatchscenes();
    savedmatchvalue = matchstate.handicapmode;
}

void loadmatchscenes()
{
    if (practice())
        return;
    int32_t count = 0;
    const SceneEntry* list = aigetselectedscenes(&count);
    for (int32_t i = 0; list && i < count && scenecount < SCENESCRIPTS_MAX; i++) {
        char path[64];
        std::snprintf(path, sizeof path, "common\\%.14s", list[i].name);
        void* file = loadgamefile(path, 32);
        if (!file)
            continue;
        scenes[scenecount++] = file;
        airegisterscene(-1, file, getmemsize(file));
    }
}

void beginmatchplay(int32_t part, int first)
{
    if (savedreplay())
        return;
    if (!first) {
        matchstate.handicapmode = savedmatchvalue;
        matchseed += 12;
        restartmatchtrace(matchseed);
        aistartmatch(matchseed);
    }
    const uint32_t format = practice() ? 4 : matchstate.gametype == GAMETYPE_SHOOTOUT ? 2 : 0;
    aisetperiods(uint32_t(part), format);
    cmtresetmatch();
    cmtsayintro();
    cmtsaystage();
    igresetpopups();
    igresetpanelstate();
}

void stopmatchsystems()
{
    stopmatchtimer();
    cmtclosematch();
    audremovematchhooks();
    aiclosematch();
    igclosepopups();
    for (int32_t i = 0; i < scenecount; i++) {
        aiunregisterscene(-1, scenes[i]);
        freememadr(scenes[i]);
        scenes[i] = nullptr;
    }
    scenecount = 0;
}

void loadmatchaudio()
{
    audloadsfxbanks();
    if (savedreplay())
        return;
    audloadcrowd();
    if (practice())
        return;
    audopenphrasedata();
    audinitspeech();
    audloadteamnames();
    audloadplayernames();
    audloadmatchchants();
}

void unloadmatchaudio()
{
    if (savedreplay())
        return;
    audunloadplayernames();
    audunloadteamnames();
    audunloadcrowd();
    audclosephrasedata();
    audshutspeech();
    audstopchants();
}

int32_t skiptoshootout()
{
    matchpartindex = 4;
    return 4;
}

void selectcameraview(int32_t view, int force)
{
    camsetview(view, matchcamera);
    if (force)
        camqueuemode(view, 0, 0, matchcamera);
    else
        camrequestmode(view, 0, 0, matchcamera);
    lastcameraview = view;
}

int32_t getmatchpartindex()
{
    return matchpartindex;
}

uint32_t getplaymatchseed()
{
    return matchseed;
}
