// Formations: the archive's blocks as the match start takes them, the zone
// grid with its hysteresis, the pitch scales, and the targets of the
// handlers on a small archive of chosen values and on the data kit's.
#include "match/formation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "match/ball.h"
#include "match/restarts.h"
#include "match/teamshape.h"
#include "teamfixture.h"
#if defined(VAROVM_GAME_DIR) && defined(VAROVM_SOURCE_DIR)
#include "matchkit.h"
#endif

namespace {

using namespace teamfixture;
using Bytes = std::vector<uint8_t>;

// Every slot the same small spots: kick-off (2, 5) for the kicking team and
// (-3, -20) for the other; open play A (4, -40) and B (6, -20) in every
// zone; penalties (100, -900) at the own goal, (50, 700) at the other.
std::unique_ptr<FormationData> chosen()
{
    auto d = std::make_unique<FormationData>();
    for (int s = 0; s < FORMATION_SLOTS; ++s) {
        d->kickoff[s][0] = {2, 5};
        d->kickoff[s][1] = {-3, -20};
        d->penalty[s][0] = {100, -900};
        d->penalty[s][1] = {50, 700};
        for (int z = 0; z < FORMATION_ZONES; ++z) {
            d->play[s][z][0] = {4, -40};
            d->play[s][z][1] = {6, -20};
            d->setpiece[s][z][0] = {10, 30};
            d->setpiece[s][z][1] = {-10, -30};
        }
    }
    return d;
}

Bytes archiveof(const FormationData& d)
{
    Bytes image;
    EXPECT_TRUE(buildformationarchive(d, image));
    return image;
}

class Formation : public testing::Test {
protected:
    void SetUp() override
    {
        reset();
        giveskills();
        image = archiveof(*chosen());
        ASSERT_EQ(ailoadformations(image.data(), uint32_t(image.size())), 1);
        EXPECT_EQ(aiformationerror(), nullptr);
    }
    void TearDown() override { aicloseformations(); }
    Bytes image;
};

int32_t zoneat(int32_t x, int32_t z)
{
    const PitchVector p = {x * FX_ONE, 0, z * FX_ONE};
    return aigetzone(&p, nullptr, 0);
}

TEST_F(Formation, ZoneCellsAndTheirHysteresis)
{
    const PitchGeometry& g = matchstate.pitch;   // 3648 x 5088: cells 331 x 242
    EXPECT_EQ(zoneat(0, 0), ZONE_CENTRE);
    EXPECT_EQ(zoneat(-g.halfwidth, -g.halflength), 0 + 13 * 1 + 1);
    EXPECT_EQ(zoneat(-30000, -30000), 0);
    EXPECT_EQ(zoneat(30000, 30000), 298);
    ZoneRecord r;
    const PitchVector p = {300 * FX_ONE, 0, 0};
    EXPECT_EQ(aigetzone(&p, &r, 0), 150);
    EXPECT_EQ(r.other, 298 - 150);

    // The cell of column 7 ends at x = 1.5 cells = 496; it is kept up to 80
    // beyond, and left past that.
    struct Case {
        int32_t x;
        int32_t zone;
    } cases[] = {{490, 150}, {570, 150}, {576, 150}, {577, 151}};
    for (const Case& c : cases) {
        ZoneRecord held = {150, 148};
        const PitchVector q = {c.x * FX_ONE, 0, 0};
        EXPECT_EQ(aigetzone(&q, &held, 1), c.zone) << c.x;
        EXPECT_EQ(held.other, 298 - c.zone) << c.x;
    }
    // Without hysteresis the next cell at once.
    EXPECT_EQ(zoneat(500, 0), 151);
}

TEST_F(Formation, ScalesSpreadByThreeQuartersOfTheExtraWidth)
{
    struct Case {
        uint32_t size;
        int32_t width, length;
    } cases[] = {{0, 4080, 5664}, {1, 3840, 5376}, {2, 3648, 5088}, {3, 3600, 4800}, {4, 3648, 5088}};
    for (const Case& c : cases) {
        aisetpitchsize(c.size);
        const int32_t w = c.width - (c.width - 2860) / 4;
        const int32_t l = c.length <= 5380 ? c.length : c.length - (c.length - 5380) / 4;
        int32_t xs, zs, px, pz;
        aigetformationscale(&xs, &zs, &px, &pz);
        EXPECT_EQ(xs, int32_t((int64_t(w) * 32 << 16) / 2860)) << c.size;
        EXPECT_EQ(zs, int32_t((int64_t(l) * 32 << 16) / 5380)) << c.size;
        EXPECT_EQ(px, int32_t((int64_t(w) << 16) / 2860)) << c.size;
    }
    // Size 5 keeps the pitch it has.
    matchstate.pitch.pitchwidth = 2000;
    matchstate.pitch.pitchlength = 4000;
    aisetpitchsize(5);
    int32_t xs, zs, px, pz;
    aigetformationscale(&xs, &zs, &px, &pz);
    EXPECT_EQ(xs, int32_t((int64_t(2000) * 32 << 16) / 2860));
    EXPECT_EQ(zs, int32_t((int64_t(4000) * 32 << 16) / 5380));
}

TEST_F(Formation, OpenPlayIsPointReflectedAndWeighted)
{
    aiball.zone = {ZONE_CENTRE, 298 - ZONE_CENTRE};
    int32_t xs, zs, px, pz;
    aigetformationscale(&xs, &zs, &px, &pz);
    PlayerContext* a = player(0, 0);   // the keepers: no line shift
    PlayerContext* b = player(1, 0);
    PitchVector ta, tb;
    for (int32_t w : {0, 64, 128}) {
        aiformationtarget(RESTART_INPLAY, a, &ta, -1, w, 0);
        aiformationtarget(RESTART_INPLAY, b, &tb, -1, w, 0);
        EXPECT_EQ(tb.x, -ta.x) << w;
        EXPECT_EQ(tb.z, -ta.z) << w;
    }
    // Pair B's x outside attacking mode; weight 0 on pair A's z, 128 on B's.
    aiformationtarget(RESTART_INPLAY, a, &ta, -1, 0, 0);
    EXPECT_EQ(ta.x, int32_t((6 * int64_t(xs) + 0x8000) >> 16));
    EXPECT_EQ(ta.z, int32_t((-40 * int64_t(zs) + 0x8000) >> 16));
    aiformationtarget(RESTART_INPLAY, a, &ta, -1, 128, 0);
    EXPECT_EQ(ta.z, int32_t((-20 * int64_t(zs) + 0x8000) >> 16));
    // In attacking mode pair A's x.
    matchstate.teams[0].teamflags |= TEAMFLAG_ATTACKING;
    aiformationtarget(RESTART_INPLAY, a, &ta, -1, 0, 0);
    EXPECT_EQ(ta.x, int32_t((4 * int64_t(xs) + 0x8000) >> 16));
}

TEST_F(Formation, KickOffTargetsStayInTheOwnHalf)
{
    // The chosen data put the kicking team 5 units into the other half.
    matchstate.restartteam = 0;
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++) {
            PitchVector target;
            EXPECT_NE(aiformationtarget(RESTART_KICKOFF, player(t, i), &target, -1, 0, 0), nullptr);
            if (t == 0)
                EXPECT_EQ(target.z, -16);
            else
                EXPECT_LE(target.z, matchstate.pitch.halflength);
            EXPECT_GT(t == 0 ? -target.z : target.z, 0) << t << "/" << i;
        }
}

