// Pass and shot option rating (see passrating.h).
#include "match/passrating.h"
#include <algorithm>
#include <cstdlib>
#include <emmintrin.h>
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/playerctx.h"
#include "match/runtarget.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"

// Percent factors by a 0..19 skill for kicks that turn the player more than a right angle from
// where he faces. This row serves turns of 256 to 341 and the next one turns of 342 and more. At
// skill 9 they give 70 and 35; from skill 15 up the two rows are equal.
const int32_t goodanglevalue[20] = {20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80, 90, 95, 98, 100, 100, 105, 110, 115, 120};
const int32_t pooranglevalue[20] = {3, 5, 8, 10, 12, 15, 20, 25, 30, 35, 50, 60, 70, 85, 90, 100, 105, 110, 115, 120};
// By shot power, the distance past which airateshots stops counting extra length. Entries from
// 1728 up have no effect there, because the cut applies only to shots within SHOTRANGELIMIT, which
// is 1728.
const int32_t shotrange[20] = {672,  816,  816,  1008, 1056, 1248, 1344, 1344, 1392, 1536,
                               1728, 1920, 2208, 2352, 2640, 3120, 3168, 3408, 3648, 3888};
// By shot accuracy, the base of the sideways error. airateshots doubles it, halves it once per
// team level and adds 16, so the best skill still leaves a small spread.
const int32_t shoterror[20] = {54, 51, 48, 46, 43, 40, 37, 34, 31, 28, 26, 23, 20, 17, 14, 11, 9, 6, 3, 0};

const uint8_t ASINTABLE[512] = {
    0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5,
    5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,
    10, 11, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15,
    15, 16, 16, 16, 17, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20,
    20, 21, 21, 21, 22, 22, 22, 23, 23, 23, 24, 24, 24, 25, 25, 25,
    26, 26, 26, 27, 27, 27, 28, 28, 28, 28, 29, 29, 29, 30, 30, 30,
    31, 31, 31, 32, 32, 32, 33, 33, 33, 34, 34, 34, 35, 35, 35, 36,
    36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 40, 40, 40, 41, 41,
    41, 42, 42, 42, 42, 43, 43, 43, 44, 44, 44, 45, 45, 45, 46, 46,
    46, 47, 47, 47, 48, 48, 48, 49, 49, 49, 50, 50, 50, 51, 51, 51,
    52, 52, 52, 53, 53, 53, 54, 54, 54, 55, 55, 55, 56, 56, 57, 57,
    57, 58, 58, 58, 59, 59, 59, 60, 60, 60, 61, 61, 61, 62, 62, 62,
    63, 63, 63, 64, 64, 64, 65, 65, 65, 66, 66, 66, 67, 67, 67, 68,
    68, 69, 69, 69, 70, 70, 70, 71, 71, 71, 72, 72, 72, 73, 73, 73,
    74, 74, 75, 75, 75, 76, 76, 76, 77, 77, 77, 78, 78, 78, 79, 79,
    80, 80, 80, 81, 81, 81, 82, 82, 82, 83, 83, 84, 84, 84, 85, 85,
    85, 86, 86, 86, 87, 87, 88, 88, 88, 89, 89, 89, 90, 90, 91, 91,
    91, 92, 92, 92, 93, 93, 94, 94, 94, 95, 95, 95, 96, 96, 97, 97,
    97, 98, 98, 99, 99, 99, 100, 100, 100, 101, 101, 102, 102, 102, 103, 103,
    104, 104, 104, 105, 105, 106, 106, 106, 107, 107, 108, 108, 108, 109, 109, 110,
    110, 110, 111, 111, 112, 112, 112, 113, 113, 114, 114, 115, 115, 115, 116, 116,
    117, 117, 118, 118, 118, 119, 119, 120, 120, 120, 121, 121, 122, 122, 123, 123,
    124, 124, 124, 125, 125, 126, 126, 127, 127, 128, 128, 128, 129, 129, 130, 130,
    131, 131, 132, 132, 133, 133, 133, 134, 134, 135, 135, 136, 136, 137, 137, 138,
    138, 139, 139, 140, 140, 141, 141, 142, 142, 143, 143, 144, 144, 145, 145, 146,
    146, 147, 147, 148, 148, 149, 149, 150, 150, 151, 151, 152, 152, 153, 153, 154,
    155, 155, 156, 156, 157, 157, 158, 158, 159, 160, 160, 161, 161, 162, 162, 163,
    164, 164, 165, 165, 166, 167, 167, 168, 169, 169, 170, 170, 171, 172, 172, 173,
    174, 174, 175, 176, 176, 177, 178, 178, 179, 180, 180, 181, 182, 183, 183, 184,
    185, 186, 186, 187, 188, 189, 190, 190, 191, 192, 193, 194, 195, 195, 196, 197,
    198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 213, 214,
    215, 216, 218, 219, 221, 222, 224, 225, 227, 229, 231, 233, 236, 238, 242, 246,
};

