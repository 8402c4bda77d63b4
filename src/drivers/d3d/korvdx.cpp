// korvdx: the rendering driver over the 3D stand-in (os/d3d), linked in.
// It picks the display card, makes the display object and the surfaces of a
// mode on the game's window thread, creates the 3D device with its depth
// surface, viewport and background material, keeps textures as a system
// copy over the host's pixels plus a drawn copy, gathers triangles and quads
// in a cache drawn as one indexed list, and stops the process on misuse.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "drivers/windowrequest.h"
#include "lib/korven/korven.h"
#include "os/d3d/d3d.h"
#include "os/environment.h"
#include "os/window.h"

// One global Driver holds the whole state, and the exported KORVEN_ functions are thin steps over
// it. The host hands over its services through KORVEN_setstate and counts the cards with
// KORVEN_init; KORVEN_about or KORVEN_selectdisplay then makes the display object and the mode
// table, and KORVEN_setvideomode builds surfaces and device. Triangles and quads collect in the
// cache until a state change, a line or point, a lock or a page flip forces them out, so a picture
// appears in call order. Teardown runs the other way: KORVEN_restore unlocks, frees textures and
// device, then releases the display object on the window thread.
#define KORVEN_API extern "C" __attribute__((visibility("default")))

KORVEN_API int32_t KORVEN_restore();
KORVEN_API int32_t KORVEN_selectdisplay(int32_t n);
KORVEN_API int32_t KORVEN_setstate(int32_t key, intptr_t value);
KORVEN_API int32_t KORVEN_settexture(TextureHandle texture);
KORVEN_API int32_t KORVEN_treset();
KORVEN_API int32_t KORVEN_unlockwindow(DriverLockInfo* lock);
KORVEN_API DriverLockInfo* KORVEN_lockwindow();
KORVEN_API int32_t KORVEN_sync(int32_t kind);
KORVEN_API void KORVEN_idle();
KORVEN_API void KORVEN_flushwindow();
KORVEN_API void KORVEN_drawtri(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c);
KORVEN_API void KORVEN_drawline(const DriverVertex* a, const DriverVertex* b);
KORVEN_API void KORVEN_drawpoint(const DriverVertex* v);

namespace {

// Row 0 stays unused because D3D_setdisplay refuses modes below 1. Rows 1 and 2 are the two fixed
// sizes, which leaves rows 3 to 29 for whatever else is enumerated.
constexpr int MODEROWS = 30;
// Room for 84 separate triangles or 63 separate quads, 252 vertices either way.
constexpr int CACHEVERTICES = 253;
constexpr uint32_t RENDERFLAGS = 0x0C;   // no clipping, no extents
constexpr float DEPTHSCALE = 2.2222222e-05f;   // 1/45000: a w of 45000 is depth 1.0
constexpr uint32_t STATUS_NOWINDOW = 1400;

const uint32_t CLUTTYPES[6] = {0, 0, 0, 0, 0, 0xFFFFFFFFu};
// Bytes per pixel by texture format code.
const int BYTESPERPIXEL[11] = {0, 1, 1, 2, 2, 3, 4, 2, 1, 2, 2};

// One format reported by the device, with its channel masks boiled down to bit counts so that
// D3D_gettextureformatmode can compare plain numbers.
struct TextureFormat {
    d3d::SurfaceDesc desc;
    // The order here is red, blue, green, while the search function takes red, green, blue; the
    // fields are therefore set and read by name.
    int palettised, red, blue, green, palettebits, alpha;
};

// The address of a record is the TextureHandle the host holds. Records hang on the list at
// drv.d3dprev, which owns them; once linked they are freed by KORVEN_treset and nowhere else.
struct D3DTextureRecord {
    // deviceformat is an index into drv.aGTextureFormat, whereas formatcode is the host's own
    // code. A nonzero flags is what lets KORVEN_tupdate load a palette.
    int32_t width, height, bytesperpixel, deviceformat, formatcode, flags;
    // The device's number for the drawn texture. It is fetched again after a pixel update, and
    // D3D_changetexture binds it.
    uint32_t handle;
    D3DTextureRecord* next;
    // 1 for local video memory, 2 for non-local video or system memory, 0 when the surface reports
    // none of these.
    int32_t memorykind;
    int32_t transparent;
    d3d::Surface* systemsurface;   // also the system texture
    d3d::Surface* videosurface;    // also the drawn texture
    d3d::Palette* palette;
    d3d::SurfaceDesc desc;
    // 256 or 16 according to the format, and 0 for a texture without a palette.
    int32_t paletteentries;
};

// Both the host's thread and the window thread work on this. There is no lock of its own: the
// caller waits in onwindow while the window thread runs a request.
struct Driver {
    DriverAbout about{};
    DriverDisplayMode d3ddisplaymodes[MODEROWS]{};
    uint32_t texturetypes[11]{};

    // Cards.
    uint8_t D3Dguids[4][16]{};
    // Tells a card enumerated without an identifier from one whose sixteen bytes were stored.
    bool guidgiven[4]{};
    int nGNumCards = 0;
    // -1 means no card is chosen, which is what makes D3D_initcard choose one.
    int nGCurrentCard = -1;
    // Points into D3Dguids, or is null for the default card.
    const uint8_t* pCurrD3DCardGUID = nullptr;

    // Window-thread protocol.
    uintptr_t d3dwindow = 0;
    // One slot for each of the three messages, since a handler finds its request by the member it
    // was instantiated with.
    WindowRequest selectrequest, moderequest, releaserequest;
    // Result of the last window-thread work, 0 for success. KORVEN_setvideomode reads this instead
    // of the value onwindow returns.
    uint32_t d3dstatus = 0;
    uint32_t d3dcooperativelevel = 0;
    int32_t d3ddesktopmode = 0;
    HostServiceTable host{};

    // Display objects.
    d3d::DirectDraw* d3dddraw = nullptr;
    // Slot 1 is the front surface and slot 2 the back buffer the device draws to. The depth
    // surface is kept apart in pGZBuffer.
    d3d::Surface* d3dsurface[8]{};
    // The surface that KORVEN_lockwindow and the rectangle copies work on: the back buffer after a
    // mode is set, until KORVEN_window picks another.
    d3d::Surface* d3dcurrentwindow = nullptr;
    int nGDisplayMode = -1;
    int nGD3DWidth = 0, nGD3DHeight = 0;

    DriverLockInfo lockinfo{};
    bool userlock = false;
    // Remembers what was really locked, so that the unlock hits the right surface even if
    // KORVEN_window has changed the current one meanwhile.
    d3d::Surface* lockedsurface = nullptr;
    // Despite the names, the last two hold the right and bottom edges: KORVEN_clip stores two
    // corners. A right edge of 0 makes the clear cover the whole back buffer.
    int32_t nGWinX = 0, nGWinY = 0, nGWinW = 0, nGWinH = 0;
    bool bGIn3DScene = false;
    bool aborted = false;

    // The device.
    d3d::Direct3D* pGD3DObject2 = nullptr;
    d3d::Device* pGD3DDevice2 = nullptr;
    d3d::Viewport* pGD3DViewport2 = nullptr;
    d3d::Material* pGBmat2 = nullptr;
    d3d::Surface* pGZBuffer = nullptr;
    int32_t nGDeviceType = 3;
    // Set as the last step of D3D_createD3D; D3D_killD3D does nothing while it is false.
    bool devicecreated = false;
    d3d::DeviceDesc ddGHWDeviceCaps{}, ddGHELDeviceCaps{};
    // Numbered facts about the device. The code here reads slot 0 (hardware), 1 (depth bits), 3
    // (depth surface in video memory), 4 (depth surface in use), 5 (back buffer in video memory)
    // and 10 (alpha modulation).
    uint32_t sGD3DDeviceInfo[14]{};

    // Textures.
    TextureFormat aGTextureFormat[32]{};
    int nGnumTextureFormats = 0;
    // Host format code to index in aGTextureFormat, -1 where the device has no such format.
    int nGtexturemodeconversion[11]{};
    D3DTextureRecord* d3dprev = nullptr;
    // The first texture allocated in a format without transparency. KORVEN_settexture binds it
    // briefly when the host asks for no texture.
    D3DTextureRecord* tpGFirstNonTransTexture = nullptr;
    // Latched by a failed allocation. KORVEN_talloc then returns 0 at once until KORVEN_treset
    // clears it.
    bool nGTextureRamFull = false;

