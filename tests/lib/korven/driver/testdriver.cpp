// A rendering driver for the host's tests: it records every call, keeps its
// render buffers as 16-bit frame buffers in memory, and changes its mode on
// the window thread through the host services, as the real drivers do.
//
// Built several times: TESTDRIVER_VERSION sets the version it reports, and
// TESTDRIVER_NOABOUT / TESTDRIVER_NOSTATE / TESTDRIVER_NOIDLE leave out an entry.
//
// For the presentation's tests it also keeps a copy of the vertices of every
// draw, the last value of every state key, and the life of every texture:
// with unique handles on, a handle never comes back after KORVEN_treset, and
// any later upload, selection or draw with it is logged as an error.
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "recording.h"

#include "lib/korven/korven.h"

#ifndef TESTDRIVER_VERSION
#define TESTDRIVER_VERSION 104
#endif

// C linkage keeps the names unmangled, so an entry can be looked up by its plain name, and default
// visibility exports it even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards the call log, and the draw lists while they are written. It is not recursive and record()
// takes it itself, so record() must not be called with it held.
std::mutex loglock;
std::string calls;
int calllines;
std::vector<TestDraw> draws;
std::vector<DriverVertex> vertices;
std::map<int32_t, intptr_t> states;
std::set<TextureHandle> livetextures;
TextureHandle selectedtexture;
bool uniquehandles;
// Starts at 1 so that a unique handle always has a nonzero upper part and cannot equal a plain
// one.
uint32_t generation = 1;
int errors;
int32_t isanswer = 99;

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...)
{
    // A longer line is cut to 159 characters by vsnprintf; the newline is added separately, so one
    // call still makes one log line.
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(loglock);
    calls += line;
    calls += '\n';
    calllines++;
}

// Without unique handles the numbers start over after a reset, so a stale handle cannot be told
// from a new one and none counts as dead. Handle 0 means no texture and is never dead.
bool isdead(TextureHandle texture)
{
    return uniquehandles && texture != 0 && !livetextures.count(texture);
}

// A use of a texture that KORVEN_treset released (or that never was).
void checktexture(const char* what, TextureHandle texture)
{
    if (isdead(texture)) {
        errors++;
        record("error %s dead texture %lu", what, static_cast<unsigned long>(texture));
    }
}

// Copies the vertices by value, so the caller may reuse its own as soon as the draw returns. The
// texture is the one selected at this moment.
void keepdraw(int32_t kind, const DriverVertex* const* list, int count)
{
    TestDraw d{};
    d.kind = kind;
    d.texture = selectedtexture;
    d.dead = isdead(selectedtexture) ? 1 : 0;
    if (d.dead) {
        errors++;
        record("error draw with dead texture %lu", static_cast<unsigned long>(selectedtexture));
    }
    // Taken only now because the record() call above locks the same mutex.
    std::lock_guard<std::mutex> hold(loglock);
    // The draw entries log their own line before coming here, so the log is not empty and this is
    // the index of its newest line.
    d.call = calllines - 1;
    d.first = static_cast<int32_t>(vertices.size());
    d.count = count;
    // A null vertex is kept as a zeroed record, so that `count` records always follow `first`.
    for (int i = 0; i < count; i++)
        vertices.push_back(list[i] ? *list[i] : DriverVertex{});
    draws.push_back(d);
}

// For strips and fans, where count is a number of vertices. A null pointer or a count of zero
// still leaves a draw, with no vertices.
void keeprun(int32_t kind, const DriverVertex* first, int count)
{
    std::vector<const DriverVertex*> list;
    for (int i = 0; first && i < count; i++)
        list.push_back(first + i);
    keepdraw(kind, list.data(), static_cast<int>(list.size()));
}

// Here count is a number of primitives and per the indices each one takes: two triangles read 2 *
// 3 = 6 indices. Vertices shared through the indices are stored once for each use.
void keepmesh(int32_t kind, const DriverVertex* base, const int32_t* indices, int count, int per)
{
    std::vector<const DriverVertex*> list;
    for (int i = 0; base && indices && i < count * per; i++)
        list.push_back(base + indices[i]);
    keepdraw(kind, list.data(), static_cast<int>(list.size()));
}

// KORVEN_about hands out a pointer to this table, so an entry changed by testdriver_setformat
// shows through a DriverAbout fetched earlier.
uint32_t formats[13] = {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0xFFFFFFFFu};
const HostServiceTable* services;
uintptr_t window;

int width = 640, height = 480;
// Indexed by `displayed`, which is 1 or 2; buffer() never reaches element 0.
std::vector<uint16_t> buffers[3];
int displayed = 1;   // the buffer on show; the other is the back buffer
// Holds the program's number, not an index into buffers, so after a page flip the same number
// means the other memory.
int selected = 1;
int lockformat = DRIVERFORMAT_565;
bool refuselock;

