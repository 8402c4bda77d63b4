/*
 * Builds the team list the choice screens work from, keeps the two sides' places in it, and puts
 * team names, flags and rating bars on layout objects. A load function fills `lists` from the
 * database and, in a link game, replaces the client's ids with the server's; the index functions
 * then answer from that shared state. Flags load either at once or through a background read,
 * which needs openteamspeech first for its block and a later installarrivedflags to show the
 * picture. closeteamspeech ends that cycle.
 */
#include "fe/screens/teamlists.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/bars.h"
#include "fe/objects/box.h"
#include "fe/objects/buttons.h"
#include "fe/objects/fadetext.h"
#include "fe/objects/label.h"
#include "fe/screens/screencodes.h"
#include "lib/core/bytes.h"
#include "lib/gfx/text.h"
#include "lib/io/asyncread.h"
#include "lib/io/files.h"
#include "link/netlink.h"
#include "shell/paths.h"

namespace {

constexpr int LIST_FRIENDLY = 104;
constexpr int TOURNAMENT_FIRSTMOVED = 32;
// Team ids, not list places; loadtourteamlist moves whichever of them the list holds.
constexpr int MOVED_TO_END[] = {87, 62, 64, 41, 29, 31, 39, 33};

struct Lists {
    int16_t ids[TEAMLIST_MAX];
    int32_t count;
    int32_t left, right;
    int active = 1;
    // The big flag block and its reader.
    void* block;
    // Set while this code's own initasync is in force, so that initasync and delasync stay paired
    // when the open or close is repeated.
    bool asyncstarted;
    bool audio;
    // 0 means that no read is pending.
    int32_t request;
    LayoutObject* target;   // the object the pending picture goes to
    int pendingpicture;
    bool arrived;
} lists;

struct Pair {
    int id, picture;
};
// Team id to flag picture number. The ids are not in ascending order (31 stands after 69), which
// lookup allows because it scans from the start.
constexpr Pair FLAGS[] = {
    {26, 0},   {29, 1},   {32, 2},   {33, 3},   {34, 4},   {35, 5},   {36, 6},   {37, 7},
    {38, 8},   {39, 9},   {41, 10},  {47, 11},  {49, 12},  {52, 13},  {53, 14},  {54, 15},
    {56, 16},  {57, 17},  {59, 18},  {60, 19},  {61, 20},  {62, 21},  {63, 22},  {64, 23},
    {65, 24},  {67, 25},  {69, 26},  {31, 27},  {71, 28},  {72, 29},  {86, 30},  {87, 31},
    {88, 32},  {599, 33}, {635, 34}, {704, 35}, {752, 36}, {760, 37}, {796, 38}, {815, 39},
};
// Several ids share a picture: 861 and 865 both give 0, which is also getclassicpicture's answer
// for an id not listed.
constexpr Pair CLASSICS[] = {
    {861, 0}, {862, 1}, {863, 2}, {864, 3}, {865, 0}, {866, 4}, {867, 5}, {868, 3},
    {869, 6}, {870, 5}, {871, 4}, {872, 2}, {873, 5}, {874, 7}, {875, 2}, {876, 5},
};
// One row for each edition, one column for each side: edition 4 gives team 38 for side 0 and 86
// for any other side.
constexpr int DEFAULTS[6][2] = {{69, 59}, {52, 815}, {71, 59}, {72, 47}, {38, 86}, {47, 71}};

int lookup(const Pair* table, int n, int id, int otherwise)
{
    for (int i = 0; i < n; i++)
        if (table[i].id == id)
            return table[i].picture;
    return otherwise;
}

// True on the machine whose list counts: alone or as the server. A link client skips the sort,
// since sharelist overwrites its ids anyway.
bool sharesfiles()
{
    return !getnetsession() || isnetserver();
}

// List 104 of the database, sorted by the machine that reads the files, into
// the team list: at most `most` ids.
void readlist(int most)
{
    const int length = dbloadteamlist(LIST_FRIENDLY);
    DbList* work = dblist(DB_TEAMWORK);
    std::memset(lists.ids, 0, sizeof lists.ids);
    if (sharesfiles() && work)
        dbsortlist(work, 0);
    // Bounded by both the list's length and the caller's limit; without a work list the count is 0
    // and the ids stay zeroed.
    const int n = work ? (length < most ? length : most) : 0;
    for (int i = 0; i < n; i++)
        lists.ids[i] = int16_t(readle16(work->elements + size_t(i) * size_t(work->elemsize)));
    lists.count = n;
}

// In a link game every machine takes the server's list.
void sharelist()
{
    if (!getnetsession())
        return;
    // Only the ids travel. lists.count is not sent, so each machine keeps the count from its own
    // readlist.
    if (isnetserver()) {
        sendnetinfo(1, lists.ids, TEAMLIST_BYTES);
        return;
    }
    uint32_t length = 0;
    waitnetinfo(1, lists.ids, TEAMLIST_BYTES, &length);
}

// The cast to uint8_t matters: toupper is undefined for negative values, which accented letters
// can be where char is signed.
void upper(char* text)
{
    for (; *text; text++)
        *text = char(std::toupper(uint8_t(*text)));
}

// A name field copied by its width: a full-width name has no terminator.
void copyname(char* out, const char* field, size_t width)
{
    // out needs width + 1 bytes, because a full-width name gets its terminator after the last
    // copied character.
    size_t n = 0;
    while (n < width && field[n])
        n++;
    std::memcpy(out, field, n);
    out[n] = 0;
    upper(out);
}

int fontof(const LayoutObject* o)
{
    switch (o->type) {
    case LABEL_TYPE:
        return reinterpret_cast<const LabelObject*>(o)->font;
    case FADETEXT_TYPE:
        return reinterpret_cast<const FadeTextObject*>(o)->font;
    case TEXTBUTTON_TYPE:
        return reinterpret_cast<const TextButtonObject*>(o)->font;
    default:
        return 1;
    }
}

int widthof(const char* text, int font)
{
    // Measuring leaves this font selected; the previous one is not put back.
    setfefont(font);
    int x = 0, y = 0, w = 0, h = 0;
    textextent(text, &x, &y, &w, &h);
    return w;
}

// Opens the file only to learn its size and closes it again; false when it cannot be opened.
bool fileof(const char* path, int32_t* size)
{
    FileHandle handle{};
    int32_t start = 0;
    if (!openhandlereport(path, &handle, &start, size, 0))
        return false;
    closehandle(handle);
    return true;
}

// Points a picture object's shape at the file: the shape cache reads it.
int showpicturefile(LayoutObject* o, const char* directory, const char* name)
{
    if (!o || o->type != BOX_TYPE)
        return 0;
    auto* box = reinterpret_cast<BoxObject*>(o);
    // The shape path is global to the front end, so it is copied first and put back before the
    // slot is tested; a failed registration leaves it unchanged too.
    char previous[FESHAPE_PATH];
    std::snprintf(previous, sizeof previous, "%s", getfeshapepath());
    setfeshapepath(directory);
    const int slot = registerfeshape(name);
    setfeshapepath(previous);
    if (slot < 0)
        return 0;
    // The new slot is acquired before the old one is released, so that a box shown the same
    // picture again never leaves the slot without a holder in between.
    acquirefeshape(slot);
    if (box->shapeslot >= 0)
        releasefeshape(box->shapeslot);
    box->shapeslot = int16_t(slot);
    box->shape = BOX_FIRSTSHAPE;
    o->state |= OBJSTATE_REDRAW;
    return 1;
}

int loadpicture(LayoutObject* o, const char* directory, const char* name)
{
    char path[96];
    std::snprintf(path, sizeof path, "%s%s", directory, name);
    int32_t size = 0;
    // A missing, empty or oversized file is refused before the box is touched, so the object keeps
    // its present picture.
    if (!o || !fileof(path, &size) || size <= 0 || size > FLAGBLOCK_BYTES)
        return 0;
    return showpicturefile(o, directory, name);
}

void onflagread(int32_t request)
{
    // An answer for a read that has since been cancelled or replaced does not match the current
    // request and is ignored.
    if (request == lists.request)
        lists.arrived = true;
}

}  // namespace

