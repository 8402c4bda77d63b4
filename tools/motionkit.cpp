// The figure's motions from joint-angle curves (motiongen, and the match
// runner when the install tree has no motions).
//
// SKELETON (data/match/skeleton.txt) places the 16 joints; MOTIONS
// (data/match/motions.txt) names the rest pose and the locomotion cycles;
// PLAYERANIMS (data/match/playeranims.txt) numbers the animations that name
// them, written as the player animation block TABLE (aiseqs.tbi).
// A cycle's feet follow the ground: planted, each foot stays where it was
// put while the root travels on (forward, backwards or sideways), then
// swings to its next place in an arc; hips and knees reach the foot by
// two-bone inverse kinematics through the body's own rotation (a banked
// run), the arms swing against the legs. Kicks, dives and the motions keyed
// by hand along joint-angle curves complete the set; a kick's foot must meet
// the ball it was made for. Every motion is written through the motion
// library's writer into one archive; the output is the same bytes every run.
// The animation table may name the set-piece moves of setpieceanims.h by
// their names.
//
// The body's frame: x backwards, y up, z across. The root's rotation turns
// it a quarter about y so that the figure faces +z at heading 0; a stored
// rotation (0, 0, sin a/2, cos a/2) swings a hanging limb forward by a.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/io/bigwrite.h"
#include "lib/io/bigfile.h"
#include "match/animblock.h"
#include "match/setpieceanims.h"
#include "motion/motion.h"
#include "motion/motionwrite.h"
#include "matchkit.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// The motions are worked out on the skeleton as written; what is stored is
// that times `scale`, the figure's size on the pitch.
struct Skeleton {
    int parent[MOTION_BONES];
    double offset[MOTION_BONES][3];
    bool set[MOTION_BONES] = {};
    double scale = 1;
};

struct Cycle {
    std::string name;
    double speed = 0;
    int period = 0;
    double duty = 0, lift = 0, arms = 0, elbow = 0, lean = 0, bob = 0;
    bool whole = false;
    bool sideways = false;   // travels towards the second side instead of forward
    double bank = 0;         // the whole body leans over towards its first side
    // Carries the ball in both hands before the chest: the arms keep still
    // (ARMS is how far forward they reach, ELBOW their bend) and the tracked
    // point is between the hands, not at the feet.
    bool hold = false;
};
// How far held arms turn in from their shoulders (radians).
constexpr double HOLDINWARD = 22 * PI / 180;

struct Quat {
    double x, y, z, w;
};

bool fail(const std::string& where, const std::string& why)
{
    std::fprintf(stderr, "motiongen: %s: %s\n", where.c_str(), why.c_str());
    return false;
}

// The lines of a data file without comments, split into words.
bool readlines(const char* path, std::vector<std::pair<std::string, std::vector<std::string>>>& lines)
{
    std::vector<KitLine> source;
    if (!readkitsource(path, source))
        return fail(path, "cannot read");
    for (const auto& [where, text] : source) {
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        lines.emplace_back(where, w);
    }
    return true;
}

bool number(const std::string& text, double* out)
{
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    return end && *end == 0 && !text.empty();
}

bool readskeleton(const char* path, Skeleton& s)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> lines;
    if (!readlines(path, lines))
        return false;
    for (const auto& [where, w] : lines) {
        if (w[0] == "scale") {
            if (w.size() != 2 || !number(w[1], &s.scale) || s.scale <= 0.1 || s.scale > 4)
                return fail(where, "expected: scale S, above 0.1 and at most 4");
            continue;
        }
        double v[5];
        bool ok = w.size() == 6 && w[0] == "bone";
        for (int i = 0; ok && i < 5; ++i)
            ok = number(w[size_t(i) + 1], &v[i]);
        const int bone = ok ? int(v[0]) : -1;
        if (!ok || bone < 0 || bone >= MOTION_BONES || int(v[1]) != MOTION_PARENT[bone])
            return fail(where, "expected: bone N PARENT X Y Z, with the skeleton's parent");
        s.parent[bone] = int(v[1]);
        for (int k = 0; k < 3; ++k)
            s.offset[bone][k] = v[k + 2];
        s.set[bone] = true;
    }
    for (int b = 0; b < MOTION_BONES; ++b)
        if (!s.set[b])
            return fail(path, "bone " + std::to_string(b) + " is missing");
    return true;
}

// A kick's ball: where, from the root at the first frame, the foot meets
// it at the event (x across, y up, z forward).
struct Ball {
    bool set = false;
    std::array<double, 3> at = {};
};

// A kick with the second side's foot: backswing, contact, follow-through.
struct Kick {
    std::string name;
    int frames = 0, contact = 0;
    Ball ball;
};

// A keeper's dive to the first side: the body rolls over, the arms reach
// overhead along the dive, the hands at their furthest at the event frame.
struct Dive {
    std::string name;
    int frames = 0, event = 0;
    double reach = 0, height = 0;
    double lean = -1;   // degrees over at the event; negative: by the height
};

