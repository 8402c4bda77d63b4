#include "audio/audio.h"

#include "lib/core/manualtimer.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sndlib.h"
#include "audiotree.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The patch a handle plays, -1 when it is dead.
int playing(int handle)
{
    if (handle < 0 || SNDchandone(handle))
        return -1;
    return iSNDstate().channels[iSNDchanindex(handle)].patch;
}

struct Effects : AudioTree {
    void put(const std::string& name, const Bytes& data)
    {
        AudioTree::put("AUDIO/SFXS/" + name, data);
    }
};

uint32_t code(const char* c)
{
    uint32_t v;
    std::memcpy(&v, c, 4);
    return v;
}

TEST_F(Effects, FrontEndEffectsKeepTwentyTicksApart)
{
    put("game00.bnk", loopbank(90));
    ASSERT_EQ(audinit(), 1);
    ASSERT_EQ(audsfxloaded(), 1);
    const int first = audplayfesfx(5);
    EXPECT_EQ(playing(first), 5);
    ticks(10);
    EXPECT_LT(audplayfesfx(6), 0);
    ticks(10);
    EXPECT_EQ(playing(audplayfesfx(7)), 7);
    // Off in the options: nothing.
    ticks(20);
    audsetsfxvolume(0);
    EXPECT_LT(audplayfesfx(7), 0);
    audsetsfxvolume(100);
}

TEST_F(Effects, MenuClicks)
{
    put("game00.bnk", loopbank(90));
    ASSERT_EQ(audinit(), 1);
    struct Case {
        int type;
        const char* name;
        const char* button;
        int effect;   // -1 silent
    } cases[] = {
        {6, "bttn", "cam1", -1}, {6, "bttn", "tic1", -1}, {6, "bttn", "okay", 82},
        {4, "rand", "", 85},     {18, "list", "", 82},    {3, "", "", 82},
        {11, "", "", 84},        {19, "", "", 84},        {32, "", "", 83},
        {45, "", "", 82},        {7, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.button);
        ticks(21);
        char name[5] = {}, button[5] = {};
        std::strncpy(name, c.name, 4);
        std::strncpy(button, c.button, 4);
        EXPECT_EQ(playing(audplayfeclick(c.type, code(name), code(button))), c.effect);
    }
}

TEST_F(Effects, MatchAndPannedEffects)
{
    put("game00.bnk", loopbank(40));
    put("plrs00.bnk", loopbank(17));
    put("plrs01.bnk", loopbank(17));
    ASSERT_EQ(audinit(), 1);
    audsetvolume(AUDVOL_MATCHSFX, 50);
    const int h = audplaymatchsfx(3, 100);
    ASSERT_EQ(playing(h), 3);
    EXPECT_EQ(iSNDstate().channels[iSNDchanindex(h)].rampvolume, 63 * 65536);
    EXPECT_LT(audplaymatchsfx(3, 1), 0);   // scales to 0: not played
    const int left = audplaypansfx(0, 4, -100, 100);
    ASSERT_EQ(playing(left), 4);
    EXPECT_EQ(iSNDstate().channels[iSNDchanindex(left)].userpan, 0);
    const int right = audplaypansfx(0, 4, 100, 100);
    EXPECT_EQ(iSNDstate().channels[iSNDchanindex(right)].userpan, 127);
    const int player = audplaypansfx(1, 300, 0, 100);   // a random players effect
    ASSERT_GE(playing(player), 0);
    EXPECT_LT(playing(player), 17);
    EXPECT_EQ(iSNDstate().channels[iSNDchanindex(player)].userpan, 63);
}

// Without the game effects bank audio runs on: the players bank still plays
// and nothing plays from the missing one.
TEST_F(Effects, AMissingBankIsSkipped)
{
    put("plrs00.bnk", loopbank(17));
    put("plrs01.bnk", loopbank(17));
    ASSERT_EQ(audinit(), 1);
    EXPECT_EQ(audsfxloaded(), 1);
    EXPECT_LT(audplayfesfx(1), 0);
    EXPECT_LT(audplaymatchsfx(1, 100), 0);
    EXPECT_LT(audplaypansfx(0, 1, 0, 100), 0);
    EXPECT_GE(playing(audplaypansfx(1, 0, 0, 100)), 0);
    audunloadsfxbanks();
    EXPECT_EQ(audsfxloaded(), 0);
    EXPECT_LT(audplaypansfx(1, 0, 0, 100), 0);
}


// A damaged or replaced effects bank (another kind of file, another version,
// an envelope the player would stop at) is played without, like a missing
// one: one line names it, however often the banks are loaded.
TEST_F(Effects, ADamagedBankIsNamedOnceAndSkipped)
{
    Bytes notabank = loopbank(90);
    notabank[0] = 'R';
    Bytes version = loopbank(90);
    version[4] = 7;
    for (const Bytes& bad : {notabank, version}) {
        put("game00.bnk", bad);
        put("plrs00.bnk", loopbank(17));
        put("plrs01.bnk", loopbank(17));
        testing::internal::CaptureStderr();
        ASSERT_EQ(audinit(), 1);
        EXPECT_EQ(audsfxloaded(), 1);
        EXPECT_LT(audplaymatchsfx(1, 100), 0);
        EXPECT_GE(playing(audplaypansfx(1, 0, 0, 100)), 0);
        audunloadsfxbanks();
        audloadsfxbanks();
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = "AUDIO\\SFXS\\game00.bnk is damaged";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << said;
        // The music's close waits two ticks: the clock stops first.
        timer.stop();
        audshutdown();
        timer.start();
    }
}

}
