// The monochrome console's buffer, sentinel validation, the memory map files
// and the memory display driven by injected keys.
#include "lib/gfx/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "lib/io/crc.h"
#include "lib/core/memory.h"
#include "lib/reportcases.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/core/fatal.h"
#include "lib/io/filetree.h"
#include "lib/window/input.h"
#include "lib/gfx/wins.h"
#include "testarena.h"

namespace {

// ---- the monochrome console ---------------------------------------------------------

std::string cells(int row, int column, int count)
{
    const uint8_t* b = getmonobuffer();
    std::string s;
    for (int i = 0; i < count; ++i) {
        const uint8_t c = b[(row * MONO_COLUMNS + column + i) * 2];
        s += c ? static_cast<char>(c) : '.';
    }
    return s;
}

uint8_t attributeat(int row, int column)
{
    return getmonobuffer()[(row * MONO_COLUMNS + column) * 2 + 1];
}

struct MonoConsole : ::testing::Test {
    void SetUp() override
    {
        setmonolevel(2);
        monosetpage(0);
        monosettop(0);
        monosetattr(7);
        monosettab(8);
        monoprintf("\f");
        monoclear();
    }
    void TearDown() override { setmonolevel(0); }
};

TEST_F(MonoConsole, BelowLevelTwoNothingIsTouched)
{
    monoprintfat(3, 3, "seen");
    std::vector<uint8_t> before(getmonobuffer(), getmonobuffer() + MONO_BYTES);
    const int position = getmonoposition();
    for (int level : {0, 1}) {
        setmonolevel(level);
        monoprintf("hidden\n");
        monoprintfat(0, 0, "hidden");
        monoclear();
        EXPECT_EQ(std::vector<uint8_t>(getmonobuffer(), getmonobuffer() + MONO_BYTES), before);
        EXPECT_EQ(getmonoposition(), position);
    }
}

TEST_F(MonoConsole, ControlCodes)
{
    monoprintfat(0, 2, "AB\x0e\x1f" "C\bD");
    EXPECT_EQ(cells(2, 0, 4), "ABD.");
    EXPECT_EQ(attributeat(2, 1), 7);
    EXPECT_EQ(attributeat(2, 2), 0x1f);   // D over C with the new attribute
    monoprintfat(3, 4, "x\ty\tz");
    EXPECT_EQ(cells(4, 3, 14), "x....y.......z");
    monosettab(1);   // tab widths below 2 leave the position alone
    monoprintfat(0, 5, "a\tb");
    EXPECT_EQ(cells(5, 0, 3), "ab.");
    monosettab(0);   // ignored: the width stays 1
    monoprintfat(0, 6, "p\nq\x01r");
    EXPECT_EQ(cells(6, 0, 2), "p.");
    EXPECT_EQ(cells(7, 0, 2), "qr");   // code 1 is ignored
    monosettop(3);
    monoprintfat(40, 20, "\vtop");
    EXPECT_EQ(cells(3, 0, 3), "top");
    monoprintf("\f");
    EXPECT_EQ(cells(2, 0, 3), "...");
    EXPECT_EQ(getmonoposition(), 3 * MONO_COLUMNS * 2);
    monoprintfat(0, 0, "\bback");   // at the start: no move
    EXPECT_EQ(cells(0, 0, 4), "back");
    monoprintfat(90, 0, "!");   // out-of-range cell: written at the current position
    EXPECT_EQ(cells(0, 4, 1), "!");
}

TEST_F(MonoConsole, LineFeedOnLastRowScrollsOnlyTheRegion)
{
    for (int row = 0; row < MONO_ROWS; ++row)
        monoprintfat(0, row, "r%02d", row);
    monosettop(10);
    monoprintfat(0, 24, "end\n");
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(cells(row, 0, 3), "r" + std::string(row < 10 ? "0" : "") + std::to_string(row)) << row;
    for (int row = 10; row < 23; ++row)
        EXPECT_EQ(cells(row, 0, 3), "r" + std::to_string(row + 1)) << row;
    EXPECT_EQ(cells(23, 0, 3), "end");
    EXPECT_EQ(cells(24, 0, 3), "...");
    EXPECT_EQ(getmonoposition(), 24 * MONO_COLUMNS * 2);
    // A character in the last cell scrolls too.
    monoprintfat(79, 24, "Z");
    EXPECT_EQ(cells(23, 79, 1), "Z");
    EXPECT_EQ(getmonoposition(), 24 * MONO_COLUMNS * 2);
}

TEST_F(MonoConsole, PagesAreSeparateAndLongTextIsCut)
{
    monoprintfat(0, 0, "zero");
    monosetpage(1);
    monoclear();
    EXPECT_EQ(cells(0, 0, 4), "....");
    monosetpage(0);
    EXPECT_EQ(cells(0, 0, 4), "zero");
    const std::string longtext(300, 'w');
    monoprintfat(0, 0, "%s", longtext.c_str());
    EXPECT_EQ(cells(3, 0, 16), std::string(16, 'w'));   // 256 characters: 3 rows and 16
    EXPECT_EQ(cells(3, 16, 1), ".");
}

// ---- memory: a small class with every trailer field ------------------------------------

struct SmallClass {
    std::vector<uint8_t> area = std::vector<uint8_t>(4096);
    int number = getfreememclass();
    explicit SmallClass(int sentinel = 1)
    {
        EXPECT_GT(creatememclass(number, "SMALL", area.data(), 4096, 8, 16, 16, sentinel, 1, 1, 0), 0u);
    }
    ~SmallClass() { deletememclass(number); }
    uint8_t* reserve(const char* name, int size, const char* file, int line, uint8_t fill)
    {
        liberrorfile = file;
        liberrorline = line;
        auto* p = static_cast<uint8_t*>(reservememadr(name, size, static_cast<uint32_t>(number)));
        EXPECT_NE(p, nullptr);
        for (int i = 0; i < size; ++i)
            p[i] = static_cast<uint8_t>(fill + i);
        return p;
    }
};

struct MemoryMap : FileTree {
    void SetUp() override
    {
        FileTree::SetUp();
        ASSERT_TRUE(testarenaup());
    }
};

std::vector<std::string> linesof(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string hex4(uint16_t v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v);
    return b;
}

TEST_F(MemoryMap, MapFilesAreNumberedAndExact)
{
    SmallClass c;
    uint8_t* alpha = c.reserve("alpha", 100, "fe\\menu", 42, 1);
    uint8_t* beta = c.reserve("beta", 40, "cmn\\queue", 7, 9);
    ASSERT_EQ(writememmap(c.number, 1), 0);
    ASSERT_EQ(writememmap(c.number, 0), 1);
    const auto hexlines = linesof(host("Install/MEMMAP00.TXT"));
    const auto declines = linesof(host("Install/MEMMAP01.TXT"));
    ASSERT_GE(hexlines.size(), 8u);
    ASSERT_EQ(hexlines.size(), declines.size());

    const uint32_t used = 140;
    char expect[96];
    std::snprintf(expect, sizeof expect, "Used memory  = %08x", used);
    EXPECT_EQ(hexlines[1], expect);
    // The precision pads the decimal forms with zeros too.
    EXPECT_EQ(declines[1], "Used memory  = 00000140");
    EXPECT_EQ(hexlines[0].substr(0, 15), "Total memory = ");
    EXPECT_EQ(hexlines[2].size(), 15u + 10u);   // free memory in ten hex digits
    EXPECT_EQ(hexlines[3].size(), 21u + 10u);
    EXPECT_EQ(hexlines[4], "");
    EXPECT_EQ(hexlines[5], "IDX NAME              SIZE  ADDRESS FLAGS   FILE           LINE CRC  SNTL");

    // Blocks in address order: the LOW guard, alpha, beta, the free space, the HIGH guard.
    const std::string a = hexlines[7], b = hexlines[8];
    EXPECT_EQ(a.substr(0, 27), "001 alpha               64 ");
    EXPECT_EQ(a.substr(a.size() - 29), "fe\\menu          42 " + hex4(crc16(alpha, 100)) + "   OK");
    EXPECT_EQ(declines[7].substr(0, 27), "001 alpha              100 ");
    EXPECT_EQ(b.substr(0, 27), "002 beta                28 ");
    EXPECT_EQ(b.substr(b.size() - 29), "cmn\\queue         7 " + hex4(crc16(beta, 40)) + "   OK");
    EXPECT_EQ(hexlines[9].substr(0, 16), "     SPACE      ");
    EXPECT_EQ(hexlines[9].substr(hexlines[9].size() - 16), "     0 0000     ");
    // The sentinel flag shows in its own position.
    EXPECT_NE(a.find(" e----"), std::string::npos);
}

TEST_F(MemoryMap, FullDirectoryUsesXX)
{
    SmallClass c;
    for (int k = 0; k < 100; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "Install/MEMMAP%02d.TXT", k);
        root.put(name, "old");
    }
    EXPECT_EQ(writememmap(c.number, 1), 100);
    EXPECT_NE(host("Install/MEMMAPxx.TXT").find("IDX NAME"), std::string::npos);
    EXPECT_EQ(host("Install/MEMMAP42.TXT"), "old");
}

