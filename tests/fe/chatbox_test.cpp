// The chat boxes over a link session of the test's own, as the link tests
// make one: this machine the server of a cable link, the peer's writes
// captured and its messages crafted.
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/objects/chatbox.h"
#include "fetest.h"
#include "lib/core/timer.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/window/input.h"
#include "link/linktest.h"
#include "os/input.h"
#include "present/rig.h"
#include "fe/gametype.h"
#include "lib/window/window.h"
#include "link/netlink.h"
#include "os/window.h"

namespace {

// The key messages carry the same handle as the display record; no window is opened for it.
constexpr WindowHandle CHATWINDOW = 0x4343;

// Fixture with three boxes over one shared chat state: the input line, a small history and a big
// one. Keys go to the input box, messages travel through the link, and update brings them into the
// history and settles which boxes are shown.
struct ChatBoxes : fetest::Tree {
    LinkState* state = nullptr;
    NetConnection* peer = nullptr;
    LayoutObject* input = nullptr;
    LayoutObject* small = nullptr;
    LayoutObject* big = nullptr;
    DisplayRecord keyboard;

    void SetUp() override
    {
        Tree::SetUp();
        putfonts();
        setfemodefortests(1);
        loadfefonts();
        createobjectpool(16 * 1024);
        // Drops writes an earlier test may have left, so that a later take returns only this
        // test's own.
        linktest::capture.take();
        state = newlinkstate();
        // The link calls work on the current link state, so it is set before initnetlinks.
        setcurrentlink(state);
        ASSERT_EQ(initnetlinks(), 1);
        keyboard.window.store(CHATWINDOW);
        clearkeystate();
        timerticks = 5000;
        gametype = 0;
        // The chat state is reset before the boxes that share it are made.
        initchatstate();
        input = box(0, 0);
        small = box(1, 0);
        big = box(1, 1);
    }
    void TearDown() override
    {
        // The boxes are hidden while the fonts and the link they work with still exist.
        for (LayoutObject* o : {input, small, big})
            o->hide(o);
        // Key state is global, and a test that ended with Escape down would pass it on to the
        // next.
        clearkeystate();
        // An assertion that ends fromthepeer early can leave the peer's link state current, so
        // this test's own is selected again before it is deleted.
        setcurrentlink(state);
        deletelinkstate(state);
        setcurrentlink(nullptr);
        killwintimer();
        freefefonts();
        setfemodefortests(0);
        Tree::TearDown();
    }
    // Function 0 makes the input box and 1 a history box; size 0 is the small form and 1 the big
    // one.
    LayoutObject* box(int function, int size)
    {
        LayoutObject* o = createchatbox();
        const std::string f = std::to_string(function), s = std::to_string(size);
        LayStatement keys[] = {{"FUNCTION", ""}, {"SIZE", ""}, {"BOXTYPE", "0"}, {"FNAME", "NULL"}};
        std::snprintf(keys[0].value, sizeof keys[0].value, "%s", f.c_str());
        std::snprintf(keys[1].value, sizeof keys[1].value, "%s", s.c_str());
        for (const LayStatement& k : keys)
            EXPECT_EQ(parsechatboxkey(o, &k), 0) << k.key;   // offered to the common keys as well
        return o;
    }
    // This machine the server of a cable link with one scripted peer.
    void session()
    {
        setlinktype(LINKTYPE_CABLE);
        setnethost(1);
        NetConnection settings{};
        peer = addnetmachine(&settings, 1);
        // The peer's layer is replaced by one that captures, so what is sent to it can be read
        // back with take.
        peer->layer = &linktest::capturelayer;
        peer->countdown = 1000;
        setnetpacketsize(LINKWIRE_SERIAL);
        setnetsession(peer);
    }
    void showall()
    {
        for (LayoutObject* o : {input, small, big})
            o->show(o);
    }
    void update()
    {
        for (LayoutObject* o : {input, small, big})
            o->update(o);
    }
    // Returns how many characters the input box took, since key answers 1 for a taken one. The
    // cast keeps characters above 127 from turning negative.
    int type(const std::string& text)
    {
        int taken = 0;
        for (char c : text)
            taken += input->key(input, uint8_t(c));
        return taken;
    }
    static bool shown(const LayoutObject* o)
    {
        return !(o->state & OBJSTATE_HIDDEN);
    }
    static std::vector<std::string> history()
    {
        // The lines are copied into strings, so a later update or draw cannot change what a test
        // compares.
        const ChatView v = getchatview();
        return std::vector<std::string>(v.history, v.history + v.historycount);
    }
    // A message from the peer, in the fragments it sends.
    void fromthepeer(const std::string& text)
    {
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        // Made by a link state of the peer's own: its writes are the packets.
        LinkState* other = newlinkstate();
        setcurrentlink(other);
        ASSERT_EQ(initnetlinks(), 1);
        setlinktype(LINKTYPE_CABLE);
        setnethost(0);
        NetConnection settings{};
        NetConnection* c = addnetmachine(&settings, 0);
        c->layer = &linktest::capturelayer;
        c->countdown = 1000;
        setnetpacketsize(LINKWIRE_SERIAL);
        setnetsession(c);
        // Clears the capture after the setup, so that only the packets of this message are
        // collected.
        linktest::capture.take();
        ASSERT_EQ(sendnetinfo(0, bytes.data(), uint32_t(bytes.size())), 1);
        // Serves until the queue is empty. The limit of 1000 rounds keeps a queue that never
        // empties from hanging the test.
        for (int i = 0; i < 1000 && netqueuelength(1); i++)
            servenet();
        const std::vector<linktest::Bytes> writes = linktest::capture.take();
        ASSERT_FALSE(writes.empty());
        deletelinkstate(other);
        // This machine's state must be current again before the packets are received, or they
        // would not reach its chat.
        setcurrentlink(state);
        for (const linktest::Bytes& w : writes)
            receivenetpackets(peer, w.data(), int(w.size()));
    }
    void escape(bool down)
    {
        // Escape goes in as a window message, because the input box refuses it as a character and
        // the collapse follows the key being down during an update.
        intptr_t result = 0;
        if (down)
            lib_keydown(&keyboard, CHATWINDOW, os::MSG_KEYDOWN, 0, os::keyparam(1, false, 1, false, false), &result);
        else
            lib_keyup(&keyboard, CHATWINDOW, os::MSG_KEYUP, 0, os::keyparam(1, false, 1, true, true), &result);
    }
};

TEST_F(ChatBoxes, WithoutASessionNothingIsTakenOrShown)
{
    showall();
    EXPECT_EQ(type("hi"), 0);
    for (LayoutObject* o : {input, small, big})
        EXPECT_FALSE(shown(o));
    // Without a session the chat counts as idle, and show leaves all three boxes hidden.
    EXPECT_EQ(getchatview().idle, 1);
    EXPECT_EQ(input->options & OBJOPT_NOCLICKS, OBJOPT_NOCLICKS);
    // The standard placement.
    EXPECT_EQ(input->y, 462);
    EXPECT_EQ(big->y, 382);
    EXPECT_EQ(small->height, 48);
}

TEST_F(ChatBoxes, AMessageTypedIsShownWithTheNameAndSent)
{
    session();
    showall();
    EXPECT_EQ(type("hello"), 5);
    EXPECT_TRUE(shown(input));
    EXPECT_TRUE(shown(small));
    EXPECT_STREQ(getchatview().input[0], "hello");
    // Return sends the line and empties the input. The text reaches the history only with the
    // update, with the player's name in front.
    EXPECT_EQ(type("\r"), 1);
    EXPECT_EQ(getchatview().inputcount, 0);
    update();
    EXPECT_EQ(history(), (std::vector<std::string>{"Player: hello"}));
    // The server passes its own message on to the peer.
    while (netqueuelength(1))
        servenet();
    std::string sent;
    for (const linktest::Bytes& w : linktest::capture.take())
        sent += std::string(w.begin() + 3, w.end());
    EXPECT_NE(sent.find("Player: hello"), std::string::npos);
}

TEST_F(ChatBoxes, KeysWithinAHundredTicksOfASendAreRefused)
{
    session();
    showall();
    type("a\r");
    // The line went out at tick 5000: a key at 5099 is refused and one at 5100 is taken.
    timerticks += 99;
    EXPECT_EQ(type("b"), 0);
    timerticks += 1;
    EXPECT_EQ(type("b"), 1);
    // Escape and 0 are never the chat's, nor a key given to a history box.
    EXPECT_EQ(input->key(input, 27), 0);
    EXPECT_EQ(input->key(input, 0), 0);
    EXPECT_EQ(small->key(small, 'x'), 0);
}

TEST_F(ChatBoxes, ATooWideMessageFillsTwoLinesCutAtTheCharacterThatNoLongerFits)
{
    session();
    showall();
    const std::string text(90, 'w');
    fromthepeer("Peer: " + text);
    update();
    const std::vector<std::string> lines = history();
    ASSERT_EQ(lines.size(), 2u);
    // Joined, the two lines give back the whole text, so the cut loses no character and adds none.
    EXPECT_EQ(lines[0] + lines[1], "Peer: " + text);
    // Widths are measured in the current font, so it is selected before textpixels is called.
    setfefont(0);
    const int32_t width = getchatview().linewidth;
    EXPECT_LE(textpixels(lines[0].c_str()), width);
    // One more character would have been too wide, so the first line is as full as it can be.
    EXPECT_GT(textpixels((lines[0] + lines[1][0]).c_str()), width);
    EXPECT_EQ(getchatview().idle, 0);   // a message wakes the chat
}

TEST_F(ChatBoxes, AFourthInputLineIsRefusedAndTheHistoryGrows)
{
    session();
    showall();
    const int32_t perline = getchatview().charsperline;
    ASSERT_GT(perline, 10);
    // Enough for four full lines; the three that exist fill up and the rest is refused.
    type(std::string(size_t(perline) * 4, 'a'));
    ChatView v = getchatview();
    EXPECT_EQ(v.inputcount, 3);
    EXPECT_EQ(std::string(v.input[2]).size(), size_t(perline));
    // Typing alone does not grow the history; the next update does. The big box appears in that
    // round, and the small one is checked only after one more.
    EXPECT_EQ(v.expanded, 0);
    update();
    EXPECT_EQ(getchatview().expanded, 1);
    EXPECT_TRUE(shown(big));
    update();
    EXPECT_FALSE(shown(small));
    // Backspace at the start of a line goes back to the end of the one before.
    for (int i = 0; i < perline; i++)
        type("\b");
    EXPECT_EQ(getchatview().inputcount, 2);
    type("\b");
    EXPECT_EQ(std::string(getchatview().input[1]).size(), size_t(perline - 1));

    // The server's player collapses it with Escape: it stays collapsed.
    escape(true);
    update();
    escape(false);
    v = getchatview();
    EXPECT_EQ(v.expanded, 0);
    EXPECT_EQ(v.expandhold, 1);
    // expandhold keeps the history collapsed here, where an update would otherwise grow it again.
    update();
    EXPECT_EQ(getchatview().expanded, 0);
    EXPECT_TRUE(shown(small));
}

TEST_F(ChatBoxes, ThirtyIdleSecondsHideEveryBoxAndTheNextKeyShowsThemAgain)
{
    session();
    showall();
    type("hey\r");
    update();
    // Gets past the wait after a send, or "x" would be refused.
    timerticks += 100;
    type("x");
    update();
    EXPECT_TRUE(shown(input));
    // The idle time runs from the last key, "x": one tick short the chat is awake, and at the full
    // time every box goes.
    timerticks += CHAT_IDLETICKS - 1;
    update();
    EXPECT_EQ(getchatview().idle, 0);
    timerticks += 1;
    update();
    EXPECT_EQ(getchatview().idle, 1);
    for (LayoutObject* o : {input, small, big})
        EXPECT_FALSE(shown(o));
    // The key itself brings the boxes back, with no update in between.
    type("y");
    EXPECT_TRUE(shown(input));
    EXPECT_TRUE(shown(small));
    EXPECT_EQ(getchatview().idle, 0);
}

// A peer may send anything: the history keeps to its 416-byte lines.
TEST_F(ChatBoxes, AnOverlongDeliveryStaysWithinTheLines)
{
    session();
    showall();
    std::string text;
    for (int i = 0; i < 900; i++)
        text += char('a' + i % 26);
    fromthepeer(text);
    update();
    const std::vector<std::string> lines = history();
    ASSERT_FALSE(lines.empty());
    std::string joined;
    for (const std::string& l : lines) {
        EXPECT_LT(l.size(), size_t(CHAT_LINEBYTES));
        joined += l;
    }
    // One line's worth is kept, less a byte for the terminator: 415 of the 900 characters. The
    // rest is dropped, even though it could have filled more lines.
    EXPECT_EQ(joined, text.substr(0, CHAT_LINEBYTES - 1));
    // Drawing the lines the box can hold frees the others.
    rig::MemoryDisplay display;
    ASSERT_TRUE(display.open(8));
    // Drawing needs a selected window, and it is deselected again before the display closes.
    ASSERT_EQ(selectbackwindow(), 1);
    big->draw(big);
    small->draw(small);
    nullwindow();
    display.close();
    EXPECT_LE(getchatview().historycount, 10);
}

}  // namespace
