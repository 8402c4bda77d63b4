// The player positions page: where each player of tactic set 1 stands
// about his formation slot (dragged with the pointer), and his bias and
// roaming values.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fe/engine/objectcore.h"
#include "fe/objects/animation.h"
#include "fe/objects/label.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/slider.h"
#include "fe/screens/playerpages.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "link/linkplay.h"
#include "match/matchstate.h"
#include "fe/engine/feentry.h"

namespace {

// The drag's scale from pixels to sheet units, and the reach: a pointer
// further than FAR units is not a drag; one beyond RADIUS is brought onto
// the circle.
constexpr double DRAG_XSCALE = 1.28, DRAG_YSCALE = 3.2;
constexpr double DRAG_FAR = 100.0, DRAG_RADIUS = 32.0;

}  // namespace

// Linked machines store these bytes: the arithmetic stays in double, in this
// order, and the library is built without fused multiply-add.
int finedragoffset(int dx, int dy, int* horizontal, int* vertical)
{
    // Pointer offsets of 10 and 5 become 12.8 and 16, which lie inside the circle and are cut to
    // 12 and 16. Offsets of 20 and 10 become 25.6 and 32 at a distance of about 40.98; scaled by
    // 32 / 40.98 they end as 19 and 24.
    double u = double(dx) * DRAG_XSCALE;
    double v = double(dy) * DRAG_YSCALE;
    const double d = std::sqrt(u * u + v * v);
    // On this return the two results are not written, so the caller must not use them. A distance
    // of exactly 100 still counts as a drag.
    if (d > DRAG_FAR)
        return 0;
    if (d > DRAG_RADIUS) {
        const double k = DRAG_RADIUS / d;
        u = u * k;
        v = v * k;
    }
    *horizontal = int(std::trunc(u));
    *vertical = int(std::trunc(v));
    return 1;
}

// The swing turns at its limits and never passes them, so the shape stays
// within ten pixels of its place whatever the step.
void stepswing(int roaming, int* offset, int* direction)
{
    *offset += roaming / 3 * *direction;
    // The step is a third of the roaming value, rounded down: 15 moves five pixels a call, while 0
    // to 2 do not move at all. A step past a limit is set back onto it and the direction turned
    // for the next call.
    if (*offset <= -SWING_LIMIT) {
        *offset = -SWING_LIMIT;
        *direction = 1;
    } else if (*offset >= SWING_LIMIT) {
        *offset = SWING_LIMIT;
        *direction = -1;
    }
}

// ---- the page ------------------------------------------------------------------------------------

