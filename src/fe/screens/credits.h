// The credits "feflow94": lines of the language's credits file rise from the
// bottom of the screen, centred, until the file is used up, and the roll
// starts again; any key or click returns to the main menu.
//
// The credits file: entries of a 32-bit little-endian kind, 1 followed by a
// 32-bit text id (a heading for the heading ids, else a normal line), 2 by a
// 32-bit length and that many bytes of zero-terminated text (a plain line),
// 3 an empty line; 0 and every other kind place nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScreenRecord;

enum : uint32_t { CREDITS_NONE = 0, CREDITS_TEXTID = 1, CREDITS_TEXT = 2, CREDITS_BLANK = 3 };
constexpr int CREDITS_ROWS = 28;
constexpr int CREDITS_ROWSTEP = 18;

// The game path of a language's credits file.
const char* creditsfilename(int language);
// Null when every entry lies whole inside the image (`entries` gets their
// count), else what is wrong.
const char* checkcreditsfile(const uint8_t* data, size_t size, int* entries);
struct CreditsEntry {
    uint32_t kind;
    uint32_t textid;    // kind 1
    std::string text;   // kind 2
};
std::vector<uint8_t> makecreditsfile(const std::vector<CreditsEntry>& entries);
// 1 for the text ids drawn as headings.
int iscreditsheading(uint32_t textid);

void creditsenter(ScreenRecord* screen);
// The credits file freed (the screen's clean-up); the next entry reads it again.
void freecreditsfile();
void creditsmessage(ScreenRecord* screen, int32_t code, void* param);
void creditstick(ScreenRecord* screen);

// The roll as it stands: the row the first line is drawn at, the pixel
// offset within a row, the read position and the file's size.
struct CreditsRoll {
    int firstrow;
    int offset;
    uint32_t position;
    uint32_t size;
};
const CreditsRoll& getcreditsroll();