TEST_F(MemoryMap, ValidateCatchesASmashedSentinel)
{
    SmallClass c;
    uint8_t* alpha = c.reserve("alpha", 100, "fe\\menu", 42, 1);
    c.reserve("beta", 40, "cmn\\queue", 7, 9);
    EXPECT_NE(validatemem(c.number), 0);
    EXPECT_NE(validateallmem(), 0);
    // An overrun of one byte past the data (made where the arena guard, when
    // built in, lets it be made).
    memopentail(alpha);
    alpha[100] = 'X';
    memguardtail(alpha);
    EXPECT_EQ(quietly([&] { return validatemem(c.number); }), 0);
    EXPECT_EQ(quietly([] { return validateallmem(); }), 0);
    // The map marks it too.
    ASSERT_EQ(writememmap(c.number, 1), 0);
    EXPECT_NE(host("Install/MEMMAP00.TXT").find(hex4(crc16(alpha, 100)) + "  BAD"), std::string::npos);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((reporttostderr(), validatemem(c.number)), ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "validatemem - SENTINEL CORRUPTED.  BLOCK 'alpha' ADR 0x[0-9a-f]+, LENGTH 100\n"
                "Sentinel ADR 0x[0-9a-f]+, VALUE 'XEND'");
    memopentail(alpha);
    alpha[100] = 'B';
    memguardtail(alpha);
    EXPECT_NE(validatemem(c.number), 0);
}

