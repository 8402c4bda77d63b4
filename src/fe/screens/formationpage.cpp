// The formation page: how the ten outfield players of each tactic set spread
// over sweeper, defence, midfield and attack, and whether midfield and attack
// use their other shape. Every change keeps each line within 0..5, a sweeper
// only behind at least two defenders, and ten outfield players in all.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/buttons.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/teampages.h"
#include "fe/screens/tourscreens.h"

namespace {

constexpr int FP_FEMODE_MATCH = 2;
enum : int {
    TEXT_SWEEPER = 977,
    TEXT_SHAPED = 978,
    TEXT_PLAIN = 979,
    TEXT_SETCAPTION = 4597,
};
enum : int { LINE_DEFENCE = 2, LINE_MIDFIELD = 3, LINE_ATTACK = 4 };
constexpr int FORMATION_TEXT = 16;

// What the page's binding table reads.
struct FormationValues {
    // The back figure counts the sweeper with the defenders, so a sweeper and three defenders show
    // as 4.
    int32_t back, middle, front;
    const char* captions[3];
    char formations[TEAM_SETS][FORMATION_TEXT];
};
FormationValues fpvalues;

// The rows point straight into fpvalues, so new values show once the table is bound again. The
// three caption rows stay null here because their texts depend on the formation; showformation
// fills them by index, rows 3 to 5, so their place in the table matters. The zero row ends it.
const PageBinding FORMATIONBINDINGS[] = {
    {fourcc("v000"), BIND_NUMBER, &fpvalues.back, 4},
    {fourcc("v001"), BIND_NUMBER, &fpvalues.middle, 4},
    {fourcc("v002"), BIND_NUMBER, &fpvalues.front, 4},
    {fourcc("b010"), BIND_CAPTION, nullptr, 0},
    {fourcc("b011"), BIND_CAPTION, nullptr, 0},
    {fourcc("b012"), BIND_CAPTION, nullptr, 0},
    {fourcc("t100"), BIND_TEXT, fpvalues.formations[0], 0},
    {fourcc("t101"), BIND_TEXT, fpvalues.formations[1], 0},
    {fourcc("t102"), BIND_TEXT, fpvalues.formations[2], 0},
    {0, 0, nullptr, 0},
};

// The reference leads into the team record itself, so the change functions edit the current set in
// place, with no copy to write back.
SquadFormation& currentshape()
{
    return getteamrecord()->formations[getcurrentset()];
}

// A sweeper needs at least two defenders beside him: with fewer he becomes one.
void sweeperrule(SquadFormation& f)
{
    // With a sweeper and one defender the sum is 2, so the sweeper turns into a second defender.
    // The number at the back stays the same, and ten players remain.
    if (f.sweeper + f.defence < 3 && f.sweeper == 1) {
        f.sweeper = 0;
        f.defence++;
    }
}

// A step of one up or down moves one player between lines. From 4-4-2, up gives 5-4-1 and down
// gives 3-5-2. The limits are tested on sweeper and defence together, and since a sweeper has at
// least two defenders, a back line above 0 means there is a defender to take away. False means
// nothing was changed.
bool changedefence(SquadFormation& f, int step)
{
    const int back = f.sweeper + f.defence;
    if ((step > 0 && back == 5) || (step < 0 && back == 0))
        return false;
    f.defence = uint8_t(f.defence + step);
    sweeperrule(f);
    if (step > 0) {
        if (f.attack > 0)
            f.attack--;
        else
            f.midfield--;
    } else if (f.midfield < 5) {
        f.midfield++;
    } else {
        // Midfield is full at 5 here, so the freed player goes forward. At least one was at the
        // back before the step, which left attack at 4 or less, so it can't pass 5.
        f.attack++;
    }
    return true;
}

// A player added to midfield comes from the back, and one taken out goes to attack: 4-4-2 becomes
// 3-5-2 or 4-3-3.
bool changemidfield(SquadFormation& f, int step)
{
    if ((step > 0 && f.midfield == 5) || (step < 0 && f.midfield == 0))
        return false;
    f.midfield = uint8_t(f.midfield + step);
    if (step > 0) {
        if (f.sweeper + f.defence > 0) {
            if (f.defence > 0)
                f.defence--;
            else
                f.sweeper = 0;
            // Taking a defender can leave the sweeper with only one: 1 and 2 become 1 and 1, which
            // the rule turns into two plain defenders.
            sweeperrule(f);
        } else {
            f.attack--;
        }
    } else if (f.attack < 5) {
        f.attack++;
    } else {
        f.defence++;
    }
    return true;
}

// An added attacker comes from midfield first and from the back only when midfield is empty; a
// removed one goes to defence, or to midfield when the back already has 5. From 4-4-2 this gives
// 4-3-3 or 5-4-1.
bool changeattack(SquadFormation& f, int step)
{
    if ((step > 0 && f.attack == 5) || (step < 0 && f.attack == 0))
        return false;
    f.attack = uint8_t(f.attack + step);
    if (step > 0) {
        if (f.midfield > 0)
            f.midfield--;
        else if (f.defence > 0)
            f.defence--;
        else
            f.sweeper = 0;
        sweeperrule(f);
    } else if (f.sweeper + f.defence < 5) {
        f.defence++;
    } else {
        f.midfield++;
    }
    return true;
}

void fpdisable(ScreenRecord* screen, const char* name, bool disabled)
{
    // A name that isn't found, or belongs to another type of object, is passed over.
    if (LayoutObject* o = findobjectnamed(screen, name); o && o->type == TEXTBUTTON_TYPE)
        settextbuttondisabled(o, disabled ? 1 : 0);
}

void togglesweeper(SquadFormation& f)
{
    // The back line keeps its number either way: three defenders become a sweeper and two, and
    // back again. With fewer than three at the back and no sweeper, nothing happens.
    if (f.sweeper == 0 && f.defence >= 2 && f.sweeper + f.defence >= 3) {
        f.sweeper = 1;
        f.defence--;
    } else if (f.sweeper == 1) {
        f.sweeper = 0;
        f.defence++;
    }
}

void writesetcaptions(ScreenRecord* screen)
{
    const char* names[TEAM_SETS] = {"t110", "t111", "t112"};
    for (int set = 0; set < TEAM_SETS; set++) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%d", getfetextbyid(TEXT_SETCAPTION), set + 1);
        setobjecttext(findobjectnamed(screen, names[set]), text);
    }
}