namespace {

// Skills the rating reads.
constexpr int SKILL_KICKANGLE = 9, SKILL_SHOTACCURACY = 14, SKILL_SHOTPOWER = 15;

// Tuning.
constexpr int32_t LANERADIUS = 96, LANECONEMIN = 43, LANECONEMAX = 128;
// Passes under GROUNDLIMIT start out as ground passes, and those of LOFTDISTANCE or more have
// their lane examined. Between 1200 and 1920 an opponent in the lane is therefore what turns a
// ground pass into a lofted one.
constexpr int32_t LOFTDISTANCE = 1200, GROUNDLIMIT = 1920, HIGHBALLLIMIT = 720, THROWLIMIT = 1200;
// HIGHBALL is compared both with the ball's present height and with a pass's lift. LOFTMIN has to
// stay above it, or a short lofted pass would be rated by the ground rules.
constexpr int32_t LANENEAR = 240, HIGHBALL = 114, LOFTMIN = 228;
constexpr int32_t STRONGPASS = 140;
constexpr int32_t SHOTRANGELIMIT = 1728, LONGSHOT = 768, KEEPERBODY = 48, KEEPERREACH = 80, KEEPERNEAR = 288;
constexpr int32_t BLOCKERCONE = 85, CLOSINGBASE = 128, CLOSINGBOX = 48, CLOSINGCONE = 171;
constexpr int32_t BOXHALFWIDTH = 1056, GOALHALF = 228;

// By the team's tactic 0..4.
constexpr int32_t KINDBONUS[3][5] = {{100, 100, 80, 50, 40}, {0, 10, 30, 30, 40}, {0, 5, 10, 10, 10}};
// Rows are the distance bands from near to far, columns the tactic.
constexpr int32_t SHOTRANGEVALUE[5][5] = {
    {200, 200, 200, 200, 200}, {150, 150, 150, 150, 150}, {80, 60, 50, 0, 0}, {20, 10, 5, 0, 0}, {10, 5, 0, 0, 0}};
// Rows are the bands of the angle the goal mouth opens, from narrow to wide, columns the tactic.
constexpr int32_t SHOTANGLEVALUE[5][5] = {
    {40, 20, 5, 0, 0}, {50, 35, 20, 20, 20}, {100, 90, 60, 60, 60}, {100, 100, 95, 95, 95}, {100, 100, 100, 100, 100}};
// By the team's style 0..2: length bands short, middle, long, very long.
constexpr int32_t LENGTHVALUE[4][3] = {{0, 20, 0}, {20, 60, 30}, {40, 50, 30}, {20, 5, 70}};
// By the receiver's zone (deep own half, own half near the centre line,
// attacking half near it, deep attacking half; wide then central) and style.
constexpr int32_t ZONEVALUE[8][3] = {{40, 40, 40}, {20, 0, 20}, {30, 20, 40}, {30, 20, 35},
                                     {0, 20, 0},   {20, 40, 0}, {20, 40, 10}, {50, 50, 50}};

// These clamps keep the values inside the tuning tables' columns; the level is also a shift count
// and is subtracted from 2 in airateshots.
int32_t tacticof(const PlayerContext* p) { return std::clamp<int32_t>(p->team->tactic, 0, 4); }
int32_t styleof(const PlayerContext* p) { return std::clamp<int32_t>(p->team->style, 0, 2); }
int32_t levelof(const PlayerContext* p) { return std::clamp<int32_t>(p->team->levels[0], 0, 2); }
PitchVector groundof(const PlayerContext* p) { return {p->mover.x, 0, p->mover.z}; }

int32_t oppdist(const PlayerContext* p, const PlayerContext* o) { return p->team->oppdist[p->index][o->index]; }
int32_t oppheading(const PlayerContext* p, const PlayerContext* o)
{
    return p->team->oppheading[p->index][o->index];
}

// Far enough that a search from anywhere on the pitch measures 65535 or
// more: the place the nearest-opponent search sees an opponent it skips at.
constexpr int32_t NOWHERE = 1 << 28;

// The view's opponent indices also index the arrays in ShotAngles, which are sized by TEAMPLAYERS,
// so the two sizes must stay equal.
static_assert(OpponentView::PLAYERS == TEAMPLAYERS);

int32_t passsafety(OpponentView& view, PlayerContext* receiver, const PitchVector* target, const TargetVector* range,
                   int32_t* lift);

} // namespace

// Copies the opponents' positions once, so a view describes the moment it was made and must be
// rebuilt after players move. Distances, headings and cones start unknown and are filled in later.
OpponentView::OpponentView(PlayerContext* p) : player(p), n(0), known{}
{
    const MatchTeamBlock* opps = p->team->other;
    n = opps ? std::min<uint32_t>(opps->onpitch, TEAMPLAYERS) : 0;
    for (uint32_t i = 0; i < n; i++) {
        const PlayerContext* o = opps->players[i];
        who[i] = o;
        // aifindnearest's screen with no key.
        const bool skip = !o || (o->flags & (PFLAG_EXCLUDED | PFLAG_GROUNDED)) || o->position == SEARCH_NOKEY;
        // A skipped opponent keeps his slot, so index i means the same man in who, x, z and the
        // cached figures. Only the nearest search passes him over; loops up to count() still meet
        // him.
        x[i] = skip ? NOWHERE : o->mover.x;
        z[i] = skip ? NOWHERE : o->mover.z;
    }
    // The vector search reads whole groups of four, so the unused lanes need a place that cannot
    // win.
    for (uint32_t i = n; i < LANES; i++)
        x[i] = z[i] = NOWHERE;
}

// Marks bit i in the mask for this figure and stores the value in the same step, so the mask and
// the cached array stay in agreement. The other two fills follow the same pattern.
int32_t OpponentView::filldistance(uint32_t i)
{
    known[DISTANCE] |= 1u << i;
    return dist[i] = oppdist(player, who[i]);
}

int32_t OpponentView::fillheading(uint32_t i)
{
    known[HEADING] |= 1u << i;
    return head[i] = oppheading(player, who[i]);
}

// The half-angle of the passing lane this opponent covers, wider the nearer he is. At distance 192
// the halved distance equals LANERADIUS, zoneangle gives 256 and the clamp cuts that to 128; a
// distant man still covers 43.
int32_t OpponentView::fillcone(uint32_t i)
{
    known[CONE] |= 1u << i;
    return cone[i] = std::clamp(zoneangle(LANERADIUS, distance(i) / 2), LANECONEMIN, LANECONEMAX);
}

