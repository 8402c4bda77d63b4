/*
 * Holds text lines in a fixed store, draws one page of them and turns pointer and key events into
 * a chosen or edited line. createtextmenu installs the handlers, layout keys set look and size,
 * and showtextmenu allocates the store once but wipes it at each show, so lines have to be added
 * after the show. firstline is the window onto the store: drawing, redraw rectangles and hit tests
 * convert between line and row through it, while highlighted and selected hold line numbers and so
 * stay with their text as it scrolls. A click or Escape reaches the screen as a message.
 */
#include "fe/objects/textmenu.h"

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "fe/engine/fefatal.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/widgetkit.h"
#include "lib/core/timer.h"
#include "lib/gfx/text.h"
#include "lib/window/input.h"
#include "present/matchfonts.h"

namespace {

constexpr int32_t TEXTMENU_LSTC = 0x6C737443;   // 'lstC'
constexpr int32_t TEXTMENU_LSTX = 0x6C737458;   // 'lstX'
constexpr int TEXTMENU_BLANKTEXT = 16;
constexpr int TEXTMENU_HOVERSFX = 81;
constexpr uint32_t TEXTMENU_BLINK = 50;
constexpr int TEXTMENU_CTRL = 29;
constexpr int TEXTMENU_BACKSPACE = 8, TEXTMENU_ESCAPE = 27;
constexpr int TEXTMENU_RIGHTGAP = 10, TEXTMENU_CURSORWIDTH = 10;

// The cursor every text menu shares: shown or not, and when it flips next.
struct MenuCursor {
    // 1 while the underscore is drawn after the edited text; updatetextmenu flips it with an
    // exclusive or, so it has to stay 0 or 1.
    uint8_t phase;
    uint32_t nextblink;
    bool warnedlineheight;
} menucursor;

TextMenuObject* astextmenu(LayoutObject* o)
{
    return reinterpret_cast<TextMenuObject*>(o);
}

const TextMenuObject* astextmenu(const LayoutObject* o)
{
    return reinterpret_cast<const TextMenuObject*>(o);
}

// Tests against the capacity, not linecount: lines past the count can be read and written before
// settextmenucount brings them into view. It also turns away the -1 that stands for no line, and
// any line before the store exists.
bool menuinstore(const TextMenuObject* m, int line)
{
    return m->lines && line >= 0 && line < m->capacity;
}

// Up to `length` characters of the text into line n, the rest of the field zero.
void storemenuline(TextMenuObject* m, int n, const char* text, int length)
{
    char* line = m->lines[n];
    std::memset(line, 0, TEXTMENU_STORE);
    int i = 0;
    while (text && i < length && i < TEXTMENU_LINE && text[i]) {
        line[i] = text[i];
        i++;
    }
}

int menutextwidth(const char* text)
{
    int x = 0, y = 0, width = 0, height = 0;
    textextent(text, &x, &y, &width, &height);
    return width;
}

void selectmenufont(const TextMenuObject* m)
{
    setmatchfontcolour(m->font);
}

// The row of line n on the menu, or nothing when it lies off the menu.
bool menulinetop(const TextMenuObject* m, int n, int* y)
{
    const LayoutObject* o = &m->header;
    *y = o->y + (n - m->firstline) * m->lineheight;
    return n >= 0 && *y >= o->y - m->lineheight && *y <= o->y + o->height;
}

// Only marks a rectangle for redrawing. Line -1 is refused by menulinetop, so callers pass
// highlighted, selected or previous without testing them.
void redrawmenuline(const TextMenuObject* m, int n)
{
    int y = 0;
    if (!menulinetop(m, n, &y))
        return;
    const LayoutObject* o = &m->header;
    feinvalidate(int16_t(o->x - 2), int16_t(y), int16_t(o->x + o->width), int16_t(y + m->lineheight + 2));
}

// Called after a key so that the cursor stays visible for a full blink period while the player
// types.
void restartmenucursor()
{
    menucursor.phase = 1;
    menucursor.nextblink = gettimerticks() + TEXTMENU_BLINK;
}

// A menu without a line height cannot tell which line the pointer is on.
bool menutakespointer(const TextMenuObject* m)
{
    if (m->lineheight > 0)
        return true;
    if (!menucursor.warnedlineheight) {
        menucursor.warnedlineheight = true;
        std::fprintf(stderr, "textmenu: a menu without LINEHEIGHT ignores the pointer\n");
    }
    return false;
}

// Only menus with these two names let a click choose a line that holds no text.
bool menuacceptsempty(const LayoutObject* o)
{
    return o->name == makefourcc("lsno") || o->name == makefourcc("lsnm");
}

void showtextmenu(LayoutObject* o)
{
    TextMenuObject* m = astextmenu(o);
    m->hovered = m->buttonheld = 0;
    // A menu left in the middle of editing comes back with editing off, since the bit is masked
    // out here.
    o->state = uint8_t((o->state | OBJSTATE_REDRAW | OBJSTATE_SELECTABLE) & ~TEXTMENU_EDITING);
    o->options |= OBJOPT_NOSFX;
    // The store is made once, at the capacity known now, and hiding keeps it. With the default 100
    // lines it takes 100 * 81 = 8100 bytes.
    if (!m->lines) {
        m->lines = static_cast<char (*)[TEXTMENU_STORE]>(feallocobject(uint32_t(m->capacity) * TEXTMENU_STORE));
        if (!m->lines)
            fefatal(FEFATAL_MEMORY, nullptr);
    }
    cleartextmenu(o);
    m->editlength = 0;
    if (m->shapeslot)
        acquirefeshape(m->shapeslot);
    // Without a background shape the box is as tall as its page: 10 lines of 12 pixels with texty
    // 4 give 124. A PAGE or LINEHEIGHT has to be set before the show to count here.
    if (!m->background)
        o->height = int16_t(m->page * m->lineheight + m->texty);
    m->editingseen = 0;
    m->selected = m->previous = -1;
    menucursor.phase = 1;
    menucursor.nextblink = 0;
}

void hidetextmenu(LayoutObject* o)
{
    TextMenuObject* m = astextmenu(o);
    // Pairs with the acquire in showtextmenu; both test the same slot, so shapeslot must not
    // change while the menu is shown.
    if (m->shapeslot)
        releasefeshape(m->shapeslot);
}

void drawtextmenu(LayoutObject* o)
{
    const TextMenuObject* m = astextmenu(o);
    if (m->background && m->shapeslot)
        drawwidgetshape(getfeshape(m->shapeslot, m->background), o->x, o->y);
    const int n = m->page < m->linecount ? m->page : m->linecount;
    const bool editing = (o->state & TEXTMENU_EDITING) != 0;
    for (int i = 0; i < n; i++) {
        const int line = m->firstline + i;
        // firstline + i can run past the store when the top was left near its end, so each line is
        // checked and the first one outside ends the drawing.
        if (!menuinstore(m, line))
            break;
        // Selected wins over highlighted when both name the same line.
        const int colour = line == m->selected ? m->colours[2] : line == m->highlighted ? m->colours[1] : m->colours[0];
        setmatchfont(colour);
        selectmenufont(m);
        // One byte more than a stored line: 80 characters, the cursor's underscore and the
        // terminator make 82.
        char left[TEXTMENU_STORE + 1], right[TEXTMENU_STORE];
        splittextmenuline(o, line, left, right);
        if (editing && line == m->selected) {
            if (menucursor.phase == 1)
                std::strcat(left, "_");
            // The part after the tab is hidden while its line is being edited.
            right[0] = 0;
        }
        const int y = o->y + m->texty + i * m->lineheight;
        int x = o->x;
        // 1 starts the text at textx, 2 ends it there, and 3 centres it and then shifts it by
        // textx: a 60-pixel text in a 200-pixel box with textx 0 starts at 70. Anything else
        // starts at the box edge and ignores textx.
        switch (m->align) {
        case 1:
            x = o->x + m->textx;
            break;
        case 2:
            x = o->x + m->textx - menutextwidth(left);
            break;
        case 3:
            x = o->x + m->textx + (o->width - menutextwidth(left)) / 2;
            break;
        default:
            break;
        }
        if (o->options & TEXTMENU_TRUNCABLE)
            drawfetextfit(left, x, y, o->width);
        else
            drawfetext(left, x, y);
        // The part after the tab is set flush right, 10 pixels in from the edge: 30 pixels of text
        // in a 200-pixel box start at 160.
        if (right[0])
            drawfetext(right, o->x + o->width - TEXTMENU_RIGHTGAP - menutextwidth(right), y);
    }
}

void updatetextmenu(LayoutObject* o)
{
    TextMenuObject* m = astextmenu(o);
    const uint8_t editing = (o->state & TEXTMENU_EDITING) ? 1 : 0;
    // Acts only on a change of the editing bit since the last update. When editing has ended the
    // line is redrawn once, which removes a cursor still on screen and brings back the text after
    // the tab.
    if (editing != m->editingseen) {
        m->editingseen = editing;
        if (!editing)
            redrawmenuline(m, m->selected);
    }
    if (!editing)
        return;
    const uint32_t now = gettimerticks();
    // The signed difference keeps the test right when the tick counter wraps: with the due time at
    // 0x10 and now at 0xFFFFFFF0 it is -32, so not yet due.
    if (int32_t(now - menucursor.nextblink) < 0)
        return;
    menucursor.nextblink = now + TEXTMENU_BLINK;
    menucursor.phase ^= 1;
    selectmenufont(m);
    int y = 0;
    if (!menuinstore(m, m->selected) || !menulinetop(m, m->selected, &y))
        return;
    // Only the narrow strip behind the text is marked, as a blink changes nothing else on the
    // line.
    char left[TEXTMENU_STORE];
    splittextmenuline(o, m->selected, left, nullptr);
    const int x = o->x + m->textx + menutextwidth(left);
    feinvalidate(int16_t(x), int16_t(y), int16_t(x + TEXTMENU_CURSORWIDTH), int16_t(y + m->lineheight + 2));
}

void hovertextmenu(LayoutObject* o, int8_t gained, int16_t, int16_t y)
{
    TextMenuObject* m = astextmenu(o);
    m->hovered = uint8_t(gained);
    // Sent on entering and on leaving, and before highlighted is changed below.
    if (o->state & TEXTMENU_HIGHLIGHTCALLBACK)
        sendfemessage(o->screen, FEMSG_HIGHLIGHT, o);
    if (!gained) {
        redrawmenuline(m, m->highlighted);
        m->highlighted = -1;
        return;
    }
    if (!menutakespointer(m))
        return;
    const int row = (y - o->y) / m->lineheight;
    // Staying on the same line ends here, so the sound and the redraws come once for each line
    // entered.
    if (row < 0 || row >= m->page || m->firstline + row == m->highlighted)
        return;
    const int line = m->firstline + row;
    // Rows without text stay silent. gettextmenuline also answers "" past the end of the store, so
    // the index needs no check first.
    if (gettextmenuline(o, line)[0])
        audplayfesfx(TEXTMENU_HOVERSFX);
    redrawmenuline(m, m->highlighted);
    m->highlighted = int16_t(line);
    redrawmenuline(m, line);
}

void mousetextmenu(LayoutObject* o, int8_t pressed, int16_t, int16_t y)
{
    TextMenuObject* m = astextmenu(o);
    // A click is a release that follows a press on this menu with the pointer over it. buttonheld
    // still holds the earlier state here, so it must be read before the next line overwrites it.
    // The line chosen is the one under the release.
    const bool click = !pressed && m->buttonheld && m->hovered;
    m->buttonheld = uint8_t(pressed);
    if (!click || !menutakespointer(m))
        return;
    const int row = (y - (o->y + m->texty)) / m->lineheight;
    const int line = m->firstline + row;
    if (row < 0 || row >= m->page || !menuinstore(m, line))
        return;
    if (!m->lines[line][0] && !menuacceptsempty(o))
        return;
    redrawmenuline(m, m->highlighted);
    m->selected = int16_t(line);
    // previous remembers the last clicked line so that it can be redrawn in its normal colour once
    // another is selected.
    redrawmenuline(m, m->previous);
    m->previous = int16_t(line);
    redrawmenuline(m, m->highlighted);
    m->editlength = int32_t(std::strlen(m->lines[line])) + 1;
    // Sent last, when selected and editlength already describe the new line.
    sendfemessage(o->screen, TEXTMENU_LSTC, o);
}

// Returns 0 only when no line is being edited. Keys it refuses, such as a character that does not
// fit, still return 1.
uint8_t keytextmenu(LayoutObject* o, uint8_t key)
{
    TextMenuObject* m = astextmenu(o);
    if (getkeystate(TEXTMENU_CTRL))
        return 1;
    // Without a chosen line there is nowhere to type into.
    if (!(o->state & TEXTMENU_EDITING) || !menuinstore(m, m->selected))
        return 0;
    char* line = m->lines[m->selected];
    // Counted afresh for each key, because settextmenuline can replace the text between two keys.
    m->editlength = int32_t(std::strlen(line));
    if (key == TEXTMENU_BACKSPACE) {
        if (m->editlength > 0)
            line[--m->editlength] = 0;
    } else if (key == TEXTMENU_ESCAPE) {
        // Escape only tells the screen: the text typed so far and the editing bit stay as they
        // are.
        sendfemessage(o->screen, TEXTMENU_LSTX, o);
        return 1;
    } else {
        // Typing stops one short of textlength: with 80 it ends at 79 characters, although
        // addtextmenuline can store 80.
        if (m->editlength >= m->textlength - 1)
            return 1;
        // Control codes have no glyph: they are never stored.
        const bool allowed = key >= 32 && (!m->allowed || (key && std::strchr(m->allowed, key)));
        if (allowed) {
            line[m->editlength++] = char(key);
            line[m->editlength] = 0;
        }
    }
    redrawmenuline(m, m->selected);
    restartmenucursor();
    return 1;
}

}  // namespace