TEST_F(Formation, LazyTargetsAreWorkedOutOneSlotPerTeamAStep)
{
    aiball.zone = {ZONE_CENTRE, 298 - ZONE_CENTRE};
    PlayerContext* p = player(0, 9);
    PlayerContext* q = player(0, 10);
    PitchVector first, second, now;
    aiformationtargetlazy(nullptr, p, &first, -1);   // never worked out: at once
    aiformationtargetlazy(nullptr, q, &second, -1);
    // The player now weighs more (a worse positioning skill): both slots
    // are queued and the cached targets handed out meanwhile.
    records[9].skills[6] = 0;
    records[10].skills[6] = 0;
    aiformationtargetlazy(nullptr, p, &now, -1);
    EXPECT_EQ(now.z, first.z);
    aiformationtargetlazy(nullptr, q, &now, -1);
    aiformationrecalc();
    aiformationtargetlazy(nullptr, p, &now, -1);
    EXPECT_NE(now.z, first.z);   // its turn came
    aiformationtargetlazy(nullptr, q, &now, -1);
    EXPECT_EQ(now.z, second.z);   // still waiting
    aiformationrecalc();
    aiformationtargetlazy(nullptr, q, &now, -1);
    EXPECT_NE(now.z, second.z);
}

// A slot is queued when any of zone, weight or handler differs from what its
// target was worked out for, and not when none does: seen from the queue's
// order, as a second slot waits behind it only when it was queued.
TEST_F(Formation, AnyPartOfTheQuestionChangedQueuesTheSlot)
{
    struct Case {
        const char* what;
        int32_t zone;
        uint8_t skill;
        const FormationSlot* handler;
        bool queued;
    };
    const Case cases[] = {
        {"the same", -1, 10, nullptr, false},
        {"the same, asked for the ball's zone by number", ZONE_CENTRE, 10, nullptr, false},
        {"the zone", ZONE_CENTRE + 1, 10, nullptr, true},
        {"the weight", -1, 0, nullptr, true},
        {"the handler", -1, 10, aiformationhandler(3), true},
    };
    aiball.zone = {ZONE_CENTRE, 298 - ZONE_CENTRE};
    PlayerContext* p = player(0, 9);
    PlayerContext* q = player(0, 10);
    for (const Case& c : cases) {
        aiformationperiod();
        records[9].skills[6] = records[10].skills[6] = 10;
        PitchVector first, qfirst, now;
        aiformationtargetlazy(nullptr, p, &first, -1);
        aiformationtargetlazy(nullptr, q, &qfirst, -1);
        records[9].skills[6] = c.skill;
        aiformationtargetlazy(c.handler, p, &now, c.zone);
        EXPECT_EQ(now.x, first.x) << c.what;   // the cached target meanwhile
        EXPECT_EQ(now.z, first.z) << c.what;
        records[10].skills[6] = 0;
        aiformationtargetlazy(nullptr, q, &now, -1);
        aiformationrecalc();
        aiformationtargetlazy(nullptr, q, &now, -1);
        EXPECT_EQ(now.z == qfirst.z, c.queued) << c.what;
    }
}