namespace {

// The smaller of two vectors' lanes.
__m128i lanemin(__m128i a, __m128i b)
{
    // SSE2 has no minimum for signed 32-bit lanes, so the comparison mask takes b where a is
    // greater and a elsewhere.
    const __m128i gt = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
}

__m128i laneabs(__m128i v)
{
    // The shift gives 0 or -1 per lane; xor and subtraction then negate only the negative lanes.
    // For -5 the xor gives 4, and taking away -1 gives 5.
    const __m128i sign = _mm_srai_epi32(v, 31);
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

} // namespace

// Returns the opponent nearest to the point by an approximate length, or null when nobody measures
// below SEARCH_NONE.
const PlayerContext* OpponentView::nearest(const PitchVector* point) const
{
    // teamdistance of four opponents at once. Every lane's figure is far
    // below 2^31 (NOWHERE is), so the smallest figure compares as the
    // search's unsigned one does, and its first lane is the first of equals.
    const __m128i px = _mm_set1_epi32(point->x), pz = _mm_set1_epi32(point->z);
    // One vector per four opponents. The folding below names m[0] to m[2] outright, so it fits
    // LANES of 12 and must be extended together with it.
    __m128i m[LANES / 4];
    for (int k = 0; k < LANES / 4; k++) {
        // The aligned load requires x and z to sit on 16-byte boundaries in the view.
        const __m128i ax = laneabs(_mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(x + 4 * k)), px));
        const __m128i az = laneabs(_mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(z + 4 * k)), pz));
        // The larger offset plus half the smaller: offsets of 300 and 400 give 700 - 150 = 550,
        // where the true length is 500.
        m[k] = _mm_sub_epi32(_mm_add_epi32(ax, az), _mm_srai_epi32(lanemin(ax, az), 1));
    }
    __m128i low = lanemin(lanemin(m[0], m[1]), m[2]);
    // Swapping the halves and then the neighbours spreads the smallest figure to all four lanes,
    // which the equality test below relies on.
    low = lanemin(low, _mm_shuffle_epi32(low, 0x4E));
    low = lanemin(low, _mm_shuffle_epi32(low, 0xB1));
    // This also guards the lookup at the end: skipped and padding lanes measure too far to pass,
    // so the index found belongs to a filled slot of who.
    if (_mm_cvtsi128_si32(low) >= SEARCH_NONE)
        return nullptr;
    // The last group is shifted in first, which puts opponent i at bit i. At least one lane equals
    // the minimum, so the mask is not zero and the lowest set bit can be taken.
    uint32_t first = 0;
    for (int k = LANES / 4 - 1; k >= 0; k--)
        first = (first << 4) |
                static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(m[k], low))));
    return who[__builtin_ctz(first)];
}

// Side 0 attacks towards positive z and side 1 towards negative z. The centre line itself counts
// as side 0's attacking half, so a point lies in the attacking half of exactly one side.
bool inattackinghalf(int32_t z, int32_t side) { return (z >= 0 ? 1 : 0) != (side & 1); }

bool inattackingthird(int32_t z, int32_t side)
{
    // thirdlines holds the line of the side's own third; adding it instead of subtracting it tests
    // against the mirrored line at the other end.
    return (z + matchstate.pitch.thirdlines[side & 1] >= 0 ? 1 : 0) != (side & 1);
}

bool inownthird(int32_t z, int32_t side)
{
    return (z - matchstate.pitch.thirdlines[side & 1] >= 0 ? 1 : 0) == (side & 1);
}

bool inopponentsbox(const PitchVector* pos, int32_t side)
{
    // isinpenaltyarea is not told a side, so the half test is what picks the opponents' end.
    return inattackinghalf(pos->z, side) && isinpenaltyarea(pos);
}

int32_t attackheading(int32_t side) { return (side & 1) ? 512 : 0; }
int32_t attackline(int32_t side) { return -matchstate.pitch.goallines[side & 1]; }
// Headings run 1024 to the circle, so 256 is a right angle and 512 straight behind. The absolute
// value drops which way the turn goes.
int32_t headingangle(int32_t a, int32_t b) { return std::abs(foldheading(a - b)); }

// A player without a match record rates as skill 0, and the clamp keeps the result usable as an
// index into the 20-entry tables.
int32_t playerskill(const PlayerContext* p, int skill)
{
    return p->matchrec ? std::clamp<int32_t>(p->matchrec->skills[skill], 0, 19) : 0;
}

int32_t dribbleskill(const PlayerContext* p) { return playerskill(p, SKILL_BALLCONTROL); }
int32_t holdskill(const PlayerContext* p) { return playerskill(p, 7); }

// Arcsine of a fraction where 65536 stands for one; the result runs from -256 to 256, a quarter
// turn each way. The work is done on the absolute value and the sign put back at the end.
int32_t aiasin(int32_t r)
{
    const int32_t a = std::abs(r);
    int32_t v;
    // Near one the arcsine climbs steeply, so values there are interpolated between entries: 64064
    // lies halfway between entries 500 and 501. The last entry interpolates towards 256, and 65536
    // or more saturates.
    if (a > 64000) {
        if (a >= 65536) {
            v = 256;
        } else {
            const int32_t i = a >> 7;
            const int32_t lo = ASINTABLE[i], hi = i + 1 < 512 ? ASINTABLE[i + 1] : 256;
            v = lo + (hi - lo) * (a & 127) / 128;
        }
    } else {
        // Adding bit 6 rounds to the nearest entry: 192 is one and a half steps of 128 and reads
        // entry 2.
        v = ASINTABLE[(a >> 7) + ((a >> 6) & 1)];
    }
    return r < 0 ? -v : v;
}

// Runs from 0 for a fraction of one to 512 for minus one.
int32_t aiacos(int32_t r) { return 256 - aiasin(r); }

// The angle whose sine is radius over distance, that is, half the width a body of that radius
// covers when seen from that distance.
int32_t zoneangle(int32_t radius, int32_t distance)
{
    // Past these two guards the distance is greater than the radius's absolute value, so the
    // division cannot meet zero and the fraction stays below one.
    if (radius <= -distance)
        return -256;
    if (radius >= distance)
        return 256;
    // Scaling by 16384 first and by 4 after the division leaves more room in 32 bits than scaling
    // by 65536 at once. Radius 96 at distance 480 gives 3276, then 13104.
    return aiasin((radius * 16384 / distance) * 4);
}

