// Scene scripts: registering untrusted images, the catalogue filter, the
// group picks, and a scene run frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "match/ball.h"
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/scenefile.h"
#include "match/scenes.h"
#include "match/teamblock.h"
#include "match/restarts.h"
#include "scenefixture.h"
#include "lib/core/bytes.h"
#include <algorithm>

#include "streamrest.h"

namespace {

using Bytes = std::vector<uint8_t>;

using scenefixture::cmd;

// A script of `tracks` player tracks in one role set (condition 7): track c
// is placed at x = c + 1 (in 16s), looks at heading 90 and ends at frame 4;
// the header ends the scene at frame 5.
SceneScript script(uint8_t id, int tracks = 3)
{
    SceneScript s;
    s.sceneid = id;
    s.length = 8;
    s.header = {cmd(0, SCENECMD_ORIGINCENTRE), cmd(5, SCENECMD_END)};
    SceneTrack camera;
    camera.commands = {cmd(0, SCENECMD_TARGET, 1, 2, 3)};
    s.cameras = {camera};
    for (int c = 0; c < tracks; c++) {
        SceneTrack t;
        t.tag = int16_t(c);
        t.commands = {cmd(0, SCENECMD_PLACE, c + 1, 0, 0), cmd(1, SCENECMD_LOOK, 90), cmd(4, SCENECMD_END)};
        s.players.push_back(t);
    }
    s.rolesets = {{7, uint8_t(tracks)}};
    return s;
}

Bytes image(const SceneScript& s)
{
    Bytes b;
    std::string error;
    EXPECT_TRUE(buildscenescript(s, b, &error)) << error;
    return b;
}

std::vector<int> events;

void onevent(int id)
{
    events.push_back(id);
}

class Scenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        scenefixture::startmatch();
        for (int id : {43, 44, 45, 46, 47, 48})
            aiaddeventhandler(id, onevent);
        events.clear();
        files.clear();
    }

    // Files are kept for the whole test: the groups point into them.
    int file(const Bytes& b)
    {
        files.push_back(b);
        return airegisterscene(-1, files.back().data(), uint32_t(files.back().size()));
    }

    void everyoneinstate(int32_t state)
    {
        for (PlayerContext& p : matchstate.players)
            p.state = state;
    }

    PlayerContext* player(int team, int index) { return matchstate.teams[team].players[index]; }

    std::vector<Bytes> files;
};

TEST_F(Scenes, AKitScriptRegisters)
{
    const Bytes b = image(script(0x20));
    EXPECT_EQ(file(b), 2);
    EXPECT_EQ(aiscenegroupcount(2), 2);   // its special slot and the script
    // The image keeps offsets: the units start at 36.
    EXPECT_EQ(readle32(files.back().data() + 16), 36u);
}

// Malformed images are refused and nothing is filed.
TEST_F(Scenes, MalformedScriptsAreRefused)
{
    const Bytes good = image(script(0x20));
    const uint32_t units = 2 + 1 + 3 * 3;
    const uint32_t playeroff = 36 + units * 16 + 12;
    struct Case {
        const char* what;
        void (*spoil)(Bytes&, uint32_t);
    };
    const Case cases[] = {
        {"type", [](Bytes& b, uint32_t) { b[4] = 0x36; }},
        {"no camera track", [](Bytes& b, uint32_t) { b[14] = 0; }},
        {"group nibble 0", [](Bytes& b, uint32_t) { b[0] = 0x05; }},
        {"short file", [](Bytes& b, uint32_t) { b.pop_back(); }},
        {"units disagree", [](Bytes& b, uint32_t) { b[10]++; }},
        {"three role sets", [](Bytes& b, uint32_t) { b[15] = 3; }},
        {"role set beyond the player tracks", [](Bytes& b, uint32_t p) { b[p + 3 * 12 + 1] = 4; }},
        {"negative track count", [](Bytes& b, uint32_t p) { writele16(&b[p], 0xFFFF); }},
        {"anchor role set 1 of 1", [](Bytes& b, uint32_t) {
             writele16(&b[36 + 12], 15);   // header command 0 becomes kind 15 ...
             writele16(&b[36], 1);         // ... of role set 1
         }},
        {"cue kind 17", [](Bytes& b, uint32_t) {
             writele16(&b[36 + 12], 19);
             writele16(&b[36], 17);
         }},
        {"cue kind 0", [](Bytes& b, uint32_t) { writele16(&b[36 + 12], 19); }},
        {"animation 534", [](Bytes& b, uint32_t) {
             const uint32_t u = 36 + 3 * 16;   // the first player command
             writele16(&b[u + 12], 1);
             writele16(&b[u + 2], 534);
         }},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.spoil(b, playeroff);
        EXPECT_EQ(file(b), -3) << c.what;
        EXPECT_EQ(aiscenegroupcount(2), 1) << c.what;
        EXPECT_EQ(aiscenegroupcount(0x05 >> 4), 0) << c.what;
    }
    EXPECT_EQ(airegisterscene(-1, nullptr, 100), -3);
    Bytes tiny = {0x20, 0, 0, 0, 0x35};
    EXPECT_EQ(file(tiny), -3);
}

