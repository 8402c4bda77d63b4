// Practice: the drill's state and line-ups, the spot of each attempt, its
// scoring, and the practice referee with its set-up and end sequences.
#include "match/practice.h"

#include <algorithm>
#include <cstdlib>

#include "match/actions.h"
#include "match/ball.h"
#include "match/controllers.h"
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/mover.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/setpieceaim.h"
#include "match/squad.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/teamshape.h"

namespace {

PracticeState& P() { return matchstate.practice; }

// The line-up shapes by outfield players 0..10: team 0 attacks with its
// players up the pitch, team 1 defends with them at the back. The keeper
// byte is replaced by the team's keeper flag.
const TeamShape PRACTICESHAPES[2][PRACTICE_MAXOUTFIELD + 1] = {
    {
        {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 2, 0, 0, 0}, {0, 0, 0, 1, 2, 0, 0},
        {0, 0, 0, 2, 2, 0, 0}, {0, 0, 0, 3, 2, 0, 0}, {0, 0, 2, 2, 2, 0, 0}, {0, 0, 2, 2, 3, 0, 0},
        {0, 0, 2, 3, 3, 0, 0}, {0, 0, 3, 3, 3, 0, 0}, {0, 0, 3, 3, 4, 0, 0},
    },
    {
        {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 2, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 0},
        {0, 0, 2, 2, 0, 0, 0}, {0, 0, 2, 2, 1, 0, 0}, {0, 0, 3, 2, 1, 0, 0}, {0, 0, 3, 3, 1, 0, 0},
        {0, 0, 4, 3, 1, 0, 0}, {0, 0, 4, 3, 2, 0, 0}, {0, 0, 5, 3, 2, 0, 0},
    },
};

constexpr uint32_t BUTTON_PLUSX = 1u << 0;
constexpr uint32_t BUTTON_MINUSX = 1u << 1;
constexpr uint32_t ACTIONBUTTONS = 0xFF0;   // bits 4..11
constexpr int32_t SIDE_NEGATIVEX = 1, SIDE_POSITIVEX = 2;
// A random spot is drawn again while it lies in a penalty area; after this
// many draws the last stands (the spot is made legal afterwards anyway).
constexpr int RANDOMSPOT_DRAWS = 64;
// How far behind the penalty spot the practice player waits for his kick.
constexpr int32_t PENALTY_STANDBACK = 144;

template <typename Each>
void eachonpitch(int team, Each each)
{
    MatchTeamBlock& b = matchstate.teams[team & 1];
    const uint32_t n = std::min<uint32_t>(b.onpitch, TEAMPLAYERS);
    for (uint32_t i = 0; i < n; i++)
        if (b.players[i])
            each(b.players[i]);
}

void nextstage()
{
    aireferee.seqstage++;
    aireferee.seqticks = 0;
}

bool setpiecedrill()
{
    return P().practicekind == PRACTICE_CORNERS || P().practicekind == PRACTICE_FREEKICKS;
}

// The attempt is over with a result; the end sequence follows.
void endattempt(uint32_t result)
{
    P().attemptover = 1;
    P().attemptresult = result;
    aiqueuesequence(SEQ_PRACTICEEND);
}

// Without a human to choose it, the set piece is taken from a random spot
// of the attacked half outside the penalty areas.
void randomcursor()
{
    MatchState& m = matchstate;
    const uint32_t width = static_cast<uint32_t>(std::max(m.pitch.pitchwidth, 1));
    const uint32_t half = static_cast<uint32_t>(std::max(m.pitch.halflength, 1));
    PitchVector c{};
    for (int draw = 0; draw < RANDOMSPOT_DRAWS; draw++) {
        c.x = m.pitch.halfwidth - static_cast<int32_t>(airandom() % width);
        c.z = static_cast<int32_t>(airandom() % half);
        if (!isinpenaltyarea(&c))
            break;
    }
    m.aimcursor = c;
}

} // namespace