    // Drawing.
    d3d::TLVertex vaGdefaultcachemem[CACHEVERTICES]{};
    // Quads need the most indices, six for four vertices: 63 quads make 378, well inside the 506
    // here.
    uint16_t waGdefaulttricacheindices[CACHEVERTICES * 2]{};
    int nGnumtriverts = 0, nGnumtriindices = 0;
    // Added to w before the depth is scaled, so it is in units of w. It goes back to 0 when a
    // scene ends.
    float nGZBias = 0.0f;
    uint32_t nGFogColour = 0x00FFFFFF;
    int32_t nGD3DDebugLevel = 1;
};

Driver drv;

// ---- the abort routine ---------------------------------------------------------------------

void D3D_abortmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints the text, gives the display back, tells the host and ends the process. It returns to its
// caller only when called again from inside its own KORVEN_restore, which is why callers still
// carry a sensible return after it.
void D3D_abortmessage(const char* format, ...)
{
    Driver& d = drv;
    if (d.aborted)
        return;
    // Must be set before KORVEN_restore below, whose teardown can meet another misuse and come
    // back here; without it the two would call each other endlessly.
    d.aborted = true;
    char text[512] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    std::fputs(text, stderr);
    std::printf("%s\n", text);
    std::fflush(stdout);
    // The display is released first, and the host is asked to show its message only if that
    // release succeeded.
    if (KORVEN_restore() && d.host.message)
        d.host.message(HOSTMSG_FATAL, text);
    // A misuse or a device that cannot be made is a failure of the run.
    std::fflush(stderr);
    // Skips static destructors and exit handlers, and does not flush the streams, hence the
    // explicit flushes above.
    std::_Exit(1);
}

// ---- window-thread requests ------------------------------------------------------------------

// Runs the work on the window thread and waits for it; on the window thread
// itself (a handler that must release the display, say) or without the
// host's post service, runs it here.
int32_t onwindow(WindowRequest& request, uint32_t message, uintptr_t first, intptr_t second, DriverWinHandler handler,
                 int32_t (*work)(uintptr_t, intptr_t))
{
    Driver& d = drv;
    const auto window = static_cast<os::WindowHandle>(d.d3dwindow);
    // Waiting for the window's own thread from that thread would never end, so that case goes
    // straight to the direct call below.
    if (window && !os::ownswindow(window)) {
        os::raisewindow(window);
        const WindowRequestOutcome outcome = requestonwindow(request, d.host.setwinhandler, d.host.postmessage, message,
                                                             first, second, handler, WINDOWREQUEST_FOREVER);
        // An outcome other than done falls through, and the work is then run on the calling
        // thread.
        if (outcome == REQUEST_DONE)
            return static_cast<int32_t>(request.result.load());
    }
    return work(first, second);
}

// The handler is a plain function pointer, so its request slot and its work are fixed as template
// arguments instead of being passed in.
template <WindowRequest Driver::*R, int32_t (*WORK)(uintptr_t, intptr_t)>
int32_t handlerof(void*, uintptr_t, uint32_t, uintptr_t first, intptr_t second, intptr_t* result)
{
    WindowRequest& request = drv.*R;
    // A message whose request can't be taken runs no work, but still counts as handled.
    if (!takewindowrequest(request))
        return 1;
    const int32_t status = WORK(first, second);
    if (result)
        *result = status;
    // Comes last: the waiting caller may go on from here, and it reads what the work left in drv.
    finishwindowrequest(request, status);
    return 1;
}

// ---- modes -------------------------------------------------------------------------------------

int32_t D3D_calcddrawtype(const d3d::PixelFormat& f)
{
    // The channel masks decide, since 16 bits alone could mean three layouts. The result 0 stands
    // for a layout the driver can't use, and D3D_modeenum passes over such modes.
    if (f.bits == 16 && f.rmask == 0x7C00 && f.gmask == 0x3E0 && f.bmask == 0x1F)
        return DRIVERFORMAT_1555;
    if (f.bits == 16 && f.rmask == 0xF800 && f.gmask == 0x7E0 && f.bmask == 0x1F)
        return DRIVERFORMAT_565;
    if (f.bits == 16 && f.rmask == 0xF00 && f.gmask == 0xF0 && f.bmask == 0xF && f.amask == 0xF000)
        return DRIVERFORMAT_4444;
    // 24 and 32 bit modes share the same colour masks, so here the depth tells them apart.
    if (f.rmask == 0xFF0000 && f.gmask == 0xFF00 && f.bmask == 0xFF)
        return f.bits == 24 ? DRIVERFORMAT_RGB24 : f.bits == 32 ? DRIVERFORMAT_ARGB32 : 0;
    return 0;
}

struct ModeFill {
    int count;   // rows in use + 1
};

// Called once for each mode of the card; true asks for the next one, false stops. The two fixed
// sizes at 16 bits replace their preset rows and leave the count alone, so a second layout of the
// same size overwrites the first. Other modes are appended: the count starts at 3, so the first
// goes to row 3 and the count becomes 4.
bool D3D_modeenum(const d3d::ModeDesc& mode, void* context)
{
    auto* fill = static_cast<ModeFill*>(context);
    const int32_t format = D3D_calcddrawtype(mode.format);
    if (!format)
        return true;
    int row;
    if (mode.width == 640 && mode.height == 480 && mode.format.bits == 16) {
        row = 1;
    } else if (mode.width == 800 && mode.height == 600 && mode.format.bits == 16) {
        row = 2;
    } else {
        // A full table ends the enumeration altogether.
        if (fill->count >= MODEROWS)
            return false;
        row = fill->count++;
    }
    DriverDisplayMode& r = drv.d3ddisplaymodes[row];
    r = DriverDisplayMode{};
    r.width = static_cast<uint32_t>(mode.width);
    r.height = static_cast<uint32_t>(mode.height);
    // The host is shown 15 for the 5-5-5 layout, though the mode has 16 bits; D3D_setdisplay turns
    // it back into 16.
    r.bpp = format == DRIVERFORMAT_1555 ? 15 : mode.format.bits;
    r.format = static_cast<uint32_t>(format);
    r.colourbuffers = 2;
    r.colourbuffersaux = 1;
    return true;
}

// Makes the display object, sets how it shares the screen and fills the mode table. It runs
// through onwindow because the cooperative level is tied to the window.
int32_t D3D_initdisplay(uintptr_t, intptr_t)
{
    Driver& d = drv;
    d3d::Result r = 0;
    d3d::DirectDraw* dd = d3d::createdirectdraw(d.pCurrD3DCardGUID, &r);
    if (dd) {
        d.d3dddraw = dd;
        // The host is told of the new object; it keeps refusing the hand-over
        // (it has no object model to take a reference with), which is fine.
        if (d.host.ddrawinterface)
            d.host.ddrawinterface(dd);
        // Exclusive use needs both bits of 0x11, which D3D_initddrawmessagehandlers sets for full
        // screen and clears for a window.
        r = d3d::setcooperativelevel(dd, d.d3dwindow, (d.d3dcooperativelevel & 0x11) == 0x11);
    }
    if (r == 0) {
        std::memset(d.d3ddisplaymodes, 0, sizeof d.d3ddisplaymodes);
        // Modes 1 and 2 get usable values first, so they exist even if the card does not report
        // them. D3D_modeenum overwrites them when it does.
        for (int row = 1; row <= 2; row++) {
            DriverDisplayMode& m = d.d3ddisplaymodes[row];
            m.width = row == 1 ? 640 : 800;
            m.height = row == 1 ? 480 : 600;
            m.bpp = 16;
            m.format = DRIVERFORMAT_565;
            m.colourbuffers = 1;
            m.colourbuffersaux = 1;
        }
        ModeFill fill{3};
        r = d3d::enummodes(d.d3dddraw, D3D_modeenum, &fill);
        // Rows 1 to count - 1 are in use: with two extra modes the count ends at 5 and 4 is
        // reported.
        d.about.numdisplaymodes = static_cast<uint32_t>(fill.count - 1);
    }
    d.d3dstatus = r;
    return static_cast<int32_t>(r);
}

void D3D_releasesurfaces()
{
    Driver& d = drv;
    for (int i : {7, 6, 5, 4, 3, 0})
        d3d::release(d.d3dsurface[i]);
    // The back buffer of a flip chain goes with its primary.
    if (!(d.d3dsurface[1] && d3d::backbuffer(d.d3dsurface[1]) == d.d3dsurface[2]))
        d3d::release(d.d3dsurface[2]);
    // The front surface goes after the back buffer, because the test above still has to ask it for
    // its chain.
    d3d::release(d.d3dsurface[1]);
    for (d3d::Surface*& s : d.d3dsurface)
        s = nullptr;
    d.d3dcurrentwindow = nullptr;
}

// Surfaces go before the object that made them.
int32_t D3D_killdisplay(uintptr_t, intptr_t)
{
    Driver& d = drv;
    D3D_releasesurfaces();
    // The host is told before the release, so that it does not go on holding a pointer to a dead
    // object.
    if (d.host.ddrawinterface)
        d.host.ddrawinterface(nullptr);
    d3d::release(d.d3dddraw);
    d.d3dddraw = nullptr;
    return 0;
}

void D3D_createD3D();
void D3D_killD3D();
void D3D_endrender();

bool outofmemory(d3d::Result r)
{
    return r == d3d::ERR_OUTOFMEMORY || r == d3d::ERR_OUTOFVIDEOMEMORY;
}

const char WINDOWMEMORY[] =
    "There was not enough video memory to create the rendering surface.\nTo run this program in a window of this "
    "size, please adjust your display settings for a smaller desktop area or a lower palette size and restart the "
    "program.";

// Tears down the old device and surfaces, then builds the new mode. A window gets a front surface
// and a separate offscreen back buffer; full screen gets a flip chain. The outcome stays in
// d3dstatus, and the device is created only if that is 0.
int32_t D3D_setdisplay(uintptr_t modearg, intptr_t colourbuffers)
{
    Driver& d = drv;
    // The device goes first, as it draws into the back buffer that the next line releases.
    D3D_killD3D();
    D3D_releasesurfaces();
    const int mode = static_cast<int>(modearg);
    d.d3dstatus = 0;
    // A width of 0 marks a row that was not filled.
    if (mode < 1 || mode >= MODEROWS || !d.d3ddisplaymodes[mode].width) {
        d.d3dstatus = d3d::ERR_BADMODE;
        return static_cast<int32_t>(d.d3dstatus);
    }
    const DriverDisplayMode& row = d.d3ddisplaymodes[mode];
    d.nGD3DWidth = static_cast<int>(row.width);
    d.nGD3DHeight = static_cast<int>(row.height);
    // The hardware device types, 3 and -1, ask for a back buffer in video memory; the software
    // ones ask for system memory.
    const uint32_t video = d.nGDeviceType == 3 || d.nGDeviceType == -1 ? d3d::CAP_VIDEOMEMORY : d3d::CAP_SYSTEMMEMORY;
    d3d::Surface* back = nullptr;
    if (d.d3ddesktopmode) {
        d3d::SurfaceDesc front{};
        front.caps = d3d::CAP_PRIMARY;
        front.width = d.nGD3DWidth;
        front.height = d.nGD3DHeight;
        d3d::Result r = d3d::createsurface(d.d3dddraw, front, &d.d3dsurface[1]);
        if (r) {
            if (outofmemory(r))
                std::printf("%s", WINDOWMEMORY);
            else
                std::printf("CreateSurface for window front buffer failed %8x.\n", r);
            d.d3dstatus = r;
        } else {
            d3d::SurfaceDesc desc{};
            desc.caps = d3d::CAP_OFFSCREEN | d3d::CAP_3DDEVICE | video;
            desc.width = d.nGD3DWidth;
            desc.height = d.nGD3DHeight;
            // A windowed back buffer is 5-6-5 whatever format the chosen row has.
            desc.format = d3d::PixelFormat{d3d::PF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0};
            r = d3d::createsurface(d.d3dddraw, desc, &d.d3dsurface[2]);
            if (r) {
                if (outofmemory(r))
                    std::printf("%s\n", WINDOWMEMORY);
                else
                    std::printf("CreateSurface for window back buffer failed %8x.\n", r);
                d.d3dstatus = r;
            }
            back = d.d3dsurface[2];
        }
    } else {
        const uint32_t bits = row.bpp == 15 ? 16 : row.bpp;
        d3d::Result r = d3d::setdisplaymode(d.d3dddraw, d.nGD3DWidth, d.nGD3DHeight, static_cast<int>(bits));
        if (r == 0) {
            d3d::SurfaceDesc chain{};
            chain.caps = d3d::CAP_PRIMARY | d3d::CAP_FLIP | d3d::CAP_COMPLEX | d3d::CAP_3DDEVICE |
                         (d.sGD3DDeviceInfo[0] ? d3d::CAP_VIDEOMEMORY : 0u);
            // colourbuffers counts the front one too: 2 asks for one back buffer, 3 for two.
            chain.backbuffers = static_cast<int32_t>(colourbuffers) - 1;
            r = d3d::createsurface(d.d3dddraw, chain, &d.d3dsurface[1]);
            // Short of video memory, the chain is retried with one back buffer less. A request for
            // two is tried again with one; a request for one is not retried.
            while (r == d3d::ERR_OUTOFVIDEOMEMORY && chain.backbuffers >= 2) {
                chain.backbuffers--;
                r = d3d::createsurface(d.d3dddraw, chain, &d.d3dsurface[1]);
            }
            if (r == 0) {
                // This back buffer belongs to the chain. D3D_releasesurfaces recognises that and
                // does not release it separately.
                back = d3d::backbuffer(d.d3dsurface[1]);
                d.d3dsurface[2] = back;
            }
        }
        d.d3dstatus = r;
    }
    // Records where the back buffer really landed, which may differ from what was asked.
    // filldeviceinfo keeps this slot when it clears the rest.
    if (back) {
        d3d::SurfaceDesc desc{};
        d3d::describe(back, desc);
        d.sGD3DDeviceInfo[5] = (desc.caps & d3d::CAP_VIDEOMEMORY) || (desc.caps & d3d::CAP_LOCALVIDMEM) ? 1 : 0;
    }
    d.d3dcurrentwindow = d.d3dsurface[2];
    // The abort inside can end the process from this thread: the release it
    // makes runs here directly.
    if (d.d3dstatus == 0)
        D3D_createD3D();
    return static_cast<int32_t>(d.d3dstatus);
}

int32_t D3D_initddrawmessagehandlers()
{
    Driver& d = drv;
    d.d3dwindow = d.host.windowhandle ? d.host.windowhandle() : 0;
    if (!d.d3dwindow) {
        // Without a window there is nothing to tie the display object to, so no object is made and
        // KORVEN_setvideomode will return 0.
        d.d3dstatus = STATUS_NOWINDOW;
        return static_cast<int32_t>(d.d3dstatus);
    }
    if (d.host.setwinhandler) {
        d.host.setwinhandler(DRIVERMSG_SELECTCARD, handlerof<&Driver::selectrequest, D3D_initdisplay>);
        d.host.setwinhandler(DRIVERMSG_RELEASE, handlerof<&Driver::releaserequest, D3D_killdisplay>);
        d.host.setwinhandler(DRIVERMSG_SETMODE, handlerof<&Driver::moderequest, D3D_setdisplay>);
    }
    // The mask 0xE6 clears the bits 0x01, 0x08 and 0x10 before the new ones go in. Going from full
    // screen to a window, 0x11 becomes 0 and then 8.
    d.d3dcooperativelevel = (d.d3dcooperativelevel & 0xE6) | (d.d3ddesktopmode ? 8u : 0x11u);
    return onwindow(d.selectrequest, DRIVERMSG_SELECTCARD, 0, 0, handlerof<&Driver::selectrequest, D3D_initdisplay>,
                    D3D_initdisplay);
}

void D3D_initcard()
{
    Driver& d = drv;
    // Does nothing once a card is chosen, and waits for a later call while the host has not given
    // its window service.
    if (d.nGCurrentCard >= 0 || !d.host.windowhandle)
        return;
    int32_t card = 0;
    // atoi gives 0 for text that is no number, and KORVEN_selectdisplay turns a number out of
    // range into 0.
    if (const char* v = os::getenvironment("KORVEN_DISPLAY"))
        card = std::atoi(v);
    KORVEN_selectdisplay(card);
}

uint32_t D3D_killddraw()
{
    Driver& d = drv;
    // Nothing to release counts as success, which KORVEN_restore passes on as 1.
    if (!d.d3dddraw)
        return 0;
    const int32_t status = onwindow(d.releaserequest, DRIVERMSG_RELEASE, 0, 0,
                                    handlerof<&Driver::releaserequest, D3D_killdisplay>, D3D_killdisplay);
    // The requests are closed after the release has come back, since the release itself travels
    // through one of them.
    closewindowrequest(d.selectrequest);
    closewindowrequest(d.moderequest);
    closewindowrequest(d.releaserequest);
    d.d3dwindow = 0;
    d.d3dstatus = static_cast<uint32_t>(status);
    return d.d3dstatus;
}

// ---- the scene and the cache --------------------------------------------------------------------

void D3D_startrender()
{
    Driver& d = drv;
    // Drawing into a surface the host has locked is a misuse that ends the run. Only a call made
    // during that shutdown gets past the abort; it then unlocks so that the scene can still be
    // opened.
    if (d.userlock) {
        D3D_abortmessage("D3D startrender called in while locked\n");
        KORVEN_unlockwindow(nullptr);
    }
    d3d::beginscene(d.pGD3DDevice2);
    d.bGIn3DScene = true;
}

// Draws the cache in one call and empties it. Vertices and indices must be reset together, because
// the indices count from the start of the vertex array.
void D3D_flushtricache()
{
    Driver& d = drv;
    if (!d.bGIn3DScene)
        D3D_startrender();
    d3d::drawindexed(d.pGD3DDevice2, d3d::PRIM_TRIANGLELIST, d.vaGdefaultcachemem,
                     static_cast<uint32_t>(d.nGnumtriverts), d.waGdefaulttricacheindices,
                     static_cast<uint32_t>(d.nGnumtriindices), RENDERFLAGS);
    d.nGnumtriverts = 0;
    d.nGnumtriindices = 0;
}

// Called before a texture, render state or bias changes, so that the waiting triangles are drawn
// with the settings they were given under.
void D3D_checkflushtricache()
{
    if (drv.nGnumtriverts > 0)
        D3D_flushtricache();
}

// Closes a frame's drawing. The flush comes first and may itself open the scene that is closed
// below.
void D3D_endrender()
{
    Driver& d = drv;
    D3D_checkflushtricache();
    // Depths are worked out when a vertex enters the cache, so this affects later triangles only.
    // A bias must be set again after each scene.
    d.nGZBias = 0.0f;
    d3d::setrenderstate(d.pGD3DDevice2, d3d::RS_FLUSHBATCH, 1);
    d3d::setrenderstate(d.pGD3DDevice2, d3d::RS_TEXTUREHANDLE, 0);
    const d3d::Result r = d3d::endscene(d.pGD3DDevice2);
    // Cleared before the result is looked at. With the cache empty as well, the KORVEN_restore
    // below finds no open scene and does not come back here.
    d.bGIn3DScene = false;
    if (r) {
        char text[64];
        std::snprintf(text, sizeof text, "end failed err %8x \n", r);
        std::fputs(text, stderr);
        std::fputs(text, stdout);
        std::fflush(stdout);
        KORVEN_restore();
        std::fflush(stderr);
        std::_Exit(-1);
    }
}

// Triangles wait in the cache without opening a scene: a frame that only
// drew them must still get them before it ends.
bool sceneopen()
{
    return drv.bGIn3DScene || drv.nGnumtriverts > 0;
}

// rhw is 1/w, so depth grows evenly with w and nearer points get smaller values, as the
// less-or-equal depth test expects. With rhw = 1/9000 and no bias the result is 9000/45000 = 0.2;
// a bias of 45 makes it 0.201. rhw must not be 0.
float depthof(float rhw)
{
    return (1.0f / rhw + drv.nGZBias) * DEPTHSCALE;
}

// The byte copy relies on DriverVertex beginning with the same layout as TLVertex. The host's own
// vertex is left as it was. The caller must have made room.
void cachevertex(const DriverVertex* v)
{
    Driver& d = drv;
    d3d::TLVertex& t = d.vaGdefaultcachemem[d.nGnumtriverts++];
    std::memcpy(&t, v, sizeof t);
    t.z = depthof(v->rhw);
}

void D3D_rendersingletriangle(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c)
{
    Driver& d = drv;
    // At 250 vertices three more fill the cache to exactly 253; from 251 on it has to be drawn
    // first.
    if (d.nGnumtriverts > CACHEVERTICES - 3)
        D3D_flushtricache();
    // The indices are absolute positions in the cache, so the base is taken after a possible
    // flush.
    const auto n = static_cast<uint16_t>(d.nGnumtriverts);
    cachevertex(a);
    cachevertex(b);
    cachevertex(c);
    uint16_t* i = d.waGdefaulttricacheindices + d.nGnumtriindices;
    i[0] = n;
    i[1] = static_cast<uint16_t>(n + 1);
    i[2] = static_cast<uint16_t>(n + 2);
    d.nGnumtriindices += 3;
}

void D3D_rendersinglequad(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c, const DriverVertex* dv)
{
    Driver& d = drv;
    // One vertex stricter than for a triangle: 249 plus 4 is 253.
    if (d.nGnumtriverts > CACHEVERTICES - 4)
        D3D_flushtricache();
    const auto n = static_cast<uint16_t>(d.nGnumtriverts);
    cachevertex(a);
    cachevertex(b);
    cachevertex(c);
    cachevertex(dv);
    uint16_t* i = d.waGdefaulttricacheindices + d.nGnumtriindices;
    // Two triangles share the diagonal from the first to the third corner. With n = 12 the indices
    // are 12, 13, 14 and 12, 14, 15.
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; k++)
        i[k] = static_cast<uint16_t>(n + order[k]);
    d.nGnumtriindices += 6;
}

