/*
 * Builds language files with makelangfile, puts them into the fixture's file tree, loads them
 * through loadlanguagestrings and compares what getlangstring hands out. The fixture counts reads
 * through a loader hook, which shows when a language came from the file and when the loaded one
 * was kept. The tests without the fixture check the parts that need no tree: text ids, file names
 * and the source parser, whose output goes back into makelangfile. The string table is made in
 * SetUp and must be given up before the shell tree goes.
 */
#include <fstream>
#include <iterator>
#include <sstream>

#include "shell/langstrings.h"
#include "shelltree.h"
#include "streamrest.h"

namespace {

// A language file of `count` strings: string i is "<tag> i", some left empty.
std::vector<std::string> numbered(const std::string& tag, int count = LANGSTRING_COUNT)
{
    // Entries whose index leaves 3 when divided by 7 stay empty: 3, 10 and 17 are blank, while
    // 2030, a multiple of 7, has text. The blanks show whether an empty string still uses up a
    // number.
    std::vector<std::string> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (i % 7 != 3)
            s[size_t(i)] = tag + " " + std::to_string(i);
    return s;
}

struct LangStrings : ShellTree {
    int reads = 0;
    // The hook is a lambda without captures, so it can reach the running test only through a
    // static pointer.
    static LangStrings* self;
    void SetUp() override
    {
        ShellTree::SetUp();
        // Set before the hook is installed, since the hook follows this pointer on each read.
        self = this;
        initwithcd();
        GameLoaderHooks h{};
        h.afterread = [](const char*, void*, uint32_t) { ++self->reads; };
        setgameloaderhooks(&h);
        initlanguagestrings();
    }
    void TearDown() override
    {
        freelanguagestrings();
        ShellTree::TearDown();
    }
    void putlang(const char* file, const std::vector<std::string>& strings, const char* where = "Disc")
    {
        root.put(std::string(where) + "/Common/" + file, makelangfile(strings));
    }
};
LangStrings* LangStrings::self;

TEST_F(LangStrings, StringsByNumberAndByTextId)
{
    // Written in capitals, while getlangfilename gives "fceng.bin": the load has to find the file
    // whatever its case.
    putlang("FCENG.BIN", numbered("eng"));
    loadlanguagestrings(LANGUAGE_ENGLISH);
    EXPECT_EQ(getloadedlanguage(), LANGUAGE_ENGLISH);
    EXPECT_STREQ(getlangstring(0), "eng 0");
    EXPECT_STREQ(getlangstring(2030), "eng 2030");
    EXPECT_STREQ(getlangstring(3), "");    // an empty string takes its own entry
    EXPECT_STREQ(getlangstring(4), "eng 4");
    // The expected text is built from the mapped number, so the test does not fix which string the
    // id means. An id mapped to -1 would still fail, as getlangstring(-1) gives "" and not "eng
    // -1".
    EXPECT_STREQ(getlangstring(langstringforid(4661)), ("eng " + std::to_string(langstringforid(4661))).c_str());
    // Numbers without a string give an empty text, never a crash.
    EXPECT_STREQ(getlangstring(-1), "");
    EXPECT_STREQ(getlangstring(LANGSTRING_COUNT), "");
}

TEST_F(LangStrings, TheLoadedLanguageIsNotReadAgain)
{
    putlang("fceng.bin", numbered("eng"));
    putlang("fcger.bin", numbered("ger"), "Install");
    loadlanguagestrings(LANGUAGE_ENGLISH);
    const char* first = getlangstring(5);
    loadlanguagestrings(LANGUAGE_ENGLISH);
    EXPECT_EQ(reads, 1);
    // Compares the pointers, not the texts: strings handed out earlier must stay where they are
    // when the same language is asked for again.
    EXPECT_EQ(getlangstring(5), first);

    loadlanguagestrings(LANGUAGE_GERMAN);
    EXPECT_EQ(reads, 2);
    EXPECT_STREQ(getlangstring(5), "ger 5");
    loadlanguagestrings(99);   // no such language: nothing changes
    EXPECT_EQ(getloadedlanguage(), LANGUAGE_GERMAN);
}

TEST_F(LangStrings, MissingOrShortFilesLeaveEmptyTexts)
{
    // Missing: no language, every string empty; a later call tries again.
    loadlanguagestrings(LANGUAGE_FRENCH);
    EXPECT_EQ(getloadedlanguage(), -1);
    EXPECT_STREQ(getlangstring(10), "");

    // Short, and its last string cut off without a terminator.
    std::string image = makelangfile(numbered("fre", 12)) + "unterminated";
    // Twelve strings take numbers 0 to 11, so the unterminated tail would be number 12. It must
    // read as empty, because a caller would otherwise run past the end of the file's block.
    root.put("Disc/common/fcfre.bin", image);
    loadlanguagestrings(LANGUAGE_FRENCH);
    EXPECT_EQ(getloadedlanguage(), LANGUAGE_FRENCH);
    EXPECT_STREQ(getlangstring(11), "fre 11");
    EXPECT_STREQ(getlangstring(12), "");
    EXPECT_STREQ(getlangstring(2030), "");

    // Replacing a loaded language by a missing one drops the old strings.
    loadlanguagestrings(LANGUAGE_ITALIAN);
    EXPECT_EQ(getloadedlanguage(), -1);
    EXPECT_STREQ(getlangstring(11), "");
}

TEST_F(LangStrings, TableIsReservedOnce)
{
    // SetUp has already reserved the table through initlanguagestrings, so a second reservation is
    // refused and the size stays as it was.
    EXPECT_EQ(alloclangstrings(10, 0), -1);
    putlang("fceng.bin", numbered("eng"));
    loadlanguagestrings(LANGUAGE_ENGLISH);
    EXPECT_STREQ(getlangstring(2030), "eng 2030");   // still the table of 2031
    // freelangstrings without a text block frees nothing.
    freelanguagestrings();
    EXPECT_EQ(freelangstrings(), -1);
    // Works again because freelanguagestrings gave the table up; TearDown frees this new one.
    EXPECT_EQ(alloclangstrings(LANGSTRING_COUNT, 0), 0);
}

TEST(LangTextIds, IdsWithoutAStringGiveMinusOne)
{
    for (int id : {-1, 0, 1, 5100, 5101, 100000})
        EXPECT_EQ(langstringforid(id), -1) << id;
    const int camera = langstringforid(117);
    EXPECT_GE(camera, LANGSTRING_FIRSTID);
    EXPECT_LT(camera, LANGSTRING_COUNT);
    EXPECT_NE(langstringforid(4661), camera);
}

TEST(LangFileNames, EightLanguages)
{
    const char* names[] = {"fcdut.bin", "fceng.bin", "fcfre.bin", "fcger.bin",
                           "fcita.bin", "fcdan.bin", "fcspa.bin", "fcswe.bin"};
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        EXPECT_STREQ(getlangfilename(i), names[i]);
    // A number outside 0 to 7 gives a null pointer here, unlike getlangstring, which answers with
    // an empty text.
    EXPECT_EQ(getlangfilename(-1), nullptr);
    EXPECT_EQ(getlangfilename(8), nullptr);
}

TEST(LangSource, WritesTheStringsItNames)
{
    std::vector<std::string> strings;
    // Covers a comment, a blank line, an escaped tab, a CR LF ending, an empty text and an id
    // repeated with the same text, which is allowed. Both report pointers may be null.
    ASSERT_TRUE(parselangsource("# comment\n\nid 4661 Press\\tany key\r\nstr 896 Setting %d\nstr 5 \nid 117 Stand\n"
                                "id 117 Stand\n",
                                strings, nullptr, nullptr));
    ASSERT_EQ(strings.size(), size_t(LANGSTRING_COUNT));
    EXPECT_EQ(strings[size_t(langstringforid(4661))], "Press\tany key");
    EXPECT_EQ(strings[896], "Setting %d");
    EXPECT_EQ(strings[5], "");
    EXPECT_EQ(strings[size_t(langstringforid(117))], "Stand");
    const std::string image = makelangfile(strings);
    // One terminator for each entry of the table, those the source never named included; a missing
    // one would shift the strings after it.
    EXPECT_EQ(std::count(image.begin(), image.end(), '\0'), LANGSTRING_COUNT);
}

TEST(LangSource, RefusesWhatItCannotWrite)
{
    struct { const char* text; int line; } cases[] = {
        {"hello\n", 1},
        {"id 4661\nid 9 no string number\n", 2},
        {"str 2031 too far\n", 1},
        {"id 5101 too far\n", 1},
        {"id 1234567 x\n", 1},
        {"str x y\n", 1},
        {"str 7x y\n", 1},
        {"id 117 Stand\nid 117 Other\n", 2},
        {"str 3 a\\q\n", 1},
        {"str 3 trailing\\\n", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> strings;
        int line = 0;
        std::string error;
        EXPECT_FALSE(parselangsource(c.text, strings, &line, &error)) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(LangSource, TheSampleSetGivesEveryTextIdAString)
{
    // Opened as binary so that the parser sees the line endings as they are stored.
    std::ifstream in(VAROVM_SOURCE_DIR "/data/lang/fceng.txt", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text = streamrest<std::string>(in);
    std::vector<std::string> strings;
    int line = 0;
    std::string error;
    ASSERT_TRUE(parselangsource(text, strings, &line, &error)) << line << ": " << error;
    for (int id = 0; id < LANGTEXTID_COUNT; ++id) {
        // Ids that map to no string give a negative number, which must not be used as an index.
        if (langstringforid(id) >= 0) {
            EXPECT_FALSE(strings[size_t(langstringforid(id))].empty()) << "text id " << id;
        }
    }
}

}  // namespace
