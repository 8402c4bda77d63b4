#include "app/attract.h"

#include "lib/sound/fakeplatform.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "db/dbwrite.h"
#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/laywrite.h"
#include "fe/engine/screens.h"
#include "fe/fetest.h"
#include "fe/screens/compsetup.h"
#include "link/linkcalls.h"
#include "link/linkcontrols.h"
#include "link/netlink.h"
#include "fe/engine/wipes.h"
#include "lib/core/memory.h"
#include "match/matchstate.h"
#include "shell/loader.h"
#include "lib/core/bytes.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "os/display.h"
#include "os/input.h"
#include "os/waitfor.h"
#include "present/playmatch.h"
#include "lib/io/cdstream.h"
#include "shell/langstrings.h"
#include "shell/movies.h"
#include "shell/moviewrite.h"
#include "fe/gametype.h"
#include "fe/options.h"
#include "lib/gfx/text.h"
#include "shell/fecalls.h"
#include "app/runloop.h"
#include "shell/shelltree.h"
#include "lib/gfx/display.h"
#include "lib/window/input.h"
#include "lib/core/manualtimer.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/gfx/wins.h"

namespace {

// ---- fixtures: pictures, movies, the prompt text ---------------------------------------

constexpr uint16_t BLUE565 = 0x001F, YELLOW565 = 0xFFE0;
constexpr int PICW = 64, PICH = 32;
const char* const PROMPT = "PRESS";

// A bank whose first entry is a solid picture centred on the screen.
std::string picturebank(uint16_t colour)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < PICW * PICH; i++) {
        pixels.push_back(static_cast<uint8_t>(colour));
        pixels.push_back(static_cast<uint8_t>(colour >> 8));
    }
    const auto shape = buildshapebytes(SHAPE_16BIT, PICW, PICH, pixels, 0, 0, 320 - PICW / 2, 240 - PICH / 2);
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank({ShapeBankEntry{"PICT", shape}}, image));
    return std::string(image.begin(), image.end());
}

// A movie of three solid pictures, no sound.
std::string solidmovie(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 32 * 32; i++)
        rgb.insert(rgb.end(), {r, g, b});
    const auto bytes = writemovie({rgb, rgb, rgb}, 32, 32, 4, 0);
    return std::string(bytes.begin(), bytes.end());
}

// What the screen shows, judged by its centre.
enum class Scene { black, legal, movie0, movie28, title, other };

// The title is wiped in a band a tick, 11 steps of 64 pixels; the screen's
// centre shows it from the seventh, and the title screen starts this many
// ticks after.
constexpr uint32_t TITLEWIPE_AFTERCENTRE = 5;

const char* scenename(Scene s)
{
    const char* names[] = {"black", "legal", "movie0", "movie28", "title", "other"};
    return names[static_cast<int>(s)];
}

struct Frame {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

bool capture(Frame& f)
{
    return os::capturedframe(f.pixels, f.width, f.height) && f.width == 640 && f.height == 480;
}

Scene sceneof(uint32_t c)
{
    const int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
    if (r < 40 && g < 40 && b < 40)
        return Scene::black;
    if (r > 180 && g > 180 && b < 80)
        return Scene::legal;
    if (r > 150 && g < 100 && b < 100)
        return Scene::movie0;
    if (g > 150 && r < 100 && b < 100)
        return Scene::movie28;
    if (b > 180 && r < 40 && g < 40)
        return Scene::title;
    return Scene::other;
}

// A white pixel where the prompt goes.
bool promptshown(const Frame& f)
{
    for (int y = 436; y < 452; y++)
        for (int x = 280; x < 360; x++)
            if ((f.at(x, y) & 0xF0F0F0) == 0xF0F0F0)
                return true;
    return false;
}

// ---- the attract mode on a thread of its own --------------------------------------------

// What brings a run that a failed test left waiting to its end.
std::function<void()> unstick;

struct Running {
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
    std::thread thread;

