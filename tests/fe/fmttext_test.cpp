/*
 * Typesets marked-up text into binary blocks and reads them back to check wrapping, margins, runs
 * and buffer limits. Most tests go through typeset(), which builds a block in a guarded buffer and
 * hands it to decode(), and compare the lines that come out. Later tests load multitext files,
 * where each section becomes such a block, and draw a scrolled block in a box against a stored
 * picture. All of it needs the fonts loaded first, as widths and heights are measured from them.
 */
#include <cstring>
#include <string>
#include <vector>

#include "fe/engine/fefonts.h"
#include "fe/engine/fmttext.h"
#include "fetest.h"
#include "lib/core/memory.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "present/rig.h"
#include "fe/engine/feentry.h"
#include "lib/core/bytes.h"

namespace {

// A run is stored as a 2-byte x, one byte each for dy, font, colour and length, then the text: 6
// bytes plus its characters. dy lowers a run so that fonts of different ascents share a baseline.
struct TextRun {
    int x, dy, font, colour;
    std::string text;
};
// Stored as one byte of height and one byte for the number of runs, which is why a line cannot
// hold more than 255 of them.
struct Line {
    int height;
    std::vector<TextRun> runs;
    // Joins the runs, so a test can compare a line's words without caring where a font or colour
    // change split them.
    std::string text() const
    {
        std::string s;
        for (const TextRun& r : runs)
            s += r.text;
        return s;
    }
};

// Reads a block, checking that nothing lies past `size`.
std::vector<Line> decode(const std::vector<uint8_t>& buffer, uint32_t size)
{
    std::vector<Line> lines;
    // EXPECT is used throughout because gtest's ASSERT macros return without a value and so cannot
    // be used in a function that returns one.
    EXPECT_GE(size, 2u);
    const uint8_t* p = buffer.data();
    const uint8_t* end = p + size;
    const uint32_t count = fmtread16(&p);
    for (uint32_t i = 0; i < count; i++) {
        EXPECT_LE(p + 2, end);
        Line line;
        line.height = fmtreadbyte(&p);
        const int runs = fmtreadbyte(&p);
        for (int r = 0; r < runs; r++) {
            EXPECT_LE(p + 6, end);
            TextRun run;
            run.x = int(fmtread16(&p));
            // The byte is signed: 0xFF means -1, not 255.
            run.dy = int8_t(fmtreadbyte(&p));
            run.font = fmtreadbyte(&p);
            run.colour = fmtreadbyte(&p);
            const int length = fmtreadbyte(&p);
            EXPECT_LE(p + length, end);
            run.text.assign(reinterpret_cast<const char*>(p), size_t(length));
            p += length;
            line.runs.push_back(run);
        }
        lines.push_back(line);
    }
    // Ending exactly here shows that the reported size has neither spare bytes nor missing ones.
    EXPECT_EQ(p, end);
    return lines;
}

// Writes the font pack into the tree and sets the mode before loading, since the six fonts written
// are those of mode 1. Teardown runs the other way, freeing the fonts before the tree's memory
// goes.
struct Typeset : fetest::Tree {
    void SetUp() override
    {
        Tree::SetUp();
        putfonts();
        setfemodefortests(1);
        loadfefonts();
    }
    void TearDown() override
    {
        freefefonts();
        setfemodefortests(0);
        Tree::TearDown();
    }
    // Leaves the measured font selected, so calls that rely on the current font must not assume it
    // is unchanged.
    static int widthof(const std::string& text, int font = 0)
    {
        setfefont(font);
        return textpixels(text.c_str());
    }
    struct Result {
        std::vector<Line> lines;
        uint32_t size = 0, used = 0;
    };
    static Result typeset(const std::string& markup, int width = 200, uint32_t room = 4096)
    {
        // The typesetter is told of `room` bytes only; the 16 behind them hold 0xEE, and a changed
        // one shows a write past the end.
        std::vector<uint8_t> buffer(room + 16, 0xEE);
        FmtTextBuilder b;
        beginfmttext(&b, buffer.data(), room, width);
        addfmttext(&b, markup.data(), int32_t(markup.size()));
        Result r;
        r.size = endfmttext(&b, &r.used);
        for (size_t i = room; i < buffer.size(); i++)
            EXPECT_EQ(buffer[i], 0xEE) << "written past the buffer at " << i;
        // Below 2 bytes there is not even a line count to read, so the lines stay empty.
        if (r.size >= 2)
            r.lines = decode(buffer, r.size);
        return r;
    }
};

TEST_F(Typeset, TheMarkupsEdgeCases)
{
    struct Case {
        const char* markup;
        std::vector<std::string> lines;   // the text of each line
    };
    // Spaces inside a line collapse to one but a leading one stays. Unknown tags, font 9 and
    // colour 30 are passed over, leaving font and colour at 0. In the tab case there is one stop,
    // so the second {T} finds none and its text is dropped up to the next {N}.
    const Case cases[] = {
        {"a  b", {"a b"}},
        {" a", {" a"}},
        {"{LB}x ab{LB}cd", {"{x ab{cd"}},
        {"{FONT 9}a{COLOUR 30}b", {"ab"}},
        {"{BOGUS 3}a {FONT} b", {"a b"}},
        {"one{N}{N}two", {"one", "", "two"}},
        {"{TABS 100}{T}a{T}dropped words{N}kept", {"a", "kept"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        const Result r = typeset(c.markup);
        ASSERT_EQ(r.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); i++) {
            EXPECT_EQ(r.lines[i].text(), c.lines[i]);
            for (const TextRun& run : r.lines[i].runs) {
                EXPECT_EQ(run.font, 0);
                EXPECT_EQ(run.colour, 0);
            }
        }
    }
    // An empty line takes its font's height.
    EXPECT_EQ(typeset("one{N}{N}two").lines[1].height, getfontheight(0));
}

TEST_F(Typeset, WordsWrapAtTheWidthAndSpJoinsThem)
{
    // {SP} is a space that may not break, so "dd ee" has to turn up whole on some line.
    const Result r = typeset("aaaa bbbb cccc dd{SP}ee ffff", 60);
    ASSERT_GE(r.lines.size(), 3u);
    bool joined = false;
    for (const Line& l : r.lines) {
        const std::string t = l.text();
        EXPECT_LE(widthof(t), 60) << t;
        EXPECT_NE(t.back(), ' ');   // the breaking space went with the break
        joined = joined || t.find("dd ee") != std::string::npos;
    }
    EXPECT_TRUE(joined);
}

TEST_F(Typeset, MarginsTabsAndAlignment)
{
    // {LMARGIN 1500} is the whole width.
    Result r = typeset("{LMARGIN 1500}a");
    ASSERT_EQ(r.lines.size(), 1u);
    // Margins are in thousandths of the width. 1500 would be 300 pixels here, so it is held at
    // 1000, which is 200, and the letter is still placed.
    EXPECT_EQ(r.lines[0].runs[0].x, 200);
    // A number tag without its number changes nothing.
    r = typeset("{LMARGIN}a");
    EXPECT_EQ(r.lines[0].runs[0].x, 0);

    // A right tab at the half ends its text there and does not wrap it,
    // where plain text of that width wraps.
    const std::string text = "aaaa bbbb cccc dddd eeee";
    ASSERT_LT(widthof(text), 200);
    r = typeset("{TABS R500}{T}" + text, 400);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].text(), text);
    // R500 of 400 pixels is 200, where the text must end. The last check gives the same text a
    // left margin of 240, which leaves 160 pixels and forces a wrap.
    EXPECT_EQ(r.lines[0].runs[0].x + widthof(text), 200);
    EXPECT_GT(typeset("{LMARGIN 600}" + text, 400).lines.size(), 1u);

