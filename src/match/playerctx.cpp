// The player state machine: the handler and flag tables of the nine state
// groups, the one way to change a state, the reset and per-update of a
// player, and the team's choice of a default state for a free player.
#include "match/playerctx.h"
#include "match/defaultstate.h"
#include "match/pressing.h"
#include "match/setpieceroles.h"
#include "match/teamblock.h"
#include "match/teammove.h"

#include "match/balltouch.h"
#include "match/challenge.h"
#include "match/engine.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/teamsearch.h"
#include "match/actions.h"
#include "match/keeper.h"
#include "match/lineup.h"
#include "match/movement.h"
#include "match/onball.h"
#include "match/positioning.h"
#include "match/reception.h"
#include "match/tactics.h"

namespace {

// Group 0: free states. All interruptible.
const PlayerStateHandler handlers0[] = {aiplayerstand, aiplayerpause, aiplayersupport, aiplayermark,
                                        aiplayerposition};
const uint8_t flags0[] = {1, 1, 1, 1, 1};
// Group 1: falls and getting up.
const PlayerStateHandler handlers1[] = {aiplayerfouled,   aiplayerdowned,  aiplayerdive,   aiplayerfoulup,
                                        aiplayerfoulhurt, aiplayerinjured, aiplayerstumble};
const uint8_t flags1[] = {0, 0, 0, 0, 0, 0, 0};
// Group 2: ball-control moves and challenges; one handler for all; 260 may be interrupted.
const PlayerStateHandler handlers2[] = {aicontrolmove, aicontrolmove, aicontrolmove, aicontrolmove, aicontrolmove};
const uint8_t flags2[] = {0, 0, 0, 0, 1};
// Group 3: line-up and ceremony; 386, the sent-off player's walk, is a set-piece role's.
const PlayerStateHandler handlers3[] = {aiplayerlineup,   aiplayerlineup,   aiwalkoff,
                                        aiplayerceremony, aiplayerceremony, aiplayerceremony,
                                        aiplayerlineup,   aiplayerceremony, aiplayerceremony};
const uint8_t flags3[] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
// Group 4: set-piece roles.
const PlayerStateHandler handlers4[] = {
    aikickofftaker,   aikickoffpartner, aithrowintaker, aicornertaker, aicornertaker,
    aipenaltytaker,   aibookedplayer,   aisubleaving,   aisubnowalk,   aigoalkickkeeper,
    aipenaltytaker,   ailineup,         aicornertaker,  aiwall,        aibookingbystander};
const uint8_t flags4[15] = {};
// Group 5: the goalkeeper; only his guard 640 may be interrupted.
const PlayerStateHandler handlers5[] = {
    aikeeperguard, aikeeperhold,  aikeeperstepin, aikeeperpenalty, aikeeperblock, aikeeperclaim,
    aikeepersmother, aikeeperrush, aikeepercatch, aikeepercatch,   aikeepercatch, aikeepercatch,
    aikeeperdive,  aikeeperdive,  aikeeperdive,   aikeeperdive,    aikeeperdive,  aikeeperdive,
    aikeeperdive,  aikeeperdive,  aikeeperdive,   aikeeperdive,    aikeeperdive,  aikeeperdive,
    aikeeperdive,  aikeeperdive,  aikeeperdive,   aikeeperdive,    aikeeperdive,  aikeeperdive,
    aikeeperdive,  aikeeperdive,  aikeeperdive,   aikeeperdive,    aikeeperdive,  aikeeperdive,
    aikeeperdive,  aikeeperdive,  aikeeperdive,   aikeeperdive,    aikeeperdive,  aikeeperdive,
    aikeeperdive,  aikeeperdive,  aikeeperdive,   aikeeperdive,    aikeeperdive,  aikeeperdive};
// The initialiser fills the first entry, state 640, and the other 47 become 0. setplayerstate
// tests bit 0 alone, so 3 reads as interruptible there.
const uint8_t flags5[48] = {3};
// Group 6: pressing and marking.
const PlayerStateHandler handlers6[] = {aipressholder, aimarkstep};
const uint8_t flags6[] = {1, 1};
// Group 7: outfield actions; 904, 905, 906 and 908 may be interrupted.
const PlayerStateHandler handlers7[] = {
    aiplayerkick,      aiplayerchest,    aiplayerwait,        aiplayervolley,   aiplayerbringdown,
    aiplayerpushaside, aiplayerturnaway, aiplayerreceive,     aiplayerrunonto,  aiplayerdribble,
    aiplayerloose,     aiplayerfirsttime, aiplayersupportmate, aiplayerpushaside, aiplayerskillmove,
    aiplayercontrol};
// Group 7 starts at 7 x 128 = 896, so the 1 at index 8 belongs to state 904 and the one at index
// 12 to 908.
const uint8_t flags7[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0};
// Group 8: team moves.
const PlayerStateHandler handlers8[] = {aimovestepup, aimovefarrun, aimoveoverlap, aimovepress};
const uint8_t flags8[] = {0, 0, 0, 0};

// Takes the length from the array's type, so the group sizes follow the tables when a handler is
// added.
template <typename T, size_t N>
constexpr int32_t count(const T (&)[N]) { return static_cast<int32_t>(N); }

// Steering around other players is allowed for restart kinds 0..13 (one
// unsigned compare: negative kinds wrap above the bound).
constexpr uint32_t STEERRESTARTS = 14;

// Up to the near bound a player is not marked distant; between the bounds he can be if his team is
// attacking, and beyond the far one without that condition.
constexpr int32_t DISTANT_NEAR = 720;
constexpr int32_t DISTANT_FAR = 1440;
// Within the near bound a player counts as at the ball outright; from there to the far bound he
// also needs movestatus bit 0x20.
constexpr int32_t ATBALL_NEAR = 1440;
constexpr int32_t ATBALL_FAR = 1920;
constexpr int32_t SLOWONBALL = 124517;   // 1.9

// Checks both halves of a state number: 911 is group 7, index 15, and passes with 16 handlers
// there; 912 would be index 16 and is refused.
bool knownstate(int32_t state)
{
    // A negative number would shift to a negative group, which passes the upper bound below and
    // reads before the tables.
    if (state < 0)
        return false;
    const int32_t group = state >> 7;
    return group < STATEGROUPS && (state & 127) < stategroupcounts[group];
}

// States that keep PFLAG_GROUNDED: fouled (128), and foul-up, foul-hurt and injured (131 to 133).
// Entering another state clears it, except in restart kinds 9 and 10.
bool staysgrounded(int32_t state)
{
    return state == 128 || (state >= 131 && state <= 133);
}

} // namespace

