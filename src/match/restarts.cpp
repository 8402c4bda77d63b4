// Restarts and the set-piece set-up of both teams.
#include "match/restarts.h"
#include "match/matchservices.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/actions.h"
#include "match/animation.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/formation.h"
#include "match/movement.h"
#include "match/mover.h"
#include "match/shootout.h"
#include "match/strike.h"
#include "match/tactics.h"
#include "match/playerctx.h"
#include "match/rules.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

namespace {

using ballword::absi;
using ballword::fx;

// Arranges both teams around a restart. aiplacerestartball turns the point where the ball went
// out, the foul position or a fixed pitch mark into aiball.restartspot. aisetrestart records kind,
// team and side in the match state, then runs aisetuppiece for each team with players on the
// pitch. That reads the record and the spot, and gives out formation targets, then usually a state
// for the whole team, then single roles on top. So the spot must be current before aisetrestart
// runs, while penalty and shoot-out spots depend on the restartside stored at that moment.
struct RestartModule {
    // The kind that the latest aisetrestart replaced; setting the same kind twice makes it equal
    // to the current one.
    int32_t previouskind;
    // Set from outside through aisetlastthrower and forgotten as soon as a new throw-in is set up.
    PlayerContext* lastthrower;
};
RestartModule rs;
MATCH_SNAPSHOT_STATE(rs);

// Caps the count at the size of the player array, so loops over it cannot run past the end.
uint32_t onpitch(const MatchTeamBlock* b)
{
    return b->onpitch < TEAMPLAYERS ? b->onpitch : TEAMPLAYERS;
}

// Empty slots are skipped, so callbacks may use the player pointer without a null test.
template <typename Fn>
void eachplayer(MatchTeamBlock* b, Fn fn)
{
    for (uint32_t i = 0; i < onpitch(b); i++)
        if (b->players[i])
            fn(b->players[i]);
}

bool keeperholdsball(const MatchTeamBlock* b)
{
    const PlayerContext* h = aiball.holder;
    return h && h->team == b && iskeeper(h) && (aiball.flags & BALL_INHANDS);
}

// A strike being prepared or started is dropped when the team is re-arranged.
void cancelstrike(PlayerContext* p)
{
    if (p->strike.flags & (STRIKE_STARTED | STRIKE_PREPARED))
        aicancelstrike(&p->strike);
}

// Every role goes to a player on the pitch: a taker that cannot be found is
// replaced by the player nearest the spot.
void giverole(PlayerContext* p, PlayerContext* fallback, int32_t state)
{
    // With neither a player nor a fallback the role is simply left unfilled.
    PlayerContext* who = p ? p : fallback;
    if (who)
        setplayerstate(who, state, 0, 1);
}

int32_t clampi(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

bool aiischallengestate(int32_t state)
{
    return (state >= 128 && state <= 133) || (state >= 256 && state <= 259);
}

int32_t aipreviousrestartkind()
{
    return rs.previouskind;
}

PlayerContext* ailastthrower()
{
    return rs.lastthrower;
}

void aisetlastthrower(PlayerContext* player)
{
    rs.lastthrower = player;
}

void aiclearrestart()
{
    rs = RestartModule{};
}

// A player is left alone if either test matches, his state or his position; a strike under way is
// cancelled before the others change state.
void aisetteamstate(MatchTeamBlock* block, int32_t state, int32_t keepstate, int32_t keepposition)
{
    if (!block)
        return;
    eachplayer(block, [&](PlayerContext* p) {
        if (p->state == keepstate || p->position == keepposition)
            return;
        cancelstrike(p);
        setplayerstate(p, state, 0, 0);
    });
}

// Works like aisetteamstate, but spares players in a challenge state, so a challenge already begun
// is not cut short.
void aisetteamstatefree(MatchTeamBlock* block, int32_t state, int32_t keepposition)
{
    if (!block)
        return;
    eachplayer(block, [&](PlayerContext* p) {
        if (p->position == keepposition || aiischallengestate(p->state))
            return;
        cancelstrike(p);
        setplayerstate(p, state, 0, 0);
    });
}

PlayerContext* aigetsetpiecetaker(int team, int32_t entry)
{
    MatchTeamBlock& b = matchstate.teams[team & 1];
    if (entry < 0 || entry >= 9)
        return nullptr;
    PlayerContext* p = aifindsquadplayer(team & 1, b.squad.roles[entry]);
    // When the role's player is not found, a side that is short of players offers the last one in
    // its list. With a full side, or an entry outside 0 to 8, the result is null, and aisetuppiece
    // then turns to the player nearest the spot.
    if (!p && b.onpitch > 0 && b.onpitch < TEAMPLAYERS)
        p = b.players[b.onpitch - 1];
    return p;
}

void aiteamanimation(MatchTeamBlock* block, int32_t keeperanimation, int32_t animation)
{
    eachplayer(block, [&](PlayerContext* p) {
        int32_t id = iskeeper(p) ? keeperanimation : animation;
        // A grounded player gets animation 39 in place of the requested one, and the flag is
        // cleared so this happens once. A request for 38 plays as asked and leaves him flagged.
        if ((p->flags & PFLAG_GROUNDED) && id != 38) {
            id = 39;
            p->flags &= ~PFLAG_GROUNDED;
        }
        playanimation(&p->motion, p->mover.facing, id, nullptr);
    });
}

void aiclearsetpiecemarks(MatchTeamBlock* block)
{
    eachplayer(block, [](PlayerContext* p) {
        if (p->flags & PFLAG_SETPIECEMARK) {
            playanimation(&p->motion, p->mover.facing, 458, nullptr);
            p->flags &= ~PFLAG_SETPIECEMARK;
        }
    });
}

void aisetformationtargets(int team, int32_t formationkind)
{
    eachplayer(&matchstate.teams[team & 1], [&](PlayerContext* p) {
        PitchVector point;
        p->formslot = aiformationtarget(formationkind, p, &point, -1, aiformationweight(p), 1);
        // Slot 0 means the formation has no place for him, so his earlier target stays. The
        // distance to the ball is handled afterwards for everyone, with or without a slot.
        if (p->formslot)
            settarget(&p->mover, &point);
        keepclearofball(p);
    });
}

void aiplacerestartball(int32_t kind)
{
    const MatchState& m = matchstate;
    const PitchGeometry& g = m.pitch;
    // The out point is the starting value, so kinds without a case of their own restart where the
    // ball went out.
    const PitchVector out = {aiball.outpoint.x, 0, aiball.outpoint.z};
    PitchVector spot = out;
    switch (kind) {
    case RESTART_KICKOFF:
        spot = g.centrespot;
        break;
    case RESTART_THROWIN:
        // Moves the spot outwards, away from the middle of the pitch, on whichever side the ball
        // left.
        spot.x = out.x > 0 ? out.x + THROWIN_OUTSIDE : out.x - THROWIN_OUTSIDE;
        break;
    case RESTART_CORNER:
        aicornerspot(&out, &spot);
        break;
    case RESTART_GOALKICK:
        aigoalkickspot(&out, &spot);
        break;
    case RESTART_PENALTY:
        // Penalties use the mark with the opposite index to the restarting team's side, whereas
        // the shoot-out below uses the index of the side itself.
        spot = g.penaltyspots[m.restartside == 0 ? 1 : 0];
        break;
    case RESTART_FREEKICK: {
        const PitchVector* at = &aifoul.position;
        spot = {clampi(at->x, -(g.halfwidth - SPOT_MARGIN), g.halfwidth - SPOT_MARGIN), 0,
                clampi(at->z, -(g.halflength - SPOT_MARGIN), g.halflength - SPOT_MARGIN)};
        // In front of goal the spot is also kept at least 288 from the goal line. With a half
        // length of 2000, a foul at z 1900 would be moved back to 1712 or less.
        if (absi(spot.x) < g.goalareahalfwidth)
            spot.z = clampi(spot.z, -(g.halflength - 288), g.halflength - 288);
        break;
    }
    case RESTART_SHOOTOUT:
        spot = g.penaltyspots[m.restartside & 1];
        break;
    default:
        break;
    }
    spot.y = 0;
    aiball.restartspot = spot;
    // The restart spot is in whole units, but the zone lookup is given 16.16 values.
    const PitchVector spot16 = {fx(spot.x), 0, fx(spot.z)};
    aigetzone(&spot16, &aiball.zone, 0);
}

// Builds the wall of the defending team from the nearest available players. Old marks are cleared
// before the distance test, so a kick from too far out leaves nobody marked.
void aisetupwall(MatchTeamBlock* block)
{
    if (!block)
        return;
    const PitchGeometry& g = matchstate.pitch;
    const PitchVector spot = aiball.restartspot;
    eachplayer(block, [](PlayerContext* p) { p->flags &= ~PFLAG_SETPIECEMARK; });

    const int32_t sixth = g.halfwidth / 6;
    // The wall covers the line from the ball to this team's own goal: its centre for a central
    // spot, otherwise a point 228 to the side the ball is on.
    PitchVector aim = {0, 0, g.goallines[block->side & 1]};
    if (spot.x > sixth)
        aim.x = 228;
    else if (spot.x < -sixth)
        aim.x = -228;
    if (teamdistance(aim.x - spot.x, aim.z - spot.z) > WALL_MAXDISTANCE)
        return;

    int32_t size = 4;
    // Three men suffice far out wide or further from goal. With a half length of 2000, the fourth
    // is dropped once the spot's z is nearer the middle than 944.
    if (absi(spot.x) > 1056 || absi(spot.z) < (g.halflength - 864) - 192)
        size = 3;
    const int32_t h = calcheading(aim.x - spot.x, aim.z - spot.z);
    PitchVector point = spot;
    calcpointahead(&spot, &point, WALL_DISTANCE, h);
    PitchVector step;
    // A full circle is 1024 heading units, so subtracting 256 turns a quarter and the wall runs
    // across the line of the shot. The mask wraps negative results: heading 100 gives 868.
    calcheadingvector(WALL_SPACING, (h - 256) & 1023, &step);
    if ((block->side == 0 && spot.x > sixth) || (block->side != 0 && spot.x < sixth))
        step = {-step.x, 0, -step.z};
    if (absi(spot.x) < sixth) {
        // A central wall starts one step back so that it straddles the line. Four men stand at
        // steps -1, 0, 1 and 2, three men at -1, 0 and 1.
        const int32_t back = (size - 1) >> 1;
        point.x -= step.x * back;
        point.z -= step.z * back;
    }
    for (int32_t i = 0; i < size; i++) {
        // The search passes over excluded players, and each man chosen is excluded below, so
        // nobody is picked twice. If the team runs out, the wall stays shorter.
        PlayerContext* p = aifindnearest(&point, nullptr, block, SEARCH_NOKEY);
        if (!p)
            break;
        aiservices->cmtnotewall(p);
        setplayerstate(p, STATE_WALL, 0, 0);
        p->flags |= PFLAG_SETPIECEMARK | PFLAG_EXCLUDED;
        settarget(&p->mover, &point);
        point.x += step.x;
        point.z += step.z;
    }
    eachplayer(block, [](PlayerContext* p) {
        // Only this wall's men carry the mark now, so players excluded for other reasons keep
        // their flag.
        if (p->flags & PFLAG_SETPIECEMARK)
            p->flags &= ~PFLAG_EXCLUDED;
    });
}

void aisetrestart(int32_t kind, int32_t team)
{
    MatchState& m = matchstate;
    // Must be saved before the new kind overwrites it.
    rs.previouskind = m.restartkind;
    m.restartkind = kind;
    // Any team number other than 0 or 1 counts as team 0.
    if (team >= 2 || team < 0)
        team = 0;
    m.restartteam = team;
    m.restartside = m.teams[team].side;
    if (kind == RESTART_INPLAY) {
        aisetteamturnlock(0, 0);
        aisetteamturnlock(1, 0);
    } else if (kind == RESTART_THROWIN) {
        rs.lastthrower = nullptr;
    }
    // Kind, team and side are all stored by now; aisetuppiece takes them from the match state, not
    // as arguments.
    if (m.teams[0].onpitch > 0)
        aisetuppiece(0);
    if (m.teams[1].onpitch > 0)
        aisetuppiece(1);
}

void aisetuppiece(int team)
{
    MatchState& m = matchstate;
    team &= 1;
    MatchTeamBlock* b = &m.teams[team];
    const int32_t kind = m.restartkind;
    const bool own = m.restartteam == team;
    const bool inplay = kind == RESTART_INPLAY;

    dropteammarking(team);
    aiclearsetpiecemarks(b);
    b->setpieceholders[0] = b->setpieceholders[1] = nullptr;
    // In play the team keeps its receiver, but the match-wide pass receiver is dropped in either
    // case.
    if (!inplay)
        b->receiver = nullptr;
    m.passreceiver = nullptr;

    // The formation number is normally the restart kind. A keeper with the ball in his hands
    // during play selects 3, and otherwise a shoot-out period selects 6 whatever the kind.
    int32_t formation = kind;
    if (inplay && keeperholdsball(b))
        formation = 3;
    else if (m.periodkind == PERIOD_SHOOTOUT)
        formation = 6;
    aisetformationtargets(team, formation);

    // Bit 0 is MATCHFLAG_PLACING: while a sequence is placing the players, everyone goes to state
    // 0 first, and the cases below build on that.
    if (m.flags & 1u)
        aisetteamstate(b, 0, KEEP_NONE, POSITION_NONE);

    const PitchVector spot = aiball.restartspot;
    PlayerContext* keeper = aigetteamkeeper(b);
    PlayerContext* taker = aifindnearest(&spot, nullptr, b, SEARCH_NOKEY);
    PlayerContext* partner = nullptr;
    if (taker) {
        // Excluding the taker for one search makes the same search return the second nearest. The
        // flag must come off again, or later searches would miss him.
        taker->flags |= PFLAG_EXCLUDED;
        partner = aifindnearest(&spot, nullptr, b, SEARCH_NOKEY);
        taker->flags &= ~PFLAG_EXCLUDED;
        if (!partner) {
            // Everybody else is grounded or excluded: the nearest of them.
            int32_t best = SEARCH_NONE;
            eachplayer(b, [&](PlayerContext* p) {
                const int32_t d = teamdistance(p->mover.x - spot.x, p->mover.z - spot.z);
                if (p != taker && d < best) {
                    best = d;
                    partner = p;
                }
            });
        }
    } else {
        // With no ordinary candidate, anyone not excluded may take it, grounded or not, and the
        // keeper becomes the partner.
        int32_t best = SEARCH_NONE;
        eachplayer(b, [&](PlayerContext* p) {
            const int32_t d = teamdistance(p->mover.x - spot.x, p->mover.z - spot.z);
            if (!(p->flags & PFLAG_EXCLUDED) && d < best) {
                best = d;
                taker = p;
            }
        });
        partner = keeper;
    }

    switch (kind) {
    case RESTART_KICKOFF:
        aireattachcontrollers(team);
        aisetteamstate(b, 4, KEEP_NONE, POSITION_NONE);
        if (own && b->onpitch > 0) {
            giverole(taker, nullptr, STATE_KICKOFFTAKER);
            // The two can be the same man when the keeper was both the last resort as taker and
            // the partner; he then stays the taker.
            if (partner && partner != taker)
                giverole(partner, nullptr, STATE_KICKOFFPARTNER);
        }
        break;
    case RESTART_THROWIN:
        b->setupword = 0;
        aisetteamstate(b, 1, KEEP_NONE, POSITION_NONE);
        if (own && taker) {
            giverole(taker, nullptr, STATE_THROWER);
            aiservices->cmtsaytaker(taker);
        }
        break;
    case RESTART_CORNER:
        aisetteamstate(b, 1, KEEP_NONE, POSITION_NONE);
        if (own) {
            // The sign of x times z tells the two diagonals apart, so diagonally opposite corners
            // share a taker: (-500, -2000) is positive and picks TAKER_CORNER1, (-500, 2000) picks
            // TAKER_CORNER0. The 64-bit product cannot overflow.
            const int64_t sign = static_cast<int64_t>(spot.x) * spot.z;
            PlayerContext* p = aigetsetpiecetaker(team, sign > 0 ? TAKER_CORNER1 : TAKER_CORNER0);
            // Resolved here rather than by giverole's fallback, because the commentary must name
            // the player who really takes it.
            if (!p)
                p = taker;
            giverole(p, nullptr, STATE_CORNERTAKER);
            if (p)
                aiservices->cmtsaytaker(p);
        }
        break;
    case RESTART_GOALKICK:
        aisetteamstate(b, 1, KEEP_NONE, POSITION_NONE);
        if (own)
            giverole(keeper, taker, STATE_GOALKICKKEEPER);
        break;
    case RESTART_PENALTY:
        aisetteamstate(b, 0, KEEP_NONE, POSITION_NONE);
        if (own)
            giverole(aigetsetpiecetaker(team, TAKER_PENALTY), taker, STATE_PENALTYTAKER);
        else if (keeper)
            giverole(keeper, nullptr, STATE_KEEPERPENALTY);
        break;
    case RESTART_FREEKICK:
        // Players whose position is 0 keep their present state, unless a role or the wall claims
        // them below.
        aisetteamstate(b, 0, KEEP_NONE, 0);
        if (own) {
            const int32_t half = spot.z >= 0 ? 1 : 0;
            PlayerContext* p = nullptr;
            // The keeper takes the kick himself inside the penalty area of the half whose number
            // equals his team's side; a spot at z 1500 lies in half 1.
            if (keeper && isinpenaltyarea(&spot) && half == b->side)
                p = keeper;
            else
                p = aigetsetpiecetaker(team, TAKER_FREEKICK);
            if (!p)
                p = taker;
            giverole(p, nullptr, STATE_FREEKICKTAKER);
            if (p)
                aiservices->cmtsaytaker(p);
        } else {
            // Has to follow the team state above, which would otherwise overwrite the state of the
            // men in the wall.
            aisetupwall(b);
        }
        break;
    case RESTART_SHOOTOUT:
        aisetteamstate(b, 0, KEEP_NONE, POSITION_NONE);
        if (own)
            giverole(aishootoutplayer(team), taker, STATE_SHOOTOUTKICKER);
        else if (keeper)
            giverole(keeper, nullptr, STATE_KEEPERPENALTY);
        break;
    case RESTART_DEADBALL:
        aisetteamstate(b, 0, KEEP_NONE, POSITION_NONE);
        break;
    case RESTART_LINEUP:
        aisetteamstate(b, STATE_LINEUP, KEEP_NONE, POSITION_NONE);
        break;
    case RESTART_INPLAY:
        // Going back into play changes no states here except that of a keeper of the restarting
        // team who has the ball in his hands.
        if (own && keeper && keeperholdsball(b) && aiteamhaskeeper(b))
            giverole(keeper, nullptr, STATE_KEEPERHOLDS);
        break;
    case RESTART_BOOKING:
    case RESTART_OFFSIDE:
        aisetteamstatefree(b, 1, POSITION_NONE);
        break;
    case RESTART_GOAL: {
        // The team that scored celebrates; after an own goal outside a
        // shoot-out the own-goal player's team is the one that grieves.
        bool scored = own;
        // The own-goal player's team decides, not the restart team: if he plays for team 0, team 0
        // gets 390 and team 1 gets 385.
        if (m.owngoalplayer && m.owngoalplayer->team && m.periodkind != PERIOD_SHOOTOUT)
            scored = m.owngoalplayer->team != b;
        aisetteamstate(b, scored ? 385 : 390, KEEP_NONE, POSITION_NONE);
        break;
    }
    case RESTART_PERIODOVER:
    case RESTART_DRAWN:
        aisetteamstate(b, 391, KEEP_NONE, POSITION_NONE);
        break;
    case RESTART_WON0:
    case RESTART_WON1:
        aisetteamstate(b, 387, KEEP_NONE, POSITION_NONE);
        break;
    case RESTART_MISSEDKICK:
        aisetteamstate(b, 390, KEEP_NONE, POSITION_NONE);
        break;
    default:
        break;
    }
}