// Full value for a kick within a right angle of where the player faces, good up to about 120
// degrees and poor beyond that.
int32_t aikickdirfactor(const PlayerContext* player, int32_t heading, int32_t good, int32_t poor)
{
    const int32_t a = headingangle(heading, player->mover.facing);
    return a < 256 ? 100 : a < 342 ? good : poor;
}

int32_t aishotdirfactor(const PlayerContext* player, int32_t heading, int32_t good, int32_t poor)
{
    return aikickdirfactor(player, heading, good, poor);
}

// Sorts a pass into kind 0, 1 or 2, where 0 carries the attack forward and 2 goes back or gains
// little. depth is signed along the pitch and negative towards the attacked goal, as ratepass
// works it out.
int32_t aipasskind(const PlayerContext* passer, int32_t x, int32_t angle, int32_t depth, int32_t distance)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t quarter = g.pitchlength / 4;
    const bool central = -BOXHALFWIDTH < x && x < BOXHALFWIDTH;
    if (!inattackingthird(passer->mover.z, passer->team->side)) {
        if (depth < -quarter)
            return central ? 0 : 1;
        if (depth < quarter) {
            if (angle < 171)
                return 0;
            if (angle < 284)
                return 1;
            if (angle >= 384)
                return 2;
            // A pass angled between sideways and backwards is judged by its length: 600 units make
            // kind 1, 624 make kind 2.
            return distance >= 624 ? 2 : 1;
        }
        return central || angle > 284 ? 2 : 1;
    }
    // From the attacking third, a target more than 144 behind the passer is kind 2. With the
    // passer at 1500 from the centre line the limit is -1356, so a target at depth -1300 counts as
    // a ball back.
    if (depth > 144 - std::abs(passer->mover.z))
        return 2;
    if (std::abs(x) >= BOXHALFWIDTH)
        return 1;
    if (depth < -(g.halflength - 864))
        return 0;
    return angle < 171 ? 0 : 1;
}

// Time is distance over the base speed plus half the present speed, both speeds with 16 fraction
// bits. A standing player whose base speed is 8 * 65536 covers 800 units in 100.
int32_t aitimetoreach(const PlayerContext* player, const PitchVector* point)
{
    const int64_t d = calcapproxlength(point->x - player->mover.x, point->z - player->mover.z);
    // A player standing with no base speed set would divide by zero; he
    // takes as long as the slowest runner could.
    const int64_t speed = std::max<int64_t>((2 * int64_t(player->mover.basespeed) + player->mover.velocity.distance) >> 1, 1);
    // The product needs 64 bits, and with the speed floored at 1 a distance of 32768 would already
    // leave the int32_t range, hence the cap.
    return int32_t(std::min<int64_t>(d * 65536 / speed, INT32_MAX));
}

// A ground ball covers 16 units per tick and a lofted one takes twice as long: 960 units need 60
// or 120.
int32_t aiballtime(int32_t d, int ground) { return ground ? d >> 4 : (d >> 4) * 2; }

// Rates a lofted pass from the arrival times of the receiver (a), the nearest opponent (b) and the
// ball (c). Arrivals less than 60 apart count as an even contest worth 50.
int32_t ailoftsafety(int32_t a, int32_t b, int32_t c)
{
    int32_t m = b - a;
    if (std::abs(m) < 60)
        return 50;
    if (m >= 60) {
        if (c >= a && c >= b)
            return 60;
        // When the ball lands after the receiver but before the opponent, only the lead left at
        // that moment counts. With a = 100, b = 250 and c = 120 it shrinks from 150 to 130, and
        // the rating is 60 + 17 = 77.
        if (c >= a && c < b)
            m = b - c;
        return m > 300 ? 100 : 60 + 40 * m / 300;
    }
    if (c >= b && c >= a)
        return 40;
    // The mirrored case, with the opponent there first: the deficit runs from the ball's landing.
    // With a = 300, b = 100 and c = 250 it is -50, which gives 33.
    if (b <= c && c < a)
        m = c - a;
    return m < -300 ? 0 : 40 * (300 + m) / 300;
}

// m is the receiver's time margin at the ball. Full marks take 180 in his own third but 60
// elsewhere, so a margin of 30 is worth 58 there and 75 further up. A hopeless ground pass still
// keeps 5 rather than 0.
int32_t aigroundsafety(int32_t m, int ownthird)
{
    const int32_t b = ownthird ? 180 : 60;
    if (m >= b)
        return 100;
    if (m > 0)
        return 50 + 50 * m / b;
    if (m > -150)
        return 50 + 45 * m / 150;
    return 5;
}

// Rates a single pass with a view of its own. With fewer than two players on the pitch the result
// is 0 and *lift is not written, so the caller should set it beforehand.
int32_t aipasssafety(PlayerContext* passer, PlayerContext* receiver, const PitchVector* target,
                     const TargetVector* range, int32_t* lift)
{
    if (passer->team->onpitch < 2)
        return 0;
    OpponentView view(passer);
    return passsafety(view, receiver, target, range, lift);
}

