// The options screen in process through the screen rig: its locks, the
// preview of sound and language and what a discard puts back, the tab it
// opens on and its pictures, and what saving tells.
#include <string>

#include "audio/audio.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/objects/optionsgrid.h"
#include "fe/options.h"
#include "fe/screens/laterscreens.h"
#include "fe/engine/feres.h"
#include "link/linktest.h"
#include "link/netlink.h"
#include "present/polyengine.h"
#include "fe/screens/optionsscreen.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "os/files.h"
#include "screenrig.h"
#include "shell/loader.h"

namespace {

#ifdef VAROVM_GAME_DIR

constexpr int CODE_ROWCHANGED = 0x6F707332;   // 'ops2'

struct OptionsScreenRig : screenrig::Rig {
    void SetUp() override
    {
        privateuser = true;
        Rig::SetUp();
        clearconfirmrequest();
        setdefaultoptions(1);
        applyoptions();
    }
    void TearDown() override
    {
        os::failwriteafter(-1);
        setoptionsreturnscreen("");
        Rig::TearDown();
    }
    void open(const char* from = "feflow06")
    {
        setoptionsreturnscreen(from);
        gotoscreen("feflow15");
        turns(2);
        ASSERT_EQ(top(), "feflow15");
    }
    LayoutObject* list(int tab) const
    {
        const char name[5] = {'l', 's', 't', char('0' + tab), 0};
        return object(name);
    }
    bool locked(int tab, int line) const
    {
        const OptionRow* row = getoptionrow(list(tab), line);
        return row && row->disabled;
    }
    // The back button: the background box before it has its name too.
    void pressback()
    {
        for (const LayoutObject* o = topscreen()->first; o; o = o->next)
            if (o->name == makefourcc("back") && o->type == TEXTBUTTON_TYPE)
                return click(o->x + o->width / 2, o->y + o->height / 2);
        FAIL() << "no back button";
    }
    // A line given a new value as the grid reports it.
    void change(int tab, int line, int value)
    {
        LayoutObject* g = list(tab);
        setoptionrowvalue(g, line, value);
        if (getoptionrow(g, line)->kind == OPTIONROW_SLIDER)
            placeoptionknob(g, line);
        OptionRowRef ref{g, uint8_t(line)};
        sendfemessage(topscreen(), CODE_ROWCHANGED, &ref);
        turns(2);
    }
};

TEST_F(OptionsScreenRig, ItsLinesShowTheRecordAndLockAsTheOthersSay)
{
    setoption(OPT_STRICTMODE, 1);
    setoption(OPT_MUSICOFF, 1);
    setoption(OPT_CLASSICS, 2);
    setoption(OPT_SUBS, 2);
    open();
    EXPECT_EQ(getoptionrowvalue(list(2), 6), 2);
    struct Case {
        int tab, line;
        bool locked;
    };
    // Strictness value under its mode, music volume under music off, the
    // colour filter until three classic matches; the rest open.
    for (const Case c : {Case{2, 4, true}, Case{4, 5, true}, Case{4, 3, true}, Case{4, 7, false}, Case{1, 1, false},
                         Case{2, 3, false}})
        EXPECT_EQ(locked(c.tab, c.line), c.locked) << "tab " << c.tab << " line " << c.line;
    // Changing the mode and the switch frees their lines at once.
    change(2, 3, 0);
    EXPECT_FALSE(locked(2, 4));
    change(4, 4, 0);
    EXPECT_FALSE(locked(4, 5));
    EXPECT_EQ(getoptionsscratch()[OPT_STRICTMODE], 0);
    // The live record waits for an accept.
    EXPECT_EQ(option(OPT_STRICTMODE), 1);
    EXPECT_EQ(optionschanged(), 1);
}

TEST_F(OptionsScreenRig, AClickOnAChoiceLineStepsItsChoice)
{
    open();
    const LayoutObject* g = list(1);
    const auto* grid = reinterpret_cast<const OptionsGridObject*>(g);
    ASSERT_GT(grid->rowheight, 0);
    // Line 2, the automatic replay: 0 -> 1.
    click(g->x + 20, g->y + 2 * grid->rowheight + grid->rowheight / 2);
    EXPECT_EQ(getoptionsscratch()[OPT_REPLAY], 1);
    EXPECT_EQ(option(OPT_REPLAY), 0);
    press("fwrd");
    EXPECT_EQ(option(OPT_REPLAY), 1);
    EXPECT_EQ(top(), "feflow06");
}

TEST_F(OptionsScreenRig, AVolumeIsHeardAtOnceAndADiscardPutsItBack)
{
    setoption(OPT_MUSICVOLUME, 65);
    applyaudiooptions();
    const int before = audgetvolume(4);
    open();
    press("tbb4");
    ASSERT_EQ(getoptionstab(), 4);
    change(4, 5, 20);
    const int preview = audgetvolume(4);
    EXPECT_LT(preview, before);
    EXPECT_EQ(option(OPT_MUSICVOLUME), 65);
    // Back with changes asks; yes discards.
    pressback();
    EXPECT_EQ(getconfirmrequest().yescode, OPTIONSANSWER_DISCARD);
    answeryes();
    turns(3);
    EXPECT_EQ(top(), "feflow06");
    EXPECT_EQ(audgetvolume(4), before);
    EXPECT_EQ(option(OPT_MUSICVOLUME), 65);
}

TEST_F(OptionsScreenRig, ALanguageIsShownAtOnceAndADiscardGoesBack)
{
    setoption(OPT_LANGUAGE, 1);
    open();
    change(1, 1, 3);
    EXPECT_EQ(option(OPT_LANGUAGE), 3);
    sendfemessage(topscreen(), OPTIONSANSWER_DISCARD, nullptr);
    turns(2);
    EXPECT_EQ(option(OPT_LANGUAGE), 1);
}

TEST_F(OptionsScreenRig, FromAControllerScreenItOpensOnTheControllerTab)
{
    struct Case {
        const char* from;
        int tab;
    };
    for (const Case c : {Case{"feflow09", 3}, Case{"feflow91", 3}, Case{"feflow06", 1}, Case{"feflow08", 1}}) {
        open(c.from);
        EXPECT_EQ(getoptionstab(), c.tab) << c.from;
        EXPECT_FALSE(hidden(c.tab == 3 ? "lst3" : "lst1")) << c.from;
        EXPECT_TRUE(hidden(c.tab == 3 ? "lst1" : "lst3")) << c.from;
        gotoscreen("feflow06");
        turns(2);
    }
}

TEST_F(OptionsScreenRig, TheConfigurationLineShowsItsSwitches)
{
    open("feflow09");
    change(3, 0, 6);
    EXPECT_EQ(getoptionsconfiguration(), 6);
    // Configuration 6 is 1 1 1 0 1 1.
    const int expected[6] = {1, 1, 1, 0, 1, 1};
    for (int line = 1; line <= 6; line++)
        EXPECT_EQ(getoptionrowvalue(list(3), line), expected[line - 1]) << line;
    change(3, 4, 1);
    EXPECT_EQ(getoptionsscratch()[OPT_CONTROLLERS + 6 * 6 + 3], 1);
    EXPECT_EQ(optionslineoffset(3, 4, 6), OPT_CONTROLLERS + 6 * 6 + 3);
}

TEST_F(OptionsScreenRig, SaveWritesTheRecordAndTellsWhetherItReachedTheDisk)
{
    open();
    change(4, 5, 30);
    press("save");
    EXPECT_EQ(option(OPT_MUSICVOLUME), 30);
    EXPECT_STREQ(getinfotext(0), getfetextbyid(211));
    EXPECT_EQ(top(), "feflow86");
    void* file = loaduserfile(OPTIONS_FILE, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(file)[OPT_MUSICVOLUME], 30);
    freememadr(file);

    // The disk fails half-way: the old file stays and the screen says so.
    gotoscreen("feflow06");
    turns(2);
    open();
    change(4, 5, 40);
    os::failwriteafter(10);
    press("save");
    os::failwriteafter(-1);
    EXPECT_STREQ(getinfotext(0), getfetextbyid(3501));
    EXPECT_STRNE(getfetextbyid(3501), "");
    file = loaduserfile(OPTIONS_FILE, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(file)[OPT_MUSICVOLUME], 30);
    freememadr(file);
}

TEST_F(OptionsScreenRig, DefaultsAskFirstThenPutEveryOptionBack)
{
    setoption(OPT_HALFLENGTH, 5);
    setoption(OPT_CLASSICS, 4);
    open();
    press("deft");
    EXPECT_EQ(getconfirmrequest().yescode, OPTIONSANSWER_DEFAULTS);
    answeryes();
    turns(3);
    EXPECT_EQ(option(OPT_HALFLENGTH), 1);
    EXPECT_EQ(getoptionsscratch()[OPT_HALFLENGTH], 1);
    EXPECT_EQ(getoptionrowvalue(list(1), 0), 1);
    // Progress is not an option.
    EXPECT_EQ(option(OPT_CLASSICS), 4);
}

// F12 asks to quit, as the screen's quit button does.
TEST_F(OptionsScreenRig, F12AsksToQuitAsTheQuitButtonDoes)
{
    open();
    keydown(0x58);
    turns(2);
    keyup(0x58);
    turns(2);
    EXPECT_EQ(top(), "feflow37");
    EXPECT_EQ(getconfirmrequest().yescode, OPTIONSANSWER_QUIT);
}

TEST_F(OptionsScreenRig, EachTabButtonShowsThePictureOfTheTabOnShow)
{
    open();
    for (int tab = 1; tab <= 4; tab++) {
        const std::string button = "tbb" + std::to_string(tab);
        if (tab > 1)
            press(button.c_str());
        ASSERT_EQ(getoptionstab(), tab);
        for (int b = 1; b <= 4; b++) {
            const std::string name = "tbb" + std::to_string(b);
            const auto* o = reinterpret_cast<const TextButtonObject*>(object(name.c_str()));
            ASSERT_NE(o, nullptr);
            SCOPED_TRACE("tab " + std::to_string(tab) + ", " + name);
            if (b == tab) {
                EXPECT_EQ(o->released, 0u);
                continue;
            }
            const std::string picture = "t" + std::to_string(tab) + "h" + std::to_string(b);
            EXPECT_EQ(o->released, makefourcc(picture.c_str()));
            // The data kit has it.
            EXPECT_NE(getfeshape(o->shapeslot, o->released), nullptr);
        }
    }
}

// A linked client owns neither the sound and picture nor its display lines:
// they lock, and defaults leave its sound as it was; the rules stay open to
// show the server's.
TEST_F(OptionsScreenRig, ALinkedClientsOwnSettingsLock)
{
    setoption(OPT_MUSICVOLUME, 21);
    open();
    LinkState* link = newlinkstate();
    {
        LinkCurrent use(link);
        ASSERT_EQ(initnetlinks(), 1);
        linktest::makescriptedpeer(LINKTYPE_CABLE, 0);
        ASSERT_EQ(isnetserver(), 0);
        sendfemessage(topscreen(), OPTIONSANSWER_DEFAULTS, nullptr);
        for (int line = 0; line < 12; line++)
            EXPECT_TRUE(locked(4, line)) << "sound and picture line " << line;
        for (int line : {1, 4, 5, 6, 7, 8, 10})
            EXPECT_TRUE(locked(1, line)) << "match line " << line;
        for (int line : {0, 2, 3, 9})
            EXPECT_FALSE(locked(1, line)) << "match line " << line;
        EXPECT_FALSE(locked(2, 0));
        EXPECT_EQ(option(OPT_MUSICVOLUME), 21);
        linktest::capture.take();
    }
    deletelinkstate(link);
}

// A 3D card draws every detail at full size: the two detail switches and the
// screen size lock; without one they are open.
TEST_F(OptionsScreenRig, WithACardTheDetailAndSizeLinesLock)
{
    struct CardBack {
        int32_t was = polyengine().card;
        ~CardBack() { polyengine().card = was; }
    } cardback;
    for (const int oncard : {1, 0}) {
        polyengine().card = oncard;
        open();
        for (int line = 0; line <= 2; line++)
            EXPECT_EQ(locked(4, line), oncard != 0) << "card " << oncard << ", line " << line;
        gotoscreen("feflow06");
        turns(2);
    }
}

#endif

}  // namespace
