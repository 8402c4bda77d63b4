/*
 * Runs the chat of a linked game through up to three layout objects, an input line and a small and
 * a big history, that share one state. Keys fill the input lines and Enter sends them over the net
 * session; messages received by the history box on show are broken into history lines and drawn. A
 * key or a message wakes the boxes, and a stretch without either makes them idle and hidden. The
 * state must be initialised first, and each box's show must run before it is used, since that
 * registers the box and sets the line width.
 */
#include "fe/objects/chatbox.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "lib/core/timer.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/window/input.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "present/display.h"
#include "present/matchfonts.h"
#include "present/sprites.h"
#include "fe/gametype.h"

namespace {

constexpr int CHAT_FEMODEINGAME = 2;
constexpr uint8_t CHATFN_INPUT = 0, CHATFN_HISTORY = 1;
constexpr uint8_t CHATSIZE_BIG = 1;
constexpr int CHATKEY_BACKSPACE = 8, CHATKEY_LINEFEED = 10, CHATKEY_ENTER = 13, CHATKEY_ESCAPE = 27;
constexpr int CHATSCAN_ESCAPE = 1;
constexpr int CHAT_INPUTMAX = CHAT_INPUTBYTES - 1;
constexpr int CHAT_ROWINGAME = 19, CHAT_ROWFRONTEND = 16;
constexpr int CHATCOLOUR_INPUT = 2, CHATCOLOUR_HISTORY = 15;
// The standard placement: all boxes 488 wide at the left edge.
constexpr int16_t CHAT_WIDTH = 488, CHAT_INPUTY = 462, CHAT_INPUTH = 18, CHAT_BIGY = 382, CHAT_BIGH = 80,
                  CHAT_SMALLY = 414, CHAT_SMALLH = 48;

// Text is kept terminated at length, and width is the sum of its characters' widths, so that
// typing and deleting need not measure the whole line again.
struct ChatInputLine {
    char text[CHAT_INPUTBYTES];
    int32_t length;
    int32_t width;
};

struct ChatHistoryLine {
    char text[CHAT_LINEBYTES];
};

// One state for all the boxes: a key handled by the input box changes what the history box draws,
// and the expanded flag decides which history box is on show.
struct ChatBoxState {
    uint8_t expanded;
    uint8_t idle;
    uint8_t expandhold;
    int32_t linewidth;
    int32_t charsperline;
    int32_t drawx, drawy;
    int32_t inputcount;
    ChatInputLine input[CHAT_INPUTLINES];
    uint32_t idletime;
    uint32_t background;
    LayoutObject* inputbox;
    LayoutObject* smallbox;
    LayoutObject* bigbox;
    uint32_t sendpause;
    uint32_t togglepause;
    ChatHistoryLine lines[CHAT_HISTORYLINES];
    // The active queue, oldest first, as indexes into lines; the others are free.
    int32_t active[CHAT_HISTORYLINES];
    int32_t activecount;
} chatstate;

ChatBoxObject* aschat(LayoutObject* o)
{
    return reinterpret_cast<ChatBoxObject*>(o);
}

bool chatkeyis(const LayStatement* st, const char* key)
{
    return std::strcmp(st->key, key) == 0;
}

uint32_t chatnow()
{
    return gettimerticks();
}

// Wrapping tick counts: whether now has reached the mark.
bool chatreached(uint32_t mark)
{
    // The signed difference survives the wrap: with mark 0xFFFFFFFB and now 5 it is 10, so the
    // mark is reached. This holds while the two are less than 2^31 ticks apart.
    return int32_t(chatnow() - mark) >= 0;
}

bool chatsession()
{
    return getnetsession() != nullptr;
}

// Font 0 for the mode's drawing and for measuring in software.
void chatfont()
{
    setfefont(0);
    setmatchfontcolour(0);
}

int32_t chatcharwidth(char c)
{
    // Measured in the font currently set, so callers run chatfont first.
    const char text[2] = {c, 0};
    return textpixels(text);
}

bool ishistoryshown(const ChatBoxObject* c)
{
    // False for the input box too; showchat relies on that to start it hidden.
    return c->function == CHATFN_HISTORY && (chatstate.expanded ? c->size == CHATSIZE_BIG : c->size != CHATSIZE_BIG);
}

void showchatbox(LayoutObject* o)
{
    if (!o)
        return;
    o->state = uint8_t((o->state & ~OBJSTATE_HIDDEN) | OBJSTATE_REDRAW);
}

void showrighthistory()
{
    showchatbox(chatstate.expanded ? chatstate.bigbox : chatstate.smallbox);
}

void wakechat(LayoutObject* o)
{
    // A hidden input box counts as asleep even when idle is 0, because showchat hides it on every
    // show.
    if (chatstate.idle || (chatstate.inputbox && (chatstate.inputbox->state & OBJSTATE_HIDDEN))) {
        showchatbox(chatstate.inputbox);
        showrighthistory();
        chatstate.idle = 0;
    }
    showchatbox(o);
    chatstate.idletime = chatnow() + CHAT_IDLETICKS;
}

ChatInputLine& currentinput()
{
    // With no input yet this is the empty first line, so callers always get a valid line.
    return chatstate.input[chatstate.inputcount > 0 ? chatstate.inputcount - 1 : 0];
}

void emptyinput()
{
    for (ChatInputLine& l : chatstate.input)
        l = ChatInputLine{};
    chatstate.inputcount = 0;
}

// A history line: a free one, else the oldest.
int32_t takehistoryline()
{
    // With the queue full, the oldest index leaves the front and its line is reused. The caller
    // must append the returned index, which keeps each line in the queue at most once.
    if (chatstate.activecount == CHAT_HISTORYLINES) {
        const int32_t oldest = chatstate.active[0];
        std::memmove(chatstate.active, chatstate.active + 1, sizeof(int32_t) * (CHAT_HISTORYLINES - 1));
        chatstate.activecount--;
        return oldest;
    }
    bool used[CHAT_HISTORYLINES] = {};
    for (int32_t i = 0; i < chatstate.activecount; i++)
        used[chatstate.active[i]] = true;
    for (int32_t i = 0; i < CHAT_HISTORYLINES; i++)
        if (!used[i])
            return i;
    return 0;
}

void freeoldesthistory()
{
    if (chatstate.activecount <= 0)
        return;
    // Only the index goes; the text stays in lines until takehistoryline hands that line out
    // again.
    std::memmove(chatstate.active, chatstate.active + 1, sizeof(int32_t) * size_t(chatstate.activecount - 1));
    chatstate.activecount--;
}

// A message into history lines, each as much as fits the line width (at
// least a character, so that every message ends).
void addtohistory(const char* text)
{
    chatfont();
    while (*text) {
        const int32_t index = takehistoryline();
        ChatHistoryLine& line = chatstate.lines[index];
        size_t n = std::strlen(text);
        if (n > CHAT_LINEBYTES - 1)
            n = CHAT_LINEBYTES - 1;
        std::memcpy(line.text, text, n);
        line.text[n] = 0;
        // Shortened a character at a time until it fits; the rest of the text goes round the loop
        // into the next line. The break falls on any character, not just between words.
        while (n > 1 && textpixels(line.text) > chatstate.linewidth)
            line.text[--n] = 0;
        chatstate.active[chatstate.activecount++] = index;
        text += n;
    }
}

// The local player's message: the prefix, then the lines, cut so that it
// keeps within a history line with its terminator.
void sendinput()
{
    char message[CHAT_LINEBYTES];
    getchatprefix(message, CHAT_LINEBYTES);
    size_t length = std::strlen(message);
    for (int32_t i = 0; i < chatstate.inputcount && length < CHAT_LINEBYTES - 1; i++) {
        const size_t room = CHAT_LINEBYTES - 1 - length;
        const size_t n = std::min(room, std::strlen(chatstate.input[i].text));
        std::memcpy(message + length, chatstate.input[i].text, n);
        length += n;
    }
    message[length] = 0;
    // The length includes the terminator. Nothing goes into the history here: lines enter it only
    // through receivenetinfo in updatechat.
    sendnetinfo(0, message, uint32_t(length + 1));
}

uint8_t chatboxkey(LayoutObject* o, uint8_t key)
{
    // A key turned down returns 0, a key used or swallowed returns 1. Escape is left to
    // updatechat, which reads it from the key state, and keys during the pause after a message are
    // turned down.
    if (key == CHATKEY_ESCAPE || key == 0 || !chatsession() || !chatreached(chatstate.sendpause) ||
        aschat(o)->function != CHATFN_INPUT)
        return 0;
    chatfont();
    wakechat(o);
    if (key == CHATKEY_BACKSPACE) {
        ChatInputLine& line = currentinput();
        if (line.length > 0) {
            const char gone = line.text[--line.length];
            line.text[line.length] = 0;
            line.width -= chatcharwidth(gone);
            // An emptied line leaves the count, so the one before it becomes current and the next
            // Backspace deletes from its end.
            if (line.length == 0) {
                line.width = 0;
                if (chatstate.inputcount > 0)
                    chatstate.inputcount--;
            }
        }
    } else if (key == CHATKEY_LINEFEED || key == CHATKEY_ENTER) {
        // Since emptied lines are dropped, an empty current line means there is no input at all.
        // Enter is then swallowed without sending.
        if (currentinput().length == 0)
            return 1;
        sendinput();
        emptyinput();
        chatstate.sendpause = chatnow() + CHAT_SENDPAUSE;
    } else {
        if (chatstate.inputcount < 1)
            chatstate.inputcount = 1;
        ChatInputLine* line = &currentinput();
        // The last byte is kept for the terminator, so a key on a full line is swallowed.
        if (line->length >= CHAT_INPUTMAX)
            return 1;
        const int32_t width = chatcharwidth(char(key));
        if (line->length >= chatstate.charsperline && line->width + width > chatstate.linewidth) {
            // With every input line in use the key is swallowed, and the text so far stays as it
            // is.
            if (chatstate.inputcount >= CHAT_INPUTLINES)
                return 1;
            chatstate.inputcount++;
            line = &currentinput();
        }
        line->text[line->length++] = char(key);
        line->text[line->length] = 0;
        line->width += width;
    }
    o->state |= OBJSTATE_REDRAW;
    // The history box draws the input lines before the current one, so it has to be redrawn when
    // they change.
    showrighthistory();
    return 1;
}

void showchat(LayoutObject* o)
{
    ChatBoxObject* c = aschat(o);
    if (c->shapeslot >= 0)
        acquirefeshape(c->shapeslot);
    // Without a session old text is dropped and idle is set, so the box is hidden further down.
    if (!chatsession())
        clearchatbox();
    if (!isnetserver())
        chatstate.expandhold = 0;
    switch (gametype) {
    case 0:
        chatstate.background = makefourcc("fri2");
        break;
    case 9:
        chatstate.background = makefourcc("cla2");
        break;
    case 10:
        chatstate.background = makefourcc("prc2");
        break;
    case 12:
        chatstate.background = makefourcc("sho2");
        break;
    default:
        chatstate.background = makefourcc("vmp2");
        break;
    }
    o->options |= OBJOPT_NOCLICKS;
    // Box type 0 ignores the layout's place. Both histories end where the input line begins: 414 +
    // 48 = 382 + 80 = 462. Other types keep the layout's rectangle.
    if (c->boxtype == 0) {
        o->x = 0;
        o->width = CHAT_WIDTH;
        if (c->function == CHATFN_INPUT) {
            o->y = CHAT_INPUTY;
            o->height = CHAT_INPUTH;
        } else if (c->size == CHATSIZE_BIG) {
            o->y = CHAT_BIGY;
            o->height = CHAT_BIGH;
        } else {
            o->y = CHAT_SMALLY;
            o->height = CHAT_SMALLH;
        }
    }
    if (c->function == CHATFN_INPUT)
        chatstate.inputbox = o;
    else if (c->size == CHATSIZE_BIG)
        chatstate.bigbox = o;
    else
        chatstate.smallbox = o;
    chatfont();
    // Shared by all the boxes, so the last one shown sets it for them all. The standard box with
    // the default textx gives 488 - 13 - 2 = 473.
    chatstate.linewidth = o->width - c->textx - 2;
    const int32_t widest = textpixels("W");
    chatstate.charsperline = widest > 0 ? chatstate.linewidth / widest : 0;
    if (chatstate.idle) {
        o->state |= OBJSTATE_HIDDEN;
        return;
    }
    // The input box and the history box of the other size are hidden here; wakechat brings back
    // the input box and the right history.
    if (ishistoryshown(c))
        o->state |= OBJSTATE_REDRAW;
    else
        o->state |= OBJSTATE_HIDDEN;
    if (chatstate.input[0].length == 0 && chatstate.activecount == 0)
        o->state |= OBJSTATE_HIDDEN;
}

void hidechat(LayoutObject* o)
{
    const ChatBoxObject* c = aschat(o);
    if (c->shapeslot >= 0)
        releasefeshape(c->shapeslot);
    // One box hiding forgets all three. showchatbox accepts null, so waking does nothing to a
    // forgotten box until showchat registers it again.
    chatstate.inputbox = chatstate.smallbox = chatstate.bigbox = nullptr;
}

void updatechat(LayoutObject* o)
{
    if (!chatsession())
        return;
    ChatBoxObject* c = aschat(o);
    if (c->function == CHATFN_INPUT) {
        if (chatstate.idle || c->boxtype != 0)
            return;
        // The key state stays set while Escape is down, so the pause keeps one press from flipping
        // the size on every update.
        if (getkeystate(CHATSCAN_ESCAPE) && chatreached(chatstate.togglepause)) {
            chatstate.expanded ^= 1;
            chatstate.togglepause = chatnow() + CHAT_TOGGLEPAUSE;
            // On the server, closing the big box by hand sets a hold, so that the test for several
            // input lines below does not open it again.
            if (!chatstate.expanded && isnetserver())
                chatstate.expandhold = 1;
            showrighthistory();
        }
        // Only the input box decides on idling. The history on show sees the flag in its own
        // update and hides itself.
        if (chatreached(chatstate.idletime)) {
            chatstate.idle = 1;
            hideobject(o);
            o->state |= OBJSTATE_REDRAW;
        }
        if (chatstate.inputcount > 1 && !chatstate.expanded && !chatstate.expandhold) {
            chatstate.expanded = 1;
            o->state |= OBJSTATE_REDRAW;
            showrighthistory();
        }
        return;
    }
    // Only the history on show reads the net, so each message is added once and not by both boxes.
    if (!ishistoryshown(c)) {
        hideobject(o);
        return;
    }
    char message[CHAT_LINEBYTES];
    uint32_t length = 0;
    // One message is taken per update. It is read before the idle test below, so a message that
    // comes while idle wakes the boxes instead of leaving them hidden.
    if (receivenetinfo(0, message, CHAT_LINEBYTES, &length)) {
        // The reported length is capped, so the terminator lands inside the buffer even for a
        // message that fills it.
        message[std::min<uint32_t>(length, CHAT_LINEBYTES - 1)] = 0;
        addtohistory(message);
        wakechat(o);
    }
    if (chatstate.idle)
        hideobject(o);
}

void drawchatline(const char* text, int32_t x, int32_t y, int colour)
{
    setmatchfont(colour);
    fortextxy(text, x, y);
}

void drawchatback(const LayoutObject* o, const ChatBoxObject* c)
{
    const int32_t x0 = o->x, y0 = o->y, x1 = o->x + o->width, y1 = o->y + o->height;
    const WindowRecord* w = getcurrentwindowrec();
    const bool eightbit = w && w->bpp == 8;
    if (use3dcard && eightbit) {
        const SpriteCorner corners[4] = {{float(x1), float(y1)}, {float(x0), float(y1)}, {float(x0), float(y0)},
                                         {float(x1), float(y0)}};
        drawquad2d(-1, corners);
    } else {
        shadepolyv(4, x0, y0, x1, y0, x1, y1, x0, y1);
    }
    const ShapeHeader* back = getfeshape(c->shapeslot, chatstate.background);
    if (!back)
        return;
    // The picture's place follows the expanded flag and not the object being drawn, so the input
    // box and the history put it at the same spot.
    const int32_t y = chatstate.expanded ? CHAT_BIGY : CHAT_SMALLY;
    if (eightbit)
        drawtransshape(back, 0, y);
    else
        drawalphashape(back, 0, y);
}

void drawchat(LayoutObject* o)
{
    if (!chatsession() || chatstate.idle)
        return;
    const ChatBoxObject* c = aschat(o);
    if (c->function == CHATFN_HISTORY && !ishistoryshown(c))
        return;
    chatstate.drawx = o->x + c->textx;
    chatstate.drawy = o->y + c->texty;
    if (c->boxtype == 0 && c->shapeslot >= 0)
        drawchatback(o, c);
    chatfont();
    if (c->function == CHATFN_INPUT) {
        const ChatInputLine& line = currentinput();
        if (line.length > 0)
            drawchatline(line.text, chatstate.drawx, chatstate.drawy, CHATCOLOUR_INPUT);
        return;
    }
    const int32_t row = getfemode() == CHAT_FEMODEINGAME ? CHAT_ROWINGAME : CHAT_ROWFRONTEND;
    // The standard small box holds 48 / 19 = 2 rows in game and 48 / 16 = 3 in the front end; the
    // big one 4 and 5. Each input line before the current one takes a row from the history.
    int32_t rows = o->height / row;
    if (chatstate.inputcount > 0)
        rows -= chatstate.inputcount - 1;
    if (rows > CHAT_HISTORYLINES)
        rows = CHAT_HISTORYLINES;
    if (rows < 0)
        rows = 0;
    // Drawing changes the state: lines that do not fit are freed for good. Going from the big box
    // to the small one therefore loses the older lines, and expanding again does not bring them
    // back.
    while (chatstate.activecount > rows)
        freeoldesthistory();
    for (int32_t i = 0; i < chatstate.activecount; i++) {
        drawchatline(chatstate.lines[chatstate.active[i]].text, chatstate.drawx, chatstate.drawy, CHATCOLOUR_HISTORY);
        chatstate.drawy += row;
    }
    // The earlier input lines follow below the history rows. In the small front-end box at y 414
    // with texty 0 and three input lines, rows is 3 - 2 = 1, so they go at 430 and 446; the third
    // is drawn by the input box.
    int32_t y = o->y + c->texty + rows * row;
    for (int32_t i = 0; i + 1 < chatstate.inputcount; i++, y += row)
        drawchatline(chatstate.input[i].text, chatstate.drawx, y, CHATCOLOUR_INPUT);
}

}  // namespace