// A home place is the lookup of his home slot, as asking with his position
// set to it was: worked out at once, then the cached place while a changed
// question waits its turn, then the new place; positions out of range, a
// player without a team and no archive loaded answer the same too, and his
// position is left as it was.
TEST_F(Formation, AHomePlaceIsTheLookupOfTheHomeSlot)
{
    auto d = chosen();
    for (int s = 0; s < FORMATION_SLOTS; ++s)
        for (auto& zone : d->play[s]) {
            zone[0] = {static_cast<int8_t>(5 * s - 40), static_cast<int8_t>(3 * s - 30)};
            zone[1] = {static_cast<int8_t>(20 - 2 * s), static_cast<int8_t>(4 * s)};
        }
    image = archiveof(*d);
    struct Case {
        int32_t position, home;
        bool team, loaded;
    };
    const Case cases[] = {
        {9, 3, true, true}, {3, 9, true, true},  {5, 5, true, true},   {-3, 12, true, true},
        {7, 25, true, true}, {9, 3, false, true}, {9, 3, true, false},
    };
    aiball.zone = {ZONE_CENTRE, 298 - ZONE_CENTRE};
    PlayerContext* p = player(1, 9);
    MatchTeamBlock* team = p->team;
    for (const Case& c : cases) {
        PitchVector want[3], got[3];
        for (bool home : {false, true}) {
            ASSERT_EQ(ailoadformations(image.data(), uint32_t(image.size())), 1);
            if (!c.loaded)
                aicloseformations();
            p->team = c.team ? team : nullptr;
            p->position = c.position;
            p->homeposition = c.home;
            p->matchrec->skills[6] = 10;
            PitchVector* out = home ? got : want;
            auto ask = [&](PitchVector* t) {
                if (home) {
                    aiformationhomeplace(nullptr, p, t);
                } else {
                    p->position = c.home;
                    aiformationtargetlazy(nullptr, p, t, -1);
                    p->position = c.position;
                }
            };
            ask(&out[0]);
            p->matchrec->skills[6] = 0;   // a heavier weight: the slot is queued
            ask(&out[1]);
            aiformationrecalc();
            ask(&out[2]);
            EXPECT_EQ(p->position, c.position);
        }
        p->team = team;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(got[k].x, want[k].x) << c.position << " " << c.home << " ask " << k;
            EXPECT_EQ(got[k].y, want[k].y) << c.position << " " << c.home << " ask " << k;
            EXPECT_EQ(got[k].z, want[k].z) << c.position << " " << c.home << " ask " << k;
        }
        if (c.loaded && c.team && c.home >= 0 && c.home < FORMATION_SLOTS) {
            EXPECT_NE(want[2].z, want[0].z);   // the question did change
        }
    }
}

