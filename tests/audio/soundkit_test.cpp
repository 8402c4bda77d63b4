// Our own sound data: the kit's files read back through the game's readers,
// heard through the sound library's mixer at their written signatures, never
// clipping, and the same bytes on every run.
// Built only where the tools are (the kit's library).
#ifdef VAROVM_SOUNDKIT_SOURCE
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <tuple>

#include "audio/commentary.h"
#include "db/database.h"
#include "db/dbwrite.h"
#include "lib/core/bytes.h"
#include "lib/core/maths.h"
#include "lib/sound/banks.h"
#include "lib/sound/crowd.h"
#include "lib/sound/sequencer.h"
#include "lib/sound/fakecdstream.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sndstream.h"
#include "lib/sound/speech.h"
#include "lib/sound/play.h"
#include "lib/sound/servetick.h"
#include "soundkit/kit.h"
#include "soundkit/kitcheck.h"
#include "streamrest.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string testdir(const std::string& name)
{
    const std::string dir = std::string(VAROVM_SOUNDKIT_TESTDIR) + "/" + name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

Bytes readall(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<Bytes>(in);
}

// The data set's database in an install tree's common/, as the data build
// writes it before the sound kit runs.
void putdatabase(const std::string& dir)
{
    DbSource source;
    std::string error;
    const Bytes text = readall(std::string(VAROVM_SOUNDKIT_SOURCE) + "/data/db/fcdb.txt");
    ASSERT_TRUE(dbparsesource(std::string(text.begin(), text.end()), source, error))
        << error;
    const DbImages images = dbwriteimages(source);
    std::filesystem::create_directories(dir + "/common");
    for (const auto& [name, bytes] : {std::pair{"fcdb.dbi", &images.fcdb}, std::pair{"fcdb_eng.dbi", &images.lang},
                                      std::pair{"fcdbpeng.dbi", &images.peng}}) {
        std::ofstream out(dir + "/common/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }
}

soundkit::Kit kitinto(const std::string& dir)
{
    soundkit::Kit kit;
    kit.source = VAROVM_SOUNDKIT_SOURCE;
    kit.game = dir;
    return kit;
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

double rms(const std::vector<int16_t>& s, size_t from = 0)
{
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return s.size() > from ? std::sqrt(sum / double(s.size() - from)) : 0;
}

// The sound library on the mixer alone, for a test's length.
struct Library {
    Library()
    {
        // The crowd's walk and the patches' spreads draw on the library's
        // generator: each run starts it alike, whatever ran before it.
        seedrandom(0);
        iSNDsetplatform(&MIXERONLY);
        EXPECT_EQ(SNDinit(-1, -1), 0);
    }
    ~Library()
    {
        SNDrestore();
        iSNDsetplatform(nullptr);
    }
    std::vector<int16_t> run(int ticks)
    {
        std::vector<int16_t> left;
        for (int i = 0; i < ticks; ++i)
            servetick(&left);
        return left;
    }
};

// The crowd controller on a crowd bank and its crowd file, started at
// `volume` (the images stay the caller's while it plays).
void startcrowd(Bytes& bank, Bytes& crowd, int volume)
{
    int slot = -1;
    ASSERT_EQ(SNDbankadd(&slot, bank.data(), bank.size()), 8);
    ASSERT_EQ(SNDcrowdinit(slot, crowd.data(), crowd.size()), 0);
    ASSERT_EQ(SNDcrowdstart(volume), 0);
}

// The sequences of a pattern archive's entries (20-byte header, sequence),
// and of an archive of pattern packs (48-byte header, then such an archive).
std::vector<Bytes> patternsof(const Bytes& archive, bool packs)
{
    std::vector<Bytes> out;
    std::vector<std::pair<std::string, Bytes>> entries;
    EXPECT_TRUE(soundkit::archiveentries(archive.data(), archive.size(), entries));
    for (const auto& [name, bytes] : entries) {
        if (!packs) {
            out.emplace_back(bytes.begin() + 20, bytes.end());
            continue;
        }
        std::vector<std::pair<std::string, Bytes>> inner;
        EXPECT_TRUE(soundkit::archiveentries(bytes.data() + 48, bytes.size() - 48, inner)) << name;
        EXPECT_GE(inner.size(), 1u) << name;
        EXPECT_LE(inner.size(), 3u) << name;
        for (const auto& [pattern, data] : inner)
            out.emplace_back(data.begin() + 20, data.end());
    }
    return out;
}

// The data build has already written the whole kit into the game folder:
// the tests read what a player's game reads rather than writing each step
// again in every test process.
struct SoundKit : testing::Test {
    static std::string installed()
    {
        const std::string dir = VAROVM_SOUNDKIT_GAMEDIR;
        EXPECT_TRUE(std::filesystem::exists(dir + "/audio")) << dir;
        return dir;
    }
    static std::string effectsdir() { return installed(); }
    static std::string crowddir() { return installed(); }
    static std::string musicdir() { return installed(); }
    static std::string anthemsdir() { return installed(); }
    static std::string speechdir() { return installed(); }
    static Bytes file(const std::string& dir, const std::string& name) { return readall(dir + "/" + name); }
};

TEST_F(SoundKit, EffectBanksHoldEveryTableEffectAndTheClicks)
{
    const std::string effects = effectsdir();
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
    const std::string effects = effectsdir();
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
    const std::string effects = effectsdir();
    const Bytes dry = readall(effects + "/audio/sfxs/game00.bnk");
    const Bytes wet = readall(effects + "/audio/sfxs/game01.bnk");
    // The slap of a kick is quieter on the wet pitch.
    EXPECT_LT(bandstrength(heard(wet, 19, 1), 2500), bandstrength(heard(dry, 19, 1), 2500) / 2);
    const std::vector<int16_t> whistle = heard(wet, 34, 1);
    EXPECT_GT(strength(whistle, 2900), 3 * strength(whistle, 2000));
}

TEST_F(SoundKit, EffectsAndCrowdAreTheSameBytesOnEveryRun)
{
    for (const auto& [write, dir] : {std::pair{&soundkit::writeeffects, effectsdir()},
                                     std::pair{&soundkit::writecrowd, crowddir()}}) {
        const std::string again = testdir("again");
        soundkit::Kit kit = kitinto(again);
        write(kit);
        EXPECT_GE(kit.files.size(), 4u);
        for (const soundkit::KitFile& f : kit.files)
            EXPECT_EQ(readall(again + "/" + f.name), readall(dir + "/" + f.name)) << f.name;
        std::filesystem::remove_all(again);
    }
}

TEST_F(SoundKit, NoSoundOfTheKitClips)
{
    // (The music, anthems and chants are checked by their own tests.)
    for (const char* folder : {"audio/sfxs", "audio/crwd"})
        for (const soundkit::CheckedFile& f : soundkit::checktree(installed(), folder)) {
            ASSERT_EQ(f.error, "") << f.name;
            for (const soundkit::CheckedSound& s : f.sounds) {
                EXPECT_FALSE(s.silent) << f.name << " " << s.name;
                EXPECT_LT(peakof(s.samples), 32000) << f.name << " " << s.name;
            }
        }
}

TEST_F(SoundKit, TheCrowdBedIsTwiceAsLoudAtTheTopLevelAndAReactionRisesOverIt)
{
    const std::string dir = crowddir();
    Bytes bank = file(dir, "audio/crwd/CROWD.BNK"), crowd = file(dir, "audio/crwd/CROWD.CRD");
    Library library;
    startcrowd(bank, crowd, 127);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(SNDcrowdcontrol(0), 0);
    // The start event's rise and fall settle within ten seconds.
    library.run(1000);
    const double quiet = rms(library.run(400));
    ASSERT_EQ(SNDcrowdcontrol(511), 0);
    library.run(300);
    const std::vector<int16_t> loud = library.run(400);
    EXPECT_GT(rms(loud), 2 * quiet);
    EXPECT_LT(peakof(loud), 32767);
    // Back at level 0, the goal's reaction throws its roar over the bed.
    ASSERT_EQ(SNDcrowdcontrol(0), 0);
    library.run(1500);
    const double before = rms(library.run(100));
    ASSERT_EQ(SNDcrowdevent(2), 0);
    EXPECT_GT(rms(library.run(100)), 1.5 * before);
}

// A looped patch names the loop's last frame as its loop end: the beds loop
// over their whole sample, the anthems' instruments over their held part.
// A bank whose loop runs one frame past its data does not pass the check.
TEST_F(SoundKit, EveryLoopEndsOnItsLastFrame)
{
    int loops = 0, whole = 0;
    for (const soundkit::CheckedFile& f : soundkit::checktree(installed())) {
        ASSERT_EQ(f.error, "") << f.name;
        for (const soundkit::CheckedSound& s : f.sounds) {
            if (s.loopend < 0)
                continue;
            ++loops;
            EXPECT_LT(s.loopend, s.frames) << f.name << " " << s.name;
            EXPECT_LE(s.loopstart, s.loopend) << f.name << " " << s.name;
            whole += s.loopstart == 0 && s.loopend == s.frames - 1;
        }
    }
    // The crowd's and the practice ground's beds, and the anthems' voices.
    EXPECT_GE(loops, 200);
    EXPECT_GE(whole, 7);
    const std::string dir = testdir("loopend");
    std::vector<int16_t> samples(300, 1000);
    PatchSpec bed = soundkit::samplepatch(samples, 1, true, true);
    ASSERT_EQ(bed.regions[0].loopend, 299);
    PatchSpec past = bed;
    past.regions[0].loopend = 300;
    std::filesystem::create_directories(dir + "/audio/crwd");
    for (const auto& [name, patch] : {std::pair{"GOOD.BNK", &bed}, std::pair{"PAST.BNK", &past}}) {
        const Bytes image = writebank({patch}, 4);
        std::ofstream(dir + "/audio/crwd/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    EXPECT_EQ(soundkit::checkfile(dir, "audio/crwd/GOOD.BNK").error, "");
    const std::string error = soundkit::checkfile(dir, "audio/crwd/PAST.BNK").error;
    EXPECT_NE(error.find("patch 0"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

// The loudness of a stretch of sound in 20 ms slices, in dB.
std::vector<double> slicelevels(const std::vector<int16_t>& s)
{
    constexpr size_t SLICE = 441;
    std::vector<double> out;
    for (size_t at = 0; at + SLICE <= s.size(); at += SLICE) {
        double sum = 0;
        for (size_t i = at; i < at + SLICE; ++i)
            sum += double(s[i]) * s[i];
        out.push_back(10 * std::log10(std::max(sum / SLICE, 1.0)));
    }
    return out;
}

// The largest rise or fall between two slices 20 ms apart, each the mean of
// the 100 ms around it (a bed's own syllables and claps come and go faster
// than a swell or a break does).
double largeststep(const std::vector<double>& levels)
{
    double step = 0;
    for (size_t i = 5; i + 6 < levels.size(); ++i) {
        double a = 0, b = 0;
        for (int k = -2; k <= 2; ++k) {
            a += std::pow(10.0, levels[i + size_t(k)] / 10);
            b += std::pow(10.0, levels[i + 1 + size_t(k)] / 10);
        }
        step = std::max(step, std::fabs(10 * std::log10(b / a)));
    }
    return step;
}

// The crowd as the game drives it: the level swinging between quiet and a
// roar at the fastest the game moves it, the crowd's own walk, a reaction's
// lift. No part of it drops out and comes back, and its loudness moves
// by no more than 3 dB in 20 ms.
TEST_F(SoundKit, TheCrowdBedSwellsAndFallsWithoutAStep)
{
    const std::string dir = crowddir();
    Bytes bank = file(dir, "audio/crwd/CROWD.BNK"), crowd = file(dir, "audio/crwd/CROWD.CRD");
    Library library;
    startcrowd(bank, crowd, 100);
    ASSERT_FALSE(HasFatalFailure());
    library.run(300);
    std::vector<int16_t> heard;
    for (int level : {511, 0, 511, 204, 511, 0}) {
        ASSERT_EQ(SNDcrowdcontrol(level), 0);
        const std::vector<int16_t> part = library.run(150);
        heard.insert(heard.end(), part.begin(), part.end());
    }
    // A reaction lifts the crowd's own walk (the through ball's, which
    // plays no one-shot of its own over the bed).
    ASSERT_EQ(SNDcrowdevent(3), 0);
    const std::vector<int16_t> reacting = library.run(400);
    heard.insert(heard.end(), reacting.begin(), reacting.end());
    const std::vector<double> levels = slicelevels(heard);
    const double step = largeststep(levels);
    std::printf("crowd bed: largest step %.2f dB in 20 ms, quietest slice %.1f dB\n", step,
                *std::min_element(levels.begin(), levels.end()));
    EXPECT_LE(step, 3.0);
    EXPECT_GT(*std::min_element(levels.begin(), levels.end()), 40.0) << "the bed dropped out";
}

// A goal's roar swells in over the bed and dies away into it.
TEST_F(SoundKit, TheGoalsRoarSwellsInAndDiesAway)
{
    const std::string dir = crowddir();
    for (const auto& [bankname, patch] : {std::pair{"audio/crwd/CROWD.BNK", 9}, std::pair{"audio/crwd/CMIDI.BNK", 1}}) {
        const std::vector<int16_t> roar = heard(file(dir, bankname), patch, 6);
        const std::vector<double> levels = slicelevels(roar);
        ASSERT_GT(levels.size(), 50u) << bankname;
        const double top = *std::max_element(levels.begin(), levels.end());
        // Its first and last 20 ms lie far below its full voice, and it takes
        // a quarter of a second to come within 6 dB of it.
        EXPECT_LT(levels.front(), top - 20) << bankname;
        EXPECT_LT(levels.back(), top - 20) << bankname;
        size_t near = 0;
        while (near < levels.size() && levels[near] < top - 6)
            ++near;
        EXPECT_GE(near, 12u) << bankname;
    }
}

TEST_F(SoundKit, EveryCrowdPatternIsHeardAndEnds)
{
    const std::string dir = crowddir();
    Bytes cmidi = file(dir, "audio/crwd/CMIDI.BNK");
    std::vector<Bytes> patterns = patternsof(file(dir, "audio/crwd/CROWD.PBK"), true);
    EXPECT_EQ(patterns.size(), 32u);
    std::vector<Bytes> cheers = patternsof(file(dir, "audio/crwd/COMOS.PBK"), false);
    EXPECT_GE(cheers.size(), 1u);
    patterns.insert(patterns.end(), cheers.begin(), cheers.end());
    Library library;
    ASSERT_EQ(SNDmidiinit(), 0);
    int slot = -1;
    ASSERT_EQ(SNDbankadd(&slot, cmidi.data(), cmidi.size()), 8);
    for (size_t i = 0; i < patterns.size(); ++i) {
        const int id = SNDseqadd(slot, -1, patterns[i].data(), patterns[i].size());
        ASSERT_GT(id, 0) << i;
        const int handle = SNDseqplayPVB(id, -1, -1, -1);
        ASSERT_GE(handle, 0) << i;
        std::vector<int16_t> heard;
        int ticks = 0;
        for (; ticks < 1000 && SNDseqstatus(handle) == 3; ++ticks)
            servetick(&heard);
        EXPECT_EQ(SNDseqstatus(handle), 2) << "pattern " << i << " still plays";
        EXPECT_GT(peakof(heard), 3000) << i;
        EXPECT_LT(peakof(heard), 32767) << i;
        EXPECT_EQ(SNDseqremove(id), 0) << i;
        library.run(20);
    }
}

TEST_F(SoundKit, ThePracticeGroundIsQuietAmbience)
{
    const std::string dir = crowddir();
    Bytes bank = file(dir, "audio/crwd/TRAFF.BNK"), crowd = file(dir, "audio/crwd/TRAFF.CRD");
    Bytes roar = file(dir, "audio/crwd/CROWD.BNK"), roarcrowd = file(dir, "audio/crwd/CROWD.CRD");
    double ambience = 0, stadium = 0;
    for (auto [b, c, level] : {std::tuple{&bank, &crowd, &ambience}, std::tuple{&roar, &roarcrowd, &stadium}}) {
        Library library;
        int slot = -1;
        ASSERT_EQ(SNDbankadd(&slot, b->data(), b->size()), 8);
        ASSERT_EQ(SNDcrowdinit(slot, c->data(), c->size()), 0);
        ASSERT_EQ(SNDcrowdstart(127), 0);
        library.run(300);
        *level = rms(library.run(300));
    }
    EXPECT_GT(ambience, 30);
    EXPECT_LT(ambience, stadium);
}

TEST_F(SoundKit, ThirtySecondsOfATuneStreamWithoutAGap)
{
    const std::string dir = musicdir();
    int fe = 0, be = 0;
    for (const soundkit::CheckedFile& f : soundkit::checktree(dir, "audio/musc")) {
        ASSERT_EQ(f.error, "") << f.name;
        ASSERT_EQ(f.sounds.size(), 1u);
        EXPECT_EQ(f.sounds[0].channels, 2) << f.name;
        EXPECT_EQ(f.sounds[0].compression, 7) << f.name;
        EXPECT_GT(f.sounds[0].seconds(), 30) << f.name;
        EXPECT_LT(peakof(f.sounds[0].samples), 32000) << f.name;
        (f.name.find("/FE") != std::string::npos ? fe : be)++;
    }
    EXPECT_GE(fe, 3);
    EXPECT_GE(be, 2);

    FakeCd& cd = FakeCd::the();
    cd.clear();
    cd.files["FE01.ASF"] = file(dir, "audio/musc/FE01.ASF");
    iSNDsetstreamsource(FakeCd::source());
    std::vector<int16_t> left;
    {
        Library library;
        ASSERT_EQ(SNDstreamsetup(FakeCd::STREAM, nullptr), 0);
        ASSERT_EQ(SNDstreamqueue("FE01.ASF", 0), 0);
        for (int i = 0; i < 3000; ++i) {
            cd.read(1);
            iSNDstreamservice(0, 0);
            servetick(&left);
        }
        EXPECT_EQ(SNDstreamrestore(), 0);
    }
    iSNDsetstreamsource(nullptr);
    cd.clear();
    const size_t start = size_t(std::max(0L, long(std::find_if(left.begin(), left.end(), [](int16_t v) {
                                                      return std::abs(int(v)) > 500;
                                                  }) - left.begin())));
    ASSERT_LT(start, size_t(22050));
    // A beat falls in every half second: no stretch of the tune is silent.
    for (size_t at = start; at + 11025 <= start + 29 * 22050; at += 11025)
        ASSERT_GT(peakof(std::vector<int16_t>(left.begin() + long(at), left.begin() + long(at) + 11025)), 2000)
            << "gap at " << at;
    EXPECT_LT(peakof(left), 32767);
}

// What the library's mixer makes of a sequence on a bank until it ends (at
// most `seconds`); the number of ticks it played in `ticks`.
std::vector<int16_t> sequenceheard(Bytes bank, const Bytes& tune, double seconds, int* ticks)
{
    Library library;
    EXPECT_EQ(SNDmidiinit(), 0);
    int slot = -1;
    EXPECT_EQ(SNDbankadd(&slot, bank.data(), bank.size()), 8);
    const int id = SNDseqadd(slot, -1, tune.data(), tune.size());
    EXPECT_GT(id, 0);
    const int handle = SNDseqplayPVB(id, -1, -1, -1);
    EXPECT_GE(handle, 0);
    std::vector<int16_t> left;
    for (*ticks = 0; *ticks < seconds * 100 && SNDseqstatus(handle) == 3; ++*ticks)
        servetick(&left);
    EXPECT_EQ(SNDseqstatus(handle), 2) << "the tune still plays";
    return left;
}

TEST_F(SoundKit, EveryTeamHasAnAnthemThatIsHeardToItsEnd)
{
    const std::string dir = anthemsdir();
    soundkit::Kit kit = kitinto(dir);
    const Bytes tune = file(dir, "audio/anth/ANTHEM.QZM");
    ASSERT_EQ(soundkit::checkfile(dir, "audio/anth/ANTHEM.QZM").error, "");
    ASSERT_FALSE(kit.teams().empty());
    for (const soundkit::KitTeam& t : kit.teams()) {
        char name[40];
        std::snprintf(name, sizeof name, "audio/anth/ANTH%04d.BNK", t.namepack);
        const soundkit::CheckedFile f = soundkit::checkfile(dir, name);
        ASSERT_EQ(f.error, "") << t.name;
        EXPECT_EQ(f.sounds.size(), 4u) << t.name;
        for (const soundkit::CheckedSound& s : f.sounds)
            EXPECT_LT(peakof(s.samples), 32000) << t.name << " " << s.name;
        EXPECT_LE(file(dir, name).size(), 217056u) << t.name;
    }
    // Two teams' anthems: the same tune on different instruments, heard to
    // the end of its 25 seconds without clipping.
    std::vector<double> levels;
    for (int team : {0, 1}) {
        char name[40];
        std::snprintf(name, sizeof name, "audio/anth/ANTH%04d.BNK", kit.teams()[size_t(team)].namepack);
        int ticks = 0;
        const std::vector<int16_t> left = sequenceheard(file(dir, name), tune, 40, &ticks);
        EXPECT_GT(ticks, 2000);
        EXPECT_LT(ticks, 3000);
        EXPECT_LT(peakof(left), 32767);
        // Sound throughout: every second of the tune is heard.
        for (size_t at = 0; at + 22050 <= left.size() - 22050; at += 22050)
            ASSERT_GT(peakof(std::vector<int16_t>(left.begin() + long(at), left.begin() + long(at) + 22050)), 2000)
                << "silent second at " << at / 22050;
        levels.push_back(rms(left));
    }
    EXPECT_NE(levels[0], levels[1]);
}

TEST_F(SoundKit, AllChantPacksFitTheirBufferAndAreSung)
{
    const std::string dir = anthemsdir();
    std::vector<soundkit::CheckedFile> chants;
    for (const soundkit::CheckedFile& f : soundkit::checktree(dir, "audio/chnt"))
        chants.push_back(f);
    ASSERT_EQ(chants.size(), 113u);
    int team = 0;
    for (const soundkit::CheckedFile& f : chants) {
        ASSERT_EQ(f.error, "") << f.name;
        EXPECT_EQ(f.signature, "pack") << f.name;
        ASSERT_EQ(f.sounds.size(), 1u) << f.name;
        EXPECT_GT(f.sounds[0].seconds(), 3) << f.name;
        EXPECT_FALSE(f.sounds[0].silent) << f.name;
        EXPECT_LT(peakof(f.sounds[0].samples), 32000) << f.name;
        EXPECT_LE(file(dir, f.name).size(), 53360u) << f.name;
        team += f.name.find("/C0") != std::string::npos;
    }
    EXPECT_EQ(team, 74);
    // A chant registered as the pack registry does it (its patch into a
    // bank of its own) and played.
    const Bytes pack = file(dir, "audio/chnt/C0002600.PBK");
    std::vector<std::pair<std::string, Bytes>> entries;
    ASSERT_TRUE(soundkit::archiveentries(pack.data() + 48, pack.size() - 48, entries));
    ASSERT_EQ(entries.size(), 1u);
    Bytes patch(entries[0].second.begin() + 20, entries[0].second.end());
    Library library;
    std::vector<uint8_t> bankmemory(size_t(SNDbanksize(4)));
    const int slot = SNDbankcreate(4, bankmemory.data());
    ASSERT_GE(slot, 0);
    int entry = -1;
    ASSERT_EQ(SNDbankaddpat(slot, &entry, patch.data(), patch.size()), 8);
    PlayDef d;
    SNDplaysetdef(&d);
    d.bank = static_cast<uint8_t>(slot);
    d.patch = entry;
    const int handle = SNDplay(&d);
    ASSERT_GE(handle, 0);
    std::vector<int16_t> left;
    for (int i = 0; i < 1000 && !SNDchandone(handle); ++i)
        servetick(&left);
    EXPECT_TRUE(SNDchandone(handle));
    EXPECT_GT(left.size(), size_t(3 * 22050));
    EXPECT_GT(peakof(left), 8000);
    EXPECT_LT(peakof(left), 32767);
}

// A pack's entries' patches (each after its 20-byte entry header).
std::vector<Bytes> packpatches(const Bytes& pack)
{
    std::vector<Bytes> out;
    std::vector<std::pair<std::string, Bytes>> entries;
    EXPECT_TRUE(soundkit::archiveentries(pack.data() + 48, pack.size() - 48, entries));
    for (const auto& [name, bytes] : entries)
        out.emplace_back(bytes.begin() + 20, bytes.end());
    return out;
}

TEST_F(SoundKit, EveryRowTeamAndPlayerIsSpoken)
{
    const std::string dir = speechdir();
    const soundkit::CheckedFile phrases = soundkit::checkfile(dir, "audio/phrs/PHRS.PBK");
    ASSERT_EQ(phrases.error, "");
    EXPECT_EQ(phrases.entries, 1290);
    EXPECT_TRUE(phrases.missing.empty()) << phrases.missing.front();
    // The quick look at the first phrase says what the whole read says.
    EXPECT_EQ(soundkit::phrasesspoken(dir), !phrases.sounds.at(0).silent);
    for (const soundkit::CheckedSound& v : phrases.sounds) {
        const int type = v.kind & 63;
        EXPECT_TRUE(type == 0 || type == 2 || type == 4 || type == 6 || type == 7) << v.name;
    }
    const Bytes info = file(dir, "audio/phrs/PHRS.INF");
    ASSERT_GT(info.size(), 13u);
    EXPECT_EQ(info[0], 0);   // language 0
    EXPECT_EQ(info.back(), 0);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(info.data()) + 12).find("espeak-ng"), std::string::npos);

    soundkit::Kit kit = kitinto(dir);
    ASSERT_FALSE(kit.teams().empty());
    char name[64];
    for (const soundkit::KitTeam& t : kit.teams()) {
        for (const char* voice : {"A", "G"}) {
            std::snprintf(name, sizeof name, "audio/team/%s_T%04d.PBK", voice, t.namepack);
            const soundkit::CheckedFile f = soundkit::checkfile(dir, name);
            ASSERT_EQ(f.error, "") << name;
            EXPECT_EQ(f.sounds.size(), 2u) << name;
            EXPECT_LE(file(dir, name).size(), 45000u) << name;
        }
        for (const soundkit::KitPlayer& p : t.players) {
            std::snprintf(name, sizeof name, "audio/plrs/P%05d.PBK", p.namesample);
            const soundkit::CheckedFile f = soundkit::checkfile(dir, name);
            ASSERT_EQ(f.error, "") << name;
            EXPECT_EQ(f.sounds.size(), 6u) << name;
        }
    }
    for (const char* voice : {"A", "G"})
        for (int n = 0; n < 215; ++n)
            for (const char* set : {"schedule/%s_sch%03d.smp", "standing/%s_std%03d.smp"}) {
                char line[64];
                std::snprintf(line, sizeof line, set, voice, n);
                const std::string path = std::string("audio/pbp/") + line;
                ASSERT_EQ(soundkit::checkfile(dir, path).error, "") << path;
                EXPECT_LE(file(dir, path).size(), 44932u) << path;
            }
    EXPECT_EQ(soundkit::checkfile(dir, "audio/team/A_FE_USA.SMP").error, "");
}

// The patch of a phrase row's first variant in the install tree's phrase
// data, found as the speech layer finds it; empty when it is not there.
Bytes phrasepatch(const std::string& dir, int row, int* type = nullptr)
{
    const Bytes header = readall(dir + "/audio/phrs/PHRS.HDR"), types = readall(dir + "/audio/phrs/TYPE.PBK");
    const Bytes data = readall(dir + "/audio/phrs/PHRS.PBK");
    std::vector<std::pair<std::string, Bytes>> blocks, rows, variants;
    if (!soundkit::archiveentries(header.data(), header.size(), blocks) ||
        !soundkit::archiveentries(types.data(), types.size(), rows) || size_t(row) >= rows.size() ||
        size_t(row) >= blocks.size() ||
        !soundkit::archiveentries(rows[size_t(row)].second.data(), rows[size_t(row)].second.size(), variants) ||
        variants.empty() || variants[0].second.size() < 8)
        return {};
    if (type)
        *type = variants[0].first.empty() ? -1 : variants[0].first[0];
    const size_t at = readle32(blocks[size_t(row)].second.data()) + readle32(variants[0].second.data());
    const size_t size = readle32(variants[0].second.data() + 4);
    if (size <= 20 || at + size > data.size())
        return {};
    return Bytes(data.begin() + long(at) + 20, data.begin() + long(at + size));
}

TEST_F(SoundKit, ASentenceWithATeamAndAPlayerIsHeard)
{
    const std::string dir = speechdir();
    soundkit::Kit kit = kitinto(dir);
    const soundkit::KitTeam& team = kit.teams().at(0);
    char name[64];
    std::snprintf(name, sizeof name, "audio/team/A_T%04d.PBK", team.namepack);
    std::vector<Bytes> patches = packpatches(file(dir, name));
    std::snprintf(name, sizeof name, "audio/plrs/P%05d.PBK", team.players.at(0).namesample);
    const std::vector<Bytes> player = packpatches(file(dir, name));
    ASSERT_EQ(patches.size(), 2u);
    ASSERT_EQ(player.size(), 6u);
    // The opening of a friendly (row 139, which names both teams), the two
    // teams, then a player's name.
    const soundkit::CheckedFile phrases = soundkit::checkfile(dir, "audio/phrs/PHRS.PBK");
    ASSERT_EQ(phrases.error, "");
    int type = -1;
    patches.insert(patches.begin(), phrasepatch(dir, 139, &type));
    EXPECT_EQ(type, 7);   // the phrase, then both teams
    ASSERT_GT(patches[0].size(), 0u);
    patches.push_back(player[0]);
    Library library;
    ASSERT_EQ(SNDspeechinit(127), 0);
    std::vector<uint8_t> bankmemory(size_t(SNDbanksize(8)));
    const int slot = SNDbankcreate(8, bankmemory.data());
    ASSERT_GE(slot, 0);
    for (Bytes& p : patches) {
        int entry = -1;
        ASSERT_EQ(SNDbankaddpat(slot, &entry, p.data(), p.size()), 8);
        ASSERT_GE(SNDphraseadd(slot, entry, 0), 0);
    }
    ASSERT_EQ(SNDsentencestart(), 0);
    std::vector<int16_t> left;
    for (int i = 0; i < 2000 && SNDsentencestatus() == 3; ++i)
        servetick(&left);
    EXPECT_EQ(SNDsentencestatus(), 2);
    // A phrase and three names: two seconds or more, ten at most.
    EXPECT_GT(left.size(), size_t(2 * 22050));
    EXPECT_LT(left.size(), size_t(10 * 22050));
    if (phrases.sounds.at(0).silent)
        GTEST_SKIP() << "espeak-ng is not installed: the phrases are silent";
    EXPECT_GT(rms(left), 500);
    EXPECT_LT(peakof(left), 32767);
}

// A goal's words over its roar: the crowd at the top of its level, the
// goal's reaction (its one-shot roar and its pattern) as the game plays them
// at the crowd's volumes, and the goal's row said at the speech's volume.
// In the commentator's band the words stand over the roar.
TEST_F(SoundKit, AGoalsWordsAreHeardOverItsRoar)
{
    const std::string dir = speechdir();
    Bytes words = phrasepatch(dir, 21);
    ASSERT_GT(words.size(), 0u);
    if (!soundkit::phrasesspoken(dir))
        GTEST_SKIP() << "the data build had no espeak-ng: the phrases are silent";
    Bytes bank = file(dir, "audio/crwd/CROWD.BNK"), crowd = file(dir, "audio/crwd/CROWD.CRD");
    Bytes cmidi = file(dir, "audio/crwd/CMIDI.BNK");
    const std::vector<Bytes> goalpatterns = [&] {
        const Bytes reactions = file(dir, "audio/crwd/CROWD.PBK");
        std::vector<std::pair<std::string, Bytes>> entries, inner;
        EXPECT_TRUE(soundkit::archiveentries(reactions.data(), reactions.size(), entries));
        const Bytes& goal = entries.at(2).second;
        EXPECT_TRUE(soundkit::archiveentries(goal.data() + 48, goal.size() - 48, inner));
        std::vector<Bytes> out;
        for (const auto& [name, pattern] : inner)
            out.emplace_back(pattern.begin() + 20, pattern.end());
        return out;
    }();
    ASSERT_FALSE(goalpatterns.empty());
    Bytes pattern = goalpatterns[0];
    // With the words first, for as long as they are said; then the roar
    // alone over the same stretch.
    std::vector<int16_t> heard[2];
    int ticks = 0;
    for (int said = 1; said >= 0; --said) {
        Library library;
        ASSERT_EQ(SNDspeechinit(127), 0);
        ASSERT_EQ(SNDmidiinit(), 0);
        // The crowd's ambience (65 %) and the goal's reaction volume (99 %
        // of the crowd master's 75 %), as the commentary gives them.
        startcrowd(bank, crowd, 65 * 127 / 100);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(SNDcrowdcontrol(511), 0);
        library.run(300);
        int slot = -1;
        ASSERT_EQ(SNDbankadd(&slot, cmidi.data(), cmidi.size()), 8);
        const int id = SNDseqadd(slot, -1, pattern.data(), pattern.size());
        ASSERT_GT(id, 0);
        ASSERT_EQ(SNDcrowdevent(2), 0);
        ASSERT_GE(SNDseqplayPVB(id, -1, 99 * 75 / 100 * 127 / 100, -1), 0);
        std::vector<uint8_t> bankmemory(size_t(SNDbanksize(1)));
        const int speech = SNDbankcreate(1, bankmemory.data());
        ASSERT_GE(speech, 0);
        if (said) {
            int entry = -1;
            ASSERT_EQ(SNDbankaddpat(speech, &entry, words.data(), words.size()), 8);
            ASSERT_GE(SNDphraseadd(speech, entry, 0), 0);
            ASSERT_EQ(SNDsentencestart(), 0);
        }
        if (said)
            for (; ticks < 600 && SNDsentencestatus() == 3; ++ticks)
                servetick(&heard[said]);
        else
            heard[said] = library.run(ticks);
    }
    ASSERT_GT(ticks, 30);
    auto band = [](const std::vector<int16_t>& s) {
        synth::Wave w(s.begin(), s.end());
        synth::highpass(w, 300);
        synth::lowpass(w, 3400);
        double sum = 0;
        for (float v : w)
            sum += double(v) * v;
        return sum;
    };
    const double roar = band(heard[0]), both = band(heard[1]);
    const double over = 10 * std::log10(std::max(both / roar - 1, 1e-3));
    std::printf("the goal's words %.1f dB over its roar in the commentator's band\n", over);
    EXPECT_GT(over, 5.0);
    EXPECT_LT(peakof(heard[1]), 32767);
}

TEST_F(SoundKit, WithoutEspeakThePhrasesAreSilentAndListed)
{
    // A small source tree: three rows, two front-end numbers.
    const std::string source = testdir("nospeech-source"), game = testdir("nospeech");
    std::filesystem::create_directories(source + "/data/speech");
    std::ofstream(source + "/data/speech/phrases.txt") << "rows 3\nrow 1 4 \"A shot from\"\npool 0 \"Play on.\"\n";
    std::ofstream(source + "/data/speech/frontend.txt")
        << "numbers 2\nteamphrases 1\nschedule \"Next.\"\nstandings \"Top.\"\nteam \"Proud.\"\nfixed \"Hello.\"\n";
    putdatabase(game);
    soundkit::Kit kit = kitinto(game);
    kit.source = source;
    kit.espeak = "/no/such/libespeak-ng.so";
    soundkit::writespeech(kit);
    EXPECT_FALSE(kit.failed);
    ASSERT_FALSE(kit.report.empty());
    EXPECT_NE(kit.report[0].find("cannot be loaded"), std::string::npos);
    EXPECT_NE(std::find(kit.report.begin(), kit.report.end(), "silent: row 1 \"A shot from\""), kit.report.end());
    const soundkit::CheckedFile phrases = soundkit::checkfile(game, "audio/phrs/PHRS.PBK");
    ASSERT_EQ(phrases.error, "");
    EXPECT_EQ(phrases.entries, 3);
    ASSERT_FALSE(phrases.sounds.empty());
    for (const soundkit::CheckedSound& v : phrases.sounds) {
        EXPECT_TRUE(v.silent) << v.name;
        EXPECT_GT(v.seconds(), 0.1) << v.name;
    }
    EXPECT_FALSE(soundkit::phrasesspoken(game));
    FILE* out = std::tmpfile();
    EXPECT_EQ(soundkit::check(game, out), 0);
    std::rewind(out);
    std::string text(1 << 20, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    EXPECT_NE(text.find("silent: audio/phrs/PHRS.PBK row 1 variant 0"), std::string::npos);
    std::filesystem::remove_all(source);
    std::filesystem::remove_all(game);
}

// The kit reads the teams through the game's database and lets it go once
// they are copied: it never points into the kit's images, whose kit may be
// gone before the next reader comes.
TEST_F(SoundKit, TheTeamsAreCopiedAndTheDatabaseLetGo)
{
    const std::string game = testdir("kitteams");
    putdatabase(game);
    soundkit::Kit kit = kitinto(game);
    ASSERT_FALSE(kit.teams().empty());
    EXPECT_FALSE(kit.teams()[0].name.empty());
    EXPECT_EQ(dbisattached(), 0);
    std::filesystem::remove_all(game);
}

// The intro movies' sound tracks are tunes, not a tone: over each movie the
// strongest note changes again and again, and the track never clips.
TEST_F(SoundKit, TheIntroMoviesCarryATune)
{
    for (const char* name : {"cd/VIDEO/INT_QZSP.DCT", "cd/VIDEO/INT_VARO.DCT"}) {
        const Bytes movie = file(installed(), name);
        ASSERT_GT(movie.size(), 8u) << name;
        std::vector<int16_t> track;
        for (size_t at = 0; at + 8 <= movie.size();) {
            const uint32_t size = readle32(movie.data() + at + 4);
            ASSERT_GE(size, 8u) << name;
            ASSERT_LE(size, movie.size() - at) << name;
            if (std::memcmp(movie.data() + at, "SCDl", 4) == 0) {
                const uint32_t frames = readle32(movie.data() + at + 8);
                ASSERT_LE(12 + 2 * size_t(frames), size) << name;
                for (uint32_t i = 0; i < frames; ++i)
                    track.push_back(static_cast<int16_t>(readle16(movie.data() + at + 12 + 2 * i)));
            }
            at += size;
        }
        ASSERT_GT(track.size(), 22050u) << name;
        EXPECT_LT(peakof(track), 32000) << name;
        // The strongest note of C3..C7 in each tenth of a second.
        std::map<int, int> strongest;
        for (size_t at = 0; at + 2205 <= track.size(); at += 2205) {
            const std::vector<int16_t> slice(track.begin() + long(at), track.begin() + long(at + 2205));
            if (rms(slice) < 300)
                continue;
            int best = 0;
            double most = 0;
            for (int n = -21; n <= 27; ++n) {
                const double a = strength(slice, 440 * std::pow(2.0, n / 12.0));
                if (a > most)
                    most = a, best = n;
            }
            ++strongest[best];
        }
        EXPECT_GE(strongest.size(), 4u) << name << ": the same few notes throughout";
    }
}

TEST_F(SoundKit, TheTuningTablesHoldTheBuiltInValuesAndTheirChecksums)
{
    const std::string dir = testdir("tuning");
    soundkit::Kit kit = kitinto(dir);
    soundkit::writetuning(kit);
    ASSERT_FALSE(kit.failed);
    const Bytes spc = file(dir, "common/audspc.we"), sfx = file(dir, "common/audsfx.w");
    ASSERT_EQ(spc.size(), 5986u);
    ASSERT_EQ(sfx.size(), 550u);
    struct Case {
        const Bytes* file;
        size_t from, to, at;
    };
    for (const Case& c : {Case{&spc, 4, 5984, 5984}, Case{&sfx, 4, 548, 548}}) {
        uint32_t sum = 0;
        for (size_t i = c.from; i < c.to; ++i)
            sum += (*c.file)[i];
        EXPECT_EQ(readle16(c.file->data() + c.at), sum & 0xFFFF);
    }
    EXPECT_EQ(spc[3], 0);   // platform 0, language 0
    // Every band group the commentary reads as the engine builds it in: the
    // file is loaded over the built-in table, so a group it left empty would
    // put every distance, share and rating in band 0.
    Bytes phrases(CMT_PHRASEFILESIZE);
    cmtwritephrasetable(phrases.data(), 0);
    for (int group : {0, 1, 3, 8, 9})
        for (size_t at = 4 + 40 * size_t(group); at < 4 + 40 * size_t(group + 1); at += 4)
            EXPECT_EQ(readle32(spc.data() + at), readle32(phrases.data() + at)) << "group " << group << " at " << at;
    // Spacing windows in every pitch zone, closer near the goals.
    for (size_t zone = 0; zone < 8; ++zone)
        for (size_t window : {540 + 8 * zone, 676 + 16 * zone}) {
            EXPECT_GT(readle32(spc.data() + window), 0u) << window;
            EXPECT_LE(readle32(spc.data() + window), readle32(spc.data() + window + 4)) << window;
        }
    EXPECT_LT(readle32(spc.data() + 676 + 4), readle32(spc.data() + 676 + 16 * 7 + 4));
    // The rows: a class, an urgency and a chance each, and the goal breaks
    // in, its follow-up queues behind it, a save or a shot does not wait for
    // the spacing, and a pass is not remarked on every time.
    for (int row = 0; row < 1290; ++row) {
        const uint8_t* r = spc.data() + 804 + 4 * row;
        ASSERT_LE(r[0], 14) << row;
        ASSERT_LE(r[2], 2) << row;
        ASSERT_GE(r[3], 1) << row;
        ASSERT_LE(r[3], 100) << row;
    }
    auto urgency = [&](int row) { return spc[804 + 4 * size_t(row) + 2]; };
    EXPECT_EQ(urgency(21), 2);
    EXPECT_EQ(urgency(377), 1);
    EXPECT_EQ(urgency(0), 1);
    EXPECT_EQ(urgency(36), 1);
    EXPECT_EQ(urgency(49), 0);
    EXPECT_LT(spc[804 + 4 * 49 + 3], 100);
    EXPECT_EQ(spc[804 + 4 * 74], 14);   // the clock running down: once a match
    EXPECT_EQ(readle32(spc.data() + 44 + 8), 16u);          // height band 1 from 16
    EXPECT_EQ(readle32(spc.data() + 532), 65536u);          // the movement limits
    EXPECT_EQ(readle32(sfx.data() + 4), 480u);              // first chant delay
    EXPECT_EQ(readle16(sfx.data() + 268 + 2 * 2), 99u);     // the goal's reaction volume
    EXPECT_EQ(readle32(sfx.data() + 376 + 4 * 3), 1680u);   // band set 3
    EXPECT_EQ(readle16(sfx.data() + 544), 90u);             // anthem volume
    // The chants', cheers' and crowd's words (up to the effects' own
    // classes and volumes, which the kit tunes) as the engine builds them
    // itself: a value written at the wrong offset would be read as another
    // (the crowd's ambience once came out silent).
    Bytes builtin(CMT_SOUNDFILESIZE);
    cmtwritesoundtable(builtin.data());
    for (size_t at = 0; at < 320; at += 2)
        EXPECT_EQ(readle16(sfx.data() + at), readle16(builtin.data() + at)) << "offset " << at;
    std::filesystem::remove_all(dir);
}

TEST_F(SoundKit, AMissingOrDamagedSourceFailsTheKit)
{
    // Each step's tables missing, or a line of them wrong: a kit fault, not
    // a crash or a half-written data set that passes.
    const std::string source = testdir("badsource");
    struct Case {
        void (*write)(soundkit::Kit&);
        const char* file;
        const char* text;   // null: the file is missing
    };
    const Case cases[] = {
        {soundkit::writeeffects, "audio/effects.txt", nullptr},
        {soundkit::writeeffects, "audio/effects.txt", "34 whistle 0.5 2900 1.5 \"too loud\"\n"},
        {soundkit::writeeffects, "audio/effects.txt", "90 click 0.1 600 0.5 \"past the bank\"\n"},
        {soundkit::writecrowd, "audio/crowd.txt", nullptr},
        {soundkit::writecrowd, "audio/crowd.txt", "sound CMIDI 0 clap 0.2 0.9\nreaction 0 a 1 2 3 1 -1 \"0@0:127 0@1:127\"\n"},
        {soundkit::writemusic, "audio/music.txt", nullptr},
        {soundkit::writemusic, "audio/music.txt", "tune FE01.ASF 1 500 60 major 8 drive\n"},
        {soundkit::writetuning, "audio/audsfx.txt", "size 550\nsum 4 548 548\nwords 548 1 2\n"},
        {soundkit::writetuning, "speech/audspc.txt", nullptr},
        {soundkit::writetuning, "speech/audspc.txt", "size 5986\nsum 4 5984 5984\neach 804 4 1290 1300 3 0 0 100\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(source + "/data");
        std::filesystem::create_directories(source + "/data/audio");
        std::filesystem::create_directories(source + "/data/speech");
        if (c.text)
            std::ofstream(source + "/data/" + c.file) << c.text;
        // The other tables of the step are whole.
        for (const char* other : {"audio/audsfx.txt", "speech/audspc.txt"})
            if (std::string(other) != c.file)
                std::filesystem::copy_file(std::string(VAROVM_SOUNDKIT_SOURCE) + "/data/" + other,
                                           source + "/data/" + other);
        soundkit::Kit kit = kitinto(testdir("badgame"));
        kit.source = source;
        c.write(kit);
        EXPECT_TRUE(kit.failed) << c.file << ": " << (c.text ? c.text : "missing");
        std::filesystem::remove_all(kit.game);
    }
    std::filesystem::remove_all(source);
}

}  // namespace
#endif