TEST_F(MemoryMap, ClassWithoutSentinelsAlwaysPasses)
{
    SmallClass c(0);
    uint8_t* p = c.reserve("plain", 32, "x", 1, 0);
    memopentail(p);
    p[32] = 'Q';
    memguardtail(p);
    EXPECT_NE(validatemem(c.number), 0);
}

TEST_F(MemoryMap, BrokenChainStopsTheWalk)
{
    SmallClass c;
    uint8_t* p = c.reserve("alpha", 32, "x", 1, 0);
    auto* h = reinterpret_cast<MemBlockHeader*>(p) - 1;
    MemBlockHeader* keep = h->next;
    h->next = h;   // points backwards: the walk would never end
    EXPECT_EQ(quietly([&] { return validatemem(c.number); }), 0);
    h->next = keep;
}

// ---- the memory display, on a console that records what it is given -----------------------

std::deque<int> keys;
std::vector<std::string> screen;
std::vector<int> roles;
std::string laststatus;
std::vector<std::string> statuses, printed;
int opened, closed;

void recclear()
{
    screen.assign(25, "");
    roles.assign(25, -1);
}
const ConsoleOps recorder = {
    [] { ++opened; recclear(); return 1; },
    [] { ++closed; },
    [](int* rows, int* columns, int* width, int* height, int* graphics) {
        *rows = 25, *columns = 80, *width = 640, *height = 200, *graphics = 0;
    },
    [](int column, int row, int role, const char* text) {
        if (row < 0 || row >= 25)
            return;
        std::string& s = screen[row];
        if (s.size() < size_t(column))
            s.resize(column, ' ');
        s = s.substr(0, column) + text;
        roles[row] = role;
        printed.push_back(text);
    },
    [](const char* text) {
        laststatus = text;
        statuses.push_back(text);
    },
    [](const ShapeHeader*, int, int) {},
    [] {
        if (keys.empty())
            return 27;
        const int k = keys.front();
        keys.pop_front();
        return k;
    },
    recclear,
    [](int, int, int) {},
    [](int, uint32_t) {},
};