// Sets just the defaults that are not zero. The block has to arrive zeroed, since showtextmenu
// makes the store only when lines is null and a zero line height means that the pointer is
// ignored.
LayoutObject* createtextmenu()
{
    auto* m = static_cast<TextMenuObject*>(feallocobject(sizeof(TextMenuObject)));
    if (!m)
        return nullptr;
    m->header.show = showtextmenu;
    m->header.hide = hidetextmenu;
    m->header.draw = drawtextmenu;
    m->header.update = updatetextmenu;
    m->header.mouse = mousetextmenu;
    m->header.hover = hovertextmenu;
    m->header.key = keytextmenu;
    m->page = 1;
    m->highlighted = m->selected = m->previous = -1;
    m->colours[1] = 1;
    m->align = 1;
    m->textlength = TEXTMENU_LINE;
    m->capacity = 100;
    return &m->header;
}

// Returns 1 when the key belongs to the menu and 0 when it does not.
uint8_t parsetextmenukey(LayoutObject* o, const LayStatement* st)
{
    TextMenuObject* m = astextmenu(o);
    if (parsewidgetshapekey(st, &m->shapeslot))
        return 1;
    if (std::strcmp(st->key, "SHAPEID") == 0)
        m->background = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "PAGE") == 0) {
        const int32_t page = parsedecimal(st->value);
        checklayout(page >= 0 && page <= INT8_MAX);
        m->page = int8_t(page);
    } else if (std::strcmp(st->key, "LINEHEIGHT") == 0) {
        const int32_t height = parsedecimal(st->value);
        checklayout(height > 0 && height <= INT8_MAX);
        m->lineheight = int8_t(height);
    } else if (std::strcmp(st->key, "TEXTXY") == 0) {
        // The array starts from the current values, so a number that the parser leaves alone keeps
        // its setting; COLOUR and HILITEXY work the same way.
        int32_t v[3] = {m->textx, m->texty, m->align};
        parsewidgetnumbers(st->value, v, 3);
        m->textx = int16_t(v[0]);
        m->texty = int16_t(v[1]);
        m->align = uint8_t(v[2]);
    } else if (std::strcmp(st->key, "HILITEXY") == 0) {
        int32_t v[2] = {m->hilitex, m->hilitey};
        parsewidgetnumbers(st->value, v, 2);
        m->hilitex = int16_t(v[0]);
        m->hilitey = int16_t(v[1]);
    } else if (std::strcmp(st->key, "COLOUR") == 0) {
        int32_t v[3] = {m->colours[0], m->colours[1], m->colours[2]};
        parsewidgetnumbers(st->value, v, 3);
        for (int i = 0; i < 3; i++)
            m->colours[i] = int16_t(v[i]);
    } else if (std::strcmp(st->key, "FONT") == 0)
        m->font = int16_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "HILITEFILE") == 0) {
        // Accepted: the highlight is drawn in colour, not from a file.
    } else if (std::strcmp(st->key, "HILITESHAPEID") == 0)
        m->hiliteshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "PIXELWIDTH") == 0)
        o->width = int16_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "TEXTLENGTH") == 0)
        settextmenutextlength(o, parsedecimal(st->value));
    else if (std::strcmp(st->key, "NUMITEMS") == 0) {
        const int32_t capacity = parsedecimal(st->value);
        // The capacity is fixed once the store exists: menuinstore trusts it as the real size, and
        // a larger value would let lines be written past the block.
        checklayout(capacity >= 1 && capacity <= INT16_MAX && !m->lines);
        m->capacity = int16_t(capacity);
    } else if (std::strcmp(st->key, "TRUNCABLE") == 0)
        o->options |= TEXTMENU_TRUNCABLE;
    else if (std::strcmp(st->key, "CLICKABLE") == 0)
        o->options |= TEXTMENU_CLICKABLE;
    else if (std::strcmp(st->key, "HIGHLIGHTCALLBACK") == 0)
        o->state |= TEXTMENU_HIGHLIGHTCALLBACK;
    else
        return 0;
    return 1;
}