LayoutObject* createchatbox()
{
    auto* c = static_cast<ChatBoxObject*>(feallocobject(sizeof(ChatBoxObject)));
    if (!c)
        return nullptr;
    c->header.type = CHATBOX_TYPE;
    c->header.show = showchat;
    c->header.hide = hidechat;
    c->header.draw = drawchat;
    c->header.update = updatechat;
    c->header.key = chatboxkey;
    c->textx = 13;
    // Slot 0 is a real slot for this object, so \"none\" has to be -1; showchat, hidechat and
    // drawchat test for >= 0.
    c->shapeslot = -1;
    return &c->header;
}

// Every key is offered to the common keys as well, which pass these by.
uint8_t parsechatboxkey(LayoutObject* object, const LayStatement* st)
{
    ChatBoxObject* c = aschat(object);
    if (chatkeyis(st, "VPATH") || chatkeyis(st, "VPATH2")) {
        checklayout(std::strlen(st->value) < size_t(LAYPATH_SIZE));
        setfeshapepath(st->value);
    } else if (chatkeyis(st, "FNAME")) {
        if (std::strcmp(st->value, "NULL") != 0)
            c->shapeslot = int16_t(registerfeshape(st->value));
    } else if (chatkeyis(st, "SHAPEID")) {
        // The name is packed into a 32-bit code, which has room for four characters.
        checklayout(std::strlen(st->value) <= 4);
        c->shapeid = strcasecmp(st->value, "NULL") == 0 ? 0 : makefourcc(st->value);
    } else if (chatkeyis(st, "BOXTYPE"))
        c->boxtype = uint8_t(parsedecimal(st->value));
    else if (chatkeyis(st, "FUNCTION"))
        c->function = uint8_t(parsedecimal(st->value));
    else if (chatkeyis(st, "SIZE"))
        c->size = uint8_t(parsedecimal(st->value));
    else if (chatkeyis(st, "XOFFSET"))
        c->textx = parsedecimal(st->value);
    else if (chatkeyis(st, "YOFFSET"))
        c->texty = parsedecimal(st->value);
    return 0;
}

