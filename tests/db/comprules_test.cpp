// Rules scripts: the built-in scripts set up the stage and groups, segments
// follow one another, and faulty scripts stop instead of writing astray.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "db/competition.h"

namespace {

// Runs rules scripts on a zeroed competition and checks the stage and group fields they leave
// behind. Each test makes a new Fresh, which owns the competition and points at its stage 0, then
// runs either a built-in script or a hand-written word list through run. The stage keeps the
// script and the read position, one past the last word read, so tourrunnextsegment can carry on
// where tourrunscript stopped. Results are 1 for a segment that reached its end word and 0 for a
// script that stopped early.
struct Fresh {
    std::unique_ptr<Competition> comp = std::make_unique<Competition>();
    CompStage* stage;
    Fresh()
    {
        // The clearing has to come before tourgetstage, since doing it afterwards would wipe
        // whatever that call sets up in the competition.
        std::memset(comp.get(), 0, sizeof(Competition));
        stage = tourgetstage(comp.get(), 0);
    }
    int run(const std::vector<uint32_t>& words)
    {
        // The stage holds on to the script pointer after the run, so the words are copied into a
        // member: a braced list passed by a test is gone once run returns. A second run on the
        // same Fresh replaces the words of the first.
        saved = words;
        script = {saved.data(), uint32_t(saved.size())};
        return tourrunscript(stage, &script, 0);
    }
    std::vector<uint32_t> saved;
    CompScript script{};
};

TEST(CompRules, OneMatchKinds)
{
    const struct {
        int kind;
        int stagekind;
        int decider;
    } cases[] = {
        {COMP_FRIENDLY, STAGE_ONEMATCH, 29}, {COMP_CLASSIC0 + 3, STAGE_ONEMATCH, 29},
        {COMP_PRACTICE, STAGE_PRACTICE, 26}, {COMP_SHOOTOUT, STAGE_SHOOTOUT, 26},
    };
    for (const auto& c : cases) {
        Fresh f;
        const CompScript* script = tourbuiltinscript(c.kind);
        ASSERT_NE(script, nullptr) << c.kind;
        ASSERT_EQ(tourrunscript(f.stage, script, 0), 1);
        // These scripts have a single segment, so the read position ends just past the last word.
        EXPECT_EQ(f.stage->scriptpos, script->count);
        EXPECT_EQ(f.stage->phases, 1);
        EXPECT_EQ(f.stage->stagekind, c.stagekind);
        EXPECT_EQ(f.stage->groupmode, MODE_SINGLE);
        EXPECT_EQ(f.stage->groupcount, 1);
        const CompGroup& g = f.stage->groups[0];
        EXPECT_EQ(g.decider[0], c.decider);
        EXPECT_EQ(g.decidercount, 1);
        EXPECT_EQ(g.teamcount, 2);
        // Practice sets the points twice; the later 3/1/0 hold.
        EXPECT_EQ(g.winpoints, 3);
        EXPECT_EQ(g.drawpoints, 1);
        EXPECT_EQ(g.losspoints, 0);
    }
    // Kinds without a built-in script give null, which tourrunscript answers with 0.
    EXPECT_EQ(tourbuiltinscript(COMP_QUALIFYING), nullptr);
    EXPECT_EQ(tourbuiltinscript(COMP_KNOCKOUT), nullptr);
    EXPECT_EQ(tourbuiltinscript(20), nullptr);
}

TEST(CompRules, TournamentGroupPhase)
{
    Fresh f;
    const CompScript* script = tourbuiltinscript(COMP_TOURNAMENT);
    ASSERT_EQ(tourrunscript(f.stage, script, 0), 1);
    const CompStage& s = *f.stage;
    EXPECT_EQ(s.stagecode, 115);
    EXPECT_EQ(s.phases, 2);
    EXPECT_EQ(f.comp->phasekind, 1);
    EXPECT_EQ(s.phaseendaction, 2);
    EXPECT_EQ(s.stagekind, STAGE_GROUPS);
    EXPECT_EQ(s.groupcount, 8);
    EXPECT_EQ(s.schedulemode, MODE_EXPLICIT);
    EXPECT_EQ(s.groupmode, MODE_SINGLE);
    // Expected targets by group for position codes 11 and 12. Item 75 stands for group 0 of the
    // next segment, 76 for group 1 and so on. Each of 75 to 82 occurs once in either row, so the
    // first eight ties get two teams each: 75 takes code 11 of group 0 and code 12 of group 1, and
    // 79 takes the reverse.
    const uint8_t first[8] = {75, 79, 80, 76, 77, 81, 82, 78};
    const uint8_t second[8] = {79, 75, 76, 80, 81, 77, 78, 82};
    for (int i = 0; i < 8; i++) {
        const CompGroup& g = s.groups[i];
        EXPECT_EQ(g.teamcount, 4);
        EXPECT_EQ(g.winpoints, 3);
        EXPECT_EQ(g.drawpoints, 1);
        EXPECT_EQ(g.losspoints, 0);
        ASSERT_EQ(g.tiebreakcount, 4);
        EXPECT_EQ(std::vector<int>(g.tiebreaks, g.tiebreaks + 4), (std::vector<int>{20, 16, 23, 24}));
        ASSERT_EQ(g.positioncount, 2);
        EXPECT_EQ(g.positioncodes[0], 11);
        EXPECT_EQ(g.positioncodes[1], 12);
        EXPECT_EQ(g.positiontargets[0], first[i]) << i;
        EXPECT_EQ(g.positiontargets[1], second[i]) << i;
        const CompSchedule* sched = tourschedule(g.schedule);
        ASSERT_NE(sched, nullptr);
        EXPECT_EQ(sched->size, 7u * 12);  // six fixtures and the end entry
    }
    EXPECT_EQ(s.groups[8].teamcount, 0);
    // The read position is at segment 2, which starts by selecting item 55.
    ASSERT_LT(s.scriptpos + 1, script->count);
    EXPECT_EQ(script->words[s.scriptpos - 1], 36u);
    EXPECT_EQ(script->words[s.scriptpos], 0u);
    EXPECT_EQ(script->words[s.scriptpos + 1], 55u);
}

TEST(CompRules, TournamentKnockOutSegment)
{
    Fresh f;
    const CompScript* script = tourbuiltinscript(COMP_TOURNAMENT);
    ASSERT_EQ(tourrunscript(f.stage, script, 0), 1);
    // Set by hand after the first segment, so that the checks below can tell kept header fields
    // from ones the script writes again.
    f.stage->humans[0] = 86;
    f.stage->humancount = 1;
    f.stage->qualifiercount = 1;
    f.stage->qualifiers[0].team = 59;
    ASSERT_EQ(tourrunnextsegment(f.stage, f.stage->script, f.stage->scriptpos), 1);
    const CompStage& s = *f.stage;
    // The header survives: chosen teams, stage code, phases, qualifier records.
    EXPECT_EQ(s.humancount, 1);
    EXPECT_EQ(s.stagecode, 115);
    EXPECT_EQ(s.phases, 2);
    EXPECT_EQ(s.qualifiers[0].team, 59);
    EXPECT_EQ(s.stagekind, STAGE_BRACKET);
    EXPECT_EQ(s.bracketsize, 49);
    EXPECT_EQ(s.groupcount, 16);
    EXPECT_EQ(s.schedulemode, MODE_EXPLICIT);
    EXPECT_EQ(s.groupmode, MODE_SINGLETIE);
    EXPECT_EQ(s.phaseendaction, 2);
    EXPECT_EQ(f.comp->phasekind, 1);
    // Eight ties at 43, four at 44, two at 45, then one each at 47 and 46. The last two are not in
    // rising order, and the placeholder labels below are swapped for the same two ties.
    const uint8_t levels[16] = {43, 43, 43, 43, 43, 43, 43, 43, 44, 44, 44, 44, 45, 45, 47, 46};
    for (int t = 0; t < 16; t++) {
        const CompGroup& g = s.groups[t];
        EXPECT_EQ(g.tielevel, levels[t]) << t;
        EXPECT_EQ(g.teamcount, 2) << t;
        EXPECT_EQ(g.decidercount, 1);
        EXPECT_EQ(g.decider[0], 26);
        ASSERT_EQ(g.positioncount, 1);
        EXPECT_EQ(g.positioncodes[0], 11);
        EXPECT_EQ(g.positiontargets[0], SYM_BRACKET);
        // The group phase's rules are gone with the body.
        EXPECT_EQ(g.tiebreakcount, 0);
        const CompSchedule* sched = tourschedule(g.schedule);
        ASSERT_NE(sched, nullptr);
        // Byte 11 is the last of the first twelve-byte entry. Ties 0 to 13 carry labels 1 to 14,
        // tie 14 carries 16 and tie 15 carries 15.
        EXPECT_EQ(sched->data[11], t == 14 ? 16 : t == 15 ? 15 : t + 1);  // placeholder label
    }
    // Now at segment 3, which opens with the knock-out phase word 48.
    EXPECT_EQ(script->words[s.scriptpos - 1], 37u);
    EXPECT_EQ(script->words[s.scriptpos + 4], 48u);
    // The third segment still reads cleanly, with fifteen ties.
    ASSERT_EQ(tourrunnextsegment(f.stage, f.stage->script, f.stage->scriptpos), 1);
    EXPECT_EQ(s.groupcount, 15);
    EXPECT_EQ(f.comp->phasekind, 2);
    EXPECT_EQ(s.scriptpos, script->count);
}

TEST(CompRules, EndWordAloneMovesOnlyThePointer)
{
    for (uint32_t end : {36u, 37u}) {
        Fresh f;
        ASSERT_EQ(tourrunscript(f.stage, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
        // The copy is taken after a full group phase, so any group or header field cleared by the
        // next run would show in the comparison.
        auto before = std::make_unique<CompStage>(*f.stage);
        // The 4 and 9 behind the end word must stay unread, which leaves the position at 1.
        ASSERT_EQ(f.run({end, 4, 9}), 1);
        EXPECT_EQ(f.stage->scriptpos, 1u);
        // Only these three fields may differ, so they are carried over before the whole stage is
        // compared byte by byte.
        before->script = f.stage->script;
        before->scriptpos = f.stage->scriptpos;
        before->opcode = end;
        EXPECT_EQ(std::memcmp(before.get(), f.stage, sizeof(CompStage)), 0);
    }
}

TEST(CompRules, SmallScripts)
{
    {
        // Group opcodes before any selection write group 0.
        Fresh f;
        // Reads as 5 with 3 (team count), 9 with 2 (win points), 17 with 21 (tie-break), then the
        // end word.
        ASSERT_EQ(f.run({5, 3, 9, 2, 17, 21, 37}), 1);
        EXPECT_EQ(f.stage->groups[0].teamcount, 3);
        EXPECT_EQ(f.stage->groups[0].winpoints, 2);
        EXPECT_EQ(f.stage->groups[0].tiebreaks[0], 21);
    }
    {
        // 29 and 31 both set the stage code; the selection opcodes.
        Fresh f;
        // Item 77 selects group 2 (77 - 75), so opcode 30 stores 215 there. Selecting item 10
        // afterwards changes the kind but leaves group 2 as the target group.
        ASSERT_EQ(f.run({29, 116, 0, 60, 0, 77, 30, 215, 0, 10, 37}), 1);
        EXPECT_EQ(f.stage->stagecode, 116);
        EXPECT_EQ(f.stage->targetitem, 6);
        EXPECT_EQ(f.stage->targetgroup, 2);
        EXPECT_EQ(f.stage->targetkind, 2);
        EXPECT_EQ(f.stage->groups[2].dblist, 215);
        Fresh h;
        ASSERT_EQ(h.run({31, 116, 0, 8, 0, 200, 37}), 1);
        EXPECT_EQ(h.stage->stagecode, 116);
        EXPECT_EQ(h.stage->targetkind, 3);  // 200 selects nothing
    }
    {
        // Every flag opcode, the stored-only values and the stage-target rule.
        Fresh f;
        // Item 76 selects group 1, which receives the group values. Opcode 33 takes two operands,
        // here 116 and 13, giving stage target 1 and position 13. The flag opcodes take none, so
        // one misread operand would shift everything after it.
        ASSERT_EQ(f.run({0, 76, 28, 9, 32, 7, 42, 8, 33, 116, 13, 34, 35, 1, 38, 39, 40, 44, 45, 49, 50, 51,
                         23, 11, 24, 12, 36}),
                  1);
        const CompStage& s = *f.stage;
        const CompGroup& g = s.groups[1];
        EXPECT_EQ(g.rule28, 9);
        EXPECT_EQ(s.op32, 7);
        EXPECT_EQ(g.op42, 8);
        EXPECT_EQ(g.stagetarget, 1);
        EXPECT_EQ(g.stageposition, 13);
        EXPECT_EQ(g.receivesqualifier, 1);
        EXPECT_EQ(g.fillfromentries, 1);
        EXPECT_EQ(s.stopflag, 1);
        EXPECT_EQ(s.nohumanrule, 1u);
        EXPECT_EQ(s.alleliminatedrule, 1u);
        EXPECT_EQ(s.bestplacedflag, 1u);
        EXPECT_EQ(s.phaseendaction, 1);
        EXPECT_EQ(s.drawphaseflag, 1u);
        EXPECT_EQ(g.singleestimate, 1);
        EXPECT_EQ(s.hostflag, 1u);
        EXPECT_EQ(g.targetcount, 2);
        EXPECT_EQ(g.targets[1], 12);
    }
    {
        // A replaying competition is not stopped by opcode 38.
        Fresh f;
        // Must be set before the run, because opcode 38 looks at it while the script is read.
        f.comp->replaying = 1;
        ASSERT_EQ(f.run({38, 37}), 1);
        EXPECT_EQ(f.stage->stopflag, 0);
    }
}

TEST(CompRules, FaultyScriptsStop)
{
    const struct {
        const char* what;
        std::vector<uint32_t> words;
        // Read position after the stop. Words already read count, including the faulty one: in {2,
        // 1, 52, 37} the 52 is the third word, so the position is 3. Item 91 would be group 16 and
        // is refused on selection, at 2, before opcode 5 can write a team count.
        uint32_t stopsat;
    } cases[] = {
        {"opcode above 51", {2, 1, 52, 37}, 3},
        {"group beyond the sixteen", {0, 91, 5, 4, 37}, 2},
        {"unknown schedule", {6, 99, 37}, 2},
        {"missing operand", {2}, 1},
        {"missing second operand", {12, 11}, 2},
        {"no end word", {2, 1, 4, 3}, 4},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        Fresh f;
        EXPECT_EQ(f.run(c.words), 0) << c.what;
        EXPECT_EQ(f.stage->scriptpos, c.stopsat) << c.what;
        // Starts at 1 because group 0 is the default target and may be written legitimately.
        for (int g = 1; g < COMP_GROUPS; g++)
            EXPECT_EQ(f.stage->groups[g].teamcount, 0) << c.what;
    }
    // Counts of the five-slot lists stop at five however often a script
    // repeats an opcode.
    Fresh f;
    std::vector<uint32_t> words;
    for (int i = 0; i < 9; i++)
        words.insert(words.end(), {17, 20, 22, 26, 23, 11, 12, 11, 75});
    words.push_back(37);
    // Nine rounds offer nine entries to each list. The surplus is dropped without counting as a
    // fault, so the run still returns 1.
    ASSERT_EQ(f.run(words), 1);
    EXPECT_EQ(f.stage->groups[0].tiebreakcount, 5);
    EXPECT_EQ(f.stage->groups[0].decidercount, 5);
    EXPECT_EQ(f.stage->groups[0].targetcount, 5);
    EXPECT_EQ(f.stage->groups[0].positioncount, 5);
    EXPECT_EQ(tourrunscript(nullptr, tourbuiltinscript(0), 0), 0);
    EXPECT_EQ(tourrunscript(f.stage, nullptr, 0), 0);
}

}  // namespace