    r = typeset("{RIGHT}abc");
    EXPECT_EQ(r.lines[0].runs[0].x, 200 - widthof("abc"));
    r = typeset("{CENTER}abcd");
    // Both halves round up before the subtraction when odd: a 31-pixel text would start at 100 -
    // 16 = 84.
    EXPECT_EQ(r.lines[0].runs[0].x, (200 + 1) / 2 - (widthof("abcd") + 1) / 2);
}

TEST_F(Typeset, FontsAndColoursMakeRunsOnTheBaseline)
{
    const Result r = typeset("a{FONT 2}B{COLOUR 3}c");
    ASSERT_EQ(r.lines.size(), 1u);
    ASSERT_EQ(r.lines[0].runs.size(), 3u);
    EXPECT_EQ(r.lines[0].height, getfontheight(2));
    // The line is as tall as font 2, so the smaller font's run moves down by the difference in
    // ascent while the taller one stays at 0.
    EXPECT_EQ(r.lines[0].runs[0].dy, getfontascent(2) - getfontascent(0));
    EXPECT_EQ(r.lines[0].runs[1].dy, 0);
    EXPECT_EQ(r.lines[0].runs[2].colour, 3);
    EXPECT_EQ(r.lines[0].runs[1].x, widthof("a"));
}

TEST_F(Typeset, ALineKeepsAt255Runs)
{
    std::string markup = "{NOWRAP}";
    // Each colour change starts a new run, so this asks for 300 on one unwrapped line. 255
    // one-letter runs need 2 + 2 + 255 x 7 = 1,789 bytes, so it is the one-byte run count that
    // stops the line, not the buffer.
    for (int i = 0; i < 300; i++)
        markup += i % 2 ? "{COLOUR 1}x" : "{COLOUR 2}y";
    const Result r = typeset(markup, 200, 8192);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].runs.size(), 255u);
}