int texturelimit = 1000;
int textures;

// Guards modeset and handlerthread, which pass between the thread running modehandler and the one
// waiting in KORVEN_setvideomode.
std::mutex modelock;
std::condition_variable modedone;
bool modeset;
std::thread::id handlerthread;

// Mode 2 is 800x600 and any other value 640x480. Every buffer is cleared and may move, so a base
// pointer from an earlier lock must not be used afterwards.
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
    // The new size is in place before modeset is raised under the mutex, so the waiting thread
    // sees finished buffers once it wakes.
    std::lock_guard<std::mutex> hold(modelock);
    handlerthread = std::this_thread::get_id();
    modeset = true;
    modedone.notify_all();
    return 1;
}

// Buffer n as the program numbers them: 1 the displayed one, 2 the back one.
std::vector<uint16_t>& buffer(int n)
{
    // After one flip displayed is 2, so number 1 gives buffers[2] and number 2 gives buffers[1].
    // Any number other than 2 means the displayed one.
    return buffers[n == 2 ? 3 - displayed : displayed];
}

}  // namespace

DriverAbout about;

#ifndef TESTDRIVER_NOABOUT

EXPORT const DriverAbout* KORVEN_about()
{
    about.signature = 0x4B4F5256;
    about.size = sizeof about;
    about.version = TESTDRIVER_VERSION;
    about.numtexturetypes = 11;
    about.texturetypes = formats;
    // subtype and caps are whatever the test set.
    return &about;
}
#endif

EXPORT int32_t KORVEN_is()
{
    record("is");
    return isanswer;
}

EXPORT int32_t KORVEN_init()
{
    record("init");
    // Gives the buffers memory, so that locks and points work before any mode has been set.
    setmode(1);
    return 1;
}

EXPORT int32_t KORVEN_restore()
{
    record("restore");
    return 1;
}

EXPORT int32_t KORVEN_selectdisplay(int32_t board)
{
    record("selectdisplay %d", board);
    return 1;
}

EXPORT int32_t KORVEN_setvideomode(int32_t mode, int32_t colour, int32_t aux)
{
    record("setvideomode %d %d %d", mode, colour, aux);
    // Without a way to post messages the mode changes right here on the calling thread, and no
    // handler or modewait line is logged.
    if (!services || !services->postmessage) {
        setmode(mode);
        return 1;
    }
    {
        // Cleared before the message goes out, or the flag of an earlier change would end the wait
        // at once. The lock is released again before posting because modehandler needs it.
        std::lock_guard<std::mutex> hold(modelock);
        modeset = false;
    }
    services->setwinhandler(1125, modehandler);
    // The handler must be installed before this. Colour and aux share one argument: 16 and 2 give
    // 16 + 256 * 2 = 528, which modehandler only logs.
    services->postmessage(DRIVERMSG_SETMODE, static_cast<uintptr_t>(mode), colour + 256 * aux);
    std::unique_lock<std::mutex> hold(modelock);
    // The predicate covers a handler that finished before the wait began as well as spurious
    // wakeups. If 40 seconds pass without it, done is false and the call returns 0.
    const bool done = modedone.wait_for(hold, std::chrono::seconds(40), [] { return modeset; });
    // record() takes loglock while modelock is held; nothing takes them in the reverse order, and
    // a new caller must not either.
    record("modewait %s %s", done ? "done" : "timeout",
           handlerthread == std::this_thread::get_id() ? "samethread" : "otherthread");
    return done ? 1 : 0;
}

EXPORT TextureHandle KORVEN_talloc(int32_t w, int32_t h, int32_t format, int32_t flags, int32_t mips)
{
    record("talloc %d %d %d %d %d", w, h, format, flags, mips);
    if (textures >= texturelimit)
        return 0;
    // With unique handles the third texture of generation 2 is 0x20003, otherwise just 3. The
    // number has the low 16 bits, so a generation must stay below 65536 textures.
    const TextureHandle texture =
        static_cast<TextureHandle>(++textures) | (uniquehandles ? TextureHandle{generation} << 16 : 0);
    livetextures.insert(texture);
    return texture;
}

EXPORT TextureHandle KORVEN_tupdate(TextureHandle texture, const void* pixels, const void* palette)
{
    const auto* p = static_cast<const uint8_t*>(pixels);
    checktexture("tupdate", texture);
    // Logs the first two bytes with the second in front, so the bytes 34 12 read as 1234, a
    // little-endian 16-bit pixel. Null pixels log 0000; otherwise at least two bytes must be
    // readable.
    record("tupdate %d %02x%02x %s", static_cast<int>(texture), p ? p[1] : 0, p ? p[0] : 0,
           palette ? "palette" : "nopalette");
    return texture;
}

