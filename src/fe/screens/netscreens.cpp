// The network lobby and the session room (see netscreens.h), the player's
// network name, and what the links ask of the front end: its pop-ups,
// screens, chat box, side cursors, strings and the waiting picture.
#include "fe/screens/netscreens.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/dirtyrects.h"
#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/frontend.h"
#include "fe/objects/buttons.h"
#include "fe/objects/chatbox.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/textentry.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/fesync.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/netscreensint.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "lib/core/memory.h"
#include "lib/core/timer.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/display.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "link/linkcalls.h"
#include "link/linkplay.h"
#include "link/net/lobby.h"
#include "link/netlink.h"
#include "link/netstatus.h"
#include "shell/langstrings.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

// Runs the lobby, where the player sets a name and creates or joins a game, and the session room,
// where the machines gather until the server starts play. Both reach the network through the
// replaceable table `calls`, and keep their state in `lobby`, `room` and `playername`. Creating or
// joining a game leads to the room, and a 'GoOn' value received there takes a machine on to the
// game screens. During static initialisation the link code is given the front end functions it
// calls back, and netscreenhandlers ties the functions to their screen names.
constexpr int TEXT_DEFAULTNAME = 231;
constexpr int STRING_EMPTYNAME = 1020;
constexpr int TEXT_NOLINK = 195, TEXT_CANNOTJOIN = 1296, TEXT_GAMEFULL = 4592;
constexpr int TEXT_LEAVEGAME = 243, TEXT_EJECT = 1527, TEXT_LINKENDED = 199;
constexpr int GAMEPLAYERS_MOST = 8;
// Both are in timer ticks: how often the lobby lists the games again, and how often a client that
// sees no other player asks for names.
constexpr uint32_t LOBBY_REFRESHTICKS = 300, ROOM_REQUESTTICKS = 100;
// The two values passed between machines in the room: a client's request that the server send the
// player list again, and the signal to start.
constexpr uint32_t VALUE_NAME = 0x6E616D65, VALUE_GOON = 0x476F4F6E;   // 'name', 'GoOn'

// ---- the calls ---------------------------------------------------------------------------

NetScreenCalls realcalls()
{
    NetScreenCalls c{};
    c.getnetsession = getnetsession;
    c.isnetserver = isnetserver;
    c.getlocalmachine = getlocalmachine;
    c.hostnetgame = hostnetgame;
    c.countnetservices = countnetservices;
    c.selectnetservice = selectnetservice;
    c.setnetplayername = setnetplayername;
    c.setnetgameid = setnetgameid;
    c.opennetlink = opennetlink;
    c.disconnectnet = disconnectnet;
    c.listnetgames = listnetgames;
    c.createnetgame = createnetgame;
    c.joinnetgame = joinnetgame;
    c.makeuniquenetname = makeuniquenetname;
    c.updatenetplayerlist = updatenetplayerlist;
    c.setlobbyenabled = setlobbyenabled;
    c.startnetgame = startnetgame;
    // Wrapped because the slot returns a pointer and the value has to be converted to it.
    c.sendnetvalue = [](uint32_t v) -> void* { return sendnetvalue(v); };
    c.receivenetvalue = receivenetvalue;
    c.setnetplayerschanged = setnetplayerschanged;
    c.hostnetlink = hostnetlink;
    c.joinnetlink = joinnetlink;
    c.syncnetfrontend = syncnetfrontend;
    return c;
}

NetScreenCalls calls = realcalls();

template <class F>
void takecall(F& slot, F given)
{
    // A null entry keeps what the slot holds, so a partial table replaces only the calls it names.
    if (given)
        slot = given;
}

// ---- the player's name -------------------------------------------------------------------

char playername[NETWORKNAME_BYTES];

// A name cut to its 51 characters and terminated; `into` holds 52 bytes.
void copyname(char* into, const char* name)
{
    // A null name counts as empty. The length is bounded, so an unterminated field of at least 51
    // bytes can be given too.
    const size_t n = name ? strnlen(name, NETNAME_LONGEST) : 0;
    // memmove allows source and target to overlap.
    if (n)
        std::memmove(into, name, n);
    into[n] = 0;
}


void defaultname()
{
    std::memset(playername, 0, sizeof playername);
    copyname(playername, getfetextbyid(TEXT_DEFAULTNAME));
}