const DriverVertex* at(const DriverVertex* base, int32_t index)
{
    return base + index;
}

// Overwrites z in the vertices it is given, so callers pass copies of the host's. Returns 1 on
// success and 0 on failure.
int32_t D3D_renderlinestrip(DriverVertex* vertices, int count)
{
    Driver& d = drv;
    if (!d.bGIn3DScene)
        D3D_startrender();
    // Lines do not wait in the cache: what is in it is drawn first, so the
    // order of drawing is the order of the calls.
    D3D_checkflushtricache();
    for (int i = 0; i < count; i++)
        vertices[i].z = depthof(vertices[i].rhw);
    return d3d::draw(d.pGD3DDevice2, d3d::PRIM_LINESTRIP, reinterpret_cast<const d3d::TLVertex*>(vertices),
                     static_cast<uint32_t>(count), RENDERFLAGS) == 0;
}

int32_t D3D_renderpoints(const DriverVertex* vertices, int count)
{
    Driver& d = drv;
    if (!d.bGIn3DScene)
        D3D_startrender();
    D3D_checkflushtricache();
    return d3d::draw(d.pGD3DDevice2, d3d::PRIM_POINTLIST, reinterpret_cast<const d3d::TLVertex*>(vertices),
                     static_cast<uint32_t>(count), RENDERFLAGS) == 0;
}

