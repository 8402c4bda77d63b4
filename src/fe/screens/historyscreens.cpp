#include "fe/screens/historyscreens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/fespeech.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/fmttext.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/objects/scrollbar.h"
#include "fe/screens/cheats.h"
#include "fe/screens/credits.h"
#include "fe/screens/histfiles.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/schedule.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/text.h"

namespace historypages {

constexpr int32_t SCROLLCODE = 0x7363726C;   // 'scrl'
constexpr int TEXTLINE = 16, LONGLINE = 19;
constexpr int NUMBERTEXT = 12;
constexpr int NOBOXWIDTH = 1000;

struct ResultRow {
    LayoutObject* objects[5];   // opponent, played, won, drawn, lost
    char name[32];
    char numbers[4][NUMBERTEXT];
};

struct History {
    int teamid;
    int index;
    // the results pages
    void* results;
    const uint8_t* keys;
    ResultRow* rows;
    HistoryResultsView view;
    // the text pages
    void* items;
    int item;
} h = {0, 0, nullptr, nullptr, nullptr, {-1, -1, 0, 0}, nullptr, 0};

char namebuffer[64];

// ---- the common part ----------------------------------------------------------------------------

void showteamname(ScreenRecord* screen, const char* label)
{
    if (LayoutObject* o = findobjectnamed(screen, label)) {
        setfefont(objectfont(o));
        char upper[sizeof namebuffer * 2];
        uppercasetext(historyteamname(h.teamid), upper);
        setobjecttext(o, upper);
    }
}

void freetextitems()
{
    if (h.items)
        freememadr(h.items);
    h.items = nullptr;
}

void freeresults()
{
    if (h.rows)
        freememadr(h.rows);
    h.rows = nullptr;
    freeresultsfile(h.results);
    h.results = nullptr;
    h.keys = nullptr;
    h.view = HistoryResultsView{-1, -1, 0, 0};
}

void teampagecleanup()
{
    stopmascot();
}

void resultscleanup()
{
    stopmascot();
    freeresults();
}

void textcleanup()
{
    stopmascot();
    freetextitems();
}

void (*cleanupof(const ScreenRecord* screen))()
{
    if (!screen)
        return teampagecleanup;
    if (std::strcmp(screen->name, "feflow29") == 0 || std::strcmp(screen->name, "feflow30") == 0)
        return resultscleanup;
    if (std::strcmp(screen->name, "feflow28") == 0)
        return teampagecleanup;
    return textcleanup;
}

// The messages every page shares; 1 when taken.
int commonmessage(ScreenRecord* screen, int32_t code, void* param)
{
    void (*cleanup)() = cleanupof(screen);
    switch (code) {
    case ANSWER_QUIT:
        cleanup();
        quitfromscreen();
        return 1;
    case FEMSG_COMMAND:
        restartgametype(cleanup, param ? *static_cast<const int32_t*>(param) : 0);
        return 1;
    default:
        break;
    }
    if (code != FEMSG_BUTTONCLICK || !param)
        return 0;
    const uint32_t name = static_cast<const LayoutObject*>(param)->name;
    static const struct {
        uint32_t tab;
        const char* screen;
    } tabs[] = {{fourcc("fe06"), "feflow06"}, {fourcc("fe28"), "feflow28"}, {fourcc("fe29"), "feflow29"},
                {fourcc("fe30"), "feflow30"}, {fourcc("fe31"), "feflow31"}, {fourcc("fe34"), "feflow34"},
                {fourcc("fe88"), "feflow88"}};
    if (name == fourcc("quit")) {
        askscreenquestion(screen, ANSWER_QUIT, TEXT_REALLYQUIT);
        return 1;
    }
    if (name == fourcc("febk")) {
        cleanup();
        gotobackscreen();
        return 1;
    }
    for (const auto& t : tabs)
        if (t.tab == name) {
            cleanup();
            gotoscreen(t.screen);
            return 1;
        }
    return 0;
}

void pagestart(ScreenRecord* screen)
{
    startmascot(screen);
    setpopupowner(screen);
}

void pagetick(ScreenRecord* screen)
{
    animatemascot(screen);
}

// ---- the team page ------------------------------------------------------------------------------

void showhistoryteam(ScreenRecord* screen)
{
    showteamname(screen, "tmnm");
    if (LayoutObject* shield = findobjectnamed(screen, "shld"))
        loadflagpicture(shield, getflagpicture(h.teamid));
}

void teampageenter(ScreenRecord* screen)
{
    pagestart(screen);
    h.index = 0;
    const int count = std::min(getteamcount(), FRIENDLY_TEAMS);
    for (int i = 0; i < count; i++)
        if (getteamid(i) == h.teamid) {
            h.index = i;
            break;
        }
    showhistoryteam(screen);
}

void stepteam(ScreenRecord* screen, int by)
{
    const int count = getteamcount();
    if (count <= 0)
        return;
    h.index = by < 0 ? (h.index <= 0 ? count - 1 : h.index - 1) : (h.index >= count - 1 ? 0 : h.index + 1);
    h.teamid = getteamid(h.index);
    showhistoryteam(screen);
}

void pressarrowof(ScreenRecord* screen, const char* arrow)
{
    if (LayoutObject* button = findobjectnamed(screen, arrow)) {
        if (button->type == SHAPEBUTTON_TYPE)
            pressbutton(button);
        else
            sendfemessage(screen, FEMSG_BUTTONCLICK, button);
    }
}

void teampagemessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (commonmessage(screen, code, param) || code != FEMSG_BUTTONCLICK || !param)
        return;
    switch (static_cast<const LayoutObject*>(param)->name) {
    case fourcc("ltlb"):
        stepteam(screen, -1);
        break;
    case fourcc("ltrb"):
        stepteam(screen, 1);
        break;
    case fourcc("ltll"):
        pressarrowof(screen, "ltlb");
        break;
    case fourcc("ltlr"):
        pressarrowof(screen, "ltrb");
        break;
    default:
        break;
    }
}