    template <class Body>
    explicit Running(Body body)
        : thread([this, body] {
              result = body();
              done = true;
          })
    {
    }
    ~Running()
    {
        for (int i = 0; i < 100000 && !done.load() && unstick; i++)
            unstick();
        thread.join();
    }
};

const DbImages& sampledatabase()
{
    static const DbImages images = [] {
        std::ifstream in(std::string(VAROVM_SOURCE_DIR) + "/data/db/fcdb.txt");
        std::stringstream text;
        text << in.rdbuf();
        DbSource source;
        std::string error;
        EXPECT_TRUE(dbparsesource(text.str(), source, error)) << error;
        return dbwriteimages(source);
    }();
    return images;
}

struct Attract : ShellTree {
    manualtimer::Timer timer;
    bool linksup = false;
    std::vector<Scene> seen;   // the scenes shown, each change once

    void SetUp() override
    {
        ShellTree::SetUp();
        initwithcd();
        opendisplay640();
        resetkeyflag();
        setkeyhandler(dispatchhotkey);
        flushkeys();
        timer.start();
        inittextstate();
        // The language strings with the prompt, in the registry's language.
        std::vector<std::string> strings;
        int bad = 0;
        std::string error;
        ASSERT_TRUE(parselangsource(std::string("id ") + std::to_string(TITLEPROMPT_TEXTID) + " " + PROMPT + "\n",
                                    strings, &bad, &error))
            << error;
        root.put("Install/common/fceng.bin", makelangfile(strings));
        initlanguagestrings();
        loadoptions();
        applyoptions();
        ASSERT_STREQ(getlangstring(langstringforid(TITLEPROMPT_TEXTID)), PROMPT);

        // The demo launch sets the match up from the database's teams: the
        // sample database, read by the front end while it runs.
        const DbImages& db = sampledatabase();
        const auto text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
        root.put("Install/common/fcdb.dbi", text(db.fcdb));
        root.put("Install/common/fcdb_eng.dbi", text(db.lang));
        root.put("Install/common/fcdbpeng.dbi", text(db.peng));
        ASSERT_GT(dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0u);
        setfemodefortests(1);

        root.put("Install/fe/titles/legaleng.fsh", picturebank(YELLOW565));
        root.put("Install/fe/titles/titlengl.fsh", picturebank(BLUE565));
        root.put(std::string("Disc/VIDEO/") + moviefilename(MOVIE_INTRO_FIRST), solidmovie(248, 0, 0));
        root.put(std::string("Disc/VIDEO/") + moviefilename(MOVIE_INTRO_SECOND), solidmovie(0, 248, 0));

        // The movie player starts the game's audio; no sound device here.
        iSNDsetplatform(&NODEVICE);
        putfrontenddata();
        loadscreens();
        initattractmode();
        // A key, then the clock, until the run ends.
        unstick = [this, pressed = false]() mutable {
            if (!pressed)
                presskey();
            pressed = true;
            timer.tick();
        };
        gametype = 0;
        halflength = 0;
        runstate = RUNSTATE_STAY;
    }
    void TearDown() override
    {
        unloadscreens();
        setfemodefortests(0);
        dbfreeall();
        unstick = nullptr;
        setnetsession(nullptr);
        flushkeys();
        freelanguagestrings();
        shuttextstate();
        timer.stop();
        if (linksup)
            freenetlinks();
        restoregraphics();
        ShellTree::TearDown();
    }