// A null record binds handle 0, which is no texture.
int32_t D3D_changetexture(const D3DTextureRecord* record)
{
    Driver& d = drv;
    if (!d.bGIn3DScene)
        D3D_startrender();
    // Cached triangles belong to the previous texture and must be out before the new one is bound.
    D3D_checkflushtricache();
    return d3d::setrenderstate(d.pGD3DDevice2, d3d::RS_TEXTUREHANDLE, record ? record->handle : 0) == 0;
}

// The common way to change a state while drawing. It opens a scene if none is open, so a state
// change alone leaves one open until a flush, lock or page flip.
int32_t D3D_renderstate(d3d::RenderState state, uint32_t value)
{
    Driver& d = drv;
    if (!d.bGIn3DScene)
        D3D_startrender();
    D3D_checkflushtricache();
    return d3d::setrenderstate(d.pGD3DDevice2, state, value) == 0;
}

// Changes the material set as the viewport's background, so it shows at the next clear.
void D3D_setbackgroundcolour(float red, float green, float blue)
{
    const float colour[4] = {red, green, blue, 0.0f};
    d3d::setmaterial(drv.pGBmat2, colour);
}

void D3D_setdefaultrenderstates()
{
    Driver& d = drv;
    d3d::Device* dev = d.pGD3DDevice2;
    // This scene is opened directly on the device and closed below, so bGIn3DScene stays false and
    // no cached triangles are involved.
    d3d::beginscene(dev);
    d3d::setcurrentviewport(dev, d.pGD3DViewport2);
    // Applied from top to bottom. The texture blend is the one entry that depends on the device:
    // alpha modulation is used where filldeviceinfo found it.
    const struct {
        d3d::RenderState state;
        uint32_t value;
    } states[] = {
        {d3d::RS_COLORKEYENABLE, 0},
        {d3d::RS_ALPHABLENDENABLE, 1},
        {d3d::RS_ALPHABLENDENABLE, 1},
        {d3d::RS_SRCBLEND, d3d::BLEND_SRCALPHAF},
        {d3d::RS_DESTBLEND, d3d::BLEND_INVSRCALPHAF},
        {d3d::RS_ALPHATESTENABLE, 1},
        {d3d::RS_ALPHAFUNC, d3d::CMP_GREATER},
        {d3d::RS_ZENABLE, 1},
        {d3d::RS_ZWRITEENABLE, 1},
        {d3d::RS_ZFUNC, d3d::CMP_LESSEQUAL},
        {d3d::RS_TEXTUREPERSPECTIVE, 1},
        {d3d::RS_TEXTUREMAG, d3d::FILTER_LINEAR},
        {d3d::RS_TEXTUREMIN, d3d::FILTER_LINEAR},
        {d3d::RS_TEXTUREMAPBLEND, d.sGD3DDeviceInfo[10] ? d3d::TBLEND_MODULATEALPHA : d3d::TBLEND_MODULATE},
        {d3d::RS_TEXTUREADDRESS, d3d::ADDRESS_CLAMP},
        {d3d::RS_SHADEMODE, d3d::SHADE_GOURAUD},
        {d3d::RS_FILLMODE, d3d::FILL_SOLID},
        {d3d::RS_DITHERENABLE, 0},
        {d3d::RS_SPECULARENABLE, 0},
        {d3d::RS_ANTIALIAS, 0},
        {d3d::RS_FOGENABLE, 0},
        {d3d::RS_FOGCOLOR, 0x00010101},
        {d3d::RS_FOGTABLEMODE, d3d::FOG_LINEAR},
        {d3d::RS_FOGTABLESTART, 0},
        {d3d::RS_FOGTABLEEND, 1},
    };
    for (const auto& s : states)
        d3d::setrenderstate(dev, s.state, s.value);
    d3d::endscene(dev);
}

// ---- textures ---------------------------------------------------------------------------------

int bitcount(uint32_t v)
{
    return __builtin_popcount(v);
}

// Called for each format the device offers; returning false when the table is full ends the
// enumeration.
bool D3D_texformat(const d3d::SurfaceDesc& desc, void*)
{
    Driver& d = drv;
    if (d.nGnumTextureFormats >= 32)
        return false;
    TextureFormat& f = d.aGTextureFormat[d.nGnumTextureFormats];
    f = TextureFormat{};
    f.desc = desc;
    const d3d::PixelFormat& p = desc.format;
    // The palette flags are tested first, so a format that carries the RGB flag as well is still
    // filed by its palette size.
    if (p.flags & d3d::PF_PALETTE8) {
        f.palettised = 1;
        f.palettebits = 8;
    } else if (p.flags & d3d::PF_PALETTE4) {
        f.palettised = 1;
        f.palettebits = 4;
    } else if (p.flags & d3d::PF_RGB) {
        f.red = bitcount(p.rmask);
        f.green = bitcount(p.gmask);
        f.blue = bitcount(p.bmask);
        f.alpha = (p.flags & d3d::PF_ALPHAPIXELS) ? bitcount(p.amask) : 0;
    }
    d.nGnumTextureFormats++;
    return true;
}

// Returns the first match in the order of enumeration, or -1.
int D3D_gettextureformatmode(int palettebits, int red, int green, int blue, int alpha)
{
    Driver& d = drv;
    for (int i = 0; i < d.nGnumTextureFormats; i++) {
        const TextureFormat& f = d.aGTextureFormat[i];
        // For a palettised format the index size alone decides; the channel counts matter only
        // when palettebits is 0.
        if (palettebits && f.palettebits == palettebits)
            return i;
        if (f.palettebits == palettebits && f.red == red && f.green == green && f.blue == blue && f.alpha == alpha)
            return i;
    }
    return -1;
}

