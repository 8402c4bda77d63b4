// The formation archive of the data set: generated the same every run, laid
// out as the formation blocks are read, and placing players where a match
// expects them.
#include "match/formationfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lib/io/bigfile.h"
#include "os/tempdir.h"
#include "streamrest.h"

namespace {

#ifdef VAROVM_FORMATIONGEN

using Bytes = std::vector<uint8_t>;

Bytes readfile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<Bytes>(in);
}

int run(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str());
}

class FormationData : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        const std::string model = std::string(VAROVM_SOURCE_DIR) + "/data/match/formations.txt";
        for (const char* name : {"a.viv", "b.viv"})
            ASSERT_EQ(run(std::string(VAROVM_FORMATIONGEN) + " " + model + " " + dir->str() + "/" + name), 0);
        image = new Bytes(readfile(dir->str() + "/a.viv"));
        data = new ::FormationData;
        ASSERT_TRUE(readformationdata(image->data(), uint32_t(image->size()), data));
    }
    static void TearDownTestSuite()
    {
        delete data;
        delete image;
        delete dir;
    }
    static TempDir* dir;
    static Bytes* image;
    static ::FormationData* data;
};
TempDir* FormationData::dir;
Bytes* FormationData::image;
::FormationData* FormationData::data;

double distance(double x, double z, double cx, double cz)
{
    return std::hypot(x - cx, z - cz);
}

TEST_F(FormationData, GeneratedTheSameEveryRun)
{
    EXPECT_EQ(readfile(dir->str() + "/a.viv"), readfile(dir->str() + "/b.viv"));
    const struct {
        const char* name;
        uint32_t size;
    } blocks[] = {{"G98KO.FMT", 68}, {"G98PL.FMT", 20332}, {"G98PK.FMT", 136}, {"G98FK.FMT", 20332}};
    for (const auto& b : blocks) {
        uint32_t size = 0;
        ASSERT_NE(findbigentry(image->data(), uint32_t(image->size()), b.name, 0, nullptr, &size), nullptr) << b.name;
        EXPECT_EQ(size, b.size) << b.name;
    }
}

TEST_F(FormationData, KickOffInOwnHalfAndOutsideTheCircle)
{
    for (int s = 0; s < FORMATION_SLOTS; ++s) {
        EXPECT_LT(data->kickoff[s][0].z, 0) << "slot " << s;
        EXPECT_LT(data->kickoff[s][1].z, 0) << "slot " << s;
        // The centre circle: 9.15 m on a 105 m pitch 5380 long, in 32-unit steps.
        EXPECT_GE(distance(data->kickoff[s][1].x, data->kickoff[s][1].z, 0, 0), 5380.0 / 105 * 9.15 / 32)
            << "slot " << s;
    }
    // Two players of the team kicking off stand at the spot.
    int atspot = 0;
    for (int s = 0; s < FORMATION_SLOTS; ++s)
        atspot += distance(data->kickoff[s][0].x, data->kickoff[s][0].z, 0, 0) < 4 ? 1 : 0;
    EXPECT_EQ(atspot, 2);
}

TEST_F(FormationData, PenaltyPlayersOutsideTheAreaAndArc)
{
    // Area 16.5 m deep and 40.3 m wide, the spot 11 m out, the arc 9.15 m
    // round it; the match moves every spot 96 further from the goal.
    const double perz = 5380.0 / 105, perx = 2860.0 / 68;
    const double depth = 16.5 * perz, halfwidth = 20.16 * perx, spot = 2690 - 11 * perz, arc = 9.15 * perz;
    for (int s = 1; s < FORMATION_SLOTS; ++s) {
        for (int k = 0; k < 2; ++k) {
            const double sign = k == 0 ? -1 : 1;   // the penalty's goal: own (-z) or attacked (+z)
            const double x = data->penalty[s][k].x, z = data->penalty[s][k].z - sign * 96;
            const bool inarea = std::abs(x) < halfwidth && sign * z > 2690 - depth;
            EXPECT_FALSE(inarea) << "slot " << s << " goal " << k;
            EXPECT_GT(distance(x, z, 0, sign * spot), arc) << "slot " << s << " goal " << k;
        }
    }
    EXPECT_EQ(data->penalty[0][0].z, -2690);   // the keeper on his line
}