EXPORT int32_t KORVEN_treset()
{
    record("treset");
    textures = 0;
    livetextures.clear();
    // The count restarts at 1, so only the new generation keeps later unique handles apart from
    // the released ones.
    generation++;
    return 1;
}

EXPORT int32_t KORVEN_window(int32_t n)
{
    record("window %d", n);
    selected = n;
    return 1;
}

EXPORT void KORVEN_clearwindow() { record("clearwindow"); }
EXPORT void KORVEN_flushwindow() { record("flushwindow"); }

EXPORT void KORVEN_pageflip()
{
    record("pageflip");
    // Swaps 1 and 2 without copying: the old displayed buffer becomes the back buffer with its
    // pixels intact.
    displayed = 3 - displayed;
}

#ifndef TESTDRIVER_NOIDLE
EXPORT void KORVEN_idle()
{
    record("idle");
}
#endif

EXPORT int32_t KORVEN_sync(int32_t kind)
{
    record("sync %d", kind);
    return 0;
}
EXPORT int32_t KORVEN_clip(int32_t a, int32_t b, int32_t c, int32_t d)
{
    record("clip %d %d %d %d", a, b, c, d);
    return 1;
}

#ifndef TESTDRIVER_NOSTATE
EXPORT int32_t KORVEN_setstate(int32_t key, intptr_t value)
{
    if (key == DRIVERSTATE_HOSTSERVICES) {
        services = reinterpret_cast<const HostServiceTable*>(value);
        // Logged as fixed text, as is the window handle below, because an address would differ
        // from run to run. The table is not entered in states, so testdriver_state does not find
        // this key.
        record("setstate 19 table");
    } else {
        states[key] = value;
        if (key == DRIVERSTATE_WINDOWHANDLE)
            window = static_cast<uintptr_t>(value);
        record("setstate %d %s", key, key == DRIVERSTATE_WINDOWHANDLE ? (value ? "window" : "none")
                                                               : std::to_string(value).c_str());
    }
    return 1;
}
#endif

EXPORT int32_t KORVEN_settexture(TextureHandle texture)
{
    checktexture("settexture", texture);
    record("settexture %d", static_cast<int>(texture));
    selectedtexture = texture;
    return 1;
}

EXPORT DriverLockInfo* KORVEN_lockwindow()
{
    record("lockwindow %d", selected);
    // Each displaylock(1) needs its displaylock(0): a refused lock gives it back below, a granted
    // one in KORVEN_unlockwindow.
    if (services)
        services->displaylock(1);
    if (refuselock) {
        if (services)
            services->displaylock(0);
        return nullptr;
    }
    // The caller owns this until it passes it to KORVEN_unlockwindow, which deletes it. The base
    // points straight into the buffer, so writes show at once.
    auto* lock = new DriverLockInfo{};
    lock->base = reinterpret_cast<uint8_t*>(buffer(selected).data());
    // In bytes, two for each pixel: 1280 at a width of 640.
    lock->stride = width * 2;
    lock->format = lockformat;
    lock->width = width;
    lock->height = height;
    lock->buffer = selected;
    return lock;
}

EXPORT int32_t KORVEN_unlockwindow(DriverLockInfo* lock)
{
    record("unlockwindow %d", lock ? lock->buffer : -1);
    delete lock;
    if (services)
        services->displaylock(0);
    return 1;
}