namespace {

constexpr int POSITION_PLAYERS = 22;     // players whose play values the page keeps
// Bias and roaming run from 0 to 15; the slider's count and the clamp in positionsmessage both
// rest on this.
constexpr int VALUE_STEPS = 16;
constexpr int SKILL_BIAS = 2, SKILL_ROAMING = 14;
constexpr int DRAG_FLOOR = 270;          // the pointer drags only below this line
constexpr int DRAG_MARGIN = 40;
// The mode is also the index into the two tables below, and MODES is the modulus when the page
// steps round them.
enum : int { MODE_POSITION = 0, MODE_BIAS = 1, MODE_ROAMING = 2, MODES = 3 };
constexpr int modecaptions[MODES] = {967, 969, 1417};
// The first pair is a filler, as the position mode shows no slider and so no slider labels.
constexpr int modelabels[MODES][2] = {{0, 0}, {1456, 1457}, {1459, 1460}};

struct PlayValues {
    uint8_t bias, roaming;
};

// The page's state, kept between ticks and messages. The arrays are indexed by team-list entry and
// valid only below listed: now takes the slider's edits, committed holds what was last read or
// stored, and their difference tells storeplayvalues whom to write. pick and rows.selected must
// name the same entry.
struct Positions {
    int mode = MODE_POSITION;
    int pick = 0;                 // team-list entry
    PlayerRows rows{0, 0, -1};
    PlayValues now[POSITION_PLAYERS], committed[POSITION_PLAYERS];
    int listed = 0;
    int swing = 0, direction = 1;
    int enteredset = 0;
} positions;

bool positionsinmatch()
{
    return getfemode() == FEMODE_PAGESMATCH;
}

// In the match a list entry's player is used as an index into the side's squad, 0 to 19, while
// between matches the same field is the key for the database. Callers must therefore ask
// positionsinmatch first.
const PlayerInfo* matchplayer(int squadindex)
{
    if (squadindex < 0 || squadindex >= 20)
        return nullptr;
    return matchstate.teamsetup[getmanagedteam() & 1].players[squadindex];
}

int positionspickplayer()
{
    const TeamListEntry* e = getteamlistentry(positions.pick);
    return e ? e->player : PICK_NONE;
}

LayoutObject* positionsshapeof(ScreenRecord* screen, int entry)
{
    char name[8];
    // Entry 3 gives "p003". The range is checked after the name is built, which the bounded print
    // allows for any number.
    std::snprintf(name, sizeof name, "p0%02d", entry);
    return entry >= 0 && entry < PITCH_SHAPES ? findobjectnamed(screen, name) : nullptr;
}

void readplayvalues()
{
    // Reading fills both arrays, so edits not yet stored are lost. Entries past the 22nd are not
    // kept, and a player who cannot be found gets 0 for both values.
    positions.listed = std::min(getteamlistcount(), POSITION_PLAYERS);
    for (int i = 0; i < positions.listed; i++) {
        const TeamListEntry* e = getteamlistentry(i);
        PlayValues v{0, 0};
        if (positionsinmatch()) {
            if (const PlayerInfo* p = matchplayer(e->player))
                v = {p->skills[SKILL_BIAS], p->skills[SKILL_ROAMING]};
        } else {
            PlayerInfo p{};
            if (dbgetplayer(&p, e->player))
                v = {p.skills[SKILL_BIAS], p.skills[SKILL_ROAMING]};
        }
        positions.now[i] = positions.committed[i] = v;
    }
}

// The changed play values into the database (between matches) or the
// side's players (in the match, sheet players only).
void storeplayvalues()
{
    for (int i = 0; i < positions.listed; i++) {
        const PlayValues v = positions.now[i];
        const PlayValues was = positions.committed[i];
        // Only players whose values differ from the last stored ones are written.
        if (v.bias == was.bias && v.roaming == was.roaming)
            continue;
        const TeamListEntry* e = getteamlistentry(i);
        if (!e)
            continue;
        if (positionsinmatch()) {
            // The match's players are the competition's copies, which the
            // match itself reads and writes.
            if (e->kind != TEAMENTRY_SHEET)
                continue;
            // matchplayer hands out a read-only pointer; the write goes through it straight into
            // the player the match is using.
            if (PlayerInfo* p = const_cast<PlayerInfo*>(matchplayer(e->player))) {
                p->skills[SKILL_BIAS] = v.bias;
                p->skills[SKILL_ROAMING] = v.roaming;
            }
        } else {
            PlayerInfo p{};
            // The whole record is read, two skills are replaced and the record is written back, so
            // the player's other data survives. If the read fails nothing is written, as that
            // would store an empty player.
            if (!dbgetplayer(&p, e->player))
                continue;
            p.skills[SKILL_BIAS] = v.bias;
            p.skills[SKILL_ROAMING] = v.roaming;
            dbstoreplayer(&p, e->player);
        }
    }
    // From here both arrays agree, so a second call writes nothing until the slider is moved
    // again.
    std::copy(positions.now, positions.now + positions.listed, positions.committed);
}

int pickvalue()
{
    // The pick can lie beyond the values kept, and then counts as 0. Every mode but bias reads
    // roaming, which does no harm in the position mode because the slider is hidden there.
    if (positions.pick < 0 || positions.pick >= positions.listed)
        return 0;
    const PlayValues& v = positions.now[positions.pick];
    return positions.mode == MODE_BIAS ? v.bias : v.roaming;
}

void setupvalueslider(ScreenRecord* screen)
{
    LayoutObject* slider = findobjectnamed(screen, "s001");
    if (!slider)
        return;
    setslidercount(slider, VALUE_STEPS);
    setslidervalue(slider, pickvalue());
}

void placebeside(LayoutObject* object, ScreenRecord* screen, int dx)
{
    LayoutObject* shape = positionsshapeof(screen, positions.pick);
    if (!object || !shape)
        return;
    // Centres the object on the shape's height: a shape at 100 that is 20 high puts an object 30
    // high at 100 + 10 - 15 = 95. The place is taken from the shape as it stands now and does not
    // follow later moves.
    moveobject(object, shape->x + dx, shape->y + shape->height / 2 - object->height / 2);
}

void showposobject(LayoutObject* object, bool shown)
{
    if (!object)
        return;
    if (shown)
        showobject(object);
    else
        hideobject(object);
}

// What each mode shows: its caption, the slider and its labels, the oval
// round the pick or the bias gauge beside him.
void showmodeobjects(ScreenRecord* screen)
{
    const int mode = positions.mode;
    // Entry 0 of the team list is treated as the keeper: he gets neither the oval nor the bias
    // gauge, and of the two values only roaming has a slider.
    const bool keeper = positions.pick == 0;
    setlabeltextidbyname(screen, fourcc("vit3"), modecaptions[mode]);
    setlabeltextidbyname(screen, fourcc("tt03"), modecaptions[mode]);
    const bool slider = mode != MODE_POSITION && !(mode == MODE_BIAS && keeper);
    if (slider) {
        setlabeltextidbyname(screen, fourcc("tt00"), modelabels[mode][0]);
        setlabeltextidbyname(screen, fourcc("tt01"), modelabels[mode][1]);
    }
    for (const char* name : {"s001", "tt00", "tt01", "tt03"})
        showposobject(findobjectnamed(screen, name), slider);
    // The slider object outlives the mode, so the disabling has to be undone here as soon as the
    // mode or the pick allows it.
    if (LayoutObject* s = findobjectnamed(screen, "s001"))
        disableslider(s, mode == MODE_BIAS && keeper ? 1 : 0);
    LayoutObject* oval = findobjectnamed(screen, "oval");
    showposobject(oval, mode == MODE_POSITION && !keeper);
    if (mode == MODE_POSITION && !keeper)
        placebeside(oval, screen, -6);
    LayoutObject* bias = findobjectnamed(screen, "bias");
    showposobject(bias, mode == MODE_BIAS && !keeper);
    if (mode == MODE_BIAS && !keeper && bias) {
        placebeside(bias, screen, 30);
        // Maps 0 to 15 onto frames 0 to 4. The product comes first, since 4 / 15 alone would be 0:
        // 7 gives 28 / 15 = 1, and only 15 reaches frame 4.
        setanimframe(bias, 0, pickvalue() * 4 / 15);
    }
}

// Must run before the pick changes, because it resets the highlight of the player picked at that
// moment. Called later, it would leave the former pick with his last swing offset.
void clearswing()
{
    positions.swing = 0;
    sethighlight(positionspickplayer(), 0);
}

// The shared team-page handler gets this function through positionsframe. The mode's objects come
// last, because the oval and the gauge are placed by the pick's shape and so need the formation
// drawn first.
void positionsredisplay(ScreenRecord* screen)
{
    showteamtitle(screen);
    readplayvalues();
    drawformation(screen);
    setupplayerrows(screen, positions.rows);
    setupvalueslider(screen);
    showmodeobjects(screen);
}

const TeamPage positionsframe = {positionsredisplay, 0};

void pickposition(ScreenRecord* screen, int entry)
{
    clearswing();
    positions.pick = entry;
    // The row list has its own copy of the selection, which must change together with the pick.
    positions.rows.selected = entry;
    clearpicks();
    setfirstpick(positionspickplayer());
    drawformation(screen);
    setupvalueslider(screen);
    drawplayerrows(screen, positions.rows);
    showmodeobjects(screen);
}

void changepositionsmode(ScreenRecord* screen, int step)
{
    clearswing();
    // Adding MODES keeps the sum from going negative: a step of -1 from mode 0 gives (0 - 1 + 3) %
    // 3 = 2, the roaming mode.
    positions.mode = (positions.mode + step + MODES) % MODES;
    showmodeobjects(screen);
    setupvalueslider(screen);
    drawformation(screen);
}

// The pick's fine offset follows the pointer: set 1's slot and the same
// bytes in his slots of sets 2 and 3.
void dragfineoffset(ScreenRecord* screen, int32_t x, int32_t y)
{
    const TeamListEntry* e = getteamlistentry(positions.pick);
    LayoutObject* shape = positionsshapeof(screen, positions.pick);
    if (!e || !shape)
        return;
    const int slot = e->place[0];
    // The place in set 1 decides whether he may be dragged at all: slot 0 and places outside the
    // squad range stay put.
    if (slot < 1 || slot >= DB_SQUADPLACES)
        return;
    int horizontal = 0, vertical = 0;
    // Measured from the entry's own position, not from the shape already shifted by earlier drags,
    // so the offset follows the pointer and does not build up from tick to tick.
    if (!finedragoffset(x - e->x - shape->width / 2, y - e->y - shape->height / 2, &horizontal, &vertical))
        return;
    // Kept before the redraw moves the shape, so that both the place it leaves and the place it
    // reaches are repainted below.
    const int16_t left = shape->x, top = shape->y;
    for (int set = 0; set < TEAM_SETS; set++) {
        const int s = e->place[set];
        TacticSheet* sheet = getteamsheet(set);
        if (!sheet || s < 0 || s >= DB_SQUADPLACES)
            continue;
        // The sheet's axes are crossed against the screen's: x takes the vertical offset and y the
        // horizontal. Both fit a signed byte, as finedragoffset keeps them within 32 either way.
        sheet->places[s].x = int8_t(vertical);
        sheet->places[s].y = int8_t(horizontal);
    }
    // The offsets are worked out from the changed sheets before the formation is drawn from them.
    computeplaceoffsets();
    drawformation(screen);
    feinvalidate(int16_t(left - DRAG_MARGIN), int16_t(top - DRAG_MARGIN),
                 int16_t(left + shape->width + DRAG_MARGIN), int16_t(top + shape->height + DRAG_MARGIN));
    feinvalidate(int16_t(shape->x - DRAG_MARGIN), int16_t(shape->y - DRAG_MARGIN),
                 int16_t(shape->x + shape->width + DRAG_MARGIN), int16_t(shape->y + shape->height + DRAG_MARGIN));
    // Without this mark the leaving buttons would not call storeplayvalues and would pass over the
    // edit.
    marksheetchanged();
}

}  // namespace