// A shorter list gives a shorter choice: the list is never read past its
// members.
void loadfriendlyteams()
{
    readlist(FRIENDLY_TEAMS);
    sharelist();
}

void loadtourteamlist()
{
    readlist(TEAMLIST_MAX);
    // Either array can hold the whole list, so the split cannot overflow whichever way the teams
    // fall.
    int16_t kept[TEAMLIST_MAX], moved[TEAMLIST_MAX];
    int nkept = 0, nmoved = 0;
    for (int i = 0; i < lists.count; i++) {
        bool move = false;
        for (int id : MOVED_TO_END)
            move = move || lists.ids[i] == id;
        (move ? moved[nmoved++] : kept[nkept++]) = lists.ids[i];
    }
    // The moved teams take the places from 32 on, in list order; the others
    // keep theirs, before and after them.
    int n = 0;
    for (int i = 0; i < nkept && n < TOURNAMENT_FIRSTMOVED; i++)
        lists.ids[n++] = kept[i];
    for (int i = 0; i < nmoved; i++)
        lists.ids[n++] = moved[i];
    // With 40 kept and 8 moved teams, kept 0-31 stay in place, the moved ones take 32-39 and kept
    // 32-39 follow at 40-47. With only 20 kept, the moved ones start at 20 and this loop adds
    // nothing.
    for (int i = TOURNAMENT_FIRSTMOVED < nkept ? TOURNAMENT_FIRSTMOVED : nkept; i < nkept; i++)
        lists.ids[n++] = kept[i];
    sharelist();
}

