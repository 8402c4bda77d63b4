/*
 * Checks the text entry and the help caption by building them from layout keys, calling their
 * handlers directly and reading back their fields. Time is the global timerticks, which the tests
 * advance themselves, so blinking and fading are exact to the tick. Expected positions are
 * computed from text widths measured in the loaded font and not written as fixed numbers. Both
 * fixtures need the fonts loaded before an object is made.
 */
#include "fe/engine/fefonts.h"
#include "fe/engine/festrings.h"
#include "fe/objects/helpcaption.h"
#include "fe/objects/textentry.h"
#include "lib/gfx/text.h"
#include "objtest.h"

namespace {

using objtest::messages;

struct Entries : objtest::Rig {
    void SetUp() override
    {
        // The rig comes up first, then the font files are put in place, then they are loaded.
        // TearDown frees the fonts before the rig goes down.
        Rig::SetUp();
        putfonts();
        loadfefonts();
    }
    void TearDown() override
    {
        freefefonts();
        Rig::TearDown();
    }
    LayoutObject* entry(int width, const char* length)
    {
        LayoutObject* e = make(createtextentry, parsetextentrykey, TEXTENTRY_TYPE,
                               {{"XPOSITION", "10"}, {"YPOSITION", "10"}, {"WIDTH", std::to_string(width)},
                                {"HEIGHT", "20"}, {"TEXTLENGTH", length}, {"FONTID", "1"}});
        callshow(e);
        return e;
    }
    static std::string text(const LayoutObject* e)
    {
        char buffer[TEXTENTRY_TEXT];
        gettextentrytext(e, buffer);
        return buffer;
    }
    // Feeds the keys to the object's own handler one at a time. The cast keeps a character above
    // 127 from arriving as a negative number where char is signed.
    static void type(LayoutObject* e, const std::string& keys)
    {
        for (char c : keys)
            e->key(e, uint8_t(c));
    }
    // Measures in font 1, the FONTID the entries are given, so the expected widths agree with what
    // the entry itself measures.
    static int width(const char* s)
    {
        setfefont(1);
        int x = 0, y = 0, w = 0, h = 0;
        textextent(s, &x, &y, &w, &h);
        return w;
    }
};

// Counts the calls of the done function. It is shared by the whole process, so a test sets it to
// zero before it counts.
int entrydonecalls;
void entrydone(LayoutObject*)
{
    entrydonecalls++;
}

TEST_F(Entries, ALengthOfThreeTakesFourCharactersAndControlCodesNone)
{
    LayoutObject* e = entry(300, "3");
    hover(e, 1);
    click(e);
    EXPECT_EQ(count("butC"), 1);
    EXPECT_EQ(e->state & TEXTENTRY_EDITING, TEXTENTRY_EDITING);
    // The literal is split because a hex escape takes every hex digit that follows: "\x1bcdef"
    // would be one character. Of the keys sent, a, b, c and d are kept, the three control codes
    // are skipped, and e and f find the entry full.
    type(e, std::string("ab\x01\x02\x1b") + "cdef");
    EXPECT_EQ(text(e), "abcd");
    type(e, "\b\b\b\b\b");
    EXPECT_EQ(text(e), "");   // Backspace on an empty entry leaves it empty
    EXPECT_EQ(reinterpret_cast<TextEntryObject*>(e)->editlength, 0);
}

TEST_F(Entries, ACharacterThatWouldReachTheEdgeIsNotKept)
{
    // Room for two characters: the third would stand within 2 pixels of the edge.
    const int w = width("ab") + width("c") + 2;
    LayoutObject* e = entry(w, "20");
    settextentryediting(e, 1);
    type(e, "abc");
    EXPECT_EQ(text(e), "ab");
    LayoutObject* wider = entry(w + 1, "20");
    settextentryediting(wider, 1);
    type(wider, "abc");
    EXPECT_EQ(text(wider), "abc");
}

TEST_F(Entries, EnterOrASecondClickEndsEditingThroughTheDoneFunction)
{
    LayoutObject* e = entry(300, "10");
    settextentrydone(e, entrydone);
    settextentrytext(e, "Bob");
    settextentryediting(e, 1);
    type(e, "s");
    EXPECT_EQ(text(e), "Bobs");
    entrydonecalls = 0;
    type(e, "\r");
    EXPECT_EQ(entrydonecalls, 1);
    EXPECT_EQ(e->state & TEXTENTRY_EDITING, 0);
    type(e, "x");   // not editing: nothing
    EXPECT_EQ(text(e), "Bobs");
    hover(e, 1);
    // This click starts editing and sends butC, so the done count stays at 1. The next one ends
    // editing: it calls the done function and sends no second butC.
    click(e);
    EXPECT_EQ(entrydonecalls, 1);
    click(e);
    EXPECT_EQ(entrydonecalls, 2);
    EXPECT_EQ(count("butC"), 1);
}

TEST_F(Entries, TheCursorBlinksEveryFiftyTicksWhileEditing)
{
    LayoutObject* e = entry(300, "10");
    settextentryediting(e, 1);
    // Showing the entry and starting to edit may already have marked areas as dirty. They are
    // cleared so that only the blink is counted.
    cleardirtyrects();
    timerticks += 49;
    callupdate(e);
    const DirtyRect* rects = nullptr;
    EXPECT_EQ(getdirtyrects(&rects), 0);
    timerticks += 1;
    callupdate(e);
    EXPECT_EQ(getdirtyrects(&rects), 1);
}

struct Captions : Entries {
    LayoutObject* caption(const objtest::Keys& more)
    {
        objtest::Keys keys = {{"XPOSITION", "100"}, {"YPOSITION", "400"}, {"WIDTH", "300"}, {"HEIGHT", "20"}};
        keys.insert(keys.end(), more.begin(), more.end());
        LayoutObject* c = make(createhelpcaption, parsehelpcaptionkey, HELPCAPTION_TYPE, keys);
        callshow(c);
        return c;
    }
    static HelpCaptionObject* hc(LayoutObject* o) { return reinterpret_cast<HelpCaptionObject*>(o); }
};

TEST_F(Captions, TheFadeRunsFifteenStepsOfFourTicksAndRestartsOnEveryShow)
{
    LayoutObject* c = caption({{"TEXTBACKCOLOUR", "H123456"}, {"TEXTBACKSHADOW", "50"}});
    EXPECT_EQ(hc(c)->backcolour, 0xFF123456u);
    // A shadow of 50 per cent is kept on a scale of 255, rounded down: 127.
    EXPECT_EQ(hc(c)->backshadow, 127);
    showhelpcaption(c, 320, -3);
    EXPECT_EQ(helpcaptionfade(hc(c)->fadestep), 0xFF111111u);
    int updates = 0;
    // The bound of 100 makes a fade that does not end fail the count below instead of hanging the
    // test. Each step adds 0x11 to the grey, so fifteen steps reach 0xFF.
    while ((c->state & HELPCAPTION_FADING) && updates < 100) {
        callupdate(c);
        updates++;
        timerticks += 4;
    }
    EXPECT_EQ(updates, 15);
    EXPECT_EQ(helpcaptionfade(hc(c)->fadestep), 0xFFFFFFFFu);
    showhelpcaption(c, 320, -3);
    EXPECT_EQ(helpcaptionfade(hc(c)->fadestep), 0xFF111111u);
    EXPECT_EQ(c->state & HELPCAPTION_FADING, HELPCAPTION_FADING);
    clearhelpcaption(c);
    EXPECT_EQ(c->state & (HELPCAPTION_SHOWN | HELPCAPTION_FADING), 0);
}

TEST_F(Captions, TheTextStandsLeftOfThePointerOrFlushWithoutTheLine)
{
    const int w = width(getfestring(3));
    LayoutObject* pointed = caption({});
    showhelpcaption(pointed, 320, -3);
    // The corner lies 10 left of the given 320, the pointer line at half the height (400 + 20 /
    // 2), and the text ends 4 before the corner. Without the line the text uses the caption's own
    // box, 100 to 400: flush right at 400 - w, or centred on 250.
    EXPECT_EQ(hc(pointed)->cornerx, 310);
    EXPECT_EQ(hc(pointed)->pointery, 410);
    EXPECT_EQ(hc(pointed)->textx, 310 - (w + 4));
    LayoutObject* right = caption({{"NOLINE", "1"}, {"ALLIGNMENT", "0"}});
    showhelpcaption(right, 320, -3);
    EXPECT_EQ(hc(right)->textx, 400 - w);
    EXPECT_EQ(hc(right)->texty, 400);
    LayoutObject* centred = caption({{"NOLINE", "1"}, {"ALLIGNMENT", "1"}});
    showhelpcaption(centred, 320, -3);
    EXPECT_EQ(hc(centred)->textx, 250 - w / 2);
}

}  // namespace
