// The input step of the front end, fed as the game feeds it: each frame is
// the local controls sent through the links and taken back as a one-machine
// frame.
#include <string>
#include <vector>

#include "audio/audio.h"
#include "fe/engine/feentry.h"
#include "fe/engine/layouts.h"
#include "fe/engine/laywrite.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/frontend.h"
#include "fe/objects/buttons.h"
#include "fe/screens/popups.h"
#include "fesound.h"
#include "fetest.h"
#include "link/linkcontrols.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "fe/gametype.h"

namespace {

// Probe types: a selectable button that takes the key 'k', a box, a chat
// line that takes every key, and a text button (whose 'rand' has a sound of
// its own).
constexpr uint8_t DPROBE_BUTTON = 9, DPROBE_BOX = 2, DPROBE_CHAT = 15, DPROBE_TEXT = 4;

// What the objects and screens saw, in order.
std::vector<std::string> dseen;

std::string dname(const LayoutObject* o)
{
    const char c[5] = {char(o->name >> 24), char(o->name >> 16), char(o->name >> 8), char(o->name), 0};
    return std::string(c);
}

void dmouse(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    dseen.push_back("mouse " + dname(o) + " " + std::to_string(pressed));
}

void dhover(LayoutObject* o, int8_t gained, int16_t, int16_t)
{
    dseen.push_back("hover " + dname(o) + " " + std::to_string(gained));
}

uint8_t dkey(LayoutObject* o, uint8_t key)
{
    dseen.push_back("key " + dname(o) + " " + char(key));
    return o->type == DPROBE_CHAT || key == 'k';
}

void dmessage(ScreenRecord* s, int32_t code, void*)
{
    dseen.push_back(std::string("msg ") + s->name + " " + std::to_string(code));
}

LayoutObject* dcreate(uint8_t type)
{
    auto* o = static_cast<LayoutObject*>(feallocobject(sizeof(LayoutObject)));
    if (!o)
        return nullptr;
    if (type == DPROBE_BUTTON) {
        o->mouse = dmouse;
        o->hover = dhover;
        o->key = dkey;
    } else if (type == DPROBE_CHAT) {
        o->key = dkey;
    } else if (type == DPROBE_TEXT) {
        o->mouse = dmouse;
    }
    return o;
}

// The loader sets the header after create; the screens' objects are made
// selectable by type after loading.
LayoutObject* dcreatebutton()
{
    return dcreate(DPROBE_BUTTON);
}
LayoutObject* dcreatebox()
{
    return dcreate(DPROBE_BOX);
}
LayoutObject* dcreatechat()
{
    return dcreate(DPROBE_CHAT);
}
LayoutObject* dcreatetext()
{
    return dcreate(DPROBE_TEXT);
}

using Keys = std::vector<std::pair<std::string, std::string>>;

LayObjectSpec dobject(int type, const char* name, int x, int y, int w, int h)
{
    return {type,
            Keys{{"OBJECTNAME", name},
                 {"XPOSITION", std::to_string(x)},
                 {"YPOSITION", std::to_string(y)},
                 {"WIDTH", std::to_string(w)},
                 {"HEIGHT", std::to_string(h)}}};
}

struct Dispatch : fetest::Tree {
    ScreenRecord* screens = nullptr;
    int count = 0;