int getteamcount()
{
    return lists.count;
}

// An index outside the list gives 0, so the side indexes can be stored unchecked and are tested
// here.
int getteamid(int index)
{
    return index >= 0 && index < lists.count ? lists.ids[index] : 0;
}

// An id that is not in the list gives 0, the same answer as for the first team.
int findteamindex(int id)
{
    for (int i = 0; i < lists.count; i++)
        if (lists.ids[i] == id)
            return i;
    return 0;
}

int getleftindex()
{
    return lists.left;
}

int getrightindex()
{
    return lists.right;
}

void setleftindex(int index)
{
    lists.left = index;
}

void setrightindex(int index)
{
    lists.right = index;
}

int getactiveside()
{
    return lists.active;
}

void setactiveside(int side)
{
    lists.active = side;
}

void sharesideindexes()
{
    if (!getnetsession())
        return;
    int32_t indexes[2] = {getleftindex(), getrightindex()};
    if (isnetserver()) {
        // The left index goes first, and the client waits in the same order; both use the same
        // channel number, so the two sequences must stay matched.
        sendnetinfo(1, &indexes[0], 4);
        sendnetinfo(1, &indexes[1], 4);
        return;
    }
    uint32_t length = 0;
    waitnetinfo(1, &indexes[0], 4, &length);
    waitnetinfo(1, &indexes[1], 4, &length);
    setleftindex(indexes[0]);
    setrightindex(indexes[1]);
}

int defaultteamid(int edition, int side)
{
    const int e = edition >= 0 && edition < 6 ? edition : 0;
    return DEFAULTS[e][side ? 1 : 0];
}

int getflagpicture(int id)
{
    return lookup(FLAGS, int(std::size(FLAGS)), id, FLAG_DEFAULT);
}

int getclassicpicture(int id)
{
    return lookup(CLASSICS, int(std::size(CLASSICS)), id, 0);
}

void flagpicturepath(int picture, char* path, int size)
{
    std::snprintf(path, size_t(size), "fe\\global\\f%03d.fsh", picture);
}

int loadflagpicture(LayoutObject* object, int picture)
{
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.fsh", picture);
    return loadpicture(object, ".\\fe\\global\\", name);
}

// Takes a team id, unlike loadflagpicture, which takes a picture number: id 874 maps to picture 7
// and so to "sc07.fsh".
int loadclassicpicture(LayoutObject* object, int id)
{
    char name[16];
    std::snprintf(name, sizeof name, "sc%02d.fsh", getclassicpicture(id));
    return loadpicture(object, ".\\fe\\global\\", name);
}

void loadflagasync(LayoutObject* object, int picture)
{
    // There is one block and one request, so an earlier read is cancelled before the block is used
    // again; the latest call wins.
    if (lists.request) {
        cancelasyncload(lists.request);
        lists.request = 0;
    }
    lists.arrived = false;
    char path[64];
    flagpicturepath(picture, path, sizeof path);
    int32_t size = 0;
    if (!object || !lists.block || !fileof(path, &size) || size <= 0 || size > FLAGBLOCK_BYTES)
        return;
    lists.target = object;
    lists.pendingpicture = picture;
    lists.request = asyncloadfileadr(path, lists.block, FLAGBLOCK_BYTES, onflagread);
}

void installarrivedflags()
{
    if (!lists.arrived)
        return;
    lists.arrived = false;
    // The request is cleared before the status test, so a failed read is dropped as well and
    // leaves the object's picture alone.
    const int32_t request = lists.request;
    lists.request = 0;
    if (getasyncreadstatus(request) < 0 || !lists.target)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.fsh", lists.pendingpicture);
    showpicturefile(lists.target, ".\\fe\\global\\", name);
}