void aiclearpractice()
{
    P() = PracticeState{};
}

int32_t aipracticekind()
{
    return static_cast<int32_t>(P().practicekind);
}

int32_t aipracticerestartkind(uint32_t kind)
{
    switch (kind) {
    case PRACTICE_FREEKICKS: return RESTART_FREEKICK;
    case PRACTICE_OPENPLAY: return RESTART_KICKOFF;
    case PRACTICE_PENALTIES: return RESTART_PENALTY;
    default: return RESTART_CORNER;
    }
}

void aistartpractice(int32_t kind, int32_t outfield0, int32_t keeper0, int32_t outfield1, int32_t keeper1)
{
    MatchState& m = matchstate;
    PracticeState& p = P();
    p = PracticeState{};
    // A drill the engine does not know is played as corners, everywhere alike.
    p.practicekind = kind >= 0 && kind <= static_cast<int32_t>(PRACTICE_PENALTIES) ? static_cast<uint32_t>(kind)
                                                                                    : PRACTICE_CORNERS;
    p.attemptover = 1;
    p.firstattempt = 1;
    m.score[0] = m.score[1] = 0;

    aisetperiods(0, 4);
    aistartperiod(0);
    aipracticelineup(0, outfield0, keeper0);
    aipracticelineup(1, outfield1, keeper1);
    aipicktakers(0);
    // The controllers follow their players' teams into the new line-ups.
    for (int32_t c = 0; c < CONTROLLERS; c++) {
        const ControllerRecord* r = aicontroller(c);
        if (r && r->player && r->player->team)
            aiattachcontroller(c, r->player->team->teamindex, 0, r->layout, r->options & 0x3F);
    }
    aisetrestart(RESTART_DEADBALL, 0);
}

void aipracticelineup(int team, int32_t n, int32_t k)
{
    team &= 1;
    n = std::clamp<int32_t>(n, 0, PRACTICE_MAXOUTFIELD);
    k = k ? 1 : 0;
    MatchTeamBlock& b = matchstate.teams[team];
    b.onpitch = static_cast<uint32_t>(n + k);
    TeamShape shape = PRACTICESHAPES[team][n];
    shape.keeper = static_cast<uint8_t>(k);
    aiapplyshape(team, shape);
    aipicklineup(team);
    if (!k)
        b.goalkeeper = nullptr;
    aisquadtoindices(team);
}

void airesetpractice()
{
    MatchState& m = matchstate;
    PracticeState& p = P();
    aistopaim();
    PitchVector spot = {0, 0, m.pitch.pitchlength / 4};
    switch (p.practicekind) {
    case PRACTICE_FREEKICKS:
        aipracticeresetteam(1, 0);
        break;
    case PRACTICE_OPENPLAY:
        spot = m.pitch.centrespot;
        break;
    case PRACTICE_PENALTIES: {
        spot = m.pitch.penaltyspots[1];
        if (PlayerContext* taker = aipracticeplayer()) {
            const PitchVector back = {spot.x, 0, spot.z - PENALTY_STANDBACK};
            placemover(&taker->mover, &back, &spot);
        }
        aipracticeresetteam(1, 1);
        break;
    }
    default:
        break;
    }
    spot.y = 0;
    const PitchVector last = p.practicespot;
    p.practicespot = spot;
    aiball.restartspot = spot;
    aiplaceball(&spot, 0, 0);
    // The next corner or free kick is chosen from where the last was taken:
    // a corner keeps its side, a free kick its spot, unless changed.
    if (setpiecedrill() && !p.firstattempt)
        aiball.restartspot = last;
    m.elapsedbefore = 0;
    m.elapsed = 0;
    p.attemptover = 0;
    airefereecall(REFCALL_PERIODSTART, 0);
}

