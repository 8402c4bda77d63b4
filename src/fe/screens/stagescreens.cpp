/*
 * Runs the knock-out pages and the closing tree of a tournament. An enter handler reads pairings
 * into PairingSlot arrays, writes them into numbered labels and flags, then starts the speech,
 * mascot or trophy that its cleanup later stops. The handlers share `stage`: pageflag must be set
 * before the page speech is chosen, and awardstate and champion carry the tree's outcome to the
 * tick. The tree sets awardstate before it is filled, because filling may cancel the awards. The
 * tick then opens one award pop-up at a time until the state is back at 0.
 */
#include "fe/screens/stagescreens.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "audio/fespeech.h"
#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/objects/animation.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/practicescreens.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/statsscreen.h"
#include "fe/screens/tablescreen.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teamselect.h"
#include "fe/screens/tourscreens.h"
#include "fe/viewer/viewer.h"
#include "fe/engine/screens.h"
#include "fe/options.h"

namespace {

// The page and tree widths limit the whole label text, goals included, as textwidthinfont measures
// it; FINAL_NAMEWIDTH limits a name alone.
constexpr int PAGE_NAMEWIDTH = 105;
constexpr int TREE_SIXTEENWIDTH = 102;
constexpr int FINAL_NAMEWIDTH = 150;
constexpr int PAGE_SPEECHMIN = 7;  // players the players' team needs for a page to speak
constexpr int TROPHY_SCENE = 10;
constexpr int CALENDAR_SIXTEEN = 48;  // the round of sixteen's calendar slots 48..55
constexpr int TEXT_PLAYERAWARD = 4618;
constexpr int TEXT_TEAMAWARD = 4620;

// Shared by all the screens here and kept between them, so a value set on one screen is still
// there on the next unless an enter, a leave or resetstagescreens clears it.
struct StageState {
    // 0 or 1. Each page's enter handler rewrites it before pagespeech reads it.
    int pageflag;
    // Runs 1, 2, 0: awardtick moves it on each time it shows an award, and treeleave drops it to 0
    // early.
    int awardstate;
    // Team id found by filltree; 0 means no champion is known.
    int champion;
} stage = {0, 0, 0};

// ---- team labels --------------------------------------------------------------------------------

// How a name that is too wide falls back.
enum Fallback { TO_MEDIUM, TO_SHORT };

// A database field may fill its whole array with no terminator, so the length search stops at the
// array's size. The view points into the field and must not outlive the TeamInfo it came from.
std::string_view fieldtext(const char* field, size_t size)
{
    return std::string_view(field, strnlen(field, size));
}

// "NAME GOALS" or "NAME" in the label's font, the medium name (then the short
// one, when asked) standing in for a name too wide.
void teamlabeltext(LayoutObject* label, const TeamInfo& team, int goals, int width, Fallback fallback, char* out,
                   size_t size)
{
    const int font = objectfont(label);
    const std::string_view names[3] = {fieldtext(team.fullname, sizeof team.fullname),
                                       fieldtext(team.medname, sizeof team.medname),
                                       fieldtext(team.shortname, sizeof team.shortname)};
    // Index of the last name that may be tried: 1 stops at the medium name, 2 goes on to the short
    // one.
    const int last = fallback == TO_SHORT ? 2 : 1;
    // Each pass overwrites `out` with a shorter candidate. When even the last is too wide it stays
    // in `out`, so the caller gets a text in every case.
    for (int i = 0; i <= last; i++) {
        const std::string_view& n = names[i];
        // Negative goals mean no number, so 0 still prints as a score.
        if (goals >= 0)
            std::snprintf(out, size, "%.*s %i", int(n.size()), n.data(), goals);
        else
            std::snprintf(out, size, "%.*s", int(n.size()), n.data());
        if (textwidthinfont(out, font) <= width)
            return;
    }
}

// Format "tm%02i" with 3 looks up "tm03". Callers that read the result test it first, as a page
// need not have every numbered object.
LayoutObject* numbered(ScreenRecord* screen, const char* format, int i)
{
    char name[16];
    std::snprintf(name, sizeof name, format, i);
    return findobjectnamed(screen, name);
}

void showflag(LayoutObject* flag, int team)
{
    // The frame calls apply to animations only; an object of another type under that name is left
    // alone.
    if (!flag || flag->type != ANIMATION_TYPE)
        return;
    showanimation(flag);
    setanimframe(flag, 0, getsmallflagframe(team));
}

void blankflag(LayoutObject* flag)
{
    if (flag && flag->type == ANIMATION_TYPE)
        blankanimation(flag);
}

// One slot into its label and flag; 0 when the label is missing or the team
// unknown to the database.
bool fillslot(ScreenRecord* screen, const char* labelformat, const char* flagformat, int i, const PairingSlot& slot,
              int showgoals, int width, Fallback fallback)
{
    // Both checks come before any write, so a slot that fails leaves the label and flag as they
    // were.
    LayoutObject* label = numbered(screen, labelformat, i);
    TeamInfo team;
    if (!label || !dbgetteam(&team, slot.team))
        return false;
    char text[64];
    // Passing -1 hides the score. A negative goals value in the slot has the same effect even when
    // scores are wanted.
    teamlabeltext(label, team, showgoals ? slot.goals : -1, width, fallback, text, sizeof text);
    setobjecttext(label, text);
    settextcolourof(label, ishumanteam(slot.team) ? 1 : 0);
    // A null flag format marks a list without flags, such as the tree's third-place pair.
    if (flagformat)
        showflag(numbered(screen, flagformat, i), slot.team);
    return true;
}

// A lower-list slot: an unknown team shows a blank label and flag.
void fillfedslot(ScreenRecord* screen, const char* labelformat, const char* flagformat, int i, const PairingSlot& slot,
                 int showgoals)
{
    // The blank has to be written out: fillslot would return without touching the label, and an
    // earlier team's name would stay.
    if (slot.team == 0) {
        setobjecttext(numbered(screen, labelformat, i), " ");
        blankflag(numbered(screen, flagformat, i));
        return;
    }
    fillslot(screen, labelformat, flagformat, i, slot, showgoals, PAGE_NAMEWIDTH, TO_MEDIUM);
}

// ---- the pages ----------------------------------------------------------------------------------

struct Feed {
    // The pairing in `group` is fed by the pairings in groups a and b. Groups 0..7 are the round
    // of sixteen, 8..11 the quarter-finals, 12 and 13 the semi-finals, 14 the final and 15 the
    // third-place match.
    int group, a, b;
};
// Two neighbouring groups feed one pairing: {9, 2, 3} puts the teams from groups 2 and 3 into
// group 9.
constexpr Feed QUARTERS[4] = {{8, 0, 1}, {9, 2, 3}, {10, 4, 5}, {11, 6, 7}};
constexpr Feed SEMIS[2] = {{12, 8, 9}, {13, 10, 11}};

// The pairings of groups first..first+n-1, two slots each.
void readrounds(int first, int n, PairingSlot* out)
{
    // Group first+g lands in out[2g] and out[2g+1], so `out` needs 2n slots. With first 12 and n
    // 2, group 13 fills slots 2 and 3.
    for (int g = 0; g < n; g++)
        getpairing(first + g, 0, 0, 2, out + 2 * g);
}

// Returns 1 when getpairing reports nonzero for at least one pairing. The loop doesn't stop at the
// first such pairing, since every pair of `out` has to be filled.
int readfed(const Feed* feeds, int n, PairingSlot* out)
{
    int flag = 0;
    for (int k = 0; k < n; k++)
        flag |= getpairing(feeds[k].group, feeds[k].a, feeds[k].b, 2, out + 2 * k) ? 1 : 0;
    return flag;
}

// The markers of each lower pairing: shown when the current fixture holds
// either of its teams.
void showmarkers(ScreenRecord* screen, const PairingSlot* pairs, int n, bool barperteam)
{
    DayMatch day[1];
    // On a negative result `day` is not read and all the markers are hidden.
    const bool known = listdaymatches(day, 1) >= 0;
    for (int k = 0; k < n; k++) {
        bool mine = false;
        for (int j = 0; j < 2 && known; j++) {
            const int t = pairs[2 * k + j].team;
            // The test for t keeps an undecided slot, team 0, from matching a fixture.
            mine = mine || (t && (t == day[0].hometeam || t == day[0].awayteam));
        }
        setobjectshown(numbered(screen, "hih%01i", k), mine);
        // With a bar per team, pairing 1 switches bar2 and bar3; otherwise it switches bar1 alone.
        if (barperteam) {
            setobjectshown(numbered(screen, "bar%01i", 2 * k), mine);
            setobjectshown(numbered(screen, "bar%01i", 2 * k + 1), mine);
        } else {
            setobjectshown(numbered(screen, "bar%01i", k), mine);
        }
    }
}

// Makes the named object's font the current one; without that object the font stays as it is.
void fontof(ScreenRecord* screen, const char* name)
{
    if (const LayoutObject* o = findobjectnamed(screen, name))
        setfefont(objectfont(o));
}

// Speaks at most once while the screen stays marked. flag0range is the candidate range for a clear
// page flag and flag1range the one for a set flag; a negative flag1range means the page has no
// flagged variant.
void pagespeech(const char* screen, int flag0range, int flag1range)
{
    if (!iscompetitionspeech())
        return;
    fespeechopen();
    if (!fespeechscreenmarked(screen)) {
        const int team = gethumanteam();
        if (tourcountsquad(team) >= PAGE_SPEECHMIN) {
            fespeechclearslots();
            fespeechclearcandidates();
            // The flagged line puts the team name in slot 0 and so pushes the standings value to
            // slot 1. Without it the standings value takes slot 0.
            int slot = 0;
            int range = flag0range;
            if (stage.pageflag && flag1range >= 0) {
                fespeechsetslot(slot++, FESPEECH_TEAMNAME, team);
                range = flag1range;
            }
            fespeechaddcandidates(range, 2);
            // Picks count from 1 and the slot's value from 0, so pick 2 stores 1. A pick of 0 or
            // less sets no slot.
            if (const int picked = fespeechpickcandidate(); picked > 0)
                fespeechsetslot(slot, FESPEECH_STANDINGS, picked - 1);
            fespeechplay();
        }
    }
    // Marked even when the squad was too small to speak, so the page isn't tried again while the
    // mark stands.
    fespeechmarkscreen(screen);
}

void pagecleanup()
{
    stopmascot();
    fespeechclose();
}

// The final page also runs the trophy scene, so its cleanup stops that before the mascot and
// speech shared with the other pages.
void finalcleanup()
{
    stoptrophy();
    pagecleanup();
}

// Call it after stage.pageflag is set, because the speech picks its range from it.
void pageopen(ScreenRecord* screen, int flag0range, int flag1range)
{
    pagespeech(screen->name, flag0range, flag1range);
    setpopupowner(screen);
    startmascot(screen);
}

// Holds back the scores and the quarter-final list until a players' team has played its match in
// this round. Before that the names stand without goals and the lower flags are hidden.
void sixteenenter(ScreenRecord* screen)
{
    advancecompetition();
    stage.pageflag = 0;
    bool decided = false;
    if (const Competition* c = getcompetition())
        for (int m = CALENDAR_SIXTEEN; m < CALENDAR_SIXTEEN + 8; m++) {
            const Fixture& f = c->calendar[m];
            // One played fixture with a players' team on either side is enough, whatever the other
            // seven show.
            decided = decided || (f.played && (ishumanteam(f.hometeam) || ishumanteam(f.awayteam)));
        }
    PairingSlot upper[16], lower[8];
    readrounds(0, 8, upper);
    fillteamlist(screen, upper, 16, decided);
    // The returned flag is dropped on purpose: this page keeps pageflag at 0 and passes -1 for the
    // flagged speech range.
    readfed(QUARTERS, 4, lower);
    if (decided) {
        fillpairinglist(screen, lower, 8, 0);
    } else {
        for (int i = 0; i < 8; i++)
            setobjectshown(numbered(screen, "qf%02i", i), false);
    }
    pageopen(screen, 23, -1);
}

// One round's results above the round it feeds, the pairs of the current
// fixture marked.
void feedpage(ScreenRecord* screen, int firstgroup, const Feed* feeds, int nfeeds, bool barperteam, int range0,
              int range1)
{
    advancecompetition();
    // Sized for the largest call, four feeds: eight upper groups of two slots and four lower
    // pairings of two. A larger nfeeds would need larger arrays.
    PairingSlot upper[16], lower[8];
    // Read first because both the markers and the speech depend on this result.
    stage.pageflag = readfed(feeds, nfeeds, lower);
    showmarkers(screen, lower, nfeeds, barperteam);
    readrounds(firstgroup, 2 * nfeeds, upper);
    // Upper teams show their goals as results; the lower list shows names only, as the round to
    // come.
    fillteamlist(screen, upper, 4 * nfeeds, 1);
    fillpairinglist(screen, lower, 2 * nfeeds, 0);
    pageopen(screen, range0, range1);
}

void quarterfeedenter(ScreenRecord* screen)
{
    feedpage(screen, 0, QUARTERS, 4, false, 24, 19);
}

void semifeedenter(ScreenRecord* screen)
{
    feedpage(screen, 8, SEMIS, 2, true, 25, 20);
}

// Unlike the feeder pages it doesn't advance the competition. Its pairing, group 15, is read with
// both feeder arguments 0.
void thirdplaceenter(ScreenRecord* screen)
{
    startmascot(screen);
    PairingSlot lower[2];
    stage.pageflag = getpairing(15, 0, 0, 2, lower) ? 1 : 0;
    fillpairinglist(screen, lower, 2, 0);
    pagespeech(screen->name, 27, 22);
    setpopupowner(screen);
}

void finalistlabel(ScreenRecord* screen, int i, int id)
{
    LayoutObject* label = numbered(screen, "qtm%01i", i);
    TeamInfo team;
    if (!label || !dbgetteam(&team, id))
        return;
    // One byte more than the field, leaving room for a terminator after a name that fills it.
    char name[sizeof team.fullname + 1];
    upperteamname(name, team.fullname, sizeof team.fullname);
    // Measured in capitals, as it will be drawn. The medium name is taken without a second
    // measurement.
    if (textwidthinfont(name, objectfont(label)) > FINAL_NAMEWIDTH)
        upperteamname(name, team.medname, sizeof team.medname);
    setobjecttext(label, name);
    settextcolourof(label, ishumanteam(id) ? 1 : 0);
}

void finalenter(ScreenRecord* screen)
{
    stage.pageflag = 0;
    // When the stage is already done nothing is filled or started, and pageflag stays at 0.
    if (getstagedone())
        return;
    PairingSlot upper[4], final[2];
    readrounds(12, 2, upper);
    fillteamlist(screen, upper, 4, 1);
    stage.pageflag = getpairing(14, 12, 13, 2, final) ? 1 : 0;
    static const char* const flags[2] = {"shdl", "shdr"};
    for (int i = 0; i < 2; i++) {
        finalistlabel(screen, i, final[i].team);
        // An undecided finalist has no flag picture to load.
        if (final[i].team)
            loadflagpicture(findobjectnamed(screen, flags[i]), getflagpicture(final[i].team));
    }
    pageopen(screen, 26, 21);
    starttrophy(screen);
}

void pagetick(ScreenRecord* screen)
{
    animatemascot(screen);
}

void finaltick(ScreenRecord* screen)
{
    animatemascot(screen);
    // awardstate is normally 0 here, so this only redraws the trophy's box.
    awardtick(screen);
}

void pageleave(ScreenRecord*)
{
    pagecleanup();
}

void finalleave(ScreenRecord*)
{
    finalcleanup();
}

// Quit is handled before the common competition commands. `cleanup` goes along because the final
// page has a trophy to stop and the other pages don't.
bool pagecommand(ScreenRecord* screen, int32_t code, void* param, void (*cleanup)())
{
    if (code == ANSWER_QUIT) {
        quitfromscreen();
        return true;
    }
    return competitioncommand(screen, code, param, cleanup) != 0;
}

void pagemessage(ScreenRecord* screen, int32_t code, void* param)
{
    pagecommand(screen, code, param, pagecleanup);
}

void finalmessage(ScreenRecord* screen, int32_t code, void* param)
{
    pagecommand(screen, code, param, finalcleanup);
}

// The third-place page sets no team for the team and statistics screens:
// they keep the one they had.
void thirdplacemessage(ScreenRecord* screen, int32_t code, void* param)
{
    // For a click, param is the clicked object, and the switch compares its four-character name.
    // Names not listed fall through to the common commands.
    if (param && code == FEMSG_BUTTONCLICK) {
        switch (static_cast<const LayoutObject*>(param)->name) {
        case fourcc("simu"):
            simulatethirdplace();
            return;
        case fourcc("fe89"):
            // This page has no leave handler in the table, so the branches that change screen
            // clean up themselves.
            pagecleanup();
            setteamreturnscreen(screen->name);
            gotoscreen("feflow89");
            return;
        case fourcc("stsc"):
            pagecleanup();
            // Must run before the jump, since it also picks the background the statistics screen
            // shows.
            setstatsreturnscreen(screen->name);
            gotoscreen("feflow82");
            return;
        default:
            break;
        }
    }
    pagecommand(screen, code, param, pagecleanup);
}

// ---- the tree -----------------------------------------------------------------------------------

void drawtrophy(LayoutObject*)
{
    drawviewerscene(TROPHY_SCENE);
}

void treeenter(ScreenRecord* screen)
{
    // Set before filltree, which puts it back to 0 when a players' team is in the final; the other
    // order would bring the awards back.
    stage.awardstate = 1;
    advancecompetition();
    filltree(screen);
    // A reference into the live options, so setting it to 1 below makes the message come once and
    // not on every later win.
    uint8_t& unlocked = getliveoptions()->bytes[OPTIONS_CLASSICSUNLOCKED];
    if (stage.champion && ishumanteam(stage.champion) && unlocked == 0) {
        settrophymessage();
        unlocked = 1;
    }
    starttrophy(screen);
    setpopupowner(screen);
}

// Awards not shown yet are dropped with the tree: a stage page of a later
// tournament runs the same tick and must not show them.
void treeleave(ScreenRecord*)
{
    stage.awardstate = 0;
    stoptrophy();
}

void treemessage(ScreenRecord*, int32_t code, void* param)
{
    // For a command, param points to an int32_t and not to a layout object, so this case must be
    // settled before param is read as a button.
    if (code == FEMSG_COMMAND && param) {
        restartgametype(stoptrophy, *static_cast<const int32_t*>(param));
        return;
    }
    if (param && code == FEMSG_BUTTONCLICK && static_cast<const LayoutObject*>(param)->name == fourcc("frwd")) {
        stoptrophy();
        setmovieafter("feflow06", 2, 1);
        gotoscreen("feflow56");
    }
}

void treerow(ScreenRecord* screen, const char* labels, const char* flags, const PairingSlot* slots, int n,
             int width, Fallback fallback)
{
    // Empty slots are passed over, leaving their labels untouched, while fillfedslot blanks them.
    for (int i = 0; i < n; i++)
        if (slots[i].team)
            fillslot(screen, labels, flags, i, slots[i], 1, width, fallback);
}

void showaward(const char* first, const char* second)
{
    showinfotexts(first, second, nullptr);
    gotoscreen("feflow86");
}

}  // namespace