void redisplayformation(ScreenRecord* screen)
{
    showformation(screen);
    // A step of 0 moves no player and only brings the buttons and shape flags into line with the
    // current set.
    formationchange(screen, LINE_DEFENCE, 0);
}

const TeamPage FORMATIONPAGE = {redisplayformation, 0};

}  // namespace

// Moves one player in the given line, then always refreshes the three shape buttons, even when the
// step was refused or is 0. The result is 1 when the change was made or none was asked for, and 0
// for a refused step or an unknown line.
int formationchange(ScreenRecord* screen, int line, int step)
{
    SquadFormation& f = currentshape();
    int done = 1;
    if (step != 0) {
        switch (line) {
        case LINE_DEFENCE:
            done = changedefence(f, step);
            break;
        case LINE_MIDFIELD:
            done = changemidfield(f, step);
            break;
        case LINE_ATTACK:
            done = changeattack(f, step);
            break;
        default:
            done = 0;
            break;
        }
    }
    // A sweeper needs three at the back, and the other shape needs two in its line. The flag is
    // cleared along with the button, so going from 4-4-2 to 5-4-1 drops the attack's other shape
    // and it doesn't return by itself with the second attacker.
    fpdisable(screen, "b010", f.sweeper + f.defence < 3);
    fpdisable(screen, "b011", f.midfield < 2);
    if (f.midfield < 2)
        f.flaga = 0;
    fpdisable(screen, "b012", f.attack < 2);
    if (f.attack < 2)
        f.flagb = 0;
    return done;
}

