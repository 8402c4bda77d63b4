// The sound library's platform layer (see driver.h).
#include "lib/sound/driver.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "lib/core/fatal.h"
#include "lib/core/maths.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/sound/channels.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"
#include "os/dylib.h"

namespace {

// Connects the sound library to the driver in qzcsnd.dll: it loads the library, fills a table with
// its entry points and gives it callbacks into the mixer. Output is started and stopped by posting
// a request to the window. iSNDwinmessage carries it out and sets a flag that the requesting
// thread waits for. While sound runs, servicetick serves the driver under the library's mutex, and
// focus changes stop and restart it. The timer and the window must exist before iSNDplatforminit
// is called.
constexpr const char* SOURCE = "win\\sdriver";

SoundDriverTable table;
// Only the pointer is kept, so the caller's window structure must live as long as sound is in use.
const SoundWindow* window;

// requested is what iSNDplatforminit was asked for. It becomes current only once the device and
// the rate have been accepted. status carries the result back to the waiting thread.
struct PlatformState {
    int requested = 0;
    int current = 0;
    int rate = 0;
    int status = 0;
    std::atomic<int> done{0};
    bool timerinstalled = false;
    bool focusinstalled = false;
    bool exitregistered = false;
    bool manualpump = false;
};
PlatformState platform;

intptr_t windowhandle()
{
    return window && window->handle ? window->handle() : 0;
}

// ---- the callbacks the driver calls ----------------------------------------------

extern "C" void callbackmix(void* buffer, int frames)
{
    iSNDmixbuf(buffer, frames);
}

extern "C" void callbackfreechan(int channel)
{
    iSNDfreechan(channel);
}

extern "C" void callbackerror(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    // Text longer than 511 characters is cut.
    libfatal(SOURCE, 200, "%s", text);
}

extern "C" void callbackprint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

extern "C" void callbackservice()
{
    if (iSNDstate().usercallback)
        iSNDstate().usercallback();
}

// Azimuth a 16-bit angle, elevation the low 16 bits >> 6 (1024 a turn); the
// vector in 16.16 units: x = cos e sin a, y = sin e, z = cos e cos a.
extern "C" void callbackdirvec(int azimuth, int elevation, float* vector)
{
    int32_t sa, ca, se, ce;
    fixsincos(azimuth & 0xFFFF, &sa, &ca);
    sincostable((elevation & 0xFFFF) >> 6, &se, &ce);
    // The product is formed in double because 65536 * 65536 does not fit in 32 bits. Azimuth
    // 0x4000 with elevation 0 gives about (65536, 0, 0).
    vector[0] = static_cast<float>(double(ce) * sa / 65536.0);
    vector[1] = static_cast<float>(se);
    vector[2] = static_cast<float>(double(ce) * ca / 65536.0);
}

// Called by the timer thread, or through iSNDpump when the caller drives the sound itself. Does
// nothing until both the mutex and the driver's serve entry exist.
void servicetick()
{
    Mutex* m = iSNDstate().mutex;
    if (!m || !table.serve)
        return;
    lockmutex(m);
    table.serve();
    unlockmutex(m);
}

void focus(int active)
{
    Mutex* m = iSNDstate().mutex;
    if (!m || !table.module)
        return;
    lockmutex(m);
    // Restarts with the current format, not the requested one, so a change made by SNDreinit
    // survives a loss of focus.
    if (active)
        table.start(platform.current, windowhandle());
    else
        table.stop();
    unlockmutex(m);
}

void restoreatexit()
{
    SNDrestore();
}

// The rate bits lie in the second byte of the format word, and the order of the tests decides when
// several are set: 0x0C00 has both 0x08 and 0x04 and gives 22050. No known bit gives 0, which
// callers treat as an error.
int ratefrom(int word)
{
    const int bits = (word >> 8) & 0xFF;
    if (bits & 0x08) return 22050;
    if (bits & 0x04) return 16000;
    if (bits & 0x10) return 32000;
    if (bits & 0x20) return 44100;
    if (bits & 0x02) return 11025;
    return 0;
}

// Runs before the driver is stopped, so that a later focus change cannot start it again. The flags
// make a second call do nothing.
void removeservices()
{
    if (platform.timerinstalled) {
        settimerthread(nullptr);
        platform.timerinstalled = false;
    }
    if (platform.focusinstalled) {
        if (window && window->setactivate)
            window->setactivate(nullptr);
        platform.focusinstalled = false;
    }
}

// Runs from iSNDwinmessage, so it leaves its result in platform.status instead of returning it.
void startoutput()
{
    const intptr_t w = windowhandle();
    const int caps = table.caps ? table.caps(w) : 0;
    if (caps <= 0) {
        platform.status = caps;
        return;
    }
    platform.rate = ratefrom(platform.requested);
    if (!platform.rate) {
        libfatal(SOURCE, __LINE__, "SNDinit - NO VALID RATE PASSED IN.\n");
        platform.status = SND_BADARG;
        return;
    }
    platform.current = platform.requested;
    // The flag is not cleared on restore, so the exit function is registered once however often
    // sound is started.
    if (!platform.exitregistered) {
        addexitfunction(restoreatexit);
        platform.exitregistered = true;
    }
    // The mixer and the effects have to be ready before the driver starts, as from then on it may
    // call callbackmix.
    iSNDmixinit(platform.current, iSNDfreechan);
    iSNDfxsetup(platform.rate);
    platform.status = table.start(platform.current, w);
    if (platform.status < 0)
        return;
    if (!platform.manualpump && !platform.timerinstalled) {
        settimerthread(servicetick);
        platform.timerinstalled = true;
    }
    if (!platform.focusinstalled && window && window->setactivate) {
        window->setactivate(focus);
        platform.focusinstalled = true;
    }
    platform.status = 0;
}

// Gives up its time slice until iSNDwinmessage sets done. The thread that handles the window's
// messages must not wait here, or the message it waits for would never be handled.
void waitdone()
{
    while (!platform.done.load())
        sleepthread(0);
}

void unload()
{
    if (table.module)
        os::freelibrary(static_cast<os::Library*>(table.module));
    // Clearing the table drops every pointer into the freed library, and the null module lets
    // iSNDloaddll load it again.
    table = SoundDriverTable{};
}

template <class Fn>
bool bind(os::Library* library, const char* name, Fn* slot)
{
    *slot = reinterpret_cast<Fn>(os::bindsymbol(library, name));
    // The slot is written on failure too, so a missing symbol leaves null there, which callers can
    // test for.
    return *slot != nullptr;
}

}  // namespace

