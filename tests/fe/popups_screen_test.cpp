// The message and confirm pop-ups: how a message breaks into lines, the
// buttons of each kind, and the answers, in process through the screen rig.
#include <cstring>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "screenrig.h"

namespace {

struct WrapCase {
    std::string text;
    std::vector<std::string> lines;   // txt0 .. txt4
};

TEST(PopupWrap, LinesByLength)
{
    const std::string thirty(30, 'a');
    const std::string hard31(31, 'b');
    const WrapCase cases[] = {
        {"", {"", "", "", "", ""}},
        {"Short notice", {"", "", "Short notice", "", ""}},
        // Exactly 30 characters: the middle line alone.
        {thirty, {"", "", thirty, "", ""}},
        // Two lines: broken at the last blank within 30.
        {"The first line is here and the second one follows",
         {"", "The first line is here and the", "", "second one follows", ""}},
        // Three: the rest broken once more, everything after on the third.
        {"One two three four five six seven eight nine ten eleven twelve thirteen fourteen",
         {"One two three four five six", "", "seven eight nine ten eleven", "", "twelve thirteen fourteen"}},
        // No blank within 30: a hard break at 30.
        {hard31, {"", std::string(30, 'b'), "", "b", ""}},
        // A blank right after 30 characters keeps the 30 on the first line.
        {thirty + " tail", {"", thirty, "", "tail", ""}},
        // The third line is cut at 30 characters.
        {thirty + " " + thirty + " " + thirty + "xyz", {thirty, "", thirty, "", thirty}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.text);
        char lines[POPUP_LINES][POPUP_LINECHARS + 1];
        std::memset(lines, 'Z', sizeof lines);
        wrapmessagelines(c.text.c_str(), lines);
        for (int i = 0; i < POPUP_LINES; i++)
            EXPECT_EQ(std::string(lines[i]), c.lines[size_t(i)]) << "line " << i;
    }
}

#ifdef VAROVM_GAME_DIR

// What a screen standing for a pop-up's owner was told.
struct OwnerMessage {
    int32_t code;
    int32_t value;
};
std::vector<OwnerMessage> popupownerseen;
void popupownerrecord(ScreenRecord*, int32_t code, void* param)
{
    if (code == FEMSG_BUTTONCLICK)
        return;
    popupownerseen.push_back({code, param ? *static_cast<const int32_t*>(param) : -1});
}

int popupanswers;
int32_t popupanswer;
void popupanswered(void*)
{
    popupanswers++;
    popupanswer = getmessageanswer();
}

struct Popups : screenrig::Rig {
    ScreenRecord* owner = nullptr;
    decltype(ScreenRecord::message) ownermessage = nullptr;
    void SetUp() override
    {
        Rig::SetUp();
        clearconfirmrequest();
        popupownerseen.clear();
        popupanswers = 0;
        popupanswer = -7;
        // The main menu stands as the owner, its handler replaced by a recorder.
        owner = findscreen("feflow06");
        ASSERT_NE(owner, nullptr);
        ownermessage = owner->message;
        owner->message = popupownerrecord;
        setpopupowner(owner);
    }
    void TearDown() override
    {
        if (owner)
            owner->message = ownermessage;
        setmessagecallbacks(nullptr, nullptr, nullptr);
        clearconfirmrequest();
        Rig::TearDown();
    }
    void ask(int32_t yescode, int32_t nocode)
    {
        setpopuptexts(yescode, nocode, 0, TEXT_REALLYQUIT, TEXT_CONFIRMSECOND);
        gotoscreen("feflow37");
        turns(2);
        ASSERT_EQ(top(), "feflow37");
    }
};

TEST_F(Popups, ConfirmShowsItsTextsAndSendsTheAnswerWithItsValue)
{
    setpopupvalue(42);
    ask(ANSWER_QUIT, 0);
    EXPECT_EQ(text("txt0"), "");
    EXPECT_EQ(text("txt1"), "Quit the game?");
    EXPECT_EQ(text("txt2"), "Choices not yet played are lost.");
    EXPECT_FALSE(hidden("no"));
    EXPECT_TRUE(getviewerpopup());
    press("yes");
    EXPECT_EQ(top(), "feflow06");
    EXPECT_FALSE(getviewerpopup());
    ASSERT_EQ(popupownerseen.size(), 1u);
    EXPECT_EQ(popupownerseen[0].code, ANSWER_QUIT);
    EXPECT_EQ(popupownerseen[0].value, 42);
    // The value went with that answer only.
    EXPECT_EQ(getconfirmrequest().value, 0);
    // The no answer carries its own code and no value.
    setpopupvalue(5);
    ask(ANSWER_QUIT, ANSWER_MAINMENU);
    press("no");
    EXPECT_EQ(top(), "feflow06");
    ASSERT_EQ(popupownerseen.size(), 2u);
    EXPECT_EQ(popupownerseen[1].code, ANSWER_MAINMENU);
    EXPECT_EQ(popupownerseen[1].value, 0);
}

TEST_F(Popups, ConfirmWithCodeZeroClosesSilently)
{
    ask(0, 0);
    press("yes");
    EXPECT_EQ(top(), "feflow06");
    EXPECT_TRUE(popupownerseen.empty());
    ask(ANSWER_QUIT, 0);
    press("no");
    EXPECT_EQ(top(), "feflow06");
    EXPECT_TRUE(popupownerseen.empty());
}

TEST_F(Popups, SingleButtonConfirmIsOneShot)
{
    setpopupsinglebutton();
    ask(ANSWER_QUIT, 0);
    EXPECT_TRUE(hidden("no"));
    EXPECT_EQ(reinterpret_cast<const TextButtonObject*>(object("yes"))->helptext, 60);
    press("yes");
    ask(ANSWER_QUIT, 0);
    EXPECT_FALSE(hidden("no"));
    EXPECT_EQ(reinterpret_cast<const TextButtonObject*>(object("yes"))->helptext, 12);
}

TEST_F(Popups, MessageButtonsByKind)
{
    struct Case {
        int kind;
        // shown and caption of canc, ok_1, ok_2 (0: hidden)
        int canc, ok1, ok2;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {1, 36, 60, 0}, {2, 36, 0, 60}, {3, 0, 0, 0},
        {4, 13, 12, 0}, {5, 36, 35, 0}, {7, 0, 0, 0},
    };
    const char* const buttons[3] = {"canc", "ok_1", "ok_2"};
    const char* const captions[3] = {"tbx0", "tbx1", "tbx2"};
    const char* const frames[3] = {"bbx0", "bbx1", "bbx2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        showmessage(c.kind, "A notice");
        turns(2);
        ASSERT_EQ(top(), "feflow10");
        const int want[3] = {c.canc, c.ok1, c.ok2};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(buttons[i]);
            EXPECT_EQ(hidden(buttons[i]), want[i] == 0);
            EXPECT_EQ(hidden(captions[i]), want[i] == 0);
            EXPECT_EQ(hidden(frames[i]), want[i] == 0);
            if (want[i]) {
                EXPECT_EQ(text(captions[i]), getfetextbyid(want[i]));
                EXPECT_EQ(reinterpret_cast<const TextButtonObject*>(object(buttons[i]))->helptext, want[i]);
            }
        }
        EXPECT_EQ(text("txt2"), "A notice");
        gotoscreen(nullptr);
        turns(1);
    }
    // Kind 6 leaves the buttons as the last message had them and puts no text.
    showmessage(5, "Kept");
    turns(2);
    gotoscreen(nullptr);
    showmessage(6, "Not shown");
    turns(2);
    EXPECT_FALSE(hidden("canc"));
    EXPECT_FALSE(hidden("ok_1"));
    EXPECT_NE(text("txt2"), "Not shown");
}

TEST_F(Popups, MessageAnswersThroughTheCallbacks)
{
    struct Case {
        int kind;
        const char* button;
        int32_t answer;
    };
    for (const Case c : {Case{5, "ok_1", 1}, Case{5, "canc", 0}, Case{2, "ok_2", 1}}) {
        SCOPED_TRACE(c.button);
        popupanswers = 0;
        setmessagecallback(nullptr, popupanswered);
        showmessage(c.kind, "Go on? This message takes two lines to say it");
        turns(2);
        EXPECT_EQ(text("txt1"), "Go on? This message takes two");
        EXPECT_EQ(text("txt3"), "lines to say it");
        EXPECT_TRUE(ismessageshowing());
        press(c.button);
        EXPECT_EQ(popupanswers, 1);
        EXPECT_EQ(popupanswer, c.answer);
        EXPECT_FALSE(ismessageshowing());
        EXPECT_FALSE(getviewerpopup());
        EXPECT_EQ(top(), "feflow06");
    }
}

#endif

}  // namespace