void showformation(ScreenRecord* screen)
{
    const SquadFormation& f = currentshape();
    fpvalues.back = f.sweeper + f.defence;
    fpvalues.middle = f.midfield;
    fpvalues.front = f.attack;
    for (int set = 0; set < TEAM_SETS; set++) {
        const SquadFormation& s = getteamrecord()->formations[set];
        std::snprintf(fpvalues.formations[set], FORMATION_TEXT, "%i-%i-%i", s.sweeper + s.defence, s.midfield, s.attack);
    }
    // The captions are filled in on a copy, since the shared table is constant.
    PageBinding table[std::size(FORMATIONBINDINGS)];
    std::memcpy(table, FORMATIONBINDINGS, sizeof table);
    table[3].value = getfetextbyid(f.sweeper == 1 ? TEXT_SWEEPER : TEXT_PLAIN);
    table[4].value = getfetextbyid(f.flaga ? TEXT_SHAPED : TEXT_PLAIN);
    table[5].value = getfetextbyid(f.flagb ? TEXT_SHAPED : TEXT_PLAIN);
    bindpagevalues(screen, table);
    drawformation(screen);
    showteamtitle(screen);
    const char* formations[TEAM_SETS] = {"t100", "t101", "t102"};
    const char* captions[TEAM_SETS] = {"t110", "t111", "t112"};
    for (int set = 0; set < TEAM_SETS; set++) {
        const bool current = set == getcurrentset();
        settextcolourof(findobjectnamed(screen, formations[set]), current ? 1 : 0);
        settextcolourof(findobjectnamed(screen, captions[set]), current ? 1 : 14);
    }
    feinvalidate(0, 0, 639, 479);
}

void formationenter(ScreenRecord* screen)
{
    const bool match = getfemode() == FP_FEMODE_MATCH;
    if (!match)
        saveteamlistshadows();
    clearteamedits();
    sethighlight(PICK_NONE, 0);
    placeformationshapes(screen);
    backupsheets();
    clearpicks();
    // The places' coordinates are zeroed before the formation is first drawn.
    for (SquadPlace& p : getteamrecord()->places)
        p.x = p.y = 0;
    // This runs before showformation, so a flag the line is too small for is cleared before its
    // caption is chosen.
    formationchange(screen, LINE_DEFENCE, 0);
    showformation(screen);
    writesetcaptions(screen);
    showteambackground(screen);
    if (!match)
        hideifcompetitionlocked(screen, "tmf2");
}

void formationmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == FEMSG_BUTTONCLICK && param) {
        SquadFormation& f = currentshape();
        bool edited = true;
        switch (static_cast<const LayoutObject*>(param)->name) {
        case fourcc("b000"):
            formationchange(screen, LINE_DEFENCE, 1);
            break;
        case fourcc("b001"):
            formationchange(screen, LINE_DEFENCE, -1);
            break;
        case fourcc("b002"):
            formationchange(screen, LINE_MIDFIELD, 1);
            break;
        case fourcc("b003"):
            formationchange(screen, LINE_MIDFIELD, -1);
            break;
        case fourcc("b004"):
            formationchange(screen, LINE_ATTACK, 1);
            break;
        case fourcc("b005"):
            formationchange(screen, LINE_ATTACK, -1);
            break;
        case fourcc("b010"):
            togglesweeper(f);
            formationchange(screen, LINE_DEFENCE, 0);
            break;
        case fourcc("b011"):
            // The call that follows clears the flag again if midfield has fewer than two players.
            f.flaga = f.flaga ? 0 : 1;
            formationchange(screen, LINE_DEFENCE, 0);
            break;
        case fourcc("b012"):
            f.flagb = f.flagb ? 0 : 1;
            formationchange(screen, LINE_DEFENCE, 0);
            break;
        default:
            edited = false;
            break;
        }
        if (edited) {
            showformation(screen);
            marksheetchanged();
            return;
        }
    }
    // Clicks on other objects and all other messages go to the handler shared by the team pages,
    // with this page's redisplay function.
    teampagemessage(screen, code, param, FORMATIONPAGE);
}
