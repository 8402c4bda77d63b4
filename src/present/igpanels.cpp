// The in-match pop-up panels: the state machine, the faces and the turning
// card.
#include "present/igpanels.h"
#include "shell/fecalls.h"

#include <cstdio>
#include <cstring>

#include "lib/core/maths.h"
#include "lib/core/timer.h"
#include "present/picturetime.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "match/shootout.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/igpopups.h"
#include "present/overlays.h"
#include "present/palettes.h"
#include "lib/korven/korven.h"
#include "present/igmenudraw.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/shellcalls.h"
#include "present/sprites.h"
#include "present/texpages.h"
#include "present/venue.h"
#include "present/view.h"
#include "shell/langstrings.h"

namespace {

// Runs the pop-up panels shown over a match: queued records are drawn onto a two-sided card that
// slides up, turns to show its face and slides away. igrunpanels is the frame's entry; it advances
// the timer-driven state machine in step, draws what step leaves visible and then says when the
// next frame is due. The faces are rendered once into memory windows, which are blitted and mapped
// as polygons or, on a card, copied into pieces of a texture page. Everything shares the single
// panel record, so iginitpanels has to build the windows before there is a face to draw.
constexpr int32_t SCREEN_W = 640, SCREEN_H = 480;
// Durations are in timer ticks. RISE is how far the panel climbs in pixels, so it comes to rest
// with its top at 480 - 116 = 364.
constexpr int32_t SLIDE_TICKS = 100, TURN_TICKS = 50, SHOW_TICKS = 450, GOAL_WAIT = 100, RISE = 116;
constexpr int ITEM_MISC = 17, ITEM_STADIUM0 = 0;
// The palette index for pixels that belong to no part of the panel. igpanelcolours makes the same
// entry, 255, the colour key of the card's page, so the two must change together.
constexpr uint8_t CLEARPIXEL = 255;

// All the state of the one panel. The windows are owned here and freed by igfreepanels, while the
// shape pointers are borrowed from banks that must stay loaded as long as the panels are in use.
struct PanelState {
    PanelView v;
    // Tick at which the pause began, read when it ends to move the phase start on.
    uint32_t pausetick;
    // Projected corners for the current angle. Code that changes v.angle has to call computequads
    // as well, or the drawing uses the corners of the old angle.
    PanelQuads quads;
    WindowRecord* face;
    WindowRecord* edges[2];
    WindowRecord* pieces[4];   // "PP_L", "PP_R", "PP_T", "PP_B"
    // Below zero when there is no page; zero counts as a valid page, so clearing the record is not
    // enough to mark it absent.
    int32_t page;
    TexturePiece* pp[4];
    const ShapeHeader* addx;
    const ShapeHeader* snik;
    // Colour table for the edge strips, built by igpanelcolours; it holds nothing usable while
    // stripremapset is zero.
    uint8_t stripremap[256];
    int32_t stripremapset;
};
PanelState panel;

constexpr const char* PIECENAMES[4] = {"PP_L", "PP_R", "PP_T", "PP_B"};
// Width, height and page row of each piece. The face is wider than the 256-pixel page, so it is
// cut into 256 + 152 = 408 columns and the halves are stacked at rows 0 and 95; the two edges
// follow at 190 and 210, ending at row 230 of 256.
constexpr int32_t PIECESIZE[4][3] = {{256, 95, 0}, {152, 95, 95}, {256, 20, 190}, {256, 20, 210}};

// Each row names the left, middle and right picture of one edge; drawstrips picks a row at random.
const char* const STRIPS10[10][3] = {
    {"addu", "addv", "addu"}, {"addy", "city", "addy"}, {"city", "city", "city"}, {"addv", "addv", "addv"},
    {"addx", "city", "addx"}, {"addt", "addt", "addt"}, {"adds", "adds", "adds"}, {"adds", "addw", "addw"},
    {"addu", "addy", "addy"}, {"addz", "addz", "addz"}};
const char* const STRIPS5[5][3] = {{"addv", "addx", "addx"},
                                   {"addw", "addw", "addw"},
                                   {"addy", "addy", "addy"},
                                   {"adds", "addt", "adds"},
                                   {"addw", "addz", "addz"}};

// A slot item's data when it holds a sound shape bank, else null.
const void* bankitem(int item)
{
    uint32_t size = 0;
    const void* data = getitemdata(item, &size);
    return data && checkshapebank(data, size) ? data : nullptr;
}

uint32_t now()
{
    return gettimerticks();
}

// A memory window's base doubles as a shape header, which lets a finished window be drawn like any
// other shape.
const ShapeHeader* windowshape(const WindowRecord* w)
{
    return w ? reinterpret_cast<const ShapeHeader*>(w->base) : nullptr;
}

// Draws into a memory window and puts the previous one back.
class Canvas {
public:
    // The current window is saved even when w is null, so the destructor can restore it in either
    // case. With a null window the drawing target does not change, so callers must test ok before
    // they draw.
    explicit Canvas(WindowRecord* w) : ok(w != nullptr)
    {
        pushwindow(saved);
        if (ok)
            setcurrentwindow(w);
    }
    // Pushed with no window current, none is current again: the platform's
    // pop leaves the canvas selected then.
    ~Canvas()
    {
        const bool none = saved[0].id != WINDOW_ID;
        popwindow(saved);
        if (none)
            nullwindow();
    }
    bool ok;

private:
    WindowRecord saved[2]{};
};

int32_t textwidth(const char* s)
{
    return textpixels(s);
}

// Centres on x by halving the pixel width, so the font has to be selected before the call. A text
// 100 pixels wide at x = 204 starts at 154.
void centred(const char* s, int32_t x, int32_t y)
{
    fortextxy(s, x - textwidth(s) / 2, y);
}

void centrednumber(int32_t n, int32_t x, int32_t y, const char* format = "%d")
{
    char text[16];
    std::snprintf(text, sizeof text, format, n);
    centred(text, x, y);
}

// Looks the colour up in the palette at each call, so a face drawn after a palette change gets the
// index that fits the new one.
uint32_t nearest(uint8_t r, uint8_t g, uint8_t b)
{
    const uint8_t c[3] = {r, g, b};
    return uint32_t(nearestentrycolour(c, PALTYPE_RGB));
}

const char* teamname(int team, int32_t width)
{
    return getfittingteamname(team, width);
}

void flagsandnames(int32_t right, int32_t y)
{
    frontendcalls().drawteamflag(4, 4, 1, 1);
    frontendcalls().drawteamflag(PANEL_WIDTH - 36, 4, 0, 1);
    frontendcalls().setfefont(0);
    centred(teamname(0, 86), 53, y);
    centred(teamname(1, 86), right, y);
}

void valuebox(int32_t value, int32_t x, int32_t y, const char* format = "%d")
{
    // The box is 36 pixels wide and starts 18 to the left of x, which puts the number in its
    // middle.
    fillrect(x - 18, y - 2, 36, 18, nearest(40, 40, 40));
    centrednumber(value, x, y, format);
}

void facekind0()
{
    frontendcalls().setfefont(0);
    flagsandnames(347, 16);
    fortextxy(getlangstring(860), 8, 1);
    // Without a record the panel keeps just the flags, names and heading drawn so far.
    const HeadToHeadRecord* h = frontendcalls().getmatchheadtohead();
    if (!h || h->source == HEADTOHEAD_NONE)
        return;
    const int32_t flag = h->source ? 1 : 0;
    const int32_t counts[3] = {h->firstwins, h->secondwins, h->draws};
    // Two teams with no meetings counted get a single line of text instead of a table of zeros.
    if (counts[0] + counts[1] + counts[2] == 0) {
        centred(getlangstring(flag ? 679 : 1207), 204, 35);
        return;
    }
    centred(getlangstring(flag ? 1966 : 1038), 204, 17);
    // Each row is a text number, then the index into counts for the left and the right column.
    // With 3 first wins, 2 second wins and 1 draw the rows read 3 and 2, 1 and 1, 2 and 3, so the
    // last row mirrors the first.
    const int32_t rows[3][3] = {{1954, 0, 1}, {614, 2, 2}, {1009, 1, 0}};
    for (int r = 0; r < 3; r++) {
        const int32_t y = 35 + 16 * r;
        centred(getlangstring(rows[r][0]), 204, y);
        centrednumber(counts[rows[r][1]], 144, y);
        centrednumber(counts[rows[r][2]], 264, y);
    }
}

// Gives null for a game type that has no title. The result may point into the caller's buffer, so
// that buffer must live until the text has been drawn.
const char* titletext(char* buffer, size_t size)
{
    const int32_t type = matchstate.gametype;
    switch (type) {
    case 2:
        return nullptr;
    case 3:
        return getlangstring(722);
    case 4: case 5: case 6: case 7: case 8:
        std::snprintf(buffer, size, "%s  %s", frontendcalls().getcompetitiontitle(), getlangstring(2027));
        return buffer;
    case GAMETYPE_CLASSIC:
        return getlangstring(1963);
    case GAMETYPE_PRACTICE:
        return getlangstring(1900);
    default:
        return getlangstring(773);
    }
}

void facekind1()
{
    flagsandnames(347, 16);
    char buffer[160];
    if (const char* title = titletext(buffer, sizeof buffer))
        centred(title, 202, -2);
    // The remainder keeps the score to two digits, which fit the box: 103 would show as 3.
    valuebox(int32_t(matchstate.score[0] % 100), 100, 45);
    valuebox(int32_t(matchstate.score[1] % 100), 297, 45);
}

// Builds the text under the clear band. A record with nothing to say leaves the buffer empty and
// no text is drawn.
void bottomline(const PopupRecord& r)
{
    char text[160] = {};
    switch (r.kind) {
    case POPUP_GOAL: {
        // Indexed by the goal's subkind. Entry 0 is a filler, and the test below keeps it and
        // values outside 1 to 6 from being looked up.
        static const int32_t lines[7] = {-1, 1282, 1072, 859, 639, 784, 1941};
        if (r.subkind > 0 && r.subkind < 7)
            std::snprintf(text, sizeof text, "%s", getlangstring(lines[r.subkind]));
        break;
    }
    case POPUP_INJURY:
        if (r.extra)
            langformat(text, sizeof text, getlangstring(917), r.extra);
        break;
    case POPUP_BOOKING:
        if (r.subkind == 0) {
            std::snprintf(text, sizeof text, "%s", getlangstring(1975));
        } else if (r.extra == 0) {
            std::snprintf(text, sizeof text, "%s", getlangstring(1460));
        } else {
            char ban[80];
            langformat(ban, sizeof ban, getlangstring(1075), r.extra);
            // With a ban count present, language value 2 shows the ban text alone, while the
            // others put the general text and a colon before it.
            if (getoptionbytes()[OPTIONBYTE_LANGUAGE] != 2)
                std::snprintf(text, sizeof text, "%s : %s", getlangstring(1460), ban);
            else
                std::snprintf(text, sizeof text, "%s", ban);
        }
        break;
    case POPUP_CHANGE:
        std::snprintf(text, sizeof text, "%s", getlangstring(r.subkind == 1 ? 903 : 1276));
        break;
    case POPUP_TOPSCORER:
    case POPUP_FAIRPLAY:
        // The precision stops the read after 32 characters, whether or not a terminator comes
        // earlier.
        std::snprintf(text, sizeof text, "%.32s", r.teamname);
        break;
    default:
        break;
    }
    if (text[0])
        centred(text, 204, 72);
}

// Draws one block per count, 10 pixels apart and at most eight: a count of 3 gives blocks at 179,
// 189 and 199.
void colourbar(int32_t count, int32_t y, uint32_t colour)
{
    for (int32_t i = 0; i < count && i < 8; i++)
        fillrect(179 + i * 10, y, 8, 12, colour);
}

void faceplayer(const PopupRecord& r)
{
    // Heading text by popup kind, with -1 for kinds that have none. The table is indexed by the
    // enum's values, so renumbering the kinds means reordering it.
    static const int32_t titles[17] = {-1, -1, 808, 916, 328, 1265, 1865, 1787, -1, -1, -1, -1, -1, 1026, 408, 817, 673};
    const uint32_t white = nearest(255, 255, 255);
    plotline(18, 27, 322, 27, white);
    // These two kinds skip the flag and the team name at the right, and bottomline prints the
    // team's name for them.
    const bool teamkind = r.kind == POPUP_TOPSCORER || r.kind == POPUP_FAIRPLAY;
    frontendcalls().setfefont(0);
    if (!teamkind) {
        frontendcalls().drawteamflag(330, 3, (r.team & 1) == 0, 1);
        centred(teamname(r.team & 1, 86), 351, 49);
    }
    // The range tests here and below rely on the order of the popup kinds; a kind added between
    // the two ends also gets these rows.
    if (r.kind >= POPUP_GOAL && r.kind <= POPUP_PLAYERNOTE) {
        colourbar(r.cautions, 36, nearest(255, 255, 0));
        colourbar(r.dismissals, 51, nearest(255, 0, 0));
    }
    if ((r.kind >= POPUP_GOAL && r.kind <= POPUP_PLAYERNOTE) || r.kind == POPUP_TOPSCORER) {
        const int32_t type = matchstate.gametype;
        // Game types 3 to 8 show the record's total, the others its plain goal count.
        const int32_t goals = type >= 3 && type <= 8 ? r.totalgoals : r.goals;
        const char* label = getlangstring(812);
        fortextxy(label, 309 - textwidth(label) - 4, 29);
        fortextf(309, 29, "%d", goals);
    }
    if (r.kind >= POPUP_GOAL && r.kind <= POPUP_CHANGE) {
        const char* label = getlangstring(1862);
        // The label is placed by its width so that it ends 4 pixels before the number, however
        // long the translation is.
        fortextxy(label, 281 - textwidth(label) - 4, 6);
        // The time is split by 60 and padded to two digits each: 125 prints as 02:05.
        fortextf(281, 6, "%02d:%02d", r.time / 60, r.time % 60);
    }
    if (r.kind >= 0 && r.kind < 17 && titles[r.kind] >= 0)
        fortextxy(getlangstring(titles[r.kind]), 26, 29);
    bottomline(r);
    if (r.kind != POPUP_FAIRPLAY) {
        // The name is drawn last because it changes the font; text added after this point would
        // come out in font 1.
        frontendcalls().setfefont(1);
        char name[24];
        std::snprintf(name, sizeof name, "%.20s", r.name);
        fortextxy(name, 26, 3);
    }
}

void facestats(const PopupRecord& r)
{
    flagsandnames(352, -2);
    const int32_t type = matchstate.gametype;
    if (r.kind == POPUP_SCORE) {
        // The caption appears from period number 2 on, or in a shoot-out, and not in the classic
        // game type.
        if ((matchstate.periodnumber >= 2 || matchstate.periodkind == PERIOD_SHOOTOUT) && type != GAMETYPE_CLASSIC) {
            static const int32_t choice[3] = {1242, 895, 820};
            // Language value 5 has a fixed text; the others get one of three at random. The choice
            // is made when the face is rendered, so it holds for as long as that face is shown.
            const int32_t t = getoptionbytes()[OPTIONBYTE_LANGUAGE] == 5 ? 820 : choice[librandom() % 3];
            centred(getlangstring(t), 204, 72);
        }
    } else {
        centred(getlangstring(r.kind == POPUP_SHOTS ? 516 : r.kind == POPUP_POSSESSION ? 1382 : 1709), 204, 72);
    }
    if (type != GAMETYPE_CLASSIC && panel.snik)
        drawtransshape(panel.snik, 138, 17);
    int32_t a = 0, b = 0;
    const char* format = "%d";
    if (r.kind == POPUP_SCORE) {
        a = int32_t(matchstate.score[0] % 100);
        b = int32_t(matchstate.score[1] % 100);
    } else if (r.kind == POPUP_POSSESSION) {
        igpossession(&a, &b);
        // The doubled percent sign survives the later formatting as one, so 55 is shown as 55%.
        format = "%d%%";
    } else {
        // Shots use the fourth header word, corners the first.
        const bool shots = r.kind == POPUP_SHOTS;
        const MatchTeamRecord* t = matchstate.teamrecords;
        a = int32_t((shots ? t[0].corners : t[0].shotsontarget) % 100);
        b = int32_t((shots ? t[1].corners : t[1].shotsontarget) % 100);
    }
    valuebox(a, 110, 27, format);
    valuebox(b, 294, 27, format);
}

// Draws five boxes a side with O for a goal and X for a miss; a kick not yet taken leaves its box
// empty.
void faceshootout()
{
    frontendcalls().setfefont(0);
    centred(getlangstring(1337), 204, 72);
    centred(teamname(0, 190), 115, 6);
    centred(teamname(1, 190), 291, 6);
    int32_t kicks[2][5] = {}, counts[2] = {};
    igshootoutkicks(kicks, counts);
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 5; k++) {
            const int32_t x = (t ? 221 : 46) + 29 * k;
            drawbox(x, 30, x + 24, 50, nearest(255, 255, 255));
            // The second team's row is mirrored, so both sides fill from the outer end inward: its
            // first kick, slot 0, lands at k = 4, x = 221 + 116 = 337, while the first team's
            // starts at 46.
            const int32_t slot = t ? 4 - k : k;
            if (slot < counts[t])
                centred(kicks[t][slot] ? "O" : "X", x + 12, 33);
        }
    centrednumber(int32_t(aishootoutgoals(0)), 29, 31);
    centrednumber(int32_t(aishootoutgoals(1)), 379, 31);
}

