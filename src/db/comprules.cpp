// Rules scripts: the interpreter that reads a script into the stage, its
// groups and the competition, the built-in scripts, and the schedule data
// they name.
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "db/competition.h"

namespace {

// ---- schedule data ------------------------------------------------------------

enum : uint8_t { SUN, MON, TUE, WED, THU, FRI, SAT };
// The day part is stored beside the hour and not derived from it. In these lists kick-offs up to
// 16:30 carry AFT and those from 17:30 on carry EVE, so a changed hour may need this changed too.
enum : uint8_t { AFT = 1, EVE = 2 };

// One entry of an explicit fixture list. Months are counted from 0.
struct ListEntry {
    // Byte order: home, away, weekday, month, day, day part, a constant 2, venue, hour, minute,
    // match, label.
    uint8_t b[12];
};
// The lists are handed on as a byte pointer with a byte length, so an entry must be exactly its 12
// bytes.
static_assert(sizeof(ListEntry) == 12);

// Builds one entry; the arguments are not in stored order. For example fx(0, 1, 49, SAT, 27, 5,
// EVE, 0, 21, 0, 1) is stored as 0, 1, 6, 5, 27, 2, 2, 0, 21, 0, 49, 1: the match number moves
// from third place to byte 10, and month goes before day.
constexpr ListEntry fx(int home, int away, int match, int weekday, int day, int month, int daypart, int venue,
                       int hour, int minute, int label = 0)
{
    return ListEntry{{uint8_t(home), uint8_t(away), uint8_t(weekday), uint8_t(month), uint8_t(day),
                      uint8_t(daypart), 2, uint8_t(venue), uint8_t(hour), uint8_t(minute), uint8_t(match),
                      uint8_t(label)}};
}
// Closes a list: 255 stands where the home team would, a value no fixture here uses.
constexpr ListEntry END = {{255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The tournament's group fixtures, six a group, in list order.
constexpr ListEntry groupfixtures[8][7] = {
    {fx(0, 1, 0, WED, 10, 5, EVE, 2, 17, 30), fx(2, 3, 1, WED, 10, 5, EVE, 6, 21, 0),
     fx(1, 3, 16, TUE, 16, 5, EVE, 8, 17, 30), fx(0, 2, 17, TUE, 16, 5, EVE, 9, 21, 0),
     fx(1, 2, 34, TUE, 23, 5, EVE, 1, 21, 0), fx(0, 3, 35, TUE, 23, 5, EVE, 5, 21, 0), END},
    {fx(0, 1, 2, THU, 11, 5, EVE, 8, 17, 30), fx(2, 3, 3, THU, 11, 5, EVE, 7, 21, 0),
     fx(1, 3, 18, WED, 17, 5, EVE, 1, 17, 30), fx(0, 2, 19, WED, 17, 5, EVE, 6, 21, 0),
     fx(0, 3, 32, TUE, 23, 5, AFT, 2, 16, 0), fx(1, 2, 33, TUE, 23, 5, AFT, 9, 16, 0), END},
    {fx(2, 3, 5, FRI, 12, 5, EVE, 3, 17, 30), fx(0, 1, 6, FRI, 12, 5, EVE, 5, 21, 0),
     fx(1, 3, 20, THU, 18, 5, EVE, 7, 17, 30), fx(0, 2, 21, THU, 18, 5, EVE, 2, 21, 0),
     fx(0, 3, 36, WED, 24, 5, AFT, 4, 16, 0), fx(1, 2, 37, WED, 24, 5, AFT, 8, 16, 0), END},
    {fx(2, 3, 4, FRI, 12, 5, AFT, 6, 14, 30), fx(0, 1, 7, SAT, 13, 5, AFT, 9, 14, 30),
     fx(1, 3, 22, FRI, 19, 5, EVE, 0, 17, 30), fx(0, 2, 23, FRI, 19, 5, EVE, 1, 21, 0),
     fx(0, 3, 38, WED, 24, 5, EVE, 3, 21, 0), fx(1, 2, 39, WED, 24, 5, EVE, 7, 21, 0), END},
    {fx(2, 3, 8, SAT, 13, 5, EVE, 4, 17, 30), fx(0, 1, 9, SAT, 13, 5, EVE, 2, 21, 0),
     fx(1, 3, 25, SAT, 20, 5, EVE, 8, 17, 30), fx(0, 2, 26, SAT, 20, 5, EVE, 5, 21, 0),
     fx(0, 3, 40, THU, 25, 5, AFT, 1, 16, 0), fx(1, 2, 41, THU, 25, 5, AFT, 0, 16, 0), END},
    {fx(2, 3, 11, SUN, 14, 5, EVE, 1, 17, 30), fx(0, 1, 15, MON, 15, 5, EVE, 0, 21, 0),
     fx(0, 2, 27, SUN, 21, 5, AFT, 3, 14, 30), fx(1, 3, 29, SUN, 21, 5, EVE, 4, 21, 0),
     fx(0, 3, 42, THU, 25, 5, EVE, 6, 21, 0), fx(1, 2, 43, THU, 25, 5, EVE, 9, 21, 0), END},
    {fx(2, 3, 13, MON, 15, 5, AFT, 5, 14, 30), fx(0, 1, 14, MON, 15, 5, EVE, 4, 17, 30),
     fx(1, 3, 30, MON, 22, 5, EVE, 6, 17, 30), fx(0, 2, 31, MON, 22, 5, EVE, 7, 21, 0),
     fx(0, 3, 46, FRI, 26, 5, EVE, 2, 21, 0), fx(1, 2, 47, FRI, 26, 5, EVE, 3, 21, 0), END},
    {fx(0, 1, 10, SUN, 14, 5, AFT, 7, 14, 30), fx(2, 3, 12, SUN, 14, 5, EVE, 3, 21, 0),
     fx(1, 3, 24, SAT, 20, 5, AFT, 9, 14, 30), fx(0, 2, 28, SUN, 21, 5, EVE, 0, 17, 30),
     fx(0, 3, 44, FRI, 26, 5, AFT, 8, 16, 0), fx(1, 2, 45, FRI, 26, 5, AFT, 4, 16, 0), END},
};

// The knock-out ties, one match each, home team 0 against team 1; the last
// byte labels the calendar placeholder until the tie's teams are known.
constexpr ListEntry tiefixtures[16][2] = {
    {fx(0, 1, 49, SAT, 27, 5, EVE, 0, 21, 0, 1), END},  {fx(0, 1, 51, SUN, 28, 5, EVE, 2, 21, 0, 2), END},
    {fx(0, 1, 53, MON, 29, 5, EVE, 7, 21, 0, 3), END},  {fx(0, 1, 55, TUE, 30, 5, EVE, 1, 21, 0, 4), END},
    {fx(0, 1, 48, SAT, 27, 5, AFT, 5, 16, 30, 5), END}, {fx(0, 1, 50, SUN, 28, 5, AFT, 3, 16, 30, 6), END},
    {fx(0, 1, 52, MON, 29, 5, AFT, 6, 16, 30, 7), END}, {fx(0, 1, 54, TUE, 30, 5, AFT, 8, 16, 30, 8), END},
    {fx(0, 1, 57, FRI, 3, 6, EVE, 9, 21, 0, 9), END},   {fx(0, 1, 58, SAT, 4, 6, AFT, 5, 16, 30, 10), END},
    {fx(0, 1, 56, FRI, 3, 6, AFT, 2, 16, 30, 11), END}, {fx(0, 1, 59, SAT, 4, 6, EVE, 4, 21, 0, 12), END},
    {fx(0, 1, 60, TUE, 7, 6, EVE, 5, 21, 0, 13), END},  {fx(0, 1, 61, WED, 8, 6, EVE, 2, 21, 0, 14), END},
    {fx(0, 1, 63, SUN, 12, 6, EVE, 2, 21, 0, 16), END}, {fx(0, 1, 62, SAT, 11, 6, EVE, 0, 21, 0, 15), END},
};

// Schedule indexes as scripts name them; 0 is "none".
constexpr int SCHED_GROUP = 1;  // 1..8: the group lists
constexpr int SCHED_TIE = 9;    // 9..24: the tie lists
// One unused slot 0, eight group lists and sixteen tie lists: 1 + 8 + 16.
constexpr int SCHED_COUNT = 25;

// Builds the table on the first call and returns the same one ever after. Its entries point into
// the constant lists above, which last as long as the program, so callers may keep the pointers.
const CompSchedule* scheduletable()
{
    static const std::array<CompSchedule, SCHED_COUNT> table = [] {
        std::array<CompSchedule, SCHED_COUNT> t{};
        // The length counts the END entry too: 7 entries of 12 bytes, 84 for a group, and 24 for a
        // tie below.
        for (int g = 0; g < 8; g++)
            t[SCHED_GROUP + g] = {groupfixtures[g][0].b, uint32_t(sizeof groupfixtures[g])};
        for (int k = 0; k < 16; k++)
            t[SCHED_TIE + k] = {tiefixtures[k][0].b, uint32_t(sizeof tiefixtures[k])};
        return t;
    }();
    return table.data();
}

// ---- built-in scripts ------------------------------------------------------------

template <size_t N>
struct Words {
    uint32_t w[N] = {};
    uint32_t n = 0;
    // There is no bounds check, but the one script built with this is a constexpr value, so
    // running past N stops the build instead of writing out of range.
    constexpr void add(std::initializer_list<uint32_t> list)
    {
        for (uint32_t x : list)
            w[n++] = x;
    }
};

// Scripts are flat runs of an opcode followed by its operands, so the same number can be either:
// in "1, 5" the 5 is the stage kind, in "5, 2" it is the opcode for the team count. Adding or
// dropping a single word shifts the meaning of everything after it.
constexpr uint32_t onematch[] = {2, 1, 0, 54, 1, 5, 8, 33, 22, 29, 9, 3, 11, 1, 10, 0,
                                 4, 1, 0, 75, 9, 3, 11, 1, 5, 2, 37};
constexpr uint32_t practice[] = {2, 1, 0, 54, 1, 6, 8, 33, 22, 26, 9, 1, 11, 0, 10, 0,
                                 4, 1, 0, 75, 9, 3, 11, 1, 5, 2, 37};
// Differs from the practice script in the stage kind only, 7 instead of 6.
constexpr uint32_t shootout[] = {2, 1, 0, 54, 1, 7, 8, 33, 22, 26, 9, 1, 11, 0, 10, 0,
                                 4, 1, 0, 75, 9, 3, 11, 1, 5, 2, 37};

// Ties 0-7 get 43, 8-11 get 44, and 12 and 13 get 45. The last two are out of step: tie 14 is the
// latest match (number 63) and takes the highest level, 47, while tie 15, played a day earlier,
// takes 46.
constexpr uint8_t tielevel(int tie)
{
    return tie < 8 ? 43 : tie < 12 ? 44 : tie < 14 ? 45 : tie == 14 ? 47 : 46;
}

// One knock-out segment: `ties` ties, opened by the phase word given.
template <size_t N>
constexpr void knockoutsegment(Words<N>& s, uint32_t phaseword, int ties)
{
    // The phase word must be an opcode without an operand, as 47 and 48 are; otherwise it would
    // swallow the 1 that opens the stage kind.
    s.add({0, 55, 41, 0, phaseword, 1, 2, 3, 49, 7, 41, 4, uint32_t(ties)});
    for (int t = 0; t < ties; t++) {
        s.add({0, uint32_t(75 + t)});
        // Each tie gets its team count of 2 once; tie 0 merely has it after the other rules, which
        // makes no difference because the opcodes write separate fields.
        if (t != 0)
            s.add({5, 2});
        s.add({9, 3, 11, 1, 10, 0, 8, 32, 43, tielevel(t), 22, 26});
        if (t == 0)
            s.add({5, 2});
        s.add({12, 11, 40, 6, uint32_t(SCHED_TIE + t)});
    }
    s.add({37});
}

// Lays out three segments one after the other: the groups (243 words), sixteen ties (350) and
// fifteen ties (329). That is 922 of the 1024 words, so longer segments may need a larger N.
constexpr auto maketournament()
{
    // First- and second-place targets of groups A..H in the next phase.
    constexpr uint32_t first[8] = {75, 79, 80, 76, 77, 81, 82, 78};
    // The targets are the words that select ties 0-7 (75..82). Each occurs once in either array,
    // so every tie receives one winner and one runner-up: 75 takes first of A and second of B, 79
    // first of B and second of A.
    constexpr uint32_t second[8] = {79, 75, 76, 80, 81, 77, 78, 82};
    Words<1024> s;
    s.add({31, 115, 2, 2, 46, 47, 0, 54, 41, 0, 1, 1, 4, 8, 7, 41, 8, 33});
    for (uint32_t g = 0; g < 8; g++) {
        // The four tie-break rules go into slots 0 to 3 through opcodes 17 to 20, in the order 20,
        // 16, 23, 24.
        s.add({0, 75 + g, 5, 4, 9, 3, 11, 1, 10, 0, 8, 33, 17, 20, 18, 16, 19, 23, 20, 24});
        s.add({12, 11, first[g], 13, 12, second[g], 6, uint32_t(SCHED_GROUP) + g});
    }
    // Stops the first run here, at word 242, which leaves the stage's position at 243, where the
    // next segment opens.
    s.add({36});
    knockoutsegment(s, 47, 16);
    // Never reached: the stage is complete after two phases.
    knockoutsegment(s, 48, 15);
    return s;
}
constexpr auto tournament = maketournament();

// The order matters: tourbuiltinscript picks by index.
const CompScript scripts[] = {
    {onematch, uint32_t(std::size(onematch))},
    {practice, uint32_t(std::size(practice))},
    {shootout, uint32_t(std::size(shootout))},
    {tournament.w, tournament.n},
};

// ---- the interpreter ---------------------------------------------------------

struct Reader {
    CompStage* stage;
    const CompScript* script;
    // The position lives in the stage, not in the reader, so it outlasts the run and shows where
    // reading stopped. At the end of the script neither the position nor the word changes.
    bool next(uint32_t& word)
    {
        if (stage->scriptpos >= script->count)
            return false;
        word = script->words[stage->scriptpos++];
        return true;
    }
};

// Counts opcodes read, not slots filled, and stops at COMP_RULES. The count matches the slots when
// a script fills them from the first on, once each.
uint8_t countup(uint8_t count)
{
    return count < COMP_RULES ? uint8_t(count + 1) : count;
}

}  // namespace

// The classic kinds share the one-match script. An unknown kind gives null, which tourrunscript
// answers with 0.
const CompScript* tourbuiltinscript(int kind)
{
    switch (kind) {
    case COMP_FRIENDLY: return &scripts[0];
    case COMP_PRACTICE: return &scripts[1];
    case COMP_SHOOTOUT: return &scripts[2];
    case COMP_TOURNAMENT: return &scripts[3];
    default: return kind >= COMP_CLASSIC0 && kind <= COMP_CLASSIC7 ? &scripts[0] : nullptr;
    }
}

const CompSchedule* tourschedule(int index)
{
    if (index <= 0 || index >= SCHED_COUNT)
        return nullptr;
    return &scheduletable()[index];
}

const CompSchedule* tourknockoutschedule(int tie)
{
    // The check on the tie itself is needed: tie -1 would otherwise become index 8, the list of
    // the last group.
    return tie >= 0 && tie < 16 ? tourschedule(SCHED_TIE + tie) : nullptr;
}

// The competitions' version tag, as stored (trailing blanks included).
const char* tourgetversion()
{
    return "$VAROVER$TOURNAMENTV11-7-9     ";
}

// Runs from the given position to the first end word and returns 1. It returns 0 for a null
// argument, an unknown opcode, a group or schedule out of range, or a script that runs out;
// whatever was written before that point stays in the stage.
int tourrunscript(CompStage* stage, const CompScript* script, uint32_t position)
{
    if (!stage || !script)
        return 0;
    stage->script = script;
    stage->scriptpos = position;
    Reader in{stage, script};
    Competition* comp = stage->competition;
    for (;;) {
        uint32_t op;
        if (!in.next(op))
            return 0;  // ran off the end without an end word
        // Stored before any check, so afterwards the stage tells which opcode ended the run, be it
        // 36, 37 or a refused one.
        stage->opcode = op;
        if (op == 36 || op == 37)
            return 1;
        if (op >= COMP_OPCODES)
            return 0;
        // Taken afresh for every opcode, since opcode 0 may have moved the target. Selecting an
        // item leaves targetgroup alone, so group opcodes then still write the group selected
        // last.
        CompGroup& g = stage->groups[stage->targetgroup];
        uint32_t v = 0, w = 0;
        // Opcodes without operands: 34, 38..40 and 44..51 except 41, 42, 43.
        const bool nooperand = op == 34 || op == 38 || op == 39 || op == 40 || (op >= 44 && op <= 51);
        if (!nooperand && !in.next(v))
            return 0;
        // These opcodes take a second operand: "13, 12, 79" puts code 12 and target 79 into
        // position slot 1.
        if (((op >= 12 && op <= 16) || op == 33) && !in.next(w))
            return 0;
        switch (op) {
        case 0:
            if (v >= SYM_ITEM && v < SYM_GROUP) {
                stage->targetkind = 0;
                stage->targetitem = uint16_t(v - SYM_ITEM);
            } else if (v >= SYM_GROUP && v < SYM_STAGE) {
                // Symbols name 40 groups but the stage has 16.
                if (v - SYM_GROUP >= uint32_t(COMP_GROUPS))
                    return 0;
                stage->targetkind = 1;
                stage->targetgroup = uint16_t(v - SYM_GROUP);
            } else if (v == 10) {
                stage->targetkind = 2;
            } else if (v == 8) {
                stage->targetkind = 3;
            }
            break;
        case 1: stage->stagekind = uint8_t(v); break;
        case 2: stage->phases = uint8_t(v); break;
        case 3: stage->bracketsize = uint8_t(v); break;
        // Larger counts are cut to the array size, not refused.
        case 4: stage->groupcount = uint8_t(v > COMP_GROUPS ? COMP_GROUPS : v); break;
        case 5: g.teamcount = uint8_t(v > COMP_GROUPTEAMS ? COMP_GROUPTEAMS : v); break;
        case 6:
            if (v != 0 && !tourschedule(int(v)))
                return 0;
            g.schedule = uint16_t(v);
            break;
        case 7: stage->schedulemode = uint16_t(v); break;
        case 8: stage->groupmode = uint8_t(v); break;
        case 9: g.winpoints = uint8_t(v); break;
        case 10: g.losspoints = uint8_t(v); break;
        case 11: g.drawpoints = uint8_t(v); break;
        case 12: case 13: case 14: case 15: case 16:
            g.positioncodes[op - 12] = uint8_t(v);
            g.positiontargets[op - 12] = uint8_t(w);
            g.positioncount = countup(g.positioncount);
            break;
        case 17: case 18: case 19: case 20: case 21:
            g.tiebreaks[op - 17] = uint8_t(v);
            g.tiebreakcount = countup(g.tiebreakcount);
            break;
        case 22:
            g.decider[0] = uint8_t(v);
            g.decidercount = countup(g.decidercount);
            break;
        case 23: case 24: case 25: case 26: case 27:
            g.targets[op - 23] = uint8_t(v);
            g.targetcount = countup(g.targetcount);
            break;
        case 28: g.rule28 = uint8_t(v); break;
        case 29: case 31: stage->stagecode = uint8_t(v); break;
        case 30: g.dblist = uint16_t(v); break;
        case 32: stage->op32 = uint16_t(v); break;
        case 33:
            g.stagetarget = uint8_t(v - SYM_STAGE);
            g.stageposition = uint8_t(w);
            break;
        case 34: g.receivesqualifier = 1; break;
        case 35: g.fillfromentries = uint16_t(v); break;
        case 38:
            if (!comp || !comp->replaying)
                stage->stopflag = 1;
            break;
        case 39: stage->nohumanrule = 1; break;
        case 40: stage->alleliminatedrule = 1; break;
        case 41: stage->leaguelist = uint16_t(v); break;
        case 42: g.op42 = uint16_t(v); break;
        case 43: g.tielevel = uint8_t(v); break;
        case 44: stage->bestplacedflag = 1; break;
        case 45: stage->phaseendaction = 1; break;
        case 46:
            if (comp)
                comp->phasekind = 1;
            break;
        case 47: stage->phaseendaction = 2; break;
        case 48:
            if (comp)
                comp->phasekind = 2;
            break;
        case 49: stage->drawphaseflag = 1; break;
        case 50: g.singleestimate = 1; break;
        case 51: stage->hostflag = 1; break;
        default: break;
        }
    }
}

// Wipes the stage's body and runs the segment at the given position, for the tournament 243 after
// the groups. The wipe comes first, so a null script still clears the body before 0 is returned.
int tourrunnextsegment(CompStage* stage, const CompScript* script, uint32_t position)
{
    if (!stage)
        return 0;
    // Only the bytes from COMP_BODYSTART up to COMP_BODYEND go; a segment must set again whatever
    // it needs from that range, while fields outside it carry over.
    std::memset(reinterpret_cast<uint8_t*>(stage) + COMP_BODYSTART, 0, COMP_BODYEND - COMP_BODYSTART);
    // Group opcodes before the segment's first selection write group 0, as
    // they do in the first segment.
    stage->targetkind = 0;
    stage->targetitem = 0;
    stage->targetgroup = 0;
    return tourrunscript(stage, script, position);
}
