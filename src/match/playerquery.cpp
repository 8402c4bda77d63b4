// Player queries and the strike event (see playerquery.h).
#include "match/playerquery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <emmintrin.h>

#include "lib/core/maths.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/balltouch.h"
#include "match/matchstate.h"
#include "match/mover.h"
#include "match/passrating.h"
#include "match/actions.h"
#include "match/fixmath.h"
#include "match/tactics.h"
#include "match/playerctx.h"
#include "match/restarts.h"
#include "match/strike.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"

const KickRecord KICKRECORDS[10] = {
    {12, 3}, {6, 4}, {5, 5}, {4, 6}, {1, 1}, {2, 0}, {3, 2}, {1, 1}, {2, 0}, {3, 1},
};

const ReceiverCone RECEIVERCONES[3] = {
    {512, 4, 142, 2400},
    {1280, 6, 114, 400},
    {2560, 4, 114, 1600},
};

namespace {

constexpr int32_t SLOW = 0x4CCC;   // 0.3: below this a player counts as standing
constexpr int32_t GAITLIMIT[3] = {12 * FX_ONE, 5 * FX_ONE, 5 * FX_ONE};

// 1/k in 16.16 for the interception scan.
constexpr std::array<int32_t, INTERCEPT_TICKS + 1> RECIPROCALS = [] {
    std::array<int32_t, INTERCEPT_TICKS + 1> r{};
    for (int32_t i = 1; i <= INTERCEPT_TICKS; i++)
        r[static_cast<size_t>(i)] = 65536 / i;
    return r;
}();

// From tick 3 on, 1/k fits in 16 signed bits: beside 16384 it makes the
// 16-bit pair that one multiply-add turns, with an offset paired with 2,
// into offset * (1/k) + 0.5 in 16.16, the product fxmul rounds.
constexpr int32_t PAIREDFROM = 3;
constexpr std::array<int32_t, INTERCEPT_TICKS + 1> RECIPROCALPAIRS = [] {
    std::array<int32_t, INTERCEPT_TICKS + 1> r{};
    for (int32_t i = PAIREDFROM; i <= INTERCEPT_TICKS; i++)
        r[static_cast<size_t>(i)] = static_cast<int32_t>((16384u << 16) | static_cast<uint32_t>(65536 / i));
    return r;
}();

// An offset of 16 signed bits paired with 2, for the multiply-add above.
__m128i offsetpair(int32_t d)
{
    return _mm_set1_epi32(static_cast<int32_t>((2u << 16) | static_cast<uint16_t>(d)));
}

// The interception scan's speed needed at ticks k..k+3 (k >= PAIREDFROM), as
// calcapproxlength(u + fxmul(dx, 1/k), w + fxmul(dz, 1/k)) makes it: the
// products are exact in 32 bits, and every sum stays far from overflow.
__m128i neededfour(__m128i dxpair, __m128i dzpair, __m128i u, __m128i w, int32_t k)
{
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&RECIPROCALPAIRS[static_cast<size_t>(k)]));
    const __m128i x = _mm_add_epi32(u, _mm_srai_epi32(_mm_madd_epi16(dxpair, r), 16));
    const __m128i z = _mm_add_epi32(w, _mm_srai_epi32(_mm_madd_epi16(dzpair, r), 16));
    const __m128i sx = _mm_srai_epi32(x, 31), sz = _mm_srai_epi32(z, 31);
    const __m128i ax = _mm_sub_epi32(_mm_xor_si128(x, sx), sx), az = _mm_sub_epi32(_mm_xor_si128(z, sz), sz);
    const __m128i xlonger = _mm_cmpgt_epi32(ax, az);
    const __m128i shorter = _mm_or_si128(_mm_and_si128(xlonger, az), _mm_andnot_si128(xlonger, ax));
    return _mm_sub_epi32(_mm_add_epi32(ax, az), _mm_srli_epi32(shorter, 1));
}