void loadnetworkname()
{
    // The default goes in first, so a missing file or one of the wrong size leaves a usable name.
    defaultname();
    void* block = loaduserfile(NETWORKNAME_FILE, 0);
    if (!block)
        return;
    char name[NETNAME_LONGEST + 1];
    if (readnetworkname(static_cast<const uint8_t*>(block), getmemsize(block), name))
        copyname(playername, name);
    freememadr(block);
}

// Returns 1 only when the whole image was written.
int savenetworkname()
{
    uint8_t image[NETWORKNAME_BYTES];
    writenetworkname(playername, image);
    return saveuserfile(NETWORKNAME_FILE, image, NETWORKNAME_BYTES) == NETWORKNAME_BYTES ? 1 : 0;
}

// Empty text and text of spaces alone are blank; callers then keep the name they had.
bool blank(const char* text)
{
    for (; *text; text++)
        if (*text != ' ')
            return false;
    return true;
}

// ---- the lobby ---------------------------------------------------------------------------

struct Lobby {
    char names[NETGAMES][32];
    uint32_t counts[NETGAMES];
    int count;
    // Index into the present listing, or -1. It holds only until the next refresh, since games
    // come and go.
    int selected;
    // The name of the chosen game, by which refreshgames finds it again when its index has moved.
    char selectedname[32];
    uint32_t nextrefresh;
} lobby;

LayoutObject* nameentry(ScreenRecord* screen)
{
    return findobjectnamed(screen, "mnme");
}

// A missing entry gives an empty string, which callers treat like an entry left blank. `out` must
// hold TEXTENTRY_TEXT bytes.
void entrytext(LayoutObject* entry, char* out)
{
    out[0] = 0;
    if (entry)
        gettextentrytext(entry, out);
}

void endnameediting(ScreenRecord* screen)
{
    LayoutObject* entry = nameentry(screen);
    if (!entry)
        return;
    settextentryediting(entry, 0);
    if (getactiveeditfield() == entry)
        setactiveeditfield(nullptr);
    char text[TEXTENTRY_TEXT];
    entrytext(entry, text);
    if (!text[0])
        settextentrytext(entry, getlangstring(STRING_EMPTYNAME));
}

// The link opened again under the player's name, so that the games this
// machine hosts carry it.
void applyname(ScreenRecord* screen)
{
    clearnetdisconnected();
    char text[TEXTENTRY_TEXT];
    entrytext(nameentry(screen), text);
    if (!blank(text))
        copyname(playername, text);
    char id[NETGAMEID_LONGEST + 1];
    // The id is the start of the player's name, cut to the id's shorter length.
    makenetgameid(playername, id);
    // The link is closed first, and name and id are set before it opens again, so that it opens
    // with them.
    calls.disconnectnet();
    calls.selectnetservice(0);
    calls.setnetgameid(id);
    calls.setnetplayername(playername);
    calls.opennetlink();
}

// Lists the games afresh and restores the selection by name. If "Rovers" was chosen at index 2 and
// the game at index 0 has ended, it is found again at index 1; if it is gone, the selection is
// dropped.
void refreshgames(ScreenRecord* screen)
{
    LayoutObject* list = findobjectnamed(screen, "glst");
    if (list && gettextmenutop(list) > lobby.count)
        settextmenutop(list, 0);
    std::memset(lobby.names, 0, sizeof lobby.names);
    lobby.count = calls.listnetgames(lobby.names, lobby.counts);
    // A count outside the arrays is taken as no games, since the loops below trust it as an index
    // limit.
    if (lobby.count < 0 || lobby.count > NETGAMES)
        lobby.count = 0;
    lobby.selected = -1;
    if (list)
        cleartextmenu(list);
    for (int i = 0; i < lobby.count; i++) {
        lobby.names[i][31] = 0;
        char line[TEXTMENU_STORE];
        std::snprintf(line, sizeof line, "%s (%u)", lobby.names[i], lobby.counts[i]);
        if (list)
            addtextmenuline(list, 0, line);
        // When several games have the same name, the first one listed takes the selection.
        if (lobby.selectedname[0] && std::strcmp(lobby.names[i], lobby.selectedname) == 0 && lobby.selected < 0)
            lobby.selected = i;
    }
    // Forgotten together with the selection, so that a later game of the same name is not chosen
    // by itself.
    if (lobby.selected < 0)
        lobby.selectedname[0] = 0;
    if (list)
        settextmenuhilite(list, lobby.selected);
}