// "Goals\t3" gives "Goals" and "3"; a further tab stays in the second part. Both outputs are
// emptied before the store check, so callers can test them even for a line outside it.
void splittextmenuline(const LayoutObject* o, int line, char* first, char* second)
{
    const TextMenuObject* m = astextmenu(o);
    if (second)
        second[0] = 0;
    first[0] = 0;
    if (!menuinstore(m, line))
        return;
    const char* text = m->lines[line];
    size_t n = 0;
    while (n < size_t(TEXTMENU_LINE) && text[n])
        n++;
    std::memcpy(first, text, n);
    first[n] = 0;
    if (char* tab = static_cast<char*>(std::memchr(first, '\t', n))) {
        *tab = 0;
        if (second)
            std::strcpy(second, tab + 1);
    }
}

// Wipes the text but keeps the memory and the highlight. Before the first show there is no store,
// and only the counters are reset.
void cleartextmenu(LayoutObject* o)
{
    TextMenuObject* m = astextmenu(o);
    if (m->lines)
        std::memset(m->lines, 0, size_t(m->capacity) * TEXTMENU_STORE);
    m->linecount = 0;
    m->firstline = 0;
    m->selected = -1;
    o->state |= OBJSTATE_REDRAW;
}

void blanktextmenu(LayoutObject* o)
{
    TextMenuObject* m = astextmenu(o);
    // Each pass raises linecount by one, which ends the loop. The test on lines matters: without a
    // store addtextmenuline would count nothing and the loop would never finish.
    while (m->lines && m->linecount < m->capacity)
        addtextmenuline(o, 0, getfetextbyid(TEXTMENU_BLANKTEXT));
}

