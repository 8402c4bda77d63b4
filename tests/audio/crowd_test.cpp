// The crowd: its beds through the crowd controller, the reaction and cheer
// patterns, the crowd channel; and the anthems, read in the background.
#include "audiotree.h"

#include <filesystem>

#include "audio/packwrite.h"
#include "db/competition.h"
#include "db/database.h"
#include "lib/sound/crowd.h"
#include "lib/sound/crowdwrite.h"
#include "lib/io/asyncread.h"
#include "lib/sound/sequencer.h"
#include "match/matchstate.h"

namespace {

// The controller's level follows the game's alone (full weight), bed 0 on.
AudioBytes fullweightcrowd()
{
    CrowdSpec c;
    c.weight = 100;
    c.beds[0] = 0;
    for (auto& e : c.events)
        e.active = true;
    return writecrowd(c);
}

struct Crowd : AudioTree {
    void SetUp() override
    {
        AudioTree::SetUp();
        matchstate.gametype = GAMETYPE_FRIENDLY;
    }
    void TearDown() override
    {
        matchstate.gametype = GAMETYPE_FRIENDLY;
        AudioTree::TearDown();
    }
    // The crowd files; reaction r has r + 1 patterns unless given.
    void putcrowd(const char* beds = "CROWD", std::vector<PatternList> reactions = {})
    {
        put(std::string("AUDIO/CRWD/") + beds + ".BNK", loopbank(2));
        put(std::string("AUDIO/CRWD/") + beds + ".CRD", fullweightcrowd());
        if (reactions.empty())
            for (int r = 0; r < CROWD_EVENTS; r++)
                reactions.push_back(PatternList(static_cast<size_t>(r % 3 + 1), notefor(50)));
        put("AUDIO/CRWD/CMIDI.BNK", loopbank(1));
        put("AUDIO/CRWD/CROWD.PBK", reactionarchive(reactions));
        put("AUDIO/CRWD/COMOS.PBK", cheerarchive({notefor(50), notefor(60)}));
    }
};

TEST_F(Crowd, TheLevelRunsUpTo511)
{
    putcrowd();
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    ASSERT_EQ(audcrowdloaded(), 1);
    audsetcrowdlevel(100);   // not started: nothing
    audstartcrowd(100);
    EXPECT_EQ(iSNDcrowdstate(), 2);
    for (const auto& [level, sent] : {std::pair{100, 511}, {50, 255}, {0, 0}, {250, 511}}) {
        audsetcrowdlevel(level);
        serve(200);
        EXPECT_EQ(iSNDcrowdlevel(), sent) << level;
    }
}

TEST_F(Crowd, PracticeTakesTheTrafficPairWithoutPatterns)
{
    putcrowd();
    putcrowd("TRAFF");
    matchstate.gametype = GAMETYPE_PRACTICE;
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    ASSERT_EQ(audcrowdloaded(), 1);
    audstartcrowd(100);
    EXPECT_EQ(iSNDcrowdstate(), 2);
    audplaycrowdpattern(3, 100);
    audplaycheerpattern(100);
    EXPECT_TRUE(audcrowdpatternhandles().empty());
    // The practice pair alone is enough; without it there is no crowd.
    audunloadcrowd();
    std::filesystem::remove(root.str() + "/Install/AUDIO/CRWD/TRAFF.CRD");
    audloadcrowd();
    EXPECT_EQ(audcrowdloaded(), 0);
    EXPECT_EQ(iSNDcrowdstate(), 0);
}

TEST_F(Crowd, ACheerPlaysBeforeTheCrowdStartsAReactionDoesNot)
{
    putcrowd();
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    audplaycrowdpattern(2, 100);
    EXPECT_TRUE(audcrowdpatternhandles().empty());
    audplaycheerpattern(100);
    ASSERT_EQ(audcrowdpatternhandles().size(), 1u);
    audstartcrowd(100);
    audplaycrowdpattern(2, 100);
    EXPECT_EQ(audcrowdpatternhandles().size(), 2u);
    // Silent ones are not started.
    audplaycrowdpattern(2, 0);
    audplaycheerpattern(0);
    EXPECT_EQ(audcrowdpatternhandles().size(), 2u);
}

TEST_F(Crowd, APatternStartsLoudAndSettlesAtItsVolumeSixteenTicksLater)
{
    putcrowd();
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    audstartcrowd(100);
    audplaycrowdpattern(0, 50);
    ASSERT_EQ(audcrowdpatternhandles().size(), 1u);
    const int h = audcrowdpatternhandles()[0];
    EXPECT_EQ(SNDseqstatus(h), 6);   // ramping from 127
    serve(15);
    EXPECT_EQ(SNDseqstatus(h), 6);
    serve(1);
    EXPECT_EQ(SNDseqstatus(h), 3);
    // Finished patterns are reaped; playing ones are kept.
    audreapcrowdpatterns();
    EXPECT_EQ(audcrowdpatternhandles().size(), 1u);
    serve(60);
    audreapcrowdpatterns();
    EXPECT_TRUE(audcrowdpatternhandles().empty());
}

TEST_F(Crowd, TheCrowdChannelAtZeroAndBackRestoresTheSavedVolume)
{
    putcrowd();
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    audstartcrowd(80);
    const int32_t start = iSNDcrowdmaster();
    audplaycrowdpattern(1, 100);
    serve(16);
    const int h = audcrowdpatternhandles()[0];
    ASSERT_EQ(SNDseqstatus(h), 3);
    audsetvolume(AUDVOL_CROWD, 0);
    EXPECT_EQ(iSNDcrowdmaster(), 0);
    EXPECT_EQ(SNDseqstatus(h), 6);   // ramping to 0
    // The saved 80 % scaled by the channel: 101 at 100 %, 50 at 50 %.
    audsetvolume(AUDVOL_CROWD, 50);
    EXPECT_EQ(iSNDcrowdmaster(), start / 101 * 50);
    audsetvolume(AUDVOL_CROWD, 100);
    EXPECT_EQ(iSNDcrowdmaster(), start);
}

TEST_F(Crowd, UnloadingStopsEverySequenceAnAnthemsToo)
{
    putcrowd();
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    audstartcrowd(100);
    audplaycrowdpattern(4, 100);
    audplaycheerpattern(100);
    // A sequence of someone else's on the pattern bank plays too.
    AudioBytes other = notefor(500);
    const int id = SNDseqadd(0, -1, other.data(), other.size());
    ASSERT_GE(id, 0);
    const int anthem = SNDseqplayPVB(id, -1, -1, -1);
    ASSERT_GE(anthem, 0);
    const std::vector<int> handles = audcrowdpatternhandles();
    ASSERT_EQ(handles.size(), 2u);
    audunloadcrowd();
    EXPECT_EQ(audcrowdloaded(), 0);
    EXPECT_EQ(iSNDcrowdstate(), 0);
    for (int h : handles)
        EXPECT_EQ(SNDseqstatus(h), 2);
    EXPECT_EQ(SNDseqstatus(anthem), 2);
    EXPECT_TRUE(audcrowdpatternhandles().empty());
    SNDseqremove(id);
    // And it loads again as new.
    audloadcrowd();
    EXPECT_EQ(audcrowdloaded(), 1);
}

// A reaction whose archive holds no pattern, or that the archive does not
// reach, plays nothing (the pick would divide by zero) but still moves the
// crowd; the cheer archive has no pack header.
TEST_F(Crowd, AReactionWithoutPatternsPlaysNothing)
{
    putcrowd("CROWD", {{notefor(50)}, {}, {notefor(50)}});
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    audstartcrowd(100);
    for (int reaction : {1, 5, 15, 16, -1})
        audplaycrowdpattern(reaction, 100);
    EXPECT_TRUE(audcrowdpatternhandles().empty());
    audplaycrowdpattern(2, 100);
    audplaycheerpattern(100);
    EXPECT_EQ(audcrowdpatternhandles().size(), 2u);
}

// Pattern files that are missing or no archives leave the beds alone.
TEST_F(Crowd, BadPatternFilesLeaveTheBeds)
{
    putcrowd();
    put("AUDIO/CRWD/COMOS.PBK", AudioBytes(100, 0x55));
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    ASSERT_EQ(audcrowdloaded(), 1);
    audstartcrowd(100);
    audplaycheerpattern(100);
    audplaycrowdpattern(0, 100);
    EXPECT_TRUE(audcrowdpatternhandles().empty());
    EXPECT_EQ(iSNDcrowdstate(), 2);
    audunloadcrowd();
    // A crowd file the controller refuses: no crowd at all.
    put("AUDIO/CRWD/CROWD.CRD", AudioBytes(400, 0));
    audloadcrowd();
    EXPECT_EQ(audcrowdloaded(), 0);
}

// Each damaged crowd file is named once, however often the crowd is loaded
// (at every match), and the match goes on without it.
TEST_F(Crowd, DamagedCrowdFilesAreNamedOnce)
{
    struct Case {
        const char* file;
        AudioBytes bytes;
        int loaded;
    } cases[] = {
        {"CROWD.BNK", [] { AudioBytes b = loopbank(2); b[4] = 9; return b; }(), 0},
        {"CROWD.CRD", AudioBytes(400, 0), 0},
        {"COMOS.PBK", AudioBytes(100, 0x55), 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        putcrowd();
        put(std::string("AUDIO/CRWD/") + k.file, k.bytes);
        ASSERT_EQ(audinit(), 1);
        testing::internal::CaptureStderr();
        for (int match = 0; match < 2; match++) {
            audloadcrowd();
            EXPECT_EQ(audcrowdloaded(), k.loaded);
            audunloadcrowd();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = std::string("AUDIO\\CRWD\\") + k.file + " is damaged";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << said;
        // The music's close waits two ticks: the clock stops first.
        timer.stop();
        audshutdown();
        timer.start();
    }
}

}

namespace {

// The anthems: the shared sequence over the bank of the side's team (by its
// second identifier), read in the background.
struct Anthems : MatchTeamsTree {
    void SetUp() override
    {
        MatchTeamsTree::SetUp();
        teams[0].nameid = 7;
        teams[1].nameid = 9;
        putphrasedata();
        put("AUDIO/ANTH/ANTHEM.QZM", notefor(1000));
        put("AUDIO/ANTH/ANTH0007.BNK", loopbank(1));
        put("AUDIO/ANTH/ANTH0009.BNK", loopbank(1));
    }
    bool playing()
    {
        return settle([] { return audanthemhandle() >= 0; });
    }
};

TEST_F(Anthems, AFadedAnthemEndsAfter128Ticks)
{
    ASSERT_EQ(audinit(), 1);
    ASSERT_EQ(audanthemsready(), 1);
    audplayanthem(0, 100);
    ASSERT_TRUE(playing());
    const int h = audanthemhandle();
    serve(16);
    EXPECT_EQ(SNDseqstatus(h), 3);
    audfadeanthem();
    serve(120);
    EXPECT_EQ(SNDseqstatus(h), 6);
    serve(8);
    EXPECT_EQ(SNDseqstatus(h), 2);
}

// A second anthem while the first plays stops the first and frees its
// sequence entry: a hundred anthems in a row never run out of entries.
TEST_F(Anthems, ASecondAnthemStopsTheFirstAndFreesItsEntry)
{
    ASSERT_EQ(audinit(), 1);
    int last = -1;
    for (int i = 0; i < SEQ_ENTRIES + 5; i++) {
        audplayanthem(i % 2, 100);
        ASSERT_TRUE(playing()) << i;
        if (last >= 0) {
            EXPECT_EQ(SNDseqstatus(last), 2) << i;
        }
        last = audanthemhandle();
        serve(1);
    }
    EXPECT_EQ(SNDseqstatus(last), 3);
}

// A bank larger than the anthem buffer is refused whole; a missing one, or
// one asked for while the background reader is not running, stays silent.
TEST_F(Anthems, ABankThatDoesNotFitStaysSilent)
{
    AudioBytes big = loopbank(1);
    big.resize(AUDANTHEM_BANKSIZE + 1, 0);
    put("AUDIO/ANTH/ANTH0009.BNK", big);
    ASSERT_EQ(audinit(), 1);
    audplayanthem(1, 100);
    ASSERT_TRUE(idle());
    EXPECT_EQ(audanthemhandle(), -1);
    // The buffer's own size still fits.
    big.resize(AUDANTHEM_BANKSIZE);
    put("AUDIO/ANTH/ANTH0009.BNK", big);
    audplayanthem(1, 100);
    EXPECT_TRUE(playing());
    teams[1].nameid = 3;   // no such bank
    audplayanthem(1, 100);
    ASSERT_TRUE(idle());
    EXPECT_EQ(audanthemhandle(), -1);
    audclosephrasedata();
    teams[1].nameid = 9;
    audplayanthem(1, 100);
    EXPECT_EQ(audanthemhandle(), -1);
}

// Without the anthem sequence, or with a file that is no sequence, there
// are no anthems.
TEST_F(Anthems, WithoutTheSequenceThereAreNoAnthems)
{
    for (bool missing : {true, false}) {
        if (missing)
            std::filesystem::remove(root.str() + "/Install/AUDIO/ANTH/ANTHEM.QZM");
        else
            put("AUDIO/ANTH/ANTHEM.QZM", AudioBytes(40, 'Q'));
        ASSERT_EQ(audinit(), 1);
        EXPECT_EQ(audanthemsready(), 0);
        audplayanthem(0, 100);
        audfadeanthem();
        ASSERT_TRUE(idle());
        EXPECT_EQ(audanthemhandle(), -1);
        timer.stop();
        audshutdown();
        timer.start();
    }
}

}

namespace {

// A damaged anthem sequence or team bank is named once, however often an
// anthem is asked for, and the line-up goes on in silence.
TEST_F(Anthems, ADamagedAnthemFileIsNamedOnceAndLeftSilent)
{
    AudioBytes badbank = loopbank(1);
    badbank[4] = 9;   // another version
    struct Case {
        const char* file;
        AudioBytes bytes;
        const char* named;
    } cases[] = {
        {"AUDIO/ANTH/ANTHEM.QZM", AudioBytes(40, 'Q'), "AUDIO\\ANTH\\ANTHEM.QZM is damaged"},
        {"AUDIO/ANTH/ANTH0009.BNK", badbank, "AUDIO\\ANTH\\ANTH0009.BNK is damaged"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        put("AUDIO/ANTH/ANTHEM.QZM", notefor(1000));
        put("AUDIO/ANTH/ANTH0009.BNK", loopbank(1));
        put(k.file, k.bytes);
        testing::internal::CaptureStderr();
        ASSERT_EQ(audinit(), 1);
        for (int lineup = 0; lineup < 2; lineup++) {
            audplayanthem(1, 100);
            ASSERT_TRUE(idle());
            EXPECT_EQ(audanthemhandle(), -1);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(k.named), std::string::npos) << said;
        EXPECT_EQ(said.find(k.named), said.rfind(k.named)) << said;
        // The other side's bank is whole: its anthem plays.
        if (audanthemsready()) {
            audplayanthem(0, 100);
            EXPECT_TRUE(playing());
        }
        timer.stop();
        audshutdown();
        timer.start();
    }
}

}
