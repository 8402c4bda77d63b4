// The commentary engine's frame and its phrase rows: the tuning files over
// the built-in tables and the ones refused, the blocks of a match, timers,
// the engine's generator and reseeding; the speaking gate, the hold,
// candidates, variants, the classic-match rows, names said alone and the
// touch history.
#include "cmtfixture.h"

#include <algorithm>
#include <set>

using namespace cmtfixture;

namespace {

using teamfixture::player;

TEST(CmtRandom, SeededSequence)
{
    cmtseedrandom(0x01234567);
    EXPECT_EQ(cmtrandom(), 0x5C6DF257u);
    EXPECT_EQ(cmtrandom(), 0x3F335968u);
    EXPECT_EQ(cmtrandom(), 0x27DF2668u);
}

TEST(CmtTables, WritersMakeFilesTheChecksAccept)
{
    std::vector<uint8_t> f(CMT_PHRASEFILESIZE);
    for (int32_t language = 0; language < 6; language++) {
        cmtwritephrasetable(f.data(), language);
        EXPECT_EQ(cmtcheckphrasetable(f.data(), f.size(), language), 1) << language;
        EXPECT_EQ(cmtcheckphrasetable(f.data(), f.size(), (language + 1) % 6), 0) << language;
    }
    f[100] ^= 1;
    EXPECT_EQ(cmtcheckphrasetable(f.data(), f.size(), 5), 0);   // checksum
    std::vector<uint8_t> s(CMT_SOUNDFILESIZE);
    cmtwritesoundtable(s.data());
    EXPECT_EQ(cmtchecksoundtable(s.data(), s.size()), 1);
    EXPECT_EQ(cmtchecksoundtable(s.data(), s.size() - 1), 0);
    s[300] ^= 4;
    EXPECT_EQ(cmtchecksoundtable(s.data(), s.size()), 0);
    char name[32];
    ASSERT_TRUE(cmtphrasefilename(2, name, sizeof name));
    EXPECT_STREQ(name, "audspc.wg");
    EXPECT_FALSE(cmtphrasefilename(6, name, sizeof name));
    cmtsoundfilename(name, sizeof name);
    EXPECT_STREQ(name, "audsfx.w");
}

// Every effect of our sound table is heard and limited: the values our
// built-in table gives the effect intervals and volumes.
TEST(CmtTables, OurSoundTableHearsEveryEffect)
{
    std::vector<uint8_t> s(CMT_SOUNDFILESIZE);
    cmtwritesoundtable(s.data());
    for (int e = 0; e < 55; e++)
        EXPECT_GT(s[430 + e * 2] | s[431 + e * 2] << 8, 0) << e;
    for (int e = 0; e < 56; e++)
        EXPECT_LT(s[320 + e], 12) << e;
}

using Core = Engine;

TEST_F(Core, WithoutAPhraseFileEveryRowPassesTheGate)
{
    open();
    for (int32_t row : {0, 21, 605, 1032}) {
        cmtsayrow(row, nullptr);
        cmtsayrow(row, nullptr);   // no spacing, no repeat limit
    }
    EXPECT_EQ(said.size(), 8u);
}

// A file of another language fails the open even with its checksum right;
// so do a bad checksum, a wrong size and a bad sound table; none of them
// leaves the built-in tables changed, and a missing file is no failure.
TEST_F(Core, RefusedTuningFilesFailTheOpenAndLeaveTheBuiltInTables)
{
    struct Case {
        const char* what;
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> other = phrasefile(1);
    std::vector<uint8_t> bad = phrasefile(0);
    bad[5000] ^= 0x40;
    std::vector<uint8_t> platform = phrasefile(0);
    platform[3] |= 0x10;
    cmtsealphrasetable(platform.data());
    std::vector<uint8_t> big = phrasefile(0);
    big.push_back(0);
    std::vector<uint8_t> sound(CMT_SOUNDFILESIZE);
    cmtwritesoundtable(sound.data());
    sound[200] ^= 1;
    std::vector<uint8_t> shortsound(549);
    const Case cases[] = {
        {"another language", "audspc.we", other}, {"checksum", "audspc.we", bad},
        {"platform", "audspc.we", platform},      {"size", "audspc.we", big},
        {"sound checksum", "audsfx.w", sound},    {"sound size", "audsfx.w", shortsound},
    };
    std::vector<uint8_t> builtin(cmtphrasetable(), cmtphrasetable() + CMT_PHRASEFILESIZE);
    std::vector<uint8_t> builtinsound(cmtsoundtable(), cmtsoundtable() + CMT_SOUNDFILESIZE);
    for (const Case& c : cases) {
        files.clear();
        files[c.name] = c.bytes;
        EXPECT_EQ(cmtopenmatch(), 0) << c.what;
        cmtclosematch();
        EXPECT_TRUE(std::equal(builtin.begin(), builtin.end(), cmtphrasetable())) << c.what;
        EXPECT_TRUE(std::equal(builtinsound.begin(), builtinsound.end(), cmtsoundtable())) << c.what;
    }
    files.clear();
    EXPECT_EQ(cmtopenmatch(), 1);
}

TEST_F(Core, AGoodFileIsLoadedOverTheBuiltInTable)
{
    std::vector<uint8_t> f = phrasefile(3);
    setrow(f, 10, 0, 0, 0);   // row 10 never said
    files["audspc.wi"] = f;
    cmtsetspeechlanguage(3);
    open();
    cmtsayrow(10, nullptr);
    cmtsayrow(9, nullptr);
    EXPECT_EQ(rows(), std::vector<int32_t>{9});
}

TEST_F(Core, NoSpeechDataOpensNoCommentaryAndCloseFreesEverything)
{
    defaultvariants = 0;
    EXPECT_EQ(cmtopenmatch(), 0);
    cmtresetmatch();
    cmtsayrow(21, nullptr);
    EXPECT_TRUE(said.empty());
    cmtclosematch();
    EXPECT_EQ(frees, reservations);
    defaultvariants = 3;
    ASSERT_EQ(cmtopenmatch(), 1);
    EXPECT_EQ(reservations, 4 + 9);
    cmtclosematch();
    cmtclosematch();
    EXPECT_EQ(frees, reservations);
}

int runs, againruns;
int again()
{
    runs++;
    return ++againruns < 3 ? 0 : 1;
}
int once()
{
    runs += 100;
    return 1;
}

TEST_F(Core, TimersRunAgainOnZeroOnceOtherwiseAndASixthIsDropped)
{
    open();
    run(30);   // the period's opening timer has ended
    runs = againruns = 0;
    cmtaddtimer(again, 10);
    cmtaddtimer(once, 4);
    run(1);
    EXPECT_EQ(runs, 0);
    run(1);   // 4 units: once
    EXPECT_EQ(runs, 100);
    run(3);   // 10 units: again, restarted
    EXPECT_EQ(runs, 101);
    run(4);
    EXPECT_EQ(runs, 101);
    run(1);
    EXPECT_EQ(runs, 102);
    run(20);
    EXPECT_EQ(runs, 103);   // ended after its third run
    runs = 0;
    for (int i = 0; i < 6; i++)
        cmtaddtimer(once, 2);
    run(1);
    EXPECT_EQ(runs, 500);
}

TEST_F(Core, EachResetContinuesAnotherStretchOfTheGenerator)
{
    defaultvariants = 8;
    open();
    auto order = [] {
        std::vector<int32_t> v;
        for (int i = 0; i < 8; i++)
            v.push_back(cmtnextvariant(21));
        return v;
    };
    cmtresetmatch();
    const std::vector<int32_t> first = order();
    cmtresetmatch();
    const std::vector<int32_t> second = order();
    EXPECT_NE(first, second);
    std::vector<int32_t> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// ---- phrase rows -----------------------------------------------------------------------

TEST_F(Core, RepeatClassFourteenOnceUntilTheNextReset)
{
    std::vector<uint8_t> f = phrasefile();
    setrow(f, 30, 14, 1, 100);
    setrow(f, 31, 3, 1, 100);   // 600 units
    files["audspc.we"] = f;
    open();
    cmtsayrow(30, nullptr);
    cmtsayrow(31, nullptr);
    matchstate.matchticks += 100000;
    cmtsayrow(30, nullptr);
    cmtsayrow(31, nullptr);
    matchstate.matchticks += 599;
    cmtsayrow(31, nullptr);
    EXPECT_EQ(rows(), (std::vector<int32_t>{30, 31, 31}));
    cmtresetmatch();
    cmtsayrow(30, nullptr);
    EXPECT_EQ(said.back().row, 30);
}

// An urgent row is said right after another phrase; a normal one waits for
// the zone's window since the last comment and since the last name; a
// window whose maximum lies below its minimum counts as its minimum.
TEST_F(Core, NormalRowsWaitForTheSpacingWindowUrgentOnesDoNot)
{
    std::vector<uint8_t> f = phrasefile();
    setrow(f, 21, 0, 2, 100);
    setwindows(f, 0, 120, 60);
    files["audspc.we"] = f;
    open();
    matchstate.matchticks = 50000;
    cmtsayrow(22, nullptr);
    cmtsayrow(21, nullptr);   // urgent
    matchstate.matchticks += 119;
    cmtsayrow(22, nullptr);
    matchstate.matchticks += 1;
    cmtsayrow(23, nullptr);
    EXPECT_EQ(rows(), (std::vector<int32_t>{22, 21, 23}));
    EXPECT_EQ(said[1].urgency, 2);
    cmtsetlastnametime(matchstate.matchticks);
    matchstate.matchticks += 200;
    cmtsetlastnametime(matchstate.matchticks - 10);
    cmtsayrow(30, nullptr);
    EXPECT_EQ(said.back().row, 23);
}

// What the commentary draws depends on how its speech keeps time; the game's
// own generator must not feel it, or the next match day's weather and
// strictness, drawn from it in the front end, change from run to run.
TEST_F(Core, TheCommentaryAndCrowdLeaveTheGameGeneratorAsTheyFoundIt)
{
    open();
    const uint32_t* state = gamerandomstate();
    const std::vector<uint32_t> before(state, state + 6);
    for (int32_t row = 20; row < 60; row++) {
        matchstate.matchticks += 400;
        cmtsayrow(row, nullptr);
    }
    run(3000);
    EXPECT_FALSE(said.empty());
    EXPECT_FALSE(sounds.empty());
    EXPECT_EQ(std::vector<uint32_t>(state, state + 6), before);
}

TEST_F(Core, ARejectedSayStillCountsAsSaid)
{
    std::vector<uint8_t> f = phrasefile();
    setrow(f, 40, 14, 1, 100);
    files["audspc.we"] = f;
    open();
    acceptsay = 0;
    cmtsayrow(40, nullptr);
    acceptsay = 1;
    cmtsayrow(40, nullptr);
    EXPECT_EQ(said.size(), 1u);
}

TEST_F(Core, HeldRowsGoOnReleaseThroughTheGateAndTheThirdIsLost)
{
    open();
    cmtsethold(1);
    cmtsayrow(605, nullptr);
    cmtsayrow(561, player(0, 3));
    cmtsayrow(21, nullptr);
    EXPECT_TRUE(said.empty());
    cmtreleaseheld();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].row, 605);
    EXPECT_EQ(said[1].row, 561);
    EXPECT_EQ(said[1].nameid, 103);
    EXPECT_EQ(said[1].team, 0);
    cmtsayrow(21, nullptr);   // released: said at once
    EXPECT_EQ(said.size(), 3u);
}

// With candidates said 0, 2 and 0 times the choice falls between the two
// unsaid ones, each about half the time; the follow-up comes after.
TEST_F(Core, TheLeastSaidCandidateWins)
{
    open();
    cmtsayrow(52, nullptr);
    cmtsayrow(52, nullptr);
    std::map<int32_t, int> chosen;
    for (int i = 0; i < 200; i++) {
        cmtresetmatch();
        cmtsayrow(52, nullptr);
        cmtsayrow(52, nullptr);
        said.clear();
        cmtclearcandidates();
        cmtaddcandidate(51, CMT_NOFOLLOWUP, nullptr);
        cmtaddcandidate(52, CMT_NOFOLLOWUP, nullptr);
        cmtaddcandidate(53, 107, nullptr);
        cmtsaybestcandidate();
        ASSERT_FALSE(said.empty());
        chosen[said[0].row]++;
        if (said[0].row == 53) {
            ASSERT_EQ(said.size(), 2u);
            EXPECT_EQ(said[1].row, 107);
        }
    }
    EXPECT_EQ(chosen[52], 0);
    EXPECT_GT(chosen[51], 60);
    EXPECT_GT(chosen[53], 60);
}

TEST_F(Core, EveryVariantBeforeARepeat)
{
    variantsof[60] = 5;
    defaultvariants = 9;
    open();
    for (int round = 0; round < 3; round++) {
        std::set<int32_t> seen;
        for (int i = 0; i < 5; i++)
            seen.insert(cmtnextvariant(60));
        EXPECT_EQ(seen.size(), 5u) << round;
        EXPECT_LT(*seen.rbegin(), 5);
    }
}

TEST_F(Core, ClassicMatchesSayOnlyTheirOwnRows)
{
    matchstate.gametype = GAMETYPE_CLASSIC;
    open();
    cmtsayrow(0, nullptr);     // 893
    cmtsayrow(5, nullptr);     // none
    cmtsayrow(360, nullptr);   // itself
    cmtsayrow(706, nullptr);   // 704
    cmtclearcandidates();
    cmtaddcandidate(222, 561, nullptr);   // 73, its follow-up dropped
    cmtsaybestcandidate();
    EXPECT_EQ(rows(), (std::vector<int32_t>{893, 360, 704, 73}));
    EXPECT_EQ(cmtclassicrow(1289), CMT_ROWS);
    EXPECT_EQ(cmtclassicrow(679), 914);
    // Every row a classic match can turn to is in the row table.
    for (int32_t row = 0; row < CMT_ROWS; row++)
        if (cmtclassicrow(row) < CMT_ROWS) {
            EXPECT_TRUE(cmtrowknown(cmtclassicrow(row))) << row;
        }
}

TEST_F(Core, SentencesSkipRowsWithoutVariantsAndCountTheRest)
{
    variantsof[139] = 0;
    open();
    EXPECT_EQ(cmtaddtosentence(139), 1);
    EXPECT_EQ(cmtaddtosentence(150), 1);
    ASSERT_EQ(sentence.size(), 1u);
    EXPECT_EQ(sentence[0].row, 150);
}

TEST_F(Core, TouchHistoryKeepsFiveHoldersAndTheirActions)
{
    open();
    PlayerContext* a = player(0, 5);
    PlayerContext* b = player(1, 7);
    cmtnotetouch(a);
    cmtnoteaction(a, 7);
    cmtnoteaction(b, 4);
    EXPECT_EQ(cmttouchwas(1, b, 4), 1);
    EXPECT_EQ(cmttouchwas(2, a, 7), 1);
    EXPECT_EQ(cmttouchwas(2, nullptr, 7), 1);
    EXPECT_EQ(cmttouchwas(2, b, 7), 0);
    EXPECT_EQ(cmttouchwas(0, a, 7), 0);
    EXPECT_EQ(cmttouchwas(6, a, 7), 0);
    cmtnotetouch(b);   // the same holder: no new entry
    EXPECT_EQ(cmttouchwas(1, b, 4), 1);
    for (int i = 1; i <= 4; i++)
        cmtnoteaction(player(0, i), 10 + i);
    EXPECT_EQ(cmttouchwas(5, b, 4), 1);
    cmtnoteaction(player(1, 1), 1);
    EXPECT_EQ(cmttouchwas(5, b, 4), 0);
    cmtclearhistory();
    EXPECT_EQ(cmttouchwas(1, nullptr, 0), 1);
}

TEST_F(Core, NamesAloneWaitTheirSpacingAndNeverTheKeeper)
{
    std::vector<uint8_t> f = phrasefile();
    setwindows(f, 1, 60, 60);
    files["audspc.we"] = f;
    open();
    matchstate.matchticks = 50000;
    cmtsaynameforced(player(0, 0));   // a keeper may be named when forced
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].nameid, 100);
    matchstate.matchticks += 59;
    cmtsaynameforced(player(0, 0));   // within his own window
    EXPECT_EQ(names.size(), 1u);
    matchstate.matchticks += 200;
    int heard = 0;
    for (int i = 0; i < 40; i++) {
        matchstate.matchticks += 200;
        const size_t before = names.size();
        cmtsaynamemaybe(player(0, 0));   // a keeper: never
        cmtsaynamemaybe(player(1, 2 + i % 9));
        heard += names.size() > before;
        if (names.size() > before) {
            EXPECT_EQ(names.back().nameid, 113 + i % 9);
        }
    }
    EXPECT_GT(heard, 10);   // three times in four
    EXPECT_LT(heard, 40);
}

}  // namespace