// The face of a record, drawn into the face window.
void renderface(const PopupRecord& r)
{
    Canvas c(panel.face);
    if (!c.ok)
        return;
    const bool header = r.kind == POPUP_TEAMSHEET || r.kind == POPUP_TITLE;
    frontendcalls().drawheadedbox(0, 0, PANEL_WIDTH, PANEL_HEIGHT, header ? 16 : 0, 1);
    // Cuts a clear gap four rows high between the main box and the caption line, which the faces
    // draw at row 72.
    if (!header)
        fillrect(0, 67, PANEL_WIDTH, 4, CLEARPIXEL);
    frontendcalls().setfecolour(0);
    switch (r.kind) {
    case POPUP_TEAMSHEET:
        facekind0();
        break;
    case POPUP_TITLE:
        facekind1();
        break;
    case POPUP_SCORE:
    case POPUP_SHOTS:
    case POPUP_POSSESSION:
    case POPUP_CORNERS:
        facestats(r);
        break;
    case POPUP_SHOOTOUT:
        faceshootout();
        break;
    case POPUP_BLANK:
        break;
    default:
        // The player-style kinds are those from zero up to POPUP_BLANK that have no case of their
        // own; a number outside that range leaves the box empty.
        if (r.kind >= 0 && r.kind < POPUP_BLANK)
            faceplayer(r);
        break;
    }
}