void D3D_enumtextureformats()
{
    Driver& d = drv;
    d.nGnumTextureFormats = 0;
    d3d::enumtextureformats(d.pGD3DDevice2, D3D_texformat, nullptr);
    // The columns are palette bits, red, green, blue and alpha, and the row number is the host's
    // format code. Row 0 is a filler that the loop skips.
    const int wanted[8][5] = {{0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {8, 0, 0, 0, 0}, {0, 5, 5, 5, 1},
                              {0, 5, 6, 5, 0}, {0, 8, 8, 8, 0}, {0, 8, 8, 8, 8}, {0, 4, 4, 4, 4}};
    // Codes not looked up below, 0 and 8 to 10, keep -1, and KORVEN_talloc refuses them.
    for (int i = 0; i < 11; i++)
        d.nGtexturemodeconversion[i] = -1;
    std::memset(d.texturetypes, 0, sizeof d.texturetypes);
    for (int code = 1; code <= 7; code++) {
        const int* w = wanted[code];
        const int found = D3D_gettextureformatmode(w[0], w[1], w[2], w[3], w[4]);
        d.nGtexturemodeconversion[code] = found;
        d.texturetypes[code] = found >= 0 ? 1 : 0;
    }
    // Without 5-5-5 and one alpha bit, plain 5-5-5 is taken for the same code. The host sees the
    // difference as 5 instead of 1 in its table.
    if (d.nGtexturemodeconversion[3] < 0) {
        const int found = D3D_gettextureformatmode(0, 5, 5, 5, 0);
        d.nGtexturemodeconversion[3] = found;
        d.texturetypes[3] = found >= 0 ? 5 : 0;
    }
    // The table ends after entry 9.
    d.texturetypes[10] = 0xFFFFFFFFu;
}

// Frees what the record holds but not the record itself. It copes with a half-built texture, since
// whatever was not made is still null.
void releasetexture(D3DTextureRecord* t)
{
    if (t->palette)
        d3d::release(t->palette);
    if (t->systemsurface)
        d3d::release(t->systemsurface);
    if (t->videosurface)
        d3d::release(t->videosurface);
    t->palette = nullptr;
    t->systemsurface = t->videosurface = nullptr;
}

// Builds the system copy, the drawn copy and the palette if the format has one, each step
// depending on the one before. On failure the pieces already made are released, and the caller
// deletes the record.
bool D3D_allocatetexturesurfaces(D3DTextureRecord* t)
{
    Driver& d = drv;
    const TextureFormat& f = d.aGTextureFormat[t->deviceformat];
    d3d::SurfaceDesc desc = f.desc;
    desc.width = t->width;
    desc.height = t->height;
    desc.caps = d3d::CAP_TEXTURE | d3d::CAP_SYSTEMMEMORY | d3d::CAP_MIPMAP | d3d::CAP_COMPLEX;
    bool ok = d3d::createsurface(d.d3dddraw, desc, &t->systemsurface) == 0;
    if (ok)
        d3d::describe(t->systemsurface, t->desc);
    if (ok) {
        // With allocate-on-load the drawn surface gets its memory at the loadtexture call below,
        // which is why its memory kind is read after that.
        desc.caps = d3d::CAP_TEXTURE | d3d::CAP_MIPMAP | d3d::CAP_COMPLEX | d3d::CAP_ALLOCONLOAD |
                    (d.sGD3DDeviceInfo[0] ? d3d::CAP_VIDEOMEMORY : d3d::CAP_SYSTEMMEMORY);
        ok = d3d::createsurface(d.d3dddraw, desc, &t->videosurface) == 0;
    }
    // The palette is attached to the drawn surface. KORVEN_tupdate later sends it paletteentries
    // colours.
    if (ok && (f.desc.format.flags & (d3d::PF_PALETTE8 | d3d::PF_PALETTE4))) {
        const int bits = (f.desc.format.flags & d3d::PF_PALETTE8) ? 8 : 4;
        d3d::Result r = 0;
        t->palette = d3d::createpalette(d.d3dddraw, bits, &r);
        ok = t->palette && d3d::attachpalette(t->videosurface, t->palette) == 0;
        t->paletteentries = bits == 8 ? 256 : 16;
    }
    if (ok)
        ok = d3d::loadtexture(t->videosurface, t->systemsurface) == 0;
    if (ok) {
        d3d::SurfaceDesc got{};
        d3d::describe(t->videosurface, got);
        t->memorykind = (got.caps & d3d::CAP_LOCALVIDMEM) ? 1 : (got.caps & d3d::CAP_NONLOCALVIDMEM) ? 2 :
                        (got.caps & d3d::CAP_SYSTEMMEMORY) ? 2 : 0;
        ok = d3d::texturehandle(t->videosurface, d.pGD3DDevice2, &t->handle) == 0;
    }
    if (!ok)
        releasetexture(t);
    return ok;
}

// ---- the device ------------------------------------------------------------------------------

bool D3D_createdevice()
{
    Driver& d = drv;
    d3d::DeviceType type;
    // -1 and 3 both mean hardware. An unknown type ends the run.
    switch (d.nGDeviceType) {
    case -1:
    case 3: type = d3d::DEVICE_HARDWARE; break;
    case 0: type = d3d::DEVICE_RAMP; break;
    case 1: type = d3d::DEVICE_RGB; break;
    case 2: type = d3d::DEVICE_MMX; break;
    default: D3D_abortmessage("D3D device type not recognised\n"); return false;
    }
    // A nonzero result is a failure. The device draws into the back buffer, so D3D_setdisplay must
    // have made slot 2 first.
    if (d3d::createdevice(d.pGD3DObject2, type, d.d3dsurface[2], &d.pGD3DDevice2)) {
        D3D_abortmessage("D3DINIT D3D_createD3D() IDirect3D2_CreateDevice failed .\n");
        return false;
    }
    return true;
}

// Picks the largest depth on offer: a mask with 16 and 24 gives 24, an empty one gives 0.
uint32_t deepest(uint32_t depths)
{
    return (depths & d3d::DEPTH_32) ? 32 : (depths & d3d::DEPTH_24) ? 24 : (depths & d3d::DEPTH_16) ? 16
           : (depths & d3d::DEPTH_8) ? 8 : 0;
}

void filldeviceinfo()
{
    Driver& d = drv;
    uint32_t* info = d.sGD3DDeviceInfo;
    // A colour model in the hardware description decides this, not the device type that was asked
    // for.
    const bool hardware = d.ddGHWDeviceCaps.colourmodel != 0;
    const d3d::DeviceDesc& c = hardware ? d.ddGHWDeviceCaps : d.ddGHELDeviceCaps;
    // Slot 5 was set by D3D_setdisplay before the device existed and has to survive the clearing.
    const uint32_t keep5 = info[5];
    std::memset(info, 0, sizeof d.sGD3DDeviceInfo);
    info[5] = keep5;
    info[0] = hardware ? 1 : 0;
    info[1] = deepest(c.zdepths);
    info[2] = c.renderdepths;
    info[6] = (c.texturecaps & d3d::TEXCAP_PERSPECTIVE) ? 1 : 0;
    // On a software device slots 7 to 13 stay 0.
    if (!hardware)
        return;
    info[7] = (c.shadecaps & (d3d::SHADE_ALPHAFLATBLEND | d3d::SHADE_ALPHAGOURAUDBLEND)) ? 1 : 0;
    info[8] = (c.shadecaps & d3d::SHADE_ALPHAGOURAUDBLEND) ? 1 : 0;
    info[9] = (c.texturecaps & d3d::TEXCAP_ALPHA) ? 1 : 0;
    info[10] = (c.tblendcaps & d3d::TBLENDCAP_MODULATEALPHA) ? 1 : 0;
    info[12] = (c.shadecaps & d3d::SHADE_COLORGOURAUD) ? 1 : 0;
    info[13] = (c.shadecaps & d3d::SHADE_SPECULARGOURAUD) ? 1 : 0;
    // Comes after slot 12 because it needs it: additive blending is reported only together with
    // Gouraud colour shading.
    info[11] = (c.srcblendcaps & d3d::BLENDCAP_SRCALPHA) && (c.destblendcaps & d3d::BLENDCAP_ONE) && info[12] ? 1 : 0;
}

// Returns false if there is no usable depth surface. That is not fatal: slot 4 then stays 0, and
// D3D_clearbackbuffer leaves depth out.
bool D3D_createzbuffer(int width, int height)
{
    Driver& d = drv;
    const uint32_t depth = d.sGD3DDeviceInfo[1];
    if (!depth) {
        std::printf("zbuffer depth = 0\n");
        return false;
    }
    d3d::SurfaceDesc desc{};
    desc.caps = d3d::CAP_ZBUFFER | (d.sGD3DDeviceInfo[0] ? d3d::CAP_VIDEOMEMORY : d3d::CAP_SYSTEMMEMORY);
    desc.width = width;
    desc.height = height;
    desc.format.bits = depth;
    d3d::Result r = d3d::createsurface(d.d3dddraw, desc, &d.pGZBuffer);
    if (r) {
        if (outofmemory(r))
            std::printf("There was not enough video memory to create the Z-buffer surface.\nPlease restart the "
                        "program and try another fullscreen mode with less resolution or lower bit depth.\n");
        else
            std::printf("CreateSurface for Z-buffer failed %d.\n", static_cast<int>(r));
        return false;
    }
    r = d3d::attachzbuffer(d.d3dsurface[2], d.pGZBuffer);
    if (r) {
        std::printf("AddAttachedBuffer failed for Z-Buffer %d.\n", static_cast<int>(r));
        d3d::release(d.pGZBuffer);
        d.pGZBuffer = nullptr;
        return false;
    }
    d3d::SurfaceDesc got{};
    d3d::describe(d.pGZBuffer, got);
    d.sGD3DDeviceInfo[3] = (got.caps & d3d::CAP_VIDEOMEMORY) ? 1 : 0;
    // A hardware device gets its depth surface in video memory or does without one.
    if (d.sGD3DDeviceInfo[0] && !d.sGD3DDeviceInfo[3]) {
        std::printf("Could not fit the Z-buffer in video memory for this hardware device.\n");
        d3d::release(d.pGZBuffer);
        d.pGZBuffer = nullptr;
        return false;
    }
    return true;
}

// Makes a first device to learn its capabilities, picks the depth surface from them, then makes
// the lasting device with its viewport, background and default states. The back buffer must
// already exist.
void D3D_createD3D()
{
    Driver& d = drv;
    d3d::Result r = 0;
    d.pGD3DObject2 = d3d::direct3dof(d.d3dddraw, &r);
    if (!d.pGD3DObject2) {
        D3D_abortmessage("D3DINIT D3D_createD3D() Creation of IDirect3D2 failed.\nCheck DX5 installed.\n");
        return;
    }
    if (!D3D_createdevice())
        return;
    // The depth surface below needs these: its bit depth and memory type come from the slots that
    // filldeviceinfo derives.
    d3d::getcaps(d.pGD3DDevice2, d.ddGHWDeviceCaps, d.ddGHELDeviceCaps);
    filldeviceinfo();
    if (D3D_createzbuffer(d.nGD3DWidth, d.nGD3DHeight))
        d.sGD3DDeviceInfo[4] = 1;
    // The device is made again so that it sees its depth surface.
    d3d::release(d.pGD3DDevice2);
    d.pGD3DDevice2 = nullptr;
    if (!D3D_createdevice())
        return;
    // Asked of the second device, the one that stays and will use the textures.
    D3D_enumtextureformats();
    d.pGD3DViewport2 = d3d::createviewport(d.pGD3DObject2, &r);
    d3d::addviewport(d.pGD3DDevice2, d.pGD3DViewport2);
    d3d::setviewport(d.pGD3DViewport2, 0, 0, d.nGD3DWidth, d.nGD3DHeight);
    d.pGBmat2 = d3d::creatematerial(d.pGD3DObject2, &r);
    const float black[4] = {};
    d3d::setmaterial(d.pGBmat2, black);
    d3d::setbackground(d.pGD3DViewport2, d.pGBmat2);
    D3D_setdefaultrenderstates();
    // A right edge of 0 stands for the whole back buffer, so a new mode starts with no clear
    // rectangle.
    d.nGWinX = d.nGWinY = d.nGWinW = d.nGWinH = 0;
    d.devicecreated = true;
}

void D3D_killD3D()
{
    Driver& d = drv;
    if (!d.devicecreated)
        return;
    // The scene has to be closed while the device still exists.
    if (sceneopen()) {
        D3D_endrender();
        KORVEN_sync(0);
        KORVEN_idle();
    }
    // Textures go before the device that gave out their handles; after that each object is
    // released before the ones it was made from.
    KORVEN_treset();
    if (d.pGZBuffer)
        d3d::release(d.pGZBuffer);
    d.pGZBuffer = nullptr;
    d3d::release(d.pGBmat2);
    d.pGBmat2 = nullptr;
    d3d::release(d.pGD3DViewport2);
    d.pGD3DViewport2 = nullptr;
    d3d::release(d.pGD3DDevice2);
    d.pGD3DDevice2 = nullptr;
    d3d::release(d.pGD3DObject2);
    d.pGD3DObject2 = nullptr;
    d.devicecreated = false;
}

int32_t D3D_clearbackbuffer(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    Driver& d = drv;
    if (!d.pGD3DViewport2)
        return 0;
    uint32_t flags = d3d::CLEAR_TARGET;
    if (d.sGD3DDeviceInfo[4])
        flags |= d3d::CLEAR_ZBUFFER;
    // The rectangle is given by two corners. x1 == 0 selects the whole buffer and ignores the
    // other three values.
    const d3d::Rect rect = x1 == 0 ? d3d::Rect{0, 0, d.nGD3DWidth, d.nGD3DHeight} : d3d::Rect{x0, y0, x1, y1};
    return d3d::clear(d.pGD3DViewport2, 1, &rect, flags) == 0;
}

int32_t D3D_showbackbuffer()
{
    Driver& d = drv;
    d3d::Surface* front = d.d3dsurface[1];
    d3d::Surface* back = d.d3dsurface[2];
    if (!front || !back)
        return 0;
    d3d::Result r;
    if (!d.d3ddesktopmode) {
        // A flip exchanges the memory behind the surfaces, so slots 1 and 2 remain valid pointers
        // to front and back.
        r = d3d::flip(front);
    } else {
        d3d::Rect client;
        // The front surface of a window covers the desktop, so the picture is copied into the
        // window's client area and stretched if the sizes differ.
        d3d::clientrect(d.d3dddraw, client);
        const d3d::Rect source{0, 0, d.nGD3DWidth, d.nGD3DHeight};
        r = d3d::blt(front, &client, back, &source);
    }
    // Restoring brings back the memory but not the picture. The buffer is cleared, this frame is
    // dropped, and the call still counts as success.
    if (r == d3d::ERR_SURFACELOST) {
        d3d::restore(front);
        d3d::restore(back);
        const int32_t x = d.nGWinX, y = d.nGWinY, w = d.nGWinW, h = d.nGWinH;
        D3D_clearbackbuffer(0, 0, 0, 0);
        d.nGWinX = x, d.nGWinY = y, d.nGWinW = w, d.nGWinH = h;
        return 1;
    }
    if (r) {
        if (!d.d3ddesktopmode)
            std::printf("Flipping complex display surface failed. %8x \n ", r);
        else
            std::printf("showbackbuffer - error %d %8x\n", static_cast<int>(r), r);
        return 0;
    }
    return 1;
}

int bytesoflock()
{
    return drv.lockinfo.format == DRIVERFORMAT_ARGB32 ? 4 : drv.lockinfo.format == DRIVERFORMAT_RGB24 ? 3 : 2;
}

}  // namespace

