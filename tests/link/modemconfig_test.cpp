// The modem configuration: the installed modems read from the registry
// stand-in's file and the dialling location, the list kept in
// "user/modems.cfg", the settings the screen steps through.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/io/files.h"
#include "lib/net/connection.h"
#include "link/netlink.h"
#include "link/serial/modemconfig.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/tempdir.h"
#include "streamrest.h"

namespace {

// Registry key of the modem with index i, numbered with at least four digits: 0 gives
// MODEMCLASS_KEY followed by "\0000". Even the longest int fits the 16 bytes with its backslash
// and terminator.
std::string subkey(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "\\%04d", i);
    return std::string(MODEMCLASS_KEY) + name;
}

// A modem in a registry table: its init string, whether it has "Default".
void putmodem(os::RegTable& table, int i, const std::string& model, const std::string& init, bool defaults = true,
              const std::string& attached = "COM1")
{
    const std::string key = subkey(i);
    os::regput(table, key.c_str(), "Model", os::RegType::string, model);
    os::regput(table, key.c_str(), "AttachedTo", os::RegType::string, attached);
    // A sized string, since byte 12 becomes zero: the value keeps its 21 bytes where a C string
    // would end at that byte.
    std::string d(21, '\1');
    d[12] = 0;   // speaker off
    // Left out, the modem still has its model, port and init string, so a test can tell that the
    // missing "Default" alone makes it unusable.
    if (defaults)
        os::regput(table, key.c_str(), "Default", os::RegType::binary, d);
    os::regput(table, (key + "\\Init").c_str(), "2", os::RegType::string, init);
}

TEST(ModemRegistry, SetUpStringsAreMadeFromTheInitString)
{
    // Fills the 60-byte set-up field to its limit: "E1" has to fit before the terminator, so 57 of
    // the 59 characters stay and 57 + 2 is 59 again. The other rows show that "<cr>" is dropped,
    // W1 becomes W0, the value of S95 becomes 0 while X4 stays, and an empty string gives a plain
    // "ATZ" without "E1".
    const std::string long59(59, 'A');
    const struct {
        std::string init;
        bool usable;
        std::string setup;
    } cases[] = {
        {"AT&FW1<cr>", true, "AT&FW0E1"},
        {"ATW1S95=47X4<cr>", true, "ATW0S95=0X4E1"},
        {"AT&F", true, "AT&FE1"},
        {"", true, "ATZ"},
        {"NoResponse", false, ""},
        {"noRESPONSE", false, ""},
        {long59, true, std::string(57, 'A') + "E1"},
    };
    // A fresh table for each row, so that index 0 holds that row's modem and nothing of the row
    // before.
    for (const auto& k : cases) {
        os::RegTable table;
        putmodem(table, 0, "Invented 56K", k.init);
        ModemConfig e;
        EXPECT_EQ(readregistrymodem(table, 0, &e), int(k.usable)) << k.init;
        if (k.usable) {
            EXPECT_EQ(std::string(e.setup), k.setup) << k.init;
        }
    }
    // The port from "AttachedTo", the speaker from "Default"; no "Default":
    // not usable.
    os::RegTable table;
    putmodem(table, 0, "One", "AT", true, "COM3");
    putmodem(table, 1, "Two", "AT", false, "LPT1");
    // One entry serves both reads. The first leaves port 2 and speaker 0 in it, so the 0 and 1
    // expected after the second show that even a refused modem has these fields written again.
    ModemConfig e;
    ASSERT_EQ(readregistrymodem(table, 0, &e), 1);
    EXPECT_EQ(e.port, 2);
    EXPECT_EQ(e.speaker, 0);
    EXPECT_STREQ(e.prefix, "ATD");
    EXPECT_EQ(readregistrymodem(table, 1, &e), 0);
    EXPECT_EQ(e.port, 0);
    EXPECT_EQ(e.speaker, 1);
}