TEST_F(Typeset, ASmallBufferKeepsTheLinesThatFit)
{
    std::string markup;
    for (int i = 0; i < 20; i++)
        markup += "line" + std::to_string(i) + "{N}";
    const Result whole = typeset(markup);
    ASSERT_EQ(whole.lines.size(), 20u);
    // "line0" takes 2 + 6 + 5 = 13 bytes, so with the 2-byte count the first three lines end at
    // 15, 28 and 41. Room 40 is thus one byte short of the third line, 41 fits it exactly, and 2
    // holds nothing but the count.
    for (uint32_t room : {0u, 1u, 2u, 9u, 40u, 41u, 100u}) {
        SCOPED_TRACE(room);
        const Result r = typeset(markup, 200, room);
        // `used` tells what the whole text needs, however little room was given, so a caller can
        // learn the right size from a buffer that was too small.
        EXPECT_EQ(r.used, whole.used);
        if (room < 2) {
            EXPECT_EQ(r.size, 0u);
            continue;
        }
        EXPECT_LE(r.size, room);
        for (size_t i = 0; i < r.lines.size(); i++)
            EXPECT_EQ(whole.lines[i].text().rfind(r.lines[i].text(), 0), 0u);
    }
}

// ---- multitext files ------------------------------------------------------------------------

int32_t fixedwidth(void* argument, int)
{
    // Ignores the int it is passed, so every section is set to the one width the argument points
    // at.
    return *static_cast<int32_t*>(argument);
}