// ---- the driver's entry points ------------------------------------------------------------------

extern "C" __attribute__((visibility("default"))) int DllMain()
{
    return 1;
}

KORVEN_API const DriverAbout* KORVEN_about()
{
    Driver& d = drv;
    DriverAbout& a = d.about;
    // The structure lives in drv, so the pointer returned stays valid; a second call refills the
    // same one.
    a = DriverAbout{};
    a.signature = 0x44334435;
    a.size = 128;
    a.version = KORVEN_VERSION;
    a.caps = 0x0F;
    a.texturewidthmin = 8;
    a.texturewidthmax = 256;
    a.texturewidthmultiple = 1;
    a.textureheightmin = 8;
    a.textureheightmax = 256;
    a.textureheightmultiple = 1;
    a.clipalign = 0;
    a.numtexturetypes = 9;
    a.texturetypes = d.texturetypes;
    a.numcluttypes = 4;
    a.cluttypes = CLUTTYPES;
    a.numdisplaymodes = 0;
    a.displaymodes = d.d3ddisplaymodes;
    std::snprintf(a.name, sizeof a.name, "%s", "Direct3D");
    // Must come last: choosing a card enumerates its modes and writes numdisplaymodes into this
    // same structure, which the reset above would wipe.
    D3D_initcard();
    return &a;
}

// Rates the driver by making a display object on the default card and asking it for Direct3D: 80
// if that works, otherwise 0. Both objects are released again, and the driver's state is not
// changed.
KORVEN_API int32_t KORVEN_is()
{
    d3d::Result r = 0;
    d3d::DirectDraw* dd = d3d::createdirectdraw(nullptr, &r);
    if (!dd)
        return drv.d3dddraw ? 80 : 0;   // the one object exists: the card works
    d3d::Direct3D* d3 = d3d::direct3dof(dd, &r);
    const int32_t rating = d3 ? 80 : 0;
    d3d::release(d3);
    d3d::release(dd);
    return rating;
}

namespace {
bool cardfound(const uint8_t* identifier, const char*, void*)
{
    Driver& d = drv;
    // Cards past the fourth are counted, but their identifiers are not kept.
    if (d.nGNumCards < 4) {
        d.guidgiven[d.nGNumCards] = identifier != nullptr;
        if (identifier)
            std::memcpy(d.D3Dguids[d.nGNumCards], identifier, 16);
        if (d.nGNumCards == 0 && identifier)
            d.pCurrD3DCardGUID = d.D3Dguids[0];
    }
    d.nGNumCards++;
    return true;
}
}  // namespace

// Returns the number of cards. KORVEN_selectdisplay checks against this count, so without this
// call every number becomes card 0.
KORVEN_API int32_t KORVEN_init()
{
    Driver& d = drv;
    d.nGNumCards = 0;
    d.pCurrD3DCardGUID = nullptr;
    d3d::enumcards(cardfound, nullptr);
    return d.nGNumCards;
}

KORVEN_API int32_t KORVEN_selectdisplay(int32_t n)
{
    Driver& d = drv;
    d.pCurrD3DCardGUID = nullptr;
    // An existing display is taken down first. KORVEN_restore resets nGCurrentCard to -1, so the
    // new number has to be stored after it.
    if (d.d3dddraw)
        KORVEN_restore();
    if (n < 0 || n >= d.nGNumCards)
        n = 0;
    d.nGCurrentCard = n;
    // A card enumerated without an identifier is the default one.
    d.pCurrD3DCardGUID = n < 4 && d.guidgiven[n] ? d.D3Dguids[n] : nullptr;
    D3D_initddrawmessagehandlers();
    int32_t type = 3;
    if (const char* v = os::getenvironment("KORVEN_D3DDEVICETYPE"))
        type = std::atoi(v);
    // Replaces a device type the host set earlier, so the host must set its own choice after
    // picking a card. It takes effect when the next device is made.
    KORVEN_setstate(DRIVERSTATE_DEVICETYPE, type);
    return 1;
}

KORVEN_API int32_t KORVEN_restore()
{
    Driver& d = drv;
    // The lock is dropped before the surface under it is released.
    if (d.userlock)
        KORVEN_unlockwindow(nullptr);
    D3D_killD3D();
    d.nGDisplayMode = -1;
    // Makes the next KORVEN_about or KORVEN_setvideomode choose a card anew through D3D_initcard.
    d.nGCurrentCard = -1;
    return D3D_killddraw() == 0 ? 1 : 0;
}

KORVEN_API int32_t KORVEN_setvideomode(int32_t mode, int32_t colourbuffers, int32_t)
{
    Driver& d = drv;
    // Render states set since the last flip also leave a scene open, so the host must flush or
    // flip before it changes mode.
    if (d.bGIn3DScene)
        D3D_abortmessage("D3D Setting videomode in 3d scene !!!!\n");
    // Picks a card again if KORVEN_restore has dropped it.
    D3D_initcard();
    if (!d.d3dddraw)
        return 0;
    onwindow(d.moderequest, DRIVERMSG_SETMODE, static_cast<uintptr_t>(mode), colourbuffers,
             handlerof<&Driver::moderequest, D3D_setdisplay>, D3D_setdisplay);
    if (d.d3dstatus)
        D3D_abortmessage("D3D_setdisplay - error\n");
    d3d::SurfaceDesc desc{};
    d3d::describe(d.d3dsurface[1], desc);
    return d.d3dstatus == 0 ? 1 : 0;
}

// Chooses the surface for later locks and copies: 1 is the front, 2 the back buffer. An empty slot
// or a number outside 0 to 7 gives 0, and KORVEN_lockwindow then returns null. Drawing still goes
// to the back buffer.
KORVEN_API int32_t KORVEN_window(int32_t n)
{
    Driver& d = drv;
    d.d3dcurrentwindow = n >= 0 && n < 8 ? d.d3dsurface[n] : nullptr;
    return d.d3dcurrentwindow ? 1 : 0;
}

// Sets the rectangle that KORVEN_clearwindow clears. Triangles, lines and points are not cut to
// it.
KORVEN_API int32_t KORVEN_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    Driver& d = drv;
    d.nGWinX = x0;
    d.nGWinY = y0;
    d.nGWinW = x1;
    d.nGWinH = y1;
    return 1;
}

KORVEN_API void KORVEN_clearwindow()
{
    Driver& d = drv;
    D3D_clearbackbuffer(d.nGWinX, d.nGWinY, d.nGWinW, d.nGWinH);
}

// Ends the scene, which also unbinds the texture and resets the depth bias.
KORVEN_API void KORVEN_flushwindow()
{
    if (sceneopen())
        D3D_endrender();
}

KORVEN_API void KORVEN_idle() {}

KORVEN_API int32_t KORVEN_sync(int32_t)
{
    return 0;
}

KORVEN_API void KORVEN_pageflip()
{
    Driver& d = drv;
    // Triangles still in the cache belong to this frame and would otherwise turn up in the next
    // one.
    if (sceneopen())
        D3D_endrender();
    if (d.userlock)
        D3D_abortmessage("D3D pageflip called in while locked\n");
    D3D_showbackbuffer();
}