const int32_t stategroupcounts[STATEGROUPS] = {count(handlers0), count(handlers1), count(handlers2),
                                               count(handlers3), count(handlers4), count(handlers5),
                                               count(handlers6), count(handlers7), count(handlers8)};
const PlayerStateHandler* const grouphandlers[STATEGROUPS] = {handlers0, handlers1, handlers2, handlers3, handlers4,
                                                              handlers5, handlers6, handlers7, handlers8};
const uint8_t* const groupflags[STATEGROUPS] = {flags0, flags1, flags2, flags3, flags4,
                                                flags5, flags6, flags7, flags8};
// Flags are single bytes, so sizeof gives their number of entries. setplayerstate uses one index
// for both tables, so a flag table shorter than its handlers would be read past its end.
static_assert(sizeof(flags0) == sizeof(handlers0) / sizeof(handlers0[0]) &&
              sizeof(flags1) == sizeof(handlers1) / sizeof(handlers1[0]) &&
              sizeof(flags2) == sizeof(handlers2) / sizeof(handlers2[0]) &&
              sizeof(flags3) == sizeof(handlers3) / sizeof(handlers3[0]) &&
              sizeof(flags4) == sizeof(handlers4) / sizeof(handlers4[0]) &&
              sizeof(flags5) == sizeof(handlers5) / sizeof(handlers5[0]) &&
              sizeof(flags6) == sizeof(handlers6) / sizeof(handlers6[0]) &&
              sizeof(flags7) == sizeof(handlers7) / sizeof(handlers7[0]) &&
              sizeof(flags8) == sizeof(handlers8) / sizeof(handlers8[0]));

void clearballdecision()
{
    aiballdecision = BallDecision{};
    // Drawn after the wipe, which would otherwise overwrite it; the mask gives 0 to 3.
    aiballdecision.choice = static_cast<int32_t>(airandom() & 3);
}