TEST_F(Typeset, MultitextSectionsLoadAndBadOnesGiveNull)
{
    const std::string longline(1100, 'w');
    // Mixes comments, blank lines and keys with and without spaces round the "=". The header
    // promises three sections but the file has two, so the third must come back null while the
    // count stays 3.
    put("fe\\hist\\a.txt", "; a comment\r\n\r\n[multitext]\r\nnumsections = 3\r\nbufsize=4000\r\n\r\n"
                           "[section]\r\nfirst {N}section\r\n\r\n; between\r\n[section]\r\n" +
                               longline + "\r\n\r\nnot a section\r\n");
    int32_t width = 300;
    void* set = loadmultitext(".\\fe\\hist\\a.txt", 0, 0, 0, fixedwidth, &width);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(std::string(getmemname(set)), "FEMTLOAD");
    ASSERT_EQ(multitextcount(set), 3);
    const uint8_t* first = multitextsection(set, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(readle16(first), 2u);
    const uint8_t* second = multitextsection(set, 1);
    ASSERT_NE(second, nullptr);
    // The long line was cut at the line buffer: 1,023 characters in runs of 255.
    const uint8_t* p = second;
    const uint32_t lines = fmtread16(&p);
    size_t characters = 0;
    for (uint32_t i = 0; i < lines; i++) {
        fmtreadbyte(&p);
        const int runs = fmtreadbyte(&p);
        for (int r = 0; r < runs; r++) {
            // p[5] is the run's length byte, the last of its 6-byte head; the step passes the head
            // and the text.
            characters += p[5];
            p += 6 + p[5];
        }
    }
    EXPECT_EQ(characters, 255u);   // one word: the rest of a 1,023-character word is dropped
    EXPECT_EQ(multitextsection(set, 2), nullptr);
    freememadr(set);

    // An unreadable number, a wrong heading, an empty file and, further down, a missing one each
    // give a set with no sections, not null. Callers test the count, and still have a block to
    // free.
    for (const char* header : {"[multitext]\nnumsections = x\n\n", "[other]\n", ""}) {
        put("fe\\hist\\b.txt", header);
        set = loadmultitext(".\\fe\\hist\\b.txt", 0, 0, 0, fixedwidth, &width);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(multitextcount(set), 0);
        freememadr(set);
    }
    set = loadmultitext(".\\fe\\hist\\none.txt", 0, 0, 0, fixedwidth, &width);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(multitextcount(set), 0);
    freememadr(set);
}

TEST_F(Typeset, MultitextReadsThePartOfAFileItIsGiven)
{
    const std::string part = "[multitext]\nnumsections=1\nbufsize=200\n\n[section]\nhello\n";
    put("fe\\hist\\c.txt", "junk junk\n" + part + "\n[section]\nmore\n");
    int32_t width = 300;
    // "junk junk\n" is 10 bytes, so the read starts at the heading, and the length ends it before
    // the second [section].
    void* set = loadmultitext(".\\fe\\hist\\c.txt", 10, int32_t(part.size()), 0, fixedwidth, &width);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(multitextcount(set), 1);
    ASSERT_NE(multitextsection(set, 0), nullptr);
    freememadr(set);
}

// ---- the box --------------------------------------------------------------------------------

struct Box : Typeset {
    rig::MemoryDisplay display;
    void SetUp() override
    {
        Typeset::SetUp();
        ASSERT_TRUE(display.open(16));
        loadfefonts();
    }
    void TearDown() override
    {
        // The display closes before the base teardown, which frees the fonts and the tree.
        display.close();
        Typeset::TearDown();
    }
};

TEST_F(Box, AScrolledBoxDrawsItsWindowOfTheBlock)
{
    createobjectpool(4096);
    LayoutObject* box = createfmtbox();
    const LayStatement keys[] = {{"LEFTBORDER", "10"}, {"RIGHTBORDER", "10"}, {"TOPBORDER", "8"},
                                 {"BOTTOMBORDER", "8"}, {"SHAPEID", "null"}, {"XPOSITION", "1"}};
    for (const LayStatement& k : keys)
        EXPECT_EQ(parsefmtboxkey(box, &k), k.key[0] == 'X' ? 0 : 1) << k.key;
    box->x = 100;
    box->y = 80;
    box->width = 300;
    box->height = 200;
    box->show(box);
    // The borders come off both sides: 300 - 10 - 10 = 280 across and 200 - 8 - 8 = 184 down.
    EXPECT_EQ(getfmtinnerwidth(box), 280);
    EXPECT_EQ(getfmtinnerheight(box), 184);

    std::string markup;
    // Every third line is centred in font 2 and the rest have a right-aligned part. The tags after
    // {N} put alignment and font back, or they would carry into the next line.
    for (int i = 0; i < 30; i++)
        markup += "{COLOUR " + std::to_string(1 + i % 12) + "}Line " + std::to_string(i) +
                  (i % 3 ? " {RIGHT}right" : " {CENTER}{FONT 2}MID") + "{N}{LEFT}{FONT 0}";
    std::vector<uint8_t> block(8192);
    FmtTextBuilder b;
    beginfmttext(&b, block.data(), uint32_t(block.size()), getfmtinnerwidth(box));
    addfmttext(&b, markup.data(), int32_t(markup.size()));
    ASSERT_GT(endfmttext(&b, nullptr), 2u);
    // The state is cleared before each call, so a redraw flag seen afterwards can only come from
    // that call. Setting the scroll to 40 a second time must leave it clear.
    box->state = 0;
    setfmttext(box, block.data());
    EXPECT_EQ(box->state & OBJSTATE_REDRAW, OBJSTATE_REDRAW);
    EXPECT_EQ(getfmttotalheight(box), fmttextheight(block.data()));
    box->state = 0;
    setfmtscroll(box, 40);
    EXPECT_EQ(box->state & OBJSTATE_REDRAW, OBJSTATE_REDRAW);
    box->state = 0;
    setfmtscroll(box, 40);
    EXPECT_EQ(box->state, 0);

    ASSERT_EQ(selectbackwindow(), 1);
    // The clip is cleared so that the fill covers the whole screen, then set to the box, so any
    // text drawn outside it would be cut off.
    clearclip();
    fillrect(0, 0, 640, 480, getrgbcolour(0xFF102030));
    setclip(box->x, box->y, box->x + box->width, box->y + box->height);
    box->draw(box);
    nullwindow();
    const rig::Frame f = rig::MemoryDisplay::pixels16(true);
    ASSERT_EQ(f.width, 640);
    const rig::GoldenResult g = rig::matchgolden(f, "fmtbox_scrolled");
    EXPECT_TRUE(g.match) << g.message;
    box->hide(box);
}

}  // namespace
