// The knowledge files: history texts found by team and column, head-to-head
// records by pair, the match's record by game type, the trivia items with
// their fall-backs and cuts, and damaged files of every kind refused whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fe/gametype.h"
#include "fe/options.h"
#include "fe/screens/credits.h"
#include "fe/screens/histfiles.h"
#include "fetest.h"
#include "lib/core/bytes.h"
#include "lib/core/maths.h"
#include "streamrest.h"

namespace histfilestest {

using Bytes = std::vector<uint8_t>;

// Built from the iterator range, so zero bytes inside a binary file survive; a C string would end
// at the first one.
std::string text(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// Derives the three choices and the answer from the question's own text, so a check can tell which
// question an item came from: "G1" gives "G1 one", "G1 two", "G1 three" and "G1 answer".
TriviaQuestion question(const std::string& q)
{
    return {q, {q + " one", q + " two", q + " three"}, q + " answer"};
}

// Gives a test a file tree to put knowledge files into and pins the globals the loaders depend on:
// language 1, a friendly match and a fixed random seed. The game type and language live outside
// the fixture, so they are saved first and put back before the tree goes.
struct Knowledge : fetest::Tree {
    GameType savedtype = 0;
    uint8_t savedlanguage = 0;
    void SetUp() override
    {
        fetest::Tree::SetUp();
        savedtype = gametype;
        savedlanguage = getliveoptions()->bytes[OPT_LANGUAGE];
        // With language 1 the readers look in teamhist.eng and take the en. files, which is where
        // the tests put theirs.
        getliveoptions()->bytes[OPT_LANGUAGE] = 1;
        gametype = GAMETYPE_FRIENDLYMATCH;
        seedrandom(1);
    }
    void TearDown() override
    {
        gametype = savedtype;
        getliveoptions()->bytes[OPT_LANGUAGE] = savedlanguage;
        fetest::Tree::TearDown();
    }
    // The set folds equal questions together, so it can be smaller than TRIVIA_ITEMS when two
    // slots drew the same one; tests check membership, not slot order.
    static std::set<std::string> questions()
    {
        std::set<std::string> out;
        for (int i = 0; i < TRIVIA_ITEMS; i++)
            out.insert(gettriviaitem(i)->question);
        return out;
    }
    // Writes a known text into every slot, so that after loadtrivia a slot still reading "before"
    // is one the load left alone.
    static void markitems()
    {
        for (int i = 0; i < TRIVIA_ITEMS; i++)
            std::strcpy(const_cast<TriviaItem*>(gettriviaitem(i))->question, "before");
    }
};

TEST_F(Knowledge, PairRecordsStandInPairOrderAndReadFromEitherSide)
{
    const Bytes file = makeresultsfile({10, 20, 30}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // A 16-bit team count, three 16-bit keys, then three bytes for each of the three pairs: 2 + 6
    // + 9 = 17.
    ASSERT_EQ(file.size(), 2u + 6 + 9);
    EXPECT_EQ(pairindex(3, 0, 1), 0);
    EXPECT_EQ(pairindex(3, 0, 2), 1);
    EXPECT_EQ(pairindex(3, 1, 2), 2);
    // The records start at byte 8, after the count and keys. Pair (1, 2) has index 2, so its first
    // byte is at 8 + 3 * 2 = 14 and holds the 7 of {7, 8, 9}.
    EXPECT_EQ(file[8 + 3 * 2], 7);

    put("fe\\teamhist.eng\\zinter.res", text(file));
    int count;
    const uint8_t* keys;
    void* block = loadresultsfile(RESULTS_INTERNATIONALS, &count, &keys);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(readle16(keys + 4), 30u);
    struct Case {
        int i, j, result, won, drawn, lost;
    };
    // Asking from the higher index swaps won and lost: pair (1, 2) is stored as 7, 8, 9, so (2, 1)
    // reads 9, 8, 7. A team against itself, an index equal to the count and a negative index give
    // result 0 and a zeroed record.
    const Case cases[] = {{0, 2, 1, 4, 5, 6}, {2, 0, 1, 6, 5, 4}, {2, 1, 1, 9, 8, 7},
                          {1, 1, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j));
        // Filled with 99 so that a refused lookup is seen to clear the record and not just leave
        // it untouched.
        PairRecord r{99, 99, 99};
        EXPECT_EQ(getheadtohead(block, c.i, c.j, &r), c.result);
        EXPECT_EQ(r.won, c.won);
        EXPECT_EQ(r.drawn, c.drawn);
        EXPECT_EQ(r.lost, c.lost);
    }
    PairRecord r;
    // The same lookup by team key: 30 and 20 stand at indexes 2 and 1, so the stored 7, 8, 9 is
    // again read from the far side. Key 44 is not in the file and gives 0.
    EXPECT_EQ(findheadtohead(block, 30, 20, &r), 1);
    EXPECT_EQ(r.won, 9);
    EXPECT_EQ(findheadtohead(block, 30, 44, &r), 0);
    freeresultsfile(block);
}

TEST_F(Knowledge, AHistoryKeyPastTheSixteenthIsFound)
{
    // Keys run from 100 to 119, so team 118 is the nineteenth entry, beyond the sixteenth.
    std::vector<HistoryTeam> teams;
    for (int t = 0; t < 20; t++)
        teams.push_back({uint16_t(100 + t), {"long " + std::to_string(t), "general " + std::to_string(t)}});
    const Bytes file = makehistoryfile(teams);
    put("fe\\teamhist.eng\\en.his", text(file));
    char path[HISTPATH_SIZE];
    int32_t offset, length;
    ASSERT_EQ(findteamhistentry(path, HISTCOLUMN_GENERAL, 118, &offset, &length), 1);
    // The offset counts from the start of the file and the text is taken by its length, so it
    // needs no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + offset, size_t(length)), "general 18");
    EXPECT_NE(std::string(path).find("en.his"), std::string::npos);
    // A column the file does not have, and a team it does not hold.
    EXPECT_EQ(findteamhistentry(path, HISTCOLUMN_ITEMS, 118, &offset, &length), 0);
    EXPECT_EQ(findteamhistentry(path, HISTCOLUMN_LONG, 99, &offset, &length), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 0);
}

TEST_F(Knowledge, TheMatchRecordComesFromTheFileOfItsGameType)
{
    put("fe\\teamhist.eng\\zvelm.res", text(makeresultsfile({10, 20}, {{1, 2, 3}})));
    put("fe\\teamhist.eng\\zinter.res", text(makeresultsfile({10, 20}, {{7, 8, 9}})));
    struct Case {
        GameType type;
        int team1, team2;
        HeadToHeadRecord want;
    };
    // The expected fields are first side's wins, second side's wins, draws and source. Types 3, 4,
    // 5, 6 and 8 read zvelm.res with source 1; types 0, 2, 7 and 12 read zinter.res with source 0.
    // Source 255 means no record applies, as for type 9 or a team against itself, while team 55,
    // which the file does not hold, gives zeros but keeps source 0.
    const Case cases[] = {
        {3, 10, 20, {1, 3, 2, 1}},   {4, 10, 20, {1, 3, 2, 1}},   {5, 20, 10, {3, 1, 2, 1}},
        {6, 10, 20, {1, 3, 2, 1}},   {8, 10, 20, {1, 3, 2, 1}},   {0, 10, 20, {7, 9, 8, 0}},
        {2, 10, 20, {7, 9, 8, 0}},   {7, 10, 20, {7, 9, 8, 0}},   {12, 10, 20, {7, 9, 8, 0}},
        {9, 10, 20, {0, 0, 0, 255}}, {0, 10, 10, {0, 0, 0, 255}}, {0, 10, 55, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        gametype = c.type;
        loadheadtohead(c.team1, c.team2);
        const HeadToHeadRecord& r = getmatchheadtohead();
        EXPECT_EQ(r.firstwins, c.want.firstwins);
        EXPECT_EQ(r.secondwins, c.want.secondwins);
        EXPECT_EQ(r.draws, c.want.draws);
        EXPECT_EQ(r.source, c.want.source);
        // The match reads the same record through the front-end calls.
        EXPECT_EQ(frontendcalls().getmatchheadtohead(), &r);
    }
}

TEST_F(Knowledge, EachTeamGetsItsOwnQuestionOrAGeneralOne)
{
    // Block 0 holds the general questions. Team 10 has one question of its own, team 20 has a
    // block without questions and team 30 has no block.
    put("fe\\teamhist.eng\\en.tri",
        text(maketriviafile({{0, {question("G1"), question("G2")}}, {10, {question("T10")}}, {20, {}}})));
    // The draw is random, so eleven seeds are tried; the checks hold whichever general question
    // comes up.
    for (uint32_t seed = 1; seed < 12; seed++) {
        SCOPED_TRACE(seed);
        seedrandom(seed);
        loadtrivia(10, 30);
        const auto qs = questions();
        EXPECT_TRUE(qs.count("T10"));
        // Team 30 has no block, so its slot holds a general question.
        EXPECT_EQ(qs.size() - qs.count("T10"), qs.count("G1") + qs.count("G2"));
        // An empty block falls back to the general questions too.
        loadtrivia(20, 10);
        for (const std::string& q : questions())
            EXPECT_TRUE(q == "T10" || q == "G1" || q == "G2") << q;
    }
    // The choices must belong to the question beside them, whichever one the last load drew for
    // this slot.
    const TriviaItem* item = gettriviaitem(0);
    EXPECT_EQ(std::string(item->choices[0]), std::string(item->question) + " one");
    EXPECT_EQ(gettriviaitem(3), nullptr);
}

TEST_F(Knowledge, LongTextsAreCutToTheirRoom)
{
    // The question has room for 255 characters, a choice or answer for 127, each with its
    // terminator. The 128-character answer is the smallest that must lose a character. Choice 0 is
    // short and must come through whole after its neighbours are cut.
    TriviaQuestion q = question("Q");
    q.question = std::string(300, 'q');
    q.choices[1] = std::string(200, 'c');
    q.answer = std::string(128, 'a');
    // With this single general question in the file, each slot has to show it.
    put("fe\\teamhist.eng\\en.tri", text(maketriviafile({{0, {q}}})));
    loadtrivia(1, 2);
    for (int i = 0; i < TRIVIA_ITEMS; i++) {
        const TriviaItem* item = gettriviaitem(i);
        EXPECT_EQ(std::string(item->question), std::string(255, 'q'));
        EXPECT_EQ(std::string(item->choices[1]), std::string(127, 'c'));
        EXPECT_EQ(std::string(item->answer), std::string(127, 'a'));
        EXPECT_EQ(std::string(item->choices[0]), "Q one");
    }
}

TEST_F(Knowledge, AClassicSideTakesTheQuestionsOfItsTeam)
{
    // The general block is there but empty, and the two blocks with questions are those that the
    // classic sides 861 and 862 lead to.
    put("fe\\teamhist.eng\\en.tri",
        text(maketriviafile({{0, {}}, {865, {question("Side 865")}}, {86, {question("Side 86")}}})));
    EXPECT_EQ(classictriviateam(862), 86);
    // A number that is not a classic side comes back unchanged.
    EXPECT_EQ(classictriviateam(40), 40);
    gametype = GAMETYPE_CLASSICMATCH;
    markitems();
    loadtrivia(861, 862);
    const auto qs = questions();
    EXPECT_TRUE(qs.count("Side 865"));
    EXPECT_TRUE(qs.count("Side 86"));
    // Without general questions the general slot stays as it was.
    EXPECT_TRUE(qs.count("before"));
}

// Each kind's damage is refused whole: the check says why, and the readers
// treat the file as missing.
TEST_F(Knowledge, DamagedFilesOfEveryKindAreRefused)
{
    const Bytes his = makehistoryfile({{5, {"a", "bb"}}, {6, {"ccc", "d"}}});
    const Bytes res = makeresultsfile({5, 6, 7}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    const Bytes tri = maketriviafile({{0, {question("G")}}, {5, {question("T")}}});
    const Bytes cred = makecreditsfile({{CREDITS_TEXTID, 4764, {}}, {CREDITS_TEXT, 0, "Name"}, {CREDITS_BLANK, 0, {}}});
    // The damage helpers take the file by value and return the changed copy, so the whole
    // originals stay fit for the next case and for the passing checks at the end.
    auto with = [](Bytes b, size_t at, uint32_t v, int width) {
        if (width == 2)
            writele16(&b[at], v);
        else
            writele32(&b[at], v);
        return b;
    };
    auto cut = [](Bytes b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    auto poke = [](Bytes b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    auto grow = [](Bytes b) {
        b.push_back(0);
        return b;
    };
    struct Case {
        const char* what;
        const char* name;
        Bytes bytes;
    };
    // Where the offset tables start for two teams: the history file has two 16-bit header words
    // and two keys before it, 8 bytes, and the trivia file one count and two keys, 6 bytes.
    const size_t histable = 4 + 2 * 2, tritable = 2 + 2 * 2;
    // The second entry of the trivia table is where team 5's block starts, and that block opens
    // with its question count.
    const uint32_t triblock1 = readle32(&tri[tritable + 4]);
    // Rows 1, 4 and 9 are picked by index further down, so a row added above them shifts what the
    // readers are given. Each row breaks one rule: a count of 4 in the results file, for example,
    // would need 2 + 8 + 18 = 28 bytes where there are 17.
    const Case cases[] = {
        {"his too short for its table", "en.his", cut(his, his.size() - 10)},
        {"his text past the end", "en.his", with(his, histable + 4 * 4, uint32_t(his.size() + 1), 4)},
        {"his offsets out of order", "en.his", with(his, histable + 4, 0, 4)},
        {"his column count huge", "en.his", with(his, 2, 0xFFFF, 2)},
        {"res a byte short", "zinter.res", cut(res, 1)},
        {"res a byte long", "zinter.res", grow(res)},
        {"res count too large", "zinter.res", with(res, 0, 4, 2)},
        {"tri block past the end", "en.tri", with(tri, tritable + 8, uint32_t(tri.size() + 4), 4)},
        {"tri blocks out of order", "en.tri", with(tri, tritable + 4, 2, 4)},
        {"tri question count past its block", "en.tri", with(tri, triblock1, 500, 2)},
        {"tri question without its texts", "en.tri", poke(tri, tri.size() - 1, 'x')},
        {"credits kind cut short", "ukcred.bin", grow(cred)},
        {"credits text past the end", "ukcred.bin", with(cred, 12, 4000, 4)},
        {"credits text without its terminator", "ukcred.bin", with(cut(cred, 5), 12, 4, 4)},
        {"credits text id cut short", "ukcred.bin", cut(cred, cred.size() - 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* kind;
        int count;
        // The check returns null for a good file and otherwise the reason for refusing it.
        EXPECT_NE(checkknowledgefile(c.name, c.bytes.data(), c.bytes.size(), &kind, &count), nullptr);
    }
    // The readers meet one of each and count it missing.
    put("fe\\teamhist.eng\\en.his", text(cases[1].bytes));
    char path[HISTPATH_SIZE];
    int32_t offset, length;
    EXPECT_EQ(findteamhistentry(path, 0, 5, &offset, &length), 0);
    put("fe\\teamhist.eng\\zinter.res", text(cases[4].bytes));
    int n;
    const uint8_t* keys;
    EXPECT_EQ(loadresultsfile(RESULTS_INTERNATIONALS, &n, &keys), nullptr);
    EXPECT_EQ(n, 0);
    put("fe\\teamhist.eng\\en.tri", text(cases[9].bytes));
    // The general block in this file is undamaged, yet no slot may change: one bad block makes the
    // reader drop the whole file.
    markitems();
    loadtrivia(5, 6);
    EXPECT_EQ(questions(), std::set<std::string>{"before"});

    // The files as written pass, with their counts.
    const char* kind;
    int count;
    // The kind follows from the extension, so any base name will do. The count is of teams for a
    // history file and of entries for the credits.
    EXPECT_EQ(checkknowledgefile("x.his", his.data(), his.size(), &kind, &count), nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(checkknowledgefile("x.tri", tri.data(), tri.size(), &kind, &count), nullptr);
    EXPECT_STREQ(kind, "tri");
    EXPECT_EQ(checkknowledgefile("x.bin", cred.data(), cred.size(), &kind, &count), nullptr);
    EXPECT_EQ(count, 3);
}

#if defined(VAROVM_HISTTOOL) && defined(VAROVM_GAME_DIR)
// The data set's files pass the tool's check; a cut copy is refused.
TEST(HistTool, TheDataSetPassesAndACutCopyIsRefused)
{
    TempDir root;
    const std::string dir = root.dir("cut");
    for (const char* name : {"fe/teamhist.eng/en.his", "fe/teamhist.eng/zvelm.res", "fe/teamhist.eng/zinter.res",
                             "fe/teamhist.eng/en.tri", "fe/ukcred.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VAROVM_GAME_DIR) + "/" + name;
        const std::string ok = std::string(VAROVM_HISTTOOL) + " check " + path + " > " + dir + "/out.txt";
        ASSERT_EQ(std::system(ok.c_str()), 0);
        std::ifstream in(path, std::ios::binary);
        std::string bytes = streamrest<std::string>(in);
        // Keeps the size less three, used for the copy below, from wrapping round.
        ASSERT_GT(bytes.size(), 8u);
        // The copy keeps its extension because the check goes by it. The stream is a temporary, so
        // it is flushed and closed at the end of this statement, before the tool reads the file.
        std::ofstream(dir + "/copy" + path.substr(path.rfind('.')), std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size() - 3));
        const std::string refused = std::string(VAROVM_HISTTOOL) + " check " + dir + "/copy" +
                                    path.substr(path.rfind('.')) + " > " + dir + "/out.txt";
        EXPECT_NE(std::system(refused.c_str()), 0);
        std::ifstream out(dir + "/out.txt");
        std::string line;
        std::getline(out, line);
        // A refusal shows both as a non-zero exit and as a first output line that starts with this
        // prefix.
        EXPECT_EQ(line.rfind("refused: ", 0), 0u) << line;
    }
}
#endif

}  // namespace histfilestest
