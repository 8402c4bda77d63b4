// The text menu (type 9): a column of lines the player highlights and
// chooses, each an 80-character field that may hold a tab; a screen can
// also let the player type into the chosen line. The in-match menus draw it
// through the match's text path.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t TEXTMENU_TYPE = 9;
constexpr int TEXTMENU_LINE = 80;
// A line's room in the store: its 80 characters and a terminator that is
// always there, so a full line reads safely as a C string.
constexpr int TEXTMENU_STORE = TEXTMENU_LINE + 1;
constexpr uint8_t TEXTMENU_EDITING = 0x40, TEXTMENU_HIGHLIGHTCALLBACK = 0x80;
constexpr uint8_t TEXTMENU_CLICKABLE = 0x02, TEXTMENU_TRUNCABLE = 0x04;   // option bits

struct TextMenuObject {
    LayoutObject header;
    int16_t shapeslot;         // 0 none
    uint32_t background;        // shape id, 0 none
    uint8_t hovered;
    uint8_t buttonheld;
    int16_t linecount;
    int8_t page;                // default 1
    int16_t firstline;
    int16_t highlighted;        // -1 none
    int16_t selected;           // -1 none
    int16_t previous;           // -1 none
    int8_t lineheight;          // 0: the menu does not take the pointer
    int16_t colours[3];         // normal, highlighted, selected
    int16_t font;
    int16_t textx, texty;
    uint8_t align;              // 0..3, default 1
    int16_t hilitex, hilitey;   // stored only
    uint32_t hiliteshape;       // stored only
    int32_t editlength;
    int16_t textlength;         // default 80, never above 80
    int16_t capacity;           // lines in the store, default 100
    const char* allowed;        // null: any character
    uint8_t editingseen;
    char (*lines)[TEXTMENU_STORE];   // capacity lines, made at the first show
};

LayoutObject* createtextmenu();
uint8_t parsetextmenukey(LayoutObject* object, const LayStatement* statement);

// A line cut at its first tab: the rest goes to `second` when given. Both
// take TEXTMENU_STORE bytes. A line outside the store is empty.
void splittextmenuline(const LayoutObject* menu, int line, char* first, char* second);

void cleartextmenu(LayoutObject* menu);
void blanktextmenu(LayoutObject* menu);
void addtextmenuline(LayoutObject* menu, int32_t unused, const char* text);
void settextmenuline(LayoutObject* menu, int32_t line, const char* text);
// "" for a line outside the store.
const char* gettextmenuline(const LayoutObject* menu, int32_t line);
void settextmenucount(LayoutObject* menu, int32_t count);
void settextmenutextlength(LayoutObject* menu, int32_t length);
// The characters editing accepts (kept by pointer); null accepts any.
void settextmenucharset(LayoutObject* menu, const char* allowed);
int32_t gettextmenuhilite(const LayoutObject* menu);
void settextmenuhilite(LayoutObject* menu, int32_t line);
int32_t gettextmenutop(const LayoutObject* menu);
int settextmenutop(LayoutObject* menu, int32_t line);
int scrolltextmenuup(LayoutObject* menu);
int scrolltextmenudown(LayoutObject* menu);
// The menu's first line follows the scroll bar's position; both are found
// on the screen by name.
void synctextmenutoscrollbar(ScreenRecord* screen, uint32_t barname, uint32_t menuname);
// The lines the menu shows at once (its PAGE), for a scroll bar's range.
int32_t gettextmenupage(const LayoutObject* menu);