// Join is live only with a game selected in a listing that is not empty.
void updatejoin(ScreenRecord* screen)
{
    if (LayoutObject* join = findobjectnamed(screen, "join"))
        settextbuttondisabled(join, lobby.count > 0 && lobby.selected >= 0 ? 0 : 1);
}

void reopenlink(void*)
{
    calls.opennetlink();
}

// Checks the choice, makes the name unique within the game, opens the link again under that name
// and only then joins. The link type of failure picks the message: no name or game, a full game,
// or no link.
void lobbyjoin(ScreenRecord* screen)
{
    clearchatbox();
    char text[TEXTENTRY_TEXT];
    entrytext(nameentry(screen), text);
    if (!blank(text))
        copyname(playername, text);
    if (lobby.count == 0 || lobby.selected < 0 || blank(playername)) {
        shownetstatus(2, TEXT_CANNOTJOIN, nullptr);
        return;
    }
    // The player counts date from the last refresh, so this catches only games already seen to be
    // full.
    if (lobby.counts[lobby.selected] >= GAMEPLAYERS_MOST) {
        shownetstatus(2, TEXT_GAMEFULL, nullptr);
        return;
    }
    // A full record's size rather than just the name's, as makeuniquenetname is given the buffer
    // to change.
    char name[NETNAMERECORD_BYTES] = {};
    copyname(name, playername);
    calls.makeuniquenetname(lobby.selected, name);
    name[NETNAME_LONGEST] = 0;
    // Shown in the entry before applyname runs, because that reads the name back from there.
    if (LayoutObject* entry = nameentry(screen))
        settextentrytext(entry, name);
    copyname(playername, name);
    applyname(screen);
    // The link was closed and opened again, so the old listing and its indexes no longer hold.
    refreshgames(screen);
    // The game may have gone with the refresh.
    if (lobby.selected >= 0 && calls.joinnetgame(lobby.selected)) {
        // Only a name that got into a game is written to the file here.
        savenetworkname();
        stopmascot();
        gotoscreen("feflow03");
        return;
    }
    calls.disconnectnet();
    setmessagecallback(nullptr, reopenlink);
    shownetstatus(2, TEXT_NOLINK, nullptr);
    reopenlink(nullptr);
}

void lobbymessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == ANSWER_QUIT) {
        stopmascot();
        runstate = RUNSTATE_QUIT;
        return;
    }
    if (code == FEMSG_COMMAND) {
        // For this code `param` points to an integer command, so it must not reach the layout
        // object cast below.
        restartgametype(stopmascot, *static_cast<const int32_t*>(param));
        return;
    }
    if (code == FEMSG_EDITENTER) {
        endnameediting(screen);
        return;
    }
    auto* o = static_cast<LayoutObject*>(param);
    if (!o)
        return;
    switch (o->name) {
    case fourcc("mnme"):
        setactiveeditfield(o);
        settextentryediting(o, 1);
        break;
    case fourcc("sbar"):
        synctextmenutoscrollbar(screen, fourcc("sbar"), fourcc("glst"));
        break;
    case fourcc("glst"): {
        const int line = reinterpret_cast<const TextMenuObject*>(o)->selected;
        // Clicking outside the listed games clears the selection.
        if (line >= 0 && line < lobby.count) {
            lobby.selected = line;
            // The name is kept as well as the index, since the periodic refresh renumbers the
            // games.
            std::memcpy(lobby.selectedname, lobby.names[line], sizeof lobby.selectedname);
        } else {
            lobby.selected = -1;
            lobby.selectedname[0] = 0;
        }
        break;
    }
    case fourcc("cret"):
        clearchatbox();
        // Comes before the game is created, so that the game carries the name now in the entry.
        applyname(screen);
        if (calls.createnetgame()) {
            savenetworkname();
            stopmascot();
            gotoscreen("feflow03");
        } else {
            shownetstatus(2, TEXT_NOLINK, nullptr);
        }
        break;
    case fourcc("join"):
        lobbyjoin(screen);
        break;
    case fourcc("fe06"): {
        // A session that is running is kept when the player goes back; only an idle link is
        // closed.
        if (!calls.getnetsession())
            calls.disconnectnet();
        endnameediting(screen);
        char text[TEXTENTRY_TEXT];
        entrytext(nameentry(screen), text);
        if (!blank(text)) {
            copyname(playername, text);
            savenetworkname();
        }
        stopmascot();
        gotoscreen("feflow06");
        break;
    }
    case fourcc("quit"):
        askscreenquestion(screen, ANSWER_QUIT, TEXT_REALLYQUIT);
        break;
    default:
        break;
    }
}

