// The library's arithmetic helpers (see maths.h).
#include "lib/core/maths.h"

#include <cmath>

namespace {

// A quarter turn of sine in 256 steps of 16.16: floor(65536 sin(k pi / 512)),
// except that entries 105, 142, 144 and 222 are one lower. Every machine must
// see these exact values, so they are data, not computed at start-up. Entry
// 257 lets the interpolation read one past the quarter.
constexpr int32_t SINETABLE[258] = {
    0, 402, 804, 1206, 1608, 2010, 2412, 2814, 3215, 3617,
    4018, 4420, 4821, 5222, 5622, 6023, 6423, 6823, 7223, 7623,
    8022, 8421, 8819, 9218, 9616, 10013, 10410, 10807, 11204, 11600,
    11995, 12390, 12785, 13179, 13573, 13966, 14359, 14751, 15142, 15533,
    15923, 16313, 16702, 17091, 17479, 17866, 18253, 18638, 19024, 19408,
    19792, 20175, 20557, 20938, 21319, 21699, 22078, 22456, 22833, 23210,
    23586, 23960, 24334, 24707, 25079, 25450, 25820, 26189, 26557, 26925,
    27291, 27656, 28020, 28383, 28745, 29105, 29465, 29824, 30181, 30538,
    30893, 31247, 31600, 31952, 32302, 32651, 32999, 33346, 33692, 34036,
    34379, 34721, 35061, 35400, 35738, 36074, 36409, 36743, 37075, 37406,
    37736, 38064, 38390, 38716, 39039, 39361, 39682, 40002, 40319, 40636,
    40950, 41263, 41575, 41885, 42194, 42501, 42806, 43110, 43412, 43712,
    44011, 44308, 44603, 44897, 45189, 45480, 45768, 46055, 46340, 46624,
    46906, 47186, 47464, 47740, 48015, 48288, 48558, 48828, 49095, 49360,
    49624, 49886, 50145, 50403, 50659, 50914, 51166, 51416, 51665, 51911,
    52155, 52398, 52639, 52877, 53114, 53348, 53581, 53811, 54040, 54266,
    54491, 54713, 54933, 55152, 55368, 55582, 55794, 56004, 56212, 56417,
    56621, 56822, 57022, 57219, 57414, 57606, 57797, 57986, 58172, 58356,
    58538, 58718, 58895, 59070, 59243, 59414, 59583, 59749, 59913, 60075,
    60235, 60392, 60547, 60700, 60850, 60998, 61144, 61288, 61429, 61568,
    61705, 61839, 61971, 62100, 62228, 62353, 62475, 62596, 62714, 62829,
    62942, 63053, 63162, 63268, 63371, 63473, 63571, 63668, 63762, 63854,
    63943, 64030, 64114, 64197, 64276, 64353, 64428, 64501, 64571, 64638,
    64703, 64766, 64826, 64884, 64939, 64992, 65043, 65091, 65136, 65179,
    65220, 65258, 65294, 65327, 65358, 65386, 65412, 65436, 65457, 65475,
    65491, 65505, 65516, 65524, 65531, 65534, 65536, 0,
};

// An eighth of a turn of arc tangent in 16-bit angle units: entry k is
// atan(k / 256) x 65536 / 2 pi rounded to the nearest; 257 repeats 8192.
const int32_t ATANTABLE[258] = {
    0, 41, 81, 122, 163, 204, 244, 285, 326, 367, 407, 448,
    489, 529, 570, 610, 651, 692, 732, 773, 813, 854, 894, 935,
    975, 1015, 1056, 1096, 1136, 1177, 1217, 1257, 1297, 1337, 1377, 1417,
    1457, 1497, 1537, 1577, 1617, 1656, 1696, 1736, 1775, 1815, 1854, 1894,
    1933, 1973, 2012, 2051, 2090, 2129, 2168, 2207, 2246, 2285, 2324, 2363,
    2401, 2440, 2478, 2517, 2555, 2594, 2632, 2670, 2708, 2746, 2784, 2822,
    2860, 2897, 2935, 2973, 3010, 3047, 3085, 3122, 3159, 3196, 3233, 3270,
    3307, 3344, 3380, 3417, 3453, 3490, 3526, 3562, 3599, 3635, 3670, 3706,
    3742, 3778, 3813, 3849, 3884, 3920, 3955, 3990, 4025, 4060, 4095, 4129,
    4164, 4199, 4233, 4267, 4302, 4336, 4370, 4404, 4438, 4471, 4505, 4539,
    4572, 4605, 4639, 4672, 4705, 4738, 4771, 4803, 4836, 4869, 4901, 4933,
    4966, 4998, 5030, 5062, 5094, 5125, 5157, 5188, 5220, 5251, 5282, 5313,
    5344, 5375, 5406, 5437, 5467, 5498, 5528, 5559, 5589, 5619, 5649, 5679,
    5708, 5738, 5768, 5797, 5826, 5856, 5885, 5914, 5943, 5972, 6000, 6029,
    6058, 6086, 6114, 6142, 6171, 6199, 6227, 6254, 6282, 6310, 6337, 6365,
    6392, 6419, 6446, 6473, 6500, 6527, 6554, 6580, 6607, 6633, 6660, 6686,
    6712, 6738, 6764, 6790, 6815, 6841, 6867, 6892, 6917, 6943, 6968, 6993,
    7018, 7043, 7068, 7092, 7117, 7141, 7166, 7190, 7214, 7238, 7262, 7286,
    7310, 7334, 7358, 7381, 7405, 7428, 7451, 7475, 7498, 7521, 7544, 7566,
    7589, 7612, 7635, 7657, 7679, 7702, 7724, 7746, 7768, 7790, 7812, 7834,
    7856, 7877, 7899, 7920, 7942, 7963, 7984, 8005, 8026, 8047, 8068, 8089,
    8110, 8131, 8151, 8172, 8192, 8192,
};

// Entry i - 1 is min(255, floor(16 sqrt(i))), i = 1..256: the seed of the
// square root. 16 sqrt(i) is sqrt(256 i), found exactly in integers.
constexpr struct SqrtTable {
    uint8_t s[256];
    constexpr SqrtTable() : s{}
    {
        for (uint32_t i = 1; i <= 256; i++) {
            uint32_t r = 0;
            while ((r + 1) * (r + 1) <= 256 * i)
                r++;
            s[i - 1] = static_cast<uint8_t>(r < 255 ? r : 255);
        }
    }
} SQRTTABLE;

uint32_t reciprocals[1024];
bool reciprocalsfilled = false;

// w0..w5; w5 counts calls.
uint32_t randomstate[6];

uint64_t join(Word64 v)
{
    return (static_cast<uint64_t>(v.hi) << 32) | v.lo;
}

Word64 split(uint64_t v)
{
    return Word64{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
}

// 16.16 product rounded half up, in 64 bits, then kept to 32 as stored.
int32_t fixround(int64_t p)
{
    return static_cast<int32_t>((p >> 16) + ((p >> 15) & 1));
}

int32_t saturate(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// A signed 64 / 32 division whose answer is clamped to 32 bits. The dividend
// never reaches INT64_MIN / -1 through 32-bit callers except by an explicit
// word pair, which this also clamps.
int32_t clampeddiv(int64_t n, int64_t d)
{
    if (d == 0)
        return n >= 0 ? INT32_MAX : INT32_MIN;
    if (n == INT64_MIN && d == -1)
        return INT32_MAX;
    return saturate(n / d);
}

int64_t clampedmod(int64_t n, int64_t d)
{
    if (d == 0 || d == -1)
        return 0;
    return n % d;
}

FMatrix3 matproduct(const FMatrix3& a, const FMatrix3& b)
{
    FMatrix3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

FVector3 rowtimes(const FVector3& v, const FMatrix3& m)
{
    return FVector3{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                    v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                    v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// The library's angle scales: a turn in radians and its inverse, as the
// library has always used them (the first is a little short of 2 pi).
constexpr float TURNRADIANS = 6.283184714f;
constexpr float RADIANTURNS = 0.159154958f;

} // namespace

// ---- fixed point -------------------------------------------------------------------

constinit const std::array<SineCosine, 1024> SINECOSINES = [] {
    std::array<SineCosine, 1024> t{};
    for (uint32_t i = 0; i < 1024; i++) {
        const uint32_t j = i & 0xFF;
        switch (i >> 8) {
        case 0: t[i] = {SINETABLE[j], SINETABLE[256 - j]}; break;
        case 1: t[i] = {SINETABLE[256 - j], -SINETABLE[j]}; break;
        case 2: t[i] = {-SINETABLE[j], -SINETABLE[256 - j]}; break;
        default: t[i] = {-SINETABLE[256 - j], SINETABLE[j]}; break;
        }
    }
    return t;
}();

void fixsincos(int32_t angle, int32_t* sine, int32_t* cosine)
{
    const uint32_t a = static_cast<uint32_t>(angle) & 0xFFFF;
    int32_t s, c;
    sincostable(static_cast<int32_t>(a >> 6), &s, &c);
    // The rest of the angle in radians x 2^23; the products stay within 32 bits.
    const int32_t d = static_cast<int32_t>(((a & 0x3F) * 411774) >> 9);
    *sine = s + (((c >> 2) * d) >> 21);
    *cosine = c - (((s >> 2) * d) >> 21);
}

int32_t fixsin(int32_t angle)
{
    int32_t s, c;
    fixsincos(angle, &s, &c);
    return s;
}

int32_t fixcos(int32_t angle)
{
    int32_t s, c;
    fixsincos(angle, &s, &c);
    return c;
}

int32_t fixatan2(int32_t y, int32_t x)
{
    // Magnitudes as unsigned, so that INT32_MIN has one.
    const uint32_t ax = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    const uint32_t ay = y < 0 ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
    if (ax == ay) {
        if (y >= 0)
            return x >= 0 ? 8192 : 24576;
        return x >= 0 ? -8192 : -24576;
    }
    const bool steep = ax < ay;
    const uint32_t lo = steep ? ax : ay, hi = steep ? ay : ax;
    // lo / hi as a 0.32 fraction; lo < hi, so it fits.
    const uint32_t q = static_cast<uint32_t>((static_cast<uint64_t>(lo) << 32) / hi);
    const uint32_t k = q >> 24;
    const int32_t r = ATANTABLE[k] +
                      (((ATANTABLE[k + 1] - ATANTABLE[k]) * static_cast<int32_t>((q >> 8) & 0xFFFF)) >> 16);
    if (x >= 0 && y >= 0)
        return steep ? 16384 - r : r;
    if (x < 0 && y >= 0)
        return steep ? r + 16384 : 32768 - r;
    if (x >= 0)
        return steep ? r - 16384 : -r;
    return steep ? -r - 16384 : r - 32768;
}

int32_t fixlerp(int32_t a, int32_t b, int32_t t)
{
    // The difference is taken in 64 bits: between far-apart ends a 32-bit
    // difference would wrap and the blend would land anywhere.
    const int64_t p = (static_cast<int64_t>(b) - a) * t;
    return static_cast<int32_t>(a + (p >> 16) + ((p >> 15) & 1));
}

void fixrotx(FixMatrix3* matrix, int32_t angle)
{
    int32_t s, c;
    fixsincos(angle, &s, &c);
    *matrix = FixMatrix3{{{65536, 0, 0}, {0, c, s}, {0, -s, c}}};
}

void fixroty(FixMatrix3* matrix, int32_t angle)
{
    int32_t s, c;
    fixsincos(angle, &s, &c);
    *matrix = FixMatrix3{{{c, 0, -s}, {0, 65536, 0}, {s, 0, c}}};
}

void fixrotz(FixMatrix3* matrix, int32_t angle)
{
    int32_t s, c;
    fixsincos(angle, &s, &c);
    *matrix = FixMatrix3{{{c, s, 0}, {-s, c, 0}, {0, 0, 65536}}};
}

void fixmatmul(const FixMatrix3* a, const FixMatrix3* b, FixMatrix3* dst)
{
    FixMatrix3 t;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            uint32_t sum = 0;   // 32-bit wrap-around, as stored
            for (int k = 0; k < 3; k++)
                sum += static_cast<uint32_t>(fixround(static_cast<int64_t>(a->m[r][k]) * b->m[k][c]));
            t.m[r][c] = static_cast<int32_t>(sum);
        }
    *dst = t;
}

uint32_t intsqrt(uint32_t n)
{
    const uint8_t* S = SQRTTABLE.s;
    if (n < 256)
        return n == 0 ? 0 : S[n - 1] >> 4;
    if (n < 65536) {
        // Two neighbouring seeds by the top pair of bits, then one step between.
        uint32_t index, shift;
        if (n & 0xC000) {
            index = n / 256; shift = 0;
        } else if (n & 0x3000) {
            index = n / 64; shift = 1;
        } else if (n & 0x0C00) {
            index = n / 16; shift = 2;
        } else {
            index = n / 4; shift = 3;
        }
        const uint32_t a = static_cast<uint32_t>(S[index - 1]) >> shift;
        const uint32_t b = static_cast<uint32_t>(S[index]) >> shift;
        if (b > a) {
            const uint32_t r = (a + b + 1) / 2;
            if (n >= r * r)
                return r;
        }
        return a;
    }
    // Bracket the root from the seeds of the top byte (or top 8 bits of the top
    // 16), then bisect: hi * hi <= n < lo * lo throughout.
    uint32_t lo, hi;
    if (n < (1u << 24)) {
        const uint32_t k = n >> 16;
        lo = S[k] * 16u + 16;
        hi = S[k - 1] * 16u;
    } else {
        const uint32_t k = n >> 24;
        lo = S[k] * 256u + 256;
        hi = S[k - 1] * 256u;
    }
    while (lo - hi > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (static_cast<uint64_t>(n) < static_cast<uint64_t>(mid) * mid)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

void initreciptable()
{
    if (reciprocalsfilled)
        return;
    reciprocals[0] = 0;
    for (uint32_t k = 1; k < 1024; k++)
        reciprocals[k] = static_cast<uint32_t>((uint64_t{1} << 32) / (4 * k) + 1);
    reciprocalsfilled = true;
}

const uint32_t* reciptable()
{
    return reciprocals;
}

// ---- 64-bit helpers --------------------------------------------------------------------

Word64 mul32x32(uint32_t a, uint32_t b)
{
    return split(static_cast<uint64_t>(a) * b);
}

Word64 imul32x32(int32_t a, int32_t b)
{
    return split(static_cast<uint64_t>(static_cast<int64_t>(a) * b));
}

uint32_t udiv64by32(Word64 value, uint32_t divisor)
{
    if (divisor == 0 || value.hi >= divisor)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(join(value) / divisor);
}

int32_t idiv64by32(Word64 value, int32_t divisor)
{
    return clampeddiv(static_cast<int64_t>(join(value)), divisor);
}

uint32_t umod64by32(Word64 value, uint32_t divisor)
{
    return divisor == 0 ? 0 : static_cast<uint32_t>(join(value) % divisor);
}

int32_t imod64by32(Word64 value, int32_t divisor)
{
    return static_cast<int32_t>(clampedmod(static_cast<int64_t>(join(value)), divisor));
}

Word64 add64(Word64 a, Word64 b)
{
    return split(join(a) + join(b));
}

Word64 neg64(Word64 a)
{
    return split(0 - join(a));
}

Word64 shl64(Word64 a, uint32_t count)
{
    return split(join(a) << (count & 63));
}

Word64 shr64(Word64 a, uint32_t count)
{
    return split(join(a) >> (count & 63));
}

Word64 sar64(Word64 a, uint32_t count)
{
    return split(static_cast<uint64_t>(static_cast<int64_t>(join(a)) >> (count & 63)));
}

Word64 widen32(int32_t value, uint32_t count)
{
    return split(static_cast<uint64_t>(static_cast<int64_t>(value)) << (count & 63));
}

int32_t fixdivmod(int32_t a, int32_t b, int32_t* remainder)
{
    const int64_t n = static_cast<int64_t>(a) * 65536;
    const int64_t q = b == 0 ? 0 : n / b;
    if (b == 0 || q != static_cast<int32_t>(q)) {
        *remainder = 0;
        return clampeddiv(n, b);
    }
    *remainder = static_cast<int32_t>(n - q * b);
    return static_cast<int32_t>(q);
}

// ---- float helpers -------------------------------------------------------------------------

void subvectors(int count, FVector3* dst, const FVector3* a, const FVector3* b)
{
    for (int i = 0; i < count; i++)
        dst[i] = FVector3{a[i].x - b[i].x, a[i].y - b[i].y, a[i].z - b[i].z};
}

void scalevectors(int count, const FVector3* src, float scale, FVector3* dst)
{
    for (int i = 0; i < count; i++)
        dst[i] = FVector3{src[i].x * scale, src[i].y * scale, src[i].z * scale};
}

float vectorlength(const FVector3* v)
{
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

float vectordistance(const FVector3* a, const FVector3* b)
{
    const FVector3 d{b->x - a->x, b->y - a->y, b->z - a->z};
    return vectorlength(&d);
}

float vectorangle(const FVector3* a, const FVector3* b)
{
    const float la = vectorlength(a), lb = vectorlength(b);
    // A zero vector has no direction; call the angle 0 rather than NaN.
    if (la == 0.0f || lb == 0.0f)
        return 0.0f;
    float dot = (a->x * b->x + a->y * b->y + a->z * b->z) / (la * lb);
    // Rounding can push parallel vectors just past 1, where acos is NaN.
    if (dot > 1.0f)
        dot = 1.0f;
    if (dot < -1.0f)
        dot = -1.0f;
    return std::acos(dot) * RADIANTURNS;
}

float randomfloat()
{
    return static_cast<float>(librandom() & 0xFFFF) * (1.0f / 65536.0f);
}

float floatmul(float a, float b)
{
    return a * b;
}

float floatdiv(float a, float b)
{
    return a / b;
}

float floatrecip(float x)
{
    return 1.0f / x;
}

float floatsqrt(float x)
{
    return std::sqrt(x);
}

float floatsinturns(float turns)
{
    return std::sin(turns * TURNRADIANS);
}

float floatcosturns(float turns)
{
    return std::cos(turns * TURNRADIANS);
}

void floatsincosturns(float turns, float* sine, float* cosine)
{
    *sine = floatsinturns(turns);
    *cosine = floatcosturns(turns);
}

float floattan(float turns)
{
    return floatsinturns(turns) / floatcosturns(turns);
}

float atan2turns(float y, float x)
{
    return std::atan2(y, x) * RADIANTURNS;
}

void fmatmul3(const FMatrix3* a, const FMatrix3* b, FMatrix3* dst)
{
    // Built in a temporary, so dst may be either operand.
    *dst = matproduct(*a, *b);
}

void rotatevectors(int count, const FVector3* src, const FMatrix3* matrix, FVector3* dst)
{
    for (int i = 0; i < count; i++)
        dst[i] = rowtimes(src[i], *matrix);
}

void transformvectors(int count, const FVector3* translation, const FVector3* src,
                      const FMatrix3* matrix, FVector3* dst)
{
    for (int i = 0; i < count; i++) {
        const FVector3 v = rowtimes(src[i], *matrix);
        dst[i] = FVector3{v.x + translation->x, v.y + translation->y, v.z + translation->z};
    }
}

void fmat3to4(const FMatrix3* m3, FMatrix4* m4)
{
    *m4 = FMatrix4{};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m4->m[r][c] = m3->m[r][c];
    m4->m[3][3] = 1.0f;
}

void fmat3to4t(const FMatrix3* m3, const FVector3* translation, FMatrix4* m4)
{
    fmat3to4(m3, m4);
    m4->m[3][0] = translation->x;
    m4->m[3][1] = translation->y;
    m4->m[3][2] = translation->z;
}

// ---- random -------------------------------------------------------------------------------

// One reading of the carry chain, pinned here. Each sum is a 32-bit add whose
// carry out is kept only for the next step: w4 = w5 + w4 (carry c1);
// w3 = w4 + w3 + c1 (carry c2); w2 = w3 + w2, c2 dropped (carry c3);
// w1 = w2 + w1, c3 dropped (carry c4); result = w1 + w0 + c4. Then the counter
// w5 counts and carries upward through w4..w1 only as far as each wraps; a
// wrap of w1 adds 1 to the result. The result becomes w0.
uint32_t librandom()
{
    uint32_t* w = randomstate;
    uint64_t t = static_cast<uint64_t>(w[5]) + w[4];
    w[4] = static_cast<uint32_t>(t);
    t = static_cast<uint64_t>(w[4]) + w[3] + (t >> 32);
    w[3] = static_cast<uint32_t>(t);
    t = static_cast<uint64_t>(w[3]) + w[2];
    w[2] = static_cast<uint32_t>(t);
    t = static_cast<uint64_t>(w[2]) + w[1];
    w[1] = static_cast<uint32_t>(t);
    uint32_t result = static_cast<uint32_t>(w[1] + w[0] + (t >> 32));
    if (++w[5] == 0 && ++w[4] == 0 && ++w[3] == 0 && ++w[2] == 0 && ++w[1] == 0)
        result++;
    w[0] = result;
    return result;
}

void seedrandom(uint32_t seed)
{
    randomstate[0] = seed + 0xF22D0E56u;
    randomstate[1] = seed + 0x883126E9u;
    randomstate[2] = seed + 0xC624DD2Fu;
    randomstate[3] = seed + 0x0702C49Cu;
    randomstate[4] = seed + 0x9E353F7Du;
    randomstate[5] = seed + 0x6FDF3B64u;
}
