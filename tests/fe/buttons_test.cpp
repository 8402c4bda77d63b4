/*
 * Drives shape, check and text buttons and the help caption with pointer, key and timer steps,
 * then checks their fields and messages. hover, click and callmouse act as the pointer, linkticks
 * moves the time on, and callupdate lets a button act on the time that has passed, so a timed
 * choice needs them in that order. Choices are counted as "butC" messages, and a count is the
 * total since the test began, not since the last check.
 */
#include "fe/objects/buttons.h"
#include "fe/objects/helpcaption.h"
#include "objtest.h"

namespace {

using objtest::messages;

struct Buttons : objtest::Rig {
    LayoutObject* shapebutton(const objtest::Keys& keys)
    {
        objtest::Keys all = {{"XPOSITION", "100"}, {"YPOSITION", "50"}, {"WIDTH", "40"}, {"HEIGHT", "20"}};
        all.insert(all.end(), keys.begin(), keys.end());
        LayoutObject* b = make(createshapebutton, parseshapebuttonkey, SHAPEBUTTON_TYPE, all);
        callshow(b);
        return b;
    }
    static ShapeButtonObject* sb(LayoutObject* o) { return reinterpret_cast<ShapeButtonObject*>(o); }
};

TEST_F(Buttons, AQuickTimedPressChoosesOnlyOnceItsTicksHavePassed)
{
    // The second number of MODE is a time in ticks, here the 9 between the press and the choice.
    LayoutObject* b = shapebutton({{"MODE", "5,9"}});
    hover(b, 1);
    click(b);
    EXPECT_EQ(sb(b)->display, SHAPEBUTTON_PUSHED);
    callupdate(b);
    EXPECT_EQ(count("butC"), 0);
    linkticks(6);
    callupdate(b);
    EXPECT_EQ(count("butC"), 0);
    // With the 6 before, this makes the full 9. The pointer is still over the button, so it goes
    // back to highlighted, not to normal.
    linkticks(3);
    callupdate(b);
    EXPECT_EQ(count("butC"), 1);
    EXPECT_EQ(sb(b)->display, SHAPEBUTTON_HIGHLIGHTED);

    // Held down, it waits for the release; moved off first, nothing.
    callmouse(b, 1, 0, 0);
    linkticks(12);
    callupdate(b);
    EXPECT_EQ(count("butC"), 1);
    // The time ran out during the hold, so the release sends nothing by itself and the next update
    // makes the choice.
    callmouse(b, 0, 0, 0);
    callupdate(b);
    EXPECT_EQ(count("butC"), 2);
    click(b);
    // Leaving before the time is up drops the press, and the 12 ticks after it choose nothing.
    hover(b, 0);
    linkticks(12);
    callupdate(b);
    EXPECT_EQ(count("butC"), 2);
    EXPECT_EQ(sb(b)->display, SHAPEBUTTON_NORMAL);
}

TEST_F(Buttons, AHoverLoopPlaysItsFramesThenLoopsBetweenTheLoopEnds)
{
    // FRAMES gives the first and last frame, then the two loop ends, all counted from 1. Here play
    // starts at 0, runs to 5 and goes on from 2, so frames 6 and 7 do not appear while the pointer
    // stays.
    LayoutObject* b = shapebutton({{"MODE", "1,3"}, {"FRAMES", "1,8,3,6"}});
    EXPECT_EQ(sb(b)->first, 0);
    EXPECT_EQ(sb(b)->loopend, 5);
    hover(b, 1);
    std::vector<int> shown = {sb(b)->frame};
    for (int i = 0; i < 10; i++) {
        linkticks(3);
        callupdate(b);
        shown.push_back(sb(b)->frame);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2}));
    hover(b, 0);
    EXPECT_EQ(sb(b)->display, SHAPEBUTTON_NORMAL);
    EXPECT_EQ(sb(b)->frame, 0);
}

TEST_F(Buttons, AHoverAnimationStaysHighlightedPastItsLastFrame)
{
    // Frames 2 to 4 are 1 to 3 in the object. The third step runs past the last one, which puts
    // frame 1 back and leaves the button highlighted.
    LayoutObject* b = shapebutton({{"MODE", "4,3"}, {"FRAMES", "2,4,2,9"}});
    hover(b, 1);
    for (int i = 0; i < 3; i++) {
        linkticks(3);
        callupdate(b);
    }
    EXPECT_EQ(sb(b)->display, SHAPEBUTTON_HIGHLIGHTED);
    EXPECT_EQ(sb(b)->frame, 1);
}

