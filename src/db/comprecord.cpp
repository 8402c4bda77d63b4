// The competition record: its single stage, the human teams and entrants,
// award read-outs, and the save block that carries a tournament's history.
#include <cstring>

#include "db/competition.h"

namespace {

// Set when a phase with the draw-phase flag first builds the statistics; it
// travels in the save block.
uint32_t statsinitialised = 0;

constexpr int MAXTEAMID = 2047;  // team ids are 11-bit in the database

// Kinds lying between the knockout and the first classic competition are refused.
bool validkind(int kind)
{
    return kind <= COMP_KNOCKOUT || (kind >= COMP_CLASSIC0 && kind <= COMP_CLASSIC7);
}

// Stages must be 0 because tourpackdraw writes nothing else there; an id of 0 would be an empty
// entry inside the counted part.
bool validteams(const uint16_t* ids, const uint16_t* stages, int count)
{
    for (int i = 0; i < count; i++)
        if (ids[i] == 0 || ids[i] > MAXTEAMID || stages[i] != 0)
            return false;
    return true;
}

}  // namespace

// Sets the back pointer anew on each call, so it is right even after the competition has been
// copied or cleared.
CompStage* tourgetstage(Competition* comp, int index)
{
    if (!comp || index != 0)
        return nullptr;
    comp->stage0.competition = comp;
    comp->stagecount = 1;
    return &comp->stage0;
}

// Appends without looking for duplicates; 0 means the list is full and the team was not added.
int tourpushteam(CompStage* stage, int team)
{
    if (stage->humancount >= COMP_HUMANS)
        return 0;
    stage->humans[stage->humancount++] = uint16_t(team);
    return 1;
}

int tourpushentrant(CompStage* stage, int team)
{
    // The save block carries 32 entrants; more could not be rebuilt.
    if (stage->entrantcount >= COMP_MAXCHOSEN)
        return 0;
    stage->entrants[stage->entrantcount++] = uint16_t(team);
    return 1;
}

// When the team is missing, index receives the number of teams searched, one past the last entry,
// so the return value must be tested before the index is used.
int tourfindteam(const CompStage* stage, int team, int* index)
{
    const int n = stage->humancount < COMP_HUMANS ? stage->humancount : COMP_HUMANS;
    for (int i = 0; i < n; i++)
        if (stage->humans[i] == team) {
            if (index)
                *index = i;
            return 1;
        }
    if (index)
        *index = n;
    return 0;
}

// 0 stands both for a human team that is not eliminated and for a team that is not in the human
// list.
int tourgetteamstage(const Competition* comp, int team)
{
    int i;
    return tourfindteam(&comp->stage0, team, &i) ? int(comp->stage0.eliminated[i]) : 0;
}

// Row 0 of the award values is the scorer, row 1 the fair-play team and row 2 its runner-up.
// endrecord in compprepare.cpp reads rows 1 and 2 directly, so a change of layout has to be made
// there too.
int tourgetawardplayer(const Competition* comp) { return comp->awardvalues[0][0]; }
int tourgetawardteam(const Competition* comp) { return comp->awardvalues[0][1]; }
int tourgetawardgoals(const Competition* comp) { return comp->awardvalues[0][2]; }
int tourgetfairplayteam(const Competition* comp) { return comp->awardvalues[1][0]; }
int tourgetfairplaypoints(const Competition* comp) { return comp->awardvalues[1][1]; }
int tourgetfairplayrunner(const Competition* comp) { return comp->awardvalues[2][0]; }
int tourgetfairplayrunnerpoints(const Competition* comp) { return comp->awardvalues[2][1]; }

// Keeps both fixtures of a linked pair equal; it follows one link and goes no further.
void setpairvalue(Fixture* fixture, int value)
{
    fixture->human = uint8_t(value);
    if (fixture->link)
        fixture->link->human = uint8_t(value);
}

// ---- save block ------------------------------------------------------------------

int tourstatsinitialised() { return int(statsinitialised); }
void toursetstatsinitialised(int value) { statsinitialised = value ? 1 : 0; }

// The flag outside the block is reset too, since tourpackdraw would otherwise copy the old value
// into the emptied block.
void tourclearsaveblock(CompSaveBlock* block)
{
    std::memset(block, 0, sizeof *block);
    statsinitialised = 0;
}

int tourstatesize() { return int(COMP_SAVEDBYTES); }

