// The figure's motions of the data set, checked over every key frame through
// the motion library's own skeleton: the bones keep their lengths, knees and
// elbows bend one way, the feet stay on the ground and do not slide while
// planted, and each cycle travels at its chosen speed. Through the animation
// table as the match loads it: every kick's foot meets the ball it was made
// for, and the keeper's saves cover the whole goal mouth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "match/animation.h"
#include "match/animblock.h"
#include "match/setpieceanims.h"
#include "motion/motion.h"
#include "os/tempdir.h"
#include "testarena.h"
#include "streamrest.h"

namespace {

#if defined(VAROVM_MOTIONGEN) && defined(VAROVM_PROBE)

using Bytes = std::vector<uint8_t>;

Bytes readfile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<Bytes>(in);
}

// A joint's position and its bone's across axis (the axis knees and elbows
// bend about), in whole units.
struct Joint {
    double x, y, z;
    double across[3];
};
Joint jointof(const BoneMatrix& b)
{
    return {b.translation.x / 65536.0,
            b.translation.y / 65536.0,
            b.translation.z / 65536.0,
            {b.rotation.m[2][0] / 65536.0, b.rotation.m[2][1] / 65536.0, b.rotation.m[2][2] / 65536.0}};
}
double distance(const Joint& a, const Joint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class AnimData : public testing::Test {
protected:
    void SetUp() override
    {
        const bool memory = testarenaup();
        ASSERT_TRUE(memory);
        const std::string source = std::string(VAROVM_SOURCE_DIR) + "/data/match/";
        for (const char* name : {"a", "b"})
            ASSERT_EQ(std::system((std::string(VAROVM_MOTIONGEN) + " " + source + "skeleton.txt " + source +
                                   "motions.txt " + dir.str() + "/" + name + ".mo " + source + "playeranims.txt " +
                                   dir.str() + "/" + name + ".tbi")
                                      .c_str()),
                      0);
        image = readfile(dir.str() + "/a.mo");
        block = readfile(dir.str() + "/a.tbi");
        // The motions, the cycles' chosen speeds and the kicks' balls, from
        // the model.
        // The figure's size on the pitch: the skeleton's scale.
        std::ifstream skeleton(source + "skeleton.txt");
        for (std::string line; std::getline(skeleton, line);) {
            std::istringstream words(line);
            std::string key;
            if (words >> key && key == "scale")
                words >> scale;
        }
        std::ifstream in(source + "motions.txt");
        std::vector<std::string> names;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string key, name;
            double speed;
            if (words >> key && key == "ball" && !names.empty()) {
                // Placed on the skeleton as written; on the pitch at its scale.
                Ball& b = balls[names.back()];
                words >> b.x >> b.y >> b.z;
                b.x *= scale, b.y *= scale, b.z *= scale;
                continue;
            }
            if (!(words >> name) || (key != "cycle" && key != "kick" && key != "dive" && key != "keyed"))
                continue;
            names.push_back(name);
            if (key == "cycle" && words >> speed)
                speeds[name] = speed;
        }
        ASSERT_FALSE(speeds.empty());
        motclose();
        ASSERT_EQ(motinit(4), 1);
        table.assign(names.size() + 2, MotionEntry{});
        std::strcpy(table[0].name, "AAAAAA");
        size_t n = 1;
        for (const std::string& name : names)
            std::strcpy(table[n++].name, name.c_str());
        motaddtable(table.data());
        motbindbig(image.data(), uint32_t(image.size()));
        ASSERT_EQ(motgetrestpose(&rest), 1);
    }
    void TearDown() override { motclose(); }

    // The joints of a motion's key frame, with the root's travel.
    std::vector<Joint> joints(const MotionEntry* e, int frame)
    {
        MotionFrameCache cache{};
        cache.motionindex = -1;
        MotionPose pose = rest;
        motposeat(e, &cache, frame * 512, 0, 0, &pose);
        MotionVec root;
        motgetrootat(e, &root, frame * 512, 0);
        root.y = 0;
        BoneMatrix bones[MOTION_BONES];
        motbuildbones(bones, &pose, &root);
        std::vector<Joint> out;
        for (const BoneMatrix& b : bones)
            out.push_back(jointof(b));
        return out;
    }

    struct Ball {
        double x = 0, y = 0, z = 0;
    };

    TempDir dir;
    Bytes image, block;
    std::map<std::string, double> speeds;
    std::map<std::string, Ball> balls;
    double scale = 1;   // the figure on the pitch: the skeleton times this
    std::vector<MotionEntry> table;
    MotionPose rest{};
};