    // The front end's data as the data set has it: the generator's screens
    // and pointer, and fonts of solid glyphs.
    void putfrontenddata()
    {
        const std::string command = std::string(VAROVM_FEGEN) + " write " + inst + " " + root.dir("gen") + "/fe.lst";
        ASSERT_EQ(std::system(command.c_str()), 0);
        root.put("Install/fe/pack/fefonts.big", fetest::archive({{"eras10.ffn", fetest::font(7, 12)},
                                                                 {"eras12.ffn", fetest::font(7, 12)},
                                                                 {"eras20.ffn", fetest::font(9, 20)},
                                                                 {"eras36.ffn", fetest::font(9, 30)},
                                                                 {"eras11i.ffn", fetest::font(7, 14)},
                                                                 {"eras8i.ffn", fetest::font(5, 10)}}));
    }
    // The demo match is launched by its launch screen, as in a stay of the
    // front end: the screens loaded through the front end's types, their
    // handlers bound.
    void loadscreens()
    {
        createferes(1024 * 1024);
        createobjectpool(64 * 1024);
        createtyperegistry(FETYPE_CAPACITY);
        registerfetypes();
        ScreenRecord* screens = nullptr;
        const int count = loadlayouts(&screens, ".\\fe\\fe.lst");
        freetyperegistry();
        setscreens(screens, count);
        resetscreenstack();
        bindscreenhandlers();
        ASSERT_NE(findscreen(DEMOMATCH_LAUNCHSCREEN), nullptr);
        ASSERT_NE(findscreen(DEMOMATCH_LAUNCHSCREEN)->enter, nullptr);
    }
    // A whole stay loads its own.
    static void unloadscreens()
    {
        resetscreenstack();
        setscreens(nullptr, 0);
        freeferes();
    }

    // Notes the scene on the screen when it differs from the last one noted.
    // The screen is read as drawn, not as presented: presenting runs behind.
    // Holding the library lock, no drawing is half done.
    Scene look()
    {
        os::Surface* primary = getprimarysurface();
        os::SurfaceDesc desc{};
        if (!primary || os::describesurface(primary, desc) != os::DISPLAY_OK || desc.format.bpp != 16)
            return Scene::other;
        uint32_t centre = 0;
        lockmutex(liblock);
        uint8_t* bits;
        int32_t pitch;
        if (os::locksurface(primary, true, &bits, &pitch) == os::DISPLAY_OK) {
            const uint16_t v = readle16(bits + 240 * pitch + 320 * 2);
            centre = desc.format.colourbits == 15 ? argbfrom555(v) : argbfrom565(v);
            os::unlocksurface(primary);
        }
        unlockmutex(liblock);
        const Scene s = sceneof(centre);
        if (s != Scene::black && (seen.empty() || seen.back() != s))
            seen.push_back(s);
        return s;
    }

    // Moves the clock a tick at a time until the condition holds or the
    // attract mode has returned, looking at the screen before each tick
    // unless told not to. The clock moves only while the attract mode sleeps
    // waiting for it and the stream reader has nothing in hand (no stream,
    // or it is idle or waits for room), so the ticks never run ahead of the
    // work a loaded machine may be slow to do: every picture is drawn and no
    // wait of the attract mode runs out before its data could come. Only a
    // run stuck past the generous bound gets the clock regardless. Unpaced,
    // the clock moves without waiting for the attract mode's frames (only for
    // the stream reader), for long stretches where no frame is looked at.
    template <class Condition>
    void tickuntil(Running& run, Condition condition, uint32_t maxticks = 1000, bool watch = true, bool paced = true)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(VAROVM_WAIT_SECONDS);
        bool late = false;
        for (uint32_t i = 0; i < maxticks && !run.done.load();) {
            if (watch)
                look();
            if (condition())
                return;
            if (!late && !(paced ? waitingforclock() : isstreamreaderwaiting())) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ADD_FAILURE() << "the attract mode neither waits for the clock nor ends";
                    late = true;
                }
                std::this_thread::yield();
                continue;
            }
            timer.tick();
            i++;
        }
        if (watch)
            look();
    }

    static bool waitingforclock() { return tickwaiters() > 0 && isstreamreaderwaiting(); }

    void presskey()
    {
        os::InputEvent e{os::InputEvent::keydown};
        e.scan = 20;
        ASSERT_TRUE(os::injectinput(e));
        e.kind = os::InputEvent::keyup;
        ASSERT_TRUE(os::injectinput(e));
    }

    bool waitscene(Scene want)
    {
        return waitfor([&] { return look() == want; });
    }

    // A black screen, and nothing seen yet.
    void blank()
    {
        fillvideowindow(getdisplaywindowrec(), 0, 0, 640, 480, 0);
        ASSERT_TRUE(waitscene(Scene::black));
        seen.clear();
    }
};

