/*
 * Takes the program from its command line to its exit. Start-up and shut-down are tables of named
 * steps that initgame and shutgame walk in order, passing each to runstep, which either calls it
 * or hands it to a hook. gamemain parses the arguments first, then runs start-up, the front-end
 * loop and shut-down. Table order is the dependency order, so a new step must stand after
 * everything it uses.
 */
#include "app/gamemain.h"

#include <atomic>
#include <cstdio>

#include "lib/core/memory.h"
#include "db/database.h"
#include "os/thread.h"
#include "os/window.h"
#include "app/attract.h"
#include "shell/cmdline.h"
#include "shell/langstrings.h"
#include "shell/paths.h"
#include "fe/engine/feentry.h"
#include "fe/options.h"
#include "fe/screens/fesync.h"
#include "fe/screens/sidecursors.h"
#include "lib/core/maths.h"
#include "lib/gfx/display.h"
#include "lib/gfx/text.h"
#include "link/netlink.h"
#include "shell/controllers.h"
#include "audio/audio.h"
#include "present/display.h"
#include "present/playmatch.h"
#include "shell/soundwindow.h"
#include "app/runloop.h"
#include "app/versions.h"
#include "lib/core/cpuid.h"
#include "lib/core/fatal.h"
#include "lib/window/input.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/window/window.h"

namespace {

// Static because initcmdline is given a pointer to it; gamemain fills it just before that call.
char title[GAME_TITLE_SIZE];

CommandOption gameoptions[OPTION_COUNT] = {
    {":", nullptr, "", 0},
    {"MVER", nullptr, "", 0},
    {"NO3DX", "Disable 3D Acceleration", "", 0},
    {"GAMMA", "Set Gamma (3DFX only)", "", 0},
    {"D3D", "Enable D3D Acceleration", "", 0},
    {"SPH", nullptr, "", 0},
};

// Both stay 0 until the readscreensize step has run.
int screenwidth;
int screenheight;
GameStepHook stephook;

// With a hook set, step.run is not called here: the hook decides whether the step runs at all,
// which lets a test pass over some of them.
void runstep(const GameStep& step)
{
    if (stephook)
        stephook(step);
    else
        step.run();
}

// ---- start-up ----------------------------------------------------------------

void stepsingleinstance()
{
    checksingleinstance("Velmar");
}

void stepscreensize()
{
    readscreensize();
}

void stepthreads()
{
    initthreads();
    // Set before the initmemory step, which comes next in the table.
    defaultmemclass = 1;
}

void stepmemory()
{
    initmemory(STARTUP_ARENA_SIZE);
    displaysettings.flags = 0x47;
}

void stepdisplay()
{
    initdisplay();
}

void stepkeyhook()
{
    installkeyhook();
}

void stepgraphics()
{
    // With a 3D card in use no mode is set at this point.
    if (!use3dcard)
        initgraphics(displaysettings.width, displaysettings.height, displaysettings.bpp);
}

void stepdisplaydepth()
{
    // Comes after the display and graphics steps, so it judges the depth they leave behind: 8 bits
    // passes, 4 ends the program.
    if (displaysettings.bpp < 8)
        exitprogram();
}

void steptimer()
{
    // The legal screen waits in ticks, so the timer has to be started before that step.
    inittimer(100);
}

void stepcpu()
{
    identifycpu();
    getcpuspeed();
}

void steptext()
{
    inittextstate();
    setfont(getdefaultfont());
}

void stepkeyboard()
{
    clearnumlock();
    initkeybuffer();
    detectkeyboardtype();
    resetkeyflag();
    // The hot-key handler goes in last, once the key buffer and flag have been reset.
    setkeyhandler(dispatchhotkey);
}

void stepreciptable()
{
    initreciptable();
}

void stepfesurface()
{
    createfesurface();
}

void stepcontrollers()
{
    initcontrollers();
    initsidecursors();
}

void steppaths()
{
    initpaths();
}

void steplinks()
{
    initnetlinks();
}

void steplegalscreen()
{
    showlegalscreen();
}

void stepaudio()
{
    installsoundwindow();
    // The memory size is set before audinit starts the audio.
    audsetmemsize(GAME_AUDIO_MEMORY);
    audinit();
}

void stepdatabase()
{
    dbcreate();
}

void steplanguagestrings()
{
    initlanguagestrings();
}

void stepoptions()
{
    resetcontrollerentries();
    loadoptions();
    // Applying comes after loading, so the saved options are the ones that take effect.
    applyoptions();
}

void stepfeseeds()
{
    initfeseeds();
}

// Later modules lean on earlier ones: audio on the timer and the main window,
// the options on the database and the language strings, the legal screen on
// the display, the paths and the front-end surface.
const GameStep startsteps[] = {
    {"checksingleinstance", stepsingleinstance},
    {"readscreensize", stepscreensize},
    {"initthreads", stepthreads},
    {"initmemory", stepmemory},
    {"initdisplay", stepdisplay},
    {"installkeyhook", stepkeyhook},
    {"initgraphics", stepgraphics},
    {"checkdisplaydepth", stepdisplaydepth},
    {"inittimer", steptimer},
    {"identifycpu", stepcpu},
    {"inittextstate", steptext},
    {"initkeyboard", stepkeyboard},
    {"initreciptable", stepreciptable},
    {"createfesurface", stepfesurface},
    {"initcontrollers", stepcontrollers},
    {"initpaths", steppaths},
    {"initnetlinks", steplinks},
    {"showlegalscreen", steplegalscreen},
    {"audinit", stepaudio},
    {"dbcreate", stepdatabase},
    {"initlanguagestrings", steplanguagestrings},
    {"loadoptions", stepoptions},
    {"initfeseeds", stepfeseeds},
};

// ---- shut-down ---------------------------------------------------------------

void stepaudioshutdown()
{
    audstopmusic();
    audunloadsfxbanks();
    audshutdown();
}

void stepfreecontrollers()
{
    // Undoes stepcontrollers and stepfesurface in reverse: cursors, then controllers, then the
    // surface.
    freesidecursors();
    freecontrollers();
    freefesurface();
}

// What is left after these (sound, timer, driver display, main window) is
// taken down by the exit functions its modules registered.
const GameStep shutsteps[] = {
    {"saveoptionsonexit", saveoptionsonexit},
    {"freelanguagestrings", freelanguagestrings},
    {"dbfreeall", dbfreeall},
    {"closedisplay", closedisplay},
    {"audshutdown", stepaudioshutdown},
    {"freenetlinks", freenetlinks},
    {"freecontrollers", stepfreecontrollers},
    {"removekeyhook", removekeyhook},
    {"exitprogram", exitprogram},
};

// Kept out of startsteps because it runs only when MVER is given, ahead of the first start-up
// step.
const GameStep versionstep = {"showversions", showversions};

}

