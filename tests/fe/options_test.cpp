// The options record: its defaults, the options file as the user directory
// gives it back (damaged ones too), the writes that must not lose the old
// file, the settings worked out for the match, the in-match audio and what a
// link client takes of the server's record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "fe/options.h"
#include "fetest.h"
#include "os/files.h"

namespace optionstest {

using Record = std::vector<uint8_t>;

struct Options : fetest::Tree {
    std::string user;

    void SetUp() override
    {
        fetest::Tree::SetUp();
        user = root.dir("Install/user");
        resetoptionsaudiofortests();
        os::failwriteafter(-1);
    }
    void TearDown() override
    {
        os::failwriteafter(-1);
        resetoptionsaudiofortests();
        fetest::Tree::TearDown();
    }
    uint8_t* live() { return getliveoptions()->bytes; }
    std::string optionsfile() const { return user + "/options.sav"; }
    void writefile(const Record& r) { root.put("Install/user/options.sav", std::string(r.begin(), r.end())); }
    Record readfile() const
    {
        const std::string s = readhostfile(optionsfile());
        return Record(s.begin(), s.end());
    }
    // A valid record of the defaults with progress and a music volume of its own.
    Record validrecord()
    {
        setdefaultoptions(1);
        Record r(live(), live() + 96);
        r[OPT_MUSICVOLUME] = 33;
        r[OPT_CHEATSUNLOCKED] = 5;
        r[OPT_CLASSICS] = 3;
        return r;
    }
    void expectdefaults()
    {
        const uint8_t* o = live();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(o), 8), "ORAVORAV");
        EXPECT_EQ(o[OPT_HALFLENGTH], 1);
        EXPECT_EQ(o[OPT_VENUE], 0);
        EXPECT_EQ(o[OPT_LIGHTING], 1);
        EXPECT_EQ(o[OPT_WEATHER], 5);
        EXPECT_EQ(o[OPT_MUSICVOLUME], 65);
        EXPECT_EQ(o[OPT_COMMENTARYVOLUME], 80);
        EXPECT_EQ(o[OPT_EFFECTSVOLUME], 80);
        EXPECT_EQ(o[OPT_MENUSFXVOLUME], 90);
        EXPECT_EQ(o[OPT_RADAR], 1);   // radar off
        EXPECT_EQ(o[OPT_CAMERA], 0);
        EXPECT_EQ(o[OPT_CHEATSUNLOCKED], 0);
        EXPECT_EQ(o[OPT_CHEATSENABLED], 0);
        EXPECT_EQ(o[OPT_CLASSICS], 0);
        const uint8_t config7[6] = {1, 1, 1, 1, 1, 1}, config4[6] = {1, 0, 0, 0, 0, 1};
        EXPECT_EQ(std::memcmp(o + OPT_CONTROLLERS + 7 * 6, config7, 6), 0);
        EXPECT_EQ(std::memcmp(o + OPT_CONTROLLERS + 4 * 6, config4, 6), 0);
    }
};

TEST_F(Options, WithoutAFileTheFirstStartHasTheDefaults)
{
    std::memset(live(), 0xEE, 96);
    loadoptions();
    expectdefaults();
}