// Cuts the text at textlength and drops it without notice when the store is full.
void addtextmenuline(LayoutObject* o, int32_t, const char* text)
{
    TextMenuObject* m = astextmenu(o);
    if (m->lines && m->linecount < m->capacity) {
        storemenuline(m, m->linecount, text, m->textlength);
        m->linecount++;
    }
    o->state |= OBJSTATE_REDRAW;
}

// Overwrites a line without changing linecount, and cuts at 80 characters, not at textlength. Only
// that row is marked for redrawing.
void settextmenuline(LayoutObject* o, int32_t n, const char* text)
{
    TextMenuObject* m = astextmenu(o);
    if (!menuinstore(m, n))
        return;
    storemenuline(m, n, text, TEXTMENU_LINE);
    redrawmenuline(m, n);
}

// The pointer leads into the store itself, so later edits and clears show through it.
const char* gettextmenuline(const LayoutObject* o, int32_t n)
{
    const TextMenuObject* m = astextmenu(o);
    return menuinstore(m, n) ? m->lines[n] : "";
}

// Held between 0 and the capacity: with 100 lines, 150 becomes 100 and -3 becomes 0. The text, the
// top line and the redraw flag are left alone.
void settextmenucount(LayoutObject* o, int32_t count)
{
    TextMenuObject* m = astextmenu(o);
    m->linecount = int16_t(count < 0 ? 0 : count > m->capacity ? m->capacity : count);
}