TEST_F(FormationData, OpenPlayFollowsTheBall)
{
    const int centre = formationzone(6, 11), right = formationzone(11, 11), up = formationzone(6, 19);
    for (int s = 1; s < FORMATION_SLOTS; ++s) {
        const FormationPair* c = data->play[s][centre];
        // Pair A compact and deep, pair B wide and advanced.
        EXPECT_LE(std::abs(c[0].x), std::abs(c[1].x)) << "slot " << s;
        EXPECT_LT(c[0].z, c[1].z) << "slot " << s;
        // Lines pulled towards the ball.
        EXPECT_GT(data->play[s][right][0].x, c[0].x) << "slot " << s;
        EXPECT_GT(data->play[s][up][0].z, c[0].z) << "slot " << s;
    }
    // The keeper stays in his area whatever the ball does.
    for (int zone = 0; zone < FORMATION_ZONES; ++zone)
        for (int k = 0; k < 2; ++k) {
            EXPECT_LE(data->play[0][zone][k].z, -60);
            EXPECT_LE(std::abs(data->play[0][zone][k].x), 12);
        }
}

TEST_F(FormationData, SetPiecesNearTheAttackedGoal)
{
    // A free kick near the attacked goal: the forwards in the box there; the
    // other team, seeing the spot at its own end, goal-side of them.
    const double boxz = (2690 - 16.5 * 5380 / 105) / 32, boxx = 20.16 * 2860 / 68 / 32;
    const int zone = formationzone(4, 20);
    for (int s = 12; s < FORMATION_SLOTS; ++s) {
        const FormationPair taking = data->setpiece[s][zone][0];
        EXPECT_GT(taking.z, boxz) << "slot " << s;
        EXPECT_LT(std::abs(taking.x), boxx) << "slot " << s;
    }
    for (int s = 2; s < FORMATION_SLOTS; ++s) {
        const FormationPair other = data->setpiece[s][zone][1];
        EXPECT_LT(other.z, -boxz + 16) << "slot " << s;   // at its own end
    }
    // Far from goal the teams keep their open-play shape.
    const int deep = formationzone(6, 5);
    for (int s = 0; s < FORMATION_SLOTS; ++s) {
        EXPECT_EQ(data->setpiece[s][deep][0].z, data->play[s][deep][1].z);
        EXPECT_EQ(data->setpiece[s][deep][1].z, data->play[s][FORMATION_ZONES - 1 - deep][0].z);
    }
}

TEST_F(FormationData, DamagedArchivesAreRefused)
{
    const uint8_t* blocks[FORMATION_BLOCKS];
    EXPECT_EQ(findformationblocks(image->data(), uint32_t(image->size()), blocks), 4);
    EXPECT_LT(findformationblocks(image->data(), uint32_t(image->size() - 1), blocks), 4);
    EXPECT_EQ(findformationblocks(image->data(), 10, blocks), 0);
    ::FormationData back;
    EXPECT_FALSE(readformationdata(image->data(), uint32_t(image->size() / 2), &back));

    // The dump tool prints the whole archive and refuses a cut one.
    const std::string whole = dir->str() + "/a.viv", cut = dir->str() + "/cut.viv";
    EXPECT_EQ(run(std::string(VAROVM_MATCHDUMP) + " " + whole), 0);
    {
        std::ofstream out(cut, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image->data()), std::streamsize(image->size() - 100));
    }
    EXPECT_NE(run(std::string(VAROVM_MATCHDUMP) + " " + cut), 0);
    EXPECT_NE(run(std::string(VAROVM_MATCHDUMP) + " " + dir->str() + "/missing.viv"), 0);
}

TEST_F(FormationData, WriterAndReaderAgree)
{
    Bytes again;
    ASSERT_TRUE(buildformationarchive(*data, again));
    EXPECT_EQ(again, *image);
}

#endif

}  // namespace
