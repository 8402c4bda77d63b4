#include "runner/matchsim.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "db/competition.h"
#include "db/database.h"
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/eventholds.h"
#include "lib/core/memory.h"
#include "match/matchloop.h"
#include "match/matchservices.h"
#include "match/animation.h"
#include "match/animblock.h"
#include "match/matchstate.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/actions.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/formation.h"
#include "match/igstops.h"
#include "match/practice.h"
#include "match/restarts.h"
#include "match/scenes.h"
#include "match/venuepoints.h"
#include "db/demoteams.h"
#include "shell/gamerandom.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t STEPDT = 0x20000;         // one step at 30 steps a second
constexpr int32_t SIDE_LANGUAGE = 1;        // the database's names in English
constexpr int32_t PRACTICE_PLAYERS = 5;     // four outfield players and a keeper
constexpr uint32_t SETUP_VALUE = 32;        // the set-up's fourth value to the engine

}  // namespace

// What one run watches; the step observer and the event callback are plain
// functions, so the run's state lives here. (Named outside the unnamed
// namespace: the run, whose type is public, holds one.)
struct MatchSimWatch {
    bool active = false;
    const MatchSimOptions* options = nullptr;
    MatchSimResult* result = nullptr;
    uint64_t hash = MATCHSIM_HASHBASIS;
    // The last step's words not yet in the hash: folded a slice at a time
    // between the figures' updates of the next step (see foldslice).
    uint32_t foldwords[MATCHSIM_STEPWORDS] = {};
    uint32_t foldnext = 0, foldcount = 0;
    uint32_t steps = 0;
    uint32_t partsteps = 0;
    uint32_t budget = 0;
    bool quitasked = false;
    MatchSimPart part;
    MatchTeamRecord startrecords[2];
    uint32_t startsubs[2] = {};
    int32_t lastrestart = 0;
    uint32_t stoprun = 0, looserun = 0;
    bool opening = true;
    uint32_t attempts = 0;
    bool attemptplayed = false;
    // The play counters' memory between steps.
    uint32_t lastchallengers = 0;                    // who was in a challenge, bit t * TEAMPLAYERS + i
    uint32_t challengewindow[2][TEAMPLAYERS] = {};   // steps a challenge may still win the ball
    bool windowopen = false;                         // any of those above 0
    const PlayerContext* lastholder = nullptr;
    bool holding = false;                            // somebody held the ball at the last step
    const PlayerContext* passer = nullptr;           // a kick on its way to a team-mate
    const PlayerContext* passcut = nullptr;          // the opponents' last toucher when it left
    int lastteam = -1;                               // the team of the last holder
    uint32_t lastfouls[2] = {};
    uint64_t possessionticks[2] = {};
    const PlayerContext* cornertaker = nullptr;      // a corner in flight, untouched
    int cornerteam = -1;
    uint32_t cornerstep = 0;
    uint32_t lastscore[2] = {};
    int32_t scenerequest = -1;                       // a scene asked for, not started yet
    uint32_t scenewait = 0;                          // steps since it was asked for
};