void aipracticeresetteam(int team, int atformation)
{
    MatchState& m = matchstate;
    team &= 1;
    if (P().practicekind == PRACTICE_FREEKICKS)
        for (PlayerContext* p : m.teams[team].players)
            if (p)
                p->flags &= ~PFLAG_SETPIECEMARK;
    const int32_t kind = aipracticerestartkind(P().practicekind);
    m.restartkind = kind;
    // Each attempt starts afresh: a keeper kept in his area by a catch or
    // by his ball's set-up would otherwise stay there, even as the taker of
    // the next kick-off.
    eachonpitch(team, [&](PlayerContext* p) {
        const PitchVector here = playerposition(p);
        resetplayer(p, atformation ? nullptr : &here, kind);
        setconstraint(p, 0);
        setplayerstate(p, 4, 0, 0);
    });
}

void aistartpracticeattempt()
{
    const MatchState& m = matchstate;
    PracticeState& p = P();
    PitchVector& spot = aiball.restartspot;
    switch (p.practicekind) {
    case PRACTICE_CORNERS:
        spot.z = m.pitch.halflength;
        [[fallthrough]];
    case PRACTICE_FREEKICKS:
        // The restart code finds the corner from where the ball went out,
        // and the free kick from where the foul was.
        aiball.outpoint = {spot.x, spot.y, spot.z + 1};
        aifoul.position = spot;
        p.practicespot = spot;
        break;
    default:
        break;
    }
}

void aipracticefirstspot()
{
    const MatchState& m = matchstate;
    const PracticeState& p = P();
    PitchVector& spot = aiball.restartspot;
    if (p.firstattempt) {
        spot = p.practicekind == PRACTICE_CORNERS ? PitchVector{m.pitch.halfwidth, 0, m.pitch.halflength}
                                                  : m.pitch.centrespot;
    } else if (p.practicekind == PRACTICE_FREEKICKS) {
        spot = p.practicespot;
    } else {
        spot.x = spot.x > 0 ? m.pitch.halfwidth : -m.pitch.halfwidth;
    }
}

void aipracticefixspot(int32_t sides)
{
    const PitchGeometry& g = matchstate.pitch;
    PitchVector& spot = aiball.restartspot;
    if (P().practicekind == PRACTICE_CORNERS) {
        if (sides & SIDE_NEGATIVEX)
            spot.x = -g.halfwidth;
        else if (sides & SIDE_POSITIVEX)
            spot.x = g.halfwidth;
        else
            spot.x = spot.x > 0 ? g.halfwidth : -g.halfwidth;
        spot.z = g.halflength;
        return;
    }
    const int32_t most = g.halflength - 16;
    const int32_t widest = g.halfwidth - 16;
    const int32_t alongside = g.penaltyareafront + 32;
    spot.z = std::clamp(spot.z, 0, most);
    const int32_t sign = spot.x < 0 ? -1 : 1;
    if (spot.z > alongside) {
        // Level with the area: out to its side line, not off the pitch.
        spot.x = sign * std::clamp(std::abs(spot.x), g.penaltyareahalfwidth, std::max(widest, g.penaltyareahalfwidth));
    } else {
        if (spot.z > g.penaltyareafront && std::abs(spot.x) <= g.penaltyareahalfwidth)
            spot.z = g.penaltyareafront;
        spot.x = std::clamp(spot.x, -widest, widest);
    }
}

void aiscorepracticeattempt()
{
    MatchState& m = matchstate;
    const uint32_t r = P().attemptresult;
    int team = -1;
    switch (P().practicekind) {
    case PRACTICE_OPENPLAY:
        team = r == ATTEMPT_GOAL ? 0 : r == ATTEMPT_CONCEDED ? 1 : -1;
        break;
    case PRACTICE_PENALTIES:
        team = r == ATTEMPT_GOAL ? 0 : 1;
        break;
    default:
        team = r == ATTEMPT_GOAL ? 0 : r == ATTEMPT_DEFENDED ? 1 : -1;
        break;
    }
    if (team >= 0)
        m.score[team]++;
}