// ---- the results pages --------------------------------------------------------------------------

const char* const ROWNAMES[5] = {"top%d", "tpl%d", "two%d", "tdr%d", "tlo%d"};

void putrow(ResultRow& row)
{
    setobjecttext(row.objects[0], row.name);
    for (int c = 0; c < 4; c++)
        setobjecttext(row.objects[1 + c], row.numbers[c]);
}

// The rows from scroll position p: the history team is never a row of its
// own, and no index past the file's last key is read.
void fillresults(int p)
{
    if (!h.rows)
        return;
    HistoryResultsView& v = h.view;
    int index = p;
    if (v.teamindex >= 0 && index == v.teamindex) {
        index++;
        p++;
    }
    v.firstindex = index;
    for (int r = 0; r < HISTORY_ROWS; r++) {
        ResultRow& row = h.rows[r];
        std::memset(row.name, 0, sizeof row.name);
        std::memset(row.numbers, 0, sizeof row.numbers);
        if (p + r <= v.lastindex && index < v.count) {
            setfefont(row.objects[0] ? objectfont(row.objects[0]) : 0);
            char upper[sizeof namebuffer * 2];
            uppercasetext(historyteamname(int(readle16(h.keys + 2 * index))), upper);
            std::snprintf(row.name, sizeof row.name, "%.31s", upper);
            PairRecord rec;
            getheadtohead(h.results, v.teamindex, index, &rec);
            const int values[4] = {rec.won + rec.drawn + rec.lost, rec.won, rec.drawn, rec.lost};
            for (int c = 0; c < 4; c++)
                std::snprintf(row.numbers[c], NUMBERTEXT, "%d", values[c]);
            index++;
            if (index == v.teamindex) {
                index++;
                p++;
            }
        }
        putrow(row);
    }
}