TEST_F(Formation, WeightByTacticLineAndSkill)
{
    PlayerContext* p = player(0, 8);   // midfield, skill 10
    matchstate.teams[0].tactic = 4;
    EXPECT_EQ(aiformationweight(p), 100 + 16 - 20);
    matchstate.teams[0].teamflags |= TEAMFLAG_ATTACKING;
    EXPECT_EQ(aiformationweight(p), 80 + 16 - 20);
    // A through-run player of the team puts everybody on the first row.
    matchstate.teams[0].throughrunner = player(0, 10);
    EXPECT_EQ(aiformationweight(p), 48 + 16 - 20);
    records[8].skills[6] = 0;
    matchstate.teams[0].throughrunner = nullptr;
    matchstate.teams[0].teamflags = 0;
    EXPECT_EQ(aiformationweight(p), 116);
    records[8].skills[6] = 19;
    matchstate.teams[0].tactic = 0;
    EXPECT_EQ(aiformationweight(p), 66 + 16 - 38);
}

TEST_F(Formation, LineShiftAndSqueeze)
{
    matchstate.restartkind = RESTART_INPLAY;
    MatchTeamBlock& b = matchstate.teams[0];
    b.squad.formations[0] = {1, 0, 4, 4, 2, 0, 0};
    b.defencecount = 4;
    b.midfieldcount = 3;
    EXPECT_EQ(ailineshift(player(0, 3)), 0x18000);   // defence of four, inner
    EXPECT_EQ(ailineshift(player(0, 2)), 0x4000);
    b.teamflags |= TEAMFLAG_ATTACKING;
    EXPECT_EQ(ailineshift(player(0, 2)), 0x1999);
    EXPECT_EQ(ailineshift(player(0, 8)), -0x1999);   // midfield of three
    matchstate.restartkind = RESTART_KICKOFF;
    EXPECT_EQ(ailineshift(player(0, 8)), -0x1999 - 0xB333);
    EXPECT_EQ(ailineshift(player(0, 1)), 0);
    // Within the allowed gap nothing; beyond it the smaller of the two pulls.
    EXPECT_EQ(aisqueeze(0, 10, 0x10000, 2, 0), 0);
    EXPECT_EQ(aisqueeze(0, 40, 0x10000, 2, 0), 12);
    EXPECT_EQ(aisqueeze(0, -40, 0x4000, 2, 0), -5);
    EXPECT_EQ(aisqueeze(0, 40, 0x10000, 2, 72), 16);   // the gap narrows with depth
}

