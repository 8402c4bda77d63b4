#include "app/runloop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int DEMO = 11;
constexpr int SAVEDREPLAY = 3;
constexpr int MUSICMUTE = 24, MUSICVOLUME = 25, LANGUAGE = 35, STADIUM = 43, CHEATS = 94;

// What the front end does in one stay, and what the match after it does.
struct Stay {
    int attract = 1;          // runattractmode's answer when it is asked
    uint8_t endstate = RUNSTATE_QUIT;  // written by the screens at the stay's first frame
    int gametype = 0;         // set up by the screens (or by the attract mode for a demo)
    int replaymode = 0;
    int matchresult = 0;      // 1: quit by the player
    bool quitinmatch = false; // the match's screens leave runstate 1
};

// The scripted neighbours. The attract mode and the front end follow the
// script; the match changes the stadium and turns a cheat on, so that what
// the loop restores shows.
struct Script {
    std::vector<Stay> stays;
    size_t stay = 0;
    std::string trace;
    std::vector<std::pair<int, int>> atenter;  // stadium and cheats as each stay begins
    uint8_t live[96] = {};
    uint8_t spare[96] = {};
    int gametype = 0;
    int replaymode = 0;
    // the clock and the link
    uint32_t now = 0;
    uint32_t tickperframe = 1;
    int frames = 0;
    int framelimit = 1;        // frames before the screens write the stay's end state
    std::vector<uint32_t> polls;
    int throttle = 0;
    int pendingframes = 0;     // complete controls frames waiting
    int pendingvalues = 0;     // loose values waiting after them
    int dispatched = 0;
    int ticked = 0;
    int sent = 0;
    void* session = nullptr;
    int linktype = 0, owner = 0, local = 0;
};
Script* s;

const Stay& current()
{
    return s->stays.at(s->stay);
}

void note(const std::string& what)
{
    s->trace += what + ";";
}

RunLoopCalls scripted()
{
    RunLoopCalls c{};
    c.enterfrontend = [](int mode) {
        note("enter" + std::to_string(mode));
        s->atenter.push_back({s->live[STADIUM], s->live[CHEATS]});
    };
    c.runattractmode = [] {
        note("attract");
        if (current().attract == 0) {
            // The attract mode sets up the demo match and takes its snapshot.
            std::memcpy(s->spare, s->live, 96);
            s->gametype = DEMO;
        }
        return current().attract;
    };
    c.reenterfrontend = [] { note("reenter"); };
    c.dispatchfeinput = [] { s->dispatched++; };
    c.tickscreens = [] { s->ticked++; };
    c.drawfrontend = [] {
        s->now += s->tickperframe;
        if (++s->frames >= s->framelimit) {
            const Stay& stay = current();
            runstate = stay.endstate;
            if (stay.attract != 0)
                s->gametype = stay.gametype;
            s->replaymode = stay.replaymode;
        }
    };
    c.leavefrontend = [] {
        note("leave");
        s->stay++;
        s->frames = 0;
    };
    c.setupfixedfriendly = [] { note("fixedfriendly"); };
    c.liveoptions = [] { return s->live; };
    c.snapshotoptions = [] {
        note("snapshot");
        std::memcpy(s->spare, s->live, 96);
    };
    c.restoreoptions = [] {
        note("restore");
        std::memcpy(s->live, s->spare, 96);
    };
    c.applyoptions = [] { note("apply"); };
    c.gametype = [] { return static_cast<int32_t>(s->gametype); };
    c.audstartmusic = [] { note("music"); };
    c.audstartplaylist = [] { note("playlist"); };
    c.audsetvolume = [](int channel, int percent) {
        note("volume" + std::to_string(channel) + "=" + std::to_string(percent));
    };
    c.audservice = [] {};
    c.getnetsession = [] { return s->session; };
    c.getlinktype = [] { return s->linktype; };
    c.getmenuowner = [] { return s->owner; };
    c.getlocalmachine = [] { return s->local; };
    c.checkownerthrottle = [] {
        note("ownerthrottle");
        return s->throttle;
    };
    c.checknetthrottle = [] { return s->throttle; };
    c.sendlinkcontrols = [] {
        s->sent++;
        s->polls.push_back(s->now);
    };
    c.receivelinkcontrols = [] {
        if (s->pendingframes == 0)
            return 0;
        s->pendingframes--;
        return 1;
    };
    c.netvaluespending = [] {
        if (s->pendingvalues == 0)
            return 0;
        return s->pendingvalues--;
    };
    c.checknetlink = [](int where) { EXPECT_EQ(where, 0); };
    c.getreplaymode = [] { return s->replaymode; };
    c.playmatch = [] {
        const Stay& stay = s->stays.at(s->stay - 1);
        note("play");
        s->live[STADIUM] = 99;
        s->live[CHEATS] = 5;
        if (stay.quitinmatch)
            runstate = RUNSTATE_QUIT;
        return stay.matchresult;
    };
    c.dbopenfiles = [](int language) {
        note("dbopen" + std::to_string(language));
        return 1;
    };
    c.dbclosefiles = [] { note("dbclose"); };
    c.ticks = [] { return s->now; };
    return c;
}

struct RunLoopTest : ::testing::Test {
    Script script;
    RunLoopCalls calls = scripted();
    void SetUp() override
    {
        s = &script;
        script.live[MUSICVOLUME] = 80;
        script.live[LANGUAGE] = 3;
        script.live[STADIUM] = 7;
        setrunloopcalls(&calls);
    }
    void TearDown() override { setrunloopcalls(nullptr); }
};