KORVEN_API DriverLockInfo* KORVEN_lockwindow()
{
    Driver& d = drv;
    d3d::Rect client{0, 0, 0, 0};
    if (d.d3ddesktopmode)
        d3d::clientrect(d.d3dddraw, client);
    if (d.userlock)
        D3D_abortmessage("D3D lock called while locked\n");
    // Brings waiting triangles onto the surface before the host touches its pixels.
    if (sceneopen())
        D3D_endrender();
    if (!d.d3dcurrentwindow)
        return nullptr;
    // The host's display lock is paired: it is given back below if the surface can't be locked,
    // and otherwise by KORVEN_unlockwindow.
    if (d.host.displaylock)
        d.host.displaylock(1);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (d3d::lock(d.d3dcurrentwindow, &bits, &pitch)) {
        if (d.host.displaylock)
            d.host.displaylock(0);
        return nullptr;
    }
    d.lockedsurface = d.d3dcurrentwindow;
    d3d::SurfaceDesc desc{};
    d3d::describe(d.d3dcurrentwindow, desc);
    const int bytes = static_cast<int>((desc.format.bits + 7) / 8);
    // Only the green mask is looked at: six bits in the middle mean 5-6-5, anything else is taken
    // as 5-5-5.
    if (desc.format.bits == 16)
        d.lockinfo.format = desc.format.gmask == 0x7E0 ? DRIVERFORMAT_565 : DRIVERFORMAT_555;
    else if (desc.format.bits == 32)
        d.lockinfo.format = DRIVERFORMAT_ARGB32;
    d.lockinfo.base = bits;
    // A window's front surface is the whole desktop, so the base moves to the client area. With
    // the client at left 100 and top 50, a pitch of 1600 and 2 bytes a pixel, it moves by 50 *
    // 1600 + 200 = 80200 bytes.
    if (d.d3ddesktopmode && d.d3dcurrentwindow == d.d3dsurface[1])
        d.lockinfo.base += static_cast<intptr_t>(client.top) * pitch + static_cast<intptr_t>(client.left) * bytes;
    d.lockinfo.stride = pitch;
    d.userlock = true;
    // There is one such structure, so its contents hold until the next lock.
    return &d.lockinfo;
}

// Releases whatever is locked and ignores its argument. With nothing locked it does nothing and
// still returns 1.
KORVEN_API int32_t KORVEN_unlockwindow(DriverLockInfo*)
{
    Driver& d = drv;
    if (d.userlock && d.lockedsurface) {
        d3d::unlock(d.lockedsurface);
        d.lockedsurface = nullptr;
        d.userlock = false;
        if (d.host.displaylock)
            d.host.displaylock(0);
    }
    return 1;
}

namespace {
// Copies a rectangle between the current surface and packed rows; the part
// outside the surface is left alone.
int32_t copyrect(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* pixels, bool write)
{
    Driver& d = drv;
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    DriverLockInfo* lock = KORVEN_lockwindow();
    if (!lock)
        return 0;
    d3d::SurfaceDesc desc{};
    d3d::describe(d.lockedsurface, desc);
    const int bytes = bytesoflock();
    // The packed side has no padding between rows, unlike the surface with its stride.
    const int64_t rowbytes = int64_t{width} * bytes;
    const int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    // The sum is made in 64 bits so that a large x and width can't overflow. The result is at
    // least x0, so a rectangle wholly to the right copies 0 bytes instead of a negative number.
    const int32_t x1 = std::min<int64_t>(int64_t{x} + width, desc.width) > x0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width, desc.width)) : x0;
    const int32_t y1 = std::min<int64_t>(int64_t{y} + height, desc.height) > y0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height, desc.height)) : y0;
    for (int32_t row = y0; row < y1; row++) {
        uint8_t* surface = lock->base + static_cast<intptr_t>(row) * lock->stride + static_cast<intptr_t>(x0) * bytes;
        // The packed position is counted from the unclipped corner. With x = -3 and width 10, x0
        // is 0 and x1 is 7: seven pixels are copied, starting three pixels into the packed row.
        uint8_t* packed = pixels + (row - y) * rowbytes + int64_t{x0 - x} * bytes;
        const size_t n = static_cast<size_t>(x1 - x0) * bytes;
        if (write)
            std::memcpy(surface, packed, n);
        else
            std::memcpy(packed, surface, n);
    }
    KORVEN_unlockwindow(lock);
    return 1;
}
}  // namespace

KORVEN_API int32_t KORVEN_readrect(int32_t x, int32_t y, int32_t width, int32_t height, void* pixels)
{
    return copyrect(x, y, width, height, static_cast<uint8_t*>(pixels), false);
}

KORVEN_API int32_t KORVEN_writerect(int32_t x, int32_t y, int32_t width, int32_t height, void* pixels)
{
    return copyrect(x, y, width, height, static_cast<uint8_t*>(pixels), true);
}

// ---- textures --------------------------------------------------------------------------------

KORVEN_API TextureHandle KORVEN_talloc(int32_t width, int32_t height, int32_t code, int32_t flags, int32_t)
{
    Driver& d = drv;
    // The range test has to come first, as code indexes the table. An unsupported code or a
    // missing device ends the run, unlike a shortage of memory, which returns 0.
    if (code < 0 || code > 10 || d.nGtexturemodeconversion[code] == -1 || !d.devicecreated) {
        D3D_abortmessage("D3D_talloc Tried to allocate an unsupported texture format\n");
        return 0;
    }
    if (d.nGTextureRamFull)
        return 0;
    auto* t = new (std::nothrow) D3DTextureRecord{};
    if (!t) {
        D3D_abortmessage("D3D texture allocation ran out of memory\n");
        return 0;
    }
    t->width = width;
    t->height = height;
    t->bytesperpixel = BYTESPERPIXEL[code];
    t->deviceformat = d.nGtexturemodeconversion[code];
    t->formatcode = code;
    t->flags = flags;
    // These two formats have alpha bits, which keeps such a texture from becoming
    // tpGFirstNonTransTexture.
    t->transparent = code == DRIVERFORMAT_1555 || code == DRIVERFORMAT_4444 ? 1 : 0;
    // A size of 0 or less is treated like a failed allocation, and both set the full flag.
    if (width <= 0 || height <= 0 || !D3D_allocatetexturesurfaces(t)) {
        delete t;
        d.nGTextureRamFull = true;
        return 0;
    }
    // Linked only after its surfaces exist, so the list holds complete textures.
    t->next = d.d3dprev;
    d.d3dprev = t;
    if (!d.tpGFirstNonTransTexture && !t->transparent)
        d.tpGFirstNonTransTexture = t;
    return reinterpret_cast<TextureHandle>(t);
}

KORVEN_API TextureHandle KORVEN_tupdate(TextureHandle texture, const void* pixels, const void* palette)
{
    Driver& d = drv;
    auto* t = reinterpret_cast<D3DTextureRecord*>(texture);
    if (!t)
        return 0;
    if (pixels) {
        // The system texture reads the host's pixels where they are.
        d3d::Result r = d3d::setsurfacememory(t->systemsurface, static_cast<uint8_t*>(const_cast<void*>(pixels)));
        if (r) {
            std::printf("error on set text sys surface  %8x \n", r);
            return 0;
        }
        // Triangles already cached must be drawn with the old picture, so they go out before the
        // load, and the device's batch is flushed on both sides of it.
        if (d.bGIn3DScene) {
            D3D_checkflushtricache();
            d3d::setrenderstate(d.pGD3DDevice2, d3d::RS_FLUSHBATCH, 1);
            r = d3d::loadtexture(t->videosurface, t->systemsurface);
            d3d::setrenderstate(d.pGD3DDevice2, d3d::RS_FLUSHBATCH, 1);
        } else {
            r = d3d::loadtexture(t->videosurface, t->systemsurface);
        }
        if (r)
            return 0;
        // The record keeps the handle, and D3D_changetexture takes it from there.
        d3d::texturehandle(t->videosurface, d.pGD3DDevice2, &t->handle);
    }
    if (palette && t->flags && t->palette) {
        const auto* host = static_cast<const uint32_t*>(palette);
        uint8_t entries[256 * 4];
        // Host colours hold red, green and blue from bit 23 down, while the entries are bytes in
        // that order: 0x00102030 becomes 0x10, 0x20, 0x30, 0. 256 colours are read even for a
        // 16-entry palette, so the host must supply that many.
        for (int i = 0; i < 256; i++) {
            entries[4 * i] = static_cast<uint8_t>(host[i] >> 16);
            entries[4 * i + 1] = static_cast<uint8_t>(host[i] >> 8);
            entries[4 * i + 2] = static_cast<uint8_t>(host[i]);
            entries[4 * i + 3] = 0;
        }
        if (d3d::setentries(t->palette, 0, t->paletteentries, entries) || d3d::palettechanged(t->videosurface))
            return 0;
    }
    return texture;
}

// Frees every texture at once; there is no call to free a single one. Handles given out before are
// invalid afterwards, because they are the addresses of the deleted records.
KORVEN_API int32_t KORVEN_treset()
{
    Driver& d = drv;
    // Cached triangles may still use these textures, so they are drawn first.
    if (sceneopen()) {
        KORVEN_flushwindow();
        KORVEN_sync(0);
        KORVEN_idle();
    }
    while (d.d3dprev) {
        D3DTextureRecord* next = d.d3dprev->next;
        releasetexture(d.d3dprev);
        delete d.d3dprev;
        d.d3dprev = next;
    }
    d.tpGFirstNonTransTexture = nullptr;
    d.nGTextureRamFull = false;
    return 1;
}

KORVEN_API int32_t KORVEN_settexture(TextureHandle texture)
{
    Driver& d = drv;
    // Without a device there is nothing to bind, and the call still succeeds.
    if (!d.pGD3DDevice2)
        return 1;
    if (texture) {
        D3D_changetexture(reinterpret_cast<const D3DTextureRecord*>(texture));
    } else {
        // For no texture, the first opaque one is bound and then cleared. If there is none, the
        // pointer is null and both calls bind handle 0.
        D3D_changetexture(d.tpGFirstNonTransTexture);
        D3D_changetexture(nullptr);
    }
    return 1;
}

// ---- state keys --------------------------------------------------------------------------------