TEST_F(Scenes, FullGroupRefusesAndUnregisterCloses)
{
    const Bytes b = image(script(0x30));
    for (int i = 1; i < SCENEGROUPSLOTS; i++)
        ASSERT_EQ(file(b), 2);
    EXPECT_EQ(file(b), -2);
    EXPECT_EQ(aiunregisterscene(-1, files[3].data()), 1);
    EXPECT_EQ(aiscenegroupcount(3), SCENEGROUPSLOTS - 1);
    Bytes other = b;
    EXPECT_EQ(aiunregisterscene(-1, other.data()), -1);
    EXPECT_EQ(aiunregisterscene(-1, nullptr), -3);
}

bool selected(const char* name)
{
    int32_t n = 0;
    const SceneEntry* list = aigetselectedscenes(&n);
    for (int32_t i = 0; i < n; i++)
        if (std::strncmp(list[i].name, name, sizeof list[i].name) == 0)
            return true;
    return false;
}

TEST_F(Scenes, CatalogueFilter)
{
    // A team-only entry for team 48 at venue 0, in a league match.
    aisetscenefilter(48, 130, 0, 0, 0);
    aifilterscenes();
    EXPECT_EQ(aiselectscenes(), 1);
    EXPECT_TRUE(selected("genanc01.sci"));
    EXPECT_FALSE(selected("genanc02.sci"));
    EXPECT_TRUE(selected("genanc00.sci"));
    EXPECT_FALSE(selected("geninc00.sci"));
    EXPECT_TRUE(selected("gengol00.sci"));
    // Category order: the line-up scenes (0) before the goal scenes (4).
    int32_t n = 0;
    const SceneEntry* list = aigetselectedscenes(&n);
    for (int32_t i = 1; i < n; i++)
        EXPECT_LE(list[i - 1].category, list[i].category);

    // Another venue setting: only the goal scenes are taken.
    aisetscenefilter(48, 130, 7, 2, 0);
    aifilterscenes();
    aiselectscenes();
    EXPECT_TRUE(selected("gengol00.sci"));
    EXPECT_FALSE(selected("genanc01.sci"));
    aiclearscenes();
    EXPECT_EQ(aigetselectedscenes(&n), nullptr);
    EXPECT_EQ(n, 0);
}

// The first tag each request plays: a script's x offset names it.
int played(int32_t code)
{
    aiscenerequest(code);
    if (aiscenestate() != SCENE_RUNNING)
        return -1;
    PlayerContext* p = matchstate.teams[0].players[0];
    aiscenebindplayer(p);
    aisceneanimcallback(&p->motion);
    return p->mover.x / 16;
}

TEST_F(Scenes, GroupPicks)
{
    everyoneinstate(385);
    // A group with only its special script plays it.
    SceneScript special = script(0x41);
    special.players[0].commands[0].x = 9;
    file(image(special));
    EXPECT_EQ(played(64), 9);

    // Group 1 has no special slot: both of its scripts play (not mirrored
    // across x: the venue's first point lies on the pitch's long axis).
    matchstate.pitch.venuepoints[0] = {0, 0, 100};
    SceneScript a = script(0x10), b = script(0x10);
    b.players[0].commands[0].x = 5;
    file(image(a));
    file(image(b));
    bool seen[10] = {};
    for (int i = 0; i < 40; i++) {
        const int x = played(16);
        ASSERT_TRUE(x == 1 || x == 5) << x;
        seen[x] = true;
    }
    EXPECT_TRUE(seen[1] && seen[5]);
    // ... and unregisters from its first slot.
    EXPECT_EQ(aiunregisterscene(-1, files[1].data()), 1);
    EXPECT_EQ(aiscenegroupcount(1), 1);

    // No script: the request ends at once and holds nothing.
    events.clear();
    EXPECT_EQ(played(32), -1);
    EXPECT_EQ(aisceneflags(), 0u);
    EXPECT_EQ(events, (std::vector<int>{47}));
}