// A motion keyed by hand: joint angles along curves of (frame, value).
struct Keyed {
    std::string name;
    int frames = 0, event = -1;
    int second = -1;     // the second mark's frame, when it is not the event's
    std::string track;   // foot, hands, hand, head
    // "pelvis", "travelx", "travelz", "roll", "lean" (the whole body), or a
    // bone number: its forward swing in degrees.
    std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> curves;
    Ball ball;
};

struct Moves {
    std::vector<Cycle> cycles;
    std::vector<Kick> kicks;
    std::vector<Dive> dives;
    std::vector<Keyed> keyed;
};

bool readmotions(const char* path, std::string* rest, Moves& moves)
{
    std::vector<Cycle>& cycles = moves.cycles;
    std::vector<std::pair<std::string, std::vector<std::string>>> lines;
    if (!readlines(path, lines))
        return false;
    bool lastkick = false;
    for (const auto& [where, w] : lines) {
        if (w[0] == "rest" && w.size() == 2 && w[1].size() < MOTIONENTRY_NAMESIZE) {
            *rest = w[1];
            continue;
        }
        if (w[0] == "keyed") {
            double v[3] = {0, 0, -1};
            if ((w.size() != 5 && w.size() != 6) || w[1].size() >= MOTIONENTRY_NAMESIZE || !number(w[2], &v[0]) ||
                !number(w[3], &v[1]) || (w.size() == 6 && (!number(w[5], &v[2]) || v[2] < v[1] || v[2] >= v[0] - 1)) ||
                v[0] < 2 || v[1] >= v[0] - 1 || (w[4] != "foot" && w[4] != "hands" && w[4] != "hand" && w[4] != "head"))
                return fail(where, "expected: keyed NAME FRAMES EVENT TRACK (foot, hands, hand or head) [SECOND]");
            Keyed k;
            k.name = w[1];
            k.frames = int(v[0]);
            k.event = int(v[1]);
            k.second = int(v[2]);
            k.track = w[4];
            moves.keyed.push_back(k);
            continue;
        }
        if (w[0] == "curve") {
            std::vector<std::pair<double, double>> keys;
            bool ok = !moves.keyed.empty() && w.size() >= 4 && w.size() % 2 == 0;
            for (size_t i = 2; ok && i + 1 < w.size(); i += 2) {
                double f = 0, v = 0;
                ok = number(w[i], &f) && number(w[i + 1], &v) && (keys.empty() || f > keys.back().first);
                keys.emplace_back(f, v);
            }
            const std::string& what = w.size() > 1 ? w[1] : "";
            double bone = -1;
            const bool named = what == "pelvis" || what == "travelx" || what == "travelz" || what == "roll" ||
                               what == "lean" || what == "yaw";
            const std::string bonename = what.size() > 1 && what[0] == 'r' ? what.substr(1) : what;
            if (!ok || (!named && (!number(bonename, &bone) || bone < 1 || bone >= MOTION_BONES)))
                return fail(where, "expected, after a keyed motion: curve WHAT FRAME VALUE..., frames rising");
            moves.keyed.back().curves.emplace_back(what, keys);
            continue;
        }
        if (w[0] == "ball") {
            double v[3];
            Ball* b = lastkick ? &moves.kicks.back().ball
                      : !moves.keyed.empty() && moves.keyed.back().track == "foot" ? &moves.keyed.back().ball
                                                                                     : nullptr;
            if (!b || w.size() != 4 || !number(w[1], &v[0]) || !number(w[2], &v[1]) || !number(w[3], &v[2]))
                return fail(where, "expected, after a kick or a keyed motion on the foot: ball X Y Z");
            *b = {true, {v[0], v[1], v[2]}};
            continue;
        }
        lastkick = w[0] == "kick";
        if (w[0] == "kick" || w[0] == "dive") {
            const size_t count = w[0] == "kick" ? 4 : 6;
            double v[5] = {};
            bool ok = (w.size() == count || (w[0] == "dive" && w.size() == count + 1)) && w[1].size() < MOTIONENTRY_NAMESIZE;
            for (size_t i = 2; ok && i < w.size(); ++i)
                ok = number(w[i], &v[i - 2]);
            if (!ok || v[0] < 4 || v[1] < 1 || v[1] >= v[0] - 1)
                return fail(where, "expected: kick NAME FRAMES CONTACT, or dive NAME FRAMES EVENT REACH HEIGHT [LEAN]");
            if (w[0] == "kick")
                moves.kicks.push_back({w[1], int(v[0]), int(v[1]), {}});
            else
                moves.dives.push_back({w[1], int(v[0]), int(v[1]), v[2], v[3], w.size() > count ? v[4] : -1});
            continue;
        }
        Cycle c;
        double v[8];
        bool ok = w[0] == "cycle" && w.size() >= 11 && w[1].size() < MOTIONENTRY_NAMESIZE &&
                  (w[10] == "whole" || w[10] == "packed");
        for (int i = 0; ok && i < 8; ++i)
            ok = number(w[size_t(i) + 2], &v[i]);
        for (size_t k = 11; ok && k < w.size(); ++k) {
            double bank = 0;
            if (w[k] == "side")
                c.sideways = true;
            else if (w[k] == "hold")
                c.hold = true;
            else if (w[k].rfind("bank=", 0) == 0 && number(w[k].substr(5), &bank) && std::fabs(bank) <= 30)
                c.bank = bank * PI / 180;
            else
                ok = false;
        }
        if (!ok || int(v[1]) % 4 != 0 || v[1] < 4 || v[2] <= 0 || v[2] > 100)
            return fail(where, "expected: rest NAME, or cycle NAME SPEED PERIOD DUTY LIFT ARMS ELBOW LEAN BOB STORE "
                               "[side] [bank=DEGREES] [hold]");
        c.name = w[1];
        c.speed = v[0];
        c.period = int(v[1]);
        c.duty = v[2] / 100;
        c.lift = v[3];
        c.arms = v[4] * PI / 180;
        c.elbow = v[5] * PI / 180;
        c.lean = v[6] * PI / 180;
        c.bob = v[7] / 10;
        c.whole = w[10] == "whole";
        cycles.push_back(c);
    }
    if (rest->empty())
        return fail(path, "no rest pose");
    return true;
}

