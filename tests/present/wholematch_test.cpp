// Whole matches through playmatch over the install tree's data set, in
// software on the memory display with no input: the parts end by the
// engine's own end events (the in-match screens' stand-in turns each into
// the leave flag), and the stops a player would choose come through the
// stand-in's menu state, as the in-match menu would bring them.
#include "present/playmatch.h"

#include <gtest/gtest.h>

#if defined(VAROVM_GAME_DIR)
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demoharness.h"
#include "headlessfriendly.h"
#include "lib/core/memory.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "match/igstops.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/screens.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/screencodes.h"
#include "fe/objects/label.h"
#include "fe/objects/textpane.h"
#include "os/tempdir.h"
#include "os/window.h"
#include "present/fileslots.h"
#include "present/matchframe.h"
#include "present/matchtrace.h"
#include "present/replayctl.h"
#include "present/replayfile.h"
#include "rig.h"

namespace {

// Steps due a displayed frame: 100 ticks make 30 steps, so a minute of
// play is 60 frames.
constexpr int TICKSPERFRAME = 100;

// The reserved blocks of every memory class, by name: what a match must
// leave as it found it. Two blocks are made at their first use and kept on
// purpose: the text's drawing block and the in-match menus' font archive,
// loaded once for the matches played outside a stay in the front end.
std::map<std::string, int> reservedblocks()
{
    std::map<std::string, int> names;
    const std::string kept[] = {"fontdraw", "C:\\fe\\pack\\igfonts.big"};
    for (int c = 0; c < MEM_CLASSES; c++) {
        const MemClass* mc = getmemclass(c);
        if (!mc || (c == 1 && mc == getmemclass(0)))
            continue;
        for (const MemBlockHeader* b = mc->first; b; b = b->next)
            if (b->tag == MEM_TAGRESERVED && !(b->flags & MEM_GUARD)) {
                const std::string name = getmemname(b + 1) ? getmemname(b + 1) : "?";
                if (std::find(std::begin(kept), std::end(kept), name) == std::end(kept))
                    names[name]++;
            }
    }
    return names;
}

// What the frames of a match saw.
struct Seen {
    std::vector<uint32_t> periods;   // the period number each time it changed
    uint32_t lastelapsed = 0;        // seconds into the period at the last frame
    int frames = 0;
    // A menu opened at this frame (0: none) and chose `stop` the frame after.
    int menuat = 0;
    void (*stop)() = nullptr;
    int heldframes = 0;              // frames drawn with the menu's frame held
};

void watchframe(void* data)
{
    Seen& s = *static_cast<Seen*>(data);
    s.frames++;
    if (s.periods.empty() || s.periods.back() != matchstate.periodnumber || matchstate.elapsed < s.lastelapsed)
        s.periods.push_back(matchstate.periodnumber);
    s.lastelapsed = matchstate.elapsed;
    if (!s.menuat)
        return;
    if (s.frames == s.menuat) {
        // The in-match menu opens: play stops and the frame is held.
        igsetmenustate(1);
    } else if (s.frames == s.menuat + 2) {
        s.heldframes = getframehold(nullptr) ? 1 : 0;
        igsetmenustate(0);
        s.menuat = 0;
        s.stop();
    }
}

class WholeMatch : public DemoHarness {
protected:
    Seen seen;