void drawstrips()
{
    const void* bank = bankitem(ITEM_STADIUM0);
    const int32_t type = matchstate.gametype;
    const bool short5 = type == GAMETYPE_CLASSIC || type == GAMETYPE_PRACTICE;
    uint8_t saved[256];
    // The translation table is shared with other drawing, so it is saved here and put back at the
    // end.
    gettranslatetable(saved);
    if (panel.stripremapset)
        settranslatetable(panel.stripremap);
    for (WindowRecord* w : panel.edges) {
        Canvas c(w);
        if (!c.ok)
            continue;
        fillwindow(0);
        // Drawn anew for each edge, so the two may show different rows. The modulus must match the
        // length of the table in use.
        const uint32_t row = librandom() % (short5 ? 5u : 10u);
        for (int k = 0; k < 3; k++) {
            const char* name = short5 ? STRIPS5[row][k] : STRIPS10[row][k];
            const ShapeHeader* s = bank ? findshape(bank, name) : nullptr;
            // Three pictures of 128 pixels start at 12, 140 and 268 and end at 396, leaving the
            // same 12-pixel margin on the right of the 408. A missing picture, or one that is not
            // 8-bit, leaves the background fill showing.
            if (s && shapetypeof(s) == SHAPE_8BIT)
                scaleremappedshape(s, 12 + 128 * k, 2, 128, 16);
        }
        frontendcalls().drawboxedges(0, 0, PANEL_WIDTH, PANEL_DEPTH);
    }
    settranslatetable(saved);
}