int16_t sixteenths(double units)
{
    return int16_t(std::lround(units * 16));
}

// A length of the skeleton as written, stored at the figure's size.
int16_t stored(const Skeleton& s, double units)
{
    return sixteenths(units * s.scale);
}

// A stored rotation: forward swing a about the body's across axis.
Quat pitch(double a)
{
    return Quat{0, 0, std::sin(a / 2), std::cos(a / 2)};
}

// The root's quarter turn: the body's x (backwards) becomes -z, its z +x.
const Quat ROOTTURN = {0, -std::sqrt(0.5), 0, std::sqrt(0.5)};

void putrotation(std::vector<int16_t>& channels, const Quat& q)
{
    for (double c : {q.x, q.y, q.z, q.w})
        channels.push_back(int16_t(std::lround(c * 256)));
}

double length(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

MotionWriteSpec restpose(const Skeleton& s)
{
    MotionWriteSpec recipe;
    recipe.posmask = 0xFFFF;
    recipe.rotmask = 1;
    recipe.whole = true;
    MotionKeyFrame f;
    f.root[1] = stored(s, s.offset[0][1]);
    for (int b = 0; b < MOTION_BONES; ++b)
        for (int k = 0; k < 3; ++k)
            f.channels.push_back(stored(s, s.offset[b][k]));
    putrotation(f.channels, ROOTTURN);
    recipe.frames.push_back(f);
    return recipe;
}

// Hip and knee rotations that put the ankle at (x, y) from the hip, in the
// body's side plane (x backwards). The knee points forward.
void reach(double thigh, double shin, double x, double y, double* hip, double* knee)
{
    double d = std::sqrt(x * x + y * y);
    d = std::min(std::max(d, std::fabs(thigh - shin) + 0.01), thigh + shin - 0.01);
    const double inner = std::acos(std::clamp((thigh * thigh + shin * shin - d * d) / (2 * thigh * shin), -1.0, 1.0));
    const double toward = std::atan2(-x, -y);
    const double spread = std::acos(std::clamp((thigh * thigh + d * d - shin * shin) / (2 * thigh * d), -1.0, 1.0));
    *hip = toward + spread;
    *knee = -(PI - inner);
}

Quat qmul(const Quat& a, const Quat& b)
{
    return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// A stored rotation rolling the body over towards its first side.
Quat roll(double a)
{
    return Quat{std::sin(a / 2), 0, 0, std::cos(a / 2)};
}

// The joints' positions as the library builds them: each bone's matrix is its
// rotation times its parent's, its joint its offset (row vector) through the
// parent's matrix plus the parent's joint. The root's offset is `pelvis`.
void joints(const Skeleton& s, const Quat* q, const double pelvis[3], double out[MOTION_BONES][3],
            double rootmatrix[3][3] = nullptr)
{
    double m[MOTION_BONES][3][3];
    for (int b = 0; b < MOTION_BONES; ++b) {
        const double x = q[b].x, y = q[b].y, z = q[b].z, w = q[b].w;
        const double r[3][3] = {{1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y},
                                {2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x},
                                {2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y}};
        const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const int parent = s.parent[b];
        const double(*pm)[3] = parent < 0 ? identity : m[parent];
        const double* offset = b == 0 ? pelvis : s.offset[b];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[b][i][j] = r[i][0] * pm[0][j] + r[i][1] * pm[1][j] + r[i][2] * pm[2][j];
            out[b][i] = offset[0] * pm[0][i] + offset[1] * pm[1][i] + offset[2] * pm[2][i] +
                        (parent < 0 ? 0 : out[parent][i]);
        }
    }
    if (rootmatrix)
        std::memcpy(rootmatrix, m[0], sizeof m[0]);
}

// The hip and knee rotations that put a leg's ankle at a point given in the
// hip's parent frame (the body's), from the hip joint: the leg first swings
// forward and bends its knee in its own side plane, then swings out to the
// side; the knee points forward.
void legto(double thigh, double shin, const double t[3], Quat* hip, Quat* knee)
{
    const double out = std::atan2(t[2], -t[1]), down = std::hypot(t[1], t[2]);
    double swing, bend;
    reach(thigh, shin, t[0], -down, &swing, &bend);
    *hip = qmul(pitch(swing), roll(out));
    *knee = pitch(bend);
}

// A cycle's feet follow the ground: planted, each foot stays where it was
// put while the root travels on, then swings to its next place in an arc.
// The legs reach their feet through the body's own rotation, so a banked
// body (a curving run) still stands on flat ground.
bool cyclemotion(const Skeleton& s, const Cycle& c, MotionWriteSpec& recipe)
{
    recipe.posmask = 1;
    recipe.rotmask = 0xFFFF;
    recipe.whole = c.whole;
    const double thigh = length(s.offset[11]), shin = length(s.offset[12]);
    const double hipdrop = -s.offset[10][1], hipwide = std::fabs(s.offset[10][2]);
    const double ankle = 2;   // the ankle's height over the ground when planted
    // The speed is the pitch's; the stride is worked out on the skeleton.
    const double speed = c.speed / s.scale;
    const double stance = speed * c.duty * c.period;
    // Sideways the feet stand wider than the hips, so that they never cross.
    const double spread = c.sideways ? std::fabs(stance) / 2 + 4 : 0;
    // As high as the legs reach the ends of the stance with a little bend.
    const double reachable = 0.97 * (thigh + shin);
    const double apart = c.sideways ? std::fabs(stance) / 2 + spread : std::fabs(stance) / 2;
    const double top = hipdrop + ankle + std::sqrt(reachable * reachable - apart * apart) - hipwide * std::sin(std::fabs(c.bank));
    const double standing = s.offset[0][1];
    const double peak = std::min(top, standing);
    const int frames = c.period / 2 + 1;
    for (int i = 0; i < frames; ++i) {
        const double t = 2.0 * i, u = t / c.period;
        MotionKeyFrame f;
        const double rooty = peak - c.bob * (1 + std::cos(4 * PI * u)) / 2;
        const double travel = speed * t;
        const double swing = c.arms * std::cos(2 * PI * u);
        // Held arms reach forward together and turn in, so that the hands meet.
        const Quat firstarm = c.hold ? qmul(pitch(c.arms), roll(HOLDINWARD)) : pitch(-swing);
        const Quat secondarm = c.hold ? qmul(pitch(c.arms), roll(-HOLDINWARD)) : pitch(swing);
        Quat q[MOTION_BONES] = {
            qmul(roll(c.bank), ROOTTURN), pitch(-c.lean),      pitch(c.lean / 2),   pitch(0),
            firstarm,                     pitch(c.elbow),      pitch(0),            secondarm,
            pitch(c.elbow),               pitch(0),            pitch(0),            pitch(0),
            pitch(0),                     pitch(0),            pitch(0),            pitch(0),
        };
        // The root matrix and the hips where the body puts them.
        const double pelvis[3] = {0, rooty, 0};
        double j[MOTION_BONES][3], m0[3][3];
        joints(s, q, pelvis, j, m0);
        double along[2];
        double target[2][3];
        for (int side = 0; side < 2; ++side) {
            double p = u + 0.5 * side;
            p -= std::floor(p);
            // The foot's place along the travel, from under the hips.
            double d, y = ankle;
            if (p < c.duty) {
                d = stance / 2 - stance * (p / c.duty);
            } else {
                const double k = (p - c.duty) / (1 - c.duty);
                const double smooth = k * k * (3 - 2 * k);
                d = -stance / 2 + stance * smooth;
                y += c.lift * std::sin(PI * k);
            }
            along[side] = d;
            const double across = (side ? 1 : -1) * (hipwide + spread);
            if (c.sideways) {
                target[side][0] = travel + across + d;
                target[side][2] = side ? -2 : 2;
            } else {
                target[side][0] = across;
                target[side][2] = travel + d;
            }
            target[side][1] = y;
            if (std::fabs(p) < 1e-9)
                f.tag = int16_t(f.tag | (side ? 4 : 2));   // a foot plants
        }
        for (int side = 0; side < 2; ++side) {
            const int hipbone = side ? 13 : 10;
            // Into the body's frame: world = local x root matrix, rows orthonormal.
            const double root[3] = {c.sideways ? travel : 0, 0, c.sideways ? 0 : travel};
            double w[3], local[3];
            for (int k = 0; k < 3; ++k)
                w[k] = target[side][k] - root[k] - j[hipbone][k];
            for (int k = 0; k < 3; ++k)
                local[k] = w[0] * m0[k][0] + w[1] * m0[k][1] + w[2] * m0[k][2];
            legto(thigh, shin, local, &q[hipbone], &q[hipbone + 1]);
        }
        // The legs must put the feet where the ground wants them.
        joints(s, q, pelvis, j, m0);
        for (int side = 0; side < 2; ++side) {
            const double* a = j[side ? 15 : 12];
            const double root[3] = {c.sideways ? travel : 0, 0, c.sideways ? 0 : travel};
            if (std::hypot(a[0] + root[0] - target[side][0], a[1] - target[side][1], a[2] + root[2] - target[side][2]) > 0.25)
                return fail(c.name, "a foot cannot reach the ground at frame " + std::to_string(i));
        }
        f.root[0] = stored(s, c.sideways ? travel : 0);
        f.root[1] = stored(s, rooty);
        f.root[2] = stored(s, c.sideways ? 0 : travel);
        if (c.hold) {
            // The ball between the hands.
            f.track[0] = stored(s, (c.sideways ? travel : 0) + (j[6][0] + j[9][0]) / 2);
            f.track[1] = stored(s, (j[6][1] + j[9][1]) / 2);
            f.track[2] = stored(s, (c.sideways ? 0 : travel) + (j[6][2] + j[9][2]) / 2);
        } else {
            // The ball runs just ahead of the feet, on the ground.
            f.track[0] = stored(s, c.sideways ? travel : 0);
            f.track[1] = sixteenths(6);
            f.track[2] = stored(s, (c.sideways ? 0 : travel) + 18);
        }
        f.side = stored(s, along[0] - along[1]);
        f.channels = {0, stored(s, rooty), 0};
        for (const Quat& r : q)
            putrotation(f.channels, r);
        recipe.frames.push_back(f);
    }
    return true;
}

// A value along key points (frame, value), straight between them.
double curve(std::initializer_list<std::pair<double, double>> keys, double frame)
{
    auto prev = *keys.begin();
    for (const auto& k : keys) {
        if (frame <= k.first)
            return k.first == prev.first ? k.second
                                         : prev.second + (k.second - prev.second) * (frame - prev.first) / (k.first - prev.first);
        prev = k;
    }
    return prev.second;
}

double degrees(double d)
{
    return d * PI / 180;
}

// One frame of a one-off motion: rotations, the pelvis and the root's travel
// (x, z); the tracked point comes from the joints.
MotionKeyFrame oneoff(const Skeleton& s, const Quat* q, double travelx, double travelz, double pelvisy,
                      const int* tracked, int trackedcount)
{
    MotionKeyFrame f;
    const double pelvis[3] = {0, pelvisy, 0};
    double j[MOTION_BONES][3];
    joints(s, q, pelvis, j);
    double t[3] = {0, 0, 0};
    for (int k = 0; k < trackedcount; ++k)
        for (int i = 0; i < 3; ++i)
            t[i] += j[tracked[k]][i] / trackedcount;
    f.root[0] = stored(s, travelx);
    f.root[1] = stored(s, pelvisy);
    f.root[2] = stored(s, travelz);
    f.track[0] = stored(s, travelx + t[0]);
    f.track[1] = stored(s, t[1]);
    f.track[2] = stored(s, travelz + t[2]);
    f.channels = {0, stored(s, pelvisy), 0};
    for (int b = 0; b < MOTION_BONES; ++b)
        putrotation(f.channels, q[b]);
    return f;
}

// How far the pelvis must sit for an ankle to rest 2 over the ground.
double pelvisheight(const Skeleton& s, const Quat* q, int ankle)
{
    const double pelvis[3] = {0, 100, 0};
    double j[MOTION_BONES][3];
    joints(s, q, pelvis, j);
    return 100 - (j[ankle][1] - 2);
}

MotionWriteSpec kickmotion(const Skeleton& s, const Kick& k)
{
    MotionWriteSpec recipe;
    recipe.posmask = 1;
    recipe.rotmask = 0xFFFF;
    // The contact frame's tick, both marks on it.
    recipe.event = int16_t(k.contact * 2);
    recipe.blendout = int16_t(recipe.event + 2);
    const double c = k.contact, end = k.frames - 1, after = c + (end - c) / 2;
    for (int i = 0; i < k.frames; ++i) {
        Quat q[MOTION_BONES];
        for (Quat& r : q)
            r = pitch(0);
        q[0] = ROOTTURN;
        q[1] = pitch(curve({{0, 0}, {c, degrees(6)}, {end, 0}}, i));
        q[4] = pitch(curve({{0, 0}, {c, degrees(35)}, {end, degrees(10)}}, i));
        q[5] = pitch(degrees(30));
        q[7] = pitch(curve({{0, 0}, {c, degrees(-30)}, {end, 0}}, i));
        q[8] = pitch(degrees(30));
        q[10] = pitch(degrees(8));
        q[11] = pitch(degrees(-14));
        q[13] = pitch(curve({{0, 0}, {c / 2, degrees(-45)}, {c, degrees(20)}, {after, degrees(55)}, {end, degrees(5)}}, i));
        q[14] = pitch(curve({{0, degrees(-5)}, {c / 2, degrees(-95)}, {c, degrees(-12)}, {after, degrees(-25)}, {end, degrees(-5)}}, i));
        const int foot[1] = {15};
        recipe.frames.push_back(oneoff(s, q, 0, 0, pelvisheight(s, q, 12), foot, 1));
    }
    return recipe;
}

bool meetsball(const Skeleton& s, const std::string& name, const Ball& ball, const MotionKeyFrame& f);

bool kickmeetsball(const Skeleton& s, const Kick& k, const MotionWriteSpec& recipe)
{
    return meetsball(s, k.name, k.ball, recipe.frames[size_t(k.contact)]);
}

// The dive's rotations at a frame.
void diverotations(const Dive& d, double frame, Quat* q)
{
    const double e = d.event, end = d.frames - 1;
    for (int b = 0; b < MOTION_BONES; ++b)
        q[b] = pitch(0);
    const double over = d.lean >= 0 ? d.lean : d.height > 60 ? 70 : 80;
    const double lean = curve({{0, 0}, {3, degrees(std::min(8.0, over))}, {e, degrees(over)}, {end, degrees(std::max(over, 88.0))}}, frame);
    q[0] = qmul(roll(lean), ROOTTURN);
    const double arms = curve({{0, 0}, {3, degrees(60)}, {e, degrees(170)}, {end, degrees(170)}}, frame);
    q[4] = q[7] = pitch(arms);
    q[5] = q[8] = pitch(degrees(10));
    q[10] = q[13] = pitch(degrees(10));
    q[11] = q[14] = pitch(degrees(-20));
}

MotionWriteSpec divemotion(const Skeleton& s, const Dive& d)
{
    MotionWriteSpec recipe;
    recipe.posmask = 1;
    recipe.rotmask = 0xFFFF;
    recipe.event = int16_t(d.event * 2);
    recipe.blendout = int16_t(recipe.event + 2);
    const double e = d.event, end = d.frames - 1;
    // Where the hands are from the pelvis at the event: the pelvis and the
    // root's travel are set so that they arrive at REACH across, HEIGHT up.
    Quat q[MOTION_BONES];
    diverotations(d, e, q);
    const double probe[3] = {0, 0, 0};
    double j[MOTION_BONES][3];
    joints(s, q, probe, j);
    const double handx = (j[6][0] + j[9][0]) / 2, handy = (j[6][1] + j[9][1]) / 2;
    // The pelvis never so low that a foot goes into the ground.
    auto lowest = [&](const Quat* r) {
        double k[MOTION_BONES][3];
        joints(s, r, probe, k);
        return 2 - std::min(k[12][1], k[15][1]);
    };
    // REACH and HEIGHT are the pitch's, against the goal: a smaller figure
    // flies further and higher for them.
    const double pelvisatevent = std::max({12.0, d.height / s.scale - handy, lowest(q)});
    const double travelatevent = -d.reach / s.scale - handx;
    for (int i = 0; i < d.frames; ++i) {
        diverotations(d, i, q);
        const double travel = curve({{0, 0}, {3, travelatevent * 0.05}, {e, travelatevent}, {end, travelatevent - 12}}, i);
        const double pelvisy =
            std::max(curve({{0, 76}, {3, std::max(pelvisatevent, 68.0)}, {e, pelvisatevent}, {end, 12}}, i), lowest(q));
        const int hands[2] = {6, 9};
        recipe.frames.push_back(oneoff(s, q, travel, 0, pelvisy, hands, 2));
    }
    return recipe;
}

double keyedcurve(const Keyed& k, const std::string& what, double frame, double otherwise)
{
    for (const auto& [name, keys] : k.curves) {
        if (name != what)
            continue;
        auto prev = keys.front();
        for (const auto& key : keys) {
            if (frame <= key.first)
                return key.first == prev.first ? key.second
                                               : prev.second + (key.second - prev.second) * (frame - prev.first) /
                                                                   (key.first - prev.first);
            prev = key;
        }
        return prev.second;
    }
    return otherwise;
}

// A kick's foot at its contact frame must be at the ball it was made for:
// the strike takes the ball only within reach of the tracked point. The
// ball is placed on the skeleton as written.
bool meetsball(const Skeleton& s, const std::string& name, const Ball& ball, const MotionKeyFrame& f)
{
    if (!ball.set)
        return true;
    const double unit = 16.0 * s.scale;
    const double at[3] = {f.track[0] / unit, f.track[1] / unit, f.track[2] / unit};
    const double miss = std::hypot(at[0] - ball.at[0], at[1] - ball.at[1], at[2] - ball.at[2]);
    if (miss <= 24)
        return true;
    char where[96];
    std::snprintf(where, sizeof where, "the foot misses its ball by %.0f at the contact: it is at %.0f %.0f %.0f", miss,
                  at[0], at[1], at[2]);
    return fail(name, where);
}

// A turn about the upright axis: what the library applies for a heading,
// so that a frame turned by `a` looks like the motion played at heading a.
Quat yaw(double a)
{
    return Quat{0, std::sin(-a / 2), 0, std::cos(-a / 2)};
}

bool isfirstside(int bone)
{
    return (bone >= 4 && bone <= 6) || (bone >= 10 && bone <= 12);
}

bool keyedmotion(const Skeleton& s, const Keyed& k, MotionWriteSpec& recipe)
{
    recipe.posmask = 1;
    recipe.rotmask = 0xFFFF;
    if (k.event >= 0) {
        recipe.event = int16_t(k.event * 2);
        recipe.blendout = int16_t((k.second >= 0 ? k.second : k.event) * 2 + 2);
    }
    bool haspelvis = false;
    for (const auto& c : k.curves)
        haspelvis |= c.first == "pelvis";
    const int foot[1] = {15}, hands[2] = {6, 9}, hand[1] = {9}, head[1] = {3};
    const int* tracked = k.track == "foot" ? foot : k.track == "hands" ? hands : k.track == "hand" ? hand : head;
    const int count = k.track == "hands" ? 2 : 1;
    for (int i = 0; i < k.frames; ++i) {
        Quat q[MOTION_BONES];
        // Each limb swings forward in its own side plane, then out to its
        // side (an "r" curve, positive away from the body).
        for (int b = 1; b < MOTION_BONES; ++b) {
            std::string outcurve = "r";
            outcurve += std::to_string(b);
            const double out = degrees(keyedcurve(k, outcurve, i, 0));
            q[b] = qmul(pitch(degrees(keyedcurve(k, std::to_string(b), i, 0))), roll(isfirstside(b) ? -out : out));
        }
        // The whole body leans forward (negative swings an upright body
        // forward), rolls towards its first side and turns by its yaw.
        const double turn = degrees(keyedcurve(k, "yaw", i, 0));
        q[0] = qmul(qmul(qmul(roll(degrees(keyedcurve(k, "roll", i, 0))), pitch(-degrees(keyedcurve(k, "lean", i, 0)))),
                         ROOTTURN),
                    yaw(turn));
        // Standing on the lowest of feet and knees unless the pelvis is
        // keyed; never a foot or a knee in the ground.
        const double zero[3] = {0, 0, 0};
        double j[MOTION_BONES][3];
        joints(s, q, zero, j);
        const double ground = 2 - std::min({j[12][1], j[15][1], j[11][1] - 1, j[14][1] - 1});
        const double pelvisy = haspelvis ? std::max(keyedcurve(k, "pelvis", i, ground), ground) : ground;
        // The travel is the pitch's.
        MotionKeyFrame f = oneoff(s, q, keyedcurve(k, "travelx", i, 0) / s.scale, keyedcurve(k, "travelz", i, 0) / s.scale,
                                  pelvisy, tracked, count);
        f.heading = int16_t(std::lround(turn * 512 / PI));
        if (i == k.event && !meetsball(s, k.name, k.ball, f))
            return false;
        recipe.frames.push_back(f);
    }
    return true;
}

// An animation's number, or the name of a set-piece move.
bool animnumber(const std::string& text, double* out)
{
    if (const int32_t n = setpieceanimnumber(text); n >= 0) {
        *out = n;
        return true;
    }
    return number(text, out);
}

// The animation table: the listed numbers, the rest standing by. Every
// fallback must have a motion of the archive, so that every number resolves.
bool readanims(const char* path, const std::vector<std::string>& motions, std::vector<PlayerAnimRecord>& records)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> lines;
    if (!readlines(path, lines))
        return false;
    records.assign(ANIM_COUNT, PlayerAnimRecord{});
    std::vector<bool> listed(ANIM_COUNT, false);
    std::vector<int> followon(ANIM_COUNT, -1);
    uint16_t blend = 4, followblend = 4;
    auto known = [&](const std::string& m) { return std::find(motions.begin(), motions.end(), m) != motions.end(); };
    for (const auto& [where, w] : lines) {
        double v[3];
        if (w[0] == "default" && w.size() == 3 && number(w[1], &v[0]) && number(w[2], &v[1])) {
            blend = uint16_t(v[0]);
            followblend = uint16_t(v[1]);
            continue;
        }
        if (w[0] != "anim" || w.size() < 4 || !animnumber(w[1], &v[0]) || !number(w[3], &v[1]) || v[0] < 0 ||
            v[0] >= ANIM_COUNT || v[1] < 0 || v[1] >= ANIM_COUNT)
            return fail(where, "expected: default BLEND FOLLOWBLEND, or anim NUMBER MOTION FALLBACK FLAGS...");
        PlayerAnimRecord& r = records[size_t(v[0])];
        if (listed[size_t(v[0])])
            return fail(where, "animation listed twice");
        listed[size_t(v[0])] = true;
        r.motion = w[2] == "-" ? "" : w[2];
        if (!r.motion.empty() && !known(r.motion))
            return fail(where, "no motion named " + r.motion);
        r.fallback = uint16_t(v[1]);
        for (size_t k = 4; k < w.size(); ++k) {
            if (w[k] == "loco")
                r.flags |= ANIMFLAG_LOCO | ANIMFLAG_TURNS | ANIMFLAG_STEERS | ANIMFLAG_BRANCHES;
            else if (w[k] == "mirror")
                r.flags |= ANIMFLAG_MIRROR;
            else if (w[k] == "always")
                r.flags |= ANIMFLAG_ALWAYS;
            else if (w[k].rfind("then=", 0) == 0 && animnumber(w[k].substr(5), &v[2]) && v[2] >= 0 && v[2] < ANIM_COUNT)
                followon[size_t(v[0])] = int(v[2]);
            else if (w[k].rfind("heading=", 0) == 0 && number(w[k].substr(8), &v[2]) && std::fabs(v[2]) <= 512)
                r.heading = int16_t(v[2]);
            else
                return fail(where, "unknown flag " + w[k]);
        }
    }
    for (int i = 0; i < ANIM_COUNT; ++i) {
        PlayerAnimRecord& r = records[size_t(i)];
        r.id = uint16_t(i);
        r.blend = blend;
        r.followblend = followblend;
        // A one-off ends into standing unless it names what follows;
        // locomotion goes on by itself.
        r.followon = (r.flags & ANIMFLAG_LOCO) ? uint16_t(i)
                     : followon[size_t(i)] >= 0 ? uint16_t(followon[size_t(i)])
                                                : uint16_t(ANIM_STANDING);
        if (records[r.fallback].motion.empty())
            return fail(path, "animation " + std::to_string(i) + " falls back to " + std::to_string(r.fallback) +
                                  ", which has no motion");
    }
    for (int i = 0; i < ANIM_COUNT; ++i) {
        const PlayerAnimRecord& r = records[size_t(i)];
        if (!(r.flags & ANIMFLAG_LOCO) && !r.motion.empty() && records[r.followon].motion.empty())
            return fail(path, "animation " + std::to_string(i) + " is followed by " + std::to_string(r.followon) +
                                  ", which has no motion");
    }
    return true;
}


}  // namespace