TEST(ModemRegistry, TheDiallingLocationGivesPulseOrTone)
{
    // The pair after the fifth quoted text decides: 0,1 gives 0 (pulse) and 1,0 gives 1 (tone).
    // Tone is also the answer when the text is empty, the current location has no line of its own,
    // or the lines stand in another section.
    const struct {
        const char* ini;
        int mode;
    } cases[] = {
        {"[Locations]\r\nCurrentLocation=2,1\r\nLocation1=\"Home\",\"\",\"\",\"\",\"1\",0,1,\"\"\r\n", 0},
        {"[Locations]\r\nCurrentLocation=2,1\r\nLocation1=\"Home\",\"\",\"\",\"\",\"1\",1,0,\"\"\r\n", 1},
        {"[Locations]\nCurrentLocation=1,0\nLocation0=\"Office\",\"9\",\"\",\"\",\"44\",0,1,\"*70,\"\n", 0},
        {"", 1},
        {"[Locations]\nCurrentLocation=7\n", 1},
        {"[Other]\nCurrentLocation=2,1\nLocation1=\"Home\",1,0,\"\"\n", 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(dialmodeof(k.ini), k.mode) << k.ini;
}

// Runs the modem lists against real files in a directory of the test's own. The lists and the
// install directory outlive a test, so they are reset on both sides of it.
class ModemList : public ::testing::Test {
protected:
    TempDir root;
    void SetUp() override
    {
        initthreads();
        ASSERT_NE(initmemory(1u << 22), 0);
        root.dir("user");
        os::setinstalldir(root.str());
        ASSERT_EQ(initfiles(), 1);
        freemodemconfig();
        freeinstalledmodems();
    }
    void TearDown() override
    {
        freemodemconfig();
        freeinstalledmodems();
        shutfiletable();
        os::setinstalldir("");
    }
    // Writes both source files before initinstalledmodems reads them. Names count from 1 and
    // registry indices from 0. The location dials pulse because tone is the fallback, so a
    // dialmode of 0 proves the file was read. A failed ASSERT leaves only this helper, hence the
    // callers' ASSERT_NO_FATAL_FAILURE.
    void installed(int count)
    {
        os::RegTable table;
        for (int i = 0; i < count; i++)
            putmodem(table, i, "Modem " + std::to_string(i + 1), "AT&F");
        ASSERT_TRUE(os::regsavefile(os::registryfile(), table));
        root.put(TELEPHON_FILE, "[Locations]\r\nCurrentLocation=2,1\r\nLocation1=\"Home\",\"\",\"\",\"\",\"1\",0,1,\"\"\r\n");
        initinstalledmodems();
    }
    // The saved list as it lies on disk, past the module's own reader; a partial entry at the end
    // is dropped by the division.
    std::vector<ModemConfig> file()
    {
        std::ifstream in(root.path / "user" / "modems.cfg", std::ios::binary);
        std::vector<char> bytes = streamrest<std::vector<char>>(in);
        std::vector<ModemConfig> entries(bytes.size() / sizeof(ModemConfig));
        std::memcpy(static_cast<void*>(entries.data()), bytes.data(), entries.size() * sizeof(ModemConfig));
        return entries;
    }
};

TEST_F(ModemList, TwoInstalledModemsAndNoFileMakeThreeEntriesTheFirstWithoutAModem)
{
    ASSERT_NO_FATAL_FAILURE(installed(2));
    EXPECT_EQ(countinstalledmodems(), 2);
    initmodemconfig();
    ASSERT_EQ(countmodemconfig(), 3);
    char text[64];
    EXPECT_STREQ(getmodemsetting(0, text), "No modem");
    setnomodemtext([] { return "(none)"; });
    EXPECT_STREQ(getmodemsetting(0, text), "(none)");
    // The text function is not reset by TearDown, so the test takes its own back.
    setnomodemtext(nullptr);
    EXPECT_EQ(ismodemselected(), 0);
    // Setting 0 is the index of the selected entry; index 0 is the entry without a modem, so 2 is
    // the second modem.
    setmodemsetting(0, 2);
    EXPECT_STREQ(getmodemsetting(0, text), "Modem 2");
    EXPECT_STREQ(getmodemsetting(3, text), "AT&FE1");
    EXPECT_EQ(getmodemconfig(2)->dialmode, 0);   // the location dials pulse
    // The modem's settings for a link: the entry's set-up string, its speaker
    // off, and as host the prefix and the number.
    setmodemsetting(5, reinterpret_cast<intptr_t>("5551234"));
    setnethost(1);
    NetConnection c{};
    makemodemsettings(&c);
    EXPECT_EQ(c.port, 0);
    EXPECT_EQ(c.linesettings[0], 13);
    EXPECT_EQ(c.mute, 1);
    EXPECT_EQ(c.dialmode, 0);
    EXPECT_STREQ(c.setupstrings[0], "AT&FE1");
    EXPECT_STREQ(c.phonenumber, "5551234");
    EXPECT_STREQ(c.dialprefix, "ATD");
    // The same connection is filled again, so the number and prefix left from the host's pass must
    // be cleared, not merely left unset.
    setnethost(0);
    makemodemsettings(&c);
    EXPECT_EQ(c.phonenumber, nullptr);
    EXPECT_EQ(c.dialprefix, nullptr);
}

TEST_F(ModemList, SavingPutsTheSelectedEntryFirstAndTheFileIsReadNoFurtherThanItsBlock)
{
    ASSERT_NO_FATAL_FAILURE(installed(3));
    initmodemconfig();
    ASSERT_EQ(countmodemconfig(), 4);
    setmodemsetting(0, 2);
    EXPECT_EQ(savemodemconfig(), 0);
    EXPECT_EQ(getselectedmodem(), 0);
    const std::vector<ModemConfig> saved = file();
    ASSERT_EQ(saved.size(), 4u);
    // The list is rotated, not swapped: from "", 1, 2, 3 with entry 2 selected it runs on from
    // there and wraps round. A swap would give 2, 1, "", 3.
    const char* order[] = {"Modem 2", "Modem 3", "", "Modem 1"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(saved[size_t(i)].name, order[i]) << i;
        EXPECT_STREQ(getmodemconfig(i)->name, order[i]) << i;
    }
    // A file with a longer list and damaged fields loads whole, made sound.
    std::vector<ModemConfig> longer(6);
    // No text in the file has a terminator now, so a loaded name can only end where the reader
    // cuts it, at 59 characters.
    std::memset(static_cast<void*>(longer.data()), 'x', longer.size() * sizeof(ModemConfig));
    longer[5].port = -9;
    longer[5].speed = 7;
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // initmodemconfig reads them.
    std::ofstream(root.path / "user" / "modems.cfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(longer.data()), std::streamsize(longer.size() * sizeof(ModemConfig)));
    freemodemconfig();
    initmodemconfig();
    ASSERT_EQ(countmodemconfig(), 6);
    EXPECT_EQ(std::strlen(getmodemconfig(5)->name), 59u);
    // Out-of-range values are folded, not clamped: the low three bits of -9 are 7, and 7 modulo 3
    // is 1. Clamping would give 0 and 2.
    EXPECT_EQ(getmodemconfig(5)->port, 7);
    EXPECT_EQ(getmodemconfig(5)->speed, 1);
    // A file shorter than the installed list is read over its start.
    std::ofstream(root.path / "user" / "modems.cfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(longer.data()), std::streamsize(sizeof(ModemConfig) + 10));
    freemodemconfig();
    initmodemconfig();
    // The file holds one entry and 10 bytes more, yet the count stays at the three installed
    // modems plus the empty entry, and entry 2 keeps its installed name.
    ASSERT_EQ(countmodemconfig(), 4);
    EXPECT_EQ(std::strlen(getmodemconfig(0)->name), 59u);
    EXPECT_STREQ(getmodemconfig(2)->name, "Modem 2");
}

TEST_F(ModemList, SettingsStepWithWrapAround)
{
    ASSERT_NO_FATAL_FAILURE(installed(1));
    initmodemconfig();
    setmodemsetting(0, 1);
    char text[64];
    // Ports are kept from 0 and shown from 1: a step back from 0 wraps to 7, shown as "COM 8".
    // Speeds wrap the other way below, from 2 to 0.
    setmodemsetting(1, 0);
    prevmodemsetting(1);
    EXPECT_STREQ(getmodemsetting(1, text), "COM 8");
    setmodemsetting(2, 2);
    EXPECT_STREQ(getmodemsetting(2, text), "57600");
    nextmodemsetting(2);
    EXPECT_STREQ(getmodemsetting(2, text), "28800");
    // One installed modem makes two entries, so a step on from entry 1 wraps to 0 and a step back
    // returns to 1.
    nextmodemsetting(0);
    EXPECT_EQ(getselectedmodem(), 0);
    prevmodemsetting(0);
    EXPECT_EQ(getselectedmodem(), 1);
    // A negative index must not become the selection, which would then point before the list.
    setmodemsetting(0, -3);
    EXPECT_EQ(getselectedmodem(), 1);
}

}
