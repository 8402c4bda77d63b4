// Windows: where drawing goes.
//
// Every drawing operation draws into the current window, a copy of the window
// made current: a memory window (its pixels a shape), a video window over a
// display surface, or a render buffer of a rendering driver. A pixel (x, y)
// lies at base + rows[y] + columns[x]; the tables come from the row space,
// and windows with equal tables share them. The clip rectangle's maximum is
// exclusive.
#pragma once
#include <cstdint>

namespace os {
struct Surface;
}

constexpr uint32_t WINDOW_ID = 0x57494E44;       // 'WIND'
constexpr uint32_t WINDOW_FREEDID = 0x6B4E4957;  // 'kNIW'

// Pages: 0 memory window, 1..254 a driver's render buffer, 255 a video window.
constexpr uint8_t PAGE_MEMORY = 0;
constexpr uint8_t PAGE_VIDEO = 255;

// Never stored in files: the pointers are native.
struct WindowRecord {
    uint32_t id;
    int32_t width, height;
    int32_t minx, miny, maxx, maxy;
    uint8_t bpp;
    uint8_t type;
    uint8_t page;
    uint8_t* base;        // memory window: its shape header; otherwise the first pixel
    int32_t stride;
    int32_t* rows;
    int32_t* columns;
    os::Surface* surface;
};

constexpr int ROWSPACE_WORDS = 14336;
constexpr int ROWSPACE_MINWORDS = 204;
constexpr int SHAPEHEADER_BYTES = 16;

// The pixel type of a depth: 1 0x79, 4 0x7a, 8 0x7b, 15 0x7e, 16 0x78, 24 0x7f,
// 32 0x7d, anything else 0.
uint8_t getshapetype(int bpp);

WindowRecord* createwindow(int width, int height, int bpp, uint32_t memflags);
WindowRecord* createwindowadr(int width, int height, int bpp, uint32_t memflags, int report);
WindowRecord* createwindowquiet(int width, int height, int bpp, uint32_t memflags);
// Releases a window: its surface, its tables, its block.
void freewindow(WindowRecord* window);
int checkwindow(const WindowRecord* window);

int setcurrentwindow(const WindowRecord* window);
void nullwindow();
int displaywindow();
int selectbackwindow();
WindowRecord* getcurrentwindowrec();
WindowRecord* getdisplaywindowrec();
WindowRecord* getbackwindowrec();
// The 8 x 8 window that takes the drawing while a lock is refused (null before).
WindowRecord* getfallbackwindowrec();
void freefallbackwindow();
// Makes the fallback window current (created at the display depth on first need).
void usefallbackwindow();

// buffer: two records, the current and the display window.
void pushwindow(WindowRecord (&buffer)[2]);
void popwindow(const WindowRecord (&buffer)[2]);

void setclip(int minx, int miny, int maxx, int maxy);
void clearclip();
void setwindowclip(WindowRecord* window, int minx, int miny, int maxx, int maxy);

void initrow();
void freerowspace();
void setrowspace(int32_t* block, int words);
// Words of row space to reserve at the next initrow (ROWSPACE_WORDS unless set).
void setrowspacewords(int words);
int32_t* allocrows(int32_t start, int32_t step, int shift, int count);
void removewindow(int32_t* table);
// 1 while a row space exists.
int hasrowspace();

// Installed by the rendering-driver layer: it locks and releases the windows
// made current instead of the display code.
extern int (*korvenselecthook)(const WindowRecord* window);