namespace {

int32_t passsafety(OpponentView& view, PlayerContext* receiver, const PitchVector* target, const TargetVector* range,
                   int32_t* lift)
{
    MatchTeamBlock* team = view.player->team;
    if (team->onpitch < 2)
        return 0;
    const int32_t d = range->distance, h = range->heading;
    *lift = 0;
    bool ground = d < GROUNDLIMIT;
    const int32_t ballheight = aiball.position.y;
    int32_t loft;
    // A ball already in the air is passed on from its height, so even a short pass gets lift. From
    // the ground a lofted pass rises with its length but not below 228: 1600 units work out at 225
    // and get 228, 2560 units get 360.
    if (ballheight > HIGHBALL) {
        loft = d / 8 + HIGHBALL;
        *lift = loft;
    } else {
        loft = std::max(d / 8 + d / 64, LOFTMIN);
        *lift = ground ? 0 : loft;
    }
    if ((receiver->flags & PFLAG_GROUNDED) || (receiver->matchrec && (receiver->matchrec->recflags & REC_INJURED)) ||
        (ballheight > HIGHBALL && d > HIGHBALLLIMIT) || (matchstate.restartkind == 1 && d > THROWLIMIT))
        return 0;

    // An opponent in the lane of a long pass makes it a lofted one, or
    // impossible when he stands close to either end of it. A shorter pass
    // has no lane to look at, and no one beyond its end stands in it.
    for (uint32_t i = 0; d >= LOFTDISTANCE && i < view.count(); i++) {
        const int32_t od = view.distance(i);
        if (od > d)
            continue;
        if (headingangle(view.heading(i), h) < view.lanecone(i)) {
            if (od < LANENEAR)
                return 0;
            // An opponent near the far end spoils the pass unless the target is in the opponents'
            // box. On a pass of 1500, one at 1300 makes it impossible, while one at 700 only
            // forces it into the air.
            if (d - od < LANENEAR && !inopponentsbox(target, team->side))
                return 0;
            *lift = loft;
            // Besides the lift, the longer flight must reach the ball time below, which doubles
            // once ground is false.
            ground = false;
            break;
        }
    }

    const int32_t tpass = aitimetoreach(receiver, target);
    const PlayerContext* near = view.nearest(target);
    // With no opponent found, the opposition is taken to need four times as long as the receiver.
    const int32_t topp = near ? aitimetoreach(near, target) : 4 * tpass;
    const int32_t tball = aiballtime(d, ground);
    // The lift, not the ground flag, picks the rule, so a short pass of a ball already in the air
    // is rated as lofted too.
    if (*lift > HIGHBALL)
        return ailoftsafety(tpass, topp, tball);
    // Nobody can play the ball before it arrives, so both times are raised to the ball's. With the
    // receiver at 80, the opponent at 100 and the ball at 120 the margin is 0 and the pass rates
    // 50.
    return aigroundsafety(std::max(topp, tball) - std::max(tpass, tball),
                          inownthird(receiver->mover.z, receiver->team->side));
}

} // namespace

// Adds a value for the pass length to one for the receiver's place, both by the passer's style.
// For style 1, a middle-length pass to a central man deep in the attacking half gives 60 + 50 =
// 110.
int32_t aipassposvalue(const PlayerContext* passer, const PlayerContext* receiver, int32_t d, int32_t lift)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t p = styleof(passer);
    int32_t shortv = LENGTHVALUE[0][p], middle = LENGTHVALUE[1][p], longv = LENGTHVALUE[2][p],
            verylong = LENGTHVALUE[3][p];
    const int32_t side = receiver->team->side;
    const int32_t rz = receiver->mover.z;
    const int32_t longlimit = std::min(g.lengththird, 1680);
    // The length values are adjusted before a band is chosen: to a receiver in his own third the
    // middle length counts double, and the very long ball nothing.
    if (inownthird(rz, side)) {
        middle = 2 * LENGTHVALUE[1][p];
        longv = 10;
        verylong = 0;
    } else if (!inattackinghalf(rz, side) || inattackingthird(passer->mover.z, passer->team->side)) {
        if (d > longlimit) {
            longv = verylong = 0;
        } else {
            longv = 15;
            verylong = 5;
        }
    }
    int32_t band;
    if (d < 192)
        band = shortv;
    else if (d < std::min(g.lengthfifth, 960))
        band = middle;
    else if (d < longlimit)
        band = lift > HIGHBALL ? longv >> 1 : longv;
    else if (d < std::min(g.halflength, 2640))
        band = verylong;
    else
        band = 0;
    const bool central = std::abs(receiver->mover.x) < g.widthquarter;
    const bool deep = std::abs(rz) > g.lengthquarter;
    int32_t zone;
    if (!inattackinghalf(rz, side))
        zone = std::abs(rz) >= g.lengthquarter ? 0 : 1;
    else
        zone = deep ? 3 : 2;
    // The second four rows of the zone table are the central ones, hence the offset of 4.
    return band + ZONEVALUE[zone + (central ? 4 : 0)][p];
}

// Bonus for a pass of this kind under the passer's tactic, changed by where passer and receiver
// stand. All three kinds are adjusted and one is then picked.
int32_t aipasskindbonus(const PlayerContext* passer, const PlayerContext* receiver, int32_t kind)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t m = tacticof(passer);
    const int32_t side = passer->team->side;
    int32_t values[3] = {KINDBONUS[0][m], KINDBONUS[1][m], KINDBONUS[2][m]};
    const PitchVector rpos = groundof(receiver);
    if (inopponentsbox(&rpos, side)) {
        values[0] += 20;
        // Within 684 of the middle this comes on top of the 20 for the box, 50 in all.
        if (std::abs(receiver->mover.x) < 3 * GOALHALF)
            values[0] += 30;
    }
    // One draw every call, whether or not the passer stands near the line:
    // the number of draws may not depend on where he stands.
    const int32_t r = int32_t(airandom() % 27);
    // The draw of 0 to 26 moves the line from 864 down to 448 short of the goal line, so a wide
    // player near the corner does not get the push for kind 0 at one fixed spot.
    if (inattackinghalf(passer->mover.z, side) && std::abs(passer->mover.z) > g.halflength - 864 + 16 * r &&
        std::abs(passer->mover.x) > g.halfwidth - 1056)
        values[0] += 80;
    // A ball from the attacking third back into the own half earns nothing as kind 2.
    if (!inattackinghalf(receiver->mover.z, side) && inattackingthird(passer->mover.z, side))
        values[2] = 0;
    return values[std::clamp<int32_t>(kind, 0, 2)];
}