TEST_F(AnimData, GeneratedTheSameEveryRunAndAllBound)
{
    EXPECT_EQ(readfile(dir.str() + "/a.mo"), readfile(dir.str() + "/b.mo"));
    for (size_t i = 0; i + 1 < table.size(); ++i)
        EXPECT_EQ(motisloaded(&table[i]), 1) << table[i].name;
    // Both ways of storing frames are used.
    bool whole = false, packed = false;
    for (size_t i = 1; i + 1 < table.size(); ++i) {
        const auto* d = reinterpret_cast<const uint8_t*>(table[i].data);
        (d[MOTION_FLAGS + 1] & 0x80 ? whole : packed) = true;
    }
    EXPECT_TRUE(whole);
    EXPECT_TRUE(packed);
}

TEST_F(AnimData, EveryAnimationResolvesToALoadedMotion)
{
    EXPECT_EQ(readfile(dir.str() + "/a.tbi"), readfile(dir.str() + "/b.tbi"));
    std::vector<PlayerAnimRecord> records;
    std::vector<std::string> names;
    ASSERT_TRUE(readanimblock(block.data(), uint32_t(block.size()), records, names));
    ASSERT_EQ(records.size(), size_t(ANIM_COUNT));
    // The block's own motion table, registered as the match registers it.
    std::vector<MotionEntry> own(names.size() + 1, MotionEntry{});
    const uint32_t tableat = readle32(&block[4]);
    for (size_t m = 0; m < names.size(); ++m)
        readmotionentry(&block[tableat + m * MOTIONENTRY_FILESIZE], &own[m]);
    motaddtable(own.data());
    EXPECT_EQ(motbindbig(image.data(), uint32_t(image.size())), 0);
    auto loaded = [&](int id) {
        const PlayerAnimRecord& r = records[size_t(id)];
        return (r.flags & ANIMFLAG_ALWAYS) || (!r.motion.empty() && motisloaded(motfind(r.motion.c_str())));
    };
    auto resolve = [&](int id) { return loaded(id) ? id : int(records[size_t(id)].fallback); };
    for (int id = 0; id < ANIM_COUNT; ++id) {
        EXPECT_EQ(records[size_t(id)].id, id);
        EXPECT_TRUE(loaded(resolve(id))) << "animation " << id;
        const bool loco = records[size_t(id)].flags & ANIMFLAG_LOCO;
        if (!loco) {   // a one-off ends into a real animation
            EXPECT_NE(records[size_t(id)].followon, ANIM_NONE) << id;
            EXPECT_TRUE(loaded(resolve(records[size_t(id)].followon))) << id;
        }
    }
    // The locomotion of the animation-by-kind tables and the fatigue rows.
    const int locomotion[] = {458, 532, 234, 321, 457, 67,  235, 464, 426, 465, 427, 513, 499, 505, 514, 500,
                              506, 236, 214, 205, 203, 204, 202, 216, 217, 223, 232, 314, 462, 533, 306, 297,
                              305, 298, 307, 299, 308, 322, 323};
    const uint32_t want = ANIMFLAG_LOCO | ANIMFLAG_TURNS | ANIMFLAG_STEERS | ANIMFLAG_BRANCHES;
    for (int id : locomotion)
        EXPECT_EQ(records[size_t(id)].flags & want, want) << id;

    // A table cut short is refused.
    EXPECT_FALSE(readanimblock(block.data(), uint32_t(block.size() - 4), records, names));
    EXPECT_FALSE(readanimblock(block.data(), 100, records, names));
}

TEST_F(AnimData, ProbeListsEveryNumberLoaded)
{
    const std::string out = dir.str() + "/probe.txt", args = dir.str() + "/a.mo " + dir.str() + "/a.tbi";
    ASSERT_EQ(std::system((std::string(VAROVM_PROBE) + " " + args + " > " + out).c_str()), 0);
    std::ifstream in(out);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.find("MISSING"), std::string::npos) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 1 + ANIM_COUNT);
    // A table cut short is refused.
    {
        std::ofstream cut(dir.str() + "/cut.tbi", std::ios::binary);
        cut.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() / 2));
    }
    EXPECT_NE(std::system((std::string(VAROVM_PROBE) + " " + dir.str() + "/a.mo " + dir.str() + "/cut.tbi 2> /dev/null > /dev/null").c_str()), 0);
}