void aiendpracticeattempt()
{
    MatchState& m = matchstate;
    P().firstattempt = 0;
    aipracticeresetteam(0, 0);
    aipracticeresetteam(1, 0);
    P().attemptcount = m.score[0] + m.score[1];
}

PlayerContext* aipracticeplayer()
{
    MatchTeamBlock& b = matchstate.teams[0];
    PlayerContext* p = aifindsquadplayer(0, b.squad.roles[TAKER_PENALTY]);
    const uint32_t n = std::min<uint32_t>(b.onpitch, TEAMPLAYERS);
    if (!p && n > 0)
        p = b.players[n - 1];
    return p;
}

// --- the practice referee ----------------------------------------------------

void airefereecallpractice(int32_t code, int32_t team)
{
    MatchState& m = matchstate;
    PracticeState& p = P();
    // Between attempts nothing is called; fouls and offsides are not given in practice.
    if (p.attemptover || code == REFCALL_FOUL || code == REFCALL_OFFSIDE)
        return;
    aiclearsequences();
    m.restartteam = team;
    const bool penalties = p.practicekind == PRACTICE_PENALTIES;
    switch (code) {
    case REFCALL_PERIODSTART:
        aistartpracticeattempt();
        m.restartpending = aipracticerestartkind(p.practicekind);
        if (setpiecedrill())
            aiqueuesequence(SEQ_PRACTICESETUP);
        aiqueuesequence(SEQ_RESTART);
        break;
    case REFCALL_THROWIN:
    case REFCALL_CORNER:
    case REFCALL_GOALKICK:
        endattempt(penalties ? ATTEMPT_MISSED : team == 0 ? ATTEMPT_DEFENDED : ATTEMPT_NOPOINT);
        break;
    case REFCALL_KEEPERBALL:
        if (penalties)
            endattempt(ATTEMPT_MISSED);
        else
            aikeeperballsetup(team);
        break;
    case REFCALL_GOAL:
        p.goalscored = 1;
        endattempt(team == 0 ? ATTEMPT_GOAL : ATTEMPT_CONCEDED);
        break;
    case REFCALL_PERIODEND:
        endattempt(ATTEMPT_TIMEUP);
        break;
    case REFCALL_INPLAY:
        airesumeplay(team);
        // A penalty that neither scores nor leaves the pitch is a miss once the ball lies still.
        if (penalties)
            aiqueuesequence(SEQ_BALLSTOP);
        break;
    case REFCALL_PRACTICEEND:
        p.attemptover = 1;
        aiqueuesequence(SEQ_PRACTICEEND);
        break;
    default:
        break;
    }
    ainextsequence(0);
}

void aipracticerefereeupdate()
{
    MatchState& m = matchstate;
    PracticeState& p = P();
    // The clock runs only while the ball is in play: seconds, never added time.
    if (!(m.endflags & (ENDFLAG_STOPPED | ENDFLAG_KICKOFF | ENDFLAG_TIMEUP))) {
        aiclock.secondticks += m.simticks;
        while (aiclock.secondticks > 59) {
            aiclock.secondticks -= 60;
            m.elapsed++;
            aiclock.periodcount++;
        }
        if (m.elapsed >= m.periodlength + aiclock.addedseconds)
            airefereecall(REFCALL_PERIODEND, 0);
    }
    if (p.attemptover) {
        // Between attempts nobody fetches the ball: one that clears the
        // boards stops at the edge of the ground, not deep in the stands.
        const PitchGeometry& g = m.pitch;
        const PitchVector& b = aiball.position;
        if (std::abs(b.x) > g.halfsurroundwidth || std::abs(b.z) > g.halfsurroundlength) {
            const PitchVector edge = {std::clamp(b.x, -g.halfsurroundwidth, g.halfsurroundwidth), 0,
                                      std::clamp(b.z, -g.halfsurroundlength, g.halfsurroundlength)};
            aiplaceball(&edge, 0, 0);
        }
    }
    if (m.restartkind != RESTART_INPLAY)
        return;
    if (p.practicekind != PRACTICE_OPENPLAY && aiball.position.z < 0) {
        // Back in team 0's own half: the defence has won.
        if (!p.attemptover) {
            p.attemptresult = ATTEMPT_DEFENDED;
            airefereecall(REFCALL_PRACTICEEND, 0);
        }
    } else if (!isrefereebooking() && (aiball.flags & BALL_OUTOFPLAY)) {
        aicheckballout();
    }
}

