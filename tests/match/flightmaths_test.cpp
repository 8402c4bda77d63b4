// The flight maths against references worked out here in floating point:
// the tables against their defining rules, and every roll and flight answer
// against a ball moved step by step under the same per-tick decay.
#include <gtest/gtest.h>
#include <cmath>
#include "match/flightmaths.h"

namespace {

constexpr double ONE = 65536.0;
double tofx(int32_t v) { return v / ONE; }
int32_t fx(double v) { return static_cast<int32_t>(std::lround(v * ONE)); }

// The ball in the air keeps 1 - C of its speed each tick and then loses G
// of its upward speed (the per-tick motion of the ball's path); C and G are
// the values the air constants stand for.
const double C = ONE / KINV;
const double G = -tofx(KRISE) * C;
const double E = std::exp(1.0);

// Lambert W by Halley's iteration from a start on the wanted branch.
long double lambertw(long double x, bool lower)
{
    if (x <= -1.0L / std::exp(1.0L))
        return -1.0L;
    long double w;
    if (lower) {
        const long double p = -std::sqrt(2.0L * (1.0L + std::exp(1.0L) * x));
        w = x > -0.25L ? std::log(-x) - std::log(-std::log(-x)) : -1.0L + p - p * p / 3.0L;
    } else {
        const long double p = std::sqrt(2.0L * (1.0L + std::exp(1.0L) * x));
        w = x > -0.25L ? x : -1.0L + p - p * p / 3.0L;
    }
    for (int i = 0; i < 100; i++) {
        const long double ew = std::exp(w), f = w * ew - x;
        const long double d = ew * (w + 1) - (w + 2) * f / (2 * w + 2);
        if (d == 0)
            break;
        const long double next = w - f / d;
        if (std::fabs(next - w) < 1e-18L)
            break;
        w = next;
    }
    return w;
}

// A ball in the air moved tick by tick.
struct AirBall {
    double y, v;
    void tick()
    {
        y += v;
        v = v * (1 - C) - G;
    }
};

// The same motion at any time t, not only whole ticks: after t ticks the
// speed has decayed by (1 - C)^t towards its limit -G / C.
double heightat(double y0, double v0, double t)
{
    return y0 + (v0 + G / C) * (1 - std::pow(1 - C, t)) / C - G / C * t;
}
double speedat(double v0, double t) { return (v0 + G / C) * std::pow(1 - C, t) - G / C; }

// The first time at which f changes sign between a and b (f(a) and f(b) differ in sign).
template <typename F>
double root(F f, double a, double b)
{
    const bool fa = f(a) > 0;
    for (int i = 0; i < 200; i++) {
        const double m = (a + b) / 2;
        ((f(m) > 0) == fa ? a : b) = m;
    }
    return (a + b) / 2;
}

// The ticks until a ball thrown up at speed v stops rising.
double apexticks(double v)
{
    return root([v](double t) { return speedat(v, t); }, 0, 2000);
}

} // namespace

TEST(FlightTables, ExpTableFollowsItsRule)
{
    for (int k = 0; k < 4; k++)
        for (int d = 1; d <= (k == 3 ? 20 : 31); d++) {
            const long double v = 65536.0L * std::exp(static_cast<long double>(d) * std::pow(32.0L, k) / 65536.0L);
            EXPECT_EQ(EXPTABLE[k][d], static_cast<uint32_t>(std::floor(v))) << k << " " << d;
        }
    EXPECT_EQ(EXPTABLE[0][1], 65537u);
    EXPECT_EQ(EXPTABLE[3][2], 178145u);
    EXPECT_EQ(EXPTABLE[3][20], 1443526462u);
}

TEST(FlightTables, LambertTablesFollowTheirRule)
{
    for (int j = 0; j < 512; j++) {
        const long double x = -(513.0L + j) / (1024.0L * std::exp(1.0L));
        const long double up = 65536.0L * lambertw(x, false) + 65536.0L;
        const long double lo = 65536.0L * lambertw(x, true) + wloweroffset(j);
        EXPECT_NEAR(WUPPER[j], static_cast<double>(up), 1.0) << j;
        EXPECT_NEAR(WLOWER[j], static_cast<double>(lo), 1.0) << j;
    }
    // Rows that tell a table built by the rule.
    EXPECT_EQ(WUPPER[0], 50296);
    EXPECT_EQ(WLOWER[0], 2647);
    EXPECT_EQ(WLOWER[255], 49437);
    EXPECT_EQ(WUPPER[256], 37958);
    EXPECT_EQ(WLOWER[256], 1401);
    EXPECT_EQ(WUPPER[511], 0);
    EXPECT_EQ(WLOWER[511], 64225);
}

