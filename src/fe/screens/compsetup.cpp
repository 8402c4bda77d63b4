/*
 * Builds the one competition record the next match is taken from, and the title shown for it. The
 * single-match set-ups clear the record, shape a stage, push the teams and return what
 * preparematch gives. setuptournament instead draws a new tournament or rebuilds one from the save
 * block, after first recording the result when a match was played. All of them work on the static
 * `setupstate`, so each set-up replaces the record left by the one before.
 */
#include "fe/screens/compsetup.h"

#include <cstdio>
#include <cstring>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/festrings.h"
#include "fe/gametype.h"
#include "fe/objects/practice.h"
#include "fe/options.h"
#include "fe/screens/compmatch.h"
#include "match/matchloop.h"
#include "shell/gamerandom.h"

namespace {

constexpr int COMPTITLE_SIZE = 64;

// Which title the match shows.
enum : int {
    TITLE_PRACTICEKIND = 0,
    TITLE_TOURNAMENT = 1,  // 1..3 by the competition's phase kind
    TITLE_FRIENDLY = 5,
    TITLE_PRACTICE = 6,
    TITLE_SHOOTOUT = 7,
};

struct CompSetupState {
    Competition comp;
    CompSaveBlock block;
    CompStage* stage;
    int titlekind;
    char title[COMPTITLE_SIZE];
    char subtitle[COMPTITLE_SIZE];
    int fixedteams[2];
    // False until the first setfixedmatchteams call and not reset here afterwards, so
    // getfriendlyteams can tell an unset pair from a stored one.
    bool fixedset;
};
CompSetupState setupstate;

void copytitle(int id)
{
    std::snprintf(setupstate.title, sizeof setupstate.title, "%s", getfetextbyid(id));
}

void writetitle()
{
    // Practice is settled first, because its text depends on the drill: drill 1 gives text 770,
    // drill 2 falls to the default 1901. TITLE_PRACTICE is caught through `gametype`, which must
    // therefore be set before this runs.
    if (setupstate.titlekind == TITLE_PRACTICEKIND || gametype == GAMETYPE_PRACTICEMATCH) {
        switch (getpracticesetup()->drill) {
        case 0: copytitle(514); break;
        case 1: copytitle(770); break;
        case 3: copytitle(1336); break;
        default: copytitle(1901); break;
        }
        return;
    }
    switch (setupstate.titlekind) {
    case 1: copytitle(1429); break;
    case 2:
    case 3: copytitle(1959); break;
    case TITLE_FRIENDLY: copytitle(773); break;
    case TITLE_SHOOTOUT: copytitle(1337); break;
    default: break;  // 4 and 6 keep the text they have
    }
}

// A fresh record of the kind with one stage shaped by the kind's script and
// the teams pushed on it; the save block is not touched.
CompStage* newmatchstage(int kind)
{
    Competition& c = setupstate.comp;
    // This also clears the record's save block pointer, which is how applycompetitionresult tells
    // a single match from a tournament.
    std::memset(&c, 0, sizeof c);
    c.kind = uint8_t(kind);
    CompStage* s = tourgetstage(&c, 0);
    tourrunscript(s, tourbuiltinscript(kind), 0);
    setupstate.stage = s;
    return s;
}

// The record's first fixture into the match's sides; the game type the
// match will be is the record's.
int preparematch()
{
    if (!tourpreparematch(&setupstate.comp))
        return 0;
    // Read only after the preparation succeeded; on failure the type chosen by the set-up stays in
    // place.
    gametype = tourgetmatchvalues()->gametype;
    return 1;
}

int setuponematch(GameType type, int titlekind, int kind, int left, int right, bool twoteams)
{
    gametype = type;
    setupstate.titlekind = titlekind;
    writetitle();
    dbresetstats();
    applymatchday();
    CompStage* s = newmatchstage(kind);
    tourpushteam(s, left);
    if (twoteams)
        tourpushteam(s, right);
    setfixedmatchteams(left, right);
    return preparematch();
}

void pushlist(CompStage* s, int count, const int32_t* list, int (*push)(CompStage*, int))
{
    // The upper half of an entry is dropped before the push: 0x0001032F pushes team 815. A null
    // list pushes nothing, whatever its count.
    for (int i = 0; list && i < count; i++)
        push(s, list[i] & 0xFFFF);
}

}  // namespace

Competition* getcompetition()
{
    return &setupstate.comp;
}

CompSaveBlock* getcompetitionsaveblock()
{
    return &setupstate.block;
}

CompStage* getsetupstage()
{
    return setupstate.stage;
}

int setupfriendly(int leftteam, int rightteam)
{
    return setuponematch(GAMETYPE_FRIENDLYMATCH, TITLE_FRIENDLY, COMP_FRIENDLY, leftteam, rightteam, true);
}