void resultsenter(ScreenRecord* screen, int which)
{
    pagestart(screen);
    freeresults();
    h.rows = static_cast<ResultRow*>(reservememadr("flow28initres", int32_t(sizeof(ResultRow) * HISTORY_ROWS), 0));
    if (!h.rows)
        return;
    std::memset(h.rows, 0, sizeof(ResultRow) * HISTORY_ROWS);
    for (int r = 0; r < HISTORY_ROWS; r++)
        for (int c = 0; c < 5; c++) {
            char name[8];
            std::snprintf(name, sizeof name, ROWNAMES[c], r);
            h.rows[r].objects[c] = findobjectnamed(screen, name);
        }
    int count;
    h.results = loadresultsfile(which, &count, &h.keys);
    h.view.count = count;
    h.view.teamindex = findresultsteam(h.results, h.teamid);
    // A team the file does not hold shows blank rows.
    h.view.lastindex = h.view.teamindex >= 0 ? count - 1 : -1;
    fillresults(0);
    if (LayoutObject* bar = findobjectnamed(screen, "sbar")) {
        setscrollbarpos(bar, 0);
        setscrollbarmax(bar, HISTORY_SCROLLMAX);
    }
}

void internationalsenter(ScreenRecord* screen)
{
    resultsenter(screen, RESULTS_INTERNATIONALS);
}

void tournamententer(ScreenRecord* screen)
{
    resultsenter(screen, RESULTS_TOURNAMENT);
}

void resultsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (commonmessage(screen, code, param) || !param)
        return;
    const auto* o = static_cast<const LayoutObject*>(param);
    if (code == SCROLLCODE && o->name == fourcc("sbar"))
        fillresults(getscrollbarpos(o));
}

// ---- the text pages -----------------------------------------------------------------------------

struct BoxWidths {
    LayoutObject* boxes[2];
    int extra;
};

int32_t sectionwidth(void* argument, int index)
{
    const auto* w = static_cast<const BoxWidths*>(argument);
    const LayoutObject* box = index >= 0 && index < 2 ? w->boxes[index] : nullptr;
    return box ? getfmtinnerwidth(box) + w->extra : NOBOXWIDTH;
}

// The history text of `column` typeset, section i for box i's width.
void loadtexts(int column, BoxWidths widths)
{
    freetextitems();
    char path[HISTPATH_SIZE];
    int32_t offset, length;
    if (findteamhistentry(path, column, h.teamid, &offset, &length) && length > 0)
        h.items = loadmultitext(path, offset, length, 0, sectionwidth, &widths);
}

LayoutObject* fmtbox(ScreenRecord* screen, const char* name)
{
    LayoutObject* o = findobjectnamed(screen, name);
    return o && o->type == FMTBOX_TYPE ? o : nullptr;
}

// The bar redrawn with its new range.
void setrange(ScreenRecord* screen, int maximum)
{
    if (LayoutObject* bar = findobjectnamed(screen, "sbar")) {
        setscrollbarmax(bar, 1);
        setscrollbarpos(bar, 1);
        setscrollbarpos(bar, 0);
        setscrollbarmax(bar, std::max(maximum, 0));
    }
}

// Item `item` into the box and the bar's range for it.
void showitem(ScreenRecord* screen, LayoutObject* box, int item)
{
    if (!box)
        return;
    setfmttext(box, multitextsection(h.items, item));
    const int32_t over = getfmttotalheight(box) - getfmtinnerheight(box);
    setrange(screen, over > 0 ? (over + TEXTLINE - 1) / TEXTLINE : 0);
}

void generalenter(ScreenRecord* screen)
{
    pagestart(screen);
    showteamname(screen, "tnam");
    LayoutObject* box = fmtbox(screen, "mtex");
    if (!box)
        return;
    loadtexts(HISTCOLUMN_GENERAL, BoxWidths{{box, box}, 5});
    showitem(screen, box, 0);
}

void itemsenter(ScreenRecord* screen)
{
    pagestart(screen);
    h.item = 0;
    LayoutObject* box = fmtbox(screen, "mttr");
    if (!box)
        return;
    loadtexts(HISTCOLUMN_ITEMS, BoxWidths{{box, box}, 5});
    showitem(screen, box, 0);
}

