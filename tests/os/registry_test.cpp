/*
 * Checks the registry's text format and the store kept in a file under the install directory. The
 * text tests build tables in memory, pass them through regformat and regparse and compare the
 * results, or feed regparse broken lines and check which line it blames. The live tests go through
 * regset, regget and regdelete, with a temporary directory set as the install directory, and look
 * at the file itself at the end.
 */
#include "os/files.h"
#include "os/registry.h"
#include "os/tempdir.h"

#include <gtest/gtest.h>

namespace {

const char* const KEY = "SOFTWARE\\Quenzar\\Velmar";

// Byte 0 comes first, so substr(1) on the result drops just the zero byte.
std::string allbytes()
{
    std::string s;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
    // end.
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s;
}

// Compares position by position, so the same entries in another order count as different. Sizes
// are checked before each loop, which keeps the indexes into b in range.
bool equaltables(const os::RegTable& a, const os::RegTable& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].values.size() != b[i].values.size())
            return false;
        for (size_t j = 0; j < a[i].values.size(); ++j) {
            const auto &x = a[i].values[j], &y = b[i].values[j];
            if (x.name != y.name || x.type != y.type || x.data != y.data)
                return false;
        }
    }
    return true;
}

TEST(RegistryText, RoundTripsAnyBytes)
{
    os::RegTable table;
    os::regput(table, KEY, "Language", os::RegType::string, "English");
    os::regput(table, KEY, "CD Drive", os::RegType::string, "D:\\");
    os::regput(table, KEY, "Group", os::RegType::dword, os::regdword(0xDEADBEEF));
    os::regput(table, KEY, "Hardware Acceleration", os::RegType::dword, os::regdword(0));
    // The name is passed as a C string, which a zero byte would end, so it holds the 255 bytes
    // from 1 up. The text is a std::string and can hold all 256.
    os::regput(table, KEY, allbytes().substr(1).c_str(), os::RegType::string, allbytes());  // every byte in name and text
    os::regput(table, KEY, "Blob", os::RegType::binary, allbytes());
    os::regput(table, KEY, "Empty", os::RegType::binary, "");
    // The name contains a quote, an equals sign and a backslash, so a parser that split the line
    // at the first '=' would fail here.
    os::regput(table, "Odd [key] 100%\x01\xff", "q\"=\\", os::RegType::string, "\"quoted\"\n\r");

    std::string text = os::regformat(table);
    os::RegTable back;
    int bad = -1;
    ASSERT_TRUE(os::regparse(text, back, &bad)) << "line " << bad << "\n" << text;
    EXPECT_TRUE(equaltables(table, back));
    // Comparing the text as well shows that formatting is stable: a load and save with no change
    // gives the same bytes.
    EXPECT_EQ(os::regformat(back), text);

    // The game's key reads as written, for a person editing it by hand.
    EXPECT_NE(text.find("[SOFTWARE\\Quenzar\\Velmar]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Language\"=sz:\"English\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"CD Drive\"=sz:\"D:\\\\\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Group\"=dword:deadbeef\n"), std::string::npos);
}

TEST(RegistryText, MalformedLinesAreRefused)
{
    const std::string head = "# comment\n[" + std::string(KEY) + "]\n";
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"\"Language\"=sz:\"English\"\n", 1},                 // a value before any key
        {head + "Language=sz:\"English\"\n", 3},              // name not quoted
        {head + "\"Language\"=sz:English\n", 3},              // text not quoted
        {head + "\"Language\"=sz:\"English\n", 3},            // unterminated
        {head + "\"Language\"=sz:\"Eng\"lish\"\n", 3},        // bytes after the text
        {head + "\"Language\"=sz:\"\\q\"\n", 3},              // unknown escape
        {head + "\"Language\"=sz:\"\\x4\"\n", 3},             // short escape
        {head + "\"Language\"=sz:\"ends in \\", 3},           // escape at the end of the file
        {head + "\"Group\"=dword:123\n", 3},                   // too few digits
        {head + "\"Group\"=dword:1234567g\n", 3},
        {head + "\"Blob\"=hex:abc\n", 3},                      // odd digit count
        {head + "\"Blob\"=hex:zz\n", 3},
        {head + "\"Blob\"=bytes:00\n", 3},                     // unknown kind
        {head + "\"Group\"\n", 3},
        {head + "\"A\"=hex:00\n\"a\"=hex:01\n", 4},            // the same name twice
        {head + "[]\n", 3},
        {head + "[a]b]\n", 3},
        {head + "[a%4]\n", 3},
        {head + "[%00]\n", 3},                                // a zero byte would cut the name
        {head + "[SOFTWARE%00x]\n", 3},
        {head + "[" + KEY + "]\n", 3},                         // the same key twice
        {head + "just text\n", 3},
    };
    for (const Case& c : cases) {
        os::RegTable table;
        int bad = 0;
        EXPECT_FALSE(os::regparse(c.text, table, &bad)) << c.text;
        EXPECT_EQ(bad, c.line) << c.text;
        // The head's key line is valid, yet it must not remain in the table: a refused text yields
        // nothing at all.
        EXPECT_TRUE(table.empty());
    }
    os::RegTable table;
    EXPECT_TRUE(os::regparse(head + "\r\n\"A\"=hex:00\r\n", table));  // CR LF lines and blank lines are fine
}