TEST_F(Formation, PenaltySetPieceStayAndLeave)
{
    matchstate.pitch.defaultvenuepoints = 1;
    aisetpitchsize(2);
    const PitchGeometry& g = matchstate.pitch;
    aiball.restartspot = g.penaltyspots[0];   // at team 0's goal
    int32_t xs, zs, px, pz;
    aigetformationscale(&xs, &zs, &px, &pz);
    PitchVector t;
    aiformationtarget(RESTART_PENALTY, player(0, 5), &t, -1, 0, 0);
    EXPECT_EQ(t.x, int32_t((100 * int64_t(px) + 0x8000) >> 16));
    EXPECT_EQ(t.z, int32_t((-900 * int64_t(pz) + 0x8000) >> 16) + 96);
    aiformationtarget(RESTART_PENALTY, player(1, 5), &t, -1, 0, 0);   // it attacks that goal
    EXPECT_EQ(t.z, -int32_t((700 * int64_t(pz) + 0x8000) >> 16) + 96);

    // The wall keeps his target; the others take the set-piece data with
    // the stagger counted twice.
    matchstate.restartteam = 0;
    aisetstagger(0, 9, 3, -2);
    aiformationtarget(RESTART_FREEKICK, player(0, 9), &t, -1, 0, 0);
    EXPECT_EQ(t.x, int32_t(((10 + 6) * int64_t(xs) + 0x8000) >> 16));
    EXPECT_EQ(t.z, int32_t(((30 - 4) * int64_t(zs) + 0x8000) >> 16));
    PlayerContext* w = player(1, 4);
    w->state = STATE_WALL;
    w->mover.target = {7, 0, 9};
    aiformationtarget(RESTART_FREEKICK, w, &t, -1, 0, 0);
    EXPECT_EQ(t.x, 7);
    EXPECT_EQ(t.z, 9);

    place(player(0, 6), 123, -456);
    aiformationtarget(RESTART_BOOKING, player(0, 6), &t, -1, 0, 0);
    EXPECT_EQ(t.x, 123);
    EXPECT_EQ(t.z, -456);
    aiformationtarget(RESTART_PERIODOVER, player(1, 6), &t, -1, 0, 0);
    EXPECT_EQ(t.x, g.halfwidth - 480);
    EXPECT_EQ(t.z, 112);
}

// The block sizes are checked before anything is read: a missing block, a
// short one and one under another name; the ".FMM" names are taken.
TEST_F(Formation, ArchivesWithoutTheirBlocksAreRefusedByName)
{
    const std::unique_ptr<FormationData> d = chosen();
    Bytes whole = archiveof(*d);
    auto entries = [&](int drop, int shorten, bool alternative) {
        std::vector<BigWriteEntry> e;
        const uint8_t* blocks[FORMATION_BLOCKS];
        EXPECT_EQ(findformationblocks(whole.data(), uint32_t(whole.size()), blocks), FORMATION_BLOCKS);
        for (int k = 0; k < FORMATION_BLOCKS; ++k) {
            if (k == drop)
                continue;
            BigWriteEntry b;
            b.name = formationblockname(k, alternative);
            b.data.assign(blocks[k], blocks[k] + FORMATION_BLOCKSIZE[k] - (k == shorten ? 4 : 0));
            e.push_back(b);
        }
        Bytes image;
        EXPECT_TRUE(buildbigfile(BIGFILE_BIGF, e, image));
        return image;
    };
    struct Case {
        int drop, shorten;
        bool alternative;
        const char* words;
    } cases[] = {
        {1, -1, false, "lacks the formation block G98PL.FMT"},
        {-1, 2, false, "G98PK.FMT holds 132 bytes, not 136"},
        {-1, 3, true, "G98FK.FMM holds 20328 bytes, not 20332"},
        {-1, -1, true, nullptr},
    };
    for (const Case& c : cases) {
        const Bytes image = entries(c.drop, c.shorten, c.alternative);
        const int loaded = ailoadformations(image.data(), uint32_t(image.size()));
        if (!c.words) {
            EXPECT_EQ(loaded, 1);
            EXPECT_EQ(aicheckformationarchive(image.data(), uint32_t(image.size())), nullptr);
            continue;
        }
        EXPECT_EQ(loaded, 0) << c.words;
        ASSERT_NE(aiformationerror(), nullptr);
        const std::string message = aiformationerror();
        EXPECT_NE(message.find("common\\gen4tbls.viv"), std::string::npos) << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        // Nothing is read from it: every lookup leaves the player where he is.
        PitchVector t;
        place(player(0, 5), 11, 22);
        EXPECT_EQ(aiformationtarget(RESTART_INPLAY, player(0, 5), &t, -1, 0, 1), nullptr);
        EXPECT_EQ(t.x, 11);
        EXPECT_EQ(t.z, 22);
    }
    EXPECT_EQ(ailoadformations(whole.data(), 40), 0);   // cut short
    EXPECT_EQ(ailoadformations(nullptr, 0), 0);
}