// ---- the legal screen ---------------------------------------------------------------

TEST_F(Attract, TheLegalPictureStaysTwoHundredTicks)
{
    const uint32_t start = timerticks.load();
    Running run([] {
        showlegalscreen();
        return 0;
    });
    ASSERT_TRUE(waitscene(Scene::legal));
    tickuntil(run, [&] { return timerticks.load() - start >= LEGALSCREEN_TICKS - 1; });
    EXPECT_FALSE(run.done.load()) << "gone before 200 ticks";
    tickuntil(run, [] { return false; }, 5);
    EXPECT_TRUE(waitfor([&] { return run.done.load(); }));
}

TEST_F(Attract, AMissingOrDamagedLegalPictureCostsNoTime)
{
    const std::string cases[] = {"", "SHPI but not a bank", picturebank(YELLOW565).substr(0, 100)};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        if (bytes.empty())
            std::filesystem::remove(root.path / "Install/fe/titles/legaleng.fsh");
        else
            root.put("Install/fe/titles/legaleng.fsh", bytes);
        const uint32_t start = timerticks.load();
        showlegalscreen();   // on this thread: a wait would hang it
        EXPECT_EQ(timerticks.load(), start);
        EXPECT_EQ(look(), Scene::black);
    }
}

// ---- loading title pictures ----------------------------------------------------------------

TEST_F(Attract, TitlePicturesComeFromThePackedCopyFirst)
{
    char path[GAMEPATH_SIZE];
    ASSERT_NE(makepackpath(path, sizeof path, "fe\\titles\\titlengl.fsh"), nullptr);
    EXPECT_STREQ(path, "fe\\pack\\titles\\titlengl.pak");

    // The picture is drawn on the front end's drawing target: showing it
    // puts it on the display.
    EXPECT_EQ(showtitlepic("fe\\titles\\titlengl.fsh"), 1);
    presentfesurface();
    EXPECT_TRUE(waitscene(Scene::title));

    root.put("Install/fe/pack/titles/titlengl.pak", picturebank(YELLOW565));
    EXPECT_EQ(showtitlepic("fe\\titles\\titlengl.fsh"), 1);
    presentfesurface();
    EXPECT_TRUE(waitscene(Scene::legal));

    // A bank whose first entry is a colour table is no picture.
    std::vector<uint8_t> clut = buildshapebytes(CLUT_RGB24, 4, 1, std::vector<uint8_t>(12, 7));
    std::vector<uint8_t> image;
    ASSERT_TRUE(buildshapebank({ShapeBankEntry{"CLUT", clut}}, image));
    root.put("Install/fe/titles/titlfren.fsh", std::string(image.begin(), image.end()));
    EXPECT_EQ(showtitlepic("fe\\titles\\titlfren.fsh"), 0);
    EXPECT_EQ(showtitlepic("fe\\titles\\titlgerm.fsh"), 0);
}

