// A rendering driver for the host's tests: it records every call, keeps its
// render buffers as 16-bit frame buffers in memory, and changes its mode on
// the window thread through the host services, as the real drivers do.
//
// Built several times: TESTDRIVER_VERSION sets the version it reports, and
// TESTDRIVER_NOABOUT / TESTDRIVER_NOSTATE / TESTDRIVER_NOIDLE leave out an entry.
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/korven/korven.h"

#ifndef TESTDRIVER_VERSION
#define TESTDRIVER_VERSION 104
#endif

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex loglock;
std::string calls;

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...)
{
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(loglock);
    calls += line;
    calls += '\n';
}

uint32_t formats[12] = {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0};
const HostServiceTable* services;
uintptr_t window;
int (*poster)(uintptr_t window, uint32_t message, uintptr_t first, intptr_t second);

int width = 640, height = 480;
std::vector<uint16_t> buffers[3];
int displayed = 1;   // the buffer on show; the other is the back buffer
int selected = 1;
int lockformat = DRIVERFORMAT_565;
bool refuselock;

int texturelimit = 1000;
int textures;

std::mutex modelock;
std::condition_variable modedone;
bool modeset;
std::thread::id handlerthread;

void setmode(int mode)
{
    width = mode == 2 ? 800 : 640;
    height = mode == 2 ? 600 : 480;
    for (auto& b : buffers)
        b.assign(static_cast<size_t>(width) * height, 0);
}

int32_t modehandler(void*, uintptr_t, uint32_t message, uintptr_t first, intptr_t second, intptr_t* result)
{
    record("handler %u %d %d", message, static_cast<int>(first), static_cast<int>(second));
    setmode(static_cast<int>(first));
    *result = 0;
    std::lock_guard<std::mutex> hold(modelock);
    handlerthread = std::this_thread::get_id();
    modeset = true;
    modedone.notify_all();
    return 1;
}

// Buffer n as the program numbers them: 1 the displayed one, 2 the back one.
std::vector<uint16_t>& buffer(int n)
{
    return buffers[n == 2 ? 3 - displayed : displayed];
}

}  // namespace

#ifndef TESTDRIVER_NOABOUT
DriverAbout about;

EXPORT const DriverAbout* KORVEN_about()
{
    about.signature = 0x4B4F5256;
    about.size = sizeof about;
    about.version = TESTDRIVER_VERSION;
    about.numtextureformats = 12;
    about.textureformats = formats;
    return &about;
}
#endif

EXPORT int32_t KORVEN_is()
{
    record("is");
    return 99;
}

EXPORT int32_t KORVEN_init()
{
    record("init");
    setmode(1);
    return 1;
}

EXPORT void KORVEN_restore()
{
    record("restore");
}

EXPORT void KORVEN_selectdisplay(int32_t board)
{
    record("selectdisplay %d", board);
}

EXPORT int32_t KORVEN_setvideomode(int32_t mode, int32_t colour, int32_t aux)
{
    record("setvideomode %d %d %d", mode, colour, aux);
    if (!services || !poster) {
        setmode(mode);
        return 1;
    }
    {
        std::lock_guard<std::mutex> hold(modelock);
        modeset = false;
    }
    services->setwinhandler(1125, modehandler);
    poster(window, 1125, static_cast<uintptr_t>(mode), colour + 256 * aux);
    std::unique_lock<std::mutex> hold(modelock);
    const bool done = modedone.wait_for(hold, std::chrono::seconds(40), [] { return modeset; });
    record("modewait %s %s", done ? "done" : "timeout",
           handlerthread == std::this_thread::get_id() ? "samethread" : "otherthread");
    return done ? 1 : 0;
}

EXPORT TextureHandle KORVEN_talloc(int32_t w, int32_t h, int32_t format, int32_t flags, int32_t mips)
{
    record("talloc %d %d %d %d %d", w, h, format, flags, mips);
    if (textures >= texturelimit)
        return 0;
    return static_cast<TextureHandle>(++textures);
}

EXPORT void KORVEN_tupdate(TextureHandle texture, const void* pixels, const void* palette)
{
    const auto* p = static_cast<const uint8_t*>(pixels);
    record("tupdate %d %02x%02x %s", static_cast<int>(texture), p ? p[1] : 0, p ? p[0] : 0,
           palette ? "palette" : "nopalette");
}

EXPORT void KORVEN_treset()
{
    record("treset");
    textures = 0;
}

EXPORT void KORVEN_window(int32_t n)
{
    record("window %d", n);
    selected = n;
}

EXPORT void KORVEN_clearwindow() { record("clearwindow"); }
EXPORT void KORVEN_flushwindow() { record("flushwindow"); }

EXPORT void KORVEN_pageflip()
{
    record("pageflip");
    displayed = 3 - displayed;
}

#ifndef TESTDRIVER_NOIDLE
EXPORT void KORVEN_idle()
{
    record("idle");
}
#endif

EXPORT void KORVEN_sync(int32_t kind) { record("sync %d", kind); }
EXPORT void KORVEN_clip(int32_t a, int32_t b, int32_t c, int32_t d) { record("clip %d %d %d %d", a, b, c, d); }