// A damaged file is refused whole: every setting and the progress go back to
// their defaults.
TEST_F(Options, DamagedFilesGiveTheDefaultsAndNoProgress)
{
    const struct {
        const char* name;
        int offset;   // -1: the length changes instead
        int value;
    } cases[] = {
        {"short", -1, 95},          {"long", -1, 97},           {"first magic", 0, 'X'},
        {"second magic", 7, 'X'},   {"language 8", OPT_LANGUAGE, 8}, {"half length 7", OPT_HALFLENGTH, 7},
        {"weather 6", OPT_WEATHER, 6}, {"substitutions 3", OPT_SUBS, 3}, {"classics 9", OPT_CLASSICS, 9},
        {"lighting 4", OPT_LIGHTING, 4}, {"camera 8", OPT_CAMERA, 8}, {"venue 10", OPT_VENUE, 10},
        {"venue -2", OPT_VENUE, 0xFE}, {"volume 100", OPT_COMMENTARYVOLUME, 100},
        {"strictness 101", OPT_STRICTNESS, 101}, {"screen size 11", OPT_VIEWSIZE, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record r = validrecord();
        if (c.offset < 0)
            r.resize(size_t(c.value), 0);
        else
            r[size_t(c.offset)] = uint8_t(c.value);
        writefile(r);
        std::memset(live(), 0xEE, 96);
        loadoptions();
        expectdefaults();
    }
}

TEST_F(Options, AValidFileLoadsWithTheEnabledCheatsCleared)
{
    Record r = validrecord();
    r[OPT_CHEATSENABLED] = 7;
    r[OPT_VENUE] = 0xFF;   // -1, six a side, is a venue of the range
    writefile(r);
    loadoptions();
    EXPECT_EQ(live()[OPT_MUSICVOLUME], 33);
    EXPECT_EQ(live()[OPT_CHEATSENABLED], 0);
    EXPECT_EQ(live()[OPT_CHEATSUNLOCKED], 5);
    EXPECT_EQ(live()[OPT_CLASSICS], 3);
    EXPECT_EQ(int8_t(live()[OPT_VENUE]), -1);
}

// Leaving keeps the file's settings but always writes the progress.
TEST_F(Options, ShutDownWritesNewProgressButNotUnsavedSettings)
{
    writefile(validrecord());
    loadoptions();
    live()[OPT_MUSICVOLUME] = 10;
    live()[OPT_CHEATSUNLOCKED] = 0x45;
    live()[OPT_CLASSICS] = 4;
    saveoptionsonexit();
    const Record saved = readfile();
    ASSERT_EQ(saved.size(), 96u);
    EXPECT_EQ(checkoptionsrecord(saved.data(), saved.size()), nullptr);
    EXPECT_EQ(saved[OPT_MUSICVOLUME], 33);
    EXPECT_EQ(saved[OPT_CHEATSUNLOCKED], 0x45);
    EXPECT_EQ(saved[OPT_CLASSICS], 4);
}

// A write that fails half-way leaves the old file and nothing beside it, and
// says so.
TEST_F(Options, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    writefile(validrecord());
    loadoptions();
    const Record before = readfile();
    live()[OPT_MUSICVOLUME] = 12;
    os::failwriteafter(40);
    EXPECT_EQ(saveoptions(), 0);
    EXPECT_EQ(readfile(), before);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(user))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"options.sav"});
    // The fault was one write: the next save goes through.
    EXPECT_EQ(saveoptions(), 1);
    EXPECT_EQ(readfile()[OPT_MUSICVOLUME], 12);
}

TEST_F(Options, StrictnessModeOneDrawsAFreshValueEachApply)
{
    setdefaultoptions(1);
    live()[OPT_STRICTMODE] = 0;
    live()[OPT_STRICTNESS] = 5;
    applymatchoptions();
    EXPECT_EQ(getmatchoptionvalues().strictness, 5);
    live()[OPT_STRICTMODE] = 1;
    std::set<int> seen;
    for (int i = 0; i < 200; i++) {
        applymatchoptions();
        const int v = getmatchoptionvalues().strictness;
        ASSERT_GE(v, 50);
        ASSERT_LE(v, 80);
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 10u);
}

TEST_F(Options, TheMatchGroupBecomesTheMatchsSettings)
{
    setdefaultoptions(1);
    live()[OPT_DIFFICULTY] = 2;
    live()[OPT_OFFSIDE] = 1;     // off: its bit clear
    live()[OPT_ADAPTIVE] = 0;    // on: its bit set
    live()[OPT_SUBS] = 2;
    live()[OPT_SPEED] = 2;
    applymatchoptions();
    const MatchOptionValues& m = getmatchoptionvalues();
    EXPECT_EQ(m.difficulty, 2u);
    EXPECT_EQ(m.optionbits & 0x27, 0x25u);
    EXPECT_EQ(m.sublimit, 999u);
    EXPECT_EQ(m.speed, 2);
    // A speed beyond 3 leaves the match's as it was.
    live()[OPT_SPEED] = 4;
    applymatchoptions();
    EXPECT_EQ(getmatchoptionvalues().speed, 2);
}

