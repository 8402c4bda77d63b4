#include "runner/linkpeer.h"
#include "runner/toolargs.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lib/core/bytes.h"
#include "lib/core/timer.h"
#include "lib/net/connection.h"
#include "lib/net/modem.h"
#include "lib/window/input.h"
#include "link/net/lobby.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "link/fixedcursors.h"
#include "link/linkstate.h"
#include "link/serial/modemconfig.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "os/clock.h"
#include "os/input.h"
#include "os/serial.h"
#include "os/window.h"
#include "shell/controllers.h"

namespace {

constexpr int COMINDEX = 0;                    // the COM port the cable is on
constexpr WindowHandle KEYWINDOW = 0x6B65;     // the window the pressed keys are for
constexpr int KEYBOARDDEVICE = 0;              // detected first
const uint8_t keys[] = {72, 80, 77, 75, 72, 80, 77, 75, 30, 31, 32};   // directions, then three buttons

uint64_t splitmix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// What one run of the peer keeps; the match loop's calls are plain functions.
struct Peer {
    const LinkPeerOptions* options = nullptr;
    DisplayRecord keyboard;
    uint64_t random = 0;
    int held = -1;             // the key down, -1 none
    uint32_t nextkey = 0;      // tick of the next press or release
    std::atomic<uint32_t> steps{0};
    int failure = LINKPEER_DONE;
    uint32_t failedat = 0;
    std::string openfailure;
};
Peer P;

// The first failure is the one told; the loop is left at its next frame.
void fail(int status);

void key(int scan, bool down)
{
    intptr_t result = 0;
    const intptr_t param = os::keyparam(scan, false, 1, !down, !down);
    if (down)
        lib_keydown(&P.keyboard, KEYWINDOW, os::MSG_KEYDOWN, 0, param, &result);
    else
        lib_keyup(&P.keyboard, KEYWINDOW, os::MSG_KEYUP, 0, param, &result);
}

// A player at the keyboard: a key held for a while, let go, the next one.
void presskeys()
{
    const uint32_t now = timerticks.load();
    if (int32_t(now - P.nextkey) < 0)
        return;
    if (P.held >= 0) {
        key(P.held, false);
        P.held = -1;
        P.nextkey = now + uint32_t(splitmix(P.random) % 20);
        return;
    }
    P.held = keys[splitmix(P.random) % sizeof keys];
    key(P.held, true);
    P.nextkey = now + 5 + uint32_t(splitmix(P.random) % 40);
}

// The frame of a headless linked machine: the link's state looked at, the
// keys pressed, and the rest of the tick waited for.
void peerframe()
{
    const uint32_t status = getnetstatus();
    if (status & NETSTATUS_OUTOFSTEP)
        fail(LINKPEER_OUTOFSTEP);
    else if ((status & (NETSTATUS_LOST | NETSTATUS_ABORT | NETSTATUS_USERABORT)) || !getnetsession())
        fail(LINKPEER_LINKFAILED);
    if (P.failure != LINKPEER_DONE) {
        quitmatch();
        return;
    }
    presskeys();
    sleeptick();
}
const MatchFrameCalls framecalls = matchsimframecalls(peerframe);

// The match's link check ends a troubled link at once, and with it the
// status: the peer reads it first, so that it tells what ended the link.
void peerchecknetlink(int where)
{
    const uint32_t status = getnetstatus();
    if (status & NETSTATUS_OUTOFSTEP)
        fail(LINKPEER_OUTOFSTEP);
    else if (status)
        fail(LINKPEER_LINKFAILED);
    defaultmatchloopcalls().checknetlink(where);
}
MatchLoopCalls peerloopcalls()
{
    MatchLoopCalls calls = defaultmatchloopcalls();
    calls.checknetlink = peerchecknetlink;
    return calls;
}

// Both machines meet before each part, as a match on screen does.
void partstart(void*)
{
    if (P.failure == LINKPEER_DONE && !syncnetmachines())
        fail(LINKPEER_LINKFAILED);
}

void onstep(void*)
{
    const uint32_t step = P.steps.fetch_add(1) + 1;
    if (P.options->phaseat >= 0 && step == uint64_t(P.options->phaseat)) {
        // As a pause and its end: to the menus' phase and back.
        changelinkphase(0);
        changelinkphase(1);
    }
}

bool firstframe()
{
    sendlinkcontrols();
    while (!receivelinkcontrols()) {
        if (getnetstatus() || !getnetsession())
            return false;
        sleeptick();
    }
    return true;
}

std::string refusalkinds()
{
    static const char* const names[REFUSE_KINDS] = {"delivery", "kind", "phase", "role", "join", "message", "nomessage"};
    std::string text;
    for (int k = 0; k < REFUSE_KINDS; k++) {
        if (const uint32_t n = getnetrefusals(k))
            text += std::string(text.empty() ? "" : " ") + names[k] + " " + std::to_string(n);
    }
    return text;
}

// What the peer has done so far, on stderr, timed on the clock.
template <class... Args>
void note(const char* format, Args... args)
{
    if (!P.options->log)
        return;
    std::fprintf(P.options->log, "linkpeer: %u ", os::milliseconds());
    std::fprintf(P.options->log, format, args...);
    std::fprintf(P.options->log, "\n");
    std::fflush(P.options->log);
}

void fail(int status)
{
    if (P.failure != LINKPEER_DONE)
        return;
    P.failure = status;
    P.failedat = P.steps.load();
    note("ended at step %u: link status %#x, %s", P.failedat, getnetstatus(),
         getnetsession() ? "a session" : "no session");
}

// The link's end: refusals counted, the link closed, the layer freed.
int finish(LinkPeerResult* result, int status, const std::string& line)
{
    result->line = line;
    result->refusals = countnetrefusals();
    result->refusalkinds = refusalkinds();
    if (P.held >= 0)
        key(P.held, false);
    disconnectnet();
    freenetlinks();
    freecontrollers();
    shuttimer();
    os::clearserialdevice(COMINDEX);
    return status;
}

// The bounds on finding, joining and dialling keep their real length.
using PeerClock = std::chrono::steady_clock;
constexpr std::chrono::seconds PEEROPENBOUND{30};
std::atomic<int64_t> peermodemdeadline{0};

// The modem waits see Esc once the bound has passed.
int peermodemesc(int scan)
{
    return scan == 1 && PeerClock::now().time_since_epoch().count() >= peermodemdeadline.load() ? 1 : 0;
}

bool peerfailed(const std::string& why)
{
    P.openfailure = why;
    return false;
}

std::atomic<int64_t> peeropendeadline{0};

// The network's waits stop once the bound on opening has passed.
uint32_t peeropenidle()
{
    return PeerClock::now().time_since_epoch().count() >= peeropendeadline.load() ? 1 : 0;
}

// The host announces its game and waits for its players; the others find
// it, take a name no player has, and join. Then all meet, as the front end
// does before it sends anything: a player's link takes what comes only once
// its own side is open, and the host's side may open first.
bool meetpeers()
{
    setnetidlefunc(peeropenidle);
    const int met = syncnetmachines();
    setnetidlefunc(checknetabortkeys);
    return met == 1 || peerfailed("the players did not meet");
}

bool openpeernet(const LinkPeerOptions& options)
{
    setlinktype(LINKTYPE_NETWORK);
    const PeerClock::time_point deadline = PeerClock::now() + PEEROPENBOUND;
    peeropendeadline = (deadline + PEEROPENBOUND).time_since_epoch().count();
    setnethost(options.host);
    if (options.host) {
        setnetplayername("Host");
        if (!opennetlink() || createnetgame() != 1)
            return peerfailed("no network game");
        while (netqueuelength(MACHINE_OPEN) < uint32_t(options.players - 1)) {
            if (PeerClock::now() > deadline)
                return peerfailed("the players did not come");
            opennetconnections();
            sleeptick();
        }
        return (startnetgame() == 1 || peerfailed("the game did not start")) && meetpeers();
    }
    if (!opennetlink())
        return peerfailed("no network service");
    while (PeerClock::now() < deadline) {
        char names[NETGAMES][32];
        uint32_t values[NETGAMES];
        if (listnetgames(names, values) > 0) {
            char name[52] = "Guest";
            makeuniquenetname(0, name);
            setnetplayername(name);
            if (joinnetgame(0))
                return meetpeers();
        }
        sleeptick();
    }
    return peerfailed("no game to join");
}

bool openpeerlink(const LinkPeerOptions& options)
{
    P.openfailure.clear();
    if (options.link == LINKPEER_NET)
        return openpeernet(options);
    setnetplayername(options.host ? "Host" : "Guest");
    if (options.link == LINKPEER_MODEM) {
        setlinktype(LINKTYPE_MODEM);
        setmodemsetting(5, reinterpret_cast<intptr_t>(options.host ? options.number.c_str() : ""));
        peermodemdeadline = (PeerClock::now() + PEEROPENBOUND).time_since_epoch().count();
        setmodemkeycheck(peermodemesc);
    } else {
        setlinktype(LINKTYPE_CABLE);
    }
    if (!(options.host ? hostnetlink() : joinnetlink()))
        return peerfailed("no link on " + options.com);
    return true;
}

}  // namespace