    void SetUp() override { start(VAROVM_GAME_DIR); }
    void start(const std::string& dir)
    {
        openharness(dir);
        if (IsSkipped() || HasFatalFailure())
            return;
        run.ticksperframe = TICKSPERFRAME;
        run.eachframe = watchframe;
        run.data = &seen;
        igsetmenustate(0);
    }
    void TearDown() override
    {
        igsetmenustate(0);
        closeharness();
    }
};

TEST_F(WholeMatch, AFriendlyPlaysItsTwoHalvesToTheirEnd)
{
    // The in-match menus enter the front end, whose text panes make their
    // windows once for the whole run: made before, they are no block of the
    // match's.
    registertextpane();
    // The front end's text ramps go with the match's menus when it ends:
    // ramps an earlier screen left are none of the match's.
    freefontpalettes();
    const auto before = reservedblocks();
    const uint32_t scenes = getmatchframestate().scenes;
    EXPECT_EQ(headlessfriendly::playonscreen(run, 1), 0);
    EXPECT_FALSE(run.boundreached) << "the friendly never ended";
    // With no menu every frame draws its scene (and the last of each part
    // is shown once more).
    EXPECT_GE(getmatchframestate().scenes - scenes, uint32_t(seen.frames));
    EXPECT_EQ(seen.periods, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(getmatchpartindex(), 2);
    EXPECT_EQ(getmatchpacer().stopstate, STOPSTATE_MATCHOVER);
    // Both halves ran their minute of play (the shortest half that makes
    // a match of two parts).
    EXPECT_EQ(matchstate.elapsedbefore, 60u);
    EXPECT_GE(matchstate.elapsed, 60u);
    EXPECT_EQ(getplaymatchseed(), headlessfriendly::currentmatchseed());
    // Everything the match loaded is gone again.
    for (int slot = 0; slot < FILESLOT_COUNT; slot++)
        EXPECT_EQ(getfileslot(slot)->loaded, 0) << slot;
    EXPECT_EQ(reservedblocks(), before);
}

TEST_F(WholeMatch, ARestartFromTheMenuPlaysTheMatchAgainWithTheNextSeed)
{
    seen.menuat = 20;
    seen.stop = restartmatch;
    EXPECT_EQ(headlessfriendly::playonscreen(run, 1), 0);
    EXPECT_FALSE(run.boundreached);
    EXPECT_EQ(seen.heldframes, 1);
    EXPECT_EQ(getplaymatchseed(), headlessfriendly::currentmatchseed() + 12);
    // The first half began again from its kick-off, then both halves ran.
    EXPECT_EQ(seen.periods, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(getmatchpartindex(), 2);
    EXPECT_EQ(matchstate.elapsedbefore, 60u);
}

TEST_F(WholeMatch, ADemoPlaysOnePart)
{
    EXPECT_EQ(headlessfriendly::playonscreen(run, 1, GAMETYPE_DEMO), 0);
    EXPECT_FALSE(run.boundreached);
    EXPECT_EQ(seen.periods, (std::vector<uint32_t>{0}));
    EXPECT_EQ(getmatchpartindex(), 1);
    EXPECT_EQ(getmatchpacer().stopstate, STOPSTATE_PARTOVER);
    EXPECT_GE(matchstate.elapsed, 60u);
}

TEST_F(WholeMatch, QuittingFromTheMenuAnswersOne)
{
    seen.menuat = 10;
    seen.stop = quitmatch;
    EXPECT_EQ(headlessfriendly::playonscreen(run, 1), 1);
    EXPECT_EQ(seen.heldframes, 1);
    EXPECT_EQ(seen.periods, (std::vector<uint32_t>{0}));
    EXPECT_LT(matchstate.elapsed, 60u);
}

// A friendly with the in-match screens, paused by the test at the frames
// given and answered with Escape at every stop: the screens that came up.
struct StopsSeen {
    std::vector<int> pauseat;
    std::vector<std::string> tops;
    int frames = 0;
    std::string lasttop;
};

void answerstopsseen(void* data)
{
    StopsSeen& s = *static_cast<StopsSeen*>(data);
    s.frames++;
    ScreenRecord* top = gettopscreen();
    if (iggetmenustate() >= IGMENU_HELD && top) {
        if (s.lasttop != top->name)
            s.tops.push_back(top->name);
        s.lasttop = top->name;
        uint8_t escape[4] = {1, 0, 0, 0};
        sendfemessage(top, 101, escape);
        return;
    }
    s.lasttop.clear();
    // What the pause key does: the pause menu asked for.
    if (iggetmenustate() == IGMENU_NONE && std::find(s.pauseat.begin(), s.pauseat.end(), s.frames) != s.pauseat.end()) {
        EXPECT_EQ(igopenmenu(1), 1);
    }
}

class StoppedFriendly : public WholeMatch {
protected:
    // Plays the friendly, the stops answered; its trace.
    std::string play(StopsSeen& stops)
    {
        std::FILE* file = std::tmpfile();
        EXPECT_NE(file, nullptr);
        if (!file)
            return "";
        setmatchtracefile(file);
        run.answerstops = false;
        run.eachframe = answerstopsseen;
        run.data = &stops;
        EXPECT_EQ(headlessfriendly::playonscreen(run, 1), 0);
        EXPECT_FALSE(run.boundreached) << "the friendly never ended";
        setmatchtracefile(nullptr);
        std::string trace;
        std::rewind(file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            trace.append(buffer, n);
        std::fclose(file);
        run = demomatch::Run{};
        run.ticksperframe = TICKSPERFRAME;
        return trace;
    }
};

// The statistics, then the pause menu, come by themselves at half and full
// time and the match waits for them; pausing three times in the first half
// changes no step of the match.
TEST_F(StoppedFriendly, PeriodStopsComeByThemselvesAndPausesChangeNoStep)
{
    StopsSeen plain;
    const std::string unpaused = play(plain);
    EXPECT_EQ(plain.tops, (std::vector<std::string>{"IGSTATS", "IGMENU", "IGSTATS", "IGMENU"}));
    EXPECT_EQ(getmatchpartindex(), 2);
    EXPECT_GE(getmatchtracesteps(), 3600u);

    StopsSeen paused;
    paused.pauseat = {8, 16, 24};
    const std::string pausedtrace = play(paused);
    EXPECT_EQ(paused.tops,
              (std::vector<std::string>{"IGMENU", "IGMENU", "IGMENU", "IGSTATS", "IGMENU", "IGSTATS", "IGMENU"}));
    ASSERT_FALSE(unpaused.empty());
    EXPECT_TRUE(unpaused == pausedtrace) << "the paused friendly's steps differ";
}

#ifdef VAROVM_REPLAYTOOL
// The friendly's pause menu, the first time it is up, saves the highlights
// as a player would from the save screen ("E2E", the first free entry) into
// `savedir`'s user folder.
std::string savedir;
void savehighlightsatpause(void* data)
{
    StopsSeen& s = *static_cast<StopsSeen*>(data);
    ScreenRecord* top = gettopscreen();
    if (!savedir.empty() && top && std::string(top->name) == "IGMENU") {
        os::setinstalldir(savedir);
        readreplayindex();
        igsavereplay(nullptr, "E2E", -1);
        freereplayindex();
        os::setinstalldir(VAROVM_GAME_DIR);
        savedir.clear();
        // Told it was saved; then play resumes.
        top = gettopscreen();
        s.tops.push_back(top ? top->name : "");
        LayoutObject* line = top ? findobjectnamed(top, "line") : nullptr;
        s.tops.push_back(std::to_string(line ? getlabeltextid(line) : -1));
        igclosemenu();
        return;
    }
    answerstopsseen(&s);
}

TEST_F(StoppedFriendly, HighlightsSavedFromThePlayedMatchPassTheReplayToolsCheck)
{
    TempDir saved;
    saved.put("Install/user/.kept");
    savedir = (saved.path / "Install").string();
    StopsSeen stops;
    stops.pauseat = {30};
    run.answerstops = false;
    run.eachframe = savehighlightsatpause;
    run.data = &stops;
    EXPECT_EQ(headlessfriendly::playonscreen(run, 1), 0);
    std::string tops;
    for (const std::string& t : stops.tops)
        tops += t + " ";
    EXPECT_FALSE(run.boundreached) << tops;
    EXPECT_TRUE(savedir.empty()) << "the pause menu never came";
    savedir.clear();
    // Saved from the pause menu and told so (text 317), then the periods' stops.
    EXPECT_EQ(stops.tops, (std::vector<std::string>{"IGMSG", "317", "IGSTATS", "IGMENU", "IGSTATS", "IGMENU"}));
    const std::string path = (saved.path / "Install/user/rply0000.dat").string();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(REPLAYFILE_SIZE));
    std::string said;
    if (FILE* p = popen((std::string(VAROVM_REPLAYTOOL) + " check " + path).c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            said += buffer;
        EXPECT_EQ(pclose(p), 0) << said;
    }
    EXPECT_EQ(said.rfind("frames ", 0), 0u) << said;
}
#endif

// The install tree with some of its files left out: every other entry a
// link to the real one, the directories on the way to a left-out file
// made anew (so that a test may put its own files there).
void linktree(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::vector<std::filesystem::path>& leftout)
{
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        const auto name = entry.path().filename();
        std::vector<std::filesystem::path> inner;
        bool out = false;
        for (const auto& path : leftout) {
            if (*path.begin() != name)
                continue;
            const auto rest = path.lexically_relative(name);
            if (rest.empty() || rest == ".")
                out = true;
            else
                inner.push_back(rest);
        }
        if (out)
            continue;
        if (inner.empty())
            std::filesystem::create_directory_symlink(entry.path(), to / name);
        else
            linktree(entry.path(), to / name, inner);
    }
}

std::string messageshown;
int keepmessage(const char* text, const char*, uint32_t)
{
    messageshown = text;
    return 1;
}

// A match over a tree that lacks what the match needs stops before its
// scene opens, with a message, and leaves every memory class as it found it.
class MatchDataMissing : public WholeMatch {
protected:
    TempDir root;
    std::filesystem::path game = root.path / "game";

    void SetUp() override {}   // each test opens its own tree
    void TearDown() override
    {
        os::setmessageboxhook(nullptr);
        freereplayindex();
        WholeMatch::TearDown();
    }
    void open(const std::vector<std::filesystem::path>& leftout)
    {
        linktree(VAROVM_GAME_DIR, game, leftout);
        start(game.string());
        messageshown.clear();
        os::setmessageboxhook(keepmessage);
    }
    // Plays the friendly, expecting it to stop before its first frame.
    void playexpectingstop(const std::string& message)
    {
        const auto before = reservedblocks();
        EXPECT_EQ(headlessfriendly::playonscreen(run, 1), 0);
        EXPECT_EQ(messageshown, message);
        EXPECT_EQ(run.frames, 0);
        for (int slot = 0; slot < FILESLOT_COUNT; slot++)
            EXPECT_EQ(getfileslot(slot)->loaded, 0) << slot;
        EXPECT_EQ(reservedblocks(), before);
    }
};

TEST_F(MatchDataMissing, AnAdvertisingBoardArchiveStopsTheMatch)
{
    open({"ingame/stadium/adboard.big"});
    playexpectingstop("match data missing: ingame\\stadium\\adboard.big");
}

TEST_F(MatchDataMissing, AFormationArchiveWithoutItsBlocksStopsTheMatch)
{
    open({"common/gen4tbls.viv"});
    root.put("game/common/gen4tbls.viv", "no blocks");
    playexpectingstop("common\\gen4tbls.viv lacks the formation block G98KO.FMT");
}

// A saved replay about to be shown is let go with the rest, and the replay
// mode is live again: the front end's next match is a match.
TEST_F(MatchDataMissing, ASavedReplayAboutToBeShownIsLetGo)
{
    open({"ingame/stadium/adboard.big", "user/rplyindx.dat", "user/rply0000.dat"});
    std::string index(REPLAYINDEX_SIZE, '\0');
    index.replace(5, 11, "Last minute");
    root.put("game/user/rplyindx.dat", index);
    std::string file(REPLAYFILE_SIZE, '\0');
    rplsamplefile(reinterpret_cast<uint8_t*>(file.data()), 30);
    root.put("game/user/rply0000.dat", file);
    readreplayindex();
    const auto before = reservedblocks();
    ASSERT_EQ(loadreplayslot(0), 1);
    setreplaymode(REPLAYMODE_SAVEDVIEW);
    EXPECT_EQ(headlessfriendly::playonscreen(run, 1), 0);
    EXPECT_EQ(messageshown, "match data missing: ingame\\stadium\\adboard.big");
    EXPECT_EQ(getloadedreplay(), nullptr);
    EXPECT_EQ(getreplaymode(), REPLAYMODE_LIVE);
    EXPECT_EQ(reservedblocks(), before);
}

}  // namespace
#endif