bool makemotionkit(const std::string& skeletonpath, const std::string& motionspath, const std::string& animspath,
                   std::vector<uint8_t>& bank, std::vector<uint8_t>* table)
{
    Skeleton skeleton;
    std::string rest;
    Moves moves;
    if (!readskeleton(skeletonpath.c_str(), skeleton) || !readmotions(motionspath.c_str(), &rest, moves))
        return false;
    std::vector<BigWriteEntry> entries;
    std::vector<std::pair<std::string, MotionWriteSpec>> specs = {{rest, restpose(skeleton)}};
    for (const Cycle& c : moves.cycles) {
        MotionWriteSpec recipe;
        if (!cyclemotion(skeleton, c, recipe))
            return false;
        specs.emplace_back(c.name, recipe);
    }
    for (const Kick& k : moves.kicks) {
        specs.emplace_back(k.name, kickmotion(skeleton, k));
        if (!kickmeetsball(skeleton, k, specs.back().second))
            return false;
    }
    for (const Dive& d : moves.dives)
        specs.emplace_back(d.name, divemotion(skeleton, d));
    for (const Keyed& k : moves.keyed) {
        MotionWriteSpec recipe;
        if (!keyedmotion(skeleton, k, recipe))
            return false;
        specs.emplace_back(k.name, recipe);
    }
    for (const auto& [name, recipe] : specs) {
        BigWriteEntry e;
        e.name = name;
        std::string why;
        if (!writemotion(recipe, e.data, &why))
            return fail(name, why);
        entries.push_back(std::move(e));
    }
    if (!buildbigfile(BIGFILE_BIGF, entries, bank))
        return fail(motionspath, "the archive cannot be built");
    if (!table)
        return true;
    std::vector<std::string> names;
    for (const auto& [name, recipe] : specs)
        names.push_back(name);
    std::vector<PlayerAnimRecord> records;
    std::string why;
    if (!readanims(animspath.c_str(), names, records))
        return false;
    if (!buildanimblock(records, names, *table, &why))
        return fail(animspath, why);
    return true;
}