bool parselinkpeerargs(int argc, char** argv, LinkPeerOptions* options, std::string* tracepath, std::string* error)
{
    LinkPeerOptions o = *options;
    bool seeded = false, half = false, players = false;
    auto role = [&](int link, int host) {
        if (o.host >= 0) {
            *error = "one of --host, --join, --modem and --net";
            return false;
        }
        o.link = link;
        o.host = host;
        return true;
    };
    for (int i = 1; i < argc; i++) {
        const std::string name = argv[i];
        if (name == "--host" || name == "--join") {
            if (!role(LINKPEER_CABLE, name == "--host"))
                return false;
            continue;
        }
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (!value) {
            *error = name + " needs a value";
            return false;
        }
        const std::string word = value;
        uint64_t n = 0;
        if (name == "--net" && (word == "host" || word == "join")) {
            if (!role(LINKPEER_NET, word == "host"))
                return false;
        } else if (name == "--modem" && word == "answer") {
            if (!role(LINKPEER_MODEM, 0))
                return false;
        } else if (name == "--modem" && word == "dial") {
            const char* number = i + 1 < argc ? argv[++i] : nullptr;
            if (!number || !*number || std::strspn(number, "0123456789") != std::strlen(number) ||
                std::strlen(number) > 40) {
                *error = "--modem dial needs a number of 1..40 digits";
                return false;
            }
            if (!role(LINKPEER_MODEM, 1))
                return false;
            o.number = number;
        } else if (name == "--com") {
            o.com = value;
        } else if (name == "--players" && readwholearg(value, 0, LINKMACHINES, &n) && n >= 2) {
            o.players = int(n);
            players = true;
        } else if (name == "--seed" && readwholearg(value, 0, UINT32_MAX, &n)) {
            o.seed = uint32_t(n);
            seeded = true;
        } else if (name == "--half" && readwholearg(value, 0, 90, &n) && n >= 1) {
            o.halflength = uint32_t(n);
            half = true;
        } else if (name == "--phase-at" && readwholearg(value, 0, UINT32_MAX, &n) && n >= 1) {
            o.phaseat = int64_t(n);
        } else if (name == "--trace") {
            *tracepath = value;
        } else if (name == "--game") {
            o.installdir = value;
        } else {
            *error = name == "--seed" || name == "--half" || name == "--phase-at" || name == "--players" ||
                             name == "--net" || name == "--modem"
                         ? "bad value for " + name + ": " + value
                         : "unknown option " + name;
            return false;
        }
    }
    if (o.host < 0)
        *error = "--host, --join, --modem or --net is needed";
    else if (o.link != LINKPEER_NET && o.com.empty())
        *error = "--com PATH is needed";
    else if (o.link == LINKPEER_NET && !o.com.empty())
        *error = "the network needs no --com";
    else if (o.host == 1 && !seeded)
        *error = "the host needs --seed N";
    else if (o.host == 0 && seeded)
        *error = "the joining machine takes the host's seed: no --seed";
    else if (players && !(o.link == LINKPEER_NET && o.host == 1))
        *error = "--players goes with --net host";
    else if (o.link == LINKPEER_NET && o.host == 1 && !players)
        *error = "--net host needs --players N";
    else if (!half)
        *error = "--half M is needed";
    if (!error->empty())
        return false;
    *options = o;
    return true;
}

