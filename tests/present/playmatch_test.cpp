#include "present/playmatch.h"

#include <gtest/gtest.h>
#include <memory>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cardrig.h"
#include "fe/screens/fesync.h"
#include "present/igcaptions.h"
#include "present/camera.h"
#include "presenttest.h"
#include "lib/gfx/dirty.h"
#include "lib/io/files.h"
#include "match/ball.h"
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/matchloop.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/replayfile.h"
#include "present/rendersetup.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "match/matchstate.h"
#include "db/competition.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/actions.h"
#include "match/calltrace.h"
#include "match/fixmath.h"
#include "match/igstops.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/figures.h"
#include "shell/fecalls.h"
#include "match/formationfile.h"
#include "present/fileslots.h"
#include "present/pitch.h"
#include "present/venue.h"
#include "present/matchframe.h"
#include "present/transitions.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

using cardrig::traced;

// What happens in each part of the match, by the frame of the part.
struct Script {
    std::vector<std::function<void(int frame)>> parts;
    int part = -1;
    int frame = 0;
    uint32_t now = 1000;
    // What the replay recorder held, seen once a frame.
    uint32_t lastframes = 0, mostframes = 0;
    int resets = 0;
};
Script* script;

void* nosession() { return nullptr; }
int nobacklog() { return 0; }
void nosend() {}
int received() { return 1; }
// The link clock runs with the frame clock: a cut plays its frames and ends.
uint32_t linkticks() { return script->now; }
// Once per displayed frame: a step falls due, and the script acts.
void everyframe(int)
{
    for (int i = 0; i < 4; i++)
        matchtimertick();
    if (script->frame == 0)
        script->part++;
    script->frame++;
    const uint32_t frames = rplgetframecount();
    script->resets += frames < script->lastframes ? 1 : 0;
    script->lastframes = frames;
    script->mostframes = std::max(script->mostframes, frames);
    if (script->part < int(script->parts.size()))
        script->parts[size_t(script->part)](script->frame);
}
int replaymode() { return getreplaymode(); }
uint32_t ticks() { return script->now += 3; }
int nocontrol() { return 0; }
const MatchLoopCalls scripted = {nosession, nobacklog, nosend, received, linkticks,
                                 everyframe, replaymode, ticks, nocontrol,
                                 getlocallinkselection, getlinkselectioncode, takemenuowner,
                                 syncnetmachines, setnetframestamp};

// Ends the part at a frame the way the match engine would: by its end flags
// and its end event.
std::function<void(int)> endpart(int at, uint8_t flags)
{
    return [at, flags](int frame) {
        if (frame == at) {
            matchstate.endflags |= flags;
            script->frame = 0;
            airaiseevent(MATCHEVENT_PARTEND);
        }
    };
}
// The same with the ball put in play at the part's first frame, which is
// when the replay starts recording.
std::function<void(int)> inplay(std::function<void(int)> part)
{
    return [part](int frame) {
        if (frame == 1)
            airaiseevent(0);
        part(frame);
    };
}
std::function<void(int)> stopwith(int at, void (*stop)())
{
    return [at, stop](int frame) {
        if (frame == at) {
            script->frame = 0;
            stop();
        }
    };
}

// The slots of the player models (high, medium, low), the motions and the
// animation table.
constexpr int PLAYERDATA_SLOTS[] = {6, 7, 8, 21, 22};