void initchatstate()
{
    // Also clears the pauses, the hold and the box pointers, which clearchatbox leaves alone.
    chatstate = ChatBoxState{};
    clearchatbox();
}

void clearchatbox()
{
    chatstate.expanded = 0;
    // Cleared boxes start idle, so they stay out of sight until a key or a message wakes them.
    chatstate.idle = 1;
    chatstate.idletime = 0;
    emptyinput();
    chatstate.activecount = 0;
}

ChatView getchatview()
{
    ChatView v{};
    v.expanded = chatstate.expanded;
    v.idle = chatstate.idle;
    v.expandhold = chatstate.expandhold;
    v.linewidth = chatstate.linewidth;
    v.charsperline = chatstate.charsperline;
    v.inputcount = chatstate.inputcount;
    for (int i = 0; i < CHAT_INPUTLINES; i++)
        v.input[i] = chatstate.input[i].text;
    v.historycount = chatstate.activecount;
    // Goes through the queue, so the view lists the history oldest first whatever the order in
    // lines; entries from historycount on stay as initialised.
    for (int32_t i = 0; i < chatstate.activecount; i++)
        v.history[i] = chatstate.lines[chatstate.active[i]].text;
    v.idletime = chatstate.idletime;
    v.sendpause = chatstate.sendpause;
    return v;
}