void setobjecttext(LayoutObject* o, const char* text)
{
    if (!o)
        return;
    switch (o->type) {
    case LABEL_TYPE:
        setlabeltext(o, text);
        break;
    case FADETEXT_TYPE:
        setfadetext(o, text);
        break;
    case TEXTBUTTON_TYPE:
        settextbuttontext(o, text);
        break;
    default:
        break;
    }
    o->state |= OBJSTATE_REDRAW;
}

void fitteamname(LayoutObject* object, const TeamInfo* team, int width)
{
    if (!object || !team)
        return;
    char full[sizeof team->fullname + 1], medium[sizeof team->medname + 1], shortname[sizeof team->shortname + 1];
    copyname(full, team->fullname, sizeof team->fullname);
    copyname(medium, team->medname, sizeof team->medname);
    copyname(shortname, team->shortname, sizeof team->shortname);
    const int font = fontof(object);
    const char* chosen = shortname;
    // The longest name that fits is taken, tried from full to medium. The short name is the last
    // resort and is used even when it is too wide; a negative width means no limit.
    if (width < 0 || widthof(full, font) <= width)
        chosen = full;
    else if (widthof(medium, font) <= width)
        chosen = medium;
    setobjecttext(object, chosen);
}

int ratingbars(int byte)
{
    // Maps the byte to 1-10 with integer division: 37 gives 10 and then 5 bars, 47 gives 20 and
    // then 10. A byte of 28 or less would come to 0 and is raised to 1; higher bytes stop at 10.
    int v = byte - 27;
    if (v < 1)
        v = 1;
    v = v * 10 / 20;
    return v < 1 ? 1 : v > 10 ? 10 : v;
}

void getteamratings(int id, int ratings[RATINGS])
{
    TeamInfo team{};
    const bool known = dbgetteam(&team, id) != 0;
    for (int i = 0; i < RATINGS; i++) {
        // The first four ratings come from the team's lines and any after them from the overall
        // value; an unknown team gets 1 throughout.
        const uint8_t byte = i < 4 ? team.lines[i] : team.overall;
        ratings[i] = known ? ratingbars(byte) : 1;
    }
}

void setupteampanel(ScreenRecord* screen, int side, int id)
{
    int ratings[RATINGS];
    getteamratings(id, ratings);
    for (int i = 0; i < RATINGS; i++) {
        char name[8];
        // Side 2 uses the objects "rb01" onward, any other side "lb01" onward. Bars the layout
        // lacks are skipped.
        std::snprintf(name, sizeof name, "%cb%02d", side == 2 ? 'r' : 'l', i + 1);
        LayoutObject* bar = findobjectnamed(screen, name);
        if (!bar)
            continue;
        // The bars are the strip pictures of the kit, or, drawn by
        // themselves, bars filled to a tenth a step.
        if (bar->type == BARGRAPH_TYPE)
            setbargraphvalue(bar, ratings[i]);
        else if (bar->type == PERCENTBAR_TYPE)
            setbarpercent(bar, ratings[i] * 10);
        bar->state |= OBJSTATE_REDRAW;
    }
}

void openteamspeech()
{
    if (!lists.block)
        lists.block = fealloc(FLAGBLOCK_BYTES, 0);
    audinitspeech();
    audopenphrasedata();
    lists.audio = audisenabled() != 0;
    // Background reading is started here only when audio is disabled. The answer is kept in
    // lists.audio because closeteamspeech decides by it whether to call delasync.
    if (!lists.audio && !lists.asyncstarted) {
        initasync(3);
        lists.asyncstarted = true;
    }
}

void closeteamspeech()
{
    // The pending read is cancelled before the block is freed, as it was given that memory to
    // write to.
    if (lists.request) {
        cancelasyncload(lists.request);
        lists.request = 0;
    }
    lists.arrived = false;
    lists.target = nullptr;
    if (lists.block) {
        fefree(lists.block);
        lists.block = nullptr;
    }
    if (!lists.audio && lists.asyncstarted) {
        delasync();
        lists.asyncstarted = false;
    }
}

int objectfont(const LayoutObject* object)
{
    return fontof(object);
}

int textwidthinfont(const char* text, int font)
{
    return widthof(text, font);
}

int showpictureinbox(LayoutObject* object, const char* directory, const char* name)
{
    return showpicturefile(object, directory, name);
}

void upperteamname(char* out, const char* field, size_t width)
{
    copyname(out, field, width);
}

// The list in its sorted order, without the regrouping loadtourteamlist does.
void loadwholeteamlist()
{
    readlist(TEAMLIST_MAX);
    sharelist();
}