namespace {

// Fills one option and the range to its target. The early returns leave the score as it came in,
// so the option must arrive cleared; airatepasses does that and takes a score of 0 to mean no
// pass.
void ratepass(OpponentView& view, PlayerContext* receiver, const PitchVector* target, int32_t good, int32_t poor,
              int32_t goalheading, PassOption* option, TargetVector* range)
{
    PlayerContext* passer = view.player;
    const PitchGeometry& g = matchstate.pitch;
    const PitchVector from = groundof(passer);
    calcrange(&from, target, range);
    option->target = *target;
    const int32_t angle = headingangle(range->heading, goalheading);
    const int32_t depth = (passer->team->side & 1) ? target->z : -target->z;
    option->kind = aipasskind(passer, target->x, angle, depth, range->distance);
    // A long ball of kind 2 is dropped before the costlier look at the opponents.
    if (range->distance > g.pitchlength / 4 && option->kind == 2)
        return;
    option->safety = passsafety(view, receiver, target, range, &option->lift);
    const PitchVector rpos = groundof(receiver);
    bool check = option->safety < 100;
    // A receiver in the opponents' box is worth a risk, so a poor rating is raised to 50. A rating
    // of 0 means the pass cannot be played and stays 0.
    if (inopponentsbox(&rpos, receiver->team->side) && option->safety > 0 && option->safety < 50) {
        option->safety = 50;
        check = true;
    }
    // Unless the rating was a full 100, a kind 2 pass must also stay within a quarter of the half
    // length.
    if (check && range->distance > g.halflength / 4 && option->kind == 2)
        return;
    option->dirfactor = aikickdirfactor(passer, range->heading, good, poor);
    // 655 is about 65536 / 100, so this takes the percentage, and the next step rounds to the
    // nearest multiple of 4. Safety 80 at factor 100 scores 80; safety 5 at factor 20 comes to
    // about 1 and rounds to 0, no pass.
    const int32_t x = fxmul(option->safety * option->dirfactor, 655);
    option->score = ((x + 2) >> 2) << 2;
}

} // namespace

void airatepass(PlayerContext* passer, PlayerContext* receiver, const PitchVector* target, int32_t good, int32_t poor,
                int32_t goalheading, PassOption* option, TargetVector* range)
{
    OpponentView view(passer);
    ratepass(view, receiver, target, good, poor, goalheading, option, range);
}

void airatepasses(PlayerContext* passer, PassOption* options, PassChoice* bykind, PassChoice* overall)
{
    OpponentView view(passer);
    airatepasses(view, options, bykind, overall);
}

// Flattened: the rating of a pass is a dozen small steps, each asked once
// per team-mate, several times a second.
[[gnu::flatten]] void airatepasses(OpponentView& view, PassOption* options, PassChoice* bykind, PassChoice* overall)
{
    PlayerContext* passer = view.player;
    const PitchGeometry& g = matchstate.pitch;
    MatchTeamBlock* team = passer->team;
    const int32_t goal = attackheading(team->side);
    const int32_t skill = playerskill(passer, SKILL_KICKANGLE);
    const int32_t good = goodanglevalue[skill], poor = pooranglevalue[skill];
    const bool toggle = matchstate.updatetoggle == 1;
    // Scores start at -1 while the chosen indices start at 0. An index of 0 can therefore mean
    // player 0 or nothing found, and the option's score tells which.
    int32_t best[3] = {-1, -1, -1}, clean[3] = {-1, -1, -1}, bestall = -1, cleanall = -1;
    for (int k = 0; k < 3; k++)
        bykind[k] = {0, 0};
    *overall = {0, 0};
    for (int i = 0; i < TEAMPLAYERS; i++) {
        PassOption& o = options[i];
        o = PassOption{};
        if (uint32_t(i) >= team->onpitch)
            continue;
        PlayerContext* mate = team->players[i];
        if (!mate || iskeeper(mate) || mate == passer || std::abs(mate->mover.x) > g.halfwidth ||
            std::abs(mate->mover.z) > g.halflength)
            continue;
        // With the toggle at 1 the pass is rated to the place the team-mate is to support from,
        // otherwise to where he stands now.
        const PitchVector target = toggle ? aisupportpoint(mate->support) : groundof(mate);
        TargetVector range{};
        ratepass(view, mate, &target, good, poor, goal, &o, &range);
        if (o.score == 0)
            continue;
        o.posvalue = aipassposvalue(passer, mate, range.distance, o.lift);
        o.kindbonus = aipasskindbonus(passer, mate, o.kind);
        // Place and kind add an eighth of their sum: 110 and 100 raise the score by 26. Only
        // passes that already scored get here, so the bonus cannot revive an impossible one.
        o.score += (o.posvalue + o.kindbonus) >> 3;
        // The stored target is pulled back halfway towards the passer after the rating, so the
        // score still speaks for the full distance.
        if (toggle && o.lift == 0 && range.distance > 240) {
            o.target.x += (passer->mover.x - o.target.x) >> 1;
            o.target.z += (passer->mover.z - o.target.z) >> 1;
        }
        const int k = std::clamp<int32_t>(o.kind, 0, 2);
        // Equal scores go to the later player in the list. The overall check can sit inside
        // because a score that matches the overall best also matches the best of its own kind.
        if (o.score >= best[k]) {
            best[k] = o.score;
            bykind[k].best = i;
            if (o.score >= bestall) {
                bestall = o.score;
                overall->best = i;
            }
        }
        // The clean choice holds only passes whose place and kind together exceed 140, apart from
        // the best by score alone.
        if (o.posvalue + o.kindbonus > STRONGPASS && o.score >= clean[k]) {
            clean[k] = o.score;
            bykind[k].clean = i;
            if (o.score >= cleanall) {
                cleanall = o.score;
                overall->clean = i;
            }
        }
    }
}