// A goal scene binds the players, plays frame by frame and ends with event 46.
TEST_F(Scenes, GoalScenePlaysByFrameAndEnds)
{
    file(image(script(0x20)));
    everyoneinstate(385);
    aiball.position = {0, 0, 100};
    EXPECT_EQ(aiscenefor(13), 1);
    ASSERT_EQ(aiscenestate(), SCENE_RUNNING);
    EXPECT_EQ(aisceneflags(), 1u);
    EXPECT_EQ(events, (std::vector<int>{47, 45}));
    std::vector<PlayerContext*> bound;
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++) {
            const int r = aiscenebindplayer(player(t, i));
            EXPECT_EQ(r, t == 0 && i < 3 ? 1 : -1) << t << " " << i;
            if (r == 1)
                bound.push_back(player(t, i));
        }
    int frames = 0;
    while (aiscenestate() == SCENE_RUNNING && frames < 20) {
        for (PlayerContext* p : bound)
            aisceneanimcallback(&p->motion);
        frames++;
        if (frames == 1) {
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(bound[size_t(c)]->mover.x, 16 * (c + 1));
        }
    }
    EXPECT_EQ(frames, 5);   // the tracks end at frame 4
    EXPECT_EQ(events.back(), 46);
    EXPECT_EQ(std::count(events.begin(), events.end(), 44), 5);
    EXPECT_EQ(aisceneflags(), 0u);
    aiscenestep();
    EXPECT_EQ(aiscenestate(), SCENE_IDLE);
}

TEST_F(Scenes, MirroredSceneTurnsHeadingsAndOffsets)
{
    file(image(script(0x10)));
    everyoneinstate(384);
    matchstate.pitch.venuepoints[0] = {1000, 0, 10};
    aiscenerequest(16);
    ASSERT_EQ(aiscenestate(), SCENE_RUNNING);
    EXPECT_EQ(aiscenemirror(0), -1);
    EXPECT_EQ(aiscenemirror(1), 1);
    PlayerContext* p = player(0, 1);
    ASSERT_EQ(aiscenebindplayer(p), 1);
    aisceneanimcallback(&p->motion);
    aisceneanimcallback(&p->motion);
    EXPECT_EQ(p->mover.x, -32);
    EXPECT_EQ(p->mover.lookheading, (270 * 1024 + 180) / 360);
}

TEST_F(Scenes, FeaturedKeeperSwapsTracksZeroAndOne)
{
    file(image(script(0x20)));
    everyoneinstate(385);
    matchstate.scorer = player(0, 0);
    aiball.position = {0, 0, 100};
    aiscenerequest(32);
    ASSERT_EQ(aiscenestate(), SCENE_RUNNING);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(aiscenebindplayer(player(0, i)), 1);
        aisceneanimcallback(&player(0, i)->motion);
    }
    EXPECT_EQ(player(0, 0)->mover.x, 32);
    EXPECT_EQ(player(0, 1)->mover.x, 16);
    EXPECT_EQ(player(0, 2)->mover.x, 48);
}

TEST_F(Scenes, FastModeWithAWaitEndsEveryTrack)
{
    file(image(script(0x20)));
    everyoneinstate(385);
    aiscenerequest(32);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(aiscenebindplayer(player(0, i)), 1);
    aisceneanimcallback(&player(0, 0)->motion);
    matchstate.flags |= MATCHFLAG_FASTWAIT;
    for (int i = 0; i < 3; i++)
        aisceneanimcallback(&player(0, i)->motion);
    EXPECT_EQ(aiscenestate(), SCENE_ENDING);
    EXPECT_EQ(events.back(), 46);
    EXPECT_EQ(std::count(events.begin(), events.end(), 48), 1);
}