TEST_F(RunLoopTest, ScenariosOfStaysAndMatches)
{
    struct Case {
        const char* name;
        std::vector<Stay> stays;
        uint8_t musicmute;
        std::string trace;
        std::vector<std::pair<int, int>> atenter;  // stadium and cheats as each stay begins
    };
    // The options start with stadium 7 and cheats 3; a match sets 99 and 5.
    // A stay that is not the first one restores the options kept aside and
    // restarts the music with their volume before its first screen.
    const std::string laterstay = "music;playlist;restore;volume4=80;music;playlist;apply;reenter;leave;";
    const Case cases[] = {
        {"quit at once", {Stay{}}, 0, "enter1;attract;music;playlist;reenter;leave;", {{7, 3}}},
        {"music muted", {Stay{.endstate = RUNSTATE_MATCH}, Stay{}}, 1,
         "enter1;attract;music;reenter;leave;snapshot;play;enter1;music;restore;volume4=0;music;playlist;apply;"
         "reenter;leave;",
         {{7, 3}, {99, 5}}},
        // The attract mode sets up a demo match that runs out: no snapshot by
        // the loop, the copy put back and the cheats cleared; the next stay
        // runs the attract mode again, and someone presses a control.
        {"demo match runs out", {Stay{.attract = 0, .endstate = RUNSTATE_MATCH}, Stay{}}, 0,
         "enter1;attract;leave;play;restore;apply;enter1;attract;" + laterstay, {{7, 3}, {7, 0}}},
        {"demo match quit", {Stay{.attract = 0, .endstate = RUNSTATE_MATCH, .matchresult = 1}, Stay{}}, 0,
         "enter1;attract;leave;play;restore;apply;enter1;" + laterstay, {{7, 3}, {7, 0}}},
        // A normal match: options aside before it, not put back after it (the
        // next stay's set-up does).
        {"normal match", {Stay{.endstate = RUNSTATE_MATCH, .gametype = 3}, Stay{}}, 0,
         "enter1;attract;music;playlist;reenter;leave;snapshot;play;enter1;" + laterstay, {{7, 3}, {99, 5}}},
        {"saved replay", {Stay{.endstate = RUNSTATE_MATCH, .replaymode = SAVEDREPLAY}, Stay{}}, 0,
         "enter1;attract;music;playlist;reenter;leave;snapshot;dbopen3;fixedfriendly;dbclose;play;enter1;" +
             laterstay,
         {{7, 3}, {99, 5}}},
        {"quit left over from a match", {Stay{.endstate = RUNSTATE_MATCH, .quitinmatch = true}, Stay{}}, 0,
         "enter1;attract;music;playlist;reenter;leave;snapshot;play;", {{7, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        script.stays = c.stays;
        script.live[MUSICMUTE] = c.musicmute;
        script.live[MUSICVOLUME] = 80;
        script.live[LANGUAGE] = 3;
        script.live[STADIUM] = 7;
        script.live[CHEATS] = 3;
        setrunloopcalls(&calls);
        runfrontendloop();
        EXPECT_EQ(script.trace, c.trace);
        EXPECT_EQ(script.atenter, c.atenter);
        EXPECT_EQ(runstate, RUNSTATE_QUIT);
    }
}

TEST_F(RunLoopTest, MusicVolumeIsSigned)
{
    script.stays = {Stay{.endstate = RUNSTATE_MATCH}, Stay{}};
    script.live[MUSICVOLUME] = 0xF6;
    runfrontendloop();
    EXPECT_NE(script.trace.find("volume4=-10;"), std::string::npos) << script.trace;
}

TEST_F(RunLoopTest, PollsAreAtLeastFourTicksApart)
{
    struct Case {
        uint32_t start;
        uint32_t tickperframe;
        int frames;
        size_t polls;
    };
    const Case cases[] = {
        {0, 1, 40, 10},            // ticks 0, 4, 8, ... 36
        {100, 1, 40, 10},
        {0, 2, 20, 10},            // 0, 4, 8, ...
        {0, 3, 20, 10},            // 0, 6, 12, ...
        {0, 5, 8, 8},              // slow frames: a poll every frame
        {0xFFFFFFF0u, 1, 40, 10},  // across the counter's wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        script = Script{};
        script.stays = {Stay{}};
        script.now = c.start;
        script.tickperframe = c.tickperframe;
        script.framelimit = c.frames;
        setrunloopcalls(&calls);
        runfrontendloop();
        ASSERT_EQ(script.polls.size(), c.polls);
        for (size_t i = 1; i < script.polls.size(); i++)
            EXPECT_GE(script.polls[i] - script.polls[i - 1], 4u) << i;
    }
}

TEST_F(RunLoopTest, QueuedInputIsPassedToTheScreensAtAPoll)
{
    script.stays = {Stay{}};
    script.framelimit = 2;
    script.pendingframes = 3;
    script.pendingvalues = 2;
    script.throttle = 1;  // held back: nothing sent, but what came is passed on
    runfrontendloop();
    EXPECT_EQ(script.sent, 0);
    EXPECT_EQ(script.dispatched, 5);
    EXPECT_EQ(script.ticked, 5);
}

TEST_F(RunLoopTest, ThrottleDependsOnTheLink)
{
    int session = 0;
    struct Case {
        void* session;
        int linktype, owner, local;
        bool owners;  // the menu owner's throttle is asked
    };
    const Case cases[] = {
        {nullptr, 1, 0, 0, false},
        {&session, 1, 0, 0, true},
        {&session, 2, 1, 1, true},
        {&session, 3, 0, 0, false},
        {&session, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        script.trace.clear();
        script.session = c.session;
        script.linktype = c.linktype;
        script.owner = c.owner;
        script.local = c.local;
        script.throttle = 1;
        EXPECT_EQ(checklinkthrottle(), 1);
        EXPECT_EQ(script.trace == "ownerthrottle;", c.owners) << c.linktype << c.owner << c.local;
    }
}

}