TEST_F(Options, TheMatchDayComesFromTheGameGroup)
{
    setdefaultoptions(1);
    live()[OPT_HALFLENGTH] = 6;
    live()[OPT_WEATHER] = 0;
    live()[OPT_LIGHTING] = 2;
    live()[OPT_VENUE] = 3;
    applymatchday();
    EXPECT_EQ(getmatchday().halflength, 45);
    EXPECT_EQ(halflength, 45);
    EXPECT_EQ(getmatchday().weather, 1);   // option 0 is the match's weather 1
    EXPECT_EQ(getmatchday().lighting, 2);
    EXPECT_EQ(getmatchdayvalue(), 11);
    // Venue -1: six a side, by day.
    live()[OPT_VENUE] = 0xFF;
    applymatchday();
    EXPECT_EQ(getmatchdayvalue(), 6);
    EXPECT_EQ(getmatchday().fullteam, 0);
    EXPECT_EQ(getmatchday().lighting, 0);
}

// Muting and unmuting turns both switches on, even ones that were off.
TEST_F(Options, UnmutingTurnsCommentaryAndEffectsOn)
{
    setdefaultoptions(1);
    live()[OPT_COMMENTARYOFF] = 1;
    live()[OPT_EFFECTSOFF] = 1;
    live()[OPT_COMMENTARYVOLUME] = 40;
    togglematchsound();
    EXPECT_EQ(ismatchsoundmuted(), 1);
    EXPECT_EQ(audgetvolume(3), 1);   // silent (a voice never starts at 0)
    togglematchsound();
    EXPECT_EQ(ismatchsoundmuted(), 0);
    EXPECT_EQ(live()[OPT_COMMENTARYOFF], 0);
    EXPECT_EQ(live()[OPT_EFFECTSOFF], 0);
    EXPECT_EQ(audgetvolume(3), 40 * 127 / 100);
}

TEST_F(Options, TheMuteKeyDoesNothingUnderAPauseMenu)
{
    setdefaultoptions(1);
    pausematchaudio();
    togglematchsound();
    EXPECT_EQ(ismatchsoundmuted(), 0);
    EXPECT_EQ(live()[OPT_COMMENTARYOFF], 0);
    resumematchaudio();
    EXPECT_EQ(ispausemenuaudio(), 0);
    togglematchsound();
    EXPECT_EQ(ismatchsoundmuted(), 1);
}

// A client takes the server's rules, venue, half length, weather,
// controllers and progress, keeps its own volumes, language and display
// settings, and gets its own progress back after the link.
TEST_F(Options, ALinkClientTakesTheServersRulesAndKeepsItsOwnSound)
{
    setdefaultoptions(1);
    live()[OPT_LANGUAGE] = 2;
    live()[OPT_MUSICVOLUME] = 11;
    live()[OPT_CLOCK] = 1;
    live()[OPT_CHEATSUNLOCKED] = 1;
    live()[OPT_CLASSICS] = 1;
    const Record own(live(), live() + 96);
    Record server = own;
    for (int i = 8; i < 96; i++)
        server[size_t(i)] = uint8_t(own[size_t(i)] ^ 1);
    server[OPT_LANGUAGE] = 3;
    server[OPT_SUBS] = 2;
    server[OPT_VIEWSIZE] = 9;
    server[OPT_CLASSICS] = 6;

    keepprogressbytes();
    Record bad = server;
    bad[1] = 'X';
    EXPECT_EQ(takeserveroptions(bad.data(), 96), 0);
    EXPECT_EQ(Record(live(), live() + 96), own);
    ASSERT_EQ(takeserveroptions(server.data(), 96), 1);
    const std::set<int> taken = {OPT_LIGHTING, OPT_VENUE, OPT_HALFLENGTH, OPT_REPLAY, OPT_WORD2, OPT_WEATHER};
    for (int i = 8; i < 96; i++) {
        const bool fromserver = (i >= 8 && i <= 19) || taken.count(i) || i >= 45;
        EXPECT_EQ(live()[i], fromserver ? server[size_t(i)] : own[size_t(i)]) << "byte " << i;
    }
    restoreprogressbytes();
    EXPECT_EQ(live()[OPT_CHEATSUNLOCKED], 1);
    EXPECT_EQ(live()[OPT_CLASSICS], 1);
}

}  // namespace optionstest