// The header's end comes after the tracks', and fewer players are bound
// than the scene expects: once the last bound track ends nothing could run
// the header any more, and the scene ends rather than hold the match.
TEST_F(Scenes, ASceneEndsWhenItsLastBoundTrackEnds)
{
    file(image(script(0x20)));
    everyoneinstate(385);
    aiscenerequest(32);
    ASSERT_EQ(aiscenebindplayer(player(0, 0)), 1);
    ASSERT_EQ(aiscenebindplayer(player(0, 1)), 1);
    for (int f = 0; f < 5; f++) {
        EXPECT_EQ(aiscenestate(), SCENE_RUNNING) << f;
        aisceneanimcallback(&player(0, 0)->motion);
        aisceneanimcallback(&player(0, 1)->motion);
    }
    EXPECT_EQ(aiscenestate(), SCENE_ENDING);
    EXPECT_EQ(std::count(events.begin(), events.end(), 46), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), 44), 5);
}

// The request code of each kind the referee sends.
TEST_F(Scenes, RequestCodesByKind)
{
    struct Case {
        int32_t kind;
        uint32_t periodkind, flags;
        int32_t winner, humans, code;
    };
    const Case cases[] = {
        {13, PERIOD_FIRSTHALF, 0, 2, 0, 32},
        {6, PERIOD_FIRSTHALF, 0, 2, 0, 112},   // a penalty scored in a match
        {6, PERIOD_SHOOTOUT, MATCHFLAG_KICKSCORED, 2, 0, 112},
        {6, PERIOD_SHOOTOUT, 0, 2, 0, 128},
        {6, PERIOD_FIRSTHALF, 0, 2, 0, 128},   // a missed kick: its own restart kind
        {12, PERIOD_FIRSTHALF, 0, 2, 0, 16},
        {14, PERIOD_SECONDHALF, 0, 2, 0, 80},
        {15, PERIOD_SECONDHALF, 0, 2, 0, 80},
        {16, PERIOD_SECONDHALF, 0, 0, 1, 48},
        {17, PERIOD_SECONDHALF, 0, 1, 0, 64},
        {16, PERIOD_SHOOTOUT, MATCHFLAG_KICKSCORED, 0, 0, 144},
        {17, PERIOD_SHOOTOUT, 0, 1, 0, 160},
    };
    for (const Case& c : cases) {
        matchstate.periodkind = c.periodkind;
        matchstate.flags = c.flags;
        matchstate.winner = c.winner;
        matchstate.restartkind = c.code == 128 ? RESTART_MISSEDKICK : RESTART_GOAL;
        matchstate.teams[0].humans = uint32_t(c.humans);
        EXPECT_EQ(aiscenefor(c.kind), 1) << c.kind;
        EXPECT_EQ(aiscenecode(), c.code) << c.kind << " " << c.periodkind;
    }
    EXPECT_EQ(aiscenefor(RESTART_PENALTY), -1);
    // A later period's start in a shoot-out is the shoot-out's start.
    matchstate.periodkind = PERIOD_SHOOTOUT;
    aiscenerequest(96);
    EXPECT_EQ(aiscenecode(), 176);
}

// Nobody in a scene state: the scene starts and ends in the same request,
// so the moment holds no update.
TEST_F(Scenes, ASceneNobodyCanJoinEndsAtOnce)
{
    file(image(script(0x20)));
    everyoneinstate(1);
    aiscenerequest(32);
    EXPECT_EQ(aisceneflags(), 0u);
    EXPECT_EQ(events, (std::vector<int>{47, 45, 46}));
}

#ifdef VAROVM_GAME_DIR
// The kit's scripts register, and between them they answer every request
// code the referee uses.
TEST_F(Scenes, KitScriptsCoverEveryRequest)
{
    const std::filesystem::path kit = std::filesystem::path(VAROVM_GAME_DIR) / "common";
    std::error_code error;
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(kit, error)) {
        if (e.path().extension() != ".sci")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        const Bytes b = streamrest<Bytes>(in);
        EXPECT_EQ(file(b), 2) << e.path();
        count++;
    }
    ASSERT_GT(count, 0);
    everyoneinstate(385);
    for (int32_t code : {16, 96, 32, 112, 128, 80, 48, 64, 176, 144, 160}) {
        aiscenerequest(code);
        EXPECT_EQ(aiscenestate(), SCENE_RUNNING) << code;
    }
}
#endif

}  // namespace
