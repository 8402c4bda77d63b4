/*
 * Loads the credits in the player's language and rolls them up the screen, two pixels a tick,
 * starting again at the end. The read position marks the entry drawn at the first used row;
 * fillrows reads ahead from it and puts it back, and creditstick moves it on. creditsenter must
 * come before the first tick, as it loads and checks the file and finds the row labels. The
 * checker and the file maker share the same format of little-endian words.
 */
#include "fe/screens/credits.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/objects/label.h"
#include "fe/options.h"
#include "fe/screens/screencodes.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/text.h"
#include "link/linkplay.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace creditsroll {

constexpr int LASTROW = CREDITS_ROWS - 1;
constexpr int ROLLFONT = 4;
constexpr int SCREENWIDTH = 640;
constexpr uint32_t HEADINGS[] = {4764, 4766, 4767, 4768, 5003, 5005, 5028, 5029};

// The two numbers become the label's colour and its highlight colour.
struct Style {
    uint8_t first, second;
};
constexpr Style HEADING = {14, 14}, NORMAL = {1, 22}, PLAIN = {0, 14};

// The file is owned here and kept until freecreditsfile. A row is null when the screen has no
// label of that name, and placeline skips it.
struct Roll {
    uint8_t* file;   // null when missing or damaged
    CreditsRoll view;
    LayoutObject* rows[CREDITS_ROWS];
} roll;

// The entry at the read position, which moves past it; false at the end.
bool nextentry(uint32_t* kind, uint32_t* number, const char** text)
{
    CreditsRoll& v = roll.view;
    // Only the kind word is tested against the size. The id, the length and the text after it are
    // read on the strength of checkcreditsfile, so a file must pass that before it is kept in
    // roll.
    if (!roll.file || v.position + 4 > v.size)
        return false;
    *kind = readle32(roll.file + v.position);
    v.position += 4;
    if (*kind == CREDITS_TEXTID) {
        *number = readle32(roll.file + v.position);
        v.position += 4;
    } else if (*kind == CREDITS_TEXT) {
        const uint32_t n = readle32(roll.file + v.position);
        *text = reinterpret_cast<const char*>(roll.file + v.position + 4);
        // The length includes the terminator, so this lands on the next kind word. The text handed
        // out points into the file and lasts only as long as it.
        v.position += 4 + n;
    }
    return true;
}

void placeline(int row, const char* text, Style style)
{
    LayoutObject* o = roll.rows[row];
    if (!o)
        return;
    auto* l = reinterpret_cast<LabelObject*>(o);
    setlabeltext(o, text);
    // The font must be chosen before textpixels measures the line. A width of 100 then gives x =
    // 320 - 50 = 270.
    setfefont(ROLLFONT);
    const int width = textpixels(text);
    o->x = int16_t(SCREENWIDTH / 2 - width / 2);
    o->y = int16_t(CREDITS_ROWSTEP * row - roll.view.offset);
    o->width = int16_t(width + 6);
    o->height = int16_t(getfontheight(ROLLFONT));
    l->home[0] = o->x;
    l->home[1] = o->y;
    l->alignment = 4;
    l->colour = style.first;
    l->hilitecolour = style.second;
    o->state |= OBJSTATE_REDRAW;
}

void blankrow(int row)
{
    placeline(row, "", PLAIN);
}

void fillrows()
{
    CreditsRoll& v = roll.view;
    // At the end, or with no file and so a size of 0, the roll is set back to the bottom row and
    // nothing is drawn in this call.
    if (v.position >= v.size) {
        v.firstrow = LASTROW;
        v.position = 0;
        return;
    }
    const uint32_t kept = v.position;
    // Texts take two rows and leave the second one untouched, so all rows are blanked first or old
    // lines would remain there.
    for (int r = 0; r < CREDITS_ROWS; r++)
        blankrow(r);
    int row = v.firstrow;
    uint32_t kind, number = 0;
    const char* text = nullptr;
    while (row <= LASTROW && nextentry(&kind, &number, &text)) {
        if (kind == CREDITS_TEXTID) {
            placeline(row, getfetextbyid(int(number)), iscreditsheading(number) ? HEADING : NORMAL);
            row += 2;
        } else if (kind == CREDITS_TEXT) {
            placeline(row, text, PLAIN);
            row += 2;
        } else if (kind == CREDITS_BLANK) {
            row++;
        }
    }
    // Drawing must not use up entries: only creditstick moves the roll forward.
    v.position = kept;
}

}  // namespace creditsroll

using namespace creditsroll;

const char* creditsfilename(int language)
{
    switch (language) {
    case LANGUAGE_FRENCH:
        return ".\\fe\\frcred.bin";
    case LANGUAGE_GERMAN:
        return ".\\fe\\gecred.bin";
    case LANGUAGE_ITALIAN:
        return ".\\fe\\itcred.bin";
    case LANGUAGE_SPANISH:
        return ".\\fe\\spcred.bin";
    default:
        return ".\\fe\\ukcred.bin";
    }
}

