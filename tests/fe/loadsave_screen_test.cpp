// The load and save screens in process through the screen rig: two clicks
// on a line within the link clock's window, the overwrite question, a save
// that fails, and a tournament saved and loaded back to the same fixture
// and screen.
#include <cstring>
#include <string>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/loadsave.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/popups.h"
#include "fe/screens/saveslots.h"
#include "link/linkplay.h"
#include "os/files.h"
#include "screenrig.h"
#include "shell/loader.h"

namespace {

#ifdef VAROVM_GAME_DIR

using SlotBytes = std::vector<uint8_t>;
constexpr int32_t CODE_LINECHOSEN = 0x6C737443;   // 'lstC'

// The fixture a player would play next, and where the draw stands.
struct FixtureAt {
    int fixture, group, hometeam, awayteam, phase;
    bool operator==(const FixtureAt&) const = default;
};

FixtureAt fixtureat(Competition* c)
{
    CompGroup* g = nullptr;
    const Fixture* f = tourcurrentfixture(c, &g);
    return {c->stage0.currentfixture, c->stage0.currentgroup, f ? int(f->hometeam) : -1, f ? int(f->awayteam) : -1,
            c->stage0.phasecounter};
}

void gotoplayersfixture(Competition* c);

// The players' fixture played 2-1 and the tournament on to their next.
void playandgoon(Competition* c)
{
    static const TourPlayerResult none[2][20] = {};
    ASSERT_TRUE(tourpreparematch(c));
    ASSERT_TRUE(tourpackstate(c));
    ASSERT_TRUE(tourrecordresult(c, 2, 1));
    ASSERT_EQ(tourloadstate(c), 1);
    tourapplyresult(c, none);
    gotoplayersfixture(c);
}

// On to the players' next fixture, as the hub's "continue" goes.
void gotoplayersfixture(Competition* c)
{
    for (int i = 0; i < 200 && !c->finished; i++) {
        CompGroup* g = nullptr;
        const Fixture* f = tourcurrentfixture(c, &g);
        if (!c->paused && f && f->human && !f->played)
            break;
        c->paused = 0;
        touradvance(c);
    }
}

struct LoadSaveRig : screenrig::Rig {
    void SetUp() override
    {
        privateuser = true;
        Rig::SetUp();
        clearconfirmrequest();
        os::failwriteafter(-1);
        // A tournament just drawn, at the players' first fixture.
        int32_t human = 0;
        TeamInfo team{};
        for (int id = 1; id < 2000 && !human; id++)
            if (dbgetteam(&team, id))
                human = id;
        ASSERT_NE(human, 0);
        ASSERT_EQ(setuptournament(TOURSETUP_NEW, 1, &human, 0, nullptr), 1);
        gotoplayersfixture(getcompetition());
        ASSERT_FALSE(getcompetition()->finished);
        gametype = GAMETYPE_FRIENDLYMATCH;
        setloadreturnscreen("feflow20");
    }
    void TearDown() override
    {
        os::failwriteafter(-1);
        cleargamesaved();
        Rig::TearDown();
    }
    void open(const char* screen)
    {
        gotoscreen(screen);
        turns(2);
        ASSERT_EQ(top(), screen);
    }
    // The line as the menu reports a click on it.
    void choose(int slot)
    {
        auto* menu = reinterpret_cast<TextMenuObject*>(object("lstb"));
        ASSERT_NE(menu, nullptr);
        menu->selected = int16_t(slot);
        sendfemessage(topscreen(), CODE_LINECHOSEN, menu);
    }
    // Turns until the link clock is `ticks` past `from`.
    void linkclockto(uint32_t from, uint32_t ticks)
    {
        for (int i = 0; i < 100 && getlinkticks() - from < ticks; i++)
            turn();
        ASSERT_EQ(getlinkticks() - from, ticks);
    }
    SlotBytes slotfile(int slot) const
    {
        char name[32];
        slotfilename(slot, name, sizeof name);
        SlotBytes bytes;
        if (void* block = loaduserfile(name, 0)) {
            const auto* p = static_cast<const uint8_t*>(block);
            bytes.assign(p, p + getmemsize(block));
            freememadr(block);
        }
        return bytes;
    }
    std::string line(int slot) const
    {
        return gettextmenuline(object("lstb"), slot);
    }
};

// Two clicks on a line count when less than 60 link ticks lie between
// them; the link clock moves 3 a frame, so 57 and 60 stand either side.
TEST_F(LoadSaveRig, TwoClicksOnALineWithinTheWindowActivateIt)
{
    struct Case {
        int first, second;
        uint32_t apart;
        bool saves;
    };
    for (const Case c : {Case{3, 3, 57, true}, Case{4, 4, 60, false}, Case{5, 6, 3, false}}) {
        open("feflow42");
        const uint32_t t = getlinkticks();
        choose(c.first);
        linkclockto(t, c.apart);
        choose(c.second);
        EXPECT_EQ(!slotfile(c.second).empty(), c.saves) << c.first << " " << c.second << " " << c.apart;
        EXPECT_EQ(getgamesaved(), c.saves ? 1 : 0);
        cleargamesaved();
    }
}

TEST_F(LoadSaveRig, TwoClicksOfThePointerSaveIntoAnEmptySlotWithoutAsking)
{
    open("feflow42");
    ASSERT_TRUE(hidden("tick"));
    const LayoutObject* menu = object("lstb");
    const auto* m = reinterpret_cast<const TextMenuObject*>(menu);
    const int y = menu->y + m->texty + 3 * m->lineheight + m->lineheight / 2;
    click(menu->x + 40, y);
    EXPECT_TRUE(slotfile(3).empty());
    click(menu->x + 40, y);
    EXPECT_EQ(getconfirmrequest().yescode, 0);
    ASSERT_FALSE(slotfile(3).empty());
    EXPECT_FALSE(hidden("tick"));
    EXPECT_TRUE(hidden("cros"));
    EXPECT_EQ(getgamesaved(), 1);
    // The line names the slot, both teams of the fixture and the stage.
    const SaveSlotEntry& e = getslottable()[3];
    ASSERT_EQ(e.used, 1u);
    TeamInfo home{}, away{};
    ASSERT_TRUE(dbgetteam(&home, int(e.hometeam)));
    ASSERT_TRUE(dbgetteam(&away, int(e.awayteam)));
    const std::string expected = std::string("03 ") + home.fullname + " " + getfetextbyid(2027) + " " +
                                 away.fullname + ". ";
    EXPECT_EQ(line(3).substr(0, expected.size()), expected);
    // The player data file beside it.
    void* players = loaduserfile("user\\Pdat03.sav", 0);
    EXPECT_NE(players, nullptr);
    freememadr(players);
}

TEST_F(LoadSaveRig, AUsedSlotAsksFirstAndKeepLeavesItsFile)
{
    open("feflow42");
    choose(3);
    choose(3);
    const SlotBytes first = slotfile(3);
    ASSERT_FALSE(first.empty());
    // Something to tell a new save from the old: a team renamed.
    TeamInfo t{};
    ASSERT_TRUE(dbgetteam(&t, int(getslottable()[3].hometeam)));
    std::strcpy(t.fullname, "Renamed Side");
    dbstoreteam(&t, int(getslottable()[3].hometeam));
    cleargamesaved();

    open("feflow42");
    choose(3);
    choose(3);
    ASSERT_EQ(top(), "feflow37");
    EXPECT_EQ(getconfirmrequest().yescode, SLOTANSWER_OVERWRITE);
    EXPECT_EQ(getconfirmrequest().texts[1], 817);
    // Keep: the pop-up closed with its "no".
    gotoscreen(nullptr);
    clearconfirmrequest();
    sendfemessage(findscreen("feflow42"), SLOTANSWER_KEEP, nullptr);
    turns(2);
    ASSERT_EQ(top(), "feflow42");
    EXPECT_EQ(slotfile(3), first);
    EXPECT_EQ(getgamesaved(), 0);
    // Save over it (the last click is long past), answering yes.
    linkclockto(getlinkticks(), SLOT_DOUBLECLICK);
    choose(3);
    choose(3);
    answeryes();
    turns(3);
    EXPECT_EQ(top(), "feflow42");
    const SlotBytes second = slotfile(3);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_EQ(getgamesaved(), 1);
    dbclearedits();
}

TEST_F(LoadSaveRig, ASaveThatFailsHalfWaySaysSoAndKeepsTheOldSlot)
{
    open("feflow42");
    choose(5);
    choose(5);
    const SlotBytes old = slotfile(5);
    ASSERT_FALSE(old.empty());
    cleargamesaved();
    playandgoon(getcompetition());
    // Over a used slot (the overwrite) and into an empty one.
    for (int slot : {5, 6}) {
        open("feflow42");
        os::failwriteafter(100);
        choose(slot);
        choose(slot);
        answeryes();
        turns(3);
        os::failwriteafter(-1);
        EXPECT_EQ(top(), "feflow86") << slot;
        EXPECT_STREQ(getinfotext(0), getfetextbyid(61)) << slot;
        EXPECT_EQ(getgamesaved(), 0) << slot;
        gotoscreen(nullptr);
        turns(2);
    }
    EXPECT_EQ(slotfile(5), old);
    EXPECT_TRUE(slotfile(6).empty());
}

TEST_F(LoadSaveRig, ASavedTournamentLoadsBackToTheSameFixtureAndScreen)
{
    const FixtureAt saved = fixtureat(getcompetition());
    open("feflow42");
    choose(3);
    choose(3);
    ASSERT_FALSE(slotfile(3).empty());
    // The tournament goes on, then the save is loaded.
    playandgoon(getcompetition());
    ASSERT_FALSE(fixtureat(getcompetition()) == saved);
    setloadreturnscreen("feflow08");
    open("feflow41");
    EXPECT_NE(line(3), " ");
    EXPECT_EQ(line(4), " ");
    // An unused slot loads nothing.
    choose(4);
    choose(4);
    EXPECT_EQ(top(), "feflow41");
    choose(3);
    choose(3);
    turns(2);
    EXPECT_EQ(top(), "feflow08");
    EXPECT_EQ(fixtureat(getcompetition()), saved);
    EXPECT_EQ(gametype, GAMETYPE_TOURNAMENT);
    EXPECT_EQ(getcompetitionview().competition, getcompetition());
}

TEST_F(LoadSaveRig, ADamagedSlotIsRefusedWithTheCompetitionAsItWas)
{
    open("feflow42");
    choose(2);
    choose(2);
    SlotBytes bytes = slotfile(2);
    ASSERT_GT(bytes.size(), 200u);
    playandgoon(getcompetition());
    const FixtureAt before = fixtureat(getcompetition());
    open("feflow41");
    ASSERT_EQ(getslottable()[2].used, 1u);
    // Damaged after the list was read: the packed state's bytes spoiled.
    for (size_t i = SAVESLOT_HEADERSIZE + 8; i < SAVESLOT_HEADERSIZE + 40; i++)
        bytes[i] ^= 0x5A;
    char name[32];
    slotfilename(2, name, sizeof name);
    ASSERT_EQ(saveuserfile(name, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    choose(2);
    choose(2);
    turns(2);
    EXPECT_EQ(top(), "feflow86");
    EXPECT_STREQ(getinfotext(0), getfetextbyid(3502));
    EXPECT_EQ(fixtureat(getcompetition()), before);
    EXPECT_NE(gametype, GAMETYPE_TOURNAMENT);
}

#endif

}  // namespace