TEST_F(AnimData, BonesJointsAndFeet)
{
    // A man against a goal 152 high: his pelvis the skeleton's 80 at its
    // scale, the top of his head (10 over the head's joint on the skeleton)
    // about 100 up, below three quarters of the bar.
    const std::vector<Joint> standing = joints(&table[0], 0);
    EXPECT_NEAR(standing[0].y, 80 * scale, 0.1);
    EXPECT_GT(standing[3].y + 10 * scale, 96);
    EXPECT_LT(standing[3].y + 10 * scale, 114);
    for (size_t m = 1; m + 1 < table.size(); ++m) {
        const MotionEntry* e = &table[m];
        const int frames = motframecount(e->data);
        for (int f = 0; f < frames; ++f) {
            const std::vector<Joint> j = joints(e, f);
            const std::string where = std::string(e->name) + " frame " + std::to_string(f);
            for (int b = 1; b < MOTION_BONES; ++b)
                EXPECT_NEAR(distance(j[size_t(b)], j[size_t(MOTION_PARENT[b])]),
                            distance(standing[size_t(b)], standing[size_t(MOTION_PARENT[b])]), 0.5)
                    << where << " bone " << b;
            // Knees bend backwards and elbows forwards, 0 to 150 degrees: the
            // turn from the upper to the lower segment about the limb's across
            // axis keeps one sign.
            const struct {
                int upper, middle, lower, sign;
            } limbs[] = {{10, 11, 12, 1}, {13, 14, 15, 1}, {4, 5, 6, -1}, {7, 8, 9, -1}};
            for (const auto& l : limbs) {
                const Joint a = j[size_t(l.upper)], k = j[size_t(l.middle)], c = j[size_t(l.lower)];
                const double u[3] = {k.x - a.x, k.y - a.y, k.z - a.z}, v[3] = {c.x - k.x, c.y - k.y, c.z - k.z};
                const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                const double* axis = a.across;
                const double bend = std::atan2(cross[0] * axis[0] + cross[1] * axis[1] + cross[2] * axis[2],
                                               u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) *
                                    180 / 3.14159265358979;
                EXPECT_GE(l.sign * bend, -1.0) << where << " joint " << l.middle;
                EXPECT_LE(l.sign * bend, 150.0) << where << " joint " << l.middle;
            }
            for (int foot : {12, 15})
                EXPECT_GE(j[size_t(foot)].y, -2) << where;
            // No two joints in one place: hands, feet and knees keep apart.
            for (int a = 0; a < MOTION_BONES; ++a)
                for (int b = a + 1; b < MOTION_BONES; ++b)
                    EXPECT_GE(distance(j[size_t(a)], j[size_t(b)]), 2 * scale) << where << " joints " << a << " " << b;
        }
    }
}

TEST_F(AnimData, PlantedFeetHoldAndCyclesKeepTheirSpeed)
{
    for (size_t m = 1; m + 1 < table.size(); ++m) {
        const MotionEntry* e = &table[m];
        if (!speeds.count(e->name))
            continue;   // the cycles only
        const int frames = motframecount(e->data);
        int planted = 0;
        for (int f = 0; f + 1 < frames; ++f) {
            const std::vector<Joint> a = joints(e, f), b = joints(e, f + 1);
            for (int foot : {12, 15}) {
                const Joint& p = a[size_t(foot)];
                const Joint& q = b[size_t(foot)];
                if (p.y < 2.5 && q.y < 2.5) {   // planted in both
                    ++planted;
                    EXPECT_LT(std::hypot(q.x - p.x, q.z - p.z) / 2, 2.0) << e->name << " frame " << f << " foot " << foot;
                }
            }
        }
        EXPECT_GT(planted, 0) << e->name;
        // The reference speed: the root's travel over the length, per tick,
        // forward, backwards or sideways.
        MotionVec start, end;
        motgetrootat(e, &start, 0, 0);
        motgetrootat(e, &end, motgetlength(e), 0);
        const double pertick =
            std::hypot(end.x - start.x, end.z - start.z) / 65536.0 / (motgetlength(e) / 256.0);
        EXPECT_NEAR(pertick, std::fabs(speeds[e->name]), 1.0 / 32) << e->name;
    }
}