// Brings the card's pieces up to date with the windows. It has to follow the drawing of face and
// strips, since the page is composed from what the pieces hold at that moment.
void copytopieces()
{
    if (!use3dcard || panel.page < 0)
        return;
    const ShapeHeader* face = windowshape(panel.face);
    for (int i = 0; i < 4; i++) {
        Canvas c(panel.pieces[i]);
        if (!c.ok)
            continue;
        if (i < 2) {
            // Shifting the face 256 to the left puts its columns 256 to 407 into the second piece.
            drawshape(face, i == 0 ? 0 : -256, 0);
        } else {
            const ShapeHeader* edge = windowshape(panel.edges[i - 2]);
            if (edge)
                scaleshape(edge, 0, 0, 256, 20);
        }
    }
    composepage(panel.page, 0);
}

void renderpanel(const PopupRecord& r, bool sequencestart)
{
    renderface(r);
    panel.v.shownkind = r.kind;
    // The strips are chosen once per run of panels, so the card keeps the same edges while records
    // change on its faces.
    if (sequencestart)
        drawstrips();
    copytopieces();
}

// A team sheet is refused when there is no head-to-head record to show; the other kinds pass.
bool accepted(const PopupRecord* r)
{
    if (r->kind != POPUP_TEAMSHEET)
        return true;
    const HeadToHeadRecord* h = frontendcalls().getmatchheadtohead();
    return h && h->source != HEADTOHEAD_NONE;
}

void computequads()
{
    // One strip is enough on a card, where the face is drawn from its outer corners; the software
    // path maps the face in many.
    igpageturnquads(PANEL_WIDTH, PANEL_HEIGHT, PANEL_DEPTH, PANEL_DISTANCE, panel.v.angle,
                    use3dcard ? 1 : PANEL_MAXSTRIPS, &panel.quads);
}