// Wherever the display keeps the back window the front end draws into (a
// surface of its own, the library's memory, or none: the display is drawn
// on), what was drawn reaches the screen: a whole picture, a wipe, the zones.
TEST_F(Attract, EveryBackWindowShowsWhatTheFrontEndDrew)
{
    struct Mode {
        const char* name;
        uint32_t flags;
        int pages;
    };
    const uint32_t single = DISPLAYFLAG_FULLSCREEN | DISPLAYFLAG_SINGLEPAGE;
    const Mode modes[] = {
        {"back surface", single | DISPLAYFLAG_BACKSYSTEM, 2},
        {"back window in memory", single | DISPLAYFLAG_BACKSYSTEM | DISPLAYFLAG_BACKLIBRARY, 2},
        {"no back window", single, 1},
    };
    void* title = loadgamefile("fe\\titles\\titlengl.fsh", 0);
    ASSERT_NE(title, nullptr);
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        restoregraphics();
        displaysettings.flags = mode.flags;
        displaysettings.pages = mode.pages;
        ASSERT_EQ(initgraphics(640, 480, 16), 1);
        blank();
        ASSERT_EQ(showtitlepic("fe\\titles\\legaleng.fsh"), 1);
        presentfesurface();
        EXPECT_TRUE(waitscene(Scene::legal));
        ASSERT_EQ(showtitlepic("fe\\titles\\titlengl.fsh"), 1);
        wipescreen(WIPE_CLOSEOPEN);
        EXPECT_TRUE(waitscene(Scene::title));
        drawtitlepic(getshapeentry(title, 0), 1);
        EXPECT_TRUE(waitfor([] {
            Frame f;
            return capture(f) && promptshown(f);
        }));
    }
    freememadr(title);
}