void positionsenter(ScreenRecord* screen)
{
    positions.mode = MODE_POSITION;
    positions.rows = PlayerRows{0, 0, -1};
    positions.enteredset = getcurrentset();
    resettacticset();
    // The team is chosen before its values are read and its formation drawn, as both depend on the
    // managed team.
    selectmanagedteam(screen, 0);
    positions.direction = 1;
    positions.swing = 0;
    clearpicks();
    showattributelabel(screen, positions.rows.column);
    showteamtitle(screen);
    readplayvalues();
    positions.pick = 0;
    positions.rows.selected = 0;
    setupvalueslider(screen);
    setupplayerrows(screen, positions.rows);
    drawformation(screen);
    // The copy is taken on entry, before a tick or a message can alter a sheet.
    backupsheets();
    showmodeobjects(screen);
    showteambackground(screen);
    if (!positionsinmatch()) {
        saveteamlistshadows();
        hideifcompetitionlocked(screen, "tmf2");
    }
    clearteamedits();
}

void positionstick(ScreenRecord* screen)
{
    sethighlight(positionspickplayer(), positions.swing);
    if (positions.mode == MODE_POSITION) {
        int32_t x = 0, y = 0, buttons = 0;
        // A drag needs a pointer, a pressed button and a position below the line; clicks higher up
        // are left to the page's other objects.
        if (getlinkpointerleft(&x, &y, &buttons) && buttons && y > DRAG_FLOOR)
            dragfineoffset(screen, x, y);
    } else if (positions.mode == MODE_ROAMING) {
        // The value comes from the edited array, so moving the slider changes the swing on the
        // next tick, before anything is stored.
        stepswing(pickvalue(), &positions.swing, &positions.direction);
        sethighlight(positionspickplayer(), positions.swing);
        drawformation(screen);
    }
}

void positionsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    // A command's parameter is not an object, so it must not be read as one; the name then stays 0
    // and matches no button.
    LayoutObject* object = code == FEMSG_COMMAND ? nullptr : static_cast<LayoutObject*>(param);
    const uint32_t name = object ? object->name : 0;
    if (code == CODE_SCROLL && playerrowsobject(screen, positions.rows, object))
        return;
    if (code == FEMSG_BUTTONCLICK || code == 0) {
        const int entry = playerrowentry(screen, positions.rows, object);
        if (entry >= 0) {
            pickposition(screen, entry);
            return;
        }
        if (playerrowsobject(screen, positions.rows, object))
            return;
        switch (name) {
        case fourcc("lb02"):
            changepositionsmode(screen, 1);
            return;
        case fourcc("lb03"):
            changepositionsmode(screen, -1);
            return;
        case fourcc("s001"):
            if (positions.pick >= 0 && positions.pick < positions.listed && positions.mode != MODE_POSITION) {
                // Clamped before it is narrowed to a byte, so no out-of-range slider value can
                // wrap. The edit goes to the working values alone and waits there for
                // storeplayvalues.
                const uint8_t value = uint8_t(std::clamp<int32_t>(getslidervalue(object), 0, VALUE_STEPS - 1));
                (positions.mode == MODE_BIAS ? positions.now[positions.pick].bias
                                             : positions.now[positions.pick].roaming) = value;
                showmodeobjects(screen);
                marksheetchanged();
            }
            return;
        case fourcc("gofd"):
        case fourcc("lb00"):
        case fourcc("lb01"):
            // The values are stored before the shared handler sees the button, and the break
            // rather than a return lets it do so.
            if (issheetchanged())
                storeplayvalues();
            break;
        default:
            break;
        }
    }
    // The same saving when the answer arrives from a question instead of from a button.
    if (code == ANSWER_TEAMSAVE && issheetchanged())
        storeplayvalues();
    teampagemessage(screen, code, param, positionsframe);
}

int getpositionsmode()
{
    return positions.mode;
}

int getpositionsswing()
{
    return positions.swing;
}