void markpanelarea()
{
    if (overlayinset())
        addoverlayrect(93, 360, 454, 119);
}

SpriteCorner corner(const PanelQuads& q, int slice, int c, int32_t x, int32_t y)
{
    return {float(x + q.x[slice][c]), float(y + q.y[slice][c])};
}

float cornerdepth(const PanelQuads& q, int slice, int c)
{
    int32_t z = q.z[slice][c];
    // Clamps z to 47 either way and maps it onto 6.0 to 7.0, smaller being nearer: -47 gives 6.0,
    // 0 gives 6.5.
    z = z < -47 ? -47 : z > 47 ? 47 : z;
    return float(z + 47) / 94.0f + 6.0f;
}

// On a card: face-on the two face pieces flat, otherwise the visible faces
// as textured quads.
void drawcardpanel(int32_t x, int32_t y)
{
    const int32_t a = panel.v.angle;
    if (a == 0 || a == 512) {
        drawpiece2d(panel.pp[0], x, y, 0);
        drawpiece2d(panel.pp[1], x + 256, y, 0);
        return;
    }
    korven.KORVEN_setstate(KSTATE_FILTER, 1);
    const PanelQuads& q = panel.quads;
    // The angle counts 1024 to a turn and the cosine takes 65536, hence the factor 64. A positive
    // cosine means the front side is towards the viewer.
    const bool front = fixcos(a * 64) > 0;
    const int left = front ? QUAD_FRONTLEFT : QUAD_BACKLEFT, right = front ? QUAD_FRONTRIGHT : QUAD_BACKRIGHT;
    // The face, split at 256 of its 408 columns.
    const float split = 256.0f / float(PANEL_WIDTH);
    for (int half = 0; half < 2; half++) {
        SpriteCorner c[4];
        float d[4];
        const int s0 = 0, s1 = q.slices - 1;
        // The corners run bottom right, bottom left, top left, top right. Slice 0 is at the top
        // for whichever side is in view.
        const int ends[4][2] = {{s1, right}, {s1, left}, {s0, left}, {s0, right}};
        for (int k = 0; k < 4; k++) {
            c[k] = corner(q, ends[k][0], ends[k][1], x, y);
            d[k] = cornerdepth(q, ends[k][0], ends[k][1]);
        }
        // Interpolate the split column along the top and bottom edges.
        auto lerp = [](SpriteCorner l, SpriteCorner r, float t) { return SpriteCorner{l.x + (r.x - l.x) * t, l.y + (r.y - l.y) * t}; };
        if (half == 0) {
            // The card turns about a horizontal axis, so both ends of a top or bottom edge have
            // the same depth. A straight interpolation at 256 / 408, about 0.627, is therefore
            // exact, and the depths in d need no adjusting.
            c[0] = lerp(c[1], c[0], split);
            c[3] = lerp(c[2], c[3], split);
        } else {
            c[1] = lerp(c[1], c[0], split);
            c[2] = lerp(c[2], c[3], split);
        }
        drawpiecequad(panel.pp[half], c, d);
    }
    korven.KORVEN_setstate(KSTATE_FILTER, 0);
}

void drawpanel()
{
    // In these modes the panel is not drawn, but step has already run, so its timing goes on and
    // the queue still empties.
    if (getreplaymode() == REPLAYMODE_ACTIONDUE || matchstate.gametype == GAMETYPE_DEMO || getreplaymode() == REPLAYMODE_SAVEDVIEW)
        return;
    if (use3dcard) {
        drawcardpanel(panel.v.x, panel.v.y);
        return;
    }
    const ShapeHeader* edges[2] = {windowshape(panel.edges[0]), windowshape(panel.edges[1])};
    igdrawturnedpanel(windowshape(panel.face), edges, panel.v.x, panel.v.y, PANEL_WIDTH, PANEL_HEIGHT, PANEL_DEPTH,
                      panel.v.angle, PANEL_MAXSTRIPS, &panel.quads);
    markpanelarea();
}

void setangle(int32_t angle)
{
    // Wraps the angle into one turn, so 1024 becomes 0, and projects again just when it has
    // changed.
    angle &= 1023;
    if (angle != panel.v.angle) {
        panel.v.angle = angle;
        computequads();
    }
}

