/*
 * Keeps the practice settings and turns them into a new drill on request. The menus edit the one
 * shared record through its pointer; a restart reads it, works out which sides get a keeper, and
 * makes six calls in a fixed order through a replaceable table. Match start sets the record back
 * and registers the event hook.
 */
#include "fe/objects/practice.h"

#include "fe/screens/sidecursors.h"
#include "match/eventbus.h"
#include "match/practice.h"
#include "present/figures.h"
#include "present/replay.h"
#include "fe/options.h"

namespace {

// The events the hook listens to; the match raises only the first, and the
// hook acts on neither: the drill restarts from the practice menu only.
constexpr int PRACTICEHOOK_EVENTS[2] = {2, 26};
constexpr int PRACTICEHOOK_RESTART = 9;
constexpr uint8_t PRACTICE_DRILL3PLAYERS = 5;

PracticeSetup practicesetup;

constexpr PracticeRestartCalls PRACTICE_MATCHCALLS = {aistartpractice, applysidecursors, airesetpractice,
                                                      rebuildmatchsetup, rplpauserecording, rplreset};
// Starts as the match's own functions, so a restart works without any setup call.
PracticeRestartCalls practicecalls = PRACTICE_MATCHCALLS;

}  // namespace

PracticeSetup* getpracticesetup()
{
    return &practicesetup;
}

// The match start empties the event bus before it comes here, so the hook
// takes one place of each event a match.
void initpractice()
{
    for (int id : PRACTICEHOOK_EVENTS)
        aiaddeventhandler(id, practiceeventhook);
    practicesetup.drill = 0;
    resetpracticeoptions();
    practicesetup.keeperhuman = 0;
    practicesetup.keepercomputer = 0;
    practicesetup.menuvalue = uint8_t(getmatchdayvalue() - 1);
}

void donepractice() {}

// Sets back the player counts and the two menu flags only; the drill and the keeper choices stay.
void resetpracticeoptions()
{
    practicesetup.menuflagb = 0;
    practicesetup.firstplayers = 1;
    practicesetup.secondplayers = 0;
    practicesetup.menuflaga = 1;
}

// Counts the cursors afresh, so a controller that changed sides since the last restart is taken
// into account.
void restartpractice()
{
    PracticeSetup& p = practicesetup;
    // Counted afresh, so a controller that changed sides since the last restart is taken into
    // account.
    p.leftcursors = uint8_t(countsidecursors(SIDES_LEFT));
    p.rightcursors = uint8_t(countsidecursors(SIDES_RIGHT));
    int32_t firstkeeper = 0, secondkeeper = 0;
    // The two flags cover opposite cases and can both be set. With cursors on the left only,
    // keeperhuman gives the first team a keeper and keepercomputer the second.
    if (p.keeperhuman) {
        firstkeeper = p.leftcursors > 0;
        secondkeeper = p.rightcursors > 0;
    }
    if (p.keepercomputer) {
        if (p.leftcursors == 0)
            firstkeeper = 1;
        if (p.rightcursors == 0)
            secondkeeper = 1;
    }
    // Comes after the flags because the drill overrules them: corners and free kicks never have a
    // first keeper, penalties always have just the second.
    switch (p.drill) {
    case PRACTICE_CORNERS:
    case PRACTICE_FREEKICKS:
        firstkeeper = 0;
        break;
    case PRACTICE_PENALTIES:
        // Written to the shared record, so the menus see these counts and they remain when another
        // drill is picked.
        p.firstplayers = PRACTICE_DRILL3PLAYERS;
        p.secondplayers = 0;
        secondkeeper = 1;
        firstkeeper = 0;
        break;
    default:
        break;
    }
    const PracticeRestartCalls& c = practicecalls;
    c.startpractice(p.drill, p.firstplayers, firstkeeper, p.secondplayers, secondkeeper);
    c.applysidecursors();
    c.resetpractice();
    c.rebuildmatchsetup(0);
    // Practice keeps no replays.
    c.pauserecording(1);
    c.resetreplay();
}

void setpracticerestartcalls(const PracticeRestartCalls& calls)
{
    // Starting from the match's calls means replacements from an earlier call don't linger in
    // fields that are null this time.
    practicecalls = PRACTICE_MATCHCALLS;
    auto keep = [](auto given, auto& field) {
        if (given)
            field = given;
    };
    keep(calls.startpractice, practicecalls.startpractice);
    keep(calls.applysidecursors, practicecalls.applysidecursors);
    keep(calls.resetpractice, practicecalls.resetpractice);
    keep(calls.rebuildmatchsetup, practicecalls.rebuildmatchsetup);
    keep(calls.pauserecording, practicecalls.pauserecording);
    keep(calls.resetreplay, practicecalls.resetreplay);
}

void resetpracticerestartcalls()
{
    practicecalls = PRACTICE_MATCHCALLS;
}

void practiceeventhook(int id)
{
    if (id == PRACTICEHOOK_RESTART)
        restartpractice();
}