// Copies the block's memory as it is, so the struct layout is the saved format and moving a field
// makes older saves unreadable.
uint32_t tourwritesaveblock(const CompSaveBlock* block, void* out, uint32_t capacity)
{
    if (capacity < COMP_SAVEDBYTES)
        return 0;
    std::memcpy(out, block, COMP_SAVEDBYTES);
    return COMP_SAVEDBYTES;
}

// Tests a block before its contents are used. What it accepts must stay in step with what
// tourpackdraw and tourpackstate write, or a freshly packed block would be refused on loading.
int tourchecksaveblock(const CompSaveBlock* b)
{
    if (b->statsoffset != 0 || !validkind(b->kind) || b->statsinitialised > 1)
        return 0;
    for (uint32_t w : b->seed)
        if (w > 0xFFFF)
            return 0;
    // The counts are checked before the lists, because validteams runs up to them and would
    // otherwise read past the arrays.
    if (b->humancount > COMP_MAXCHOSEN || b->entrantcount > COMP_MAXCHOSEN)
        return 0;
    if (!validteams(b->humans, b->humanstages, b->humancount) ||
        !validteams(b->entrants, b->entrantstages, b->entrantcount))
        return 0;
    if (b->resultcount > COMP_SAVERESULTS || b->actioncount > COMP_SAVERESULTS)
        return 0;
    for (int i = 0; i < b->actioncount; i++)
        if (b->actions[i] > COMP_ACTION_STORED)
            return 0;
    for (const auto& phase : b->humanflags)
        for (uint8_t f : phase)
            if (f > 1)
                return 0;
    return 1;
}

// Checks a private copy first, so out keeps its old contents when the data is refused. Bytes of
// the block beyond COMP_SAVEDBYTES come out as 0.
int tourreadsaveblock(CompSaveBlock* out, const void* data, uint32_t size)
{
    if (!data || size < COMP_SAVEDBYTES)
        return 0;
    static CompSaveBlock staging;
    std::memset(&staging, 0, sizeof staging);
    std::memcpy(&staging, data, COMP_SAVEDBYTES);
    if (!tourchecksaveblock(&staging))
        return 0;
    std::memcpy(out, &staging, sizeof staging);
    return 1;
}

// Writes the inputs and counters of the draw. Results, actions, team marks and statistics in the
// block are left alone, as they are gathered elsewhere.
void tourpackdraw(const Competition* comp, CompSaveBlock* b)
{
    const CompStage& s = comp->stage0;
    b->statsoffset = 0;
    for (int i = 0; i < 6; i++)
        b->seed[i] = comp->seedcopy[i];
    // The block has room for fewer teams than a stage may hold, so the list is cut at
    // COMP_MAXCHOSEN; the loop then runs to the stored count.
    b->humancount = uint8_t(s.humancount < COMP_MAXCHOSEN ? s.humancount : COMP_MAXCHOSEN);
    for (int i = 0; i < b->humancount; i++) {
        b->humans[i] = s.humans[i];
        b->humanstages[i] = 0;
    }
    b->entrantcount = uint8_t(s.entrantcount < COMP_MAXCHOSEN ? s.entrantcount : COMP_MAXCHOSEN);
    for (int i = 0; i < b->entrantcount; i++) {
        b->entrants[i] = s.entrants[i];
        b->entrantstages[i] = 0;
    }
    b->shufflecount = comp->shufflecount;
    b->randomdrawcount = comp->randomdrawcount;
    b->advancecounter = comp->advancecounter;
    b->kind = comp->kind;
    b->actioncount = comp->actioncursor;
    b->fixturesprocessed = comp->fixturesprocessed;
    b->statsinitialised = statsinitialised;
}

// The block is tested before anything changes, so a refused one leaves the competition as it was.
// The lists are emptied before the teams are pushed in saved order. The action count and the
// number of fixtures processed are not restored here.
int tourrestoredraw(Competition* comp, const CompSaveBlock* b)
{
    if (!tourchecksaveblock(b))
        return 0;
    CompStage* s = tourgetstage(comp, 0);
    tourseed(comp, b->seed);
    comp->kind = b->kind;
    s->humancount = 0;
    s->entrantcount = 0;
    for (int i = 0; i < b->humancount; i++)
        tourpushteam(s, b->humans[i]);
    for (int i = 0; i < b->entrantcount; i++)
        tourpushentrant(s, b->entrants[i]);
    comp->shufflecount = b->shufflecount;
    comp->randomdrawcount = b->randomdrawcount;
    comp->advancecounter = b->advancecounter;
    statsinitialised = b->statsinitialised;
    return 1;
}
