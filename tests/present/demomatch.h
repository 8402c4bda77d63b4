// The demo match on an install tree's data set, played in-process through
// the match loop in software: what the demo frame tests and the frame
// benchmark share. The caller has the library, the memory arena, the
// display and a manual clock up; the database and the install tree are
// opened here. While the kick-off is pending a callback runs once a
// displayed frame (with the scene open, after the frame was drawn); once
// the kick-off is taken the part ends. A whole run instead plays every
// part to its own end, several steps a frame, with a callback each frame.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/database.h"
#include "fe/engine/screens.h"
#include "fe/launch.h"
#include "fe/screens/fesync.h"
#include "lib/io/files.h"
#include "match/eventbus.h"
#include "match/igstops.h"
#include "match/matchloop.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "present/fileslots.h"
#include "present/playmatch.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "streamrest.h"

namespace demomatch {

struct Run {
    uint32_t now = 1000;
    int frames = 0;
    bool kickoffseen = false;
    void (*atkickoff)(void* data) = nullptr;
    void* data = nullptr;
    // A whole run: the parts end by themselves; `eachframe` runs once a
    // displayed frame, and past `framebound` frames the match is quit (a
    // match that never ends fails its test instead of hanging it).
    bool whole = false;
    int ticksperframe = 4;
    int framebound = 3000;
    bool boundreached = false;
    void (*eachframe)(void* data) = nullptr;
    // A whole run answers the stops the match opens by itself (the period
    // ends' statistics, then the pause menu) with Escape, as a player would;
    // false leaves them to `eachframe`.
    bool answerstops = true;
    // The one frame of the kick-off wait `atkickoff` runs on (-1: each
    // frame of the wait), and the last frame the wait lasted.
    int onlyframe = -1;
    int lastkickoff = -1;
};
inline Run*& current()
{
    static Run* run = nullptr;
    return run;
}

inline void* nosession() { return nullptr; }
inline int nobacklog() { return 0; }
inline void nosend() {}
inline int received() { return 1; }
inline uint32_t linkticks() { return current()->now; }
inline int replaymode() { return 0; }
inline uint32_t ticks() { return current()->now += 3; }
inline int nocontrol() { return 0; }

// Once a displayed frame: a step falls due; a frame bound ends a match that
// never reaches its kick-off.
inline void everyframe(int)
{
    Run& r = *current();
    for (int i = 0; i < r.ticksperframe; i++)
        matchtimertick();
    r.frames++;
    if (r.whole) {
        if (r.frames > r.framebound) {
            r.boundreached = true;
            quitmatch();
            return;
        }
        if (r.answerstops && iggetmenustate() >= IGMENU_HELD && gettopscreen()) {
            uint8_t escape[4] = {1, 0, 0, 0};
            sendfemessage(gettopscreen(), 101, escape);
        }
        if (r.eachframe)
            r.eachframe(r.data);
        return;
    }
    if (matchstate.endflags & ENDFLAG_KICKOFF) {
        r.kickoffseen = true;
        r.lastkickoff = r.frames;
        if (r.atkickoff && (r.onlyframe < 0 || r.onlyframe == r.frames))
            r.atkickoff(r.data);
    } else if (r.kickoffseen || r.frames > r.framebound) {
        matchstate.endflags |= ENDFLAG_TIMEUP | ENDFLAG_OVER;
        airaiseevent(MATCHEVENT_PARTEND);
    }
}

inline const MatchLoopCalls& loopcalls()
{
    static const MatchLoopCalls calls = {nosession, nobacklog, nosend, received, linkticks,
                                         everyframe, replaymode, ticks, nocontrol,
                                         getlocallinkselection, getlinkselectioncode, takemenuowner,
                                         syncnetmachines, setnetframestamp};
    return calls;
}

inline std::vector<uint8_t> readall(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<std::vector<uint8_t>>(in);
}

// The install tree and its database, open while the object lives.
class Tree {
public:
    // False when the tree holds no data set.
    bool open(const std::string& dir)
    {
        const std::string common = dir + "/common/";
        fcdb = readall(common + "fcdb.dbi");
        lang = readall(common + "fcdb_eng.dbi");
        peng = readall(common + "fcdbpeng.dbi");
        if (fcdb.empty() || lang.empty() || peng.empty())
            return false;
        os::setinstalldir(dir);
        if (initfiles() != 1)
            return false;
        opened = true;
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        setmatchloopcalls(&loopcalls());
        aisetservices(&nullmatchservices);
        return dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) && dbcreatestats(0) &&
               dbattach(fcdb.data(), uint32_t(fcdb.size()), lang.data(), uint32_t(lang.size()), peng.data(),
                        uint32_t(peng.size()), 0);
    }
    void close()
    {
        if (!opened)
            return;
        aisetservices(nullptr);
        setmatchloopcalls(nullptr);
        dbclosefiles();
        dbfreestats();
        dbfreepools();
        freeallslots();
        shutfiletable();
        os::setinstalldir("");
        opened = false;
    }
    ~Tree() { close(); }

private:
    std::vector<uint8_t> fcdb, lang, peng;
    bool opened = false;
};

// Plays the demo match of two database teams up to its kick-off (or a
// match of another kind, and a whole run, as `run` says); the match's own
// answer, or -1 when a team is not in the database.
inline int play(Run& run, int team0, int team1, int32_t gametype = GAMETYPE_DEMO, int32_t halflength = 1)
{
    if (!fillmatchsetup(gametype, halflength, team0, team1))
        return -1;
    current() = &run;
    const int result = playmatch();
    current() = nullptr;
    return result;
}

// The demo of two teams up to its kick-off, with `run.atkickoff` called on
// the last frame of the kick-off wait alone: a first play only learns which
// frame that is, a second from the front end's same seeds calls it there
// (drawing on every frame of the wait for one frame's pictures costs
// minutes). The second play's answer; `alike` false when its wait ended on
// another frame than the first's (the demo did not play alike).
inline int playtolastkickoff(Run& run, int team0, int team1, bool* alike)
{
    uint32_t matchseed = 0, generatorseed = 0;
    getfeseeds(&matchseed, &generatorseed);
    Run first = run;
    first.atkickoff = nullptr;
    first.onlyframe = -1;
    const int learnt = play(first, team0, team1);
    *alike = false;
    if (learnt != 0 || first.lastkickoff < 0)
        return learnt;
    setfeseedsfortests(matchseed, generatorseed);
    run.onlyframe = first.lastkickoff;
    const int result = play(run, team0, team1);
    *alike = result == learnt && run.lastkickoff == first.lastkickoff;
    return result;
}

}  // namespace demomatch