// One step of the state machine; false when nothing is to be drawn.
bool step()
{
    // Unsigned subtraction gives the right elapsed time even when the tick counter wraps between
    // the two readings.
    const uint32_t t = now() - uint32_t(panel.v.phasestart);
    switch (panel.v.state) {
    case PANEL_IDLE: {
        PopupRecord* head = ignextpopup();
        if (!head)
            return false;
        if (!accepted(head)) {
            igdroppopup();
            return false;
        }
        if (panel.v.wait) {
            // The signed difference keeps the comparison right across a wrap of the counter.
            if (int32_t(now() - uint32_t(panel.v.wait)) < 0)
                return false;
            panel.v.wait = 0;
        } else if (head->kind == POPUP_GOAL) {
            // A goal at the head of an idle queue is held back 100 ticks. Zero stands for no wait
            // in progress, so a sum that lands on zero is stored as 1; otherwise the wait would
            // start over.
            panel.v.wait = int32_t(now() + GOAL_WAIT);
            if (panel.v.wait == 0)
                panel.v.wait = 1;
            return false;
        }
        renderpanel(*head, true);
        // The card starts edge-on. Quarter 3 matches this angle, as 1024 - 3 * 256 = 256, and the
        // first turn brings it down to 0, face-on. The two must agree or the card jumps when it
        // begins to turn.
        panel.v.angle = 256;
        panel.v.quarter = 3;
        computequads();
        panel.v.state = PANEL_SLIDEIN;
        panel.v.phasestart = int32_t(now());
        panel.v.x = (SCREEN_W - PANEL_WIDTH) / 2;
        panel.v.y = SCREEN_H;
        return true;
    }
    case PANEL_SLIDEIN:
        if (t <= uint32_t(SLIDE_TICKS)) {
            // Halfway, at t = 50, the panel has risen 58 pixels and its top is at 422.
            panel.v.y = SCREEN_H - int32_t(t) * RISE / SLIDE_TICKS;
        } else {
            panel.v.y = SCREEN_H - RISE;
            panel.v.state = PANEL_TURNING;
            panel.v.phasestart = int32_t(now());
        }
        return true;
    case PANEL_TURNING:
        if (t <= uint32_t(TURN_TICKS)) {
            // Each turn covers a quarter, downwards from the current one: in quarter 3 at t = 25
            // the angle is 1024 - 768 - 128 = 128.
            setangle(1024 - 256 * panel.v.quarter - int32_t(t) * 256 / TURN_TICKS);
            return true;
        }
        panel.v.quarter = (panel.v.quarter + 1) & 3;
        // An angle that setangle cannot be given makes it project again, even if the last step of
        // the turn already reached the final angle.
        panel.v.angle = -1;
        setangle(1024 - 256 * panel.v.quarter);
        // Quarters 0 and 2 are front and back face-on, where the card stops to be read. Quarters 1
        // and 3 are edge-on, the moment when the face can be replaced unseen.
        if (panel.v.quarter == 0 || panel.v.quarter == 2) {
            panel.v.state = PANEL_SHOWING;
        } else {
            PopupRecord* next = igsecondpopup();
            // A refused second record goes, and the one after it is looked at.
            while (next && !accepted(next)) {
                // The head is copied by value because it is about to leave the queue. Two drops
                // remove it and the refused record behind it, then the copy goes back to the
                // front, so the record on show stays the head.
                PopupRecord head = *ignextpopup();
                igdroppopup();
                igdroppopup();
                igaddpopupfront(&head);
                next = igsecondpopup();
            }
            if (next) {
                renderpanel(*next, false);
                // Dropping the old head makes the record just rendered the new one. The state
                // stays PANEL_TURNING, so the card swings on through its next quarter and shows
                // it.
                igdroppopup();
            } else {
                panel.v.state = PANEL_SLIDEOUT;
            }
        }
        panel.v.phasestart = int32_t(now());
        return true;
    case PANEL_SHOWING:
        if (t > uint32_t(SHOW_TICKS)) {
            panel.v.state = PANEL_TURNING;
            panel.v.phasestart = int32_t(now());
        }
        return true;
    case PANEL_SLIDEOUT:
        if (t <= uint32_t(SLIDE_TICKS)) {
            panel.v.y = SCREEN_H - RISE + int32_t(t) * RISE / SLIDE_TICKS;
            return true;
        }
        panel.v.state = PANEL_IDLE;
        panel.v.shownkind = -1;
        // The last record shown stays at the head of the queue through the whole slide and is
        // dropped here, leaving the next one for the idle state.
        igdroppopup();
        if (overlayinset())
            zonerect(93, 360, 454, 119);
        return false;
    default:
        panel.v.state = PANEL_IDLE;
        return false;
    }
}

// Windows and pieces of the panels, made once per match scene.
WindowRecord* makewindow(int32_t w, int32_t h)
{
    WindowRecord* r = createwindowquiet(w, h, 8, 0);
    if (r) {
        Canvas c(r);
        fillwindow(CLEARPIXEL);
    }
    return r;
}

}  // namespace

void iginitpanels()
{
    // Releases the windows of an earlier call, so calling this again does not leak them.
    igfreepanels();
    panel.page = -1;
    panel.face = makewindow(PANEL_WIDTH, PANEL_HEIGHT);
    panel.edges[0] = makewindow(PANEL_WIDTH, PANEL_DEPTH);
    panel.edges[1] = makewindow(PANEL_WIDTH, PANEL_DEPTH);
    const void* misc = bankitem(ITEM_MISC);
    panel.addx = misc ? findshape(misc, "addx") : nullptr;
    const void* bank = iggetshapebank();
    // The picture stays inside the in-match bank, so that bank has to be loaded before this call
    // and kept until the panels are freed.
    panel.snik = bank ? findshape(bank, "snik") : nullptr;
    if (use3dcard) {
        panel.page = createpage("FEVRAMP", 256, 256, 2, 1, 16, 0);
        for (int i = 0; i < 4; i++) {
            panel.pieces[i] = makewindow(PIECESIZE[i][0], PIECESIZE[i][1]);
            if (!panel.pieces[i] || panel.page < 0)
                continue;
            ShapeHeader* s = reinterpret_cast<ShapeHeader*>(panel.pieces[i]->base);
            // The position is set before the piece is added, giving each piece its own row of the
            // page. The page is allocated once all pieces are on it.
            setshapepos(s, 0, PIECESIZE[i][2]);
            addpiece(panel.page, 0, PIECENAMES[i], s);
            panel.pp[i] = findpiece(PIECENAMES[i], &panel.page, 1);
        }
        if (panel.page >= 0)
            allocatepage(panel.page, 0);
    }
    igresetpanelstate();
}