int runlinkpeer(const LinkPeerOptions& options, LinkPeerResult* result)
{
    P.options = &options;
    P.held = -1;
    P.steps = 0;
    P.failure = LINKPEER_DONE;
    P.failedat = 0;
    P.keyboard.window.store(KEYWINDOW);
    std::error_code ignored;
    if (options.link != LINKPEER_NET && !std::filesystem::exists(options.com, ignored)) {
        result->line = "link failed: no device " + options.com;
        return LINKPEER_LINKFAILED;
    }

    inittimer(100);
    initcontrollers();
    // With no modem entry chosen, a cable's or modem's line settings name
    // COM port 0; its carrier is on, so that a lost line shows as silence.
    static_assert(COMINDEX == 0);
    if (options.link != LINKPEER_NET)
        os::setserialdevice(COMINDEX, options.com, 1);
    initnetlinks();
    // The dead-link time-out, the modem's time to answer and its guard time
    // around "+++" keep their real length at a time scale: they judge whether
    // the other machine and the line still answer, not the game, and a busy
    // machine may hold a peer back for longer than a scaled one.
    packetlayer_timeout = PACKETLAYER_LINKTIMEOUT * os::timescale();
    modemanswerscale = uint32_t(os::timescale());
    modemguardscale = uint32_t(os::timescale());
    if (!openpeerlink(options))
        return finish(result, LINKPEER_LINKFAILED, "link failed: " + P.openfailure);
    note("linked as machine %d", getlocalmachine());
    // The host's seed and the number of machines, as the front end's sync
    // sends its choices; a network game's players wait for them before they
    // play, so that none starts before the host has started the game.
    uint8_t info[8];
    writele32(info, options.seed);
    writele32(info + 4, uint32_t(options.link == LINKPEER_NET ? options.players : 2));
    uint32_t length = 0;
    if (options.host ? !sendnetinfo(1, info, 8) : !waitnetinfo(1, info, sizeof info, &length) || length != 8)
        return finish(result, LINKPEER_LINKFAILED, "link failed: the seed did not come");
    const int machines = int(readle32(info + 4));
    if (machines < 2 || machines > LINKMACHINES)
        return finish(result, LINKPEER_LINKFAILED, "link failed: the host's machine count is no count");
    startlinkplay();
    exchangeplayernames();
    for (int m = 0; m < machines; m++) {
        LinkPlayerName name{};
        getlinkplayername(m, &name);
        note("machine %d is %s", m, name.name);
    }
    // One frame of the menus' phase, as the front end takes them before a
    // match: link play sees both machines arrive, and the side cursors
    // chosen after that stay.
    if (!firstframe())
        return finish(result, LINKPEER_LINKFAILED, "link failed: no frame came");
    const uint32_t matchseed = readle32(info);
    const int local = getlocalmachine();
    P.random = uint64_t(matchseed) * 8 + uint64_t(local);
    P.nextkey = timerticks.load();

    // The keyboard on slot 0; the host's takes the left side, the next
    // machine's the right, and the others by turns again: three machines
    // play two against one.
    assigncontroller(local, KEYBOARDDEVICE, 0);
    for (int m = 0; m < machines; m++)
        setfixedcursor(m, m, 0, 1 + m % 2);

    MatchSimOptions o;
    o.seed = matchseed;
    o.gametype = GAMETYPE_FRIENDLY;
    o.halflength = options.halflength;
    o.installdir = options.installdir;
    o.makekit = options.makekit;
    o.trace = options.trace;
    for (int m = 0; m < machines; m++)
        o.controllers.push_back({m, m % 2, 0, 0});
    o.throughloop = 1;
    static const MatchLoopCalls loopcalls = peerloopcalls();
    o.loopcalls = &loopcalls;
    o.framecalls = &framecalls;
    o.partstart = partstart;
    o.watchstep = onstep;
    o.input = getlinkinput;
    MatchSimResult r;
    MatchSimRun* run = beginmatchsim(o, &r);
    if (!run)
        return finish(result, LINKPEER_BADINPUT, r.message);
    note("kick-off, seed %u", matchseed);
    startmatchtimer();
    while (P.failure == LINKPEER_DONE && stepmatchsim(run)) {
    }
    stopmatchtimer();
    endmatchsim(run);
    for (int m = 0; m < machines; m++)
        setfixedcursor(m, 0, 0, 0);
    // After the whistle both machines meet once more before they tell.
    if (P.failure == LINKPEER_DONE && !syncnetmachines())
        fail((getnetstatus() & NETSTATUS_OUTOFSTEP) ? LINKPEER_OUTOFSTEP : LINKPEER_LINKFAILED);
    switch (P.failure) {
    case LINKPEER_OUTOFSTEP:
        return finish(result, P.failure, "out of step at step " + std::to_string(P.failedat));
    case LINKPEER_LINKFAILED:
        return finish(result, P.failure, "link lost at step " + std::to_string(P.failedat));
    default:
        break;
    }
    if (r.status != MATCHSIM_DONE)
        return finish(result, LINKPEER_BADINPUT, r.message);
    return finish(result, LINKPEER_DONE, matchsimlastline(r));
}
