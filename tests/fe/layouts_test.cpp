/*
 * Tests the layout loader from its smallest parts up: value parsers first, then the statement
 * reader, then whole screen lists loaded into chained objects. The Layouts fixture gives each of
 * its tests a file tree, an object pool and a type registry holding the tests' own type and the
 * player view. Tests write lists and layouts into the tree, load them and inspect the screen
 * records that come back. Refusals are checked through a table of small functions, each expected
 * to end the program with the file message. Where the generator tool is built in, its whole data
 * set is loaded too, packed and loose.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fe/engine/flowscreens.h"
#include "fe/engine/fmttext.h"
#include "fe/engine/layouts.h"
#include "fe/engine/laywrite.h"
#include "fe/engine/objectcore.h"
#include "fedeath.h"
#include "fetest.h"
#include "fe/engine/feentry.h"

namespace {

// A type of the tests' own: it keeps its PROBE key and counts its post-load calls.
constexpr int PROBE_TYPE = 7;
// The header must stay the first member: the loader hands out LayoutObject pointers, and the
// callbacks cast them back to Probe.
struct Probe {
    LayoutObject header;
    char probe[16];
    int posts;
};

// A null from the pool is passed on as null rather than turned into a header address.
LayoutObject* createprobe()
{
    auto* p = static_cast<Probe*>(feallocobject(sizeof(Probe)));
    return p ? &p->header : nullptr;
}

// Returns 0 for a key that is not its own and 1 for one it has taken. A value is cut to 15
// characters, which leaves room for the terminator in the 16 bytes of probe.
uint8_t parseprobe(LayoutObject* o, const LayStatement* st)
{
    if (std::strcmp(st->key, "PROBE") != 0)
        return 0;
    std::snprintf(reinterpret_cast<Probe*>(o)->probe, 16, "%.15s", st->value);
    return 1;
}

// Counts instead of setting a flag, so a test can tell one post-load call from two.
void postprobe(LayoutObject* o)
{
    reinterpret_cast<Probe*>(o)->posts++;
}

const Probe* probe(const LayoutObject* o)
{
    return reinterpret_cast<const Probe*>(o);
}

struct Layouts : fetest::Tree {
    // The fixture of the running test, for the plain functions below: the death cases are lambdas
    // without captures and cannot reach it through this.
    static Layouts* current;

    // The registry has to exist before the two registertype calls. Any other type a layout names
    // must be registered by the test itself.
    void SetUp() override
    {
        Tree::SetUp();
        current = this;
        setfemodefortests(1);
        createobjectpool(64 * 1024);
        createtyperegistry(FETYPE_CAPACITY);
        registertype(PROBE_TYPE, createprobe, parseprobe, postprobe);
        registertype(PLAYERVIEW_TYPE, createplayerview, parseplayerviewkey, nullptr);
    }
    // The layout file is closed here because opentext leaves it open for the whole test.
    void TearDown() override
    {
        closelayfile();
        freetyperegistry();
        setfemodefortests(0);
        current = nullptr;
        Tree::TearDown();
    }
    // A statement reader over the text, as a loose file.
    void opentext(const std::string& text)
    {
        put("fe\\layouts\\text.lay", text);
        openlayfile("fe\\layouts\\text.lay");
    }
    // The list of one full screen "feflow06" and its objects, loose.
    void onescreen(const std::vector<LayObjectSpec>& objects)
    {
        put("fe\\fe.lst", writelaylist({{"feflow06", 0}}));
        put("fe\\layouts\\feflow06.LAY", writelayout(objects));
    }
    // Returns the number of screens and hands their array out through the first parameter.
    int load(ScreenRecord** screens, const char* list = ".\\fe\\fe.lst")
    {
        return loadlayouts(screens, list);
    }
};
Layouts* Layouts::current;

struct Read {
    int got;
    uint8_t section;
    std::string key, value;
};

// The statement is static and reused, so key and value are copied into strings before the next
// call overwrites them.
Read readone()
{
    static LayStatement st;
    Read r{};
    r.got = readlaystatement(st.key, st.value, &r.section);
    r.key = st.key;
    r.value = st.value;
    return r;
}


// Short names are filled with blanks (0x20) and long ones cut to four characters, the first in the
// highest byte: "ab" gives 0x61622020. The text "0" alone means no name and gives 0, while "00" is
// an ordinary name.
TEST(LayoutValues, FourCharacterCodes)
{
    const struct {
        const char* text;
        uint32_t code;
    } cases[] = {{"ab", 0x61622020}, {"0", 0}, {"", 0}, {"abcdef", 0x61626364}, {"00", 0x30302020}, {"fe06", 0x66653036}};
    for (const auto& c : cases)
        EXPECT_EQ(makefourcc(c.text), c.code) << c.text;
}

// An H in either case marks hexadecimal, so H1F is 1*16 + 15 = 31; leading zeros do not mean
// octal. All 32 bits may be used, which makes HFFFFFFFF come out as -1. parsedecimal is the
// lenient one: it skips blanks, takes a sign, stops at the first other character and holds at
// INT32_MAX.
TEST(LayoutValues, Numbers)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"H1F", 31}, {"0010", 10}, {"hff", 255}, {"HFFFFFFFF", -1}, {"999999999", 999999999}, {"0", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(parsenumber(c.text), c.value) << c.text;
    EXPECT_EQ(parsedecimal(" -12x"), -12);
    EXPECT_EQ(parsedecimal("+7"), 7);
    EXPECT_EQ(parsedecimal("x"), 0);
    EXPECT_EQ(parsedecimal("99999999999"), INT32_MAX);
}

// The cursor moves past the delimiter, or stops on the terminator after the last field. Three
// bytes are just enough for two characters and their end.
TEST(LayoutValues, DelimitedFields)
{
    const char* cursor = "ab,cd";
    char out[3];
    parsedelimited(&cursor, ',', out, sizeof out);
    EXPECT_STREQ(out, "ab");
    EXPECT_STREQ(cursor, "cd");
    parsedelimited(&cursor, ',', out, sizeof out);
    EXPECT_STREQ(out, "cd");
    EXPECT_STREQ(cursor, "");
}

TEST_F(Layouts, StatementsDropBlanksKeepPlusAndEndAtCarriageReturns)
{
    // Line feeds count as blanks, so only the carriage return ends a line. Only the first "="
    // splits key from value, hence "a=B" stays whole. A "+" stays in the value, drops the rest of
    // its line and joins the next one: "a,b,+" and "c" become "a,b,+c". The last line needs no
    // carriage return.
    opentext("[Screen] what follows is skipped\r\n"
             "; a line of comment\r\n"
             "\txposition = 1 0 ; ten\r\n"
             "Name=a=B\r\n"
             "LIST = a,b,+ the rest is skipped\r\n"
             "c\r\n"
             "\r\n"
             "LAST=end");
    const Read expected[] = {{1, 1, "SCREEN", ""}, {1, 0, "XPOSITION", "10"}, {1, 0, "NAME", "a=B"},
                             {1, 0, "LIST", "a,b,+c"}, {1, 0, "LAST", "end"}, {0, 0, "", ""}};
    for (const Read& e : expected) {
        const Read r = readone();
        EXPECT_EQ(r.got, e.got);
        EXPECT_EQ(r.section, e.section);
        EXPECT_EQ(r.key, e.key);
        EXPECT_EQ(r.value, e.value);
    }
}

TEST_F(Layouts, ScreensAndObjectsFromLooseFiles)
{
    put("fe\\fe.lst", writelaylist({{"feflow06", 0}, {"popup", 1}}));
    // UNKNOWN is taken by no parser and must be passed over without a refusal.
    put("fe\\layouts\\feflow06.LAY",
        writelayout({{PROBE_TYPE, {{"XPOSITION", "5"}, {"PROBE", "one"}, {"OBJECTNAME", "ab"}, {"UNKNOWN", "x"}}},
                     {PLAYERVIEW_TYPE, {{"BOXWIDTH", "H20"}, {"OBJECTNAME", "view"}, {"NOSFX", "1"}, {"OPAQUE", "0"}}}}));
    put("fe\\layouts\\popup.LAY", writelayout({}));
    ScreenRecord* screens = nullptr;
    ASSERT_EQ(load(&screens), 2);
    EXPECT_STREQ(screens[0].name, "feflow06");
    EXPECT_EQ(screens[0].mode, 0);
    EXPECT_EQ(screens[0].tickenabled, 1);
    EXPECT_STREQ(screens[1].name, "popup");
    EXPECT_EQ(screens[1].mode, 1);
    EXPECT_EQ(screens[1].first, nullptr);

    const LayoutObject* a = screens[0].first;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, PROBE_TYPE);
    EXPECT_EQ(a->x, 5);
    // The layout gives neither YPOSITION nor a width, so these are the values an object starts
    // with.
    EXPECT_EQ(a->y, -1000);
    EXPECT_EQ(a->width, 1000);
    EXPECT_EQ(a->name, 0x61622020u);
    EXPECT_STREQ(probe(a)->probe, "one");
    EXPECT_EQ(probe(a)->posts, 1);
    EXPECT_EQ(a->screen, &screens[0]);
    const LayoutObject* b = a->next;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, PLAYERVIEW_TYPE);
    EXPECT_EQ(b->width, 32);
    EXPECT_EQ(b->name, makefourcc("view"));
    // OPAQUE is given as 0 and must leave its bit clear, so the sound option stands alone.
    EXPECT_EQ(b->options, OBJOPT_NOSFX);
    EXPECT_EQ(b->next, nullptr);
}

TEST_F(Layouts, TheArchiveComesBeforeLooseFilesAndModeTwoHasItsOwn)
{
    onescreen({{PROBE_TYPE, {{"PROBE", "loose"}}}});
    put("fe\\pack\\layouts\\layouts.big",
        fetest::archive({{"fe.lst", writelaylist({{"feflow06", 0}})},
                         {"feflow06.lay", writelayout({{PROBE_TYPE, {{"PROBE", "packed"}}}})}}));
    ScreenRecord* screens = nullptr;
    ASSERT_EQ(load(&screens), 1);
    EXPECT_STREQ(probe(screens[0].first)->probe, "packed");

    // layouts.big is still in the tree, but mode 2 must not look there; with no archive of its own
    // it falls back to the loose files.
    setfemodefortests(2);
    put("fe\\ingame\\ingame.lst", writelaylist({{"IGMENU", 2}}));
    put("fe\\ingame\\IGMENU.LAY", writelayout({{PROBE_TYPE, {{"PROBE", "ingame"}}}}));
    ASSERT_EQ(load(&screens, ".\\fe\\ingame\\ingame.lst"), 1);
    EXPECT_EQ(screens[0].mode, 2);
    EXPECT_STREQ(probe(screens[0].first)->probe, "ingame");
}


void putfile(const std::string& path, const std::string& text)
{
    Layouts::current->put(path, text);
}

void loadlist()
{
    ScreenRecord* screens;
    loadlayouts(&screens, ".\\fe\\fe.lst");
}

// Loads one screen whose single object has the given statements, so a case needs to spell out only
// the faulty part.
void screenwith(const std::string& body)
{
    putfile("fe\\fe.lst", writelaylist({{"feflow06", 0}}));
    putfile("fe\\layouts\\feflow06.LAY", "[SCREEN]\r\nNUMOBJECTS=1\r\n[O]\r\n" + body);
    loadlist();
}


using LayoutsDeath = Layouts;

TEST_F(LayoutsDeath, FaultsInALayoutEndTheProgram)
{
    // A regular expression: each doubled pair of backslashes matches one in the path, and the
    // pattern stops before the file name.
    const char* file = "Can't access file: \\.\\\\fe\\\\layouts\\\\";
    // Type 263 is 256 + 7: kept in one byte it would pass for the registered type 7, so the range
    // must be checked on the full number.
    static const FeDeathCase cases[] = {
        {"a sign", [] { parsenumber("-1"); }, file},
        {"a letter without H", [] { parsenumber("A1"); }, file},
        {"16 characters", [] { parsenumber("1234567890123456"); }, file},
        {"H alone", [] { parsenumber("H"); }, file},
        {"past 32 bits", [] { parsenumber("4294967296"); }, file},
        {"line feeds only",
         [] {
             // Without carriage returns the whole list is one line, a section header whose
             // remainder is skipped, so no screen count is ever read.
             putfile("fe\\fe.lst", "[SCREENS]\nNUMSCREENS=1\n[S]\nNAME=feflow06\nISPOPUP=0\n");
             loadlist();
         },
         file},
        {"keys before OBJECTTYPE", [] { screenwith("XPOSITION=1\r\nOBJECTTYPE=7\r\n"); }, file},
        {"an unregistered type", [] { screenwith("OBJECTTYPE=13\r\n"); }, file},
        {"a type past 47", [] { screenwith("OBJECTTYPE=263\r\n"); }, file},
        {"fewer objects than counted", [] {
             putfile("fe\\fe.lst", writelaylist({{"feflow06", 0}}));
             putfile("fe\\layouts\\feflow06.LAY", "[SCREEN]\r\nNUMOBJECTS=2\r\n[O]\r\nOBJECTTYPE=7\r\n");
             loadlist();
         }, file},
        {"INITMOVETYPE before MOVEABLE", [] { screenwith("OBJECTTYPE=7\r\nINITMOVETYPE=left\r\nMOVEABLE=1\r\n"); }, file},
        {"an object name of five", [] { screenwith("OBJECTTYPE=7\r\nOBJECTNAME=abcde\r\n"); }, file},
        {"a path of 40", [] { screenwith("OBJECTTYPE=36\r\nVPATH=.\\fe\\a-directory-name-that-is-long-enough\\\r\n"); }, file},
        {"a text box's path of 40",
         [] {
             registertype(FMTBOX_TYPE, createfmtbox, parsefmtboxkey, nullptr);
             screenwith("OBJECTTYPE=35\r\nVPATH=..\\a-directory-name-that-is-long-enough\\\r\n");
         },
         file},
        {"a screen name over 8",
         [] {
             putfile("fe\\fe.lst", writelaylist({{"feflow100", 0}}));
             loadlist();
         },
         file},
        {"a popup mode of 3",
         [] {
             putfile("fe\\fe.lst", writelaylist({{"feflow06", 3}}));
             loadlist();
         },
         file},
        {"a missing screen", [] {
             putfile("fe\\fe.lst", writelaylist({{"feflow06", 0}}));
             loadlist();
         }, file},
        {"an archive name over 19", [] { openlayfile("fe\\layouts\\twenty-characters.lay"); }, file},
        {"a key of 32", [] { screenwith("OBJECTTYPE=7\r\nABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF=1\r\n"); }, file},
        {"a value of 3000", [] { screenwith("OBJECTTYPE=7\r\nPROBE=" + std::string(3000, 'v') + "\r\n"); }, file},
        {"an empty value", [] { screenwith("OBJECTTYPE=7\r\nPROBE=\r\n"); }, file},
        {"an empty key", [] { screenwith("OBJECTTYPE=7\r\n=1\r\n"); }, file},
        {"a field past its room",
         [] {
             // "abc" needs four bytes with its terminator and the room is three.
             const char* cursor = "abc,d";
             char out[3];
             parsedelimited(&cursor, ',', out, sizeof out);
         },
         file},
        {"an empty field",
         [] {
             const char* cursor = ",d";
             char out[3];
             parsedelimited(&cursor, ',', out, sizeof out);
         },
         file},
        {"a 49th type",
         [] {
             // SetUp has already registered two types, so this many more calls go past the
             // capacity.
             for (int i = 0; i < FETYPE_CAPACITY; i++)
                 registertype(0, createprobe, nullptr, nullptr);
         },
         file},
    };
    fedeath::expectfatal(cases);
}

#ifdef VAROVM_FEGEN

// A type that nothing is built for yet: the bare header.
LayoutObject* createbare()
{
    return static_cast<LayoutObject*>(feallocobject(sizeof(LayoutObject)));
}

// Read in binary so that archives compare byte for byte; a file that cannot be opened gives an
// empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The table ends at the entry with a null name, which is not counted.
int countscreens(const FlowScreen* screens)
{
    int n = 0;
    while (screens[n].name)
        n++;
    return n;
}

TEST_F(Layouts, TheDataSetsLayoutsLoadFromTheArchivesAndLoose)
{
    // The data set uses types 2 and 4, which SetUp does not register. Without a parser of their
    // own they take just the keys common to all objects.
    registertype(2, createbare, nullptr, nullptr);
    registertype(4, createbare, nullptr, nullptr);
    const std::string list = root.dir("gen") + "/fe.lst";
    const std::string command = std::string(VAROVM_FEGEN) + " write " + inst + " " + list;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string first = slurp(inst + "/fe/pack/layouts/layouts.big");
    // A second run over the same tree must give the same archive bytes.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(slurp(inst + "/fe/pack/layouts/layouts.big"), first);
    EXPECT_NE(slurp(list).find("fe\\pack\\maus.pak\n"), std::string::npos);

    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "loose" : "archive");
        // Needed on each pass, since the one before ended in mode 2.
        setfemodefortests(1);
        ScreenRecord* screens = nullptr;
        // Must stop the test on a mismatch: the loop below indexes the loaded screens by the
        // table's length.
        ASSERT_EQ(load(&screens), countscreens(frontendscreens));
        for (int i = 0; frontendscreens[i].name; i++) {
            EXPECT_STREQ(screens[i].name, frontendscreens[i].name);
            EXPECT_EQ(screens[i].mode, frontendscreens[i].mode);
            ASSERT_NE(screens[i].first, nullptr);
            EXPECT_EQ(screens[i].first->width, 640);
        }
        const ScreenRecord* main = &screens[5];
        ASSERT_STREQ(main->name, "feflow06");
        ASSERT_NE(main->first->next, nullptr);
        EXPECT_EQ(main->first->next->name, makefourcc("quit"));
        setfemodefortests(2);
        ASSERT_EQ(load(&screens, ".\\fe\\ingame\\ingame.lst"), countscreens(ingamescreens));
        EXPECT_STREQ(screens[0].name, "feflow17");
        // With both archives gone, the second pass has to find the same screens in the loose
        // files.
        std::filesystem::remove(inst + "/fe/pack/layouts/layouts.big");
        std::filesystem::remove(inst + "/fe/pack/layouts/iglay.big");
    }
}
#endif

}  // namespace