namespace {
MatchSimWatch W;

bool readhostfile(const std::string& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int fail(MatchSimResult* r, int status, const std::string& message)
{
    r->status = status;
    r->message = message;
    return status;
}

uint32_t subsmade(int team)
{
    uint32_t n = 0;
    for (const PlayerMatchRecord& p : matchstate.teamrecords[team].players)
        n += (p.recflags & REC_SUBSTITUTED) ? 1 : 0;
    return n;
}

}  // namespace

// The hash words of one step, in their fixed order.
int matchsimstepwords(uint32_t* words)
{
    const MatchState& m = matchstate;
    uint32_t* w = words;
    *w++ = getmatchrandomword();
    *w++ = uint32_t(aiball.position.x);
    *w++ = uint32_t(aiball.position.y);
    *w++ = uint32_t(aiball.position.z);
    for (int t = 0; t < 2; t++) {
#pragma GCC unroll 11
        for (int i = 0; i < TEAMPLAYERS; i++) {
            const PlayerContext* p = m.teams[t].players[i];
            *w++ = p ? uint32_t(p->mover.x16) : 0;
            *w++ = p ? uint32_t(p->mover.z16) : 0;
            *w++ = p ? uint32_t(p->state) : 0;
            *w++ = p ? uint32_t(p->mover.facing) : 0;
        }
    }
    *w++ = uint32_t(m.restartkind);
    *w++ = m.score[0];
    *w++ = m.score[1];
    *w++ = m.endflags;
    return int(w - words);
}

uint64_t matchsimstepfold(uint64_t h)
{
    uint32_t words[MATCHSIM_STEPWORDS];
    const int n = matchsimstepwords(words);
    return matchsimfoldwords(h, words, uint32_t(n));
}

namespace {

constexpr int32_t CHALLENGE_FIRST = 256, CHALLENGE_LAST = 260;
// A challenge that knocks the ball loose wins it when his side has it within
// this many steps of the challenge's end.
constexpr uint32_t CHALLENGE_GRACE = 45;
constexpr uint32_t CORNER_GOALSTEPS = 90;   // 3 s
constexpr uint32_t SCENE_STARTSTEPS = 30;   // 1 s

int teamofplayer(const PlayerContext* p)
{
    return p && p->team ? (p->team->teamindex == 1 ? 1 : 0) : -1;
}

bool inchallenge(uint32_t state)
{
    return state - uint32_t(CHALLENGE_FIRST) <= uint32_t(CHALLENGE_LAST - CHALLENGE_FIRST);
}

// The state word of player k (team k / TEAMPLAYERS) among the step's words:
// after the random word and the ball's three, each player's x, z, state and
// facing. A missing player's is 0, in no challenge.
uint32_t stateword(const uint32_t* words, int k)
{
    return words[4 + 4 * k + 2];
}

// The counters a watcher of the play keeps a step at a time: challenges and
// the tackles that won the ball, passes taken by a team-mate, possession,
// and what became of each corner. The players' states come from the step's
// words, written just before.
void countplay()
{
    const MatchState& m = matchstate;
    MatchSimPart& part = W.part;
    const bool inplay = m.restartkind == RESTART_INPLAY;
    const PlayerContext* holder = aiball.holder;
    const int holderteam = teamofplayer(holder);

    // A new holder of the other side than the last one: the ball changed hands.
    const bool turnover = holderteam >= 0 && W.lastteam >= 0 && holderteam != W.lastteam;
    // Nobody in a challenge at this step or the last, and no window open:
    // the challenge counters have nothing to count (most steps of a match).
    bool any = false;
    for (int k = 0; k < 2 * TEAMPLAYERS; k++)
        any |= inchallenge(stateword(W.foldwords, k));
    const uint32_t last = W.lastchallengers;
    bool changed = any || last != 0 || W.windowopen;
    uint32_t now = 0;
    for (int t = 0; t < 2 && changed; t++) {
        bool won = false;
        for (int i = 0; i < TEAMPLAYERS; i++) {
            const uint32_t bit = 1u << (t * TEAMPLAYERS + i);
            uint32_t& window = W.challengewindow[t][i];
            if (inchallenge(stateword(W.foldwords, t * TEAMPLAYERS + i))) {
                now |= bit;
                if (!(last & bit) && W.lastteam == 1 - t && inplay)
                    part.challenges[t]++, window = CHALLENGE_GRACE;
                else if (window)
                    window = CHALLENGE_GRACE;
            } else if (window) {
                window--;
            }
            if (turnover && holderteam == t && window && !won && inplay)
                won = true;
        }
        if (won) {
            part.tackles[t]++;
            for (uint32_t& w : W.challengewindow[t])
                w = 0;
        }
    }
    W.lastchallengers = now;
    // A foul given ends every challenge's chance of winning the ball.
    for (int t = 0; t < 2; t++)
        if (m.teamrecords[t].fouls != W.lastfouls[t]) {
            W.lastfouls[t] = m.teamrecords[t].fouls;
            for (uint32_t& w : W.challengewindow[t])
                w = 0;
            changed = true;
        }
    if (changed) {
        W.windowopen = false;
        for (const auto& team : W.challengewindow)
            for (uint32_t w : team)
                W.windowopen = W.windowopen || w != 0;
    }
    // A pass: the holder let the ball go with a kick of his own, and a
    // team-mate had it next with no opponent touching it on the way.
    if (!holder && W.lastholder && W.holding) {
        const int t = teamofplayer(W.lastholder);
        W.passer = aiball.owner == W.lastholder && t >= 0 ? W.lastholder : nullptr;
        if (W.passer)
            W.passcut = aiball.lasttoucher[1 - t];
    }
    if (holder && W.passer && holder != W.passer) {
        const int t = teamofplayer(W.passer);
        if (holderteam == t && aiball.lasttoucher[1 - t] == W.passcut)
            part.passes[t]++;
        W.passer = nullptr;
    }
    if (holder && holder == W.passer)
        W.passer = nullptr;
    W.holding = holder != nullptr;
    if (holder) {
        W.lastholder = holder;
        W.lastteam = holderteam;
    }
    const int owner = aiballownerteam();
    if (inplay && (owner == 0 || owner == 1))
        W.possessionticks[owner]++;

    // Corners: the kick that put a corner in play, until somebody else has
    // the ball or it goes out; a goal of the corner's side soon after.
    const int ct = W.cornerteam;
    const bool scored = ct >= 0 && m.score[ct] != W.lastscore[ct];
    if (W.cornertaker) {
        const bool touched = (holder && holder != W.cornertaker) || aiball.owner != W.cornertaker;
        if (!inplay && !scored && !touched)
            part.cornersout[ct]++;
        if (touched || !inplay)
            W.cornertaker = nullptr;
    }
    if (scored && W.steps - W.cornerstep <= CORNER_GOALSTEPS) {
        part.cornergoals[ct]++;
        W.cornerteam = -1;
    }
    W.lastscore[0] = m.score[0];
    W.lastscore[1] = m.score[1];
}

// The restart kind has changed: a corner just taken starts its watch.
void cornertaken(int32_t before, int32_t after)
{
    if (before != RESTART_CORNER || after != RESTART_INPLAY)
        return;
    W.cornertaker = aiball.owner;
    W.cornerteam = teamofplayer(aiball.owner);
    W.cornerstep = W.steps;
    if (W.cornerteam < 0)
        W.cornertaker = nullptr;
}

void watchscenestep();

// A slice runs before each figure's update, 22 a step with both teams
// whole: five words a slice fold all 96 by the end of the next step's
// figures, and the step's end folds what a short-handed step left.
constexpr uint32_t FOLDSLICE = 5;
static_assert(MATCHSIM_STEPWORDS == 8 + 2 * TEAMPLAYERS * 4, "the step's words: four, each player's four, four");

// Folds up to `count` more of the last step's words into the hash.
void foldwords(uint32_t count)
{
    const uint32_t end = std::min(W.foldcount, W.foldnext + count);
    W.hash = matchsimfoldwords(W.hash, W.foldwords + W.foldnext, end - W.foldnext);
    W.foldnext = end;
}

// The hash is one serial chain of multiplies (four a word), which on its own
// leaves the processor waiting on each; a few words before each figure's
// update let it overlap them with the figure's work instead. A whole slice
// is written out byte by byte, with no loop of its own to count and branch.
void foldslice()
{
    const uint32_t next = W.foldnext;
    if (std::endian::native != std::endian::little || W.foldcount - next < FOLDSLICE) {
        // The step's last slices find the words all folded.
        if (next != W.foldcount)
            foldwords(FOLDSLICE);
        return;
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(W.foldwords + next);
#if defined(__GNUC__)
    // One address in a register for the twenty loads: left to itself the
    // compiler works each byte's address out again from the array's.
    asm("" : "+r"(b));
#endif
    uint64_t h = W.hash;
#pragma GCC unroll 20
    for (uint32_t i = 0; i < 4 * FOLDSLICE; i++)
        h = (h ^ b[i]) * MATCHSIM_HASHPRIME;
    W.hash = h;
    W.foldnext = next + FOLDSLICE;
}

// The hash up to date.
void foldall()
{
    foldwords(MATCHSIM_STEPWORDS);
}

// After every step, in both paths.
void onstep()
{
    if (!W.active)
        return;
    foldall();
    W.foldcount = uint32_t(matchsimstepwords(W.foldwords));
    W.foldnext = 0;
    if (W.options->keephashes || W.options->trace)
        foldall();
    W.steps++;
    W.partsteps++;
    if (W.options->keephashes)
        W.result->hashes.push_back(W.hash);
    if (W.options->watchstep)
        W.options->watchstep(W.options->watchdata);
    if (W.options->trace)
        std::fprintf(W.options->trace, "%s\n", matchsimstepline(W.steps, W.hash).c_str());

    const bool inplay = matchstate.restartkind == RESTART_INPLAY;
    if (!inplay) {
        W.stoprun++;
        W.looserun = 0;
    } else {
        if (W.stoprun && !W.opening && W.stoprun > W.part.longeststop)
            W.part.longeststop = W.stoprun;
        W.stoprun = 0;
        W.opening = false;
        W.looserun = aiball.holder ? 0 : W.looserun + 1;
        if (W.looserun > W.part.longestloose)
            W.part.longestloose = W.looserun;
    }
    countplay();
    watchscenestep();
    if (W.options->checkinvariants)
        matchcheckstep(W.steps, MatchCheckRuns{W.stoprun, W.looserun, W.opening});
    // The loop path stops where the direct path would.
    if (W.options->throughloop && W.partsteps >= W.budget && !W.quitasked) {
        W.quitasked = true;
        quitmatch();
    }
}

// After every update (event 31), so that stoppages and launches inside a
// fast-mode step are counted too.
void onupdate()
{
    MatchState& m = matchstate;
    const int32_t kind = m.restartkind;
    if (kind != W.lastrestart) {
        cornertaken(W.lastrestart, kind);
        const int team = m.restartteam == 1 ? 1 : 0;
        if (kind == RESTART_FREEKICK)
            W.part.freekicks[team]++;
        else if (kind == RESTART_OFFSIDE)
            W.part.offsides[1 - team]++;   // the call goes to the defending team
        if (m.gametype == GAMETYPE_PRACTICE && kind == RESTART_DEADBALL && W.attemptplayed) {
            W.attempts++;
            W.attemptplayed = false;
            W.partsteps = 0;   // each attempt has its own budget
        }
        if (kind == RESTART_INPLAY)
            W.attemptplayed = true;
        W.lastrestart = kind;
    }
}

void onmissinganim(int32_t id)
{
    if (W.active)
        W.result->missinganims[id]++;
}

// A scene requested that has not started a second later had no script to
// play (with one, it starts at once, or once the request's tasks are done).
void watchscene(int id)
{
    if (id == MATCHEVENT_SCENEREQUEST) {
        W.scenerequest = aiscenecode();
        W.scenewait = 0;
    } else if (id == MATCHEVENT_SCENESTART) {
        W.scenerequest = -1;
    }
}

void watchscenestep()
{
    if (W.scenerequest >= 0 && ++W.scenewait >= SCENE_STARTSTEPS) {
        W.result->missingscenes[W.scenerequest]++;
        W.scenerequest = -1;
    }
}

void onevent(int id)
{
    if (!W.active)
        return;
    watchscene(id);
    if (W.options->trace)
        std::fprintf(W.options->trace, "%s\n", matchsimeventline(W.steps + 1, id).c_str());
    if (id == MATCHEVENT_UPDATEEND)
        onupdate();
}

void beginpart(int32_t index)
{
    W.part = MatchSimPart{};
    W.part.part = index;
    W.part.kind = matchstate.periodkind;
    W.partsteps = 0;
    W.quitasked = false;
    W.stoprun = W.looserun = 0;
    W.opening = true;
    W.lastrestart = matchstate.restartkind;
    W.possessionticks[0] = W.possessionticks[1] = 0;
    W.cornertaker = nullptr;
    W.cornerteam = -1;
    for (int t = 0; t < 2; t++) {
        W.lastfouls[t] = matchstate.teamrecords[t].fouls;
        W.lastscore[t] = matchstate.score[t];
        W.startrecords[t] = matchstate.teamrecords[t];
        W.startsubs[t] = subsmade(t);
    }
    const uint32_t seconds = matchstate.gametype == GAMETYPE_PRACTICE ? 0 : matchstate.periodlength;
    W.budget = W.options->partbudget ? W.options->partbudget
               : matchstate.gametype == GAMETYPE_PRACTICE ? MATCHSIM_ATTEMPTSTEPS
                                                           : 30 * (seconds + MATCHSIM_STOPMARGIN);
}

void endpart()
{
    MatchSimPart& p = W.part;
    p.steps = W.partsteps;
    for (int t = 0; t < 2; t++) {
        const MatchTeamRecord& a = W.startrecords[t];
        const MatchTeamRecord& b = matchstate.teamrecords[t];
        p.score[t] = matchstate.score[t];
        p.shotson[t] = b.shotsontarget - a.shotsontarget;
        p.shotsoff[t] = b.shotsofftarget - a.shotsofftarget;
        p.fouls[t] = b.fouls - a.fouls;
        p.cards[t] = b.cards - a.cards;
        p.corners[t] = b.corners - a.corners;
        p.saves[t] = b.keepertakes - a.keepertakes;
        p.subs[t] = subsmade(t) - W.startsubs[t];
    }
    const uint64_t held = W.possessionticks[0] + W.possessionticks[1];
    if (held) {
        p.possession[0] = uint32_t((W.possessionticks[0] * 100 + held / 2) / held);
        p.possession[1] = 100 - p.possession[0];
    }
    if (W.options->checkinvariants)
        matchcheckpart(W.steps, p.longeststop, p.longestloose);
    W.result->parts.push_back(p);
}

// ---- the match loop on a manual clock ----------------------------------------

uint32_t loopclock;

void* nosession() { return nullptr; }
int nobacklog() { return 0; }
void nosend() {}
int framealways() { return 1; }
uint32_t looplinkticks() { return loopclock; }
int livereplay() { return REPLAYMODE_LIVE; }
uint32_t loopticks() { return loopclock; }
int nocontrols() { return 0; }
// Each displayed frame one step falls due: the clock runs until the pacer
// has made it.
void oneframe(int)
{
    const int32_t before = getmatchpacer().pendingsteps.load();
    while (getmatchpacer().pendingsteps.load() == before) {
        loopclock++;
        matchtimertick();
    }
}
void noframe() {}
void nofade(FrameCallback callback, int32_t)
{
    if (callback)
        callback();
}
void nodelayedfade(int32_t, int32_t) {}
void notransition(int32_t) {}
void noview(int32_t, int) {}
int nocameraview(int32_t) { return 0; }
int nocameraswitch() { return 0; }
void nocamerastate() {}

const MatchLoopCalls loopcalls = {nosession,      nobacklog,  nosend,     framealways, looplinkticks,
                                  oneframe,       livereplay, loopticks,  nocontrols,
                                  getlocallinkselection, getlinkselectioncode, takemenuowner, syncnetmachines,
                                  setnetframestamp};
const MatchFrameCalls framecalls = {noframe,     nofade,         nodelayedfade,  notransition, noview,
                                    nocameraview, nocameraswitch, nocamerastate, nocamerastate};

// ---- the part loop -----------------------------------------------------------

// Between runs no script is read: the options it points into are gone.
uint32_t noscript(int32_t) { return 0; }

uint32_t scriptword(int32_t slot)
{
    const MatchSimOptions& o = *W.options;
    if (!o.script || slot < 0 || slot >= o.scriptslots || W.steps >= o.scriptsteps)
        return 0;
    return o.script[size_t(W.steps) * size_t(o.scriptslots) + size_t(slot)];
}

void watchdogmessage(MatchSimResult* r)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "watchdog: part %" PRId32 " did not end: step %" PRIu32 " of the part (%" PRIu32
                  " in all), restart kind %" PRId32 ", end flags 0x%02x",
                  W.part.part, W.partsteps, W.steps, matchstate.restartkind, unsigned(matchstate.endflags));
    r->status = MATCHSIM_WATCHDOG;
    r->message = text;
}

struct KitFile {
    const uint8_t* bytes;
    size_t length;
    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }
};

}  // namespace