void lobbyenter(ScreenRecord* screen)
{
    calls.hostnetgame();
    if (LayoutObject* bar = findobjectnamed(screen, "sbar"))
        setscrollbarmax(bar, NETGAMES);
    // Reads the file again, so a name that was changed but not saved is replaced by the stored
    // one.
    loadnetworkname();
    if (LayoutObject* entry = nameentry(screen)) {
        settextentrylength(entry, NETNAME_ENTRY);
        settextentrytext(entry, playername);
        settextentryediting(entry, 0);
    }
    // Coming back with a session alive skips the whole set-up, which would disconnect it.
    if (!calls.getnetsession()) {
        setlinktype(LINKTYPE_NETWORK);
        calls.countnetservices();
        lobby.selected = -1;
        lobby.selectedname[0] = 0;
        char id[NETGAMEID_LONGEST + 1];
        makenetgameid(playername, id);
        calls.disconnectnet();
        calls.selectnetservice(0);
        calls.setnetplayername(playername);
        calls.setnetgameid(id);
        calls.opennetlink();
    }
    refreshgames(screen);
    lobby.nextrefresh = timerticks.load() + LOBBY_REFRESHTICKS;
    startmascot(screen);
    // Depends on the count and selection that refreshgames has just worked out.
    updatejoin(screen);
}

void lobbytick(ScreenRecord* screen)
{
    animatemascot(screen);
    if (LayoutObject* entry = nameentry(screen))
        entry->state |= OBJSTATE_REDRAW;
    updatejoin(screen);
    // The signed difference keeps the test right across a counter wrap: with the refresh due at
    // 0x10 and the time at 0xFFFFFFF0, it is -32, so the refresh waits.
    if (int32_t(timerticks.load() - lobby.nextrefresh) >= 0) {
        lobby.nextrefresh = timerticks.load() + LOBBY_REFRESHTICKS;
        refreshgames(screen);
    }
}

// ---- the session room --------------------------------------------------------------------

struct Room {
    // One record for each machine, the name first and its id after it.
    uint8_t records[LINKMACHINES][NETNAMERECORD_BYTES];
    int count;
    // Index into `records`, or -1 for none. Entry 0 can be selected, but the eject button does not
    // act on it.
    int selected;
    uint32_t nextrequest;
} room;

void refreshplayers(ScreenRecord* screen)
{
    LayoutObject* list = findobjectnamed(screen, "mlst");
    // The shown names go at once when the link is lost, even if no new list arrives.
    if (isnetdisconnected() && list)
        cleartextmenu(list);
    int count = 0;
    // Zero leaves the records and the count as they were.
    if (!calls.updatenetplayerlist(room.records, &count))
        return;
    // Brought into 0..LINKMACHINES, because it bounds the loops and index checks on `records`.
    room.count = count < 0 ? 0 : count > LINKMACHINES ? LINKMACHINES : count;
    if (!list)
        return;
    cleartextmenu(list);
    for (int i = 0; i < room.count; i++) {
        char name[NETNAME_LONGEST + 1];
        std::memcpy(name, room.records[i], NETNAME_LONGEST);
        // A name that fills its field has no terminator in the record.
        name[NETNAME_LONGEST] = 0;
        addtextmenuline(list, 0, name);
    }
    list->state |= OBJSTATE_REDRAW;
    // Clearing and refilling the list loses the highlight, so it is set again.
    settextmenuhilite(list, room.selected);
}

// The button needs at least two players and a selection past entry 0; roommessage tests the
// selection again on a click.
void updateeject(ScreenRecord* screen)
{
    if (LayoutObject* eject = findobjectnamed(screen, "ejct"))
        settextbuttondisabled(eject, room.count < 2 || room.selected <= 0 ? 1 : 0);
}

// Leaving: the link ends and the lobby comes back once the pop-up has shown.
void leaveroom()
{
    calls.disconnectnet();
    setmessagecallbacks(nullptr, nullptr, netstatuscallback);
    shownetstatus(3, TEXT_LINKENDED, "feflow02");
}

// A record's id: the bytes after its name (a 70-byte record, name first).
bool sameplayer(const uint8_t* a, const uint8_t* b)
{
    // With 70-byte records this compares the last 18 bytes, from 52 on. Names are left out, so two
    // players of the same name still differ.
    return std::memcmp(a + 52, b + 52, NETNAMERECORD_BYTES - 52) == 0;
}