TEST_F(Attract, PackPathsReplaceTheFirstFeAndTheExtension)
{
    struct Case {
        const char* name;
        int size;
        const char* want;   // null: no packed copy
    };
    const Case cases[] = {
        {"fe\\titles\\legaleng.fsh", 64, "fe\\pack\\titles\\legaleng.pak"},
        {"FE\\titles\\noext", 64, "fe\\pack\\titles\\noext.pak"},
        {"fe\\a.b\\name", 64, "fe\\pack\\a.b\\name.pak"},
        {"common\\fcdb.dbi", 64, nullptr},
        {"fe\\titles\\legaleng.fsh", 28, "fe\\pack\\titles\\legaleng.pak"},
        {"fe\\titles\\legaleng.fsh", 27, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[64];
        const char* got = makepackpath(buffer, c.size, c.name);
        if (c.want)
            EXPECT_STREQ(got, c.want) << c.name;
        else
            EXPECT_EQ(got, nullptr) << c.name << " " << c.size;
    }
}

// ---- the attract mode ------------------------------------------------------------------------

// The first attract mode: both movies, the title with its blinking prompt,
// and after 3600 ticks of it the demo match.
TEST_F(Attract, FirstStayShowsMoviesThenTitleThenStartsTheDemoMatch)
{
    getliveoptions()->bytes[OPTIONS_MUSICVOLUME] = 77;
    Running run([] { return runattractmode(); });
    tickuntil(run, [&] { return !seen.empty() && seen.back() == Scene::title; });
    ASSERT_EQ(seen, (std::vector<Scene>{Scene::movie0, Scene::movie28, Scene::title}))
        << scenename(seen.back());

    // A frame a tick, and the prompt comes and goes.
    const uint32_t titleseen = timerticks.load();
    bool on = false, off = false;
    tickuntil(
        run,
        [&] {
            Frame f;
            if (capture(f) && sceneof(f.at(320, 240)) == Scene::title)
                (promptshown(f) ? on : off) = true;
            return on && off;
        },
        200, false);
    EXPECT_TRUE(on && off) << "prompt on " << on << ", off " << off;

    tickuntil(run, [&] { return timerticks.load() - titleseen >= TITLESCREEN_TICKS - 2; }, TITLESCREEN_TICKS,
              false, false);
    EXPECT_FALSE(run.done.load()) << "the title ended early";
    tickuntil(run, [] { return false; }, 3 + TITLEWIPE_AFTERCENTRE);
    ASSERT_TRUE(waitfor([&] { return run.done.load(); }));

    EXPECT_EQ(run.result.load(), 0);
    EXPECT_EQ(gametype, GAMETYPE_DEMO);
    EXPECT_EQ(halflength, DEMOMATCH_HALFLENGTH);
    EXPECT_EQ(runstate, RUNSTATE_MATCH);
    int first = 0, second = 0;
    ASSERT_EQ(getfriendlyteams(&first, &second), 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(getliveoptions()->bytes[OPTIONS_MUSICVOLUME], 77);
    EXPECT_EQ(getliveoptions()->bytes[OPTIONS_LANGUAGE], 1);
}

TEST_F(Attract, AControlDuringTheTitleGoesToTheFrontEnd)
{
    Running run([] { return runattractmode(); });
    tickuntil(run, [&] { return look() == Scene::title; });
    ASSERT_EQ(look(), Scene::title);
    tickuntil(run, [] { return false; }, TITLEWIPE_AFTERCENTRE);
    const uint32_t at = timerticks.load();
    presskey();
    ASSERT_TRUE(waitfor([&] { return run.done.load(); }));
    EXPECT_EQ(run.result.load(), 1);
    EXPECT_EQ(timerticks.load(), at);
    EXPECT_EQ(runstate, RUNSTATE_STAY);
    EXPECT_EQ(gametype, 0);
}

// A key that skips the first intro only skips the movies; the title follows.
TEST_F(Attract, AKeyDuringTheFirstMoviesOnlySkipsThem)
{
    Running run([] { return runattractmode(); });
    ASSERT_TRUE(waitscene(Scene::movie0));
    presskey();
    ASSERT_TRUE(waitfor([] { return peekkey() != 0; }));
    tickuntil(run, [&] { return look() == Scene::title; });
    ASSERT_EQ(look(), Scene::title) << "the title did not follow";
    // It stays: its prompt comes up ten frames on.
    bool prompt = false;
    tickuntil(
        run,
        [&] {
            Frame f;
            return prompt = capture(f) && promptshown(f);
        },
        200, false);
    EXPECT_TRUE(prompt);
    EXPECT_FALSE(run.done.load()) << "the key that skipped the movies ended the title too";
    presskey();
    ASSERT_TRUE(waitfor([&] { return run.done.load(); }));
    EXPECT_EQ(run.result.load(), 1);
}

// A missing title picture skips the title screen; a later attract mode plays
// the movies and starts another demo match, unless a key skips them.
TEST_F(Attract, WithoutATitlePictureTheDemoMatchStartsAtOnce)
{
    std::filesystem::remove(root.path / "Install/fe/titles/titlengl.fsh");
    // The first time, then later with the title back: no title either time.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        blank();
        runstate = RUNSTATE_STAY;
        gametype = 0;
        Running run([] { return runattractmode(); });
        tickuntil(run, [] { return false; }, 200);
        ASSERT_TRUE(waitfor([&] { return run.done.load(); }));
        EXPECT_EQ(run.result.load(), 0);
        EXPECT_EQ(seen, (std::vector<Scene>{Scene::movie0, Scene::movie28}));
        EXPECT_EQ(runstate, RUNSTATE_MATCH);
        EXPECT_EQ(gametype, GAMETYPE_DEMO);
        root.put("Install/fe/titles/titlengl.fsh", picturebank(BLUE565));
    }
    runstate = RUNSTATE_STAY;
    gametype = 0;
    {
        blank();
        Running run([] { return runattractmode(); });
        ASSERT_TRUE(waitscene(Scene::movie0));
        presskey();
        ASSERT_TRUE(waitfor([] { return peekkey() != 0; }));
        tickuntil(run, [] { return false; }, 200);
        ASSERT_TRUE(waitfor([&] { return run.done.load(); }));
        EXPECT_EQ(run.result.load(), 1);
        EXPECT_EQ(runstate, RUNSTATE_STAY);
        EXPECT_EQ(gametype, 0);
        for (Scene s : seen)
            EXPECT_NE(s, Scene::title);
    }
}

TEST_F(Attract, WithALinkUpNothingIsShown)
{
    int session = 0;
    setnetsession(&session);
    const uint32_t start = timerticks.load();
    EXPECT_EQ(runattractmode(), 1);   // on this thread: any wait would hang it
    EXPECT_EQ(timerticks.load(), start);
    EXPECT_EQ(look(), Scene::black);
    EXPECT_EQ(runstate, RUNSTATE_STAY);
    EXPECT_EQ(gametype, 0);
}

// A demo match that could not start (its box named the missing or damaged
// file once) is not tried again: the attract mode goes to the front end at
// once, without the movies, until the program starts again.
TEST_F(Attract, ADemoThatCouldNotStartIsLeftOutUntilTheNextStart)
{
    gametype = GAMETYPE_DEMO;
    setmatchstartrefused(1);
    const uint32_t start = timerticks.load();
    EXPECT_EQ(runattractmode(), 1);   // on this thread: any wait would hang it
    EXPECT_EQ(timerticks.load(), start);
    EXPECT_EQ(look(), Scene::black);
    // Still out after another match started well.
    setmatchstartrefused(0);
    EXPECT_EQ(runattractmode(), 1);
    EXPECT_EQ(timerticks.load(), start);
    EXPECT_EQ(gametype, GAMETYPE_DEMO);
    initattractmode();
    gametype = 0;
}

// ---- the run loop around it -----------------------------------------------------------------

namespace {

std::atomic<int> demosplayed{0};
std::atomic<int> othermatches{0};
std::atomic<int> quitcontrol{0};

// The local controls of the front end: nothing, or once the test says so
// F12 held and the pointer clicking, poll by poll, where the confirm pop-up
// has its yes button (the main menu has none there).
std::atomic<int> quitpolls{0};
void quitcontrols(int32_t phase, LinkControls* record)
{
    if (phase != 0 || !quitcontrol.load())
        return;
    setlinkhotkey(*record, 13);
    setlinkpointer(*record, makepointerword(350, 313, (quitpolls++ / 2) % 2));
}

// A demo match that runs out at once; its pictures leave the screen black.
int demoranout()
{
    if (gametype != GAMETYPE_DEMO)
        othermatches++;
    fillvideowindow(getdisplaywindowrec(), 0, 0, 640, 480, 0);
    demosplayed++;
    return 0;
}

}  // namespace

// The run loop with the real attract mode and front end: a demo match that
// ran out brings the attract mode back at the next stay, which plays the
// movies again, shows no title and starts another demo match; a key during
// a later attract mode's movies goes to the front end's main menu, which F12
// (the quit command, in the local controls the links carry) leaves.
TEST_F(Attract, ADemoThatRanOutBringsTheMoviesBackWithoutTheTitle)
{
    unloadscreens();   // each stay loads its own
    RunLoopCalls calls = defaultrunloopcalls();
    calls.playmatch = demoranout;
    demosplayed = 0;
    othermatches = 0;
    quitcontrol = 0;
    setrunloopcalls(&calls);
    // The links carry the controls, as the program's start-up has them
    // (freed on the real clock: their close waits ticks).
    ASSERT_EQ(initnetlinks(), 1);
    linksup = true;
    const LinkCalls links = linkcalls();
    setlinkcalls({.readcontrols = quitcontrols});
    struct Defaults {
        LinkCalls links;
        ~Defaults()
        {
            setrunloopcalls(nullptr);
            setlinkcalls(links);
        }
    } defaults{links};
    Running run([] {
        runfrontendloop();
        return 0;
    });
    tickuntil(run, [&] { return !seen.empty() && seen.back() == Scene::title; });
    ASSERT_EQ(seen, (std::vector<Scene>{Scene::movie0, Scene::movie28, Scene::title}));
    // The title's time, unpaced, then paced until the first demo match.
    tickuntil(run, [] { return demosplayed.load() == 1; }, TITLESCREEN_TICKS - 2, false, false);
    tickuntil(run, [] { return demosplayed.load() == 1; }, 200, false);
    ASSERT_EQ(demosplayed.load(), 1);

    tickuntil(run, [] { return demosplayed.load() == 2; }, 2000);
    ASSERT_EQ(demosplayed.load(), 2);
    // The third stay's first movie may already be up.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(std::vector<Scene>(seen.begin(), seen.begin() + 5),
              (std::vector<Scene>{Scene::movie0, Scene::movie28, Scene::title, Scene::movie0, Scene::movie28}));

    ASSERT_TRUE(waitscene(Scene::movie0));
    // What the front end shows after the key is its own (its stub screens
    // draw nothing yet over the last picture): the attract mode's scenes end here.
    const size_t keyed = seen.size();
    quitcontrol = 1;
    presskey();
    ASSERT_TRUE(waitfor([] { return peekkey() != 0; }));
    // The quit is asked and answered (the pop-up's yes) on the clock the
    // front end does not wait for: unpaced.
    tickuntil(run, [&] { return run.done.load(); }, 2000, true, false);
    ASSERT_TRUE(waitfor([&] { return run.done.load(); }));
    EXPECT_EQ(demosplayed.load(), 2);
    EXPECT_EQ(othermatches.load(), 0);
    EXPECT_EQ(runstate, RUNSTATE_QUIT);
    for (size_t i = 3; i < keyed; i++)
        EXPECT_NE(seen[i], Scene::title) << i;
}