// The three files of the data kit copied into blocks of memory class 0 for
// one run, let go when the run ends.
struct MatchSimKit {
    void* blocks[3] = {};
    ~MatchSimKit()
    {
        for (void* b : blocks)
            if (b)
                freememadr(b);
    }
    bool load(const Bytes* files)
    {
        static const char* const names[3] = {"formations", "motions", "animtable"};
        for (int i = 0; i < 3; i++) {
            blocks[i] = reservememadr(names[i], int32_t(files[i].size()), 0);
            if (!blocks[i])
                return false;
            movemem(files[i].data(), blocks[i], uint32_t(files[i].size()));
        }
        return true;
    }
    KitFile file(const Bytes* files, int i) const
    {
        const Bytes& f = files[3 + i];
        return blocks[i] ? KitFile{static_cast<const uint8_t*>(blocks[i]), f.size()} : KitFile{f.data(), f.size()};
    }
};

struct MatchSimSceneFile {
    Bytes data;
};

namespace {

// The database is the run's own: attached from its files, let go at the end.
void closedatabase()
{
    dbclosefiles();
    dbfreestats();
    dbfreepools();
}

// The commentary engine a run records with, when one is linked in.
const MatchSimCommentary* commentary = nullptr;

// Closes the commentary the run opened and puts the default services back.
void stopcommentary(const MatchSimOptions& o)
{
    if (o.commentary) {
        commentary->cmtclosematch();
        commentary->cmtstoprecording();
    }
    aisetservices(nullptr);
}

}  // namespace

