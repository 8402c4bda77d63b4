// The screens of linked games on the screen rig, over the data set's layouts,
// with a scripted lobby and link in place of the network: the lobby's games
// and its join, the session room's players and values, the cable and modem
// screen, the modem settings and the phone list. Each test has an install
// tree of its own (the data set's entries linked in, a user directory of its
// own), so the files the screens write are the test's.
#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/objects/textentry.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/netscreens.h"
#include "fe/screens/netscreensint.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/popups.h"
#include "link/linkcalls.h"
#include "link/net/lobby.h"
#include "link/netlink.h"
#include "link/serial/modemconfig.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "screenrig.h"
#include "shell/paths.h"
#include "fe/engine/feentry.h"
#include "streamrest.h"

namespace {

#ifdef VAROVM_GAME_DIR

// The screens send and receive these as plain 32-bit values. The tests count them in nfnet.sent,
// and put the second into nfnet.incoming to play its arrival.
constexpr uint32_t NFVALUE_NAME = 0x6E616D65, NFVALUE_GOON = 0x476F4F6E;

// The scripted lobby and link.
struct NfNet {
    // Each game is its name and its number of players, in the order the lobby lists them.
    std::vector<std::pair<std::string, uint32_t>> games;
    // Names in use in the session; makeuniquenetname steers round them.
    std::set<std::string> taken;
    // The server flag counts only while a session is on. Without one, isnetserver answers 1
    // whatever the flag holds.
    bool session = false, server = true;
    int joins = 0, creates = 0, disconnects = 0, hostlinks = 0, joinlinks = 0, syncs = 0, starts = 0;
    std::string playername;
    std::vector<uint32_t> sent;
    std::deque<uint32_t> incoming;
    std::vector<std::vector<uint8_t>> players;
    // Works once: the list call clears it, so a test sets it again after each change to the
    // players.
    bool playerschanged = false;
} nfnet;

struct NfStatus {
    int kind, text;
};
std::vector<NfStatus> nfstatuses;

// The lambdas capture nothing and work on the global nfnet. A test can therefore change the script
// at any moment, and assigning a fresh NfNet resets it without building the table again.
NetScreenCalls nfcalls()
{
    NetScreenCalls c{};
    // The address only serves as a pointer that is not null; it stands for an open session.
    c.getnetsession = []() -> void* { return nfnet.session ? &nfnet : nullptr; };
    c.isnetserver = [] { return nfnet.session ? int(nfnet.server) : 1; };
    c.getlocalmachine = [] { return nfnet.server ? 0 : 1; };
    c.hostnetgame = [] { return 0; };
    c.countnetservices = [] { return 1; };
    c.selectnetservice = [](int) { return 1; };
    c.setnetplayername = [](const char* name) { nfnet.playername = name; };
    c.setnetgameid = [](const char*) {};
    c.opennetlink = []() -> void* { return nullptr; };
    c.disconnectnet = [] {
        nfnet.disconnects++;
        nfnet.session = false;
    };
    // Each name is cut to 31 characters and its terminator. The rows are not counted against a
    // limit, so a test's games must fit the caller's arrays.
    c.listnetgames = [](char (*names)[32], uint32_t* values) {
        int n = 0;
        for (const auto& [name, players] : nfnet.games) {
            std::snprintf(names[n], 32, "%s", name.c_str());
            values[n++] = players;
        }
        return n;
    };
    c.createnetgame = [] {
        nfnet.creates++;
        nfnet.session = true;
        return 1;
    };
    // Joining turns this machine into a client: from here on isnetserver gives 0 and
    // getlocalmachine gives 1.
    c.joinnetgame = [](int) -> void* {
        nfnet.joins++;
        nfnet.session = true;
        nfnet.server = false;
        return &nfnet;
    };
    // The number is always added to the wanted name, not to the last try. With "Ann" taken the
    // result is "Ann 1"; with "Ann 1" taken as well it is "Ann 2". A free name stays as it is.
    c.makeuniquenetname = [](int, char* name) {
        const std::string wanted = name;
        std::string made = wanted;
        for (int n = 1; nfnet.taken.count(made); n++)
            made = wanted + " " + std::to_string(n);
        std::snprintf(name, 52, "%s", made.c_str());
        return name;
    };
    // Without a change it returns 0 and leaves the caller's records and count alone, so a list is
    // delivered once for each time the flag is set. Every record must hold 70 bytes, as nfrecord
    // makes them.
    c.updatenetplayerlist = [](uint8_t (*records)[70], int* count) {
        if (!nfnet.playerschanged)
            return 0;
        nfnet.playerschanged = false;
        *count = int(nfnet.players.size());
        for (size_t i = 0; i < nfnet.players.size(); i++)
            std::memcpy(records[i], nfnet.players[i].data(), 70);
        return 1;
    };
    c.setlobbyenabled = [](int) {};
    c.startnetgame = [] {
        nfnet.starts++;
        return 1;
    };
    c.sendnetvalue = [](uint32_t v) -> void* {
        nfnet.sent.push_back(v);
        return &nfnet;
    };
    // Hands out one value a call, oldest first. An empty queue gives 0 and leaves the output
    // alone.
    c.receivenetvalue = [](uint32_t* out) {
        if (nfnet.incoming.empty())
            return 0;
        *out = nfnet.incoming.front();
        nfnet.incoming.pop_front();
        return 1;
    };
    c.setnetplayerschanged = [](int) {};
    c.hostnetlink = []() -> void* {
        nfnet.hostlinks++;
        return nullptr;
    };
    c.joinnetlink = []() -> void* {
        nfnet.joinlinks++;
        return nullptr;
    };
    c.syncnetfrontend = [] { nfnet.syncs++; };
    return c;
}

// The name starts at byte 0 and the id at byte 52 of a 70-byte record. The zero fill ends both
// texts, so a name may have up to 51 characters and an id up to 17.
std::vector<uint8_t> nfrecord(const char* name, const char* id)
{
    std::vector<uint8_t> r(70, 0);
    std::memcpy(r.data(), name, std::strlen(name));
    std::memcpy(r.data() + 52, id, std::strlen(id));
    return r;
}

struct NetScreens : screenrig::Rig {
    TempDir tree;
    std::string user;