void longenter(ScreenRecord* screen)
{
    pagestart(screen);
    LayoutObject* boxes[2] = {fmtbox(screen, "mtxl"), fmtbox(screen, "mtxr")};
    loadtexts(HISTCOLUMN_LONG, BoxWidths{{boxes[0], boxes[1]}, 0});
    int32_t over = 0;
    for (int i = 0; i < 2; i++)
        if (boxes[i]) {
            setfmttext(boxes[i], multitextsection(h.items, i));
            over = std::max(over, getfmttotalheight(boxes[i]) - getfmtinnerheight(boxes[i]));
        }
    setrange(screen, (over + 18) / LONGLINE);
}

void scrolltexts(ScreenRecord* screen, const LayoutObject* bar, std::initializer_list<const char*> boxes, int line)
{
    for (const char* name : boxes)
        if (LayoutObject* box = fmtbox(screen, name))
            setfmtscroll(box, getscrollbarpos(bar) * line);
}

void generalmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (commonmessage(screen, code, param) || !param)
        return;
    const auto* o = static_cast<const LayoutObject*>(param);
    if (code == SCROLLCODE && o->name == fourcc("sbar"))
        scrolltexts(screen, o, {"mtex"}, TEXTLINE);
}

void itemsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (commonmessage(screen, code, param) || !param)
        return;
    const auto* o = static_cast<const LayoutObject*>(param);
    if (code == SCROLLCODE && o->name == fourcc("sbar")) {
        scrolltexts(screen, o, {"mttr"}, TEXTLINE);
        return;
    }
    if (code != FEMSG_BUTTONCLICK || (o->name != fourcc("trnb") && o->name != fourcc("trpb")))
        return;
    const int count = std::max(multitextcount(h.items), 1);
    if (o->name == fourcc("trnb"))
        h.item = h.item >= count - 1 ? 0 : h.item + 1;
    else
        h.item = h.item <= 0 ? count - 1 : h.item - 1;
    showitem(screen, fmtbox(screen, "mttr"), h.item);
}

void longmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (commonmessage(screen, code, param) || !param)
        return;
    const auto* o = static_cast<const LayoutObject*>(param);
    if (code == SCROLLCODE && o->name == fourcc("sbar"))
        scrolltexts(screen, o, {"mtxl", "mtxr"}, LONGLINE);
}

}  // namespace historypages

using namespace historypages;

void sethistoryteam(int index)
{
    h.index = index;
    h.teamid = getteamid(index);
}

int gethistoryteam()
{
    return h.teamid;
}

const char* historyteamname(int teamid)
{
    TeamInfo team{};
    namebuffer[0] = 0;
    if (!dbgetteam(&team, teamid))
        return namebuffer;
    std::snprintf(namebuffer, sizeof namebuffer, "%.*s", int(sizeof team.fullname), team.fullname);
    if (textpixels(namebuffer) >= HISTORY_NAMEWIDTH)
        std::snprintf(namebuffer, sizeof namebuffer, "%.*s", int(sizeof team.medname), team.medname);
    return namebuffer;
}

void closespeechandmascot()
{
    fespeechclose();
    stopmascot();
}

const HistoryResultsView& gethistoryresults()
{
    return h.view;
}

int gethistoryitem()
{
    return h.item;
}

const ScreenHandlers* historyscreenhandlers()
{
    static const ScreenHandlers handlers[] = {
        {"feflow28", teampagemessage, teampageenter, pagetick, nullptr},
        {"feflow29", resultsmessage, internationalsenter, pagetick, nullptr},
        {"feflow30", resultsmessage, tournamententer, pagetick, nullptr},
        {"feflow31", generalmessage, generalenter, pagetick, nullptr},
        {"feflow34", itemsmessage, itemsenter, pagetick, nullptr},
        {"feflow88", longmessage, longenter, pagetick, nullptr},
        {"feflow81", schedulemessage, scheduleenter, scheduletick, scheduleleave},
        {"feflow94", creditsmessage, creditsenter, creditstick, nullptr},
        {"feflow95", cheatsmessage, cheatsenter, cheatstick, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}