// At its contact tick every kick's tracked point is within the strike's
// reach of the ball the kick was made for, on either foot.
TEST_F(AnimData, KicksMeetTheirBall)
{
    ASSERT_FALSE(balls.empty());
    for (const auto& [name, ball] : balls) {
        const MotionEntry* e = motfind(name.c_str());
        ASSERT_TRUE(e && motisloaded(e)) << name;
        const auto* d = reinterpret_cast<const uint8_t*>(e->data);
        const int event = int16_t(readle16(d + MOTION_EVENT));
        ASSERT_GE(event, 0) << name;
        EXPECT_EQ(int16_t(readle16(d + MOTION_BLENDOUT)), event + 2) << name << ": both marks on the contact tick";
        for (int mirror : {0, 1}) {
            MotionVec root, track;
            motgetrootat(e, &root, 0, mirror);
            motgettrackpointat(e, &track, event * 256, mirror);
            const double x = (track.x - root.x) / 65536.0, y = track.y / 65536.0, z = (track.z - root.z) / 65536.0;
            const double bx = mirror ? -ball.x : ball.x;
            EXPECT_LE(std::sqrt((x - bx) * (x - bx) + (y - ball.y) * (y - ball.y) + (z - ball.z) * (z - ball.z)), 38)
                << name << (mirror ? " mirrored" : "") << ": foot at " << x << " " << y << " " << z;
        }
    }
}

// The keeper's save rows measured as the match measures them: the hands at
// the save frame fall in the goal-mouth cells of a 3 x 5 grid by their
// height and their reach across from where he stood; every cell has a save,
// no save reaches past the goal's half width, and the hands reach from the
// ground to above the bar's height.
TEST_F(AnimData, SavesCoverTheGoalMouth)
{
    ASSERT_EQ(initanimations(image.data(), uint32_t(image.size()), block.data(), uint32_t(block.size()),
                             "aiseqs.tbi", nullptr, nullptr),
              1);
    const int rows[36][2] = {{181, 182}, {212, 213}, {207, 208}, {209, 210}, {200, 201}, {198, 199}, {224, 225},
                             {193, 194}, {191, 192}, {145, 146}, {211, 211}, {185, 185}, {197, 197}, {180, 180},
                             {195, 195}, {143, 143}, {163, 164}, {173, 174}, {155, 156}, {159, 160}, {153, 154},
                             {165, 166}, {226, 227}, {171, 172}, {147, 148}, {161, 162}, {167, 168}, {169, 170},
                             {157, 158}, {149, 150}, {151, 152}, {5, 5},     {6, 6},     {524, 525}, {519, 520},
                             {523, 523}};
    constexpr int GOALHALF = 228, GOALHEIGHT = 152, BALLRADIUS = 5, ROWS = 3, COLS = 5;
    bool covered[ROWS * COLS + 1] = {};
    int lowest = 1000, highest = -1;
    for (const auto& row : rows) {
        const int anim = resolveanim(row[0]), mirror = resolveanim(row[1]);
        int32_t reach, heading;
        EXPECT_GT(probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &reach, &heading), 0) << row[0];
        EXPECT_LE(reach, GOALHALF) << row[0];
        const int hands = probeheight(anim, ANIMTIME_STRIKE);
        lowest = std::min(lowest, hands);
        highest = std::max(highest, hands);
        const int colwidth = 2 * GOALHALF / COLS, rowheight = GOALHEIGHT / ROWS;
        const int h = std::min({hands + BALLRADIUS, GOALHEIGHT - 1, ROWS * rowheight - 1});
        const int d = std::min(int(reach), COLS * colwidth - 1);
        const int r = ROWS - h / rowheight - 1;
        const int c = anim == mirror ? COLS / 2 : (GOALHALF - d) / colwidth;
        ASSERT_GE(c, 0) << row[0];
        covered[r * COLS + c + 1] = covered[r * COLS + (COLS - c)] = true;
    }
    for (int cell = 1; cell <= ROWS * COLS; ++cell)
        EXPECT_TRUE(covered[cell]) << "no save reaches cell " << cell;
    EXPECT_LE(lowest, 10);
    EXPECT_GT(highest, 140);
    closeanimations();
}