    void SetUp() override
    {
        Rig::SetUp();
        // The data set's entries in a tree of this test's own.
        for (const auto& e : std::filesystem::directory_iterator(VAROVM_GAME_DIR))
            if (e.path().filename() != "user")
                std::filesystem::create_directory_symlink(e.path(), std::filesystem::path(tree.str()) / e.path().filename());
        user = tree.dir("user");
        // The install directory has to change before initpaths runs, so that the paths are set up
        // for this test's tree and not for the real data set.
        os::setinstalldir(tree.str().c_str());
        initpaths();
        // The modem list and the player's name live outside the fixture, so what an earlier test
        // left in them is dropped here.
        freemodemconfig();
        setnetworkname("");
        nfnet = NfNet{};
        nfstatuses.clear();
        const NetScreenCalls c = nfcalls();
        setnetscreencalls(&c);
        // The message is recorded and then still shown, so a test can check both the status and
        // the pop-up it opens.
        setlinkcalls({.showmessage = [](int kind, int text) {
            nfstatuses.push_back({kind, text});
            showmessageid(kind, text);
        }});
    }
    void TearDown() override
    {
        // The plain handler goes back in, so messages after this test are shown but no longer
        // recorded.
        setlinkcalls({.showmessage = [](int kind, int text) { showmessageid(kind, text); }});
        setnetscreencalls(nullptr);
        freemodemconfig();
        setnetworkname("");
        Rig::TearDown();
    }
    void open(const char* screen)
    {
        gotoscreen(screen);
        turns(3);
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_EQ(top(), screen);
    }
    // Clicks line `line` of a text menu on the top screen.
    void chooseline(const char* menu, int line)
    {
        const auto* m = reinterpret_cast<const TextMenuObject*>(object(menu));
        ASSERT_NE(m, nullptr);
        click(m->header.x + 20, m->header.y + m->texty + (line - m->firstline) * m->lineheight + m->lineheight / 2);
    }
    bool disabled(const char* name) const
    {
        const LayoutObject* b = object(name);
        // An object that is not on the screen counts as not disabled.
        return b && (b->state & TEXTBUTTON_DISABLED) != 0;
    }
    std::string entry(const char* name) const
    {
        char text[TEXTENTRY_TEXT] = {};
        if (const LayoutObject* o = object(name))
            gettextentrytext(o, text);
        return text;
    }
    std::vector<uint8_t> userfile(const char* name) const
    {
        std::ifstream in(user + "/" + name, std::ios::binary);
        return streamrest<std::vector<uint8_t>>(in);
    }
    void putuserfile(const char* name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(user + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
    }
    bool shownstatus(int kind, int text) const
    {
        // This looks through everything recorded since the last clear, so a test that expects the
        // same status twice must clear the list in between.
        for (const NfStatus& s : nfstatuses)
            if (s.kind == kind && s.text == text)
                return true;
        return false;
    }
    // The message pop-up's per-frame callback, as its screen runs it.
    void messageticks(int n)
    {
        for (int i = 0; i < n; i++)
            runmessagetick();
    }
};

// ---- the lobby ------------------------------------------------------------------------------

TEST_F(NetScreens, TheSelectionFollowsItsGameAndGoesWithIt)
{
    nfnet.games = {{"Bob", 2}, {"Cat", 1}};
    open("feflow02");
    EXPECT_EQ(getnetscreensview().gamecount, 2);
    EXPECT_TRUE(disabled("join"));
    chooseline("glst", 1);
    EXPECT_EQ(getnetscreensview().selectedgame, 1);
    EXPECT_STREQ(getnetscreensview().selectedname, "Cat");
    // The button follows the selection only when a frame runs.
    turn();
    EXPECT_FALSE(disabled("join"));
    // A new game listed first: the selection stays with its game.
    nfnet.games.insert(nfnet.games.begin(), {"Dan", 1});
    advanceticks(300);
    turns(2);
    EXPECT_EQ(getnetscreensview().selectedgame, 2);
    // The game goes: at the next refresh nothing is selected.
    nfnet.games.pop_back();
    // Cat was last in the list, so pop_back removed the selected game. At 299 ticks the old list
    // still stands; the next tick brings the refresh that clears the selection.
    advanceticks(299);
    turns(2);
    EXPECT_EQ(getnetscreensview().selectedgame, 2) << "refreshed before 300 ticks";
    advanceticks(1);
    turns(2);
    EXPECT_EQ(getnetscreensview().selectedgame, -1);
    EXPECT_STREQ(getnetscreensview().selectedname, "");
    EXPECT_TRUE(disabled("join"));
}

TEST_F(NetScreens, JoiningUnderATakenNameJoinsWithTheNextNumberAndKeepsIt)
{
    uint8_t image[NETWORKNAME_BYTES];
    writenetworkname("Ann", image);
    // The file has to be there before the screen opens, since the entry is expected to show its
    // name.
    putuserfile("network.dat", std::vector<uint8_t>(image, image + sizeof image));
    nfnet.games = {{"Bob", 2}};
    nfnet.taken = {"Ann"};
    open("feflow02");
    EXPECT_EQ(entry("mnme"), "Ann");
    chooseline("glst", 0);
    press("join");
    EXPECT_EQ(nfnet.joins, 1);
    EXPECT_EQ(top(), "feflow03");
    // The number must reach three places: the name given to the link, the saved file and the name
    // the screens keep.
    EXPECT_EQ(nfnet.playername, "Ann 1");
    const std::vector<uint8_t> saved = userfile("network.dat");
    ASSERT_EQ(saved.size(), size_t(NETWORKNAME_BYTES));
    EXPECT_STREQ(reinterpret_cast<const char*>(saved.data()), "Ann 1");
    char name[NETNAME_LONGEST + 1];
    EXPECT_STREQ(getnetplayername(name), "Ann 1");
}

TEST_F(NetScreens, AJoinThatCannotBeIsRefusedWithItsText)
{
    struct Case {
        const char* what;
        uint32_t players;
        bool select;
        int text;
    };
    const Case cases[] = {
        {"a game of eight", 8, true, 4592},
        {"no game chosen", 2, false, 1296},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the list of statuses, so it is emptied for each one.
        nfstatuses.clear();
        nfnet.games = {{"Full", c.players}};
        open("feflow02");
        // A join button that is not available sends nothing: its message
        // alone, as a click would send it.
        if (c.select) {
            chooseline("glst", 0);
            press("join");
        } else {
            sendfemessage(topscreen(), FEMSG_BUTTONCLICK, object("join"));
        }
        EXPECT_TRUE(shownstatus(2, c.text));
        EXPECT_EQ(nfnet.joins, 0);
        EXPECT_STREQ(getmessagetext(), getfetextbyid(c.text));
        // The pop-up is closed so that it does not lie over the screen the next case opens.
        closemessage();
    }
}

// ---- the session room -----------------------------------------------------------------------

TEST_F(NetScreens, TheHostsStartShowsWithASecondPlayerAndGoOnStartsEveryMachine)
{
    nfnet.session = true;
    nfnet.server = true;
    nfnet.players = {nfrecord("Ann", "0001")};
    // Without the flag the scripted link would report no change and the room would never get its
    // first list.
    nfnet.playerschanged = true;
    open("feflow03");
    EXPECT_TRUE(hidden("fe06"));
    nfnet.players.push_back(nfrecord("Bob", "0002"));
    nfnet.playerschanged = true;
    turns(2);
    EXPECT_EQ(getnetscreensview().playercount, 2);
    EXPECT_FALSE(hidden("fe06"));
    press("fe06");
    // Pressing start only sends the value. The match is started when the value arrives, which is
    // why the test has to put it into the queue itself.
    EXPECT_EQ(std::count(nfnet.sent.begin(), nfnet.sent.end(), NFVALUE_GOON), 1);
    // The value comes back to the host as to every machine.
    nfnet.incoming.push_back(NFVALUE_GOON);
    turns(2);
    EXPECT_EQ(nfnet.starts, 1);
    EXPECT_EQ(nfnet.syncs, 1);
    EXPECT_EQ(top(), "feflow06");
}

TEST_F(NetScreens, AClientAloneAsksForThePlayersEveryHundredTicks)
{
    nfnet.session = true;
    nfnet.server = false;
    open("feflow03");
    // Only the requests for names are counted, so other values the room sends do not disturb the
    // check.
    auto asked = [] { return std::count(nfnet.sent.begin(), nfnet.sent.end(), NFVALUE_NAME); };
    EXPECT_EQ(asked(), 0);
    // Both sides of the interval are tried: nothing is asked after 99 ticks, and the first request
    // goes out at 100.
    advanceticks(99);
    turns(2);
    EXPECT_EQ(asked(), 0);
    advanceticks(1);
    turns(2);
    EXPECT_EQ(asked(), 1);
    advanceticks(100);
    turns(2);
    EXPECT_EQ(asked(), 2);
    // Once the host's list with two players has come, it asks no more.
    nfnet.players = {nfrecord("Ann", "0001"), nfrecord("Bob", "0002")};
    nfnet.playerschanged = true;
    turns(2);
    // Three whole intervals pass, so a client that still asked would show up in the count.
    advanceticks(300);
    turns(2);
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(nfnet.starts, 0);
}

TEST_F(NetScreens, EjectingOnesOwnLineLeavesAndAnothersDoesNothing)
{
    setnetplayername("Bob");
    // The record is fetched after the name is set, so the own line in the list matches this
    // machine's record byte for byte.
    uint8_t own[NETNAMERECORD_BYTES];
    getnetnamerecord(own);
    // The other player's line comes first on purpose. Statuses add up over both rounds, so a (3,
    // 199) from the own line would spoil the check that the other line gives none.
    for (bool mine : {false, true}) {
        SCOPED_TRACE(mine ? "own line" : "another's line");
        nfnet.session = true;
        nfnet.server = false;
        nfnet.disconnects = 0;
        nfnet.players = {nfrecord("Ann", "0001"),
                         mine ? std::vector<uint8_t>(own, own + 70) : nfrecord("Cat", "0003")};
        nfnet.playerschanged = true;
        open("feflow03");
        chooseline("mlst", 1);
        EXPECT_EQ(getnetscreensview().selectedplayer, 1);
        press("ejct");
        ASSERT_TRUE(shownstatus(1, 1527));
        // The answer 1 stands for agreeing to the question. It takes effect only when
        // runmessageanswer is called.
        setmessageanswer(1);
        runmessageanswer();
        EXPECT_EQ(nfnet.disconnects, mine ? 1 : 0);
        EXPECT_EQ(shownstatus(3, 199), mine);
        // The selection is dropped in both cases, even when nobody left.
        EXPECT_EQ(getnetscreensview().selectedplayer, -1);
        closemessage();
    }
}

// ---- cable and modem --------------------------------------------------------------------------

TEST_F(NetScreens, WithoutAModemJoiningRunsACableAndWithOneItAnswers)
{
    open("feflow04");
    ASSERT_EQ(ismodemselected(), 0);
    EXPECT_EQ(getlinktype(), LINKTYPE_CABLE);
    // Object names have four characters, so the blanks are part of the name.
    EXPECT_TRUE(disabled("4   "));
    EXPECT_FALSE(disabled("6   "));
    press("5   ");
    EXPECT_TRUE(shownstatus(3, 198));
    // The link is not opened by the press but from the message's frame callback, so the frames
    // have to be run before the count is read.
    messageticks(25);
    EXPECT_EQ(nfnet.joinlinks, 1);
    closemessage();

    // The installed modem saved first: the screen opens with it.
    ASSERT_GE(countmodemconfig(), 2);
    setmodemsetting(0, 1);
    savemodemconfig();
    nfstatuses.clear();
    // Opening the screen again makes it take up the saved modem. The two buttons now change
    // places: "4   " becomes available and "6   " does not.
    open("feflow04");
    ASSERT_NE(ismodemselected(), 0);
    EXPECT_EQ(getlinktype(), LINKTYPE_MODEM);
    EXPECT_FALSE(disabled("4   "));
    EXPECT_TRUE(disabled("6   "));
    press("5   ");
    EXPECT_TRUE(shownstatus(3, 192));
    messageticks(25);
    // The count was not reset after the cable part, so this is one more join and not two.
    EXPECT_EQ(nfnet.joinlinks, 2);
}

TEST_F(NetScreens, LeavingTheModemSettingsWithChangesAsksAndNoStays)
{
    open("feflow05");
    press("37  ");
    ASSERT_EQ(getnetscreensview().modemchanged, 1);
    // Any earlier request is wiped, so the code 3000 below can only come from this click.
    clearconfirmrequest();
    // The back button's message alone: the confirm pop-up's stand-in would
    // answer yes at its first frame.
    sendfemessage(topscreen(), FEMSG_BUTTONCLICK, object("fe04"));
    EXPECT_EQ(top(), "feflow37");
    EXPECT_EQ(getconfirmrequest().yescode, 3000);
    // This closes the pop-up without a yes. The screen must come back with its change still
    // marked.
    gotoscreen(nullptr);
    turns(2);
    EXPECT_EQ(top(), "feflow05");
    EXPECT_EQ(getnetscreensview().modemchanged, 1);
    // Without changes, back at once.
    open("feflow05");
    // Opening the screen anew has dropped the mark, so the same button now leads straight back.
    press("fe04");
    EXPECT_EQ(top(), "feflow04");
}

TEST_F(NetScreens, SavingTheModemSettingsWritesTheChosenModemFirst)
{
    open("feflow05");
    ASSERT_GE(countmodemconfig(), 2);
    // Copied into a string before the save, so the comparison does not depend on the list entry
    // staying as it was.
    const std::string second = getmodemconfig(1)->name;
    press("36  ");
    EXPECT_EQ(getselectedmodem(), 1);
    press("12  ");
    EXPECT_TRUE(shownstatus(2, 211));
    EXPECT_EQ(getnetscreensview().modemchanged, 0);
    const std::vector<uint8_t> file = userfile("modems.cfg");
    // The file is the plain array of records without a header, so its size is the count times the
    // record size, and its first bytes are the first modem's name.
    ASSERT_EQ(file.size(), size_t(countmodemconfig()) * sizeof(ModemConfig));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), second);
    EXPECT_FALSE(userfile("network.dat").empty()) << "the name is saved with the settings";
}

