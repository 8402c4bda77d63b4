/*
 * Loads test drivers through KORVEN_setdriver and checks what each load leaves behind: the return
 * value, the text on standard output, the entries bound in the global korven table and the current
 * slot. A DriverTree is built before any load, because the driver names refer to the files it
 * provides. The table and its saved rows are process-wide state, so the fixture closes the driver
 * after each test. Two helpers read the table as a plain array of pointers to see how much of it
 * is bound.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/korven/drivertree.h"
#include "lib/korven/korven.h"

namespace {

// Views the struct as DRIVER_ENTRIES consecutive pointers, so an entry of another size or a count
// that no longer matches the struct would make it read the wrong words.
bool tableempty()
{
    const void* const* slots = reinterpret_cast<const void* const*>(&korven);
    for (int i = 0; i < DRIVER_ENTRIES; i++)
        if (slots[i])
            return false;
    return true;
}

int boundslots()
{
    const void* const* slots = reinterpret_cast<const void* const*>(&korven);
    int n = 0;
    for (int i = 0; i < DRIVER_ENTRIES; i++)
        n += slots[i] != nullptr;
    return n;
}

// TearDown also runs after a failed ASSERT, so neither the variable nor a bound table reaches the
// next test.
class Loader : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("KORVEN_DRIVERNAME"); }
    void TearDown() override
    {
        unsetenv("KORVEN_DRIVERNAME");
        KORVEN_closedll();
    }
};

struct ChoiceCase {
    const char* title;
    const char* name;
    const char* environment;   // KORVEN_DRIVERNAME, null = unset
    const char* extra;         // another file name for korvtest.so in korven/
    int result;
    // Judged by whether KORVEN_about is bound, so it is also false when nothing was loaded.
    bool hasabout;             // which driver answered
    const char* printed;
};

TEST_F(Loader, ChoosesLoadsAndChecksTheDriver)
{
    // Refusing both 103 and 105 shows that the version must match exactly. In the retry rows
    // retry.dll is absent but retry.dlla exists, so one added letter finds it; twice.dllaa would
    // need two, and the load fails.
    const ChoiceCase cases[] = {
        {"bang name is used unchanged", "!korven\\korvtest.dll", "korven\\korvnoabout.dll", nullptr, 1, true, ""},
        {"plain name is replaced by the variable", "korven\\korvtest.dll", "korven\\korvnoabout.dll", nullptr, 1,
         false, ""},
        {"plain name without the variable", "korven\\korvtest.dll", nullptr, nullptr, 1, true, ""},
        {"missing file", "!korven\\absent.dll", nullptr, nullptr, 0, false, ""},
        {"retried with a", "!korven\\retry.dll", nullptr, "retry.dlla", 1, true, ""},
        {"retried only once", "!korven\\twice.dll", nullptr, "twice.dllaa", 0, false, ""},
        {"missing about accepted", "!korven\\korvnoabout.dll", nullptr, nullptr, 1, false, ""},
        {"version 103 refused", "!korven\\korvv103.dll", nullptr, nullptr, 0, true,
         "KORVEN_opendll - DRIVER VERSION MISMATCH.\nLIBRARY WANTS 104. YOUR MODULE IS 103.\n"
         "USING 103 WILL WORK EXCEPT FOR ABOUTDISPLAYMODES\n"},
        {"version 105 refused", "!korven\\korvv105.dll", nullptr, nullptr, 0, true,
         "KORVEN_opendll - DRIVER VERSION MISMATCH.\nLIBRARY WANTS 104. YOUR MODULE IS 105.\n"
         "USING 103 WILL WORK EXCEPT FOR ABOUTDISPLAYMODES\n"},
        {"checked without setstate", "!korven\\korvnostate.dll", nullptr, nullptr, 0, true,
         "KORVEN_opendll - DRIVER VERSION MISMATCH.\nLIBRARY WANTS 104. YOUR MODULE IS 105.\n"
         "USING 103 WILL WORK EXCEPT FOR ABOUTDISPLAYMODES\n"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.title);
        DriverTree tree;
        if (c.extra)
            tree.install("korvtest", c.extra);
        // Both branches act, because a value set for one case would otherwise still steer the
        // next.
        if (c.environment)
            setenv("KORVEN_DRIVERNAME", c.environment, 1);
        else
            unsetenv("KORVEN_DRIVERNAME");
        ::testing::internal::CaptureStdout();
        const int result = KORVEN_setdriver(c.name);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(korven.KORVEN_about != nullptr, c.hasabout);
        // A refused driver stays loaded with its entries bound.
        if (c.printed[0]) {
            EXPECT_NE(korven.KORVEN_is, nullptr);
        }
        if (c.result) {
            EXPECT_EQ(korven.KORVEN_is(), 99);
        }
        // Slot 1 becomes current even when the file is missing or the driver is refused.
        EXPECT_EQ(KORVEN_currentslot(), 1);
        KORVEN_closedll();
    }
}

TEST_F(Loader, BindsEveryEntryAndAnnouncesTheVersion)
{
    DriverTree tree;
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvtest.dll"), 1);
    EXPECT_EQ(boundslots(), DRIVER_ENTRIES);
    DriverControls& driver = tree.control("korven\\korvtest.dll");
    // The control's library was opened after the handshake: ask the loaded one.
    EXPECT_EQ(korven.KORVEN_about()->version, KORVEN_VERSION);
    EXPECT_EQ(korven.KORVEN_setstate(DRIVERSTATE_VERSION, 104), 1);
    EXPECT_TRUE(inorder(driver.calls(), {"setstate 31 104"}));

    // A driver without KORVEN_idle is still accepted, with just that entry left null.
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvnoidle.dll"), 1);
    EXPECT_EQ(boundslots(), DRIVER_ENTRIES - 1);
    EXPECT_EQ(korven.KORVEN_idle, nullptr);
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvnostate.dll"), 0);
    EXPECT_EQ(korven.KORVEN_setstate, nullptr);
}

TEST_F(Loader, CloseEmptiesTheTableAndSlotZero)
{
    DriverTree tree;
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvtest.dll"), 1);
    ASSERT_EQ(KORVEN_currentslot(), 1);
    KORVEN_closedll();
    EXPECT_TRUE(tableempty());
    EXPECT_EQ(KORVEN_currentslot(), 0);
    EXPECT_EQ(KORVEN_numslots(), 8);
    // A second load replaces the first.
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvtest.dll"), 1);
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvnoabout.dll"), 1);
    EXPECT_EQ(korven.KORVEN_about, nullptr);
    EXPECT_EQ(korven.KORVEN_is(), 99);
}

TEST_F(Loader, SlotRowsReduceAndRoundTrip)
{
    DriverTree tree;
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvtest.dll"), 1);
    KORVEN_saveslot(3);
    const struct {
        int n;
        int slot;
        bool bound;
    } cases[] = {{9, 0, false}, {16, 0, false}, {3, 3, true}, {7, 7, false}, {11, 0, false}, {19, 3, true}, {0, 0, false}};
    // Row 3 is the one saved above, so 7 selects a valid but empty row. The reduction is not a
    // plain modulo eight: 19 lands on row 3, but 11 lands on row 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        KORVEN_loadslot(c.n);
        EXPECT_EQ(KORVEN_currentslot(), c.slot);
        EXPECT_EQ(boundslots(), c.bound ? DRIVER_ENTRIES : 0);
    }
    // Row 0 stands for no driver: saving into it leaves it empty.
    KORVEN_loadslot(3);
    KORVEN_saveslot(8);
    KORVEN_loadslot(0);
    EXPECT_TRUE(tableempty());
    KORVEN_loadslot(3);
    // Closing while row 3 is current empties the saved row as well, so loading it again cannot
    // bring back pointers into a closed library.
    KORVEN_closedll();
    EXPECT_TRUE(tableempty());
    KORVEN_loadslot(3);
    EXPECT_TRUE(tableempty());
}

}  // namespace