// Steps from 20 to 100 as the shot passes further outside the keeper's body. With body 40 and
// reach 80 the steps fall at 60, 70 and 80, so an angle of 45 gives 40 and one of 65 gives 60.
int32_t aikeeperbeatfactor(int32_t a, int32_t body, int32_t reach)
{
    const int32_t q = (reach - body) >> 2;
    if (a >= reach)
        return 100;
    if (a <= body)
        return 20;
    if (a >= body + 3 * q)
        return 80;
    if (a < body + 2 * q)
        return 40;
    return 60;
}

namespace {

// b and od: the heading and distance from the shooter to the opponent.
int canshootfirst(const PlayerContext* shooter, const PlayerContext* opponent, int32_t b, int32_t od, int32_t h)
{
    const int32_t turn = headingangle(h, shooter->mover.facing);
    const int32_t oturn = headingangle(b, opponent->mover.course);
    const int32_t rs = opponent->mover.runspeed;
    // A fast runner's turn costs more; the shift stays inside the word.
    const int32_t shift = std::clamp(rs >> 17, 0, 12);
    // Worked in 64 bits because a turn of 512 shifted by 12 and multiplied by 1024 reaches 2^31;
    // the clamp then brings it back into the word.
    const int64_t s = int64_t(rs) - (int64_t(oturn) << shift) * 1024;
    const int32_t sc = int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
    const PitchVector pos = groundof(shooter);
    // A shooter already facing his shot has a turn of 0, so the reach is the plain 128 whatever
    // the opponent's speed.
    int32_t reach = (fxmul(sc, turn) >> 5) + CLOSINGBASE;
    if (!inattackinghalf(pos.z, shooter->team->side) && isinpenaltyarea(&pos))
        reach += CLOSINGBOX;
    // The shot comes first when the opponent is at or beyond the reach, or stands about 60 degrees
    // or more off the line of the shot.
    return reach <= od || headingangle(b, h) >= CLOSINGCONE ? 1 : 0;
}

// The angles a shot is read against, by opponent: the half-width of his body
// and of a keeper's reach at his distance. The same for all five shots, so
// worked out for the first shot that asks.
struct ShotAngles {
    OpponentView& view;
    uint32_t known = 0;
    int32_t body[TEAMPLAYERS], reach[TEAMPLAYERS];
    explicit ShotAngles(OpponentView& v) : view(v) {}
    void fill(uint32_t i)
    {
        if ((known >> i) & 1)
            return;
        known |= 1u << i;
        // Halving the distance widens the angles, as for the passing lanes: a body 96 away already
        // fills a quarter turn.
        const int32_t half = view.distance(i) / 2;
        body[i] = zoneangle(KEEPERBODY, half);
        reach[i] = zoneangle(KEEPERREACH, half);
    }
};

// Rates one shot from 0 to 100. It may also choose the height of the target and the lift, and it
// draws random numbers, so calling it twice need not give the same answer.
int32_t shotchance(ShotAngles& angles, PitchVector* target, int32_t* lift, const TargetVector* range)
{
    OpponentView& view = angles.view;
    const PlayerContext* shooter = view.player;
    const int32_t d = range->distance, h = range->heading;
    if (d > SHOTRANGELIMIT)
        return 0;
    const MatchTeamBlock* opps = shooter->team->other;
    const uint32_t n = view.count();
    // A shot more than 135 degrees off his facing needs a long turn, so he must get it away before
    // the nearest outfield opponent closes him down.
    if (headingangle(h, shooter->mover.facing) > 384) {
        const PlayerContext* nearest = nullptr;
        uint32_t at = 0;
        int32_t nd = INT32_MAX;
        for (uint32_t i = 0; i < n; i++) {
            const PlayerContext* o = view.opponent(i);
            if (!iskeeper(o) && view.distance(i) < nd) {
                nd = view.distance(i);
                nearest = o;
                at = i;
            }
        }
        if (!nearest || !canshootfirst(shooter, nearest, view.heading(at), view.distance(at), h))
            return 0;
    }
    int32_t c = 100;
    const int32_t y = 152 - 64 + int32_t(airandom() & 15);
    for (uint32_t i = 0; i < n; i++) {
        const PlayerContext* o = view.opponent(i);
        const int32_t od = view.distance(i);
        const int32_t a = headingangle(view.heading(i), h);
        angles.fill(i);
        const int32_t body = angles.body[i];
        if (!iskeeper(o)) {
            // An outfield opponent whose body covers the line blocks the shot outright, however
            // good the rest is. The cap of 85 keeps a man at his feet from blocking shots well to
            // the side.
            if (a < std::min(body, BLOCKERCONE))
                return 0;
            continue;
        }
        c = aikeeperbeatfactor(a, body, angles.reach[i]);
        const int32_t near = KEEPERNEAR + ((opps->teamflags & 1) ? 96 : 0);
        // Against a keeper this close, three shots in four change their height: half of those go
        // along the ground and half at y, which lies between 88 and 103.
        if (od < near && (airandom() & 3)) {
            if (airandom() & 1) {
                *lift = 0;
                target->y = 0;
            } else {
                target->y = y;
            }
        } else if (c <= 30) {
            target->y = y;
            // The lob over a keeper who stands less than halfway to the target. For d = 1000 and
            // od = 400 the lift is 62 + 205 = 267 and the chance doubles from 20 to 40; the cut
            // for distance below then leaves 30.
            if (d > LONGSHOT && od < d / 2) {
                *lift = (d >> 4) + 205;
                c *= 2;
            }
        }
    }
    if (d > SHOTRANGELIMIT / 2)
        c -= c >> 2;
    return c;
}

} // namespace

int aicanshootfirst(const PlayerContext* shooter, const PlayerContext* opponent, int32_t h)
{
    if (!opponent)
        return 0;
    return canshootfirst(shooter, opponent, oppheading(shooter, opponent), oppdist(shooter, opponent), h);
}