// Every air constant is a reading of one drag and one gravity: C the share
// of speed lost per tick, K = -ln(1 - C) its rate, G the gravity.
TEST(FlightTables, AirConstantsShareOneDragAndGravity)
{
    const double K = -std::log(1 - C);
    struct Case {
        const char* name;
        int32_t raw;
        double reading;
        double tolerance;   // relative
    };
    const Case cases[] = {
        {"KEXP", KEXP, -K * 1024, 1e-5},          {"KRISE", KRISE, -G / C, 1e-9},
        {"KTIME", KTIME, -C / G * 32768, 1e-5},   {"KSOLVE1", KSOLVE1, -C / G * 64, 1e-4},
        {"KAPEX1", KAPEX1, -C / G, 5e-4},         {"KNEG", KNEG, -1 / K, 1e-5},
        {"KC", KC, C * 4096, 1e-5},               {"KG", KG, -G * 256, 1e-5},
        {"KWARG", KWARG, -1 / E * 16384, 1e-5},   {"KSOLVE2", KSOLVE2, -C / (G * E) * 16384, 1e-5},
        {"KSOLVE3", KSOLVE3, -64 / G, 3e-3},  // the tuned value, not the reading      {"KAPEX2", KAPEX2, -C * K / G * 32768, 1e-4},
        {"KW", KW, 1024 * E, 1e-5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(tofx(c.raw) / c.reading, 1.0, c.tolerance) << c.name;
    // The rest of the table was tuned against this value; the reading
    // (-29491205) would move solved flight times by up to two ticks.
    EXPECT_EQ(KSOLVE3, -29415702);
}

TEST(FlightMaths, ExpAndLogExactValues)
{
    struct Case {
        int32_t x, exp;
    };
    const Case exps[] = {{0, 65536}, {65536, 178145}, {-65536, 24109}, {-681392, 0},
                         {INT32_MIN, 0}, {688128, INT32_MAX}, {INT32_MAX, INT32_MAX}};
    for (const Case& c : exps)
        EXPECT_EQ(fxexp(c.x), c.exp) << c.x;
    EXPECT_EQ(fxlog(178145), 65536);
    EXPECT_EQ(fxlog(65536), 0);
    EXPECT_NEAR(fxlog(24109), -65536, 4);
    // No value below one unit: it answers as for one unit, without a fault.
    EXPECT_EQ(fxlog(0), fxlog(1));
    EXPECT_EQ(fxlog(-5), fxlog(1));
}

TEST(FlightMaths, ExpAndLogAgreeWithDoubles)
{
    for (double x = -10.0; x <= 10.35; x += 0.0731) {
        const double want = std::exp(x) * ONE;
        EXPECT_NEAR(fxexp(fx(x)), want, want * 1e-4 + 1.5) << x;
    }
    for (double v = 0.001; v < 32000; v *= 1.137) {
        EXPECT_NEAR(tofx(fxlog(fx(v))), std::log(fx(v) / ONE), 3e-4) << v;
    }
    // The largest argument and the smallest.
    EXPECT_NEAR(tofx(fxlog(INT32_MAX)), std::log(INT32_MAX / ONE), 1e-4);
    EXPECT_NEAR(tofx(fxlog(2)), std::log(2 / ONE), 1e-4);
    EXPECT_GT(fxexp(-681391), 0);
}

TEST(FlightMaths, LambertBranches)
{
    // Within the table both branches follow W.
    for (double x = -0.1850; x > -1 / E; x -= 0.0009) {
        int32_t u = 0, l = 0;
        ASSERT_EQ(fxlambert(fx(x), &u, &l), 1);
        // Linear steps between rows follow W closely except in the last rows,
        // where both branches turn steeply into their meeting point.
        const double tol = x > -0.3665 ? 0.003 : 0.012;
        EXPECT_NEAR(tofx(u), static_cast<double>(lambertw(x, false)), tol) << x;
        EXPECT_NEAR(tofx(l), static_cast<double>(lambertw(x, true)), tol) << x;
        EXPECT_EQ(fxlambertlow(fx(x)), l) << x;
    }
    // Just inside the top end of the table the low branch has no row before it,
    // while the two-branch form still answers from the clamped first row.
    const int32_t top = fx(-513.0 / (1024 * E)) + 20;
    EXPECT_EQ(fxlambertlow(top), 0);
    int32_t u = 0, l = 0;
    EXPECT_EQ(fxlambert(top, &u, &l), 1);
    EXPECT_EQ(u, int32_t(WUPPER[0]) - 65536);
    // At -1/e both branches meet at -1; the low branch alone is outside.
    const int32_t branchpoint = static_cast<int32_t>(std::floor(-ONE / E));
    EXPECT_EQ(fxlambertlow(branchpoint), 0);
    ASSERT_EQ(fxlambert(branchpoint, &u, &l), 1);
    EXPECT_NEAR(u, -65536, 2);
    EXPECT_NEAR(l, -65536, 2);
    // Positive arguments have no answer; huge negative ones clamp to the end.
    EXPECT_EQ(fxlambert(1, &u, &l), 0);
    EXPECT_EQ(fxlambertlow(1), 0);
    EXPECT_EQ(fxlambert(INT32_MIN, &u, &l), 1);
    EXPECT_NEAR(u, -65536, 2);
    EXPECT_EQ(fxlambertlow(INT32_MIN), 0);
}

TEST(FlightMaths, RollingAgreesWithStepByStepDecay)
{
    const double keep[5] = {0.98, 0.98, 0.96, 0.95, 0.97};
    for (int set = 0; set < 5; set++) {
        aisetrollconstants(set);
        const double f = keep[set];
        for (int ticks = 1; ticks <= 120; ticks += 7)
            for (double d = 32; d < 3000; d *= 2.3) {
                // Start speed covering d in ticks: a ball keeps f of its speed each tick.
                double sum = 0, s = 1;
                for (int k = 0; k < ticks; k++, s *= f)
                    sum += s;
                const double want = d / sum;
                EXPECT_NEAR(tofx(fxrollspeed(fx(d), ticks << 16)), want, want * 0.003 + 0.001)
                    << set << " " << ticks << " " << d;

                // The roll that arrives at speed v after ticks: walk it backwards.
                const double v = want * 0.3 + 0.2;
                double dist = 0, sp = v;
                for (int k = 0; k < ticks; k++) {
                    sp /= f;
                    dist += sp;
                }
                if (dist < 30000) {
                    EXPECT_NEAR(tofx(fxrolltime(fx(dist), fx(v))), ticks, 0.02 * ticks + 0.05)
                        << set << " " << ticks << " " << v;
                }
            }
    }
    // Under half a tick the answer is a fixed 15.0, whatever the distance.
    aisetrollconstants(1);
    EXPECT_EQ(fxrollspeed(fx(100), fx(0.4)), 983040);
    EXPECT_EQ(fxrollspeed(fx(5000), 0), 983040);
    // Arrival at rest takes as long as the slowest arrival, and never faults.
    EXPECT_EQ(fxrolltime(fx(500), 0), fxrolltime(fx(500), 1));
    EXPECT_GT(fxrolltime(fx(500), 0), fxrolltime(fx(500), fx(1.0)));
    // An unknown pitch condition rolls like condition 1.
    aisetrollconstants(9);
    EXPECT_EQ(fxrollspeed(fx(300), fx(40)), (aisetrollconstants(1), fxrollspeed(fx(300), fx(40))));
}

TEST(FlightMaths, ReferenceMotionIsTheTickByTickMotion)
{
    AirBall b{20, 9};
    for (int t = 1; t <= 150; t++) {
        b.tick();
        ASSERT_NEAR(b.y, heightat(20, 9, t), 1e-9) << t;
    }
}

// Tolerances: the answers are 16.16 values built from table exponentials
// that are a few units off; one unit of e^x moves a height by about
// 322 x 45.9 / 65536 = 0.23 pitch units, so heights are held to a unit and
// times to a few hundredths of a tick plus half a percent.
TEST(FlightMaths, RiseTimeSpeedAndHeight)
{
    for (double v = 0.25; v <= 16; v += 0.75) {
        const double t = apexticks(v);
        EXPECT_NEAR(tofx(fxflighttime(fx(v))), t, 0.005 * t + 0.03) << v;
    }
    for (int ticks = 1; ticks <= 120; ticks += 3) {
        const double v = tofx(fxflightrisespeed(ticks << 16));
        const double want = G / C * (std::pow(1 - C, -ticks) - 1);
        EXPECT_NEAR(v, want, 0.002 * want + 0.01) << ticks;
        EXPECT_NEAR(apexticks(v), ticks, 0.005 * ticks + 0.03) << ticks;
        // The height gained over the rise, tick by tick.
        AirBall b{10, want};
        for (int t = 0; t < ticks; t++)
            b.tick();
        EXPECT_NEAR(tofx(fxflightpos(fx(10), ticks << 16)), b.y, 0.002 * (b.y - 10) + 1.0) << ticks;
    }
    // The upward speed that brings a ball to a height after some ticks.
    for (double from : {0.0, 40.0, 150.0})
        for (double to : {0.0, 20.0, 100.0, 300.0})
            for (int ticks = 2; ticks <= 100; ticks += 7) {
                AirBall b{from, tofx(fxflightheight(fx(from), fx(to), ticks << 16))};
                for (int t = 0; t < ticks; t++)
                    b.tick();
                EXPECT_NEAR(b.y, to, 1.0 + 0.002 * std::fabs(to - from)) << from << " " << to << " " << ticks;
            }
    EXPECT_EQ(fxflightheight(fx(10), fx(20), fx(0.4)), 983040);
}

// The solver's KSOLVE3 is the tuned value, about 0.26% off its reading
// -64 / g: against the ball moved step by step its crossings come out up to
// about two ticks early.
constexpr double TUNEDSHIFT = 2.0;

TEST(FlightMaths, SolveGivesBothCrossings)
{
    // The Lambert table is sampled linearly, which is close to W except in
    // its last rows, where both branches turn steeply into -1: the flights
    // whose argument falls there (small kicks, targets just under the apex)
    // are held only to their order.
    int checked = 0;
    for (double from : {0.0, 30.0, 120.0})
        for (double w = 0.5; w <= 16; w += 0.5)
            for (double to : {0.0, 10.0, 60.0, 200.0}) {
                const double apext = apexticks(w), apexy = heightat(from, w, apext);
                int32_t t1 = -7, t2 = -7;
                ASSERT_EQ(fxflightsolve(fx(from), &t1, fx(to), fx(w), &t2), 1) << from << " " << w << " " << to;
                EXPECT_LE(t2, t1);
                const double a = w / G - C * (to - from) / G;
                const double z = -(C * w / G + 1) / E * std::exp(-C * a);
                const double rowsfromend = (1 / E + z) * 1024 * E;
                if (to >= apexy || rowsfromend < 16)
                    continue;
                auto above = [&](double t) { return heightat(from, w, t) - to; };
                const double down = root(above, apext, 5000);
                const double up = to == from ? 0 : (to < from ? -1 : root(above, 0, apext));
                const double tol = 0.005 * down + 0.3 + TUNEDSHIFT;
                EXPECT_LT(t2, t1);
                EXPECT_NEAR(tofx(t1), down, tol) << from << " " << w << " " << to;
                if (up >= 0) {
                    EXPECT_NEAR(tofx(t2), up, tol) << from << " " << w << " " << to;
                } else {
                    EXPECT_LT(tofx(t2), tol);   // a crossing before the kick
                }
                checked++;
            }
    EXPECT_GT(checked, 150);

    // From and to the same height: the start and the landing.
    for (double w = 3; w <= 16; w += 1) {
        const double landing = root([w](double t) { return heightat(0, w, t); }, apexticks(w), 5000);
        int32_t t1, t2;
        ASSERT_EQ(fxflightsolve(fx(40), &t1, fx(40), fx(w), &t2), 1);
        EXPECT_NEAR(tofx(t2), 0, 0.3 + TUNEDSHIFT) << w;
        EXPECT_NEAR(tofx(t1), landing, 0.005 * landing + 0.3 + TUNEDSHIFT) << w;
    }

    // A height just above the apex still answers, both times near the apex time.
    for (double w : {4.0, 9.0, 14.0}) {
        const double apex = apexticks(w);
        int32_t t1, t2;
        ASSERT_EQ(fxflightsolve(0, &t1, fx(heightat(0, w, apex) + 2), fx(w), &t2), 1);
        EXPECT_NEAR(tofx(t1), apex, 0.05 * apex) << w;
        EXPECT_NEAR(tofx(t2), apex, 0.05 * apex) << w;
    }
}

TEST(FlightMaths, ApexTime)
{
    // Apexes less than two table rows up (about 40 units, 20 ticks) fall in the
    // table's last rows and are answered coarsely; above them the answer holds.
    for (int ticks = 22; ticks <= 160; ticks += 6) {
        const double v = G / C * (std::pow(1 - C, -ticks) - 1);
        const double from = 25, top = heightat(from, v, ticks);
        EXPECT_NEAR(tofx(fxflightapextime(fx(from), fx(top))), ticks, 0.005 * ticks + 0.15) << ticks;
    }
    // No apex at or below the start.
    EXPECT_EQ(fxflightapextime(fx(50), fx(50)), -1);
    EXPECT_EQ(fxflightapextime(fx(50), fx(10)), -1);
}