void igfreepanels()
{
    for (WindowRecord*& w : panel.pieces)
        if (w)
            freewindow(w), w = nullptr;
    for (WindowRecord*& w : panel.edges)
        if (w)
            freewindow(w), w = nullptr;
    if (panel.face)
        freewindow(panel.face);
    // Clears the borrowed pointers along with the rest. Page and shown kind then go to -1, because
    // zero is a real value for both.
    panel = {};
    panel.page = -1;
    panel.v.shownkind = -1;
}

// Stops the panel where it is without touching its windows or the queue; records still waiting
// start again from the slide-in.
void igresetpanelstate()
{
    panel.v.state = PANEL_IDLE;
    panel.v.wait = 0;
    panel.v.shownkind = -1;
}

void igrunpanels()
{
    // step comes first in the condition so that the panel's time runs on even while overlays
    // cannot be drawn.
    const bool drawn = step() && overlaydrawable();
    if (drawn)
        drawpanel();
    // A panel on its way moves by the timer. Its state changes on time, at
    // a frame, shown or not: that frame is due then.
    const uint32_t start = uint32_t(panel.v.phasestart);
    switch (panel.v.state) {
    case PANEL_IDLE:
        if (panel.v.wait)
            pictureholdsuntil(uint32_t(panel.v.wait));
        else if (ignextpopup())
            picturemoveseveryframe();
        break;
    case PANEL_SLIDEIN:
    case PANEL_SLIDEOUT:
        // The extra tick matches step, which leaves a phase when the elapsed time exceeds its
        // length: a slide of 100 ticks ends at tick 101.
        pictureholdsuntil(start + SLIDE_TICKS + 1);
        break;
    case PANEL_TURNING:
        pictureholdsuntil(start + TURN_TICKS + 1);
        break;
    case PANEL_SHOWING:
        pictureholdsuntil(start + SHOW_TICKS + 1);
        break;
    default:
        picturemoveseveryframe();
        break;
    }
    if (drawn && panel.v.state != PANEL_SHOWING)
        picturemoveseveryframe();
}

// Moves the phase start on by the time spent paused, so a panel paused from tick 1000 to 1300
// resumes at the same point 300 ticks later. A call with zero must follow one with a nonzero
// value, or it adds time since a stale tick.
void igpausepanels(int32_t on)
{
    if (on)
        panel.pausetick = now();
    else
        panel.v.phasestart += int32_t(now() - panel.pausetick);
}

uintptr_t igpanelpage()
{
    return panel.page >= 0 ? pagecelltexture(panel.page, 0) : 0;
}

// Everything here is derived from the palettes in force at the call, so it has to be run again
// after they change.
void igpanelcolours()
{
    if (use3dcard && panel.page >= 0) {
        static uint8_t palette[1024];
        std::memcpy(palette, getpalette32(), sizeof palette);
        setpagecomposepalette(panel.page, palette);
        const uint8_t* p24 = getpalette24();
        auto to565 = [&](int i) {
            const uint8_t* e = p24 + 3 * i;
            // Packs the first byte into the low 5 bits, the second into the middle 6 and the third
            // into the top 5: bytes 8, 4, 16 give 1 + 32 + 4096 = 4129.
            return uint16_t((e[0] >> 3) | (e[1] >> 2) << 5 | (e[2] >> 3) << 11);
        };
        setpagekey(panel.page, to565(255));
        setpageshadowkey(panel.page, to565(254));
    }
    frontendcalls().remapteamflags();
    const void* misc = bankitem(ITEM_MISC);
    const ShapeHeader* first = misc && getshapecount(misc) ? getshapeentry(misc, 0) : nullptr;
    // Cleared first, so that without a picture to build from, drawstrips leaves the current table
    // in place and does not use an old one.
    panel.stripremapset = 0;
    if (first) {
        makeremaptable(panel.stripremap, 0, first);
        panel.stripremapset = 1;
    }
}

// Projects the corners of a box turned about its horizontal middle axis, in 16.16 fixed point.
// Places are relative to the panel's top left, z to its centre with smaller values nearer. The
// strip count is clamped so that its slices, one more than the strips, fit the output arrays.
void igpageturnquads(int32_t width, int32_t height, int32_t depth, int32_t distance, int32_t angle, int32_t strips,
                     PanelQuads* out)
{
    if (strips < 1)
        strips = 1;
    if (strips > PANEL_MAXSTRIPS)
        strips = PANEL_MAXSTRIPS;
    out->slices = strips + 1;
    int32_t sine = 0, cosine = 0;
    sincostable(angle & 1023, &sine, &cosine);
    // A shift by 15 gives half of each size in 16.16, as the box is centred on the origin.
    const int64_t w2 = int64_t(width) << 15, h2 = int64_t(height) << 15, d2 = int64_t(depth) << 15;
    const int64_t step = (int64_t(height) << 16) / strips;
    // Screen places are rounded to the nearest pixel, so that a card face-on
    // covers its pixels exactly whichever way round it stands.
    auto whole = [](int64_t v) { return int32_t((v + 0x8000) >> 16); };
    for (int s = 0; s <= strips; s++) {
        // The back's slices run from bottom to top, so that after half a turn its slice 0 is at
        // the top and the picture stands upright.
        const int64_t yf = -h2 + step * s, yb = h2 - step * s;
        const int64_t corners[4][3] = {{-w2, yf, -d2}, {w2, yf, -d2}, {-w2, yb, d2}, {w2, yb, d2}};
        for (int c = 0; c < 4; c++) {
            const int64_t x = corners[c][0], y = corners[c][1], z = corners[c][2];
            const int64_t ry = (y * cosine + z * sine) >> 16;
            const int64_t rz = (z * cosine - y * sine) >> 16;
            // Adding half the depth makes the face's scale exactly 1 when face-on: there rz is
            // -D/2, so the divisor equals the distance and a 408-wide card runs from 0 to 408. A
            // point at or behind the eye gets scale 0, which also avoids dividing by zero.
            const int64_t den = rz + (int64_t(distance) << 16) + d2;
            // f = V / (z' + V + D/2), 16.16
            const int64_t f = den > 0 ? (int64_t(distance) << 32) / den : 0;
            out->x[s][c] = whole(((x * f) >> 16) + w2);
            out->y[s][c] = whole(((ry * f) >> 16) + h2);
            out->z[s][c] = int32_t(rz / 65536);
        }
    }
}