void answereject(void*)
{
    const int chosen = room.selected;
    // The selection is dropped whatever the answer, so `chosen` keeps it for the checks below.
    room.selected = -1;
    // The list may have shrunk while the question was up, so the index is checked against the
    // present count.
    if (getmessageanswer() == 0 || chosen < 0 || chosen >= room.count || calls.isnetserver())
        return;
    uint8_t own[NETNAMERECORD_BYTES];
    getnetnamerecord(own);
    // On a client the chosen record has to be its own; choosing another player changes nothing.
    if (sameplayer(own, room.records[chosen]))
        leaveroom();
}

void answerleave(void*)
{
    if (getmessageanswer() != 0)
        leaveroom();
}

void roommessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == FEMSG_COMMAND) {
        restartgametype(stopmascot, *static_cast<const int32_t*>(param));
        return;
    }
    auto* o = static_cast<LayoutObject*>(param);
    if (!o)
        return;
    switch (o->name) {
    case fourcc("ejct"):
        if (room.selected > 0) {
            calls.setlobbyenabled(0);
            setmessagecallback(nullptr, answereject);
            shownetstatus(1, TEXT_EJECT, nullptr);
        }
        break;
    case fourcc("fe02"):
        // With a session the player is asked first, and answerleave does the leaving; without one
        // there is nothing to end.
        if (calls.getnetsession()) {
            calls.setlobbyenabled(0);
            setmessagecallback(nullptr, answerleave);
            shownetstatus(1, TEXT_LEAVEGAME, nullptr);
        } else {
            stopmascot();
            gotoscreen("feflow02");
        }
        break;
    case fourcc("fe06"):
        // Brings the player count up to date before it decides whether play can start.
        refreshplayers(screen);
        // Only the server gives the signal, and only with another player present. The screen does
        // not change here: that happens in roomtick when the value is received.
        if (calls.isnetserver() && calls.getnetsession() && room.count > 1)
            calls.sendnetvalue(VALUE_GOON);
        break;
    case fourcc("mlst"): {
        const int line = reinterpret_cast<const TextMenuObject*>(o)->selected;
        room.selected = line >= 0 && line < room.count ? line : -1;
        break;
    }
    case fourcc("sbar"):
        synctextmenutoscrollbar(screen, fourcc("sbar"), fourcc("mlst"));
        break;
    default:
        break;
    }
}

void roomenter(ScreenRecord* screen)
{
    resetlinktimeout();
    room.nextrequest = timerticks.load() + ROOM_REQUESTTICKS;
    // Reset before the refresh, which highlights this selection and may keep the old count.
    room.selected = -1;
    room.count = 0;
    refreshplayers(screen);
    startmascot(screen);
    LayoutObject* eject = findobjectnamed(screen, "ejct");
    // A client's leave button takes its third look for every state.
    if (eject && !calls.isnetserver() && eject->type == TEXTBUTTON_TYPE) {
        // The cast rests on the type test above; another kind of object would not have these
        // fields.
        auto* b = reinterpret_cast<TextButtonObject*>(eject);
        b->released = b->pushed = b->highlighted;
    }
    updateeject(screen);
}

// Runs on a machine once it has received 'GoOn'. The server starts the game first, then both sides
// synchronise before going to the next screen.
void startlinkgame()
{
    if (calls.isnetserver())
        calls.startnetgame();
    // Drawn before the synchronising call, so the message is on screen while that runs.
    drawnetwaitmessage();
    calls.syncnetfrontend();
    resetsidecursors();
    stopmascot();
    gotoscreen("feflow06");
}

void roomtick(ScreenRecord* screen)
{
    calls.setlobbyenabled(1);
    refreshplayers(screen);
    // The start button is hidden while the player is alone. It is shown again only if hidden, not
    // on every tick.
    if (LayoutObject* start = findobjectnamed(screen, "fe06")) {
        if (room.count < 2)
            hidebutton(start);
        else if (start->state & OBJSTATE_HIDDEN)
            showbutton(start);
    }
    const uint32_t now = timerticks.load();
    // A client in a session that still sees fewer than two players has no full list yet, so it
    // asks again every 100 ticks until one arrives.
    if (!calls.isnetserver() && calls.getnetsession() && room.count < 2 && int32_t(now - room.nextrequest) >= 0) {
        calls.sendnetvalue(VALUE_NAME);
        room.nextrequest = now + ROOM_REQUESTTICKS;
    }
    uint32_t value = 0;
    if (calls.receivenetvalue(&value)) {
        if (value == VALUE_GOON) {
            startlinkgame();
            // The room has been left by now, so its button and mascot must not be updated any
            // more.
            return;
        }
        // The server answers a name request by marking its players as changed. Other machines
        // ignore the value.
        if (value == VALUE_NAME && calls.isnetserver())
            calls.setnetplayerschanged(1);
    }
    updateeject(screen);
    animatemascot(screen);
}

