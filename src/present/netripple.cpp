/*
 * Bends a borrowed grid of points around the ball while the caller reports contact, then gives the
 * grid back. The first contact frame borrows the grid, records its corners, straightens it and
 * displaces it; later frames only displace it. Each displacement starts again from the straight
 * positions, rebuilt from edge points that it leaves alone, so nothing adds up from frame to
 * frame. All state sits in one record, so one net at a time can ripple.
 */
#include "present/netripple.h"

#include <cmath>

#include "lib/core/maths.h"
#include "lib/core/timer.h"
#include "present/picturetime.h"

namespace {

// Both radii are kept squared, to compare with a squared distance without a root: 36864 is 192 x
// 192, and RIPPLE_R2 is 768 x 768.
constexpr int32_t PUSH_R2 = 36864;
constexpr float PUSH_FACTOR = 130.0f, PUSH_DIVISOR = 3686400.0f;
constexpr int32_t RIPPLE_R2 = 589824;
constexpr float RIPPLE_DIVISOR = -2080374784.0f;
constexpr float DIRECTION_LENGTH = 96.0f;
constexpr int32_t PHASE_SPEED = 17;

struct Ripple {
    NetLender lender = nullptr;
    NetReturner returner = nullptr;
    FVector3* grid = nullptr;
    int32_t columns = 0, rows = 0;
    int32_t side = 0, netvalue = 0;
    uint32_t start = 0;
    int active = 0;
    // p0 is the grid's first point, p1 the end of its first row, p2 the start of its last; e2 runs
    // from p0 to p1, e1 from p0 to p2, and n is normal to both.
    FVector3 p0{}, p1{}, p2{}, e1{}, e2{}, n{};
};
Ripple ripple;

FVector3 sub(const FVector3& a, const FVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

FVector3 lerp(const FVector3& a, const FVector3& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float dot(const FVector3& a, const FVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

FVector3& at(int32_t row, int32_t column)
{
    return ripple.grid[row * ripple.columns + column];
}

// The point's flat place: between its row's first and last points.
FVector3 flat(int32_t row, int32_t column)
{
    const float t = ripple.columns > 1 ? float(column) / float(ripple.columns - 1) : 0.0f;
    return lerp(at(row, 0), at(row, ripple.columns - 1), t);
}

// 65536 sin of k/1024 of a turn from the quarter wave, for any k.
int32_t wave(int32_t k)
{
    return fixsin(k * 64);
}

void step(const FVector3& ball)
{
    const Ripple& r = ripple;
    FVector3 q = ball;
    const int64_t nn = int64_t(dot(r.n, r.n));
    if (nn != 0) {
        const float d = std::trunc(dot(r.n, sub(ball, r.p0)));
        q = {ball.x - r.n.x * d / float(nn), ball.y - r.n.y * d / float(nn), ball.z - r.n.z * d / float(nn)};
    }
    auto keepinside = [&](const FVector3& e) {
        const float s = dot(e, e);
        if (s == 0.0f)
            return;
        // j / s is how far along the edge q lies: with s 10000 and j 12000, back is 2000 and q
        // returns by 0.2 of the edge, to its end.
        const float j = dot(sub(q, r.p0), e);
        const float back = j < 0.0f ? j : j > s ? j - s : 0.0f;
        q = {q.x - e.x * back / s, q.y - e.y * back / s, q.z - e.z * back / s};
    };
    keepinside(r.e2);
    keepinside(r.e1);
    const FVector3 v = sub(ball, q);
    const uint32_t vv = uint32_t(int64_t(dot(v, v)) & 0xFFFFFFFF);
    const float length = float(intsqrt(vv));
    const FVector3 dir = length > 0.0f ? FVector3{v.x * DIRECTION_LENGTH / length, v.y * DIRECTION_LENGTH / length,
                                                  v.z * DIRECTION_LENGTH / length}
                                       : FVector3{0, 0, 0};
    const int32_t phase = int32_t(timerticks.load(std::memory_order_relaxed) - r.start) * PHASE_SPEED;
    // The border points are skipped: flat reads the end columns back and must find them straight.
    for (int32_t row = 1; row < r.rows - 1; row++)
        for (int32_t column = 1; column < r.columns - 1; column++) {
            FVector3 p = flat(row, column);
            const FVector3 off = sub(p, q);
            const int64_t r2 = int64_t(dot(off, off));
            if (r2 < PUSH_R2) {
                // The push is 1.3 times v at q itself (36864 x 130 / 3686400) and fades to 0 at
                // 192 units.
                const float k = float(PUSH_R2 - r2) * PUSH_FACTOR / PUSH_DIVISOR;
                p = {p.x + v.x * k, p.y + v.y * k, p.z + v.z * k};
            }
            if (r2 < RIPPLE_R2) {
                // cos(x) = sin(x + a quarter turn).
                const int32_t w = wave(int32_t((phase + r2) & 1023) + 256);
                // The product is not negative but the divisor is, so the ripple pulls against dir.
                // Its peak, at q, is 36864 x 8192 / -2080374784, about -0.145, or some 14 units
                // with dir 96 long.
                const float amplitude = float((RIPPLE_R2 - r2) >> 4) * float((w + 65536) >> 4);
                p = {p.x + dir.x * amplitude / RIPPLE_DIVISOR, p.y + dir.y * amplitude / RIPPLE_DIVISOR,
                     p.z + dir.z * amplitude / RIPPLE_DIVISOR};
            }
            at(row, column) = p;
        }
}

void start(const FVector3& ball, int32_t side, int32_t netvalue)
{
    int32_t columns = 0, rows = 0;
    FVector3* grid = ripple.lender ? ripple.lender(side, netvalue, &columns, &rows) : nullptr;
    // active stays 0 here, so the next contact frame asks the lender again.
    if (!grid || columns < 2 || rows < 2)
        return;
    Ripple& r = ripple;
    r.grid = grid;
    r.columns = columns;
    r.rows = rows;
    r.side = side;
    r.netvalue = netvalue;
    r.start = timerticks.load(std::memory_order_relaxed);
    r.active = 1;
    r.p0 = grid[0];
    r.p1 = grid[columns - 1];
    r.p2 = grid[columns * (rows - 1)];
    r.e2 = sub(r.p1, r.p0);
    r.e1 = sub(r.p2, r.p0);
    const FVector3 c = {r.e2.y * r.e1.z - r.e2.z * r.e1.y, r.e2.z * r.e1.x - r.e2.x * r.e1.z,
                        r.e2.x * r.e1.y - r.e2.y * r.e1.x};
    r.n = {c.x / 256.0f, c.y / 256.0f, c.z / 256.0f};
    const FVector3 last = grid[columns * rows - 1];
    for (int32_t row = 0; row < rows; row++) {
        const float t = float(row) / float(rows - 1);
        // The row's ends must be straight before flat fills the columns between them.
        at(row, 0) = lerp(r.p0, r.p2, t);
        at(row, columns - 1) = lerp(r.p1, last, t);
        for (int32_t column = 1; column < columns - 1; column++)
            at(row, column) = flat(row, column);
    }
    step(ball);
}

}  // namespace

void setnetcallbacks(NetLender lender, NetReturner returner)
{
    ripple.lender = lender;
    ripple.returner = returner;
}

void clearnetripple()
{
    // The callbacks go as well, so a new contact needs setnetcallbacks first.
    ripple = Ripple{};
}

void updatenetripple(const FVector3* ball, int32_t side, int32_t netvalue)
{
    if (netvalue == NETSTATE_CONTACT) {
        // The ripple runs on the timer, every tick another picture.
        picturemoveseveryframe();
        if (!ripple.active)
            start(*ball, side, netvalue);
        else
            step(*ball);
        return;
    }
    if (ripple.active) {
        // The side and net value recorded at the start are handed back, since this frame's
        // arguments may already differ.
        if (ripple.returner)
            ripple.returner(ripple.side, ripple.netvalue, ripple.columns, ripple.rows, ripple.grid);
        ripple.active = 0;
        ripple.grid = nullptr;
    }
}

int netrippleactive()
{
    return ripple.active;
}

uint32_t netripplestart()
{
    return ripple.start;
}