// The set-piece moves that no table names each have a motion of their own
// and a number of their own.
TEST_F(AnimData, SetPieceMovesHaveTheirMotions)
{
    std::vector<PlayerAnimRecord> records;
    std::vector<std::string> names;
    ASSERT_TRUE(readanimblock(block.data(), uint32_t(block.size()), records, names));
    std::vector<bool> seen(ANIM_COUNT, false);
    for (const SetPieceAnimName& n : SETPIECE_ANIM_NAMES) {
        ASSERT_TRUE(n.number >= 0 && n.number < ANIM_COUNT) << n.name;
        EXPECT_FALSE(seen[size_t(n.number)]) << n.name;
        seen[size_t(n.number)] = true;
        EXPECT_FALSE(records[size_t(n.number)].motion.empty()) << n.name;
    }
}

// A turning animation turns the figure: its heading at the end is the
// turn's, the mirror image's the other way.
TEST_F(AnimData, TurnsEndTurned)
{
    const struct {
        const char* name;
        int heading;
    } turns[] = {{"TURN90", 256}, {"TURN180", 512}};
    for (const auto& t : turns) {
        const MotionEntry* e = motfind(t.name);
        ASSERT_TRUE(e && motisloaded(e)) << t.name;
        EXPECT_EQ(motgetheadingat(e, 0, 0), 0) << t.name;
        EXPECT_EQ(motgetheadingat(e, motgetlength(e), 0), t.heading) << t.name;
        EXPECT_EQ(motgetheadingat(e, motgetlength(e), 1), -t.heading) << t.name;
    }
}

// A player turning with the ball plays a turn of the turning tables: the
// ball is passed to the tracked point's ground position at the turn's first
// event and carried at the tracked point (8 lower) from then to the end. So
// from the event on the tracked point stays low enough for the ball to stay
// in play at the foot (a carried ball above 32 is out of everyone's reach and
// makes the holder play it on at once), and near enough to the figure.
TEST_F(AnimData, TurnsWithTheBallKeepItAtTheFoot)
{
    ASSERT_EQ(initanimations(image.data(), uint32_t(image.size()), block.data(), uint32_t(block.size()),
                             "aiseqs.tbi", nullptr, nullptr),
              1);
    constexpr int32_t BALLREACHHEIGHT = 32, NEAR = 64, KINDS = 11;
    int turns = 0;
    for (int table = 0; table < 3; ++table)
        for (int kind = 0; kind < 6; ++kind)
            for (int column = 0; column < KINDS; ++column) {
                const int32_t id = turnanim(table, kind, column);
                if (id == ANIM_NONE)
                    continue;
                ++turns;
                int32_t reach, heading;
                const int32_t event = probeanim(id, 0, ANIMTIME_EVENT, 0, 1, &reach, &heading);
                ASSERT_GE(event, 0) << id;
                EXPECT_LE(reach, NEAR) << id;
                for (int32_t t = event; t <= animlength(id); ++t)
                    EXPECT_LE(probeheight(id, t), BALLREACHHEIGHT) << "turn " << id << " at frame " << t;
            }
    EXPECT_GT(turns, 20);
    closeanimations();
}

// A keeper who has caught the ball gets up with it (animation 26, after a
// dive): the held ball is carried at the tracked point between his hands.
// As he rises it stays in his arms in front of his chest, no higher than his
// neck at any frame (never lifted to his head or held out beyond it), and
// he stands holding it at chest height.
TEST_F(AnimData, KeeperGetsUpWithTheBallAtHisChest)
{
    const MotionEntry* e = motfind("KGETUP");
    ASSERT_NE(e, nullptr);
    const int frames = motframecount(e->data);
    for (int f = 0; f < frames; ++f) {
        const std::vector<Joint> j = joints(e, f);
        const Joint hands = {(j[6].x + j[9].x) / 2, (j[6].y + j[9].y) / 2, (j[6].z + j[9].z) / 2, {}};
        const Joint chest = {(j[1].x + j[2].x) / 2, (j[1].y + j[2].y) / 2, (j[1].z + j[2].z) / 2, {}};
        const std::string where = "frame " + std::to_string(f);
        EXPECT_LE(hands.y, j[2].y + 1) << where;
        EXPECT_LE(distance(hands, chest), 40 * scale) << where;
        if (f == frames - 1) {
            EXPECT_GE(hands.y, j[1].y - 12 * scale) << where;
            EXPECT_LE(hands.y, j[2].y - 12 * scale) << where;
        }
    }
}

#endif

}  // namespace