const SoundDriverTable& iSNDdriver()
{
    return table;
}

void iSNDsetwindow(const SoundWindow* w)
{
    window = w;
}

// The setting is read when output starts, so it must be made before iSNDplatforminit to keep the
// timer thread out.
void iSNDsetmanualpump(int on)
{
    platform.manualpump = on != 0;
}

void iSNDpump()
{
    servicetick();
}

int iSNDplatformrate()
{
    return platform.rate;
}

int iSNDplatformformat()
{
    return platform.current;
}

// Does nothing if the library is already loaded. The version is checked before any other entry is
// called, and a library refused up to that point is freed again.
int iSNDloaddll()
{
    if (table.module)
        return 0;
    os::Library* library = os::loadlibrary("qzcsnd.dll");
    if (!library) {
        libfatal(SOURCE, __LINE__,
                 "iSNDloaddll - COULDN'T LOAD/FIND QZCSND.DLL. THIS SHOULD BE IN THE SAME DIRECTORY AS THE GAME.\n");
        return SND_NODRIVER;
    }
    QzcVersionFn version;
    if (!bind(library, "_iSNDdllversion@0", &version)) {
        libfatal(SOURCE, __LINE__, "iSNDloaddll - COULDN'T FIND iSNDdllversion.\n");
        os::freelibrary(library);
        return SND_NODRIVER;
    }
    const int found = version();
    // The major number is in the high 16 bits and the minor in the low, so 8.0 is 0x00080000.
    if (found != QZCSND_VERSION) {
        libfatal(SOURCE, __LINE__, "iSNDloaddll - QZCSND.DLL VERSION MISMATCH. REQUIRED %i.%i, FOUND %i.%i.\n", 8, 0,
                 (found >> 16) & 0xFFFF, found & 0xFFFF);
        os::freelibrary(library);
        return SND_BADVERSION;
    }
    QzcSetFunctionsFn setfunctions;
    // The number after @ is the size of the arguments in bytes under the stdcall convention: seven
    // callback pointers of 4 bytes make 28.
    if (!bind(library, "_iSNDdirectsetfunctions@28", &setfunctions)) {
        libfatal(SOURCE, __LINE__, "iSNDloaddll - COULDN'T FIND setfunctions.\n");
        os::freelibrary(library);
        return SND_NODRIVER;
    }
    setfunctions(callbackmix, callbackfreechan, callbackerror, callbackprint, callbackservice, callbackprint,
                 callbackdirvec);
    table.module = library;
    // The chain stops at the first name not found, so the entries after it are not looked up.
    const bool all = bind(library, "_iSNDdirectcaps@4", &table.caps) &&
                     bind(library, "_iSNDdirectstart@8", &table.start) &&
                     bind(library, "_iSNDdirectstop@0", &table.stop) &&
                     bind(library, "_iSNDdirectserve@0", &table.serve) &&
                     bind(library, "_iSNDdirectcreate3dbuf@32", &table.create3dbuf) &&
                     bind(library, "_iSNDdirectremovebuf@4", &table.removebuf) &&
                     bind(library, "_iSNDdirectplay3d@28", &table.play3d) &&
                     bind(library, "_iSNDdirectpos3d@12", &table.pos3d) &&
                     bind(library, "_iSNDdirectvol@8", &table.vol) &&
                     bind(library, "_iSNDdirectrate@8", &table.rate) &&
                     bind(library, "_iSNDdirectstopbuf@4", &table.stopbuf);
    if (!all) {
        // The library stays loaded; what it lacks stays null.
        libfatal(SOURCE, __LINE__, "iSNDloaddll - COULDN'T FIND NEEDED FUNCTION.\n");
        return SND_NODRIVER;
    }
    return 0;
}