// ---- the pages' lists ---------------------------------------------------------------------------

int getsmallflagframe(int team)
{
    // The small flag bank is indexed by the same number as the large flag pictures.
    return getflagpicture(team);
}

// A slot whose label is missing or whose team is unknown keeps its former text and flag.
void fillteamlist(ScreenRecord* screen, const PairingSlot* slots, int count, int showgoals)
{
    fontof(screen, "tm00");
    for (int i = 0; i < count; i++)
        fillslot(screen, "tm%02i", "tf%02i", i, slots[i], showgoals, PAGE_NAMEWIDTH, TO_MEDIUM);
}

void fillpairinglist(ScreenRecord* screen, const PairingSlot* slots, int count, int showgoals)
{
    fontof(screen, "qtm0");
    // Pairings without a label on this screen are skipped, flag included, so count may exceed what
    // the page can show.
    for (int i = 0; i < count; i++)
        if (numbered(screen, "qtm%01i", i))
            fillfedslot(screen, "qtm%01i", "qf%02i", i, slots[i], showgoals);
}

int getstagepageflag()
{
    return stage.pageflag;
}

// ---- the tree -----------------------------------------------------------------------------------

void filltree(ScreenRecord* screen)
{
    fontof(screen, "tm00");
    PairingSlot sixteen[16], quarters[8], semis[4], final[2], third[2];
    readrounds(0, 8, sixteen);
    // The narrowest column of the tree, and the only one allowed to fall back to the short name.
    for (int i = 0; i < 16; i++)
        fillslot(screen, "tm%02i", "tf%02i", i, sixteen[i], 1, TREE_SIXTEENWIDTH, TO_SHORT);
    readfed(QUARTERS, 4, quarters);
    for (int i = 0; i < 8; i++)
        if (numbered(screen, "qtm%01i", i))
            fillfedslot(screen, "qtm%01i", "qf%02i", i, quarters[i], 1);
    readrounds(12, 2, semis);
    treerow(screen, "stm%01i", "sf%02i", semis, 4, PAGE_NAMEWIDTH, TO_MEDIUM);
    getpairing(14, 12, 13, 2, final);
    treerow(screen, "ftm%01i", "ff%02i", final, 2, PAGE_NAMEWIDTH, TO_MEDIUM);
    // With a players' team in the final the award pop-ups are cancelled; this overrides the 1 set
    // by treeenter.
    if (ishumanteam(final[0].team) || ishumanteam(final[1].team))
        stage.awardstate = 0;
    // A final level on goals names its first team.
    stage.champion = final[1].goals > final[0].goals ? final[1].team : final[0].team;
    // Before the final has teams the champion is 0 and the label keeps its text.
    if (LayoutObject* label = findobjectnamed(screen, "chmp"); label && stage.champion) {
        TeamInfo team;
        if (dbgetteam(&team, stage.champion)) {
            char text[64];
            teamlabeltext(label, team, -1, PAGE_NAMEWIDTH, TO_MEDIUM, text, sizeof text);
            setobjecttext(label, text);
            settextcolourof(label, 6);
        }
    }
    getpairing(15, 0, 0, 2, third);
    treerow(screen, "3tm%01i", nullptr, third, 2, PAGE_NAMEWIDTH, TO_MEDIUM);
}