// Refuses, or switches the state and resets what belongs to it. A return of 0 does not mean
// refusal: a change made without callnow also gives 0, and with callnow the result is the new
// handler's.
int setplayerstate(PlayerContext* p, int32_t state, int32_t argument, int callnow)
{
    if (!p)
        return 0;
    if ((p->flags & PFLAG_HOLDSTATE) && state != STATE_HOLDALLOWED)
        return 0;
    // State 4 becomes 640 for a keeper before the comparison below, so one already in 640 is left
    // alone and not restarted. Other outfield states are not redirected.
    if (iskeeper(p) && state == 4)
        state = STATE_KEEPERDEFAULT;
    // A state outside the tables would index past them: refuse it.
    if (state == p->state || !knownstate(state))
        return 0;

    if (p->state == 910)
        p->kickkind = KICKKIND_NONE;
    // These calls run while p->state still holds the old state. Entering 906 gives up the ball;
    // entering 903 may hand control to this player, if his team has humans and no controlled
    // runner.
    if (state == 906) {
        aireleaseball(p);
    } else if (state == 903) {
        if (p->team && p->team->humans != 0 && !p->team->controlledrunner)
            takecontrol(p, nullptr);
    }

    const int32_t restart = matchstate.restartkind;
    if ((p->flags & PFLAG_GROUNDED) && !staysgrounded(state) && restart != 9 && restart != 10) {
        if (p->motion.animid == 38)
            playanimation(&p->motion, p->mover.facing, 39, nullptr);
        p->flags &= ~PFLAG_GROUNDED;
    }

    p->flags &= ~PFLAG_RESTARTFLAG;
    // State 909 shares its handler with 901 but does not get this flag.
    if (state == 901 || state == 904)
        p->flags |= PFLAG_RUNSTATE;
    else
        p->flags &= ~PFLAG_RUNSTATE;

    p->statearg = argument;
    // Saved before the overwrite; the strike event reads it to tell a kick that followed a
    // throw-in or a keeper's hold.
    p->prevstate = p->state;
    p->state = state;
    // For example, 906 splits into group 7 and index 10, which is aiplayerloose.
    p->handler = grouphandlers[state >> 7][state & 127];
    if (groupflags[state >> 7][state & 127] & 1)
        p->flags |= PFLAG_INTERRUPTIBLE;
    else
        p->flags &= ~PFLAG_INTERRUPTIBLE;

    p->statetime = 0;
    p->flags &= ~PFLAG_BIT13;
    // Words 0 and 3 carry over from one state to the next.
    p->keeperwork[1] = p->keeperwork[2] = 0;
    p->mover.runspeed = p->mover.basespeed;
    p->flags |= PFLAG_AUTOFACE | PFLAG_AUTOSPEED;

    // Comes last so that the handler sees the complete new state and nothing above overwrites what
    // it changes.
    if (callnow && p->handler)
        return p->handler(p);
    return 0;
}

// The ball is released and the shared decision record redrawn even when setplayerstate then
// refuses, as it does for a held player or one already in his default state. In that case statearg
// stays -1 and the handler is not called.
void setdefaultstate(PlayerContext* p)
{
    if (!p)
        return;
    p->statearg = -1;
    p->flags &= ~(PFLAG_TURNLOCK | PFLAG_RESTARTFLAG | PFLAG_BIT16);
    p->mover.runspeed = p->mover.basespeed;
    aireleaseball(p);
    clearballdecision();
    setplayerstate(p, iskeeper(p) ? 4 : 0, 0, 1);
}

void resetplayer(PlayerContext* p, const PitchVector* position, int32_t formationcode)
{
    if (!p)
        return;
    PitchVector spot;
    // Without a given position he goes to his formation spot, and formslot is updated; with one,
    // formslot keeps its old value.
    if (!position) {
        p->formslot = aiformationtarget(formationcode, p, &spot, -1, aiformationweight(p), 1);
        position = &spot;
    }
    placemover(&p->mover, position, aiballposition());

    // Cleared by hand because setplayerstate returns early for a player already in state 0.
    p->statetime = 0;
    p->countdown = 0;
    for (int32_t& w : p->actwork)
        w = 0;
    for (uint8_t& b : p->actbytes)
        b = 0;
    p->kickkind = KICKKIND_NONE;
    p->kickheading = 0;
    p->kickaux[0] = p->kickaux[1] = p->kickaux[2] = 0;
    p->markwork = nullptr;
    p->marker = nullptr;
    p->markslot = 0;
    // Must follow the loop above, which zeroes this word too: 0 is not the "none" mark.
    p->actwork[ACTWORK_SETPIECE] = SETPIECEWORD_NONE;

    p->flags |= PFLAG_AUTOFACE | PFLAG_AUTOSPEED;
    // Done before the state change: with PFLAG_GROUNDED gone, no getting-up animation starts.
    // PFLAG_HOLDSTATE is not in the mask, so a held player keeps his state through a reset.
    p->flags &= ~PFLAG_RESETCLEAR;
    setplayerstate(p, 0, 0, 0);
    resetmotionchannel(&p->motion, 0);
    aiclearstrike(&p->strike, p);
}

void airesetplayers()
{
}

