// The classic matches screen, in process through the screen rig: the count
// of unlocked matches, stepping through them, and the way on to the
// classic controller screen.
#include <string>

#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/screens/classics.h"
#include "fe/screens/teamlists.h"
#include "screenrig.h"

namespace {

// Out-of-range counts are clamped, not refused: -3 and 0 become 1, while 9 and 255 become 8. The
// count outlives the test, so it is put back to 1 at the end.
TEST(ClassicCount, ClampedToOneToEight)
{
    struct Case {
        int given, kept;
    };
    for (const Case c : {Case{-3, 1}, Case{0, 1}, Case{1, 1}, Case{5, 5}, Case{8, 8}, Case{9, 8}, Case{255, 8}}) {
        setclassiccount(c.given);
        EXPECT_EQ(getclassiccount(), c.kept) << c.given;
    }
    setclassiccount(1);
}

#ifdef VAROVM_GAME_DIR

// The unlocked count, the match on show and the played match are held outside the fixture. They
// are therefore reset on the way in and again on the way out.
struct Classics : screenrig::Rig {
    void SetUp() override
    {
        Rig::SetUp();
        setcurrentclassic(0);
        setplayedclassic(0);
    }
    void TearDown() override
    {
        setclassiccount(1);
        setcurrentclassic(0);
        setplayedclassic(0);
        Rig::TearDown();
    }
    // The count and game type are set before the screen is entered, because entering is when the
    // screen checks its current match against the count. Two turns then pass before anything is
    // read.
    void open(int count)
    {
        setclassiccount(count);
        gametype = GAMETYPE_CLASSICMATCH;
        gotoscreen("feflow90");
        turns(2);
        ASSERT_EQ(top(), "feflow90");
    }
};

TEST_F(Classics, ShowsTheMatchWithItsScoreYearAndTeams)
{
    open(8);
    // First, middle and last match. The index is set from outside, so the screen is entered again
    // to show it.
    for (int m : {0, 3, 7}) {
        SCOPED_TRACE(m);
        setcurrentclassic(m);
        gotoscreen("feflow90");
        turns(2);
        const ClassicMatch& match = getclassicmatch(m);
        EXPECT_EQ(text("year"), std::to_string(match.year));
        EXPECT_EQ(text("ltsc"), std::to_string(match.leftgoals));
        EXPECT_EQ(text("rtsc"), std::to_string(match.rightgoals));
        EXPECT_EQ(getleftindex(), findlistindex(match.left));
        EXPECT_EQ(getrightindex(), findlistindex(match.right));
        EXPECT_NE(text("ltnm"), "");
        EXPECT_NE(text("ltnm"), text("rtnm"));
    }
    EXPECT_EQ(getreturnreason(), 9);
    // The table's first and last rows.
    EXPECT_EQ(getclassicmatch(0).left, 875);
    EXPECT_EQ(getclassicmatch(0).year, 1982);
    EXPECT_EQ(getclassicmatch(7).right, 862);
    EXPECT_EQ(getclassicmatch(7).year, 1930);
}

TEST_F(Classics, TheArrowsWrapWithinTheUnlockedMatches)
{
    // With one match unlocked, either arrow wraps from 0 back to 0.
    open(1);
    press("ysrb");
    EXPECT_EQ(getcurrentclassic(), 0);
    press("yslb");
    EXPECT_EQ(getcurrentclassic(), 0);
    EXPECT_EQ(text("year"), "1982");
    // The index is still 0 here, so left wraps to 2, the last of three, and right wraps back to 0.
    open(3);
    press("yslb");
    EXPECT_EQ(getcurrentclassic(), 2);
    EXPECT_EQ(text("year"), "1970");
    press("ysrb");
    EXPECT_EQ(getcurrentclassic(), 0);
    press("ysrb");
    EXPECT_EQ(getcurrentclassic(), 1);
    EXPECT_EQ(text("year"), "1974");
}

TEST_F(Classics, ACountThatShrankStartsAgainAtTheFirstMatch)
{
    // Index 4 is the last one valid for a count of 5, so it survives entering again. With a count
    // of 2 it is out of range and goes to 0, not to the nearest valid index 1.
    open(5);
    setcurrentclassic(4);
    open(5);
    EXPECT_EQ(getcurrentclassic(), 4);
    open(2);
    EXPECT_EQ(getcurrentclassic(), 0);
    EXPECT_EQ(text("year"), "1982");
}

TEST_F(Classics, PlayLeadsToTheClassicControllers)
{
    // Two steps right reach index 2. The played match is numbered from 1, so it reads 3.
    open(4);
    press("ysrb");
    press("ysrb");
    press("fe91");
    EXPECT_EQ(top(), "feflow91");
    EXPECT_STREQ(getnextscreen(), "feflow93");
    EXPECT_EQ(getplayedclassic(), 3);
    // The main menu forgets the match on show.
    gotoscreen("feflow90");
    turns(2);
    // Going back to this screen keeps the index; only the step to feflow06 below clears it.
    EXPECT_EQ(getcurrentclassic(), 2);
    press("fe06");
    EXPECT_EQ(top(), "feflow06");
    EXPECT_EQ(getcurrentclassic(), 0);
}

#endif

}  // namespace