int32_t aishotchance(PlayerContext* shooter, PitchVector* target, int32_t* lift, const TargetVector* range)
{
    OpponentView view(shooter);
    ShotAngles angles(view);
    return shotchance(angles, target, lift, range);
}

int32_t aishotrangefactor(const PlayerContext* shooter, int32_t d, int32_t lift)
{
    const int32_t m = tacticof(shooter);
    // Shot power shifts the distance the shot is read at: skill 8 leaves it as it is, skill 0 adds
    // 128 and skill 19 takes off 176.
    const int32_t dd = d + 128 - 16 * playerskill(shooter, SKILL_SHOTPOWER);
    int32_t v;
    if (dd < 288)
        v = SHOTRANGEVALUE[0][m];
    else if (dd < 576)
        v = SHOTRANGEVALUE[1][m];
    else if (dd < 960)
        v = SHOTRANGEVALUE[2][m];
    else if (dd < 1344)
        v = SHOTRANGEVALUE[3][m] + (lift >= 205 ? 50 : 0);
    else
        v = SHOTRANGEVALUE[4][m];
    const PitchVector pos = groundof(shooter);
    if (inopponentsbox(&pos, shooter->team->side))
        v += 100;
    return v;
}

// Values the angle between the two posts as the shooter sees them. From 456 straight in front it
// is about 53 degrees or 151 units, which falls in the fourth band.
int32_t aishotanglefactor(const PlayerContext* shooter)
{
    const int32_t side = shooter->team->side & 1;
    const int32_t line = attackline(side);
    // The posts swap with the side so that the second heading minus the first is the opening
    // itself; the other way round it would wrap to nearly a full circle and read as the widest
    // band.
    const int32_t first = side ? GOALHALF : -GOALHALF;
    const int32_t h1 = calcheading(first - shooter->mover.x, line - shooter->mover.z);
    const int32_t h2 = calcheading(-first - shooter->mover.x, line - shooter->mover.z);
    const int32_t a = (h2 - h1) & 1023;
    const int32_t band = a < 14 ? 0 : a < 43 ? 1 : a < 114 ? 2 : a < 171 ? 3 : 4;
    return SHOTANGLEVALUE[band][tacticof(shooter)];
}

int32_t airateshots(PlayerContext* shooter, ShotOption* options)
{
    OpponentView view(shooter);
    return airateshots(view, options);
}

// Flattened as the passes are: five shots, each read against every opponent.
[[gnu::flatten]] int32_t airateshots(OpponentView& view, ShotOption* options)
{
    PlayerContext* shooter = view.player;
    ShotAngles angles(view);
    int32_t good = 100, poor = 100;
    if (shooter->line != 4) {
        const int32_t skill = playerskill(shooter, SKILL_KICKANGLE);
        good = goodanglevalue[skill];
        poor = pooranglevalue[skill];
    }
    const int32_t level = levelof(shooter);
    // At accuracy 0 the spread is 108 + 16 = 124 on level 0 and 27 + 16 = 43 on level 2. One error
    // is drawn for all five shots, so they are shifted alike.
    const int32_t e = ((2 * shoterror[playerskill(shooter, SKILL_SHOTACCURACY)]) >> level) + 16;
    const int32_t err = int32_t(airandom() % uint32_t(e)) - e / 2;
    const int32_t r = shotrange[playerskill(shooter, SKILL_SHOTPOWER)];
    // The height limit falls with the level, from 216 on level 0 to 152 on level 2.
    const int32_t y = int32_t(airandom() % uint32_t(152 + (2 - level) * 32));
    const int32_t line = attackline(shooter->team->side);
    const int32_t s = (airandom() & 1) ? -1 : 1;
    // The outer targets lie 16 inside the posts. Since the first of equal scores wins, the random
    // sign decides which of the two inner corners is preferred in a tie.
    const int32_t xs[SHOTOPTIONS] = {212, s * 114, -212, -s * 114, 0};
    const PitchVector from = groundof(shooter);
    int32_t best = 0, bestscore = 0;
    for (int i = 0; i < SHOTOPTIONS; i++) {
        ShotOption& o = options[i];
        o = ShotOption{};
        o.target = {xs[i], y, line};
        TargetVector range{};
        calcrange(&from, &o.target, &range);
        // The error is added after the range is measured, so the rating belongs to the intended
        // spot while the strike may go wide: 212 + 61 is past the post at 228.
        o.target.x += err;
        // The cut to the shooter's range only shapes how far the shot is
        // rated for; a shot from beyond the range limit stays unrated even
        // for a weak shooter, whose range is shorter than the limit.
        if (range.distance > r && range.distance <= SHOTRANGELIMIT)
            range.distance = r;
        // -1 marks a shot for which shotchance chose no lift, as distinct from 0 for one kept on
        // the ground.
        o.lift = -1;
        o.chance = shotchance(angles, &o.target, &o.lift, &range);
        if (o.chance == 0)
            continue;
        o.dirfactor = aishotdirfactor(shooter, range.heading, good, poor);
        o.rangefactor = aishotrangefactor(shooter, range.distance, o.lift);
        o.anglefactor = aishotanglefactor(shooter);
        const int32_t x = fxmul(o.chance * o.dirfactor, 655);
        // Rounds up to a multiple of 4, unlike the passes, so a faint chance of 1 still scores 4.
        o.score = ((x + 3) >> 2) << 2;
        // Range and angle can add up to 200, more than the chance itself, and so go only to shots
        // that already score.
        if (o.score)
            o.score += (o.rangefactor + o.anglefactor) >> 1;
        if (o.score > bestscore) {
            bestscore = o.score;
            best = i;
        }
    }
    // Also 0 when no shot scored, so the caller has to look at that option's score before
    // shooting.
    return best;
}