void setmatchsimcommentary(const MatchSimCommentary* engine)
{
    commentary = engine;
}

void setdefaultmatchsetup(int32_t gametype, uint32_t halflength, uint32_t pitchsize)
{
    MatchState& m = matchstate;
    m.gametype = gametype;
    m.handicapmode = 0;
    m.speed = 0;
    m.pitchcondition = 0;
    m.sidekind = 1;
    m.setupflag = 0;
    m.halflength = halflength;
    m.pitchsize = pitchsize;
    // The demo match's options: bookings, offside and injuries, three
    // substitutions, the middle strictness.
    m.subsallowed = 3;
    m.drawrule = 0;
    m.squadreview = 0;
    m.handicapoption = 0;
    m.controlmode = 0;
    m.refereestrictness = 50;
    m.optionflags = MATCHOPT_BOOKINGS | MATCHOPT_OFFSIDE | MATCHOPT_INJURIES;
}

namespace {

struct RuleWord {
    uint32_t MatchState::*word;
    int32_t MatchState::*signedword;
};
const RuleWord rulewords[MATCHSIM_RULEWORDS] = {
    {&MatchState::optionflags, nullptr},  {nullptr, &MatchState::refereestrictness},
    {&MatchState::subsallowed, nullptr},  {&MatchState::drawrule, nullptr},
    {&MatchState::squadreview, nullptr},  {&MatchState::handicapoption, nullptr},
    {nullptr, &MatchState::handicapmode}, {&MatchState::controlmode, nullptr},
    {&MatchState::speed, nullptr},        {&MatchState::pitchcondition, nullptr},
    {&MatchState::setupflag, nullptr},    {&MatchState::sidekind, nullptr},
};

}  // namespace