// The scene is loaded before it is activated and placed. Pair each call with stoptrophy, which
// frees it.
void starttrophy(ScreenRecord* screen)
{
    loadviewerscene(TROPHY_SCENE);
    setvieweractive(TROPHY_SCENE, 1);
    if (LayoutObject* view = findobjectnamed(screen, "velm"))
        view->draw = drawtrophy;
    // Half the size is added to the corner to get the centre: x 100 and width 50 give 125.
    if (const LayoutObject* place = findobjectnamed(screen, "vmps"))
        placeviewerscene(TROPHY_SCENE, place->x + place->width / 2, place->y + place->height / 2);
}

void stoptrophy()
{
    // Switched off before it is freed, so the viewer isn't left active on a scene that is gone.
    setvieweractive(TROPHY_SCENE, 0);
    freeviewerscene(TROPHY_SCENE);
}

void awardtick(ScreenRecord* screen)
{
    // Done ahead of the pop-up test, so the trophy goes on being redrawn behind an open award.
    invalidatesceneboxes(findobjectnamed(screen, "velm"));
    // One pop-up at a time: the next waits until the last one closed.
    if (gettopscreen() != screen)
        return;
    const Competition* c = getcompetition();
    TeamInfo team;
    char line[96];
    switch (stage.awardstate) {
    case 1: {
        PlayerInfo player;
        const bool known = dbgetplayer(&player, tourgetawardplayer(c)) != 0;
        const bool hasteam = dbgetteam(&team, tourgetawardteam(c)) != 0;
        // An unknown player or team gets precision 0, which prints nothing and never reads the
        // unfilled record; the dash stays.
        std::snprintf(line, sizeof line, "%.*s - %.*s", known ? int(strnlen(player.name, sizeof player.name)) : 0,
                      player.name, hasteam ? int(strnlen(team.fullname, sizeof team.fullname)) : 0, team.fullname);
        // Moved on before the pop-up opens, so the first tick after it closes shows the team award
        // and not this one again.
        stage.awardstate = 2;
        showaward(getfetextbyid(TEXT_PLAYERAWARD), line);
        break;
    }
    case 2: {
        const bool hasteam = dbgetteam(&team, tourgetfairplayteam(c)) != 0;
        std::snprintf(line, sizeof line, "%.*s", hasteam ? int(strnlen(team.fullname, sizeof team.fullname)) : 0,
                      team.fullname);
        stage.awardstate = 0;
        showaward(getfetextbyid(TEXT_TEAMAWARD), line);
        break;
    }
    default:
        break;
    }
}