void aiseqpracticesetup()
{
    MatchState& m = matchstate;
    if (!setpiecedrill()) {
        ainextsequence(1);
        return;
    }
    if (aireferee.seqstage == 0) {
        // Repeated while the handicaps wait to be recomputed: the aim
        // follows the controllers to whoever they drive now.
        m.flags |= MATCHFLAG_HOLDPLAY;
        m.restartkind = m.restartpending;
        PlayerContext* taker = aipracticeplayer();
        const PitchVector ball = *aiballposition();
        const int32_t side = m.teams[m.restartteam & 1].side;
        const int32_t farline = m.pitch.goallines[1 - (side & 1)];
        aistartaim(taker, calcheading(-ball.x, farline - ball.z), 0);
        aistartcursoraim(taker);
        aipracticefirstspot();
        // A human's cursor starts on the spot of the last free kick.
        if (m.practice.practicekind == PRACTICE_FREEKICKS)
            m.aimcursor = {aiball.restartspot.x, 0, aiball.restartspot.z};
        if (!(m.flags & MATCHFLAG_HANDICAPS))
            nextstage();
        return;
    }

    const ControllerRecord* human = aicursorowner() == 1 ? aicursorcontroller() : nullptr;
    int32_t sides = 0;
    bool chosen = true;
    if (!human) {
        randomcursor();
    } else {
        // The human moves the cursor (a free kick's spot) or asks for a
        // corner's side, and takes the spot with an action button.
        if (PlayerContext* h = human->player) {
            h->countdown = PRACTICE_CHOOSEDELAY;
            offball::standstill(h);
        }
        sides = (human->buttons & BUTTON_MINUSX ? SIDE_NEGATIVEX : 0) | (human->buttons & BUTTON_PLUSX ? SIDE_POSITIVEX : 0);
        chosen = (human->newbuttons & ACTIONBUTTONS) != 0;
    }
    // A corner keeps its side unless asked for the other; a free kick is
    // taken where the cursor stands.
    if (m.practice.practicekind == PRACTICE_FREEKICKS)
        aiball.restartspot = {m.aimcursor.x, 0, m.aimcursor.z};
    aipracticefixspot(sides);
    if (!chosen)
        return;
    aistartpracticeattempt();
    aistopaim();
    ainextsequence(1);
}

void aiseqpracticeend()
{
    MatchState& m = matchstate;
    PracticeState& p = P();
    switch (aireferee.seqstage) {
    case 0:
        if (p.goalscored)
            airaiseevent(2);
        aiscorepracticeattempt();
        m.endflags |= ENDFLAG_KICKOFF;
        aiservices->cmtplaysfx(SFX_SHORTWHISTLE);
        aisetrestart(RESTART_DEADBALL, 0);
        nextstage();
        break;
    case 1:
        if (p.goalscored && aiserviceevent(2))
            break;
        p.goalscored = 0;
        airaiseevent(9);
        nextstage();
        break;
    case 2:
        if (aiserviceevent(9))
            break;
        nextstage();
        break;
    default:
        if (aireferee.seqticks < PRACTICE_ENDWAIT)
            break;
        aiendpracticeattempt();
        ainextsequence(0);
        airesetpractice();
        break;
    }
}