// ---- the phone list ---------------------------------------------------------------------------

TEST_F(NetScreens, WithoutItsFileThePhoneListShowsTwentyBlankLines)
{
    // The user directory was made empty for this test, so there is no list to read.
    open("feflow14");
    for (const char* menu : {"lsnm", "lsno"})
        for (int i = 0; i < DIAL_ENTRIES; i++)
            EXPECT_STREQ(gettextmenuline(object(menu), i), getfetextbyid(16)) << menu << " " << i;
    EXPECT_TRUE(disabled("dial"));
    EXPECT_TRUE(disabled("save"));
}

TEST_F(NetScreens, OnlyANumberOfDialCharactersCanBeDialled)
{
    const struct {
        const char* number;
        bool valid;
    } cases[] = {{"12 34-5#*,", true}, {"12a", false}, {"", false}, {"5", true}, {"+44", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isdialnumber(c.number), c.valid ? 1 : 0) << c.number;
    // The zero fill leaves the other eighteen lines blank and ends every text.
    DialEntry entries[DIAL_ENTRIES] = {};
    std::strcpy(entries[0].name, "Good");
    std::strcpy(entries[0].number, "12 34-5#*,");
    std::strcpy(entries[1].name, "Bad");
    std::strcpy(entries[1].number, "12a");
    uint8_t image[DIAL_FILEBYTES];
    writedialentries(entries, image);
    putuserfile("dial.dat", std::vector<uint8_t>(image, image + sizeof image));
    open("feflow14");
    EXPECT_STREQ(gettextmenuline(object("lsnm"), 0), "Good");
    // Either column selects the line. The bad line is chosen through its number and must keep the
    // dial button shut; the good one is then chosen through its name.
    chooseline("lsno", 1);
    turn();
    EXPECT_TRUE(disabled("dial"));
    chooseline("lsnm", 0);
    turn();
    EXPECT_EQ(getnetscreensview().dialselected, 0);
    EXPECT_FALSE(disabled("dial"));
    press("dial");
    EXPECT_TRUE(shownstatus(3, 194));
    char phone[64] = {};
    // Dialling works through the modem settings: the number has to stand in setting 5 before the
    // message frames open the link.
    EXPECT_STREQ(getmodemsetting(5, phone), "12 34-5#*,");
    messageticks(25);
    EXPECT_EQ(nfnet.hostlinks, 1);
    EXPECT_EQ(getlinktype(), LINKTYPE_MODEM);
}

TEST_F(NetScreens, ANumberTakesFifteenCharactersAndKeepsThemThroughASave)
{
    open("feflow14");
    chooseline("lsno", 3);
    chooseline("lsno", 3);
    ASSERT_EQ(getactiveeditfield(), object("lsno")) << "a second choice edits the line";
    // Sixteen digits typed, then a letter the number line refuses.
    for (int scan : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7, 30})
        key(scan);
    // Scan codes 2 to 11 are the digits 1 to 9 and 0, so 1234567890123456 was typed. The sixteenth
    // digit finds no room, and code 30, the letter A, is refused.
    EXPECT_STREQ(gettextmenuline(object("lsno"), 3), "123456789012345");
    // Code 28 is Enter, which ends the editing and keeps the text.
    key(28);
    EXPECT_EQ(getactiveeditfield(), nullptr);
    turn();
    EXPECT_FALSE(disabled("save"));
    press("save");
    EXPECT_TRUE(shownstatus(3, 224));
    const std::vector<uint8_t> file = userfile("dial.dat");
    ASSERT_EQ(file.size(), size_t(DIAL_FILEBYTES));
    const uint8_t* number = file.data() + 3 * DIAL_RECORDBYTES + DIAL_NAMEBYTES;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(number)), "123456789012345");
    // Even a number of full length leaves the last byte of its field zero.
    EXPECT_EQ(number[DIAL_NUMBERBYTES - 1], 0);
    // A restart: the front end entered anew reads the file back.
    closemessage();
    leavefrontend();
    enterfrontend(1);
    open("feflow14");
    EXPECT_STREQ(gettextmenuline(object("lsno"), 3), "123456789012345");
}

#endif

}  // namespace
