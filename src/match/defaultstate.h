// The default state of an outfield player the team update may interrupt:
// inline, since the team update asks it of nearly every figure every step.
#pragma once
#include <cstdint>
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/tactics.h"
#include "match/teamblock.h"

namespace defaultstate {
constexpr int32_t LOWBALL = 115;
constexpr int32_t CHALLENGEMARGIN = 64;
// The computer's special challenge, started from the press.
constexpr int32_t STATE_SPECIALCHALLENGE = 260;
} // namespace defaultstate

[[gnu::always_inline]] inline void choosedefaultstateinline(PlayerContext* p)
{
    if (!p || !p->team)
        return;
    MatchState& m = matchstate;
    MatchTeamBlock* team = p->team;
    PlayerContext* holder = aiballholder();
    const bool inplay = m.restartkind == RESTART_INPLAY;
    int32_t next = p->state;

    if (!holder) {
        if (inplay) {
            next = 4;
            PlayerContext* claimant = m.ballclaimant;
            if (!claimant || claimant->team != team) {
                if (team->chaser == p && p->state != 899)
                    next = 906;
            } else if (claimant == p) {
                const int32_t height = aiball.apexheight > aiballposition()->y ? aiball.apexheight
                                                                                   : aiballposition()->y;
                next = height < defaultstate::LOWBALL && aiball.flightstep < aiball.landingstep ? 911 : 906;
            }
        } else if (!p->control) {
            next = 4;
        }
    } else if (holder->team == team) {
        if (holder == p)
            team->inpossession = p;
        else
            next = team->receiver == p ? 908 : 4;
    } else if (inplay) {
        bool kept = false;
        if (iskeeper(holder) && (aiball.flags & BALL_INHANDS)) {
            next = 4;
        } else if (team->challenger == p) {
            // The presser's special challenge is his press carried to the
            // ball: he is left in it until its move ends (its handler hands
            // him back), or it would start again every step and never reach
            // its contact.
            if (p->state != 768 && p->state != defaultstate::STATE_SPECIALCHALLENGE) {
                next = 768;
                dropmarking(p);
            }
            kept = true;
        } else {
            PlayerContext* c = team->challenger;
            if (c && p->state == 768 &&
                p->mover.toball.distance > c->mover.toball.distance + defaultstate::CHALLENGEMARGIN) {
                next = 4;
            } else if (next == 768) {
                dropmarking(p);
                kept = true;
            }
        }
        if (p->state == 768 && !kept) {
            setplayerstate(p, 1, 0, 0);
            next = 1;
        }
    }

    if (m.restartkind == RESTART_KICKOFF)
        next = 4;
    if (next != p->state)
        setplayerstate(p, next, 0, 0);
}