// Draws the card without 3D hardware. Quads must come from igpageturnquads for the same angle;
// they are not needed when the card is exactly face-on or edge-on, where a scaled blit does the
// work.
void igdrawturnedpanel(const ShapeHeader* face, const ShapeHeader* const* edges, int32_t x, int32_t y,
                       int32_t width, int32_t height, int32_t depth, int32_t angle, int32_t strips,
                       const PanelQuads* quads)
{
    angle &= 1023;
    if (angle == 0 || angle == 512) {
        if (face)
            scaleshadowshapehot(face, x, y, width, height);
        return;
    }
    if (angle == 256 || angle == 768) {
        const ShapeHeader* edge = edges ? edges[angle == 256 ? 0 : 1] : nullptr;
        // Edge-on, the strip is centred on the panel's height, since the card turns about its
        // middle.
        if (edge)
            scaleshadowshapehot(edge, x, y + (height - depth) / 2, width, depth);
        return;
    }
    if (!quads || quads->slices < 2)
        return;
    const PanelQuads& q = *quads;
    // Uses no more strips than the quads hold, as strip s reads slices s and s + 1.
    const int n = q.slices - 1 < strips ? q.slices - 1 : strips;
    const bool front = fixcos(angle * 64) > 0;
    const int l = front ? QUAD_FRONTLEFT : QUAD_BACKLEFT, r = front ? QUAD_FRONTRIGHT : QUAD_BACKRIGHT;
    if (face) {
        const int32_t fw = shapewidth(face), fh = shapeheight(face);
        for (int s = 0; s < n; s++) {
            const PolyPoint screen[4] = {{x + q.x[s][l], y + q.y[s][l]},
                                         {x + q.x[s][r], y + q.y[s][r]},
                                         {x + q.x[s + 1][r], y + q.y[s + 1][r]},
                                         {x + q.x[s + 1][l], y + q.y[s + 1][l]}};
            // The source rows are shared out among the strips in 16.16. With 95 rows and 4 strips,
            // strip 1 runs from row 23 to just short of 47, where strip 2 begins, and the last
            // ends just inside the picture.
            const int32_t v0 = fh * s / n * 65536, v1 = fh * (s + 1) / n * 65536 - 1;
            const PolyPoint source[4] = {{0, v0}, {fw * 65536 - 1, v0}, {fw * 65536 - 1, v1}, {0, v1}};
            mapshapepoly(face, 4, screen, source, 0, 2);
        }
    }
    // The edge nearer the eye: between the last slice's front and the first
    // slice's back (the bottom), or the first slice's front and the last
    // slice's back (the top).
    const int last = q.slices - 1;
    const int32_t bottomz = q.z[last][QUAD_FRONTLEFT] + q.z[0][QUAD_BACKLEFT];
    const int32_t topz = q.z[0][QUAD_FRONTLEFT] + q.z[last][QUAD_BACKLEFT];
    // Each sum adds the depths of one edge's two long sides, so comparing sums is the same as
    // comparing averages; the smaller is nearer.
    const bool bottom = bottomz < topz;
    const ShapeHeader* edge = edges ? edges[bottom ? 1 : 0] : nullptr;
    if (!edge)
        return;
    const int fs = bottom ? last : 0, bs = bottom ? 0 : last;
    const PolyPoint screen[4] = {{x + q.x[fs][QUAD_FRONTLEFT], y + q.y[fs][QUAD_FRONTLEFT]},
                                 {x + q.x[fs][QUAD_FRONTRIGHT], y + q.y[fs][QUAD_FRONTRIGHT]},
                                 {x + q.x[bs][QUAD_BACKRIGHT], y + q.y[bs][QUAD_BACKRIGHT]},
                                 {x + q.x[bs][QUAD_BACKLEFT], y + q.y[bs][QUAD_BACKLEFT]}};
    mapshapepoly4(edge, screen, 0, 2);
}

const PanelView& igpanelview()
{
    return panel.v;
}

// The window still belongs to the panels. The pointer is null before iginitpanels and stale after
// igfreepanels.
const WindowRecord* igpanelface()
{
    return panel.face;
}

// Appends to the caller's arrays, so counts must be zero on entry. A team's first five kicks are
// kept in log order and later ones are passed over: goal, miss, goal gives 1, 0, 1 and a count of
// 3.
void igshootoutkicks(int32_t kicks[2][5], int32_t counts[2])
{
    // Every kick of the shoot-out is logged, a miss with the log's mark.
    for (uint32_t i = 0; i < matchstate.goalcount && i < GOALLOGSIZE; i++) {
        const GoalLogEntry& g = matchstate.goallog[i];
        const int t = g.flags & GOALLOG_TEAM;
        if ((g.flags & GOALLOG_SHOOTOUT) && counts[t] < 5)
            kicks[t][counts[t]++] = (g.flags & GOALLOG_FLAG) ? 0 : 1;
    }
}
