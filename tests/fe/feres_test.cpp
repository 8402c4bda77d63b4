/*
 * Runs the front end's shape slots against files written into a temporary install tree, then
 * checks the built-in texts. A shape test sets a path, registers a name to get a slot, and
 * acquires the slot to load its bank; releases count down, and the last one frees it. The bank may
 * come from a group pack, a single packed copy or the loose file, and the tests give each source
 * different picture names so that a lookup shows which was read. The death tests expect the
 * program to exit with code 1, and the text tests use no tree at all.
 */
#include <cstring>

#include "fe/engine/fefatal.h"
#include "fe/engine/festrings.h"
#include "fetest.h"
#include "lib/core/memory.h"
#include "present/rig.h"

namespace {

using fetest::Tree;

// Packs the first character into the top byte, so "abcd" gives 0x61626364. The uint8_t casts keep
// a character above 127 from spreading its sign over the other bytes. Four characters are read
// whatever the string's length, so pass names of four.
uint32_t id(const char* four)
{
    return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 | uint32_t(uint8_t(four[2])) << 8 |
           uint8_t(four[3]);
}

struct Shapes : Tree {};

TEST_F(Shapes, OneFileInAnyCaseIsOneSlot)
{
    // The leading "..\" is rewritten to ".\fe\", so this path and the differently cased one set
    // below name the same folder and must lead to one slot.
    setfeshapepath("..\\titles\\");
    EXPECT_STREQ(getfeshapepath(), ".\\fe\\titles\\");
    const int a = registerfeshape("Name.FSH");
    EXPECT_EQ(registerfeshape("name.fsh"), a);
    setfeshapepath(".\\FE\\Titles\\");
    EXPECT_EQ(registerfeshape("NAME.fsh"), a);
    EXPECT_NE(registerfeshape("other.fsh"), a);
    EXPECT_EQ(getfeshapecount(), 2);
    EXPECT_EQ(getshapefile(a), nullptr);   // registering loads nothing
}

TEST_F(Shapes, PlaceholderSlotsLoadNothing)
{
    // "null.fsh" still gets a slot and its users are still counted, though no file is behind it.
    // Callers can therefore pair acquire and release without a special case, but must expect null
    // pictures.
    setfeshapepath(".\\fe\\mainmenu\\");
    const int slot = registerfeshape("null.fsh");
    acquirefeshape(slot);
    EXPECT_EQ(getfeshapeusers(slot), 1);
    EXPECT_EQ(getshapefile(slot), nullptr);
    EXPECT_EQ(getfeshape(slot, id("abcd")), nullptr);
    releasefeshape(slot);
    EXPECT_EQ(getfeshapeusers(slot), 0);
}

TEST_F(Shapes, PackedCopyComesBeforeTheLooseFile)
{
    // Both files exist under the same shape name, so finding "pack" and not "lose" proves which
    // one was opened.
    put(".\\fe\\titles\\pic.fsh", fetest::bank({"lose"}));
    put(".\\fe\\pack\\titles\\pic.pak", fetest::bank({"pack"}));
    setfeshapepath("..\\titles\\");
    const int slot = registerfeshape("pic.fsh");
    acquirefeshape(slot);
    EXPECT_NE(getfeshape(slot, id("pack")), nullptr);
    EXPECT_EQ(getfeshape(slot, id("lose")), nullptr);
    EXPECT_NE(getfeshapeentry(slot, 0), nullptr);
    EXPECT_EQ(getfeshapeentry(slot, 1), nullptr);
    releasefeshape(slot);
    EXPECT_EQ(getshapefile(slot), nullptr);

    char path[64];
    EXPECT_STREQ(makepackpath(path, sizeof path, ".\\fe\\titles\\name.fsh"), ".\\fe\\pack\\titles\\name.pak");
    // The packed path is 25 characters plus its terminator. Ten bytes cannot hold it, and the
    // result is null, not a shortened path.
    EXPECT_EQ(makepackpath(path, 10, ".\\fe\\titles\\name.fsh"), nullptr);
}

TEST_F(Shapes, GroupPacksAreSharedAndFreedWithTheirLastUser)
{
    // The archive says "BACK.FSH" where the slot says "back.fsh": names inside a pack match in any
    // case, unlike the group names checked below.
    put("fepack\\mainmenu.all",
        fetest::archive({{"BACK.FSH", fetest::bank({"back"})}, {"btn.fsh", fetest::bank({"btn1", "btn2"})}}));
    setfeshapepath(".\\fe\\mainmenu\\");
    const int back = registerfeshape("back.fsh"), btn = registerfeshape("btn.fsh");
    const int group = findfepackgroup("mainmenu");
    ASSERT_GE(group, 0);
    EXPECT_EQ(findfepackgroup("MainMenu"), -1);   // names compare exactly

    acquirefeshape(back);
    acquirefeshape(btn);
    // The second acquire makes two users of btn. After back and btn are each released once, one
    // user is left and the pack must stay; the release after that lets it go.
    acquirefeshape(btn);
    EXPECT_TRUE(isfepackloaded(group));
    EXPECT_NE(getfeshape(back, id("back")), nullptr);
    EXPECT_NE(getfeshape(btn, id("btn2")), nullptr);
    releasefeshape(back);
    releasefeshape(btn);
    EXPECT_TRUE(isfepackloaded(group));
    releasefeshape(btn);
    EXPECT_FALSE(isfepackloaded(group));
    EXPECT_EQ(getshapefile(btn), nullptr);

    acquirefeshape(btn);   // the pack comes back
    EXPECT_TRUE(isfepackloaded(group));
    EXPECT_NE(getfeshape(btn, id("btn1")), nullptr);
}

TEST_F(Shapes, AFileItsPackLacksComesFromItsOwnFile)
{
    // The options pack exists but holds only other.fsh, so mine.fsh falls back to its loose file.
    // The pack is not left loaded, since no acquired shape came from it.
    put("fepack\\options.all", fetest::archive({{"other.fsh", fetest::bank({"othr"})}}));
    put(".\\fe\\options\\mine.fsh", fetest::bank({"mine"}));
    put(".\\fe\\friendly\\gone.fsh", fetest::bank({"gone"}));   // its group has no pack file
    setfeshapepath(".\\fe\\options\\");
    const int mine = registerfeshape("mine.fsh");
    setfeshapepath(".\\fe\\friendly\\");
    const int gone = registerfeshape("gone.fsh");
    acquirefeshape(mine);
    acquirefeshape(gone);
    EXPECT_NE(getfeshape(mine, id("mine")), nullptr);
    EXPECT_NE(getfeshape(gone, id("gone")), nullptr);
    EXPECT_FALSE(isfepackloaded(findfepackgroup("options")));
}

TEST_F(Shapes, GlobalShapesLoadTogether)
{
    // One slot is registered in the global folder and one in another, so the user counts show that
    // only the global one was acquired by the load.
    put(".\\fe\\global\\g.fsh", fetest::bank({"glob"}));
    setfeshapepath(".\\fe\\global\\");
    const int g = registerfeshape("g.fsh");
    setfeshapepath(".\\fe\\lshed\\");
    const int own = registerfeshape("null.fsh");
    loadallfeshapes();
    EXPECT_EQ(getfeshapeusers(g), 1);
    EXPECT_EQ(getfeshapeusers(own), 0);
}

TEST_F(Shapes, TheObjectPoolHandsOutZeroedBlocksUntilItIsSpent)
{
    // 20 + 40 = 60 of the 64 bytes are used, so 8 more do not fit and give null. Running out is an
    // answer the caller has to check, not a fatal error.
    createobjectpool(64);
    uint8_t* a = static_cast<uint8_t*>(feallocobject(20));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::memcmp(a, std::string(20, '\0').data(), 20), 0);
    EXPECT_NE(feallocobject(40), nullptr);
    EXPECT_EQ(feallocobject(8), nullptr);
    void* block = fealloc(100, 0);
    EXPECT_EQ(getmemclass(FERES_CLASS) != nullptr, true);
    fefree(block);
}

