// The display choice made once at start-up: through a rendering driver or in
// software, which driver, its gamma and environment, its modes and initial
// render states; the small queries the renderer asks of that choice; and the
// card's fog.
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"

enum : int32_t {
    DRIVERTYPE_SOFTWARE = 0,
    DRIVERTYPE_3DFX = 1,
    DRIVERTYPE_POWERVR = 2,
    DRIVERTYPE_D3D = 4,
};

// Render-state keys the presentation sends.
enum : int32_t {
    KSTATE_CULL = 2,
    KSTATE_BACKGROUNDCOLOUR = 3,
    KSTATE_DEPTHBUFFER = 4,
    KSTATE_SHADE = 6,
    KSTATE_FILTER = 7,
    KSTATE_LINES = 9,
    KSTATE_TRANSPARENCY = 10,
    KSTATE_TEXTURECLAMP = 13,
    KSTATE_FOGDENSITY = 14,
    KSTATE_FOGCOLOUR = 15,
    KSTATE_FLATFANS = 17,
    KSTATE_FOGMODE = 21,
    KSTATE_GAMMA = 101,
    KSTATE_DEPTHBIAS = 102,
    KSTATE_FOGTABLE = 105,
    KSTATE_COMBINE = 201,
    KSTATE_AROUNDPITCH = 205,
    KSTATE_ALPHAFADE = 206,
};

constexpr int FOGTABLE_SIZE = 64;
constexpr float DEFAULT_CARDGAMMA = 0.9f;

// Set once by initdisplay.
extern int32_t use3dcard;      // 1 when a driver was chosen and opened
extern int32_t drivertype;     // DRIVERTYPE_*
extern int32_t driveropen;
extern const DriverAbout* driverabout;
extern float cardgamma;
extern int32_t atiragepro;

// Chooses and opens the display; returns use3dcard.
int initdisplay();
// On a 3D card blanks all three buffers; nothing in software.
void closedisplay();
void setinitialstates();

int isdriverpowervr();
int isdriverd3d();
int isatiragepro();
int hastextureformat2();
int isnotboardsubtype1();

// start and step shape the fog's rise with distance; colour is 0xAARRGGBB.
void setfog(int32_t start, int32_t step, uint32_t colour);
void fogoff();
// The fog table last sent to a 3Dfx board.
const uint8_t* getfogtable();

// A driver texture; the label names it for the reader only.
TextureHandle allocdriverpage(const char* label, int32_t width, int32_t height, int32_t format, int32_t a, int32_t b);