// Writes the number of steps through count, which must not be null, and returns the table itself,
// not a copy.
const GameStep* getstartsteps(int* count)
{
    *count = static_cast<int>(sizeof startsteps / sizeof startsteps[0]);
    return startsteps;
}

const GameStep* getshutsteps(int* count)
{
    *count = static_cast<int>(sizeof shutsteps / sizeof shutsteps[0]);
    return shutsteps;
}

// Null goes back to running steps directly. Set it before gamemain to see the version and start-up
// steps too.
void setgamestephook(GameStepHook hook)
{
    stephook = hook;
}

void gamemain(int argc, char** argv)
{
    std::snprintf(title, sizeof title, GAME_TITLE_FORMAT, 1, 0, 0);
    initcmdline(gameoptions, OPTION_COUNT, title);
    // Every argument first: a bad one shows the usage text even when "MVER"
    // was given too.
    for (int i = 1; i < argc; i++)
        parsecmdarg(argv[i]);
    if (isoptionset(OPTION_MVER))
        runstep(versionstep);
    initgame();
    runfrontendloop();
    // Has to come before shutgame, whose last step is exitprogram.
    resetcmdline();
    shutgame();
}

void initgame()
{
    for (const GameStep& step : startsteps)
        runstep(step);
}

void shutgame()
{
    // The options are saved first, while the strings, the database and the controllers still
    // exist.
    for (const GameStep& step : shutsteps)
        runstep(step);
    // A test hook may have passed over the last step.
    exitprogram();
}

void readscreensize()
{
    os::screensize(screenwidth, screenheight);
}

// Returns the size stored by readscreensize without asking the system again; both pointers must be
// valid.
void getscreensize(int* width, int* height)
{
    *width = screenwidth;
    *height = screenheight;
}