int setupfixedfriendly()
{
    gametype = GAMETYPE_FRIENDLYMATCH;
    setupstate.titlekind = TITLE_FRIENDLY;
    applyfixedmatchday(FIXEDMATCH_VENUE, FIXEDMATCH_WEATHER);
    CompStage* s = newmatchstage(COMP_FRIENDLY);
    tourpushteam(s, FIXEDMATCH_HOME);
    tourpushteam(s, FIXEDMATCH_AWAY);
    setfixedmatchteams(FIXEDMATCH_HOME, FIXEDMATCH_AWAY);
    return preparematch();
}

int setuppractice(int team)
{
    // The false flag keeps the team from being pushed twice, though it is still stored as both
    // fixed teams.
    return setuponematch(GAMETYPE_PRACTICEMATCH, TITLE_PRACTICE, COMP_PRACTICE, team, team, false);
}

int setupshootout(int leftteam, int rightteam)
{
    return setuponematch(GAMETYPE_SHOOTOUTONLY, TITLE_SHOOTOUT, COMP_SHOOTOUT, leftteam, rightteam, true);
}

int getfriendlyteams(int* leftteam, int* rightteam)
{
    if (!setupstate.fixedset)
        return 0;
    *leftteam = setupstate.fixedteams[0];
    *rightteam = setupstate.fixedteams[1];
    return 1;
}

void setfixedmatchteams(int leftteam, int rightteam)
{
    setupstate.fixedteams[0] = leftteam;
    setupstate.fixedteams[1] = rightteam;
    setupstate.fixedset = true;
}

void settitlefromcompetition()
{
    const int phase = setupstate.comp.phasekind;
    // Phase kinds 0, 1 and 2 give title kinds 1, 2 and 3. A larger phase falls back to 1, so it
    // cannot run into the values of the single-match titles.
    setupstate.titlekind = TITLE_TOURNAMENT + (phase <= 2 ? phase : 0);
}

// Only TOURSETUP_NEW reads the two lists; the other modes take everything from the save block. A
// loaded tournament is then advanced, while a played one has the player results applied instead.
int setuptournament(int mode, int counta, const int32_t* lista, int countb, const int32_t* listb)
{
    Competition& c = setupstate.comp;
    CompSaveBlock& b = setupstate.block;
    int standing = 1;
    if (mode == TOURSETUP_PLAYED) {
        // The result goes into the history of the match the record prepared,
        // before the record is cleared: a quit match is left to be played.
        int home = 0, away = 0;
        getplayedscore(&home, &away);
        if (ismatchquit())
            tourabandonmatch(&c);
        else
            tourrecordresult(&c, home, away);
    }
    // The save block lies beside the record, so it survives this clear. The pointer to it does
    // not, and has to be set again before the block is cleared or loaded.
    std::memset(&c, 0, sizeof c);
    c.saveblock = &b;
    c.kind = COMP_TOURNAMENT;
    if (mode == TOURSETUP_NEW)
        tourclearsaveblock(&b);
    dbresetstats();
    CompStage* s = tourgetstage(&c, 0);
    setupstate.stage = s;
    if (mode == TOURSETUP_NEW) {
        uint32_t seeds[6];
        for (uint32_t& w : seeds)
            w = uint32_t(gamerandom());
        tourseed(&c, seeds);
        // The script shapes the stage before teams are pushed on it, and both lists must be in
        // before the draw and the fixtures that follow from it.
        tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0);
        pushlist(s, counta, lista, tourpushteam);
        pushlist(s, countb, listb, tourpushentrant);
        tourdraw(s);
        tourmakefixtures(s);
        tourmarkhumanfixtures(s);
        tourgetallteams(&c);
    } else {
        // A refused block leaves the record cleared: no fixture to play.
        standing = tourloadstate(&c) != 0;
        // Stored again after the load, so the record points at this block whatever the load left
        // in the field.
        c.saveblock = &b;
        if (standing && mode == TOURSETUP_LOADED) {
            touradvance(&c);
        } else if (standing && mode == TOURSETUP_PLAYED) {
            // Set only now because the clear above would have wiped a value stored together with
            // the result.
            c.abandoned = uint8_t(ismatchquit() ? 1 : 0);
            TourPlayerResult results[2][20];
            getplayedresults(results);
            tourapplyresult(&c, results);
        }
    }
    // The title follows the phase kind, so it is worked out once the record is built or reloaded.
    settitlefromcompetition();
    writetitle();
    return standing;
}

void advancetournament()
{
    touradvance(&setupstate.comp);
}

const char* getcompetitiontitle()
{
    return setupstate.title;
}

const char* getcompetitionsubtitle()
{
    return setupstate.subtitle;
}

int isteaminlist(int team, int list)
{
    return tourteaminlist(team, list);
}