// ---- the demo match ----------------------------------------------------------------------------

TEST_F(Attract, DemoMatchesAreBetweenTwoDifferentDemoTeams)
{
    const std::set<int> known(demoteams, demoteams + DEMOTEAM_COUNT);
    EXPECT_EQ(known.size(), size_t(DEMOTEAM_COUNT));
    std::set<int> used;
    for (unsigned seed = 0; seed < 300; seed++) {
        SCOPED_TRACE(seed);
        uint8_t* options = getliveoptions()->bytes;
        options[OPTIONS_CHEATS] = 5;
        options[OPTIONS_MUSICVOLUME] = static_cast<uint8_t>(seed);
        options[34] = 9;
        runstate = RUNSTATE_STAY;
        std::srand(seed);
        startdemomatch();
        int first = 0, second = 0;
        ASSERT_EQ(getfriendlyteams(&first, &second), 1);
        ASSERT_NE(first, second);
        ASSERT_TRUE(known.count(first) && known.count(second)) << first << " " << second;
        used.insert(first);
        used.insert(second);
        ASSERT_LT(options[32], DEMOMATCH_STADIUMS);   // the venue byte
        ASSERT_EQ(options[34], 0);
        ASSERT_EQ(options[OPTIONS_CHEATS], 0) << "not the defaults";
        ASSERT_EQ(options[OPTIONS_MUSICVOLUME], static_cast<uint8_t>(seed));
        ASSERT_EQ(options[OPTIONS_LANGUAGE], 1);
        ASSERT_EQ(runstate, RUNSTATE_MATCH);
        // The launch set the match up with both teams' squads.
        for (int side = 0; side < 2; side++) {
            const MatchTeamSetup* setup = tourgetsetup(side);
            ASSERT_NE(setup->team, nullptr);
            EXPECT_EQ(setup->team->id, side == 0 ? first : second);
            EXPECT_GE(setup->squadplayers, 11u);
            EXPECT_EQ(setup->startingplayers, 11u);
        }
        // The snapshot was taken before the defaults.
        restoreoptions();
        ASSERT_EQ(options[OPTIONS_CHEATS], 5);
    }
    EXPECT_EQ(used, known);
    EXPECT_EQ(gametype, GAMETYPE_DEMO);
    EXPECT_EQ(halflength, DEMOMATCH_HALFLENGTH);
}

}