int getawardstate()
{
    return stage.awardstate;
}

void resetstagescreens()
{
    // The champion is cleared too, so the last tournament's winner can't pass for the new one's.
    stage = StageState{0, 0, 0};
}

int gettreechampion()
{
    return stage.champion;
}

const ScreenHandlers* stagescreenhandlers()
{
    // Each row gives name, message, enter, tick and leave in that order, and the null row ends the
    // table. It is static, so the returned pointer stays valid. A screen with a null leave must
    // clean up on its own way out.
    static const ScreenHandlers handlers[] = {
        {"feflow24", pagemessage, sixteenenter, pagetick, pageleave},
        {"feflow23", pagemessage, quarterfeedenter, pagetick, pageleave},
        {"feflow25", pagemessage, semifeedenter, pagetick, pageleave},
        {"feflow21", thirdplacemessage, thirdplaceenter, pagetick, nullptr},
        {"feflow26", finalmessage, finalenter, finaltick, finalleave},
        {"feflow27", treemessage, treeenter, awardtick, treeleave},
        {"feflow35", tablemessage, tableenter, tabletick, nullptr},
        {"feflow82", statsmessage, statsenter, statstick, nullptr},
        {"feflow32", practicemessage, practiceenter, practicetick, practiceleave},
        {"feflow33", shootoutteamsmessage, shootoutteamsenter, teamselecttick, teamselectleave},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}
