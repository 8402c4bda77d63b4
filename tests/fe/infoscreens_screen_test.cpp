// The replay list, the information screen and the small menu, in process
// through the screen rig.
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/frontend.h"
#include "fe/objects/buttons.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/screencodes.h"
#include "link/linkplay.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/replayctl.h"
#include "present/rendersetup.h"
#include "present/replayfile.h"
#include "screenrig.h"
#include "shell/paths.h"

namespace {

#ifdef VAROVM_GAME_DIR

std::vector<int32_t> infobaseseen;
void infobaserecord(ScreenRecord*, int32_t code, void*)
{
    if (code != FEMSG_BUTTONCLICK)
        infobaseseen.push_back(code);
}

struct InfoScreen : screenrig::Rig {
    ScreenRecord* base = nullptr;
    decltype(ScreenRecord::message) basemessage = nullptr;
    void SetUp() override
    {
        Rig::SetUp();
        infobaseseen.clear();
    }
    void TearDown() override
    {
        if (base)
            base->message = basemessage;
        Rig::TearDown();
    }
    // The screen beneath the information screen records what it is told.
    void over(const char* screen)
    {
        if (std::strcmp(screen, "feflow06") != 0) {
            gotoscreen(screen);
            turns(2);
        }
        base = findscreen(screen);
        ASSERT_NE(base, nullptr);
        basemessage = base->message;
        base->message = infobaserecord;
    }
    int okhelp() const { return reinterpret_cast<const TextButtonObject*>(object("fe09"))->helptext; }
};

TEST_F(InfoScreen, ShowsItsLinesAndItsOkTellsTheScreenBeneath)
{
    over("feflow06");
    showinfo(60, 0, TEXT_REALLYQUIT);
    gotoscreen("feflow86");
    turns(2);
    ASSERT_EQ(top(), "feflow86");
    EXPECT_EQ(text("txt0"), "OK");
    EXPECT_EQ(text("txt1"), "");
    EXPECT_EQ(text("txt2"), "Quit the game?");
    EXPECT_TRUE(getinfomascot());
    EXPECT_EQ(okhelp(), 60);
    press("fe09");
    EXPECT_EQ(top(), "feflow06");
    EXPECT_EQ(infobaseseen, std::vector<int32_t>{FEMSG_CREDITSBACK});
    // Close-only: the next OK tells nobody, the one after again does.
    setinfocloseonly();
    gotoscreen("feflow86");
    turns(2);
    press("fe09");
    EXPECT_EQ(top(), "feflow06");
    EXPECT_EQ(infobaseseen.size(), 1u);
    gotoscreen("feflow86");
    turns(2);
    press("fe09");
    EXPECT_EQ(infobaseseen.size(), 2u);
}

TEST_F(InfoScreen, OverTheKnockOutTreeNoMascot)
{
    over("feflow27");
    // The tree's own award pop-ups come first.
    for (int i = 0; i < 4 && top() == "feflow86"; i++) {
        press("fe09");
        turn();
    }
    ASSERT_EQ(top(), "feflow27");
    infobaseseen.clear();
    showinfotexts("Over the tree", nullptr, nullptr);
    gotoscreen("feflow86");
    turns(2);
    ASSERT_EQ(top(), "feflow86");
    EXPECT_EQ(text("txt0"), "Over the tree");
    EXPECT_FALSE(getinfomascot());
    EXPECT_EQ(okhelp(), 0);
    press("fe09");
    EXPECT_EQ(top(), "feflow27");
    EXPECT_EQ(infobaseseen, std::vector<int32_t>{FEMSG_CREDITSBACK});
}

TEST_F(InfoScreen, SmallMenuLeadsToTheLaunchTheMainMenuOrTheQuestion)
{
    gotoscreen("feflow45");
    turns(2);
    press("quit");
    EXPECT_EQ(top(), "feflow37");
    press("no");
    EXPECT_EQ(top(), "feflow45");
    press("fe06");
    EXPECT_EQ(top(), "feflow06");
}

// The replay list over an install tree of its own: the data set's files and
// a user directory with two saved replays.
struct ReplayList : screenrig::Rig {
    TempDir root;
    std::string user;
    void SetUp() override
    {
        Rig::SetUp();
        for (const auto& e : std::filesystem::directory_iterator(VAROVM_GAME_DIR)) {
            const std::string name = e.path().filename().string();
            if (strcasecmp(name.c_str(), "user") != 0)
                std::filesystem::create_symlink(e.path(), root.path / name);
        }
        user = root.dir("user");
        std::vector<uint8_t> index(REPLAYINDEX_SIZE, 0);
        const char* names[2] = {"Cup final", "Late winner"};
        for (int i = 0; i < 2; i++) {
            index[size_t(i * REPLAYINDEX_ENTRY + 4)] = uint8_t(i);
            std::memcpy(index.data() + i * REPLAYINDEX_ENTRY + 5, names[i], std::strlen(names[i]));
        }
        put("rplyindx.dat", index);
        std::vector<uint8_t> file(REPLAYFILE_SIZE);
        rplsamplefile(file.data(), 30);
        put("rply0000.dat", file);
        put("rply0001.dat", file);
        os::setinstalldir(root.str());
        runstate = RUNSTATE_STAY;
        setreplaymode(0);
    }
    void TearDown() override
    {
        freereplayindex();
        freeloadedreplay();
        setreplaymode(0);
        runstate = RUNSTATE_STAY;
        os::setinstalldir(VAROVM_GAME_DIR);
        Rig::TearDown();
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        root.put("user/" + name, std::string(bytes.begin(), bytes.end()));
    }
    void open()
    {
        gotoscreen("feflow57");
        turns(2);
        ASSERT_EQ(top(), "feflow57");
    }
    // The list told that its row was clicked, as the menu tells it.
    void clickrow(int row)
    {
        LayoutObject* list = object("lstb");
        reinterpret_cast<TextMenuObject*>(list)->selected = int16_t(row);
        sendfemessage(list->screen, fourcc("lstC"), list);
    }
    // Turns until the link clock has moved at least `ticks` since `from`.
    uint32_t waitlink(uint32_t from, uint32_t ticks)
    {
        for (int i = 0; i < 200 && getlinkticks() - from < ticks; i++)
            turn();
        return getlinkticks() - from;
    }
};

TEST_F(ReplayList, ListsTheSavedReplays)
{
    open();
    EXPECT_EQ(std::string(gettextmenuline(object("lstb"), 0)), "Cup final");
    EXPECT_EQ(std::string(gettextmenuline(object("lstb"), 1)), "Late winner");
    EXPECT_EQ(std::string(gettextmenuline(object("lstb"), 2)), "");
    EXPECT_EQ(getreplaylistrow(), -1);
}

TEST_F(ReplayList, TwoQuickClicksOnOneRowStartTheReplay)
{
    open();
    clickrow(1);
    const uint32_t first = getlinkticks();
    const uint32_t waited = waitlink(first, REPLAYLIST_DOUBLECLICK - 3);
    ASSERT_LT(waited, REPLAYLIST_DOUBLECLICK);
    testing::internal::CaptureStderr();
    clickrow(1);
    turns(3);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(getreplaymode(), REPLAYMODE_SAVED);
    EXPECT_EQ(runstate, RUNSTATE_MATCH);
    // The sample's first team is no classic side: the friendly's launch,
    // which takes no prepared match for a replay.
    EXPECT_EQ(top(), "feflow16");
    EXPECT_EQ(said, "");
}

TEST_F(ReplayList, SlowClicksOrTwoRowsOnlySelect)
{
    open();
    clickrow(0);
    const uint32_t first = getlinkticks();
    const uint32_t waited = waitlink(first, REPLAYLIST_DOUBLECLICK);
    ASSERT_GE(waited, REPLAYLIST_DOUBLECLICK);
    clickrow(0);
    EXPECT_EQ(getreplaylistrow(), 0);
    clickrow(1);
    EXPECT_EQ(getreplaylistrow(), 1);
    EXPECT_EQ(getreplaymode(), 0);
    EXPECT_EQ(runstate, RUNSTATE_STAY);
    EXPECT_EQ(top(), "feflow57");
}

TEST_F(ReplayList, ADamagedReplayChangesNothing)
{
    std::vector<uint8_t> damaged(REPLAYFILE_SIZE, 0xEE);
    put("rply0001.dat", damaged);
    open();
    clickrow(1);
    clickrow(1);
    EXPECT_EQ(top(), "feflow57");
    EXPECT_EQ(getreplaymode(), 0);
    EXPECT_EQ(runstate, RUNSTATE_STAY);
    // The list stays as it was, and its back button closes it.
    EXPECT_EQ(std::string(gettextmenuline(object("lstb"), 1)), "Late winner");
    press("fe06");
    EXPECT_EQ(top(), "feflow06");
}

// A replay of a classic match (its first team a classic side) opens the
// classic line-ups, which take both teams from the replay, not from the
// classic match chosen last.
TEST_F(ReplayList, AClassicReplayOpensTheClassicLineupsWithItsOwnTeams)
{
    std::vector<uint8_t> file(REPLAYFILE_SIZE);
    rplsamplefile(file.data(), 30);
    const int teams[2] = {875, 876};
    for (int side = 0; side < 2; side++) {
        TeamInfo team{};
        ASSERT_TRUE(dbgetteam(&team, teams[side]));
        std::memcpy(file.data() + REPLAYFILE_SETUP + offsetof(MatchRenderSetup, teams) + side * sizeof(TeamRender) +
                        offsetof(TeamRender, team),
                    &team, sizeof team);
    }
    put("rply0001.dat", file);
    setfixedmatchteams(861, 862);
    open();
    clickrow(1);
    clickrow(1);
    EXPECT_EQ(getreplaymode(), REPLAYMODE_SAVED);
    EXPECT_EQ(runstate, RUNSTATE_MATCH);
    ASSERT_EQ(top(), "feflow93");
    int left = 0, right = 0;
    ASSERT_TRUE(getfriendlyteams(&left, &right));
    EXPECT_EQ(left, 875);
    EXPECT_EQ(right, 876);
    EXPECT_EQ(strncasecmp(text("tmlt").c_str(), "Vorolwick", 9), 0) << text("tmlt");
    EXPECT_EQ(strncasecmp(text("tmrt").c_str(), "Ostethal", 8), 0) << text("tmrt");
    // Shown, not played: the way back after it is not the classic screen's.
    EXPECT_NE(getreturnreason(), 9);
}

#endif

}  // namespace
