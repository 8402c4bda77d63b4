/*
 * Checks the control layer above the recorder: when match events make an action replay due, how a
 * replay starts, steps and ends, and how saved replays are listed, loaded and refused. The first
 * fixture records numbered frames, so the ball's x tells which frame is shown. The second adds a
 * temporary install folder, into which tests put an index and replay files before the index is
 * read and a slot is loaded. Mode, marks, loaded replay, options and match state are global, so
 * the fixtures put back or release what they change, in an order that stops a replay before its
 * ring is closed.
 */
#include "present/replayctl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db/database.h"
#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/io/files.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/replayfile.h"
#include "rig.h"
#include "shell/gamerandom.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "present/shellcalls.h"
#include "scenetest.h"

namespace {

// Passed to the hook below through a global, as the hook has no other argument than the frame to
// fill.
ReplayFrame ctlnextframe;
void ctlcapturenext(ReplayFrame* frame)
{
    std::memcpy(frame, &ctlnextframe, sizeof ctlnextframe);
}

// The ball's x serves as the frame's number; the other fields stay zero.
ReplayFrame ctlframeof(int16_t ballx)
{
    ReplayFrame f{};
    f.ball[0] = ballx;
    return f;
}

// Needs a shown frame: the pointer is used unchecked, so call it after something was recorded or
// started.
int16_t shownball()
{
    return rplgetshownframe()->ball[0];
}

// Saves the auto-replay option and the game type, which outlive a test, and sets both to 0. With
// these values event 2 followed by event 42 makes a replay due, so a test need change only the
// value it is about.
struct ReplayControlTest : ::testing::Test {
    uint8_t savedoption = 0;
    int32_t savedtype = 0;
    void SetUp() override
    {
        rig::startlibrary();
        rplclose();
        rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
        rplsetcapture(ctlcapturenext);
        resetreplaymarks();
        savedoption = scenetest::liveoptions()[OPTIONBYTE_AUTOREPLAY];
        savedtype = matchstate.gametype;
        scenetest::liveoptions()[OPTIONBYTE_AUTOREPLAY] = 0;
        matchstate.gametype = 0;
    }
    void TearDown() override
    {
        // The replay may still be reading the ring, so it is stopped and its marks are dropped
        // before rplclose.
        stopreplay();
        resetreplaymarks();
        rplsetcapture(nullptr);
        rplclose();
        scenetest::liveoptions()[OPTIONBYTE_AUTOREPLAY] = savedoption;
        matchstate.gametype = savedtype;
    }
    // Numbers its frames from 0 on every call. Calling it with 6 and then 4 leaves the ball values
    // 0 to 5 followed by 0 to 3.
    void record(int count)
    {
        for (int16_t i = 0; i < count; i++) {
            ctlnextframe = ctlframeof(i);
            rplrecordframe();
        }
    }
};

// With option 2 each reaction draws from the game's generator, and an odd
// draw skips it: a highlight is shown only when the mark and the highlight drew even.
TEST_F(ReplayControlTest, OptionTwoSkipsTheOddDraws)
{
    scenetest::liveoptions()[OPTIONBYTE_AUTOREPLAY] = 2;
    // The generator is seeded twice alike: first to note the 80 draws, then to let the event
    // reactions meet the same ones.
    seedgamerandom(21);
    std::vector<int> draws;
    for (int i = 0; i < 80; i++)
        draws.push_back(gamerandom());
    seedgamerandom(21);
    bool marked = false;
    int due = 0;
    // A round uses two draws, one for event 2 and one for event 42. This holds only if event 42
    // draws even when there is no mark; otherwise the later rounds would be out of step with the
    // list.
    for (size_t i = 0; i < draws.size(); i += 2) {
        setreplaymode(REPLAYMODE_LIVE);
        onreplayevent(2);
        onreplayevent(42);
        // A mark outlives a highlight that was skipped. Draws of even, odd, then odd, even show
        // nothing in the first round and a replay in the second, on the mark made in the first.
        marked = marked || (draws[i] & 1) == 0;
        const bool want = marked && (draws[i + 1] & 1) == 0;
        marked = marked && !want;
        EXPECT_EQ(getreplaymode() == REPLAYMODE_ACTIONDUE, want) << i;
        due += want ? 1 : 0;
    }
    // Of the 40 rounds some must show a replay and some must not, or the comparison above would
    // prove little.
    EXPECT_GT(due, 3);
    EXPECT_LT(due, 30);
}

// The events of a case run in order with one reason in play against a replay. The check at the
// end, with the same events and no such reason, shows that the cases could otherwise have led to
// one.
TEST_F(ReplayControlTest, NoReplayWhereNoneIsDue)
{
    const struct {
        const char* what;
        uint8_t option;
        int32_t gametype;
        std::vector<int> events;
    } cases[] = {
        {"option 1", 1, 0, {2, 42}},
        {"practice", 0, GAMETYPE_PRACTICE, {2, 42}},
        {"no mark", 0, 0, {42}},
        {"mark cleared by 1", 0, 0, {2, 1, 42}},
        {"mark cleared by 9", 0, 0, {2, 9, 42}},
        {"the mark is used once", 0, 0, {2, 42, 42}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scenetest::liveoptions()[OPTIONBYTE_AUTOREPLAY] = c.option;
        matchstate.gametype = c.gametype;
        resetreplaymarks();
        for (size_t i = 0; i < c.events.size(); i++) {
            // The mode is set back just before the last event, so the result is that event's doing
            // alone. In the case with two highlights the first one does make a replay due.
            if (i + 1 == c.events.size())
                setreplaymode(REPLAYMODE_LIVE);
            onreplayevent(c.events[i]);
        }
        EXPECT_EQ(getreplaymode(), REPLAYMODE_LIVE);
    }
    scenetest::liveoptions()[OPTIONBYTE_AUTOREPLAY] = 0;
    matchstate.gametype = 0;
    onreplayevent(2);
    onreplayevent(42);
    EXPECT_EQ(getreplaymode(), REPLAYMODE_ACTIONDUE);
}

// The action replay shows the frames recorded since the mark, the viewer the whole recording.
TEST_F(ReplayControlTest, StartRewindsToTheFirstFrameShown)
{
    record(6);
    onreplayevent(2);   // marked 6 frames after the recorder's mark
    record(4);
    onreplayevent(42);
    startreplay();
    EXPECT_EQ(rplisplaying(), 1);
    EXPECT_EQ(shownball(), 3);     // the last 6 of 10 frames: 4..9 shown from position 0
    stopreplay();
    EXPECT_EQ(getreplaystate(), 2);
    // In live mode the same ring is played from its very first frame, without regard to the mark.
    setreplaymode(REPLAYMODE_LIVE);
    startreplay();
    EXPECT_EQ(shownball(), 0);
}

// Two slow steps make one frame: four forward lead from 0 to 2, and two back lead to 1. The
// percentage is position over length, 2 of 10 frames giving 20.
TEST_F(ReplayControlTest, SlowPlayMovesEverySecondStep)
{
    record(10);
    startreplay();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(stepreplay(REPLAY_SLOWFORWARD), 0);
    EXPECT_EQ(shownball(), 2);
    EXPECT_EQ(getreplaypercent(), 20);
    for (int i = 0; i < 2; i++)
        stepreplay(REPLAY_SLOWBACK);
    EXPECT_EQ(shownball(), 1);
    EXPECT_EQ(getreplaystate(), 0);
}

TEST_F(ReplayControlTest, StepPastTheEndStopsThePlayAtTheLength)
{
    record(5);
    startreplay();
    setreplayrunning(3);
    EXPECT_EQ(getreplayrunning(), 3);
    // From 0 to 3, still inside the 5 frames. The next step of 3 would reach 6 and is cut off at
    // the end.
    EXPECT_EQ(stepreplay(3), 0);
    EXPECT_EQ(getreplayrunning(), 3);
    EXPECT_NE(stepreplay(3), 0);
    // The position is held at the length, 5 of 5, while the picture stays on the last frame,
    // number 4. Reaching the end also clears the running speed and sets state 1.
    EXPECT_EQ(getreplaypercent(), 100);
    EXPECT_EQ(getreplayrunning(), 0);
    EXPECT_EQ(getreplaystate(), 1);
    EXPECT_EQ(shownball(), 4);
    // And back past the start.
    setreplayrunning(-3);
    EXPECT_EQ(getreplayrunning(), -3);
    // From position 5 this leads to 1; the second step would fall below 0 and is held there.
    stepreplay(-4);
    EXPECT_NE(stepreplay(-4), 0);
    EXPECT_EQ(getreplaypercent(), 0);
    EXPECT_EQ(shownball(), 0);
    EXPECT_EQ(getreplayrunning(), 0);
    // Not active: nothing.
    stopreplay();
    // The 0 here means that nothing was done, the same answer as for a step that did not reach an
    // end.
    EXPECT_EQ(stepreplay(1), 0);
}

// ---- saved replays ---------------------------------------------------------------------------

std::vector<uint8_t> samplefile()
{
    // A well-formed file of 30 frames in which the ball's x grows by 6 a frame. Tests damage their
    // own copy.
    std::vector<uint8_t> file(REPLAYFILE_SIZE);
    rplsamplefile(file.data(), 30);
    return file;
}

// Points into the vector's own bytes, so writes change the file image. The pointer is invalid once
// the vector is resized.
MatchRenderSetup* setupof(std::vector<uint8_t>& file)
{
    return reinterpret_cast<MatchRenderSetup*>(file.data() + REPLAYFILE_SETUP);
}

// Builds an index image with one entry per name, in slot order. The name starts at byte 5, behind
// a four-byte link word and the slot number. No terminator is added, so a name as long as its
// field or longer fills it to the last byte.
std::vector<uint8_t> indexof(const std::vector<std::string>& names)
{
    std::vector<uint8_t> index(REPLAYINDEX_SIZE, 0);
    for (size_t i = 0; i < names.size(); i++)
        std::memcpy(index.data() + i * REPLAYINDEX_ENTRY + 5, names[i].data(),
                    std::min<size_t>(names[i].size(), REPLAYNAME_SIZE));
    return index;
}

struct SavedReplays : ReplayControlTest {
    TempDir root;
    std::string inst;
    void SetUp() override
    {
        // The base set-up starts the library first. The install and disc folders are set before
        // the file table and the paths are initialised.
        ReplayControlTest::SetUp();
        inst = root.dir("Install");
        os::setinstalldir(inst);
        os::setcddir('E', root.dir("Disc"));
        libreporterrors = 0;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
    }
    void TearDown() override
    {
        // The index is released while the library and the file table are still up; the base
        // clean-up and shutfiletable follow.
        freereplayindex();
        ReplayControlTest::TearDown();
        shutfiletable();
        os::setcddir('E', "");
        os::setinstalldir("");
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        root.put("Install/user/" + name, std::string(bytes.begin(), bytes.end()));
    }
    // Turns all six lines into strings, which requires listreplays to fill the unused ones with
    // empty text and not with null.
    std::vector<std::string> listed()
    {
        const char* lines[6];
        listreplays(lines, 6);
        return std::vector<std::string>(lines, lines + 6);
    }
};

// Slot 0 and slot 4 have a name and a file. Slot 1 lacks the file, slot 2 the name, and slot 3 is
// left out for its 20 letters although its file exists.
TEST_F(SavedReplays, IndexListsOnlyNamedEntriesWhoseFileExists)
{
    put("rplyindx.dat", indexof({"Cup final", "Gone", "", std::string(20, 'x'), "Late winner"}));
    put("rply0000.dat", samplefile());
    put("rply0003.dat", samplefile());
    put("rply0004.dat", samplefile());
    readreplayindex();
    ASSERT_NE(getreplayindex(), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Cup final", "Late winner", "", "", "", ""}));
    // Queue 1 holds the used entries and queue 0 the free ones, together 100 slots.
    EXPECT_EQ(qlength(getreplayqueue(1)), 2u);
    EXPECT_EQ(qlength(getreplayqueue(0)), 98u);
    // Slot numbers are the entries' positions.
    EXPECT_EQ(getreplayindex()[4 * REPLAYINDEX_ENTRY + 4], 4);
    // Loading by position in the used list.
    ASSERT_EQ(loadreplayslot(1), 1);
    // Position 1 of the used list is slot 4, so the number passed for loading is not the one in
    // the file name.
    EXPECT_STREQ(getloadedreplayname(), "Late winner");
    EXPECT_EQ(getmatchrendersetup()->restored, 1);
    // The list has no third entry. The failed load also lets go of the replay loaded before it.
    EXPECT_EQ(loadreplayslot(2), 0);
    EXPECT_EQ(getloadedreplay(), nullptr);
}

TEST_F(SavedReplays, IndexOfAnotherSizeIsReplacedByAnEmptyOne)
{
    std::vector<uint8_t> index = indexof({"Cup final"});
    // One byte short is enough for the index to be thrown away whole, even though the entry and
    // its file are good.
    index.pop_back();
    put("rplyindx.dat", index);
    put("rply0000.dat", samplefile());
    readreplayindex();
    ASSERT_NE(getreplayindex(), nullptr);
    EXPECT_EQ(qlength(getreplayqueue(1)), 0u);
    EXPECT_EQ(std::string(getmemname(getreplayindex())), "replayfile");
    // No index file at all: the same.
    freereplayindex();
    // Removes the file through the host path, then expects all 100 slots to be free.
    std::remove((inst + "/user/rplyindx.dat").c_str());
    readreplayindex();
    EXPECT_EQ(qlength(getreplayqueue(0)), 100u);
}

TEST_F(SavedReplays, IndexIsWrittenWithItsLinkWordsCleared)
{
    put("rplyindx.dat", indexof({"Cup final"}));
    put("rply0000.dat", samplefile());
    readreplayindex();
    ASSERT_EQ(writereplayindex(), 1);
    const std::string written = readhostfile(inst + "/user/rplyindx.dat");
    ASSERT_EQ(written.size(), size_t(REPLAYINDEX_SIZE));
    // In memory the entries hang in the two queues by these words, which would mean nothing in a
    // later run, so they go to disk as zero.
    EXPECT_EQ(readle32(written.data()), 0u);
    EXPECT_EQ(written.substr(5, 10), "Cup final" + std::string(1, '\0'));
}

TEST_F(SavedReplays, LoadedReplayPlaysInTheViewerAndMovesAtTheMatchStart)
{
    put("rplyindx.dat", indexof({"Cup final"}));
    put("rply0000.dat", samplefile());
    readreplayindex();
    ASSERT_EQ(loadreplayslot(0), 1);
    // Kept for its address only. After keeploadedreplay the replay lies in another block, and the
    // old pointer is compared but not read.
    const void* first = getloadedreplay();
    keeploadedreplay();
    ASSERT_NE(getloadedreplay(), nullptr);
    EXPECT_NE(getloadedreplay(), first);
    EXPECT_EQ(std::string(getmemname(getloadedreplay())), "replay");
    setreplaymode(REPLAYMODE_SAVEDVIEW);
    startreplay();
    EXPECT_EQ(rplisplaying(), 1);
    EXPECT_EQ(shownball(), 0);   // the sample's first frame
    int ends = 0, steps = 0;
    // The limit of 100 keeps a replay that fails to report its end from looping for good.
    while (!ends && steps < 100) {
        ends = stepreplay(1);
        steps++;
    }
    // 30 frames take 29 steps from the first to the last, and the last step reports the end. The
    // ball is then at 29 x 6 = 174.
    EXPECT_EQ(steps, 29);
    EXPECT_EQ(shownball(), 29 * 6);
    // Dropping the marks also releases the loaded replay.
    resetreplaymarks();
    EXPECT_EQ(getloadedreplay(), nullptr);
}

// Every fault of a saved file refuses it whole: nothing loaded, result 0.
TEST_F(SavedReplays, DamagedFilesAreRefusedWhole)
{
    // A case changes a fresh sample, mostly in one place, so the refusal can be put down to it. A
    // file starts with the four-byte frame count, followed by the newest frame, which is why frame
    // offsets are written as 4 + n. The packed frames begin at REPLAY_BODYHEAD, each led by its
    // length as a big-endian 16-bit number; 72 is one below the shortest possible.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"truncated", [](std::vector<uint8_t>& f) { f.resize(REPLAYFILE_MINSIZE - 1); }},
        {"negative count", [](std::vector<uint8_t>& f) { writele32(f.data(), 0xFFFFFFFFu); }},
        {"over-long count", [](std::vector<uint8_t>& f) { writele32(f.data(), 900); }},
        {"count past the frames", [](std::vector<uint8_t>& f) { writele32(f.data(), 200); }},
        {"bad packed length", [](std::vector<uint8_t>& f) { writebe16(f.data() + REPLAY_BODYHEAD, 72); }},
        {"length disagrees with its codes",
         [](std::vector<uint8_t>& f) { writebe16(f.data() + REPLAY_BODYHEAD, readbe16(f.data() + REPLAY_BODYHEAD) + 1); }},
        {"12 in the newest frame", [](std::vector<uint8_t>& f) { f[4 + 562] = 12; }},
        {"ball row outside its table", [](std::vector<uint8_t>& f) { f[4 + 558] = 4; }},
        {"12 players", [](std::vector<uint8_t>& f) { setupof(f)->teams[1].onpitch = 12; }},
        {"12 starting", [](std::vector<uint8_t>& f) { setupof(f)->teams[0].startingplayers = 12; }},
        {"venue 14", [](std::vector<uint8_t>& f) { setupof(f)->venue = 14; }},
        {"lighting 4", [](std::vector<uint8_t>& f) { setupof(f)->lighting = 4; }},
        {"weather 5", [](std::vector<uint8_t>& f) { setupof(f)->venuethird = 5; }},
        {"unterminated title", [](std::vector<uint8_t>& f) { std::memset(setupof(f)->title, 'a', RENDER_TITLE_SIZE); }},
        {"pitch measure 0", [](std::vector<uint8_t>& f) { setupof(f)->goalmouthwidth = 0; }},
        {"goal mouth 470", [](std::vector<uint8_t>& f) { setupof(f)->goalmouthwidth = 470; }},
        {"penalty area 1040 deep", [](std::vector<uint8_t>& f) { setupof(f)->penaltydepth = 1040; }},
        {"no pitch of 4160 by 6400",
         [](std::vector<uint8_t>& f) {
             setupof(f)->pitchwidth = 4160;
             setupof(f)->pitchlength = 6400;
         }},
        {"widths of two pitches", [](std::vector<uint8_t>& f) { setupof(f)->pitchwidth = 4080; }},
        {"hair 14",
         [](std::vector<uint8_t>& f) { setupof(f)->teams[0].players[3].info[offsetof(PlayerInfo, attr3)] = 14; }},
        {"face 9", [](std::vector<uint8_t>& f) { setupof(f)->teams[1].players[10].info[offsetof(PlayerInfo, attr5)] = 9; }},
        {"kit colour 23",
         [](std::vector<uint8_t>& f) { setupof(f)->teams[0].team[offsetof(TeamInfo, away) + 6] = 23; }},
        {"kit style 33", [](std::vector<uint8_t>& f) { setupof(f)->teams[1].team[offsetof(TeamInfo, home)] = 33; }},
    };
    put("rplyindx.dat", indexof({"Cup final"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = samplefile();
        c.damage(file);
        put("rply0000.dat", file);
        // The old index is released before the next is read. The damaged file exists and is named,
        // so it is listed, and the refusal has to come from the load.
        freereplayindex();
        readreplayindex();
        EXPECT_EQ(loadreplayslot(0), 0);
        EXPECT_EQ(getloadedreplay(), nullptr);
        const char* reason = nullptr;
        // The same bytes go straight to the checker, which must answer with a negative number and
        // give a reason.
        EXPECT_LT(rplcheckfile(file.data(), file.size(), nullptr, &reason), 0);
        EXPECT_NE(reason, nullptr);
    }
    // The undamaged file loads, and the unused bytes after the set-up may be missing.
    std::vector<uint8_t> file = samplefile();
    file.resize(REPLAYFILE_MINSIZE);
    // The index is not read again: slot 0 is still listed from the last round, and loading reads
    // the file anew.
    put("rply0000.dat", file);
    EXPECT_EQ(loadreplayslot(0), 1);
}

// A rebuilt older frame is checked too: a team count of 12 hidden in a difference.
TEST_F(SavedReplays, EveryRebuiltFrameIsChecked)
{
    std::vector<uint8_t> file(REPLAYFILE_SIZE);
    // Two frames: the newest stored whole and one packed difference, which the test replaces.
    rplsamplefile(file.data(), 2);
    ReplayFrame newest, older;
    std::memcpy(&newest, file.data() + 4, sizeof newest);
    older = newest;
    // 12 in the lower four bits and 11 in the next four. The newest frame keeps its good counts,
    // so the fault appears only once the difference is undone.
    older.counts = 12 | 11 << 4;
    // Packs the step from older to newest; playing it backwards from the newest frame gives older.
    const int32_t length = rplpackdelta(file.data() + REPLAY_BODYHEAD, &newest, &older);
    ASSERT_GT(length, 0);
    const char* reason = nullptr;
    EXPECT_LT(rplcheckfile(file.data(), file.size(), nullptr, &reason), 0);
    // Now both frames are alike and the difference is empty. The check returns 1, the number of
    // packed frames.
    older.counts = newest.counts;
    rplpackdelta(file.data() + REPLAY_BODYHEAD, &newest, &older);
    EXPECT_EQ(rplcheckfile(file.data(), file.size(), nullptr, &reason), 1);
}

TEST_F(SavedReplays, RecordsNamingUnregisteredMotionsAreRefused)
{
    std::vector<uint8_t> file = samplefile();
    auto* newest = reinterpret_cast<ReplayFrame*>(file.data() + 4);
    // Changes the newest frame inside the file image. Older frames are rebuilt from it by
    // differences, so the change carries over to them.
    newest->motion[3].w[1] = 1u << 14;          // kind 1
    newest->motion[3].w[0] = 40u << 8 | 32 << 1;  // motion 40
    const char* reason = nullptr;
    // The callback says which motions exist. With motions 0 to 39 number 40 is refused; with 0 to
    // 40 the same bytes pass.
    EXPECT_LT(rplcheckfile(file.data(), file.size(), [](int32_t i) { return i < 40 ? 1 : 0; }, &reason), 0);
    EXPECT_GE(rplcheckfile(file.data(), file.size(), [](int32_t i) { return i < 41 ? 1 : 0; }, &reason), 0);
}

#ifdef VAROVM_REPLAYTOOL
// Returns what the tool printed to standard output, or an empty string if it could not be started.
// The exit status is dropped, so tests judge by the text.
std::string run(const std::string& args)
{
    const std::string command = std::string(VAROVM_REPLAYTOOL) + " " + args;
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    pclose(p);
    return out;
}

TEST_F(SavedReplays, ToolChecksWhatItsSampleWrites)
{
    const std::string path = root.dir("Tool") + "/sample.dat";
    run("sample " + path);
    EXPECT_EQ(run("check " + path), "frames 40\n");
    const std::string dump = run("dump " + path);
    // rfind with position 0 matches at the start only, so this tests a prefix.
    EXPECT_EQ(dump.rfind("frames 40\ntitle \"Sample replay\"", 0), 0u) << dump.substr(0, 200);
    // Frames count from 0, so the last of 40 is 39, with the ball at 39 x 6 = 234.
    EXPECT_NE(dump.find("frame 39: ball 234 "), std::string::npos);
    std::string bytes = readhostfile(path);
    bytes.resize(1000);
    root.put("Tool/short.dat", bytes);
    EXPECT_EQ(run("check " + root.dir("Tool") + "/short.dat"), "refused: shorter than 68080 bytes\n");
}
#endif

}  // namespace