void getmatchrulewords(uint32_t words[MATCHSIM_RULEWORDS])
{
    for (int i = 0; i < MATCHSIM_RULEWORDS; i++)
        words[i] = rulewords[i].word ? matchstate.*rulewords[i].word : uint32_t(matchstate.*rulewords[i].signedword);
}

void putmatchrulewords(const uint32_t words[MATCHSIM_RULEWORDS])
{
    for (int i = 0; i < MATCHSIM_RULEWORDS; i++) {
        if (rulewords[i].word)
            matchstate.*rulewords[i].word = words[i];
        else
            matchstate.*rulewords[i].signedword = int32_t(words[i]);
    }
}

// One run: what it read, what it registered, where its part loop stands, and
// its watch while another run has the engine.
struct MatchSimRun {
    const MatchSimOptions* options = nullptr;
    MatchSimResult* result = nullptr;
    Bytes files[6];
    MatchSimKit kit;
    std::vector<MatchSimSceneFile> scenes;
    GoalCollisionHook oldboards = nullptr;
    bool database = false;   // open for the commentary's whole match
    int32_t index = 0;       // the part being played
    int32_t lastpart = 0;
    bool partopen = false;
    bool over = false;
    MatchSimWatch watch;
};

namespace {

MatchSimRun* live = nullptr;   // the run whose watch is W

// The watch follows the engine: the run being stepped has W.
void makelive(MatchSimRun* run)
{
    if (live == run)
        return;
    if (live)
        live->watch = W;
    W = run->watch;
    live = run;
}

// The match has ended or been stopped: the watchers come off and the result
// is read from the engine while it still holds this run's match.
void finishrun(MatchSimRun* run)
{
    const MatchSimOptions& o = *run->options;
    MatchSimResult* r = run->result;
    run->over = true;
    if (o.throughloop) {
        setmatchloopcalls(nullptr);
        setmatchframecalls(nullptr);
    }
    foldall();
    W.active = false;
    aisetstepobserver(nullptr);
    aisetstepsidework(nullptr);
    aisetmissinganimhook(nullptr);
    for (int id = 0; id < MATCHEVENT_COUNT; id++)
        aideleventhandler(id, onevent);
    for (MatchSimSceneFile& f : run->scenes)
        aiunregisterscene(-1, f.data.data());
    if (o.checkinvariants) {
        if (r->status == MATCHSIM_WATCHDOG)
            matchcheckfail(W.steps, r->message);
        r->failures = matchcheckfailures();
    }
    r->score[0] = matchstate.score[0];
    r->score[1] = matchstate.score[1];
    r->steps = W.steps;
    r->hash = W.hash;
}

// Ends the part being played; false when the match is over (or stopped).
bool closepart(MatchSimRun* run, bool ended)
{
    MatchSimResult* r = run->result;
    endpart();
    run->partopen = false;
    if (!ended) {
        watchdogmessage(r);
    } else if (run->options->gametype == GAMETYPE_PRACTICE || (matchstate.endflags & ENDFLAG_OVER)) {
    } else if (run->index >= run->lastpart) {
        r->status = MATCHSIM_WATCHDOG;
        r->message = "the match was not over after its last part";
    } else {
        run->index++;
        return true;
    }
    finishrun(run);
    return false;
}

}  // namespace

MatchFrameCalls matchsimframecalls(void (*drawframe)())
{
    MatchFrameCalls calls = framecalls;
    calls.drawmatchframe = drawframe;
    return calls;
}