    void SetUp() override
    {
        Tree::SetUp();
        ASSERT_EQ(initnetlinks(), 1);
        startlinkplay();
        setfemodefortests(1);
        createobjectpool(64 * 1024);
        createtyperegistry(FETYPE_CAPACITY);
        registertype(DPROBE_BUTTON, dcreatebutton, nullptr, nullptr);
        registertype(DPROBE_BOX, dcreatebox, nullptr, nullptr);
        registertype(DPROBE_CHAT, dcreatechat, nullptr, nullptr);
        registertype(DPROBE_TEXT, dcreatetext, nullptr, nullptr);
        // The back box first, two overlapping buttons, the chat line, a text
        // button; the main menu and the session room with a quit button.
        const std::vector<LayObjectSpec> full = {
            dobject(DPROBE_BOX, "back", 0, 0, 640, 480),     dobject(DPROBE_BUTTON, "abut", 100, 100, 100, 50),
            dobject(DPROBE_BUTTON, "bbut", 150, 100, 100, 50), dobject(DPROBE_CHAT, "chat", 0, 400, 640, 80),
            dobject(DPROBE_TEXT, "rand", 300, 300, 50, 50),
        };
        const std::vector<LayObjectSpec> withquit = {dobject(DPROBE_BOX, "back", 0, 0, 640, 480),
                                                     dobject(DPROBE_BUTTON, "quit", 600, 440, 40, 40)};
        const std::vector<LayListEntry> list = {
            {"full1", 0}, {"feflow06", 0}, {"feflow03", 0}, {"feflow37", 1}, {"feflow10", 1}};
        put("fe\\fe.lst", writelaylist(list));
        put("fe\\layouts\\full1.LAY", writelayout(full));
        put("fe\\layouts\\feflow06.LAY", writelayout(withquit));
        put("fe\\layouts\\feflow03.LAY", writelayout(withquit));
        put("fe\\layouts\\feflow37.LAY", writelayout({dobject(DPROBE_BOX, "back", 0, 0, 640, 480)}));
        put("fe\\layouts\\feflow10.LAY", writelayout({dobject(DPROBE_BOX, "back", 0, 0, 640, 480)}));
        count = loadlayouts(&screens, ".\\fe\\fe.lst");
        freetyperegistry();
        setscreens(screens, count);
        resetscreenstack();
        for (int i = 0; i < count; i++) {
            screens[i].message = dmessage;
            for (LayoutObject* o = screens[i].first; o; o = o->next)
                if (o->type == DPROBE_BUTTON)
                    o->state |= OBJSTATE_SELECTABLE;
        }
        runstate = RUNSTATE_STAY;
        gametype = 0;
        clearconfirmrequest();
    }
    void TearDown() override
    {
        clearmessageflag();
        resetscreenstack();
        setscreens(nullptr, 0);
        setfemodefortests(0);
        runstate = RUNSTATE_STAY;
        gametype = 0;
        freenetlinks();
        Tree::TearDown();
    }
    void open(const char* name)
    {
        gotoscreen(name);
        dseen.clear();
    }
    // One poll: the controls through the links, then the input step.
    static void frame(int x, int y, int button, int key = 0, int command = 0)
    {
        LinkControls r{};
        setlinkpointer(r, makepointerword(x, y, button));
        setlinkkey(r, key);
        setlinkhotkey(r, command);
        ASSERT_NE(sendnetcontrols(r.bytes), nullptr);
        ASSERT_EQ(receivelinkcontrols(), 1);
        dispatchfeinput();
        setpointerdrawn(x, y);   // as the frame's drawing does
    }
    LayoutObject* object(const char* screen, const char* name)
    {
        return findfeobject(findscreen(screen), makefourcc(name));
    }
};

TEST_F(Dispatch, NoFrameNoStep)
{
    open("full1");
    dispatchfeinput();
    EXPECT_TRUE(dseen.empty());
    EXPECT_EQ(getpointerobject(), nullptr);
}

TEST_F(Dispatch, TheLastObjectHitWinsElseTheFirst)
{
    open("full1");
    frame(160, 120, 0);   // both buttons hold the point: the later one
    EXPECT_EQ(getpointerobject(), object("full1", "bbut"));
    EXPECT_EQ(gethoverobject(), object("full1", "bbut"));
    frame(110, 120, 0);
    EXPECT_EQ(gethoverobject(), object("full1", "abut"));
    // The box is never hit, but with nothing hit it is the first object.
    frame(5, 5, 0);
    EXPECT_EQ(getpointerobject(), object("full1", "back"));
    EXPECT_EQ(gethoverobject(), nullptr);   // not selectable
    EXPECT_EQ(dseen, (std::vector<std::string>{"hover bbut 1", "hover bbut 0", "hover abut 1", "hover abut 0"}));
    // A hidden object is not hit.
    hideobject(object("full1", "bbut"));
    frame(160, 120, 0);
    EXPECT_EQ(getpointerobject(), object("full1", "abut"));
}

TEST_F(Dispatch, AHeldPressKeepsTheCaptureAndTheHighlight)
{
    open("full1");
    frame(110, 120, 0);
    dseen.clear();
    frame(110, 120, 1);
    frame(230, 120, 1);   // slid onto the other button, held
    EXPECT_EQ(getcapturedobject(), object("full1", "abut"));
    EXPECT_EQ(gethoverobject(), object("full1", "abut"));
    frame(230, 120, 0);
    EXPECT_EQ(getcapturedobject(), nullptr);
    // Let go where it was held, the pointer did not move: the highlight stays.
    EXPECT_EQ(gethoverobject(), object("full1", "abut"));
    EXPECT_EQ(dseen, (std::vector<std::string>{"mouse abut 1", "mouse abut 1", "mouse abut 0"}));
    // A press over nothing captures the first object, which has no mouse slot.
    dseen.clear();
    frame(5, 5, 1);
    EXPECT_EQ(getcapturedobject(), object("full1", "back"));
    frame(5, 5, 0);
    EXPECT_EQ(getcapturedobject(), nullptr);
    EXPECT_EQ(dseen, (std::vector<std::string>{"hover abut 0"}));
}

TEST_F(Dispatch, KeysGoToTheHighlightThenToTheChat)
{
    open("full1");
    frame(110, 120, 0, 'k');   // the highlight is set after the keys
    frame(110, 120, 0, 'k');
    frame(110, 120, 0, 'x');
    frame(5, 5, 0, 'y');
    // The keys come before the pointer: 'y' still reaches the button first.
    EXPECT_EQ(dseen, (std::vector<std::string>{"key chat k", "hover abut 1", "key abut k", "key abut x",
                                                "key chat x", "key abut y", "key chat y", "hover abut 0"}));
    // An active edit field takes the keys; Enter tells its screen.
    dseen.clear();
    setactiveeditfield(object("full1", "bbut"));
    frame(5, 5, 0, 'z');
    frame(5, 5, 0, 13);
    setactiveeditfield(nullptr);
    EXPECT_EQ(dseen, (std::vector<std::string>{"key bbut z", "msg full1 100"}));
}

TEST_F(Dispatch, GlobalCommandsAskOrTellTheScreen)
{
    // F1 (the main menu) during a friendly asks first.
    open("full1");
    frame(5, 5, 0, 0, 2);
    const ConfirmRequest& asked = getconfirmrequest();
    EXPECT_EQ(asked.owner, findscreen("full1"));
    EXPECT_EQ(asked.yescode, 2001);
    EXPECT_EQ(asked.texts[0], 0);
    EXPECT_EQ(asked.texts[1], 4335);
    EXPECT_EQ(asked.texts[2], 2094);
    EXPECT_EQ(asked.value, 2);
    EXPECT_EQ(getstackedscreen(0), findscreen("feflow37"));
    // Without a confirmation text a command without its bar button is told
    // as 2001; one on the main menu leads nowhere.
    open("full1");
    gametype = 1;
    frame(5, 5, 0, 0, 4);
    EXPECT_EQ(dseen, (std::vector<std::string>{"msg full1 2001"}));
    open("feflow06");
    frame(5, 5, 0, 0, 2);
    EXPECT_TRUE(dseen.empty());
    // F12 chooses the quit button and ends the step.
    frame(620, 460, 0, 0, 13);
    EXPECT_EQ(dseen, (std::vector<std::string>{"msg feflow06 0"}));
    open("full1");
    frame(5, 5, 0, 0, 13);   // no quit button here
    EXPECT_TRUE(dseen.empty());
}

TEST_F(Dispatch, TheSessionRoomTakesOnlyLeavingAndQuitting)
{
    open("feflow03");
    for (int command : {2, 4, 9, 11, 30}) {
        frame(5, 5, 0, 0, command);
        EXPECT_EQ(countstackedscreens(), 1) << command;
    }
    EXPECT_TRUE(dseen.empty());
    frame(5, 5, 0, 0, 13);
    EXPECT_EQ(dseen, (std::vector<std::string>{"msg feflow03 0"}));
    frame(5, 5, 0, 0, 12);   // leave the network game? asks
    EXPECT_EQ(ismessageshowing(), 1);
    EXPECT_EQ(getmessagekind(), 1);
    EXPECT_EQ(getstackedscreen(0), findscreen("feflow10"));
}

TEST_F(Dispatch, ATextButtonNamedRandSoundsItsOwnClick)
{
    fesound::Effects sound;
    sound.start(*this);
    auto playing = fesound::Effects::playing;
    open("full1");
    frame(320, 320, 0);   // the first step after a change only looks
    frame(320, 320, 1);
    EXPECT_EQ(playing(85), 1);
    frame(320, 320, 0);
    sound.ticks(21);
    object("full1", "rand")->options |= OBJOPT_NOSFX;   // silent
    frame(320, 320, 1);
    frame(320, 320, 0);
    EXPECT_EQ(playing(85), 1);
    EXPECT_EQ(dseen, (std::vector<std::string>{"mouse rand 1", "mouse rand 0", "mouse rand 1", "mouse rand 0"}));
    sound.stop();
}

TEST_F(Dispatch, AShapeButtonsPressSoundGoesByItsReleasedShape)
{
    fesound::Effects sound;
    sound.start(*this);
    auto playing = fesound::Effects::playing;
    // A shape button behind everything of the first screen.
    LayoutObject* b = createshapebutton();
    ASSERT_NE(b, nullptr);
    b->type = SHAPEBUTTON_TYPE;
    b->name = makefourcc("shp1");
    b->x = 400;
    b->y = 100;
    b->width = b->height = 50;
    LayoutObject** link = &findscreen("full1")->first;
    while (*link)
        link = &(*link)->next;
    *link = b;
    b->screen = findscreen("full1");
    open("full1");
    struct Case {
        const char* released;
        int press;   // the pointer's press sound, 82
        int click;   // the button's own on the release
    };
    const Case cases[] = {{"bak1", 0, 80}, {"bat1", 0, 83}, {"poi1", 0, 82}, {"cro1", 0, 82}, {"xyz1", 1, 82}};
    auto wait = [&] { sound.ticks(21); };
    for (const Case& c : cases) {
        setbuttonshapes(b, makefourcc(c.released), 0, 0);
        frame(420, 120, 0);
        wait();   // past the highlight's own sound
        const int before = playing(82), clicks = playing(c.click);
        frame(420, 120, 1);
        EXPECT_EQ(playing(82) - before, c.press) << c.released;
        wait();
        frame(420, 120, 0);
        EXPECT_EQ(playing(c.click) - clicks, 1 + (c.click == 82 ? c.press : 0)) << c.released;
        wait();
        frame(5, 5, 0);
    }
    sound.stop();
}

}  // namespace