#if defined(VAROVM_GAME_DIR) && defined(VAROVM_SOURCE_DIR)

class KitFormation : public testing::Test {
protected:
    void SetUp() override
    {
        reset();
        giveskills();
        ASSERT_TRUE(makeformationarchive(std::string(VAROVM_SOURCE_DIR) + "/data/match/formations.txt", image));
        ASSERT_EQ(ailoadformations(image.data(), uint32_t(image.size())), 1);
    }
    void TearDown() override { aicloseformations(); }
    Bytes image;
};

TEST_F(KitFormation, TargetsStayOnThePitchForEverySize)
{
    for (uint32_t size = 0; size <= 5; size++) {
        aisetpitchsize(size);
        const PitchGeometry& g = matchstate.pitch;
        for (int32_t kind : {0, 1, 2, 3, 4, 5, 9}) {
            aiball.restartspot = {g.halfwidth - 10, 0, g.halflength - 10};
            for (int t = 0; t < 2; t++)
                for (int32_t slot = 0; slot < FORMATION_SLOTS; slot++) {
                    PlayerContext* p = player(t, slot % 11);
                    p->position = slot;
                    for (int32_t zone = 0; zone < FORMATION_ZONES; zone += kind == 9 ? 1 : 37) {
                        PitchVector target;
                        aiformationtarget(kind, p, &target, zone, 64, 0);
                        ASSERT_TRUE(isonpitch(&target) || (std::abs(target.x) <= g.halfwidth &&
                                                           std::abs(target.z) <= g.halflength))
                            << "size " << size << " kind " << kind << " slot " << slot << " zone " << zone;
                    }
                }
        }
    }
}

// With the ball on the centre spot a 4-4-2 stands in three lines, each at
// least 128 behind the next, all in its own half.
TEST_F(KitFormation, FourFourTwoFormsThreeLinesInItsOwnHalf)
{
    aiapplyshape(0, aibuiltinshape(5));
    MatchTeamBlock& b = matchstate.teams[0];
    b.defencecount = 4;
    b.midfieldcount = 4;
    aiball.zone = {ZONE_CENTRE, 298 - ZONE_CENTRE};
    int32_t lines[5][2] = {{0, -100000}, {0, -100000}, {100000, -100000}, {100000, -100000}, {100000, -100000}};
    for (int32_t slot = 2; slot < FORMATION_SLOTS; slot++) {
        if (!b.squad.places[slot].active)
            continue;
        PlayerContext* p = player(0, 5);
        p->position = slot;
        p->line = formationline(slot);
        PitchVector target;
        aiformationtarget(RESTART_INPLAY, p, &target, -1, aiformationweight(p), 0);
        EXPECT_LT(target.z, 0) << slot;
        int32_t* l = lines[formationline(slot)];
        l[0] = std::min(l[0], target.z);
        l[1] = std::max(l[1], target.z);
    }
    EXPECT_GE(lines[3][0] - lines[2][1], 128);
    EXPECT_GE(lines[4][0] - lines[3][1], 128);
}

#endif

}  // namespace