KORVEN_API int32_t KORVEN_setstate(int32_t key, intptr_t value)
{
    // The first switch holds the keys that need no device, the second those that may change render
    // states. 0 means an unknown key or a refused value; many keys return 1 without a device even
    // though nothing is kept.
    Driver& d = drv;
    const auto v = static_cast<int32_t>(value);
    // Keys that only keep a value work without a device.
    switch (key) {
    case 0: return 1;
    // The cooperative level is worked out from this when a card is selected, and the surfaces when
    // a mode is set, so it has to be set before both.
    case DRIVERSTATE_WINDOWED: d.d3ddesktopmode = v; return 1;
    case DRIVERSTATE_HOSTSERVICES:
        // The table is copied, so the host's own may go away. A value of 0 removes the services.
        d.host = value ? *reinterpret_cast<const HostServiceTable*>(value) : HostServiceTable{};
        return 1;
    case DRIVERSTATE_DEVICETYPE: d.nGDeviceType = v; return 1;
    case DRIVERSTATE_DEBUGLEVEL: d.nGD3DDebugLevel = v; return 1;
    case DRIVERSTATE_DEVICEINFO: {
        if (!value)
            return 0;
        auto* out = reinterpret_cast<uint32_t*>(value);
        // Slots 3 to 5 are not passed on and keep what the caller had there. The array must have
        // room for 14 values.
        for (int i : {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13})
            out[i] = d.sGD3DDeviceInfo[i];
        return static_cast<int32_t>(value);
    }
    // Accepted so that the host sees success, but without effect in this driver.
    case DRIVERSTATE_DITHER: case DRIVERSTATE_SHADE: case DRIVERSTATE_TRANSPARENCY: case DRIVERSTATE_MIPMAP:
    case DRIVERSTATE_CHROMACOLOUR: case DRIVERSTATE_LINEWIDTH: case DRIVERSTATE_FLATFANS:
    case DRIVERSTATE_FOGZNEAR: case DRIVERSTATE_FOGZFAR: case DRIVERSTATE_FOGTABLEPTR:
        return 1;
    default: break;
    }
    const bool device = d.pGD3DDevice2 != nullptr;
    switch (key) {
    case DRIVERSTATE_TEXTURE:
        KORVEN_settexture(static_cast<TextureHandle>(value));
        return 1;
    case DRIVERSTATE_CULL: {
        const uint32_t modes[3] = {d3d::CULL_NONE, d3d::CULL_CCW, d3d::CULL_CW};
        if (v < 0 || v > 2)
            return 0;
        if (device)
            D3D_renderstate(d3d::RS_CULLMODE, modes[v]);
        return 1;
    }
    case DRIVERSTATE_BACKGROUNDCOLOUR:
        // The value is packed with red in bits 16 to 23, then green, then blue: 0xFF8000 gives
        // 1.0, about 0.502 and 0.
        D3D_setbackgroundcolour(static_cast<float>(v >> 16 & 255) / 255.0f, static_cast<float>(v >> 8 & 255) / 255.0f,
                                static_cast<float>(v & 255) / 255.0f);
        return 1;
    case DRIVERSTATE_DEPTHBUFFER:
        if (!device)
            return 1;
        if (v) {
            D3D_renderstate(d3d::RS_ZWRITEENABLE, 1);
            D3D_renderstate(d3d::RS_ZENABLE, 1);
            D3D_renderstate(d3d::RS_ZFUNC, d3d::CMP_LESSEQUAL);
        } else {
            D3D_renderstate(d3d::RS_ZWRITEENABLE, 0);
            D3D_renderstate(d3d::RS_ZENABLE, 0);
        }
        return 1;
    case DRIVERSTATE_FILTER:
        if (v != 0 && v != 1)
            return 0;
        if (device) {
            const uint32_t f = v ? d3d::FILTER_LINEAR : d3d::FILTER_NEAREST;
            D3D_renderstate(d3d::RS_TEXTUREMAG, f);
            D3D_renderstate(d3d::RS_TEXTUREMIN, f);
        }
        return 1;
    case DRIVERSTATE_TEXTURECLAMP:
        if (device && (v == 0 || v == 1))
            D3D_renderstate(d3d::RS_TEXTUREADDRESS, v == 0 ? d3d::ADDRESS_CLAMP : d3d::ADDRESS_WRAP);
        return 1;
    case DRIVERSTATE_FOGDENSITY:
        if (device)
            D3D_checkflushtricache();
        return 1;
    case DRIVERSTATE_FOGCOLOUR:
        // Kept even without a device, so that a later fog mode of 2, 4 or 8 can send it.
        d.nGFogColour = static_cast<uint32_t>(value) & 0xFFFFFF;
        if (device)
            D3D_renderstate(d3d::RS_FOGCOLOR, d.nGFogColour);
        return 1;
    case DRIVERSTATE_FOGMODE:
        if (!device)
            return 1;
        if (v == 0 || v == 1) {
            D3D_renderstate(d3d::RS_FOGENABLE, static_cast<uint32_t>(v));
            D3D_renderstate(d3d::RS_FOGTABLEMODE, d3d::FOG_NONE);
        } else if (v == 2 || v == 4 || v == 8) {
            D3D_renderstate(d3d::RS_FOGCOLOR, d.nGFogColour);
        }
        return 1;
    case DRIVERSTATE_ZBIAS: {
        const auto bias = static_cast<float>(v);
        if (bias != d.nGZBias) {
            // Cached vertices already carry depths made with the old bias; they are drawn before
            // the value changes. An unchanged bias costs no flush.
            if (device)
                D3D_checkflushtricache();
            d.nGZBias = bias;
        }
        return 1;
    }
    case DRIVERSTATE_BLENDMODE: {
        if (!device || v < 0 || v > 2)
            return 1;
        // Source and destination factors by mode: 0 is ordinary transparency, 1 adds the source on
        // top, 2 leaves out the source colour and only darkens what is there by its alpha.
        const uint32_t pairs[3][2] = {{d3d::BLEND_SRCALPHAF, d3d::BLEND_INVSRCALPHAF},
                                      {d3d::BLEND_SRCALPHAF, d3d::BLEND_ONEF},
                                      {d3d::BLEND_ZEROF, d3d::BLEND_INVSRCALPHAF}};
        D3D_renderstate(d3d::RS_SRCBLEND, pairs[v][0]);
        D3D_renderstate(d3d::RS_DESTBLEND, pairs[v][1]);
        return 1;
    }
    default:
        return 0;
    }
}

// ---- drawing -----------------------------------------------------------------------------------

KORVEN_API void KORVEN_drawtri(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c)
{
    // Without a device the call does nothing, so the mesh, strip and fan functions built on it
    // need no test of their own.
    if (drv.pGD3DDevice2)
        D3D_rendersingletriangle(a, b, c);
}

KORVEN_API void KORVEN_drawquad(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c,
                                const DriverVertex* d)
{
    if (drv.pGD3DDevice2)
        D3D_rendersinglequad(a, b, c, d);
}

// count is the number of triangles: three indices are read for each, counted in vertices from
// base.
KORVEN_API void KORVEN_drawtrimesh(int32_t count, const DriverVertex* base, const int32_t* indices)
{
    for (int32_t k = 0; k < count; k++, indices += 3)
        KORVEN_drawtri(at(base, indices[0]), at(base, indices[1]), at(base, indices[2]));
}

KORVEN_API void KORVEN_drawquadmesh(int32_t count, const DriverVertex* base, const int32_t* indices)
{
    for (int32_t k = 0; k < count; k++, indices += 4)
        KORVEN_drawquad(at(base, indices[0]), at(base, indices[1]), at(base, indices[2]), at(base, indices[3]));
}

// Strips keep each triangle facing the same way as the first (odd ones swap
// their last two vertices), as the other drivers draw them.
KORVEN_API void KORVEN_drawtristrip(int32_t count, const DriverVertex* first)
{
    // count is again the number of triangles, so count + 2 vertices are read. Triangle 0 uses
    // vertices 0, 1, 2 and triangle 1 uses 1, 3, 2.
    for (int32_t k = 0; k < count; k++) {
        if (k & 1)
            KORVEN_drawtri(first + k, first + k + 2, first + k + 1);
        else
            KORVEN_drawtri(first + k, first + k + 1, first + k + 2);
    }
}

// The triangles share the first vertex, and count + 2 vertices are read.
KORVEN_API void KORVEN_drawtrifan(int32_t count, const DriverVertex* first)
{
    for (int32_t k = 0; k < count; k++)
        KORVEN_drawtri(first, first + k + 1, first + k + 2);
}

KORVEN_API void KORVEN_drawline(const DriverVertex* a, const DriverVertex* b)
{
    if (!drv.pGD3DDevice2)
        return;
    // D3D_renderlinestrip writes depths into its vertices, and the host's are const.
    DriverVertex copies[2] = {*a, *b};
    D3D_renderlinestrip(copies, 2);
}

KORVEN_API void KORVEN_drawlinemesh(int32_t count, const DriverVertex* base, const int32_t* indices)
{
    for (int32_t k = 0; k < count; k++, indices += 2)
        KORVEN_drawline(at(base, indices[0]), at(base, indices[1]));
}

// count lines need count + 1 vertices. Each line is a separate draw call, as lines do not go
// through the cache.
KORVEN_API void KORVEN_drawlinestrip(int32_t count, const DriverVertex* first)
{
    for (int32_t k = 0; k < count; k++)
        KORVEN_drawline(first + k, first + k + 1);
}

// A point is drawn at once, after the waiting triangles, so it keeps its place in the order of
// calls.
KORVEN_API void KORVEN_drawpoint(const DriverVertex* v)
{
    if (drv.pGD3DDevice2)
        D3D_renderpoints(v, 1);
}

KORVEN_API void KORVEN_drawpointmesh(int32_t count, const DriverVertex* base, const int32_t* indices)
{
    for (int32_t k = 0; k < count; k++)
        KORVEN_drawpoint(at(base, indices[k]));
}

KORVEN_API void KORVEN_drawpointstrip(int32_t count, const DriverVertex* first)
{
    for (int32_t k = 0; k < count; k++)
        KORVEN_drawpoint(first + k);
}