EXPORT int32_t KORVEN_readrect(int32_t, int32_t, int32_t, int32_t, void*)
{
    record("readrect");
    return 1;
}
EXPORT int32_t KORVEN_writerect(int32_t, int32_t, int32_t, int32_t, void*)
{
    record("writerect");
    return 1;
}
EXPORT void KORVEN_drawquad(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c, const DriverVertex* d)
{
    record("drawquad");
    const DriverVertex* list[4] = {a, b, c, d};
    keepdraw(TESTDRAW_QUAD, list, 4);
}
EXPORT void KORVEN_drawquadmesh(int32_t n, const DriverVertex* base, const int32_t* indices)
{
    // n counts quads, so n * 4 indices are read; the strip and fan entries take a number of
    // vertices instead.
    record("drawquadmesh %d", n);
    keepmesh(TESTDRAW_QUADMESH, base, indices, n, 4);
}
EXPORT void KORVEN_drawtri(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c)
{
    record("drawtri");
    const DriverVertex* list[3] = {a, b, c};
    keepdraw(TESTDRAW_TRI, list, 3);
}
EXPORT void KORVEN_drawtrimesh(int32_t n, const DriverVertex* base, const int32_t* indices)
{
    record("drawtrimesh %d", n);
    keepmesh(TESTDRAW_TRIMESH, base, indices, n, 3);
}
EXPORT void KORVEN_drawtristrip(int32_t n, const DriverVertex* first)
{
    record("drawtristrip %d", n);
    keeprun(TESTDRAW_TRISTRIP, first, n);
}
EXPORT void KORVEN_drawtrifan(int32_t n, const DriverVertex* first)
{
    record("drawtrifan %d", n);
    keeprun(TESTDRAW_TRIFAN, first, n);
}
EXPORT void KORVEN_drawline(const DriverVertex* a, const DriverVertex* b)
{
    record("drawline");
    const DriverVertex* list[2] = {a, b};
    keepdraw(TESTDRAW_LINE, list, 2);
}
EXPORT void KORVEN_drawlinemesh(int32_t n, const DriverVertex* base, const int32_t* indices)
{
    record("drawlinemesh %d", n);
    keepmesh(TESTDRAW_LINEMESH, base, indices, n, 2);
}
EXPORT void KORVEN_drawlinestrip(int32_t n, const DriverVertex* first)
{
    record("drawlinestrip %d", n);
    keeprun(TESTDRAW_LINESTRIP, first, n);
}

// A point is drawn as one 565 pixel into the selected buffer.
EXPORT void KORVEN_drawpoint(const DriverVertex* v)
{
    record("drawpoint");
    keepdraw(TESTDRAW_POINT, &v, 1);
    const int x = static_cast<int>(v->x), y = static_cast<int>(v->y);
    std::vector<uint16_t>& b = buffer(selected);
    // A point outside the buffer has already been logged and kept as a draw; only its pixel is
    // dropped.
    if (x < 0 || y < 0 || x >= width || y >= height || b.empty())
        return;
    const uint32_t c = v->colour;
    // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 gives 31, 32 and 8, packed as
    // 0xFC08. The top byte of the colour is ignored, and so is the lock format.
    b[static_cast<size_t>(y) * width + x] =
        static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
}
EXPORT void KORVEN_drawpointmesh(int32_t n, const DriverVertex* base, const int32_t* indices)
{
    record("drawpointmesh %d", n);
    keepmesh(TESTDRAW_POINTMESH, base, indices, n, 1);
}
EXPORT void KORVEN_drawpointstrip(int32_t n, const DriverVertex* first)
{
    record("drawpointstrip %d", n);
    keeprun(TESTDRAW_POINTSTRIP, first, n);
}

// ---- the tests' controls -----------------------------------------------------------------

EXPORT const char* testdriver_log()
{
    // The text is copied so that later calls can grow the log; the returned pointer holds until
    // the next testdriver_log.
    static std::string copy;
    std::lock_guard<std::mutex> hold(loglock);
    copy = calls;
    return copy.c_str();
}

// Forgets the calls, draws, states and errors so far (the driver's state
// starts fresh with each load).
EXPORT void testdriver_reset()
{
    // Textures, their generation, the buffers and the settings made through these controls are
    // left as they are.
    std::lock_guard<std::mutex> hold(loglock);
    calls.clear();
    calllines = 0;
    draws.clear();
    vertices.clear();
    states.clear();
    errors = 0;
}

EXPORT const TestDraw* testdriver_draws(int* count)
{
    *count = static_cast<int>(draws.size());
    // Points into the live list: the next draw may move it and testdriver_reset empties it. The
    // same goes for testdriver_vertices.
    return draws.data();
}
EXPORT const DriverVertex* testdriver_vertices() { return vertices.data(); }
// The last value sent for a key; `found` says whether one was.
EXPORT intptr_t testdriver_state(int32_t key, int* found)
{
    const auto it = states.find(key);
    *found = it != states.end() ? 1 : 0;
    return *found ? it->second : 0;
}
EXPORT int testdriver_errors() { return errors; }
// KORVEN_talloc notes live handles whether this is on or off, so textures made before switching it
// on still count as live.
EXPORT void testdriver_setuniquehandles(int on) { uniquehandles = on != 0; }
EXPORT void testdriver_setis(int32_t answer) { isanswer = answer; }
EXPORT void testdriver_setboardsubtype(uint32_t subtype) { about.subtype = subtype; }
EXPORT void testdriver_setcaps(uint32_t caps) { about.caps = caps; }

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
    // A pixel is 0 to 65535, so the -1 for a place outside the buffer cannot be mistaken for one.
    return b[static_cast<size_t>(y) * width + x];
}

EXPORT const HostServiceTable* testdriver_services() { return services; }
EXPORT uintptr_t testdriver_window() { return window; }