namespace {

// One figure's update. Written into the team's walk as well as behind
// updateplayer: called once a figure, the call and its saved registers cost
// more than the walk's own work for him.
[[gnu::always_inline]] inline void stepplayer(PlayerContext* p)
{
    MatchState& m = matchstate;
    // onstrikeevent takes no player and reads this one, so it must be set before the handler runs.
    m.currentplayer = p;
    p->flags &= ~PFLAG_DISTANT;

    PlayerContext* holder = aiballholder();
    const PitchVector* ball = aiballposition();
    const int32_t toball = p->mover.toball.distance;
    if (holder && toball > DISTANT_NEAR) {
        const int32_t linegap = holder->line > p->line ? holder->line - p->line : p->line - holder->line;
        const int32_t ahead = ball->z - p->mover.z >= 0 ? 1 : 0;
        if (linegap > 1 && p->team && ahead != p->team->side &&
            (toball > DISTANT_FAR || (p->team->teamflags & TEAMFLAG_ATTACKING)))
            p->flags |= PFLAG_DISTANT;
    }

    // A copy for the whole update: if the handler changes the restart kind, the tests below still
    // use the old one for this player.
    const int32_t restart = m.restartkind;
    const bool steer = !(m.flags & (1u << 5)) && static_cast<uint32_t>(restart) < STEERRESTARTS &&
                       p->state != 256 && p->state != 260;
    p->obstacle = moveplayer(p, (p->flags & PFLAG_AUTOSPEED) ? 1 : 0, &p->mover,
                             (p->flags & PFLAG_AUTOFACE) ? 1 : 0, steer ? 1 : 0);

    // Cleared after the move and before the handler, so bits the handler sets last for this update
    // and are merged below.
    p->mover.moveflags = 0;
    p->motion.showflags = 0;
    if (p->handler)
        p->handler(p);
    if (restart != RESTART_INPLAY)
        keepclearofball(p);

    uint32_t add = 0;
    if (aiballholder() == p && (aiball.flags & BALL_INHANDS))
        add |= 0x08010040;
    if (restart == RESTART_INPLAY) {
        // Read again after the move, so this is not necessarily the distance used for the distant
        // test.
        if (p->mover.toball.distance <= ATBALL_NEAR ||
            (p->mover.toball.distance <= ATBALL_FAR && (p->mover.movestatus & 0x20)))
            add |= 0x02000000;
    } else if (p->mover.moveflags & 0x2) {
        add |= 0x10;
    }
    if (p->matchrec && (p->matchrec->recflags & REC_INJURED))
        add |= 0x80000;
    p->mover.moveflags |= add;
    // The upper half goes to the animation channel: 0x02000000 arrives as 0x200. It must follow
    // the merge or the added bits would be missing.
    p->motion.showflags = static_cast<int32_t>(p->mover.moveflags >> 16);

    if (p->motion.chanflags & 0x10) {
        PitchVector point;
        gettrackedpoint(&p->motion, &point);
        aisetdribblepoint(&point);
    }

    if (restart == RESTART_INPLAY) {
        if (aitakeball(p, 0)) {
            // Once the contact is settled, both teams' receivers and the claimant are dropped,
            // since they refer to the play before this touch; a returned loser then releases the
            // ball.
            PlayerContext* loser = airesolveballcontact(p);
            m.teams[0].receiver = nullptr;
            m.teams[1].receiver = nullptr;
            m.ballclaimant = nullptr;
            if (loser)
                aireleaseball(loser);
        }
        // Tested after the contact, so a player who has just won the ball is credited with this
        // update. challengecheck refuses challenges on the holder while possessionticks is below
        // 120.
        if (aiballholder() == p) {
            m.possessionticks += m.simticks;
            if (p->mover.velocity.distance < SLOWONBALL)
                m.slowpossessionticks += m.simticks;
        }
    }
}

} // namespace

void updateplayer(PlayerContext* p)
{
    stepplayer(p);
}

void aiupdateplayers(int team)
{
    MatchTeamBlock& b = matchstate.teams[team & 1];
    // A slice of side work before each figure. Asked for once: the figures'
    // updates never change it, and a call per figure only to look it up
    // costs more than the test.
    const StepSideWork side = aistepsidework();
    // The count is capped at the size of the slot array and read again on each pass, so a change
    // to onpitch during the walk takes effect at once.
    for (uint32_t i = 0; i < (b.onpitch < TEAMPLAYERS ? b.onpitch : TEAMPLAYERS); i++) {
        PlayerContext* p = b.players[i];
        if (!p)
            continue;
        if (side)
            side();
        // The squad place decides, not the slot, so a player given place 0 mid-walk is updated as
        // keeper from his turn on.
        if (iskeeper(p))
            updatekeeper(p);
        else
            stepplayer(p);
    }
}

void choosedefaultstate(PlayerContext* p)
{
    choosedefaultstateinline(p);
}

// Clears just the pointers that name this player, in both teams, so other players' claims survive.
// The ball's own record is left as it is.
void releaseplayerslots(PlayerContext* p)
{
    MatchState& m = matchstate;
    for (MatchTeamBlock& t : m.teams) {
        if (t.receiver == p)
            t.receiver = nullptr;
        if (t.queuedkicker == p)
            t.queuedkicker = nullptr;
        if (t.controlledrunner == p)
            t.controlledrunner = nullptr;
    }
    if (m.ballclaimant == p)
        m.ballclaimant = nullptr;
}