MatchSimRun* beginmatchsim(const MatchSimOptions& o, MatchSimResult* r)
{
    *r = MatchSimResult{};
    if (o.gametype < 0 || o.gametype > GAMETYPE_SHOOTOUT)
        return fail(r, MATCHSIM_BADINPUT, "game type " + std::to_string(o.gametype) + " is not 0..12"), nullptr;
    if (o.halflength < 1 || o.halflength > 90)
        return fail(r, MATCHSIM_BADINPUT, "half length " + std::to_string(o.halflength) + " is not 1..90"), nullptr;
    if (o.pitchsize < 0 || o.pitchsize > 5)
        return fail(r, MATCHSIM_BADINPUT, "pitch size " + std::to_string(o.pitchsize) + " is not 0..5"), nullptr;
    if (o.venue < 0 || o.venue >= VENUE_COUNT)
        return fail(r, MATCHSIM_BADINPUT, "venue " + std::to_string(o.venue) + " is not 0..13"), nullptr;
    if (o.commentary && !commentary)
        return fail(r, MATCHSIM_BADINPUT, "no commentary engine is linked into this runner"), nullptr;

    auto run = std::make_unique<MatchSimRun>();
    run->options = &o;
    run->result = r;
    // Every file first: a missing one stops the run before anything starts.
    const std::string common = o.installdir + "/common/";
    const char* const names[6] = {"fcdb.dbi", "fcdb_eng.dbi", "fcdbpeng.dbi", "gen4tbls.viv", "anim.mo", "aiseqs.tbi"};
    Bytes* files = run->files;
    for (int i = 0; i < 6; i++) {
        if (readhostfile(common + names[i], files[i]))
            continue;
        const bool kit = i >= 3;
        if (!kit || !o.makekit)
            return fail(r, MATCHSIM_BADINPUT, "cannot read " + common + names[i]), nullptr;
        if (!o.makekit(names[i], files[i]))
            return fail(r, MATCHSIM_BADINPUT,
                        "cannot read " + common + names[i] + ", nor make it from the kit's sources"),
                   nullptr;
    }
    Bytes& fcdb = files[0];
    Bytes& lang = files[1];
    Bytes& peng = files[2];
    // The kit as the engine reads it: from the host's memory, or from
    // blocks of memory class 0 as the game loads it.
    MatchSimKit& kit = run->kit;
    if (o.arenakit && !kit.load(files + 3))
        return fail(r, MATCHSIM_BADINPUT, "the data kit does not fit in memory class 0"), nullptr;
    const KitFile formations = kit.file(files, 0), bank = kit.file(files, 1), table = kit.file(files, 2);

    if (!dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) || !dbcreatestats(0) ||
        !dbattach(fcdb.data(), uint32_t(fcdb.size()), lang.data(), uint32_t(lang.size()), peng.data(),
                  uint32_t(peng.size()), SIDE_LANGUAGE)) {
        closedatabase();
        return fail(r, MATCHSIM_BADINPUT, "the database in " + common + " is refused"), nullptr;
    }

    for (int t = 0; t < 2; t++) {
        const int32_t id = o.teamids[t] >= 0 ? o.teamids[t] : demoteams[(o.seed + uint32_t(t)) % DEMOTEAM_COUNT];
        r->teamids[t] = id;
        const MatchTeamSetup* setup = tourfillsetup(t, id);
        if (!setup) {
            closedatabase();
            return fail(r, MATCHSIM_BADINPUT, "team " + std::to_string(id) + " is not in the database"), nullptr;
        }
        matchstate.teamsetup[t] = *setup;
        if (o.level >= 0)
            matchstate.teamsetup[t].level = uint32_t(o.level);
        if (o.gametype == GAMETYPE_PRACTICE)
            matchstate.teamsetup[t].startingplayers = PRACTICE_PLAYERS;
    }
    // The simulation reads nothing of the database; the commentary names
    // the players all match long. Without it the database is let go now, so
    // that another run may open its own beside this one.
    run->database = o.commentary != nullptr;
    if (!run->database)
        closedatabase();
    auto closerun = [&] {
        if (run->database)
            closedatabase();
    };
    setdefaultmatchsetup(o.gametype, o.halflength, uint32_t(o.pitchsize));
    if (o.rulesgiven)
        putmatchrulewords(o.rules);

    run->oldboards = getgoalcollisionhook();
    if (live)
        live->watch = W;
    live = run.get();
    W = MatchSimWatch{};
    W.options = &o;
    W.result = r;
    if (o.checkinvariants)
        matchcheckstart();

    // Nothing is said or heard (the null services), unless the commentary
    // is recorded.
    aisetservices(o.commentary ? commentary->services : &nullmatchservices);
    aisetinputhook(o.input ? o.input : scriptword);
    aiinitmatch(formations.data(), bank.data(), table.data(), SETUP_VALUE, uint32_t(bank.size()),
                uint32_t(table.size()), uint32_t(formations.size()));
    // A match does not start without every block of the formation archive.
    if (const char* error = aiformationerror()) {
        const std::string message = error;
        aiclosematch();
        aisetinputhook(noscript);
        aisetservices(nullptr);
        closerun();
        live = nullptr;
        return fail(r, MATCHSIM_BADINPUT, message), nullptr;
    }
    // The table must have loaded and bound the bank's motions: the standing
    // animation plays.
    if (!isanimavailable(ANIM_STANDING)) {
        aiclosematch();
        aisetinputhook(noscript);
        stopcommentary(o);
        closerun();
        live = nullptr;
        return fail(r, MATCHSIM_BADINPUT, "the animation table " + common + "aiseqs.tbi or its motions are damaged"),
               nullptr;
    }
    if (o.commentary) {
        // The engine opens as at a match's start; its draws of the game's
        // generator start from the match's seed, so a record repeats.
        seedgamerandom(static_cast<int32_t>(o.seed));
        commentary->cmtstartrecording(o.commentary, (o.installdir + "/common").c_str());
        commentary->cmtresetengine();
        commentary->cmtopenmatch();
        commentary->cmtresetmatch();
        commentary->cmtsayintro();
        commentary->cmtsaystage();
    }
    aisetvenuescenepoint(o.venue);
    aisetvenueboards(o.venue);
    // The bus was cleared by the engine: the watchers go on it now, before
    // the match start raises anything.
    for (int id = 0; id < MATCHEVENT_COUNT; id++)
        aiaddeventhandler(id, onevent);
    igwatchparts();
    // The shown match's camera and replay recorder hold restarts, goals and
    // bookings for a while, and the engine waits on them: held alike here,
    // the match is the one the screen shows.
    aiaddshownholds();
    aisetstepobserver(onstep);
    aisetstepsidework(foldslice);
    aisetmissinganimhook(onmissinganim);
    W.active = true;
    aistartmatch(o.seed);
    // Controllers are attached after the start, as the front end does.
    for (const MatchSimController& c : o.controllers)
        aiattachcontroller(c.controller, c.team, 0, c.layout, c.options);

    // The scene scripts the filter chooses, from the install tree.
    const int32_t type = o.gametype;
    const int32_t matchkind = type == GAMETYPE_FRIENDLY || type == GAMETYPE_DEMO ? 2 : type == GAMETYPE_CLASSIC ? 1 : 0;
    const int32_t compkind = type == 6 ? 1 : type == 8 || type == 9 ? 2 : 0;
    std::vector<MatchSimSceneFile>& scenes = run->scenes;
    if (type != GAMETYPE_PRACTICE) {
        aisetscenefilter(r->teamids[0], r->teamids[1], aivenuesceneclass(o.venue), matchkind, compkind);
        aifilterscenes();
        aiselectscenes();
        int32_t count = 0;
        const SceneEntry* list = aigetselectedscenes(&count);
        scenes.reserve(size_t(count > 0 ? count : 0));
        for (int32_t i = 0; list && i < count; i++) {
            MatchSimSceneFile f;
            const std::string name(list[i].name, strnlen(list[i].name, sizeof list[i].name));
            // A script the tree lacks is made from the kit's sources, so that
            // the match is the one the full tree plays; one that neither has
            // is not played, as on screen.
            if (!readhostfile(common + name, f.data) && !(o.makekit && o.makekit(name.c_str(), f.data)))
                continue;
            scenes.push_back(std::move(f));
            airegisterscene(-1, scenes.back().data.data(), uint32_t(scenes.back().data.size()));
        }
    }

    // The shown match's opening lets the referee walk to his places; a
    // match played here is that match.
    matchstate.optionflags |= MATCHOPT_REFEREEWALKS;

    if (o.throughloop) {
        setmatchloopcalls(o.loopcalls ? o.loopcalls : &loopcalls);
        setmatchframecalls(o.framecalls ? o.framecalls : &framecalls);
        initmatchloop();
    }

    const uint32_t format = type == GAMETYPE_PRACTICE ? 4 : type == GAMETYPE_SHOOTOUT ? 2 : 0;
    run->lastpart = format == 0 ? 4 : 0;
    aisetperiods(0, format);
    return run.release();
}