struct MemDisplay : MemoryMap {
    int saved = 0;
    void SetUp() override
    {
        MemoryMap::SetUp();
        saved = defaultmemclass;
        setmemdisplayconsole(&recorder);
        opened = closed = 0;
        laststatus.clear();
        statuses.clear();
        printed.clear();
    }
    void TearDown() override
    {
        setmemdisplayconsole(nullptr);
        defaultmemclass = saved;
        MemoryMap::TearDown();
    }
};

TEST_F(MemDisplay, KeysMoveSwitchFormatAndDump)
{
    SmallClass c;
    c.reserve("alpha", 100, "fe\\menu", 42, 1);
    c.reserve("beta", 40, "cmn\\queue", 7, 9);
    defaultmemclass = c.number;
    keys = {0x5000, 0x5000, 0x5000, 0x4800, 'H', 'P', 27};
    memsizedisplay();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(screen[0].substr(0, 11), "Class=SMALL");
    EXPECT_NE(screen[0].find("Mem Blocks=5"), std::string::npos);
    EXPECT_EQ(screen[1].substr(0, 15), "Total=" + std::string(screen[1].substr(6, 8)) + " ");
    EXPECT_NE(screen[1].find("Used=00000140 "), std::string::npos);   // decimal after H
    EXPECT_EQ(screen[2], "Shapes=0 Pckd=0 NotPckd=0 NonShps=2");
    // Row 3 shows block 0; the selection went down three and up one.
    EXPECT_EQ(screen[5].substr(0, 9), "002 beta ");
    EXPECT_EQ(roles[5], ROLE_SELECTED);
    EXPECT_EQ(roles[4], ROLE_TEXT);
    // P wrote the map in the format shown (decimal).
    const auto lines = linesof(host("Install/MEMMAP00.TXT"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Used memory  = 00000140");
}

TEST_F(MemDisplay, SortAndViews)
{
    SmallClass c;
    c.reserve("alpha", 100, "fe\\menu", 42, 1);
    c.reserve("beta", 40, "cmn\\queue", 7, 9);
    defaultmemclass = c.number;
    // S enters sort mode on SIZE; Left chooses NAME; Down sorts descending.
    // The sort holds over the redraw after a view (Space).
    keys = {'S', 0x4B00, 0x5000, 0x5000, ' ', 27};
    memsizedisplay();
    // Descending by name: the guards (named after the class) then beta, alpha.
    bool betabeforealpha = false;
    for (int r = 3; r < 10; ++r)
        if (screen[r].find(" beta ") != std::string::npos)
            betabeforealpha = screen[r + 1].find(" alpha ") != std::string::npos;
    EXPECT_TRUE(betabeforealpha);
    EXPECT_TRUE(keys.empty());
}

bool contains(const std::vector<std::string>& v, const std::string& text)
{
    return std::find(v.begin(), v.end(), text) != v.end();
}

TEST_F(MemDisplay, ViewsOfferedByName)
{
    SmallClass c;
    c.reserve("alpha", 100, "fe\\menu", 42, 1);
    defaultmemclass = c.number;
    // Down to alpha, Enter, Enter on VIEW, a key to leave the view, Esc.
    keys = {0x5000, 13, 13, 'Q', 27};
    memsizedisplay();
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(contains(printed, "VIEW"));
    EXPECT_TRUE(contains(printed, "HEX DUMP"));
    EXPECT_TRUE(contains(statuses, "Block can not be viewed.  Invalid window or shape."));
    // Enter, Down to HEX DUMP, Enter: the first row lists the first bytes.
    printed.clear();
    keys = {0x5000, 13, 0x5000, 13, 27, 27};
    memsizedisplay();
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(contains(printed, "00000000  01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10"));
}

TEST_F(MemDisplay, ViewOfAShape)
{
    SmallClass c;
    defaultmemclass = c.number;
    ShapeHeader* s = createshape(4, 3, 8, static_cast<uint32_t>(c.number));
    ASSERT_NE(s, nullptr);
    keys = {0x5000, ' ', 'Q', 27};
    memsizedisplay();
    bool found = false;
    for (const std::string& line : printed)
        found |= line.find("4x3x8 type=7b position=0,0 center=0,0") != std::string::npos;
    EXPECT_TRUE(found);
    EXPECT_EQ(screen[2], "Shapes=1 Pckd=0 NotPckd=1 NonShps=0");
}

TEST_F(MemDisplay, MapThatCannotBeWrittenSaysSo)
{
    SmallClass c;
    defaultmemclass = c.number;
    ASSERT_EQ(setdirectory("User"), 1);
    for (int k = 0; k < 100; ++k) {
        char name[48];
        std::snprintf(name, sizeof name, "Install/User/MEMMAP%02d.TXT", k);
        root.put(name, "old");
    }
    // MEMMAPxx.TXT as a directory: it cannot be opened for writing.
    root.dir("Install/User/MEMMAPxx.TXT");
    keys = {'P', 'Q', 27};
    memsizedisplay();
    EXPECT_TRUE(contains(statuses, "oh no! it didn't dump"));
    EXPECT_TRUE(keys.empty());
}

// The game-screen console, reading keys through the key source.
std::deque<int> injected;
int injectedkey()
{
    if (injected.empty())
        return 27;
    const int k = injected.front();
    injected.pop_front();
    return k;
}

TEST_F(MemoryMap, ScreenConsoleAnswersInjectedKeys)
{
    setrowspacewords(ROWSPACE_WORDS);
    initrow();
    inittextstate();
    WindowRecord* screenwin = createwindow(640, 200, 8, 0);
    WindowRecord* drawing = createwindow(16, 16, 8, 0);
    ASSERT_TRUE(screenwin && drawing);
    const WindowRecord keepdisplay = *getdisplaywindowrec();
    *getdisplaywindowrec() = *screenwin;
    setcurrentwindow(drawing);
    SmallClass c;
    c.reserve("alpha", 100, "fe\\menu", 42, 1);
    const int keepclass = defaultmemclass;
    defaultmemclass = c.number;
    setkeyhandler(injectedkey);
    injected = {0x5000, 'p', 27};   // a small p counts as P
    memsizedisplay();
    setkeyhandler(nullptr);
    defaultmemclass = keepclass;
    EXPECT_TRUE(injected.empty());
    EXPECT_NE(host("Install/MEMMAP00.TXT").find("alpha"), std::string::npos);
    // Something was drawn on the screen window, and the drawing window is current again.
    int lit = 0;
    const WindowRecord* d = getdisplaywindowrec();
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
            lit += d->base[16 + d->rows[y] + d->columns[x]] != 0;
    EXPECT_GT(lit, 50);
    EXPECT_EQ(getcurrentwindowrec()->width, 16);
    *getdisplaywindowrec() = keepdisplay;
    nullwindow();
    freewindow(drawing);
    freewindow(screenwin);
    shuttextstate();
    freerowspace();
}

// The display on the monochrome console: silent (as the program runs) it
// opens nothing and reads no key; speaking, the list is in its cells and
// Escape ends it; the console the display otherwise uses stays its own.
TEST_F(MemoryMap, MonochromeDisplayOnlyWhileTheConsoleSpeaks)
{
    SmallClass c;
    c.reserve("alpha", 100, "fe\\menu", 42, 1);
    const int keepclass = defaultmemclass;
    defaultmemclass = c.number;
    setkeyhandler(injectedkey);
    setmemdisplayconsole(&recorder);
    opened = 0;

    setmonolevel(0);
    injected = {0x5000, 27};
    memsizedisplaymono();
    EXPECT_EQ(injected.size(), 2u) << "a silent console's display waited for keys";

    setmonolevel(2);
    monosetpage(0);
    memsizedisplaymono();
    EXPECT_TRUE(injected.empty());
    std::string cells;
    for (int k = 0; k < MONO_COLUMNS * MONO_ROWS; ++k)
        cells += char(getmonobuffer()[2 * k] ? getmonobuffer()[2 * k] : ' ');
    EXPECT_EQ(cells.substr(0, 11), "Class=SMALL");
    EXPECT_NE(cells.find("alpha"), std::string::npos);
    EXPECT_EQ(opened, 0) << "the display drew on the other console";

    monoclear();
    setmonolevel(0);
    setmemdisplayconsole(nullptr);
    setkeyhandler(nullptr);
    defaultmemclass = keepclass;
}

}  // namespace
