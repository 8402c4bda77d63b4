// Set-piece roles: what players do around a dead ball (player states
// 512..526, and the sent-off player's walk 386). Each taker walks to his
// place, plays his preparation, waits for the referee and the others, lets
// the human aim or makes the computer's choice, strikes the ball and hands
// himself back to open play; the wall, the booked player, the bystanders of
// a booking, the players of a substitution and the line-up have roles of
// their own. Every handler keeps its stage in statearg and measures its
// waits with statetime.
#pragma once
#include <cstdint>

struct PlayerContext;

// The animation sequence of a player: a list of entries, each an animation
// number with a count, played one after the other from the channel's end
// callback.
enum : uint32_t {
    SEQENTRY_ANIM = 0x7FFu,         // bits 0..10
    SEQENTRY_LOOPBACK = 1u << 11,   // not played: the list starts again
    SEQENTRY_LAST = 1u << 12,       // played once, without a callback
    SEQENTRY_TIMED = 1u << 16,      // the count is ticks, not plays
    SEQENTRY_COUNTSHIFT = 17,
};
constexpr uint32_t seqentry(int32_t anim, uint32_t count, uint32_t marks = 0)
{
    return (static_cast<uint32_t>(anim) & SEQENTRY_ANIM) | marks | (count << SEQENTRY_COUNTSHIFT);
}
// The position word (actwork[6]): index, entries, running, last entry reached.
enum : uint32_t {
    SEQPOS_INDEX = 0xFFFFu,
    SEQPOS_COUNTSHIFT = 16,
    SEQPOS_COUNTMASK = 0x3FFFu,
    SEQPOS_RUNNING = 1u << 30,
    SEQPOS_LAST = 1u << 31,
};
constexpr int ACTWORK_SEQPOS = 6;   // the counter word is ACTWORK_TICKS

// Match-lifetime state: the set-piece style and step flag, the previous
// throw-in and corner styles, the human time limit and the kick time.
void aiclearsetpieces();
int32_t aisetpiecestyle();
int32_t aisetpiecestep();
uint32_t aihumantimelimit();   // the match tick at which a waiting human kick is forced
uint32_t aisetpiecekicktime();

void aistartanimsequence(PlayerContext* player, int32_t count, const uint32_t* list);
void aianimsequencenext(PlayerContext* player);
int aianimsequencerestart(PlayerContext* player);
int aianimsequencestate(PlayerContext* player);
int32_t aipickanimation(const int32_t* table, int32_t index);
PlayerContext* ainextoutfieldplayer(PlayerContext* player);

int aikickofftaker(PlayerContext* player);
int aikickoffpartner(PlayerContext* player);
int aithrowintaker(PlayerContext* player);
int aicornertaker(PlayerContext* player);
int aipenaltytaker(PlayerContext* player);
int aibookedplayer(PlayerContext* player);
int aisubleaving(PlayerContext* player);
int aisubnowalk(PlayerContext* player);
int aigoalkickkeeper(PlayerContext* player);
int ailineup(PlayerContext* player);
int aiwall(PlayerContext* player);
int aibookingbystander(PlayerContext* player);
int aiwalkoff(PlayerContext* player);
