// The game audio's order of start-up, the hooks it hands the commentary
// engine by what is loaded and by game type, and the match frame's update.
#include "audiotree.h"

#include "audio/packwrite.h"
#include "audio/commentary.h"
#include "db/competition.h"
#include "db/database.h"
#include "lib/core/memory.h"
#include "lib/sound/crowdwrite.h"
#include "lib/sound/sequencer.h"
#include "match/matchstate.h"
#include "match/restarts.h"

namespace {

struct MatchAudio : AudioTree {
    void SetUp() override
    {
        AudioTree::SetUp();
        matchstate.gametype = GAMETYPE_FRIENDLY;
    }
    void TearDown() override
    {
        audremovematchhooks();
        matchstate.gametype = GAMETYPE_FRIENDLY;
        AudioTree::TearDown();
    }
    void putcrowd()
    {
        CrowdSpec c;
        c.beds[0] = 0;
        for (const char* beds : {"CROWD", "TRAFF"}) {
            put(std::string("AUDIO/CRWD/") + beds + ".BNK", loopbank(1));
            put(std::string("AUDIO/CRWD/") + beds + ".CRD", writecrowd(c));
        }
        put("AUDIO/CRWD/CMIDI.BNK", loopbank(1));
        put("AUDIO/CRWD/CROWD.PBK", reactionarchive({{notefor(20)}}));
        put("AUDIO/CRWD/COMOS.PBK", cheerarchive({notefor(20)}));
    }
};

// The blocks of the sound memory class in address order: a fresh class
// hands them out from its low end, so this is the order they were reserved.
std::vector<std::string> soundblocks()
{
    std::vector<std::string> names;
    const MemClass* c = getmemclass(audgetmemclass());
    if (!c)
        return names;
    for (const MemBlockHeader* b = c->first; b; b = b->next)
        if (b->tag == MEM_TAGRESERVED && !(b->flags & MEM_GUARD))
            names.push_back(getmemname(b + 1) ? getmemname(b + 1) : "?");
    return names;
}

TEST_F(MatchAudio, StartUpReservesInItsOrder)
{
    putphrasedata();
    put("AUDIO/ANTH/ANTHEM.QZM", notefor(100));
    put("AUDIO/SFXS/game00.bnk", loopbank(1));
    ASSERT_EQ(audinit(), 1);
    // The pack registry, music, anthems, the phrase data, chants, effects.
    const std::vector<std::string> order = {
        "SNDBANK",  "CDBUFFER", "CDSTREAM", "AUDIO\\ANTH\\ANTHEM.QZM", "ANTH", "AUDIO\\PHRS\\PHRS.HDR",
        "AUDIO\\PHRS\\TYPE.PBK", "STRASYNCH", "CHNCHANT", "CHNPATCH", "AUDIO\\SFXS\\game00.bnk"};
    EXPECT_EQ(soundblocks(), order);
    // Shutting down leaves nothing behind.
    const int cls = audgetmemclass();
    timer.stop();   // the music's close waits two ticks
    audshutdown();
    EXPECT_EQ(getmemclass(cls), nullptr);
}

TEST_F(MatchAudio, HooksByWhatIsLoadedAndTheGameType)
{
    putcrowd();
    const struct Case {
        int32_t gametype;
        bool sfx, crowd;
        const char* slots;   // per event slot 0..10: x installed, . default
    } cases[] = {
        {GAMETYPE_FRIENDLY, true, true, "xxxxxxxxxx."},
        {GAMETYPE_FRIENDLY, false, false, ".....xxxx.."},
        {GAMETYPE_FRIENDLY, true, false, "xx...xxxx.."},
        {GAMETYPE_PRACTICE, true, true, "xx.x......."},
        {GAMETYPE_SHOOTOUT, true, true, "xxxxx......"},
        {GAMETYPE_SHOOTOUT, false, true, "..xxx......"},
    };
    ASSERT_EQ(audinit(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gametype) + c.slots);
        matchstate.gametype = c.gametype;
        audunloadsfxbanks();
        audunloadcrowd();
        if (c.sfx)
            audloadsfxbanks();
        if (c.crowd)
            audloadcrowd();
        cmtsetbasehooks(nullptr, nullptr, nullptr, nullptr);
        audinstallmatchhooks();
        EXPECT_EQ(cmtinstalledhooks(CMTHOOKS_BASE), 0xFu);
        // Speech is off: its table is left at the engine's defaults.
        EXPECT_EQ(cmtinstalledhooks(CMTHOOKS_SPEECH), 0u);
        std::string slots;
        for (int slot = 0; slot < 11; slot++)
            slots += (cmtinstalledhooks(CMTHOOKS_EVENT) >> slot) & 1 ? 'x' : '.';
        EXPECT_EQ(slots, c.slots);
        audremovematchhooks();
        EXPECT_EQ(cmtinstalledhooks(CMTHOOKS_EVENT), 0u);
        EXPECT_EQ(cmtinstalledhooks(CMTHOOKS_SPEECH), 0u);
    }
    // With audio off nothing is handed over.
    timer.stop();
    audshutdown();
    cmtsetbasehooks(nullptr, nullptr, nullptr, nullptr);
    audinstallmatchhooks();
    EXPECT_EQ(cmtinstalledhooks(CMTHOOKS_BASE), 0u);
}

