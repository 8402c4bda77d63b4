// The team pages' rules that need no screen: the takers' ranked rows, the
// positions page's drag and swing, the editor's typed names and transfer
// refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "fe/options.h"
#include "fe/screens/playereditor.h"
#include "fe/screens/playerpages.h"
#include "fesound.h"

namespace playerpagestest {

// Checks the team pages' rule functions with small tables of numbers, and the editor's typed names
// against the live options. The table tests need no set-up: each case goes in as arguments or a
// SquadRecord, and the answer comes back as a return value or through pointers. The typed-name
// tests work on one global option array, so their fixture saves option bytes first and puts them
// back at the end. Within each of those tests the calls build on each other, so their order
// matters.
TEST(TakerRoles, RankedRowsNameFiveDifferentPlayersOthersMayRepeat)
{
    SquadRecord squad{};
    // Rows 0..8 in their stored slots: row 5 (slot 5) held by player 40,
    // row 1 (slot 2) by player 7.
    squad.roles[takerslotofrow(5)] = 40;
    squad.roles[takerslotofrow(1)] = 7;
    struct Case {
        int player, row, allowed;
    };
    // Player 40 holds ranked row 5, so rows 4 and 6 refuse that player while rows 0 and 1 do not.
    // Player 7 holds only row 1, which is not ranked, so row 6 stays open.
    for (const Case c : {Case{40, 6, 0}, Case{40, 4, 0}, Case{40, 1, 1}, Case{40, 0, 1}, Case{7, 6, 1},
                         Case{7, 3, 1}, Case{41, 8, 1}})
        EXPECT_EQ(takerroleallowed(squad, c.player, c.row), c.allowed) << c.player << " row " << c.row;
    const int slots[TAKER_ROWS] = {3, 2, 0, 1, 4, 5, 6, 7, 8};
    for (int row = 0; row < TAKER_ROWS; row++)
        EXPECT_EQ(takerslotofrow(row), slots[row]);
}

TEST(PositionDrag, ScalesClampsAndRefusesFarPointers)
{
    // Downwards 5 pixels make 16 units, 3.2 each, so 32 pixels make 102.4 and are refused. The
    // last case scales to -25.6 and 25.6, about 36.2 long; shortened to 32 that is -22.6 and 22.6,
    // cut towards zero.
    struct Case {
        int dx, dy, ok, horizontal, vertical;
    };
    // 60 sideways is 76.8 units, brought onto the radius: 32 units, 25 pixels.
    // Beyond 100 / 1.28 pixels sideways the pointer is too far.
    for (const Case c : {Case{60, 0, 1, 32, 0}, Case{78, 0, 1, 32, 0}, Case{79, 0, 0, 0, 0}, Case{10, 0, 1, 12, 0},
                         Case{0, 5, 1, 0, 16}, Case{0, -20, 1, 0, -32}, Case{0, 32, 0, 0, 0}, Case{-20, 8, 1, -22, 22}}) {
        int h = 99, v = 99;
        ASSERT_EQ(finedragoffset(c.dx, c.dy, &h, &v), c.ok) << c.dx << "," << c.dy;
        if (c.ok) {
            EXPECT_EQ(h, c.horizontal) << c.dx << "," << c.dy;
            EXPECT_EQ(v, c.vertical) << c.dx << "," << c.dy;
        }
    }
    int h = 0, v = 0;
    ASSERT_TRUE(finedragoffset(60, 0, &h, &v));
    EXPECT_EQ(int(h * 0.78125), 25);
}

TEST(PositionSwing, RoamingSwingsWithinTenPixels)
{
    // These two values carry the swing from one call to the next; the direction flips when the
    // offset reaches 10 or -10.
    int offset = 0, direction = 1;
    const int expected[] = {5, 10, 5, 0, -5, -10, -5, 0, 5};
    for (int e : expected) {
        stepswing(15, &offset, &direction);
        EXPECT_EQ(offset, e);
    }
    // The results fit a step of roaming / 3 in whole numbers: 15 moves 5 pixels, while 0, 1 and 2
    // move none.
    for (int roaming : {0, 1, 2}) {
        offset = 0;
        direction = 1;
        for (int i = 0; i < 5; i++)
            stepswing(roaming, &offset, &direction);
        EXPECT_EQ(offset, 0) << roaming;
    }
    // A step that does not divide ten still turns at the limit.
    offset = 0;
    direction = 1;
    for (int i = 0; i < 40; i++) {
        stepswing(9, &offset, &direction);
        EXPECT_LE(offset, SWING_LIMIT);
        EXPECT_GE(offset, -SWING_LIMIT);
    }
}

TEST(EditorTransfers, TheTeamKeepsElevenAndHoldsTwentyTwo)
{
    struct Case {
        int count, release, sign, text;
    };
    // -1 means no player and 0 means no refusal. At 11 a release needs a signing with it, and at
    // 22 a signing needs a release, so a swap passes at both limits.
    for (const Case c : {Case{11, 5, -1, TEXT_KEEPELEVEN}, Case{11, 5, 6, 0}, Case{11, -1, 6, 0}, Case{12, 5, -1, 0},
                         Case{22, -1, 6, TEXT_SQUADFULL}, Case{22, 5, 6, 0}, Case{22, 5, -1, 0}, Case{21, -1, 6, 0}})
        EXPECT_EQ(transferrefusal(c.count, c.release, c.sign), c.text) << c.count << " " << c.release << " " << c.sign;
}

TEST(EditorShirts, PositionsWrap)
{
    EXPECT_EQ(steppedposition(10, 1), 0);
    EXPECT_EQ(steppedposition(0, -1), 10);
    EXPECT_EQ(steppedposition(4, 1), 5);
}

struct TypedNames : fetest::Tree {
    fesound::Effects sound;
    uint8_t kept[3];
    void SetUp() override
    {
        fetest::Tree::SetUp();
        // The copy must come before the clearing below, or TearDown would put back zeros.
        std::memcpy(kept, getliveoptions()->bytes + OPT_CHEATSUNLOCKED, 3);
        getliveoptions()->bytes[OPT_CHEATSUNLOCKED] = 0;
        getliveoptions()->bytes[OPT_CLASSICS] = 0;
        sound.start(*this);
    }
    void TearDown() override
    {
        sound.stop();
        std::memcpy(getliveoptions()->bytes + OPT_CHEATSUNLOCKED, kept, 3);
        fetest::Tree::TearDown();
    }
    uint8_t byte(int at) const { return getliveoptions()->bytes[at]; }
    // Whether the unlock sound started since the last question.
    int heard = 0;
    // Compares the running count with the one seen last, so each call uses up what it reports: two
    // unlocks before one call give a single true.
    bool soundplayed()
    {
        const int now = fesound::Effects::playing(SOUND_UNLOCKED);
        const bool played = now > heard;
        heard = now;
        return played;
    }
};

TEST_F(TypedNames, EachNameUnlocksItsBitOnceExactCaseOnly)
{
    EXPECT_EQ(unlocktypedname("Tamri"), 1);
    EXPECT_EQ(byte(OPT_CHEATSUNLOCKED), 0x02);
    EXPECT_TRUE(soundplayed());
    EXPECT_EQ(unlocktypedname("Tamri"), 0);
    EXPECT_FALSE(soundplayed());
    for (const char* other : {"tamri", "TAMRI", "Tamri ", "Tam", ""})
        EXPECT_EQ(unlocktypedname(other), 0) << other;
    EXPECT_EQ(byte(OPT_CHEATSUNLOCKED), 0x02);
    const struct {
        const char* name;
        uint8_t bit;
    } bits[] = {{"Bolvine", 0x01}, {"Wusk", 0x04}, {"Dorf", 0x08}, {"Pl Vek", 0x10}, {"Minvar", 0x20},
                {"Quoba", 0x80},   {"Ulmok", 0x40}};
    for (const auto& b : bits) {
        EXPECT_EQ(unlocktypedname(b.name), 1) << b.name;
        EXPECT_TRUE(byte(OPT_CHEATSUNLOCKED) & b.bit) << b.name;
    }
    // 0x02 from the first name and the seven bits above add up to 0xFF, so no two names share a
    // bit.
    EXPECT_EQ(byte(OPT_CHEATSUNLOCKED), 0xFF);
    EXPECT_EQ(byte(OPT_CLASSICS), 0);
}

TEST_F(TypedNames, ClassicMatchesRiseAndNeverFall)
{
    EXPECT_EQ(unlocktypedname("Fenu"), 1);
    EXPECT_EQ(byte(OPT_CLASSICS), 1);
    EXPECT_EQ(unlocktypedname("Brakk"), 1);
    EXPECT_EQ(byte(OPT_CLASSICS), 4);
    EXPECT_TRUE(soundplayed());
    // Fenu stands for 1, below the 4 already stored, so it unlocks nothing and plays no sound.
    EXPECT_EQ(unlocktypedname("Fenu"), 0);
    EXPECT_EQ(byte(OPT_CLASSICS), 4);
    EXPECT_FALSE(soundplayed());
}

}  // namespace playerpagestest
