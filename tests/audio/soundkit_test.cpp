// Our own sound data: the kit's files read back through the game's readers,
// heard through the sound library's mixer at their written signatures, never
// clipping, and the same bytes on every run.
// Built only where the tools are (the kit's library).
#ifdef VAROVM_SOUNDKIT_SOURCE
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>

#include "lib/sound/banks.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/play.h"
#include "lib/sound/servetick.h"
#include "soundkit/kit.h"
#include "soundkit/kitcheck.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string testdir(const std::string& name)
{
    const std::string dir = std::string(VAROVM_SOUNDKIT_TESTDIR) + "/" + name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

soundkit::Kit kitinto(const std::string& dir)
{
    soundkit::Kit kit;
    kit.source = VAROVM_SOUNDKIT_SOURCE;
    kit.game = dir;
    return kit;
}

Bytes readall(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Amplitude of `hz` in mono samples (Goertzel): a full-scale sine gives 32767.
double strength(const std::vector<int16_t>& s, double hz)
{
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / 22050);
    double s1 = 0, s2 = 0;
    for (int16_t v : s) {
        const double x = v + k * s1 - s2;
        s2 = s1;
        s1 = x;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return s.empty() ? 0 : 2 * std::sqrt(std::max(power, 0.0)) / double(s.size());
}

// The mean amplitude over a band around `hz` (a fifth each way), steadier
// than one frequency for noise.
double bandstrength(const std::vector<int16_t>& s, double hz)
{
    double sum = 0;
    for (int k = -4; k <= 4; ++k)
        sum += strength(s, hz * std::pow(1.5, k / 4.0));
    return sum / 9;
}

int peakof(const std::vector<int16_t>& s)
{
    int p = 0;
    for (int16_t v : s)
        p = std::max(p, std::abs(int(v)));
    return p;
}

// What the library's mixer makes of one patch of a bank image: its left side
// until the sound ends (at most `seconds`).
std::vector<int16_t> heard(Bytes image, int patch, double seconds)
{
    iSNDsetplatform(&MIXERONLY);
    EXPECT_EQ(SNDinit(-1, -1), 0);
    int slot = -1;
    EXPECT_EQ(SNDbankadd(&slot, image.data(), image.size()), 8);
    PlayDef d;
    SNDplaysetdef(&d);
    d.bank = static_cast<uint8_t>(slot);
    d.patch = patch;
    const int handle = SNDplay(&d);
    EXPECT_GE(handle, 0) << "patch " << patch;
    std::vector<int16_t> left;
    for (int tick = 0; tick < seconds * 100 && handle >= 0 && !SNDchandone(handle); ++tick)
        servetick(&left);
    SNDrestore();
    iSNDsetplatform(nullptr);
    return left;
}

struct SoundKit : testing::Test {
    // The effects are written once for every test of this suite.
    static inline std::string effects;
    static void SetUpTestSuite()
    {
        effects = testdir("effects");
        soundkit::Kit kit = kitinto(effects);
        soundkit::writeeffects(kit);
        ASSERT_FALSE(kit.failed);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(effects); }
};

TEST_F(SoundKit, EffectBanksHoldEveryTableEffectAndTheClicks)
{
    for (const char* name : {"audio/sfxs/game00.bnk", "audio/sfxs/game01.bnk"}) {
        const soundkit::CheckedFile f = soundkit::checkfile(effects, name);
        ASSERT_EQ(f.error, "") << name;
        EXPECT_EQ(f.entries, 86) << name;
        std::vector<int> ids;
        for (const soundkit::CheckedSound& s : f.sounds)
            ids.push_back(std::atoi(s.name.c_str() + 1));
        for (int id = 0; id <= 85; ++id)
            EXPECT_EQ(std::count(ids.begin(), ids.end(), id), id <= 54 || id >= 80 ? 1 : 0) << name << " #" << id;
    }
    for (const char* name : {"audio/sfxs/plrs00.bnk", "audio/sfxs/plrs01.bnk"}) {
        const soundkit::CheckedFile f = soundkit::checkfile(effects, name);
        ASSERT_EQ(f.error, "") << name;
        EXPECT_GE(f.sounds.size(), 17u) << name;
    }
}

TEST_F(SoundKit, EveryEffectIsHeardAtItsSignature)
{
    soundkit::Kit kit = kitinto(effects);
    const Bytes dry = readall(effects + "/audio/sfxs/game00.bnk");
    for (const soundkit::EffectSignature& e : soundkit::effectsignatures(kit)) {
        const std::vector<int16_t> left = heard(dry, e.id, e.seconds + 1);
        // Centre pan through the linear law halves nothing away: the sound
        // must be well above silence and end within its written length.
        ASSERT_GT(peakof(left), 2000) << e.id << " " << e.name;
        EXPECT_LT(peakof(left), 32767) << e.id;
        EXPECT_LE(left.size(), size_t(e.seconds * 22050) + 2 * 224) << e.id;
        const double at = strength(left, e.hz);
        if (e.signature == "pitch" || e.signature == "ring") {
            EXPECT_GT(at, 3 * strength(left, e.hz * 1.5)) << e.id << " " << e.name;
            EXPECT_GT(at, 3 * strength(left, e.hz / 1.5)) << e.id << " " << e.name;
        } else if (e.signature == "thump") {
            // The body between the sweep's ends outweighs the slap's top.
            EXPECT_GT(strength(left, e.hz * 1.4), 2 * strength(left, 3000)) << e.id << " " << e.name;
        } else if (e.signature == "band") {
            EXPECT_GT(bandstrength(left, e.hz), bandstrength(left, e.hz * 4)) << e.id << " " << e.name;
        }
    }
}

TEST_F(SoundKit, TheWetPitchDullsTheBallButNotTheWhistle)
{
    const Bytes dry = readall(effects + "/audio/sfxs/game00.bnk");
    const Bytes wet = readall(effects + "/audio/sfxs/game01.bnk");
    // The slap of a kick is quieter on the wet pitch.
    EXPECT_LT(bandstrength(heard(wet, 19, 1), 2500), bandstrength(heard(dry, 19, 1), 2500) / 2);
    const std::vector<int16_t> whistle = heard(wet, 34, 1);
    EXPECT_GT(strength(whistle, 2900), 3 * strength(whistle, 2000));
}

TEST_F(SoundKit, EffectsAreTheSameBytesOnEveryRun)
{
    const std::string again = testdir("effects-again");
    soundkit::Kit kit = kitinto(again);
    soundkit::writeeffects(kit);
    for (const soundkit::KitFile& f : kit.files)
        EXPECT_EQ(readall(again + "/" + f.name), readall(effects + "/" + f.name)) << f.name;
    std::filesystem::remove_all(again);
}

TEST_F(SoundKit, NoSoundOfTheKitClips)
{
    for (const soundkit::CheckedFile& f : soundkit::checktree(effects)) {
        ASSERT_EQ(f.error, "") << f.name;
        for (const soundkit::CheckedSound& s : f.sounds) {
            EXPECT_FALSE(s.silent) << f.name << " " << s.name;
            EXPECT_LT(peakof(s.samples), 32000) << f.name << " " << s.name;
        }
    }
}

TEST_F(SoundKit, ADamagedTableFailsTheKit)
{
    // A kit whose source tree lacks the tables is a kit fault, not a crash.
    soundkit::Kit kit = kitinto(testdir("nosource"));
    kit.source = kit.game;
    soundkit::writeeffects(kit);
    EXPECT_TRUE(kit.failed);
    std::filesystem::remove_all(kit.game);
}

}  // namespace
#endif