int stepmatchsim(MatchSimRun* run)
{
    if (!run || run->over)
        return 0;
    makelive(run);
    const MatchSimOptions& o = *run->options;
    const MatchState& m = matchstate;
    const bool practice = o.gametype == GAMETYPE_PRACTICE;
    for (;;) {
        if (!run->partopen) {
            if (practice) {
                // As the practice menu starts a drill: the teams, then the first attempt.
                aistartpractice(int32_t(o.seed % 4), PRACTICE_PLAYERS - 1, 1, PRACTICE_PLAYERS - 1, 1);
                airesetpractice();
            } else
                aistartperiod(uint32_t(run->index));
            beginpart(run->index);
            run->partopen = true;
            if (o.throughloop && !practice) {
                igleavepart = 0;
                if (o.partstart)
                    o.partstart(o.watchdata);
                matchloop();
                if (W.quitasked)
                    return closepart(run, false) ? 1 : 0;
            }
        }
        // The period-end sequence runs to its end; a drill to its last attempt.
        const bool ended = practice ? W.attempts >= MATCHSIM_DRILLATTEMPTS : (m.endflags & ENDFLAG_HELD) != 0;
        if (!ended) {
            if (W.partsteps >= W.budget)
                return closepart(run, false) ? 1 : 0;
            aistep(STEPDT);
            return 1;
        }
        if (!closepart(run, true))
            return 0;
    }
}

int endmatchsim(MatchSimRun* run)
{
    if (!run)
        return MATCHSIM_BADINPUT;
    makelive(run);
    if (!run->over)
        finishrun(run);
    const int status = run->result->status;
    aiclosematch();
    aisetinputhook(noscript);
    stopcommentary(*run->options);
    setgoalcollisionhook(run->oldboards);
    if (run->database)
        closedatabase();
    live = nullptr;
    delete run;
    return status;
}

int runmatchsim(const MatchSimOptions& o, MatchSimResult* r)
{
    MatchSimRun* run = beginmatchsim(o, r);
    if (!run)
        return r->status;
    while (stepmatchsim(run)) {
    }
    return endmatchsim(run);
}

std::string matchsimpartline(const MatchSimPart& p)
{
    std::string line = "part " + std::to_string(p.part) + " kind " + std::to_string(p.kind) + " steps " +
                       std::to_string(p.steps);
    auto pair = [&](const char* name, const uint32_t* v) {
        line += std::string(" ") + name + " " + std::to_string(v[0]) + "-" + std::to_string(v[1]);
    };
    pair("score", p.score);
    pair("shotson", p.shotson);
    pair("shotsoff", p.shotsoff);
    pair("saves", p.saves);
    pair("passes", p.passes);
    pair("challenges", p.challenges);
    pair("tackles", p.tackles);
    pair("fouls", p.fouls);
    pair("cards", p.cards);
    pair("offsides", p.offsides);
    pair("freekicks", p.freekicks);
    pair("corners", p.corners);
    pair("cornersout", p.cornersout);
    pair("cornergoals", p.cornergoals);
    pair("possession", p.possession);
    pair("subs", p.subs);
    line += " longeststop " + std::to_string(p.longeststop) + " longestloose " + std::to_string(p.longestloose);
    return line;
}