// The install directory is a setting that outlives a single test, so TearDown must reset it. It
// runs before dir is destroyed.
struct RegistryLive : ::testing::Test {
    TempDir dir;
    void SetUp() override { os::setinstalldir(dir.str()); }
    void TearDown() override { os::setinstalldir(""); }
};

TEST_F(RegistryLive, SetGetDeleteThroughTheFile)
{
    os::RegType type;
    std::string data;
    EXPECT_FALSE(os::regkeyexists(KEY));  // no file yet
    EXPECT_FALSE(os::regget(KEY, "Language", type, data));

    ASSERT_TRUE(os::regset(KEY, "Language", os::RegType::string, "German"));
    ASSERT_TRUE(os::regset(KEY, "Group", os::RegType::dword, os::regdword(7)));
    // Five bytes are refused, and the stored 7 must survive, which the last read of Group
    // confirms.
    EXPECT_FALSE(os::regset(KEY, "Group", os::RegType::dword, "12345"));  // a dword is 4 bytes
    EXPECT_EQ(os::registryfile(), dir.str() + "/registry.txt");
    EXPECT_TRUE(os::regkeyexists("software\\quenzar\\VELMAR"));

    ASSERT_TRUE(os::regget("SOFTWARE\\QUENZAR\\velmar", "language", type, data));
    EXPECT_EQ(type, os::RegType::string);
    EXPECT_EQ(data, "German");
    ASSERT_TRUE(os::regset(KEY, "LANGUAGE", os::RegType::string, "Swedish"));  // replaces, any case
    ASSERT_TRUE(os::regget(KEY, "Language", type, data));
    EXPECT_EQ(data, "Swedish");

    EXPECT_TRUE(os::regdelete(KEY, "language"));
    EXPECT_FALSE(os::regdelete(KEY, "language"));
    EXPECT_FALSE(os::regget(KEY, "Language", type, data));
    ASSERT_TRUE(os::regget(KEY, "Group", type, data));
    EXPECT_EQ(data, os::regdword(7));

    EXPECT_TRUE(os::regcreatekey("SOFTWARE\\Other"));
    EXPECT_TRUE(os::regkeyexists("software\\other"));

    // A key without a name would be written as "[]", which no start-up reads.
    EXPECT_FALSE(os::regcreatekey(""));
    EXPECT_FALSE(os::regset("", "Language", os::RegType::string, "German"));
    // Loads the file directly to count what was really stored: KEY and SOFTWARE\Other. Spellings
    // in other case and the refused empty names must not have added a key.
    os::RegTable table;
    ASSERT_TRUE(os::regloadfile(os::registryfile(), table));
    EXPECT_EQ(table.size(), 2u);
}

// Only the third line is bad, yet the valid Language value above it must not be returned either.
// Writes must fail too, since saving over the file would lose text that a person could still
// repair by hand.
TEST_F(RegistryLive, MalformedFileIsNeitherReadNorOverwritten)
{
    std::string broken = "[SOFTWARE\\Quenzar\\Velmar]\n\"Language\"=sz:\"English\"\nLanguage English\n";
    std::string path = dir.put("registry.txt", broken);
    os::RegType type;
    std::string data;
    EXPECT_FALSE(os::regget(KEY, "Language", type, data));
    EXPECT_FALSE(os::regkeyexists(KEY));
    EXPECT_FALSE(os::regset(KEY, "Language", os::RegType::string, "French"));
    EXPECT_FALSE(os::regdelete(KEY, "Language"));
    EXPECT_EQ(readhostfile(path), broken);
}

}  // namespace