// Narrows lo..hi to the ticks k at which the interception scan's speed
// needed, calcapproxlength(u + fxmul(dx, 1/k), w + fxmul(dz, 1/k)), can be
// within s; false when none can. The approximate length is never less than
// the straight one, and each rounded product lies within |d| / 65536 + 1/2
// of d / k, so the speed needed is more than s wherever the straight length
// of (u + dx t, w + dz t), t = 1/k, is more than s plus those two margins:
// outside the roots of a quadratic in t. A further unit, and a tick each
// way, keep the floating-point roots on the safe side.
bool reachableticks(int32_t u, int32_t w, int32_t dx, int32_t dz, int32_t s, int32_t& lo, int32_t& hi)
{
    const double X = dx, Z = dz;
    const double r = s + (std::abs(X) + std::abs(Z)) / 65536.0 + 2.0;
    const double a = X * X + Z * Z, b = u * X + w * Z, c = double(u) * u + double(w) * w - r * r;
    if (a == 0)
        return c <= 0;
    const double disc = b * b - a * c;
    if (disc < 0)
        return false;
    const double root = std::sqrt(disc);
    const double tlate = (-b - root) / a, tearly = (-b + root) / a;   // t = 1/k: the later tick has the smaller t
    if (tearly <= 0)
        return false;
    const double kfirst = 1.0 / tearly;
    if (kfirst > hi + 1)
        return false;
    lo = std::max(lo, static_cast<int32_t>(kfirst) - 1);
    if (tlate > 0) {
        const double klast = 1.0 / tlate;
        if (klast < hi)
            hi = static_cast<int32_t>(klast) + 1;
    }
    return lo <= hi;
}

// A heading difference wrapped into -512..511 and its size 0..512.
int32_t wraph(int32_t h)
{
    return ((h + 512) & 1023) - 512;
}
int32_t turnsize(int32_t h)
{
    return std::abs(wraph(h));
}

// The distance covered while the speed goes from v0 to v1 over t (16.16),
// nothing when both ends are slower than a walk.
int32_t ramp(int32_t v0, int32_t v1, int32_t t)
{
    if (v0 < SLOW && v1 < SLOW)
        return 0;
    return fxmul((v0 + v1) >> 1, t);
}

} // namespace

int32_t rundistance(const MoverRecord* mover, int32_t ticks, int32_t speed, int32_t heading, int sprint, int forward)
{
    const MoverRecord& m = *mover;
    const int32_t G = forward ? GAITLIMIT[0] : GAITLIMIT[std::clamp(m.gait, 0, 2)];
    int32_t W, A, Ainv;
    if (sprint) {
        W = std::min(speed, m.sprintspeed);
        A = m.sprintaccel;
        Ainv = m.sprintaccelinv;
    } else {
        W = std::min(speed, m.basespeed);
        A = m.accel;
        Ainv = m.accelinv;
    }
    W = std::min(W, G);
    const int32_t Vs = m.velocity.distance;
    const int32_t p = turnsize(m.course - heading) >> 5;
    int32_t t = static_cast<int32_t>(static_cast<uint32_t>(ticks - p * (Vs >> 16)) << 16);
    if (t <= 0)
        return 0;

    int32_t D = 0;
    if (Vs == W) {
        if (W >= FX_ONE)
            D = fxmul(W, t);
    } else {
        // Braking to W, or speeding up to it; then cruising at W.
        const bool braking = Vs > W;
        const int32_t rate = braking ? m.decel : A;
        const int32_t change = fxmul(braking ? Vs - W : W - Vs, braking ? m.decelinv : Ainv);
        if (change >= t) {
            const int32_t Ve = braking ? Vs - fxmul(rate, t) : Vs + fxmul(rate, t);
            D = ramp(Vs, Ve, t);
        } else {
            D = ramp(Vs, W, change);
            t -= change;
            if (W >= SLOW)
                D += fxmul(W, t);
        }
    }
    return D >> 16;
}