// ---- what the links ask of the front end -------------------------------------------------

int waitslot = -1;
// Null means there is no picture, and drawwaitpicture then does nothing.
const ShapeHeader* waitshape;

// An install tree without the picture simply shows none.
int loadwaitpicture()
{
    waitshape = nullptr;
    if (!gamefileexists("fe\\feflow86\\feflow86.fsh"))
        return 0;
    // The path has to be set before the shape file is registered by its bare name.
    setfeshapepath("..\\feflow86\\");
    waitslot = registerfeshape("feflow86.fsh");
    waitshape = nullptr;
    if (waitslot < 0)
        return 0;
    // The shape is acquired before the picture inside it is looked up.
    acquirefeshape(waitslot);
    waitshape = getfeshape(waitslot, makefourcc("back"));
    return waitshape ? 1 : 0;
}

// Over the front end's picture: the waiting picture centred, the text
// across its middle; then shown at once, since the machines wait.
void drawwaitpicture(const char* text)
{
    if (!waitshape)
        return;
    // The pointer is taken off before drawing and put back after the surface is shown, so it does
    // not end up inside the picture.
    restorepointer();
    beginfedraw();
    clearclip();
    // Half of the space left over goes on either side: on a surface 640 wide, a picture 200 wide
    // would start at 220.
    drawalphashape(waitshape, (FEDIRTY_WIDTH - shapewidth(waitshape)) / 2,
                   (FEDIRTY_HEIGHT - shapeheight(waitshape)) / 2);
    setfefont(2);
    setfecolour(0);
    // A null text is drawn as an empty one, so the picture can be shown alone.
    const char* shown = text ? text : "";
    fortextxy(shown, (FEDIRTY_WIDTH - textpixels(shown)) / 2, (FEDIRTY_HEIGHT - gettextheight()) / 2);
    nullwindow();
    presentfesurface();
    drawpointer();
    // Everything was drawn over outside the normal frame, so the whole surface is marked as
    // changed.
    adddirtyrect(0, 0, FEDIRTY_WIDTH, FEDIRTY_HEIGHT);
}

// A machine whose texts are not loaded still has a name to show others.
char* netplayernamecall(char* buffer)
{
    getnetplayername(buffer);
    // Tried in order: the player's own name, the language string, then a fixed word that needs no
    // loaded text.
    if (!buffer[0])
        copyname(buffer, getlangstring(STRING_EMPTYNAME));
    if (!buffer[0])
        copyname(buffer, "Player");
    return buffer;
}

LinkCalls frontendlinkcalls()
{
    LinkCalls c;
    c.showmessage = [](int kind, int text) { showmessageid(kind, text); };
    c.setmessagecallbacks = setmessagecallbacks;
    c.closemessage = closemessage;
    c.gotoscreen = gotoscreen;
    c.getscreenmode = getscreenmode;
    c.getfemode = getfemode;
    c.clearchatbox = clearchatbox;
    c.resetsidecursors = resetsidecursors;
    c.getlangstring = getlangstring;
    c.loadwaitpicture = loadwaitpicture;
    c.drawwaitpicture = drawwaitpicture;
    c.displaybits = [] { return int(displaysettings.bpp); };
    c.getnetplayername = netplayernamecall;
    return c;
}
// Runs during static initialisation, so the link code has its front end calls without any screen
// having been entered.
[[maybe_unused]] const int wiredlink = (setlinkcalls(frontendlinkcalls()), 0);

}  // namespace

// Refers to the live table, so a caller sees the entries installed at the time of its call.
const NetScreenCalls& netscreencalls()
{
    return calls;
}