TEST_F(Buttons, APressAnimationChoosesOnThePressAndAgainOverTheRelease)
{
    LayoutObject* b = shapebutton({{"MODE", "2,3"}, {"FRAMES", "1,3,1,3"}, {"HIGHLIGHTCALLBACK", "1"}});
    hover(b, 1);
    EXPECT_EQ(count("butC"), 0);
    EXPECT_EQ(messages().back().code, FEMSG_HIGHLIGHT);
    // In this mode the press itself chooses. The second call is not a new press, so the count
    // stays at 1 until the release adds another.
    callmouse(b, 1, 0, 0);
    callmouse(b, 1, 0, 0);   // the poll while held
    EXPECT_EQ(count("butC"), 1);
    EXPECT_EQ(sb(b)->display, SHAPEBUTTON_PRESSANIM);
    callmouse(b, 0, 0, 0);
    EXPECT_EQ(count("butC"), 2);
}

TEST_F(Buttons, TheKeyboardPressesOnceAndTheUpdateChooses)
{
    LayoutObject* b = shapebutton({{"MODE", "5,6"}});
    pressbutton(b);
    const int32_t timer = sb(b)->timer;
    linkticks(3);
    pressbutton(b);   // already pushed: only redrawn
    // Had the second press restarted the timer, only 3 of the 6 ticks would have passed at the
    // update below.
    EXPECT_EQ(sb(b)->timer, timer);
    linkticks(3);
    callupdate(b);
    EXPECT_EQ(count("butC"), 1);
    // The pointer was never over the button, so it ends normal rather than highlighted.
    EXPECT_EQ(sb(b)->display, SHAPEBUTTON_NORMAL);
}

TEST_F(Buttons, ClickSoundsGoByTheReleasedShape)
{
    const std::pair<const char*, int> cases[] = {{"bak1", 80}, {"qwc1", 80}, {"bat1", 83}, {"tic1", 83},
                                                 {"cro1", 82}, {"poi1", 82}, {"zzz9", 82}};
    for (const auto& [id, effect] : cases)
        EXPECT_EQ(shapebuttonclick(makefourcc(id)), effect) << id;
    LayoutObject* b = shapebutton({{"SHAPEID", "bak1"}});
    EXPECT_EQ(getbuttoncode(b), makefourcc("bak1"));
    setbuttonshapes(b, makefourcc("fwd1"), makefourcc("fwd2"), makefourcc("fwd3"));
    EXPECT_EQ(getbuttoncode(b), makefourcc("fwd1"));
    // Three shapes are passed and none of them is for the disabled state, which takes over the
    // released one.
    EXPECT_EQ(sb(b)->disabled, makefourcc("fwd1"));
    LayoutObject* t = make(createtextbutton, parsetextbuttonkey, TEXTBUTTON_TYPE, {{"RELEASEDSHAPEID", "bak1"}});
    // A text button has no code, even with a released shape set.
    EXPECT_EQ(getbuttoncode(t), 0u);
}

TEST_F(Buttons, ACheckButtonTogglesOnceForPressesCloserThanItsDebounce)
{
    LayoutObject* c = make(createcheckbutton, parsecheckbuttonkey, CHECKBUTTON_TYPE, {});
    callshow(c);
    linkticks(3);
    click(c);
    EXPECT_EQ(c->options & CHECKBUTTON_CHECKED, CHECKBUTTON_CHECKED);
    linkticks(30);
    click(c);
    EXPECT_EQ(count("chek"), 1);
    // The click 30 ticks after the toggle was refused. This one comes only 21 after the refused
    // click but 51 after the toggle and is taken, so a refused press does not start the wait
    // again.
    linkticks(21);
    click(c);
    EXPECT_EQ(count("chek"), 2);
    EXPECT_EQ(c->options & CHECKBUTTON_CHECKED, 0);
    // A long press toggles once, however long it is held.
    linkticks(60);
    callmouse(c, 1, 0, 0);
    // The hold lasts 120 ticks, far longer than the 51 that let a new press through, and still
    // counts once.
    for (int i = 0; i < 40; i++) {
        linkticks(3);
        callmouse(c, 1, 0, 0);
    }
    callmouse(c, 0, 0, 0);
    EXPECT_EQ(count("chek"), 3);
    // The flag survives hide and show.
    callhide(c);
    callshow(c);
    EXPECT_EQ(c->options & CHECKBUTTON_CHECKED, CHECKBUTTON_CHECKED);
}

