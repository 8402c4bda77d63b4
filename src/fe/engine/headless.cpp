// The screens as a script sees them (see headless.h).
#include "fe/engine/headless.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layoutobject.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/box.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/objects/fadetext.h"
#include "fe/objects/label.h"
#include "fe/objects/optionsgrid.h"
#include "fe/objects/panels.h"
#include "fe/objects/slider.h"
#include "fe/objects/textmenu.h"
#include "fe/objects/ticker.h"
#include "lib/core/timer.h"
#include "match/matchloop.h"
#include "os/inputscript.h"
#include "shell/screenlog.h"

namespace {

// One object of the top screen as the script may use it.
struct ViewObject {
    uint32_t name;
    bool choosable;       // shown, enabled and hit at (x, y)
    bool takesclicks;     // not a box or animation, which the input step passes over
    int x, y;             // the point a click takes
    std::string text;
    std::vector<int> liney;   // a text menu: per line from `firstline`, the y a click takes (-1 none)
    int firstline;
    int linex;
    std::vector<int> linexs;  // per line the x a click takes, when lines differ in it
};

struct HeadlessView {
    std::mutex lock;
    int on = -1;   // -1: not asked yet
    std::string top;
    const ScreenRecord* lastscreen = nullptr;
    std::vector<ViewObject> objects;
    bool wiping = false;      // a wipe to the front end's screen is pending
    bool frontend = false;    // the front end between matches
    unsigned framesontop = 0; // input frames read since the screen came on top
    bool ingame = false;      // the in-match menus are entered
} view;

// The screen on top takes the pointer and keys: no wipe pending and, between
// matches, its first frames of input read (a screen opening on a busy
// machine reads none for a while).
bool readylocked()
{
    return !view.wiping && (!view.frontend || view.framesontop >= 2);
}

bool watched()
{
    if (view.on < 0) {
        const char* input = std::getenv("VAROVM_INPUT");
        view.on = (input && *input) || screenlogon() ? 1 : 0;
    }
    return view.on == 1;
}

bool disabled(const LayoutObject* o)
{
    if (o->type == TEXTBUTTON_TYPE)
        return (o->state & TEXTBUTTON_DISABLED) != 0;
    if (o->type == SLIDER_TYPE)
        return (o->state & SLIDER_DISABLED) != 0;
    return false;
}

// A point inside the object that its hit test takes: the centre when it
// does, else the first of a grid over its rectangle (a polygon button's
// outline need not hold its rectangle's centre).
bool clickpoint(const LayoutObject* o, int* x, int* y)
{
    const int cx = o->x + o->width / 2, cy = o->y + o->height / 2;
    if (hittestobject(o, cx, cy)) {
        *x = cx;
        *y = cy;
        return true;
    }
    constexpr int GRID = 8;
    for (int j = 1; j < GRID; j++)
        for (int i = 1; i < GRID; i++) {
            const int px = o->x + o->width * i / GRID, py = o->y + o->height * j / GRID;
            if (hittestobject(o, px, py)) {
                *x = px;
                *y = py;
                return true;
            }
        }
    return false;
}

ViewObject viewof(const LayoutObject* o)
{
    ViewObject v{o->name, false, o->type != BOX_TYPE && o->type != ANIMATION_TYPE, 0, 0, {}, {}, 0, 0, {}};
    v.choosable = !(o->state & OBJSTATE_HIDDEN) && !(o->options & OBJOPT_NOCLICKS) && !disabled(o) &&
                  o->width > 0 && o->height > 0 && clickpoint(o, &v.x, &v.y);
    getfeobjecttext(o, v.text);
    if (o->type == TEXTMENU_TYPE && v.choosable) {
        const auto* m = reinterpret_cast<const TextMenuObject*>(o);
        v.firstline = m->firstline;
        v.linex = o->x + o->width / 2;
        // A line takes a click in its band when it holds a text.
        for (int row = 0; m->lineheight > 0 && m->lines && row < m->page; row++) {
            const int line = m->firstline + row;
            const bool filled = line < m->capacity && gettextmenuline(o, line)[0];
            const int y = o->y + m->texty + row * m->lineheight + m->lineheight / 2;
            v.liney.push_back(filled && y >= 0 && y < 480 ? y : -1);
        }
    }
    if (o->type == OPTIONSGRID_TYPE && v.choosable) {
        // An options grid: its rows in view, a locked one taking none.
        const auto* g = reinterpret_cast<const OptionsGridObject*>(o);
        v.firstline = g->top;
        for (int row = g->top; row < g->rowcount; row++) {
            int x = 0, y = 0;
            if (!getoptionrowpoint(o, row, &x, &y))
                break;
            const bool open = !g->rows[row].disabled && y >= 0 && y < 480;
            v.liney.push_back(open ? y : -1);
            v.linexs.push_back(x);
        }
    }
    if (o->type == ITEMLIST_TYPE && v.choosable) {
        // The in-match menus' lists: a row an item, those disabled take none.
        const auto* l = reinterpret_cast<const ItemListObject*>(o);
        v.linex = o->x + o->width / 2;
        for (int item = 0; l->items && item < l->itemcount && item < ITEMLIST_MAXITEMS; item++) {
            const int y = o->y + item * ITEMLIST_ROW + ITEMLIST_ROW / 2;
            v.liney.push_back(!(l->disabled >> item & 1) && y >= 0 && y < 480 ? y : -1);
        }
    }
    return v;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

const ViewObject* findviewobject(const std::string& name)
{
    const uint32_t code = makefourcc(name.c_str());
    for (const ViewObject& v : view.objects)
        if (v.name == code)
            return &v;
    return nullptr;
}

std::atomic<unsigned> pointerreads[2];   // reads that found the button let go, pressed

const os::InputScriptHooks scripthooks = {headlesstopscreen, headlesslocate, headlessread, headlesspointerreads,
                                          headlesstakesinput};

}  // namespace

void setheadlessview(int on)
{
    std::lock_guard<std::mutex> hold(view.lock);
    view.on = on ? 1 : 0;
    view.top.clear();
    view.lastscreen = nullptr;
    view.objects.clear();
    view.wiping = false;
    view.framesontop = 0;
}

void noteheadlessscreens()
{
    if (!watched())
        return;
    // The hooks are set once something is watched: a program that links
    // the front end answers its script's waits.
    static const bool hooked = (os::setinputscripthooks(&scripthooks), true);
    (void)hooked;
    const ScreenRecord* top = gettopscreen();
    std::vector<ViewObject> objects;
    for (const LayoutObject* o = top ? top->first : nullptr; o; o = o->next)
        if (o->name)
            objects.push_back(viewof(o));
    const std::string name = top ? top->name : "";
    std::lock_guard<std::mutex> hold(view.lock);
    if (name != view.top && !name.empty())
        screenlog("tick %u screen %s", gettimerticks(), name.c_str());
    if (name != view.top)
        view.framesontop = 0;
    view.top = name;
    view.ingame = getfemode() == 2;
    // Only the front end between matches wipes to a new screen.
    view.frontend = getfemode() == 1;
    view.wiping = view.frontend && getpendingwipe();
    view.lastscreen = top;
    view.objects = std::move(objects);
}

bool getfeobjecttext(const LayoutObject* o, std::string& text)
{
    switch (o->type) {
    case LABEL_TYPE: {
        const auto* l = reinterpret_cast<const LabelObject*>(o);
        text = l->text[0] ? l->text : getfetextbyid(l->textid);
        return true;
    }
    case FADETEXT_TYPE: {
        const auto* f = reinterpret_cast<const FadeTextObject*>(o);
        text = f->text[0] ? f->text : getfetextbyid(f->textid);
        return true;
    }
    case TEXTBUTTON_TYPE: {
        const auto* b = reinterpret_cast<const TextButtonObject*>(o);
        text = b->owntext[0] ? b->owntext : getfetextbyid(b->textid);
        return true;
    }
    case OPTIONSGRID_TYPE: {
        // Each row's value, a line a row.
        const auto* g = reinterpret_cast<const OptionsGridObject*>(o);
        text.clear();
        for (int row = 0; g->rows && row < g->rowcount; row++) {
            if (row)
                text += '\n';
            text += std::to_string(getoptionrowvalue(const_cast<LayoutObject*>(o), row));
        }
        return true;
    }
    case TICKER_TYPE: {
        // The flash text is what the ticker announces (a hub's fixture);
        // the scrolling text runs under it.
        const auto* t = reinterpret_cast<const TickerObject*>(o);
        text = std::string(t->flashtext, strnlen(t->flashtext, sizeof t->flashtext)) + "\n" +
               std::string(t->text, strnlen(t->text, sizeof t->text));
        return true;
    }
    case TEXTMENU_TYPE: {
        const auto* m = reinterpret_cast<const TextMenuObject*>(o);
        text.clear();
        for (int line = 0; m->lines && line < m->linecount && line < m->capacity; line++) {
            if (line)
                text += '\n';
            text += gettextmenuline(o, line);
        }
        return true;
    }
    default:
        return false;
    }
}

std::string headlesstopscreen()
{
    std::lock_guard<std::mutex> hold(view.lock);
    // A match in play with no stop's screen up is a screen of its own to a
    // script: keys meant for play wait for it.
    if (view.top.empty() && view.ingame && matchloopplaying())
        return HEADLESS_MATCH;
    return view.top;
}

void noteheadlesspointer(int pressed)
{
    pointerreads[pressed ? 1 : 0].fetch_add(1);
    if (!watched())
        return;
    std::lock_guard<std::mutex> hold(view.lock);
    view.framesontop++;
}

unsigned headlesspointerreads(int pressed)
{
    return pointerreads[pressed ? 1 : 0].load();
}

bool headlesstakesinput()
{
    std::lock_guard<std::mutex> hold(view.lock);
    return readylocked();
}

// Of objects sharing a name (a screen's background box is often called as
// its back button is), the one a click reaches.
const ViewObject* findclickedobject(const std::string& name)
{
    const uint32_t code = makefourcc(name.c_str());
    const ViewObject* found = nullptr;
    for (const ViewObject& v : view.objects)
        if (v.name == code && (!found || (!found->takesclicks && v.takesclicks)))
            found = &v;
    return found;
}

bool headlesslocate(const std::string& object, int line, int* x, int* y)
{
    std::lock_guard<std::mutex> hold(view.lock);
    if (!readylocked())
        return false;
    const ViewObject* v = findclickedobject(object);
    if (!v || !v->choosable)
        return false;
    if (line < 0) {
        *x = v->x;
        *y = v->y;
        return true;
    }
    const int row = line - v->firstline;
    if (row < 0 || row >= int(v->liney.size()) || v->liney[size_t(row)] < 0)
        return false;
    *x = v->linexs.empty() ? v->linex : v->linexs[size_t(row)];
    *y = v->liney[size_t(row)];
    return true;
}

bool headlessread(const std::string& object)
{
    std::lock_guard<std::mutex> hold(view.lock);
    // An object that shows no text reads as empty: the script goes on.
    const ViewObject* v = findviewobject(object);
    if (!v)
        return false;
    screenlog("text %s %s", object.c_str(), quoted(v->text).c_str());
    return true;
}