#ifndef TESTDRIVER_NOSTATE
EXPORT int32_t KORVEN_setstate(int32_t key, intptr_t value)
{
    if (key == DRIVERSTATE_HOSTSERVICES) {
        services = reinterpret_cast<const HostServiceTable*>(value);
        record("setstate 19 table");
    } else {
        if (key == DRIVERSTATE_WINDOW)
            window = static_cast<uintptr_t>(value);
        record("setstate %d %s", key, key == DRIVERSTATE_WINDOW ? (value ? "window" : "none")
                                                               : std::to_string(value).c_str());
    }
    return 1;
}
#endif

EXPORT void KORVEN_settexture(TextureHandle texture)
{
    record("settexture %d", static_cast<int>(texture));
}

EXPORT DriverLockInfo* KORVEN_lockwindow()
{
    record("lockwindow %d", selected);
    if (services)
        services->displaylock(1);
    if (refuselock) {
        if (services)
            services->displaylock(0);
        return nullptr;
    }
    auto* lock = new DriverLockInfo{};
    lock->base = reinterpret_cast<uint8_t*>(buffer(selected).data());
    lock->stride = width * 2;
    lock->format = lockformat;
    lock->width = width;
    lock->height = height;
    lock->buffer = selected;
    return lock;
}

EXPORT void KORVEN_unlockwindow(DriverLockInfo* lock)
{
    record("unlockwindow %d", lock ? lock->buffer : -1);
    delete lock;
    if (services)
        services->displaylock(0);
}

EXPORT void KORVEN_readrect(int32_t, int32_t, int32_t, int32_t, void*) { record("readrect"); }
EXPORT void KORVEN_writerect(int32_t, int32_t, int32_t, int32_t, void*) { record("writerect"); }
EXPORT void KORVEN_drawquad(const DriverVertex*, const DriverVertex*, const DriverVertex*, const DriverVertex*)
{
    record("drawquad");
}
EXPORT void KORVEN_drawquadmesh(int32_t n, const DriverVertex*, const int32_t*) { record("drawquadmesh %d", n); }
EXPORT void KORVEN_drawtri(const DriverVertex*, const DriverVertex*, const DriverVertex*) { record("drawtri"); }
EXPORT void KORVEN_drawtrimesh(int32_t n, const DriverVertex*, const int32_t*) { record("drawtrimesh %d", n); }
EXPORT void KORVEN_drawtristrip(int32_t n, const DriverVertex*) { record("drawtristrip %d", n); }
EXPORT void KORVEN_drawtrifan(int32_t n, const DriverVertex*) { record("drawtrifan %d", n); }
EXPORT void KORVEN_drawline(const DriverVertex*, const DriverVertex*) { record("drawline"); }
EXPORT void KORVEN_drawlinemesh(int32_t n, const DriverVertex*, const int32_t*) { record("drawlinemesh %d", n); }
EXPORT void KORVEN_drawlinestrip(int32_t n, const DriverVertex*) { record("drawlinestrip %d", n); }

// A point is drawn as one 565 pixel into the selected buffer.
EXPORT void KORVEN_drawpoint(const DriverVertex* v)
{
    record("drawpoint");
    const int x = static_cast<int>(v->x), y = static_cast<int>(v->y);
    std::vector<uint16_t>& b = buffer(selected);
    if (x < 0 || y < 0 || x >= width || y >= height || b.empty())
        return;
    const uint32_t c = v->colour;
    b[static_cast<size_t>(y) * width + x] =
        static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
}
EXPORT void KORVEN_drawpointmesh(int32_t n, const DriverVertex*, const int32_t*) { record("drawpointmesh %d", n); }
EXPORT void KORVEN_drawpointstrip(int32_t n, const DriverVertex*) { record("drawpointstrip %d", n); }

// ---- the tests' controls -----------------------------------------------------------------

EXPORT const char* testdriver_log()
{
    static std::string copy;
    std::lock_guard<std::mutex> hold(loglock);
    copy = calls;
    return copy.c_str();
}

// Forgets the calls so far (the driver's state starts fresh with each load).
EXPORT void testdriver_reset()
{
    std::lock_guard<std::mutex> hold(loglock);
    calls.clear();
}

EXPORT void testdriver_setposter(int (*post)(uintptr_t, uint32_t, uintptr_t, intptr_t))
{
    poster = post;
}

EXPORT void testdriver_setlockformat(int format) { lockformat = format; }
EXPORT void testdriver_refuselock(int refuse) { refuselock = refuse != 0; }
EXPORT void testdriver_settexturelimit(int limit) { texturelimit = limit; }
EXPORT void testdriver_setformat(int format, uint32_t entry) { formats[format] = entry; }

// Pixel (x, y) of buffer n as the program numbers them.
EXPORT int testdriver_pixel(int n, int x, int y)
{
    std::vector<uint16_t>& b = buffer(n);
    if (x < 0 || y < 0 || x >= width || y >= height || b.empty())
        return -1;
    return b[static_cast<size_t>(y) * width + x];
}

EXPORT const HostServiceTable* testdriver_services() { return services; }
EXPORT uintptr_t testdriver_window() { return window; }