TEST_F(Buttons, DisablingATextButtonTellsWhetherItChangedAndKeepsTheLayoutsSilence)
{
    LayoutObject* b = make(createtextbutton, parsetextbuttonkey, TEXTBUTTON_TYPE, {});
    LayoutObject* quiet = make(createtextbutton, parsetextbuttonkey, TEXTBUTTON_TYPE, {{"NOSFX", "1"}});
    callshow(b);
    callshow(quiet);
    // The answer is 1 only when the state changed. Disabling also sets the option bit that
    // silences the button.
    EXPECT_EQ(settextbuttondisabled(b, 1), 1);
    EXPECT_EQ(settextbuttondisabled(b, 1), 0);
    EXPECT_EQ(b->options & OBJOPT_NOSFX, OBJOPT_NOSFX);
    // Disabled when its screen is left, it clicks again when it comes back.
    callhide(b);
    callshow(b);
    EXPECT_EQ(b->state & TEXTBUTTON_DISABLED, 0);
    EXPECT_EQ(b->options & OBJOPT_NOSFX, 0);
    // Showing had already enabled it, so there is nothing to change and the answer is 0.
    EXPECT_EQ(settextbuttondisabled(b, 0), 0);
    // A layout's NOSFX stays through disabling, enabling and showing.
    EXPECT_EQ(settextbuttondisabled(quiet, 1), 1);
    // Disabling and the layout's NOSFX use the same option bit, so enabling may clear it only
    // where the layout did not set it.
    EXPECT_EQ(settextbuttondisabled(quiet, 0), 1);
    EXPECT_EQ(quiet->options & OBJOPT_NOSFX, OBJOPT_NOSFX);
    callshow(quiet);
    EXPECT_EQ(quiet->options & OBJOPT_NOSFX, OBJOPT_NOSFX);
}

TEST_F(Buttons, ATextButtonChoosesOnAReleaseOverItAndTellsOfALongHover)
{
    LayoutObject* b = make(createtextbutton, parsetextbuttonkey, TEXTBUTTON_TYPE,
                           {{"DELAYTICKS", "30"}, {"TEXTID", "-5,2"}, {"TEXTXY", "4,3,2"}});
    const auto* t = reinterpret_cast<TextButtonObject*>(b);
    EXPECT_EQ(t->textid, -5);
    EXPECT_EQ(t->font, 2);
    EXPECT_EQ(t->align, 2);
    // No key sets this shape here, so "btnd" is the default.
    EXPECT_EQ(t->disabled, makefourcc("btnd"));
    callshow(b);
    hover(b, 1);
    click(b);
    EXPECT_EQ(count("butC"), 1);
    // The delay has to be exceeded: 30 ticks send nothing, 33 do, and the second update after that
    // does not repeat the message.
    linkticks(30);
    callupdate(b);
    EXPECT_EQ(count("dely"), 0);
    linkticks(3);
    callupdate(b);
    callupdate(b);
    EXPECT_EQ(count("dely"), 1);
    // Released elsewhere: no choice. Disabled: no press at all.
    callmouse(b, 1, 0, 0);
    hover(b, 0);
    callmouse(b, 0, 0, 0);
    EXPECT_EQ(count("butC"), 1);
    settextbuttondisabled(b, 1);
    hover(b, 1);
    click(b);
    EXPECT_EQ(count("butC"), 1);
}

TEST_F(Buttons, AHoveredButtonPutsItsHelpInTheCaption)
{
    LayoutObject* pane = make(createhelpcaption, parsehelpcaptionkey, HELPCAPTION_TYPE,
                              {{"OBJECTNAME", "hlp"}, {"XPOSITION", "300"}, {"YPOSITION", "400"}, {"WIDTH", "200"},
                               {"HEIGHT", "20"}});
    callshow(pane);
    // HELPPANEID finds the caption by its OBJECTNAME, and the first number of HELP is the text it
    // shows.
    LayoutObject* b = shapebutton({{"MODE", "5,3"}, {"HELPPANEID", "hlp"}, {"HELP", "-7,1,2,3,4,5"}});
    hover(b, 1);
    EXPECT_EQ(pane->state & HELPCAPTION_SHOWN, HELPCAPTION_SHOWN);
    // The middle of the button: 100 + 40 / 2.
    EXPECT_EQ(reinterpret_cast<HelpCaptionObject*>(pane)->pointerx, 120);
    EXPECT_EQ(reinterpret_cast<HelpCaptionObject*>(pane)->textid, -7);
    hover(b, 0);
    EXPECT_EQ(pane->state & HELPCAPTION_SHOWN, 0);
}

}  // namespace