// The base hooks: blocks in the sound memory class, and "common" files read
// only into a table they fit.
TEST_F(MatchAudio, TheBaseHooksReserveAndRead)
{
    ASSERT_EQ(audinit(), 1);
    void* block = nullptr;
    ASSERT_EQ(audallocblock("event tbl", &block, 100), 1);
    EXPECT_STREQ(getmemname(block), "event tbl");
    EXPECT_EQ(audfreeblock(block), nullptr);
    EXPECT_EQ(audallocblock("huge", &block, 64 * 1024 * 1024), 0);
    EXPECT_EQ(block, nullptr);
    put("common/audsfx.w", AudioBytes(550, 3));
    uint8_t table[550] = {}, small[549] = {};
    EXPECT_EQ(audloadcommonfile("audsfx.w", table, sizeof table), 1);
    EXPECT_EQ(table[549], 3);
    EXPECT_EQ(audloadcommonfile("audsfx.w", small, sizeof small), -1);   // there, but refused
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(audloadcommonfile("audspc.we", table, sizeof table), 0);
    EXPECT_EQ(audspeechversion(), nullptr);
}

// Each match frame runs the background loads' completions, the chants and
// the reaping of finished crowd patterns.
TEST_F(MatchAudio, TheMatchFrameUpdateServesLoadsChantsAndPatterns)
{
    putcrowd();
    putphrasedata();
    TeamInfo teams[2] = {};
    teams[0].id = 30;
    teams[1].id = 31;
    tourgetsetup(0)->team = &teams[0];
    tourgetsetup(1)->team = &teams[1];
    put("AUDIO/CHNT/CGENER00.PBK", writesoundpack(0, {{"c", 0, looppatch()}}));
    ASSERT_EQ(audinit(), 1);
    audloadcrowd();
    audplaycheerpattern(100);
    ASSERT_EQ(audcrowdpatternhandles().size(), 1u);
    serve(30);
    // The crowd's state lets chants load during a throw-in.
    matchstate.restartkind = RESTART_THROWIN;
    audloadmatchchants();
    AudChantView v{};
    EXPECT_TRUE(settle([&v] {
        audupdatematch();
        return audchantview(74, &v) && v.list == 2;
    }));
    EXPECT_TRUE(audcrowdpatternhandles().empty());
    tourgetsetup(0)->team = tourgetsetup(1)->team = nullptr;
}

// The match sound's mute silences the match effects; the next match starts
// unmuted.
TEST_F(MatchAudio, TheMatchSoundMuteSilencesEffects)
{
    put("AUDIO/SFXS/game00.bnk", loopbank(5));
    ASSERT_EQ(audinit(), 1);
    EXPECT_GE(audplaymatchsfx(1, 100), 0);
    audsetmatchsoundmuted(1);
    EXPECT_EQ(audmatchsoundmuted(), 1);
    EXPECT_LT(audplaymatchsfx(1, 100), 0);
    EXPECT_LT(audplaypansfx(0, 1, 0, 100), 0);
    audstopmatchloops();
    EXPECT_EQ(audmatchloopsstopped(), 1);
    audunloadsfxbanks();
    audloadsfxbanks();
    EXPECT_EQ(audmatchsoundmuted(), 0);
    EXPECT_EQ(audmatchloopsstopped(), 0);
    EXPECT_GE(audplaymatchsfx(1, 100), 0);
}

}