int iscreditsheading(uint32_t textid)
{
    for (uint32_t h : HEADINGS)
        if (h == textid)
            return 1;
    return 0;
}

// Returns null for a good file, otherwise the reason; entries counts those complete before the
// fault. A kind that is neither text nor text id passes as a bare word, and an empty file passes
// with no entries.
const char* checkcreditsfile(const uint8_t* data, size_t size, int* entries)
{
    *entries = 0;
    if (!data && size)
        return "no data";
    size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return "a kind word cut short";
        const uint32_t kind = readle32(data + at);
        at += 4;
        if (kind == CREDITS_TEXTID) {
            if (size - at < 4)
                return "a text id cut short";
            at += 4;
        } else if (kind == CREDITS_TEXT) {
            if (size - at < 4)
                return "a text length cut short";
            const uint32_t n = readle32(data + at);
            at += 4;
            // Compared with the bytes left, so a huge length can't overflow the sum: with 8 left,
            // a length of 9 is refused.
            if (n > size - at)
                return "a text past the end";
            if (!std::memchr(data + at, 0, n))
                return "a text without its terminator";
            at += n;
        }
        ++*entries;
    }
    return nullptr;
}

// Writes what checkcreditsfile accepts. The stored length counts the terminator: "ABC" gets length
// 4 and takes 12 bytes with its two words.
std::vector<uint8_t> makecreditsfile(const std::vector<CreditsEntry>& entries)
{
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v) {
        uint8_t b[4];
        writele32(b, v);
        out.insert(out.end(), b, b + 4);
    };
    for (const CreditsEntry& e : entries) {
        put(e.kind);
        if (e.kind == CREDITS_TEXTID) {
            put(e.textid);
        } else if (e.kind == CREDITS_TEXT) {
            put(uint32_t(e.text.size() + 1));
            out.insert(out.end(), e.text.begin(), e.text.end());
            out.push_back(0);
        }
    }
    return out;
}

void creditsenter(ScreenRecord* screen)
{
    setmousemessages(1);
    // A file still loaded is kept, but the roll always starts over, with the first entry at the
    // bottom row.
    if (!roll.file) {
        roll.file = static_cast<uint8_t*>(loadgamefile(creditsfilename(getliveoptions()->bytes[OPT_LANGUAGE]), 0));
        int entries;
        // A damaged file rolls nothing rather than reading past its data.
        if (roll.file && checkcreditsfile(roll.file, getmemsize(roll.file), &entries)) {
            freememadr(roll.file);
            roll.file = nullptr;
        }
    }
    roll.view.size = roll.file ? getmemsize(roll.file) : 0;
    roll.view.offset = 0;
    roll.view.position = 0;
    roll.view.firstrow = LASTROW;
    for (int r = 0; r < CREDITS_ROWS; r++) {
        char name[8];
        std::snprintf(name, sizeof name, "cr%02d", r + 1);
        LayoutObject* o = findobjectnamed(screen, name);
        // Other object types are refused because placeline treats the row as a LabelObject.
        roll.rows[r] = o && o->type == LABEL_TYPE ? o : nullptr;
    }
    fillrows();
}

void creditstick(ScreenRecord* screen)
{
    // The input step sends key messages only to the in-match menus: a key
    // of this frame is taken here.
    if (getownerlinkkey()) {
        // Static, so that the address handed over stays valid after this call. The tick ends here
        // because the message frees the file and changes screen.
        static int32_t key;
        key = getownerlinkkey();
        sendfemessage(screen, FEMSG_SELECT, &key);
        return;
    }
    CreditsRoll& v = roll.view;
    v.offset += 2;
    if (v.offset >= CREDITS_ROWSTEP) {
        v.offset = 0;
        // The first entry climbs from the bottom row to row 0; from then on each full step drops
        // one entry from the front instead.
        if (v.firstrow > 0) {
            v.firstrow--;
        } else {
            uint32_t kind, number;
            const char* text;
            if (!nextentry(&kind, &number, &text) || v.position >= v.size) {
                v.firstrow = LASTROW;
                v.position = 0;
            }
        }
        feinvalidate(0, 0, 640, 480);
    }
    fillrows();
}

void creditsmessage(ScreenRecord*, int32_t code, void* param)
{
    switch (code) {
    case FEMSG_SELECT:
    case FEMSG_MOUSEHELD:
        setmousemessages(0);
        freecreditsfile();
        gotoscreen("feflow06");
        break;
    case FEMSG_CREDITSBACK:
        // placeline leaves the roll's font selected, so font 0 is chosen again.
        setfefont(0);
        break;
    case FEMSG_COMMAND:
        setmousemessages(0);
        restartgametype(freecreditsfile, param ? *static_cast<const int32_t*>(param) : 0);
        break;
    default:
        break;
    }
}

// Can be called with nothing loaded. The zero size makes a later fillrows return before it reads.
void freecreditsfile()
{
    if (roll.file)
        freememadr(roll.file);
    roll.file = nullptr;
    roll.view.size = 0;
    roll.view.position = 0;
}

const CreditsRoll& getcreditsroll()
{
    return roll.view;
}