void setnetscreencalls(const NetScreenCalls* part)
{
    // Starts again from the real calls, so replacements from an earlier call do not linger.
    // Passing null therefore restores the real table.
    calls = realcalls();
    if (!part)
        return;
    takecall(calls.getnetsession, part->getnetsession);
    takecall(calls.isnetserver, part->isnetserver);
    takecall(calls.getlocalmachine, part->getlocalmachine);
    takecall(calls.hostnetgame, part->hostnetgame);
    takecall(calls.countnetservices, part->countnetservices);
    takecall(calls.selectnetservice, part->selectnetservice);
    takecall(calls.setnetplayername, part->setnetplayername);
    takecall(calls.setnetgameid, part->setnetgameid);
    takecall(calls.opennetlink, part->opennetlink);
    takecall(calls.disconnectnet, part->disconnectnet);
    takecall(calls.listnetgames, part->listnetgames);
    takecall(calls.createnetgame, part->createnetgame);
    takecall(calls.joinnetgame, part->joinnetgame);
    takecall(calls.makeuniquenetname, part->makeuniquenetname);
    takecall(calls.updatenetplayerlist, part->updatenetplayerlist);
    takecall(calls.setlobbyenabled, part->setlobbyenabled);
    takecall(calls.startnetgame, part->startnetgame);
    takecall(calls.sendnetvalue, part->sendnetvalue);
    takecall(calls.receivenetvalue, part->receivenetvalue);
    takecall(calls.setnetplayerschanged, part->setnetplayerschanged);
    takecall(calls.hostnetlink, part->hostnetlink);
    takecall(calls.joinnetlink, part->joinnetlink);
    takecall(calls.syncnetfrontend, part->syncnetfrontend);
}

char* getnetplayername(char* buffer)
{
    // An empty name means none has been loaded yet, so the first caller triggers the file read.
    // `buffer` must hold NETNAME_LONGEST + 1 bytes.
    if (!playername[0])
        loadnetworkname();
    copyname(buffer, playername);
    return buffer;
}

// Changes the name in memory only; savenetworknamefile writes it. `name` must not point into the
// stored name, which is cleared before the copy.
void setnetworkname(const char* name)
{
    std::memset(playername, 0, sizeof playername);
    copyname(playername, name ? name : "");
}

int savenetworknamefile()
{
    return savenetworkname();
}

// ---- the files ---------------------------------------------------------------------------

int readnetworkname(const uint8_t* data, size_t size, char name[NETNAME_LONGEST + 1])
{
    // On a wrong size or no data `name` is left untouched, so the caller must test the result
    // before using it.
    if (!data || size != NETWORKNAME_BYTES)
        return 0;
    std::memcpy(name, data, NETNAME_LONGEST);
    name[NETNAME_LONGEST] = 0;
    return 1;
}

void writenetworkname(const char* name, uint8_t image[NETWORKNAME_BYTES])
{
    // Zeroes the tail, so nothing of an earlier, longer name reaches the file.
    std::memset(image, 0, NETWORKNAME_BYTES);
    if (name)
        std::memcpy(image, name, strnlen(name, NETNAME_LONGEST));
}

void makenetgameid(const char* name, char id[NETGAMEID_LONGEST + 1])
{
    // Clearing one byte more than the longest id leaves the terminator in place even when the name
    // is cut.
    std::memset(id, 0, NETGAMEID_LONGEST + 1);
    if (name)
        std::memcpy(id, name, strnlen(name, NETGAMEID_LONGEST));
}

const ScreenHandlers* netscreenhandlers()
{
    // Each row gives the screen name and its message, enter and tick functions, and the null row
    // ends the table. It is static because callers get a pointer to it.
    static const ScreenHandlers handlers[] = {
        {"feflow02", lobbymessage, lobbyenter, lobbytick, nullptr},
        {"feflow03", roommessage, roomenter, roomtick, nullptr},
        {"feflow04", linktypemessage, linktypeenter, linktypetick, nullptr},
        {"feflow05", modemmessage, modementer, modemtick, nullptr},
        {"feflow14", phonemessage, phoneenter, phonetick, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}

// Copies the state out, so a reader holds a snapshot that later ticks do not alter.
NetScreensView getnetscreensview()
{
    NetScreensView v{};
    v.gamecount = lobby.count;
    v.selectedgame = lobby.selected;
    std::memcpy(v.selectedname, lobby.selectedname, sizeof v.selectedname);
    v.playercount = room.count;
    v.selectedplayer = room.selected;
    v.nextrequest = room.nextrequest;
    fillmodemview(v);
    return v;
}