// Adds SND_CAPSDEVICE only to a positive answer. Zero and the driver's negative codes go back
// unchanged, and a driver that cannot be loaded counts as 0.
int iSNDplatformcaps()
{
    if (!iSNDstate().usercallback)
        iSNDstate().usercallback = iSNDserver;
    if (iSNDloaddll() < 0 || !table.caps)
        return 0;
    const int caps = table.caps(windowhandle());
    return caps > 0 ? caps | SND_CAPSDEVICE : caps;
}

// The result of the load is not used here, as the test of table.start further down covers a
// missing driver.
int iSNDplatforminit(int format)
{
    platform.requested = format;
    iSNDloaddll();
    if (timerhz.load() == 0) {
        libfatal(SOURCE, __LINE__, "SNDinit - QZC TIMER MUST BE INITIALIZED BEFORE SNDINIT.\n");
        return SND_TOOEARLY;
    }
    if (!windowhandle()) {
        libfatal(SOURCE, __LINE__, "SNDinit - QZC GRAPHICS MUST BE INITIALIZED BEFORE SNDINIT.\n");
        return SND_TOOEARLY;
    }
    if (!table.start)
        return SND_NODRIVER;
    // Cleared before the post: done afterwards, it could wipe out an answer already given, and
    // waitdone would never return.
    platform.done = 0;
    if (!window->post(0))
        return SND_TOOEARLY;
    waitdone();
    return platform.status;
}

void iSNDwinmessage(uintptr_t parameter)
{
    if (parameter == 0) {
        startoutput();
    } else {
        removeservices();
        if (table.stop)
            table.stop();
        platform.status = 0;
    }
    // Set last, because the waiting thread reads platform.status as soon as it sees the flag.
    platform.done = 1;
}

int iSNDplatformrestore()
{
    platform.done = 0;
    if (window && window->post && windowhandle() && window->post(1)) {
        waitdone();
    } else {
        // No window thread to ask: stop what this thread can reach.
        removeservices();
        if (table.stop)
            table.stop();
        platform.status = 0;
    }
    // The library may be freed only after the stop above has finished, since stopping calls into
    // it.
    unload();
    return platform.status;
}

// Changes the output format without reloading the driver: output stops, the mixer takes the new
// format, and output starts again. The lock is held around each of the calls into the driver.
int SNDreinit(int format)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    Mutex* m = iSNDstate().mutex;
    lockmutex(m);
    table.stop();
    unlockmutex(m);
    platform.current = format;
    const int rate = ratefrom(format);
    if (!rate) {
        libfatal(SOURCE, __LINE__, "SNDreinit - NO VALID RATE PASSED IN.\n");
        return SND_BADARG;
    }
    platform.rate = rate;
    lockmutex(m);
    const int mixer = iSNDmixsetformat(format);
    if (mixer < 0) {
        unlockmutex(m);
        return mixer;
    }
    for (int c = 0; c < SND_CHANNELS; ++c) {
        const SoundChannel& ch = iSNDstate().channels[c];
        // Applies the pitch each active channel already has once more, now that platform.rate and
        // the mixer hold the new format.
        if (ch.state == 1 && ch.handle != -1)
            iSNDpitchbend(c, ch.currentpitch);
    }
    table.start(platform.current, windowhandle());
    unlockmutex(m);
    return 0;
}