void settextmenutextlength(LayoutObject* o, int32_t length)
{
    astextmenu(o)->textlength = int16_t(length < 0 ? 0 : length > TEXTMENU_LINE ? TEXTMENU_LINE : length);
}

// keytextmenu searches this string at each key, so it has to outlive the editing.
void settextmenucharset(LayoutObject* o, const char* allowed)
{
    astextmenu(o)->allowed = allowed;
}

int32_t gettextmenuhilite(const LayoutObject* o)
{
    return astextmenu(o)->highlighted;
}

// Held between -1 and the last line of the store. Unlike a hover it plays no sound and sends no
// message.
void settextmenuhilite(LayoutObject* o, int32_t line)
{
    TextMenuObject* m = astextmenu(o);
    redrawmenuline(m, m->highlighted);
    m->highlighted = int16_t(line < -1 ? -1 : line >= m->capacity ? m->capacity - 1 : line);
    redrawmenuline(m, m->highlighted);
}

int32_t gettextmenutop(const LayoutObject* o)
{
    return astextmenu(o)->firstline;
}

int settextmenutop(LayoutObject* o, int32_t line)
{
    TextMenuObject* m = astextmenu(o);
    int32_t top = line;
    // The last full page is the limit: 25 lines with a page of 10 turn 40 into 15. The test for
    // zero has to come second, as 3 lines with that page give -7.
    if (top > m->linecount - m->page)
        top = m->linecount - m->page;
    if (top < 0)
        top = 0;
    m->firstline = int16_t(top);
    o->state |= OBJSTATE_REDRAW;
    return 1;
}

int scrolltextmenuup(LayoutObject* o)
{
    TextMenuObject* m = astextmenu(o);
    if (m->firstline <= 0)
        return 0;
    m->firstline--;
    o->state |= OBJSTATE_REDRAW;
    return 1;
}

// Returns 1 only if the menu moved. A menu shorter than its page has a negative limit, so it stays
// put.
int scrolltextmenudown(LayoutObject* o)
{
    TextMenuObject* m = astextmenu(o);
    if (m->firstline >= m->linecount - m->page)
        return 0;
    m->firstline++;
    o->state |= OBJSTATE_REDRAW;
    return 1;
}

int32_t gettextmenupage(const LayoutObject* o)
{
    return astextmenu(o)->page;
}

void synctextmenutoscrollbar(ScreenRecord* screen, uint32_t barname, uint32_t menuname)
{
    LayoutObject* bar = findfeobject(screen, barname);
    LayoutObject* menu = findfeobject(screen, menuname);
    if (!bar || !menu)
        return;
    const int32_t position = getscrollbarpos(bar);
    // Equal positions are skipped so that calling this repeatedly does not redraw the menu each
    // time. The bar leads: moving the menu does not move it.
    if (position != gettextmenutop(menu))
        settextmenutop(menu, position);
}