// A file of the install tree the data build made, found whatever the case of
// its names; empty when there is none.
std::string installedfile(const char* path)
{
#ifdef VAROVM_GAME_DIR
    std::string want = path;
    std::replace(want.begin(), want.end(), '\\', '/');
    std::transform(want.begin(), want.end(), want.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& e : std::filesystem::recursive_directory_iterator(VAROVM_GAME_DIR)) {
        std::string rel = std::filesystem::relative(e.path(), VAROVM_GAME_DIR).string();
        std::transform(rel.begin(), rel.end(), rel.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (rel == want && e.is_regular_file())
            return e.path().string();
    }
#endif
    (void)path;
    return {};
}

std::string messageshown;
int keepmessage(const char* text, const char*, uint32_t)
{
    messageshown = text;
    return 1;
}

class PlayMatch : public ::testing::Test {
protected:
    TempDir root;
    rig::TestClock clock;
    rig::MemoryDisplay display;
    Script run;
    // What the fixture replaces, put back after.
    FrontEndCalls keptcalls{};
    int keptreporting = 0;

    void SetUp() override
    {
        keptcalls = frontendcalls();
        keptreporting = libreporterrors;
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        zoneinit(nullptr, 32);
        os::setinstalldir(root.dir("Install"));
        os::setcddir('E', root.dir("Disc"));
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        clock.start();
        script = &run;
        setmatchloopcalls(&scripted);
        // The front end's match sound, as a traced call.
        FrontEndCalls fe{};
        fe.restorematchsound = [] { notepending("restorematchsound", 0); };
        setfrontendcalls(fe);
        // The front end's next match seed: 12345.
        setfeseedsfortests(12345 - 100, 0);
        matchstate = MatchState{};
        matchstate.gametype = GAMETYPE_FRIENDLY;
        matchstate.halflength = 2;
        matchstate.pitchsize = 2;
        for (MatchTeamSetup& t : matchstate.teamsetup) {
            t.level = 1;
            t.startingplayers = 11;
            t.squadplayers = 16;
        }
        // Placeholder files for every slot the match names, the figures'
        // files by the era and kits of this match.
        buildmatchsetup();
        setmodelera();
        choosematchkits();
        for (int slot = 0; slot < FILESLOT_COUNT; slot++) {
            char path[64];
            if (getslotpath(slot, path, sizeof path)) {
                std::string p = path;
                std::replace(p.begin(), p.end(), '\\', '/');
                root.put("Install/" + p, "placeholder " + p);
            }
        }
        // The formation archive is read before the match starts: a real one.
        {
            const auto blocks = std::make_unique<FormationData>();
            std::vector<uint8_t> image;
            ASSERT_TRUE(buildformationarchive(*blocks, image));
            root.put("Install/common/gen4tbls.viv", std::string(image.begin(), image.end()));
        }
        // The player models, the motions and the animation table must load
        // for a match to start: the install tree's own.
        for (int slot : PLAYERDATA_SLOTS) {
            char path[64];
            ASSERT_TRUE(getslotpath(slot, path, sizeof path));
            const std::string real = installedfile(path);
            ASSERT_FALSE(real.empty()) << path << ": make data";
            std::string p = path;
            std::replace(p.begin(), p.end(), '\\', '/');
            std::filesystem::copy_file(real, root.path / ("Install/" + p),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        root.put("Install/ingame/misc/misc8.fsh", "placeholder");
        for (int row = 0; row < TURF_ROWS; row++) {
            std::string turf = turffile(row);
            turf.replace(turf.find(".fsh"), 4, ".PAK");
            root.put("Install/ingame/misc/" + turf, "placeholder");
        }
        for (int venue = 0; venue < VENUE_COUNT; venue++)
            for (char light : {'d', 'n'}) {
                std::string archive = getvenuerecord(venue).archive;
                archive[7] = light;
                root.put("Install/ingame/stadium/" + archive, "placeholder");
            }
        for (const char* ball : {"b08_90.fsh", "b08_30.fsh", "b08_10.fsh"})
            root.put(std::string("Install/ingame/misc/") + ball, "placeholder");
        traced.clear();
        pendingtrace = cardrig::trace;
    }
    void TearDown() override
    {
        pendingtrace = nullptr;
        setmatchloopcalls(nullptr);
        freereplayindex();
        resetreplaymarks();
        clock.stop();
        freeallslots();
        shutfiletable();
        os::setcddir('E', "");
        os::setinstalldir("");
        zonefree();
        display.close();
        setfrontendcalls(keptcalls);
        libreporterrors = keptreporting;
    }
    int count(const std::string& name) const
    {
        return int(std::count_if(traced.begin(), traced.end(),
                                 [&](const std::string& t) { return t.rfind(name + " ", 0) == 0; }));
    }
};

TEST_F(PlayMatch, AFriendlyPlaysItsTwoHalves)
{
    run.parts = {inplay(endpart(5, ENDFLAG_TIMEUP)), inplay(endpart(5, ENDFLAG_TIMEUP | ENDFLAG_OVER))};
    EXPECT_EQ(playmatch(), 0);
    EXPECT_EQ(run.part, 1);
    EXPECT_EQ(getmatchpartindex(), 2);
    EXPECT_EQ(getplaymatchseed(), 12345u);
    // The steps were recorded (the commentary and its introduction are
    // tested with the engine), and the recorder is closed at the end.
    EXPECT_GE(script->mostframes, 4u);
    EXPECT_EQ(rplgetframecount(), 0u);
    // Everything loaded is gone again.
    for (int slot = 0; slot < FILESLOT_COUNT; slot++)
        EXPECT_EQ(getfileslot(slot)->loaded, 0) << slot;
    EXPECT_EQ(camgetcount(), 0);
    EXPECT_EQ(matchcamera, nullptr);
    EXPECT_EQ(getloadedreplay(), nullptr);
}

TEST_F(PlayMatch, ARestartStartsAgainWithTheNextSeed)
{
    run.parts = {inplay(stopwith(4, restartmatch)), inplay(endpart(3, ENDFLAG_TIMEUP)),
                 endpart(3, ENDFLAG_TIMEUP | ENDFLAG_OVER)};
    EXPECT_EQ(playmatch(), 0);
    EXPECT_EQ(getplaymatchseed(), 12345u + 12);
    EXPECT_EQ(getmatchpartindex(), 2);
    EXPECT_EQ(script->resets, 1);   // the restart starts a new recording
    EXPECT_EQ(count("restorematchsound"), 1);
}

TEST_F(PlayMatch, ADemoPlaysOnePart)
{
    matchstate.gametype = GAMETYPE_DEMO;
    // The demo names its banner's file too.
    igloaddemoshapes();
    char path[64];
    ASSERT_TRUE(getslotpath(26, path, sizeof path));
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    root.put("Install/" + p, "placeholder " + p);
    run.parts = {endpart(4, ENDFLAG_TIMEUP), endpart(4, ENDFLAG_TIMEUP)};
    EXPECT_EQ(playmatch(), 0);
    EXPECT_EQ(run.part, 0);
    EXPECT_EQ(getmatchpartindex(), 1);
    EXPECT_EQ(count("applysidecursors"), 0);
}

TEST_F(PlayMatch, QuittingAnswersOne)
{
    run.parts = {stopwith(3, quitmatch)};
    EXPECT_EQ(playmatch(), 1);
    run.part = -1;
    run.frame = 0;
    run.parts = {stopwith(3, finishmatch)};
    EXPECT_EQ(playmatch(), 0);
}

TEST_F(PlayMatch, APartEndsAtItsEndEventWithNoMenuAndNoInput)
{
    // No script action but the end event: the in-match screens' stand-in
    // turns it into the leave flag and refuses every stop request.
    run.parts = {[](int frame) {
                     if (frame == 6) {
                         matchstate.endflags |= ENDFLAG_TIMEUP | ENDFLAG_OVER;
                         airaiseevent(MATCHEVENT_PARTEND);
                     }
                     igopenmenu(1);
                 }};
    EXPECT_EQ(playmatch(), 0);
    EXPECT_EQ(iggetmenustate(), 0);
    EXPECT_EQ(igpracticechosen, 1);
}

// A stretch of a match copied out as the save screen does, saved, listed and
// loaded as the front end does, plays once through the viewer in replay mode
// 3: the engine never steps, every replay step raises the end-of-step event,
// the camera's focus is the replayed ball, and the match ends after the
// last frame.
struct ReplayRun {
    std::vector<uint8_t> body;
    std::vector<uint8_t> setup;
    std::vector<ReplayFrame> shown;
    std::vector<std::array<int32_t, 3>> focus;
    int stepevents = 0;
    uint32_t eventclock = 0;
    bool clockmoved = false;
};
ReplayRun* replayrun;

void countreplaystep(int)
{
    replayrun->stepevents++;
    replayrun->shown.push_back(*rplgetshownframe());
    const CamMatchSnapshot* s = camgetsnapshot();
    replayrun->focus.push_back({s->rawfocus[0], s->rawfocus[1], s->rawfocus[2]});
}

TEST_F(PlayMatch, ASavedStretchOfAMatchPlaysOnceThroughTheViewer)
{
    ReplayRun r;
    replayrun = &r;
    run.parts = {inplay([](int frame) {
        // The ball is put somewhere new each frame.
        const PitchVector at = {frame * 7, frame % 5, -frame * 3};
        aiplaceball(&at, 0, 0);
        if (frame != 60)
            return;
        void* copy = rplcopyout(16, nullptr, 0);
        ASSERT_NE(copy, nullptr);
        const auto* b = static_cast<const uint8_t*>(copy);
        replayrun->body.assign(b, b + rplbodysize(copy));
        freememadr(copy);
        replayrun->setup.resize(MATCHRENDERSETUP_SIZE);
        storematchsetup(replayrun->setup.data());
        script->frame = 0;
        finishmatch();
    })};
    ASSERT_EQ(playmatch(), 0);
    // What was recorded since the ball went in play, up to 15 packed frames.
    const int32_t n = int32_t(readle32(r.body.data()));
    ASSERT_GE(n, 5);
    ASSERT_LE(n, 15);
    // Saved in slot 0 under a name, as the save screen leaves it.
    std::vector<uint8_t> file(REPLAYFILE_SIZE);
    ASSERT_EQ(rplbuildfile(file.data(), r.body.data(), int32_t(r.body.size()),
                           reinterpret_cast<const MatchRenderSetup*>(r.setup.data())), 1);
    root.put("Install/user/rply0000.dat", std::string(file.begin(), file.end()));
    std::string index(REPLAYINDEX_SIZE, '\0');
    index.replace(5, 11, "Last minute");
    root.put("Install/user/rplyindx.dat", index);
    readreplayindex();
    ASSERT_EQ(loadreplayslot(0), 1);
    setreplaymode(REPLAYMODE_SAVEDVIEW);

    run.part = -1;
    run.frame = 0;
    run.parts = {[](int frame) {
        if (frame == 1) {
            aiaddeventhandler(MATCHEVENT_UPDATEEND, countreplaystep);
            replayrun->eventclock = matchstate.eventclock;
        }
        replayrun->clockmoved = replayrun->clockmoved || matchstate.eventclock != replayrun->eventclock;
        if (frame > 200)
            quitmatch();   // never reached: the viewer ends the match
    }};
    EXPECT_EQ(playmatch(), 1);
    EXPECT_LT(run.frame, 40);
    EXPECT_FALSE(r.clockmoved);
    EXPECT_EQ(getreplaymode(), REPLAYMODE_LIVE);
    EXPECT_EQ(getloadedreplay(), nullptr);
    // Every frame after the first, in order, each followed by the camera.
    std::vector<ReplayFrame> frames(size_t(n) + 1);
    std::memcpy(&frames[size_t(n)], r.body.data() + 4, sizeof(ReplayFrame));
    std::vector<const uint8_t*> packed;
    for (const uint8_t* p = r.body.data() + REPLAY_BODYHEAD; packed.size() < size_t(n); p += readbe16(p))
        packed.push_back(p);
    for (int i = n - 1; i >= 0; i--) {
        frames[size_t(i)] = frames[size_t(i) + 1];
        rplapplydelta(&frames[size_t(i)], packed[size_t(i)], -1);
    }
    ASSERT_EQ(r.stepevents, n);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(std::memcmp(&r.shown[size_t(i)], &frames[size_t(i) + 1], sizeof(ReplayFrame)), 0) << i;
        const int16_t* ball = frames[size_t(i) + 1].ball;
        EXPECT_EQ(r.focus[size_t(i)], (std::array<int32_t, 3>{ball[0], ball[1], ball[2]})) << i;
    }
}

// A real friendly, refereed by the engine: what the camera shows around each
// kick-off and restart, seen once a frame, against the raised events.
struct CameraTrace {
    struct Event {
        int frame, id;
        int32_t kind;   // the restart the match last set up
    };
    std::vector<Event> events;
    std::vector<std::pair<int, int32_t>> modes;   // (frame, mode) at each change
    int frame = 0;

    // The modes shown after frame `from` up to frame `to`.
    std::vector<int32_t> shown(int from, int to) const
    {
        std::vector<int32_t> out;
        for (const auto& m : modes)
            if (m.first > from && m.first <= to)
                out.push_back(m.second);
        return out;
    }
    // The frame of the first of `ids` raised after frame `from` (the end of
    // the trace when none).
    int next(int from, std::initializer_list<int> ids) const
    {
        for (const Event& e : events)
            if (e.frame > from && std::find(ids.begin(), ids.end(), e.id) != ids.end())
                return e.frame;
        return frame;
    }
};
CameraTrace* cameratrace;

void traceevent(int id)
{
    cameratrace->events.push_back({cameratrace->frame, id, matchstate.restarttaken});
}

bool contains(const std::vector<int32_t>& modes, int32_t mode)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

TEST_F(PlayMatch, TheCameraFollowsEachKickOffAndRestart)
{
    CameraTrace t;
    cameratrace = &t;
    lastcameraview = 4;
    matchstate.halflength = 1;
    run.parts = {[](int) {
        CameraTrace& c = *cameratrace;
        if (c.frame++ == 0) {
            for (int id : {0, 20, 38})
                ASSERT_EQ(aiaddeventhandler(id, traceevent), 1) << id;
        }
        const int32_t mode = camgetmode(matchcamera);
        if (c.modes.empty() || c.modes.back().second != mode)
            c.modes.push_back({c.frame, mode});
        if (c.frame >= 60000)
            quitmatch();   // a safeguard: the match ends by itself long before
    }};
    EXPECT_EQ(playmatch(), 0);
    lastcameraview = 0;

    // The shot each restart set-up switches to, by the restart's kind.
    constexpr int32_t restartshot[] = {19, 15, 14, 12, 16, 22, 16};
    constexpr int32_t view = 4;
    int kickoffs = 0;
    ASSERT_FALSE(t.events.empty());
    for (const CameraTrace::Event& e : t.events) {
        SCOPED_TRACE(testing::Message() << "event " << e.id << " at frame " << e.frame << ", kind " << e.kind);
        switch (e.id) {
        case 20:
            // The set-up's shot shows before the ball is back in play.
            ASSERT_GE(e.kind, 0);
            ASSERT_LE(e.kind, 6);
            kickoffs += e.kind == 0;
            EXPECT_TRUE(contains(t.shown(e.frame, t.next(e.frame, {0}) + 2), restartshot[e.kind]));
            break;
        case 0:
            // Play resumed: back to the user's view before anything else stops it.
            EXPECT_TRUE(contains(t.shown(e.frame, t.next(e.frame, {20, 38})), view));
            break;
        case 38:
            // The end of a part: the panorama until the next part is set up
            // (the last part's end ends the match at once).
            if (t.next(e.frame, {20}) < t.frame) {
                EXPECT_TRUE(contains(t.shown(e.frame, t.next(e.frame, {20}) + 2), 26));
            }
            break;
        }
    }
    // Both halves kicked off, and the match ended by itself.
    EXPECT_GE(kickoffs, 2);
    EXPECT_EQ(t.events.back().id, 38);
    EXPECT_LT(t.frame, 60000);
    EXPECT_EQ(t.modes.front().second, view);
}

TEST_F(PlayMatch, MissingDataStopsTheMatchWithAMessage)
{
    std::filesystem::remove(root.path / "Install/ingame/stadium/adboard.big");
    messageshown.clear();
    os::setmessageboxhook(keepmessage);
    EXPECT_EQ(playmatch(), 0);
    EXPECT_EQ(messageshown, "match data missing: ingame\\stadium\\adboard.big");
    EXPECT_EQ(count("initpalettebuilder"), 0);
    EXPECT_EQ(count("aisetinputhook"), 0);
    for (int slot = 0; slot < FILESLOT_COUNT; slot++)
        EXPECT_EQ(getfileslot(slot)->loaded, 0) << slot;
}

// A formation archive without its blocks stops the match before it starts,
// naming the archive; nothing stays loaded.
TEST_F(PlayMatch, AFormationArchiveWithoutItsBlocksStopsTheMatch)
{
    root.put("Install/common/gen4tbls.viv", "placeholder");
    messageshown.clear();
    os::setmessageboxhook(keepmessage);
    EXPECT_EQ(playmatch(), 0);
    EXPECT_EQ(messageshown, "common\\gen4tbls.viv lacks the formation block G98KO.FMT");
    EXPECT_EQ(count("aisetinputhook"), 0);
    for (int slot = 0; slot < FILESLOT_COUNT; slot++)
        EXPECT_EQ(getfileslot(slot)->loaded, 0) << slot;
}

// Damaged player models, motions or animation table stop the match before it
// starts, naming the file, as a missing file does: a match of figures not
// drawn, frozen in one pose or sliding in their bind pose is no match.
TEST_F(PlayMatch, DamagedModelsOrMotionsStopTheMatchNamingTheFile)
{
    struct Case {
        int slot;
        const char* message;
    } cases[] = {
        {7, "match data damaged: "},
        {21, "match data damaged: the animation table common\\aiseqs.tbi or its motions common\\anim.mo"},
        {22, "match data damaged: the animation table common\\aiseqs.tbi or its motions common\\anim.mo"},
    };
    for (const Case& k : cases) {
        char path[64];
        ASSERT_TRUE(getslotpath(k.slot, path, sizeof path));
        SCOPED_TRACE(path);
        std::string p = path;
        std::replace(p.begin(), p.end(), '\\', '/');
        const std::string kept = readhostfile((root.path / ("Install/" + p)).string());
        std::string damaged = kept;
        for (size_t i = 8; i < damaged.size(); i += 3)
            damaged[i] = char(damaged[i] * 7 + 1);
        root.put("Install/" + p, damaged.substr(0, damaged.size() / 2));
        messageshown.clear();
        os::setmessageboxhook(keepmessage);
        EXPECT_EQ(playmatch(), 0);
        os::setmessageboxhook(nullptr);
        EXPECT_EQ(messageshown.rfind(k.message, 0), 0u) << messageshown;
        if (k.slot == 7) {
            EXPECT_EQ(messageshown, std::string(k.message) + path);
        }
        EXPECT_EQ(matchstartrefused(), 1);
        EXPECT_EQ(count("aisetinputhook"), 0);
        for (int slot = 0; slot < FILESLOT_COUNT; slot++)
            EXPECT_EQ(getfileslot(slot)->loaded, 0) << slot;
        root.put("Install/" + p, kept);
    }
    // With every file whole again the match starts.
    run.parts = {inplay(endpart(5, ENDFLAG_TIMEUP | ENDFLAG_OVER))};
    EXPECT_EQ(playmatch(), 0);
    EXPECT_EQ(matchstartrefused(), 0);
    EXPECT_EQ(run.part, 0);
}

TEST(SkipToShootout, TheNextPartIsTheShootout)
{
    EXPECT_EQ(skiptoshootout(), 4);
    EXPECT_EQ(getmatchpartindex(), 4);
}

class SelectCameraView : public MemoryTest {};

TEST_F(SelectCameraView, ForceQueuesElseRequests)
{
    // During a set-up only the forced change reaches the queue; the request
    // is refused by the view gate.
    matchstate.restartkind = 3;
    camreadmatch();
    matchcamera = camcreate(0, 0);
    ASSERT_NE(matchcamera, nullptr);
    selectcameraview(3, 1);
    selectcameraview(5, 0);
    EXPECT_EQ(camgetview(matchcamera), 5);
    ASSERT_EQ(matchcamera->queuecount, 1);
    EXPECT_EQ(matchcamera->queuemodes[0], 3);
    EXPECT_EQ(lastcameraview, 5);
    camdestroy(matchcamera);
    matchcamera = nullptr;
    matchstate.restartkind = 0;
    lastcameraview = 0;
}

}  // namespace