int32_t predictintercept(const PitchVector* runner, int32_t runnerspeed, const PitchVector* ball, int32_t ballvx,
                         int32_t ballvz, PitchVector* out)
{
    const int32_t u = ballvx >> 16, w = ballvz >> 16, s = runnerspeed >> 16;
    *out = {ball->x + INTERCEPT_TICKS * u, 0, ball->z + INTERCEPT_TICKS * w};
    if (s == 0)
        return -1;
    const int32_t dx = ball->x - runner->x, dz = ball->z - runner->z;
    // The speed needed at tick k is the length of the ball's velocity plus
    // the runner's offset shared over k ticks. The approximate length keeps
    // the triangle inequality to the whole unit, so that speed is never less
    // than the difference of the two parts' lengths, and the offset's part
    // only shrinks as k grows: the ticks where it can come within his speed
    // form one run, found by halving, and only that run is walked.
    const int32_t ballpart = calcapproxlength(u, w);
    auto offsetpart = [&](int32_t k) {
        const int32_t R = RECIPROCALS[static_cast<size_t>(k)];
        return calcapproxlength(fxmul(dx, R), fxmul(dz, R));
    };
    auto needed = [&](int32_t k) {
        const int32_t R = RECIPROCALS[static_cast<size_t>(k)];
        return calcapproxlength(u + fxmul(dx, R), w + fxmul(dz, R));
    };
    // The first tick of from..INTERCEPT_TICKS from which on `holds` is true
    // (INTERCEPT_TICKS + 1 when it never is); `holds` turns true only once,
    // and is false before `from`. The search gallops out from a guess, then
    // halves: a good guess settles it in two or three looks.
    auto firsttick = [](int32_t from, int32_t guess, auto holds) {
        guess = std::clamp(guess, from, INTERCEPT_TICKS);
        int32_t lo, hi;   // the answer lies in lo..hi
        if (holds(guess)) {
            hi = guess;
            int32_t step = 1;
            while (hi - step >= from && holds(hi - step)) {
                hi -= step;
                step *= 2;
            }
            lo = std::max(from, hi - step + 1);
        } else {
            lo = guess + 1;
            int32_t step = 1;
            while (guess + step <= INTERCEPT_TICKS && !holds(guess + step)) {
                lo = guess + step + 1;
                step *= 2;
            }
            hi = std::min(guess + step, INTERCEPT_TICKS + 1);
        }
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            if (holds(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    // The offset's part is about its length over k: the tick where it comes
    // down to a bound is about that length over the bound.
    const int64_t offset = calcapproxlength(dx, dz);
    auto guessfor = [&](int32_t bound) {
        return bound > 0 ? static_cast<int32_t>(std::min<int64_t>(offset / bound, INTERCEPT_TICKS)) : INTERCEPT_TICKS;
    };
    const int32_t first =
        firsttick(1, guessfor(ballpart + s), [&](int32_t k) { return offsetpart(k) <= ballpart + s; });
    // The run ends where the offset's part falls below the ball's less his
    // speed: never when he is as fast as the ball, and not before it began
    // (falling below that, it has fallen below the ball's plus his speed).
    const int32_t after =
        ballpart - s <= 0 ? INTERCEPT_TICKS + 1
                          : firsttick(s > 0 ? first : 1, guessfor(ballpart - s),
                                      [&](int32_t k) { return offsetpart(k) < ballpart - s; });
    // Only the ticks where he can come within reach are looked at: the
    // first of them sees the speed needed at the tick before, as the scan
    // would have had it passing over those between.
    int32_t k = first, last = std::min(after, INTERCEPT_TICKS + 1) - 1;
    if (!reachableticks(u, w, dx, dz, s, k, last))
        return -1;
    const int32_t end = last + 1;
    int32_t prev = k > 1 ? needed(k - 1) : 10000;
    // Within reach, and waiting longer no longer helps: the meeting.
    auto meets = [&](int32_t t, int32_t n) {
        if (n <= s && n >= prev) {
            out->x = ball->x + t * u;
            out->z = ball->z + t * w;
            return true;
        }
        prev = n;
        return false;
    };
    // Most of the run lies out of his reach: four ticks at a time are
    // passed over when all four are, and looked at one by one otherwise.
    if (dx >= INT16_MIN && dx <= INT16_MAX && dz >= INT16_MIN && dz <= INT16_MAX) {
        for (; k < PAIREDFROM && k < end; k++)
            if (meets(k, needed(k)))
                return k;
        const __m128i dxpair = offsetpair(dx), dzpair = offsetpair(dz);
        const __m128i uu = _mm_set1_epi32(u), ww = _mm_set1_epi32(w), reach = _mm_set1_epi32(s);
        for (; k + 4 <= end; k += 4) {
            const __m128i n = neededfour(dxpair, dzpair, uu, ww, k);
            if (_mm_movemask_epi8(_mm_cmpgt_epi32(n, reach)) == 0xFFFF) {
                prev = _mm_cvtsi128_si32(_mm_shuffle_epi32(n, 3));
                continue;
            }
            alignas(16) int32_t four[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(four), n);
            for (int32_t j = 0; j < 4; j++)
                if (meets(k + j, four[j]))
                    return k + j;
        }
    }
    for (; k < end; k++)
        if (meets(k, needed(k)))
            return k;
    return -1;
}

PlayerContext* findreceiverincone(const PitchVector* origin, int32_t heading, int32_t key, MatchTeamBlock* team,
                                  int32_t kind, int32_t distance)
{
    if (!team || kind < 0 || kind > 3)
        return nullptr;
    const ReceiverCone& cone = RECEIVERCONES[kind == 3 ? 1 : kind];
    const int32_t preferred = kind == 3 ? distance : cone.preferred;
    uint32_t best = 0x200000;
    PlayerContext* result = nullptr;
    const uint32_t n = std::min<uint32_t>(team->onpitch, TEAMPLAYERS);
    for (uint32_t i = 0; i < n; i++) {
        PlayerContext* q = team->players[i];
        if (!q || (q->flags & (PFLAG_EXCLUDED | PFLAG_GROUNDED)) || q->position == key || (kind != 0 && iskeeper(q)))
            continue;
        const int32_t dx = q->mover.x - origin->x, dz = q->mover.z - origin->z;
        const int32_t d = teamdistance(dx, dz);
        int32_t a = turnsize(calcheading(dx, dz) - heading);
        int32_t e = std::abs(d - preferred);
        uint32_t score;
        if ((q->flags & PFLAG_TEAMMOVE) && q->team && (q->team->teammove == 2 || q->team->teammove == 3)) {
            // A team move's runner is the pass the move is built for.
            a >>= 1;
            e >>= 1;
            score = 0;
        } else {
            score = static_cast<uint32_t>(a + (e >> cone.shift));
        }
        if (score < best && a < cone.anglelimit && e < cone.errorlimit) {
            best = score;
            result = q;
        }
    }
    return result;
}

int chooseplayertocontrol(PlayerContext* player)
{
    const MatchState& m = matchstate;
    const BallRecord& b = aiball;
    if (b.holder == player)
        return 0;
    MatchTeamBlock* team = player->team;
    if (!team)
        return 1;
    const int32_t kind = m.restartkind;
    PlayerContext* candidate = nullptr;
    PlayerContext* taker = m.aimtaker;
    if (taker && (kind == RESTART_THROWIN || kind == RESTART_CORNER || kind == RESTART_GOALKICK ||
                  kind == RESTART_FREEKICK || kind == 7 || taker->state == STATE_KEEPERHOLDS)) {
        // At a set piece the control goes round the outfield players.
        const uint32_t n = std::min<uint32_t>(team->onpitch, TEAMPLAYERS);
        for (uint32_t j = 0; j < n && !candidate; j++) {
            PlayerContext* q = team->players[(static_cast<uint32_t>(player->index) + j) % n];
            if (q && !iskeeper(q) && !q->control && q != taker)
                candidate = q;
        }
    } else {
        const MatchTeamBlock* other = team->other;
        int32_t d = 1;
        // Without a chaser of either side nobody is ahead in the race.
        if (other && other->chaser && team->chaser)
            d = other->chaser->mover.toball.distance - team->chaser->mover.toball.distance;
        if ((!b.holder && d > -128) || (team->teamflags & TEAMFLAG_ATTACKING) || d >= 0 || team->humans > 1) {
            const PitchVector point = team->receiver ? playerposition(team->receiver) : b.landingpoint;
            const bool inplay = kind == RESTART_INPLAY;
            if ((inplay && b.holder && b.holder->state == STATE_GOALKICKKEEPER) || (inplay && team->humans >= 2) ||
                !inplay)
                candidate = aifindnearestfreeorany(&point, team, SEARCH_NOKEY);
            else
                candidate = aifindnearestallowingany(&point, team, player->position, 1);
        } else {
            candidate = aifindbestdefenderornearest(&b.landingpoint, team, SEARCH_NOKEY);
        }
    }
    if (!candidate)
        return 1;
    if (candidate == player)
        return 2;
    if (matchstate.aimreceiver == player)
        matchstate.aimreceiver = candidate;
    passcontrol(player, candidate);
    team->queuedkicker = nullptr;
    return 1;
}

int challengecheck(PlayerContext* player, PlayerContext* opponent)
{
    PlayerContext* A = player;
    PlayerContext* B = opponent;
    const BallRecord& b = aiball;
    if (!B || B->countdown != 0 || b.position.y > 32)
        return 0;
    if (b.holder == A && (matchstate.possessionticks < 120 || (b.flags & BALL_INHANDS)))
        return 0;
    const int32_t bd = B->mover.toball.distance;
    if (bd > aicontrolreach(B) || (!isfacingball(&B->mover) && bd > 16))
        return 0;
    if (A->mover.velocity.distance < SLOW)
        return 1;
    // Both measures are taken from the challenger's side: he wins when he is
    // the nearer to the ball, or the better on it. Taken from the holder's
    // side, a holder nearer the ball lost it at once and a better dribbler
    // lost it more often.
    const int32_t g = bd - A->mover.toball.distance;
    if (g < -32)
        return 1;
    int32_t c = dribbleskill(B) - dribbleskill(A);
    if (g >= 0) {
        c -= 2;
    } else {
        c += 2;
        const int32_t a = turnsize(B->mover.toball.heading - A->mover.toball.heading);
        if (a < 128)
            c += a >> 4;
    }
    return static_cast<int32_t>(airandom() & 15) + 2 < std::max(c, 3) ? 1 : 0;
}

void carrystep(const PlayerContext* player, TargetVector* out, int32_t distance, int32_t heading)
{
    distance = std::min(distance, 32);
    const PlayerMatchRecord* r = player->matchrec;
    if (r && r->sprintleft != 0 && !(r->recflags & REC_EXHAUSTED))
        distance *= 2;
    calcpolar(distance, heading, out);
}

int pointside(const PlayerContext* player, const PitchVector* point)
{
    const int32_t dx = point->x - player->mover.x, dz = point->z - player->mover.z;
    if (dx == 0 && dz == 0)
        return 1;
    return wraph(calcheading(dx, dz) - player->mover.facing) < 0 ? 1 : 0;
}

void contactstartpoint(const PlayerContext* player, int32_t anim, const PitchVector* point, int32_t ax, int32_t az,
                       const PitchVector* from, PitchVector* out)
{
    TargetVector t;
    int32_t H;
    if (from)
        H = calcbearing(point, from, &t);
    else if (ax != 0 || az != 0)
        H = fixatan2(ax, az) >> 6;
    else
        H = calcbearing(point, &matchstate.pitch.goalpoints[player->team ? player->team->side : 0], &t);
    int32_t r = 0, h = 0;
    probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &r, &h);
    const int32_t rel = from ? 0 : foldheading(h - probeheading(anim, 0));
    int32_t F = H + 512 + rel;
    if (matchstate.optionflags & MATCHOPT_KEEPERTURN)
        F += 512;
    calcpointbehind(point, out, r, foldheading(F));
    out->y = 0;
}

int contactendpoint(int32_t anim, const PitchVector* start, const PitchVector* toward, PitchVector* out)
{
    int32_t r1, h1, r2, h2;
    if (probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &r1, &h1) < 0 ||
        probeanim(anim, 0, ANIMTIME_LENGTH, 0, 1, &r2, &h2) < 0)
        return 0;
    TargetVector t;
    const int32_t b = calcbearing(start, toward, &t);
    calcpointahead(start, out, r2, b - h1 + h2);
    out->y = 0;
    return 1;
}

const KickRecord* choosekickrecord(int32_t facing, int keeper, int32_t height, int offground, int32_t kickclass,
                                   int32_t dx, int32_t dz)
{
    auto K = [](int n) { return &KICKRECORDS[n - 1]; };   // K1..K10
    const int b = (dx != 0 || dz != 0) && aiheadingbehind(facing, calcheading(dx, dz)) ? 1 : 0;
    const int c = (kickclass & 64) ? 2 : (kickclass & 16) ? 0 : 1;
    if (offground)
        return b ? K(3) : K(4);
    if (kickclass == 48)
        return b ? K(5) : K(1);
    if (keeper) {
        static constexpr int KEEPER[3] = {8, 9, 10};
        return c == 2 && b ? K(9) : K(KEEPER[c]);
    }
    const int band = height < 57 ? 0 : height < 114 ? 1 : 2;
    if (band == 2)
        return b ? K(3) : K(4);
    if (band == 1)
        return K(2);
    static constexpr int LOW[3] = {5, 6, 7};
    return K(LOW[c]);
}

int onstrikeevent()
{
    PlayerContext* p = matchstate.currentplayer;
    if (!p)
        return 0;
    if (aiball.carrier == p)
        aiball.carrier = nullptr;
    StrikeRecord* s = &p->strike;
    if (!(s->flags & STRIKE_STARTED))
        return 0;
    if (s->touchkind >= 15) {
        aicancelstrike(s);
        return 0;
    }
    if (!aistrikeball(s)) {
        if (matchstate.ballclaimant == p)
            matchstate.ballclaimant = nullptr;
        return 1;
    }
    MatchTeamBlock* team = p->team;
    if (team && team->queuedkicker == p)
        team->queuedkicker = nullptr;
    checkoffsidepass(p, &s->aim);
    if (p->prevstate == STATE_THROWER || p->prevstate == STATE_KEEPERHOLDS)
        aiholdballtouch(30);
    matchstate.ballclaimant = team ? team->receiver : nullptr;
    return 1;
}