std::string matchsimlastline(const MatchSimResult& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "score %u-%u steps %u hash %016" PRIx64, unsigned(r.score[0]),
                  unsigned(r.score[1]), unsigned(r.steps), r.hash);
    return text;
}

std::string matchsimstepline(uint32_t steps, uint64_t hash)
{
    char text[96];
    std::snprintf(text, sizeof text, "step %" PRIu32 " hash %016" PRIx64 " rnd %" PRIu32 " restart %" PRId32, steps,
                  hash, getmatchrandomword(), matchstate.restartkind);
    return text;
}

std::string matchsimeventline(uint32_t step, int id)
{
    return "event " + std::to_string(step) + " " + std::to_string(id);
}

std::string matchsimargsline(uint32_t seed, int32_t venue, int32_t weather)
{
    const MatchState& m = matchstate;
    std::string line = "matchsim --seed " + std::to_string(seed) + " --type " + std::to_string(m.gametype) +
                       " --half " + std::to_string(m.halflength) + " --pitch " + std::to_string(m.pitchsize) +
                       " --venue " + std::to_string(venue);
    if (weather >= 0)
        line += " --weather " + std::to_string(weather);
    uint32_t words[MATCHSIM_RULEWORDS];
    getmatchrulewords(words);
    line += " --rules ";
    for (int i = 0; i < MATCHSIM_RULEWORDS; i++) {
        if (i)
            line += ',';
        line += std::to_string(words[i]);
    }
    const TeamInfo* first = m.teamsetup[0].team;
    const TeamInfo* second = m.teamsetup[1].team;
    if (first && second)
        line += " --teams " + std::to_string(first->id) + "," + std::to_string(second->id);
    return line;
}

int parsematchsimargs(int argc, const char* const* argv, MatchSimOptions* o, std::string* tracepath,
                      std::string* error)
{
    bool seed = false, type = false, half = false;
    auto number = [&](const char* name, const char* text, long low, long high, long* out) {
        char* end = nullptr;
        const long v = text ? std::strtol(text, &end, 10) : 0;
        if (!text || !*text || *end || v < low || v > high) {
            *error = std::string(name) + " needs a number " + std::to_string(low) + ".." + std::to_string(high) +
                     (text ? std::string(", not \"") + text + "\"" : std::string());
            return false;
        }
        *out = v;
        return true;
    };
    // Every option is followed by its value.
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (a == "--seed") {
            if (!number("--seed", v, 0, 0xFFFFFFFFl, &n))
                return 0;
            o->seed = uint32_t(n);
            seed = true;
        } else if (a == "--type") {
            if (!number("--type", v, 0, GAMETYPE_SHOOTOUT, &n))
                return 0;
            o->gametype = int32_t(n);
            type = true;
        } else if (a == "--half") {
            if (!number("--half", v, 1, 90, &n))
                return 0;
            o->halflength = uint32_t(n);
            half = true;
        } else if (a == "--pitch") {
            if (!number("--pitch", v, 0, 5, &n))
                return 0;
            o->pitchsize = int32_t(n);
        } else if (a == "--venue") {
            if (!number("--venue", v, 0, VENUE_COUNT - 1, &n))
                return 0;
            o->venue = int32_t(n);
        } else if (a == "--weather") {
            if (!number("--weather", v, 0, 5, &n))
                return 0;
            o->weather = int32_t(n);
        } else if (a == "--rules" || a == "--teams") {
            // Comma-separated numbers, as many as the option takes.
            const bool rules = a == "--rules";
            const int count = rules ? MATCHSIM_RULEWORDS : 2;
            std::vector<uint32_t> values;
            const char* p = v;
            while (p && *p && int(values.size()) < count) {
                char* end = nullptr;
                const unsigned long long value = std::strtoull(p, &end, 10);
                if (end == p || *p == '-' || *p == '+' || value > 0xFFFFFFFFull || (*end && *end != ','))
                    break;
                values.push_back(uint32_t(value));
                p = *end ? end + 1 : end;
            }
            if (!p || *p || int(values.size()) != count || (v && v[std::strlen(v) - 1] == ',') ||
                (!rules && (values[0] > 0xFFFF || values[1] > 0xFFFF))) {
                *error = a + " needs " + std::to_string(count) + " numbers separated by commas" +
                         (v ? std::string(", not \"") + v + "\"" : std::string());
                return 0;
            }
            if (rules) {
                std::copy(values.begin(), values.end(), o->rules);
                o->rulesgiven = true;
            } else {
                o->teamids[0] = int32_t(values[0]);
                o->teamids[1] = int32_t(values[1]);
            }
        } else if (a == "--level") {
            if (!number("--level", v, 0, 2, &n))
                return 0;
            o->level = int32_t(n);
        } else if (a == "--trace" || a == "--game" || a == "--commentary") {
            if (!v || !*v) {
                *error = a + " needs a path";
                return 0;
            }
            if (a == "--trace")
                *tracepath = v;
            else if (a == "--commentary")
                o->commentarypath = v;
            else
                o->installdir = v;
        } else {
            *error = "unknown argument \"" + a + "\"";
            return 0;
        }
    }
    if (!seed || !type || !half) {
        *error = std::string("missing ") + (!seed ? "--seed" : !type ? "--type" : "--half");
        return 0;
    }
    return 1;
}