using ShapesDeath = Shapes;

TEST_F(ShapesDeath, AMissingShapeFileEndsTheProgram)
{
    // In this style the child process runs the test again from its start, so its slots and clock
    // never touch the parent's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setfeshapepath("..\\lshed\\");
    const int slot = registerfeshape("absent.fsh");
    // The box waits its while for a key on the test clock, not the wall's.
    EXPECT_EXIT(
        {
            rig::TestClock().start();
            acquirefeshape(slot);
        },
        ::testing::ExitedWithCode(1), "Can't access file: \\.\\\\fe\\\\lshed\\\\absent\\.fsh");
}

TEST_F(ShapesDeath, TooLongAPathOrTooManySlotsEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setfeshapepath(".\\fe\\titles\\");
    EXPECT_EXIT(
        {
            rig::TestClock().start();
            registerfeshape("a-name-that-is-far-too-long.fsh");
        },
        ::testing::ExitedWithCode(1), "Can't access file: \\.\\\\fe\\\\layouts\\\\");
    EXPECT_EXIT(
        {
            rig::TestClock().start();
            char name[16];
            for (int i = 0; i <= FESHAPE_SLOTS; i++) {
                // The loop runs once more than FESHAPE_SLOTS. Each name is new, so none shares a
                // slot and the last finds the table full.
                std::snprintf(name, sizeof name, "s%d.fsh", i);
                registerfeshape(name);
            }
        },
        ::testing::ExitedWithCode(1), "Can't access file: \\.\\\\fe\\\\layouts\\\\");
}

// ---- built-in texts ---------------------------------------------------------------------------

TEST(FeStrings, BuiltInTextsAndTextIds)
{
    // Valid numbers run from 1 to 297; 0 and 298 give an empty string, never null. As an id, a
    // text is its number negated, so -297 is text 297.
    EXPECT_STREQ(getfestring(297), "\aReplay Shooutout");
    EXPECT_EQ(getfestring(1)[0], 7);
    EXPECT_STREQ(getfestring(1) + 1, "Live From Italy; April 10; 7:30");
    EXPECT_STREQ(getfestring(68), "Continuous");
    EXPECT_STREQ(getfestring(128), "\aSurround");
    EXPECT_STREQ(getfestring(0), "");
    EXPECT_STREQ(getfestring(298), "");
    EXPECT_STREQ(getfetextbyid(-297), "\aReplay Shooutout");
    EXPECT_STREQ(getfetextbyid(-298), "");
    EXPECT_STREQ(getfetextbyid(0), "");
    EXPECT_STREQ(getfetextbyid(5101), "");   // past the language table's ids
    // The lowest int has no positive counterpart, so negating it to get a text number would
    // overflow. It must give the empty text too.
    EXPECT_STREQ(getfetextbyid(-2147483647 - 1), "");
}

}  // namespace
