/*
 * Checks how the match state is turned into the render set-up, a fixed-size byte block, and how a
 * stored block is taken back. A fixture fills the global match state with two teams; building or
 * storing then copies it into the set-up, which the getters read. Because the getters answer from
 * that block, a change to the match state shows only after the next build. Restoring replaces the
 * block with saved bytes, so the getters then answer from those instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "match/matchstate.h"
#include "present/rendersetup.h"
#include "present/venue.h"
#include "present/shellcalls.h"
#include "rig.h"

namespace {

// Two teams of a fixture match: team t's player i has id 100 t + i.
struct SetupFixture {
    // The match state keeps pointers into these arrays, so the fixture must outlive every build or
    // store that follows install.
    TeamInfo teams[2] = {};
    SquadRecord squads[2] = {};
    PlayerInfo players[2][11] = {};

    // Links all eleven players whatever the counts are; only onpitch tells a build how many
    // entries to write.
    void install(int onpitch0, int onpitch1)
    {
        matchstate = MatchState{};
        for (int t = 0; t < 2; t++) {
            std::snprintf(teams[t].fullname, sizeof teams[t].fullname, "Team %d", t);
            squads[t].team = uint16_t(700 + t);
            MatchTeamSetup& s = matchstate.teamsetup[t];
            s.team = &teams[t];
            s.squad = &squads[t];
            s.startingplayers = 11;
            const int onpitch = t ? onpitch1 : onpitch0;
            matchstate.teams[t].onpitch = uint32_t(onpitch);
            for (int i = 0; i < 11; i++) {
                PlayerContext& p = matchstate.players[t * 11 + i];
                players[t][i].id = uint16_t(100 * t + i);
                // PLAYERINFO_APPEARANCE is a byte offset into the record, hence the cast. The
                // value 9 differs from the 0 to 3 that the alien model gives.
                reinterpret_cast<uint8_t*>(&players[t][i])[PLAYERINFO_APPEARANCE] = 9;
                p.info = &players[t][i];
                p.place = i;   // the first is the goalkeeper
                matchstate.teams[t].players[i] = &p;
            }
        }
        matchstate.pitch.pitchlength = 5000;
        matchstate.pitch.goalmouthwidth = 384;
        matchstate.score[0] = 2;
        matchstate.score[1] = 1;
        matchstate.elapsed = 1234;
    }
};

// The render set-up and the match state outlive a test: each test here puts
// back the block it found (a damaged one left behind would reach the next
// test's replay files) and leaves no pointers to its own teams behind.
class MatchSetup : public ::testing::Test {
protected:
    std::vector<uint8_t> before = std::vector<uint8_t>(MATCHRENDERSETUP_SIZE);

    void SetUp() override { std::memcpy(before.data(), getmatchrendersetup(), before.size()); }
    void TearDown() override
    {
        restorematchsetup(before.data());
        matchstate = MatchState{};
    }
};

// Puts the word together byte by byte, so alignment and host byte order don't matter: 88 13 00 00
// gives 0x1388, 5000. The top byte is widened to unsigned first, as shifting it as an int could
// reach the sign bit.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

TEST_F(MatchSetup, StoresTheStoredLayout)
{
    SetupFixture f;
    f.install(11, 9);
    // The non-zero fill makes the checks for zero below prove that those words were written.
    std::vector<uint8_t> block(MATCHRENDERSETUP_SIZE, 0xEE);
    storematchsetup(block.data());
    EXPECT_EQ(getmatchsetupsize(), 2544);
    EXPECT_EQ(le32(&block[0]), 11u);
    EXPECT_EQ(le32(&block[4]), 11u);
    EXPECT_EQ(le32(&block[1064 + 4]), 9u);   // team 1 starts at 1064
    EXPECT_STREQ(reinterpret_cast<const char*>(&block[1064 + 8]), "Team 1");
    EXPECT_EQ(block[1064 + 896] | block[1064 + 897] << 8, 701);
    // Player entries: the goalkeeper flag, then the PlayerInfo.
    EXPECT_EQ(le32(&block[192]), 1u);
    EXPECT_EQ(le32(&block[192 + 64]), 0u);
    // Entries are 64 bytes with the id after the four-byte flag; index 8 is the last of team 1's
    // nine, so its id is 100 + 8.
    EXPECT_EQ(block[1064 + 192 + 8 * 64 + 4], 108);
    EXPECT_EQ(le32(&block[2496]), 5000u);
    EXPECT_EQ(le32(&block[2520]), 384u);
    EXPECT_EQ(le32(&block[2524]), 2u);
    EXPECT_EQ(le32(&block[2528]), 1u);
    EXPECT_EQ(le32(&block[2532]), 1234u);
    EXPECT_EQ(le32(&block[2536]), 11u);
    EXPECT_EQ(le32(&block[2540]), 0u);
    EXPECT_EQ(getteamplayercount(1), 9);
    // The pointer skips the goalkeeper flag and starts at the PlayerInfo, whose first byte is the
    // id's low one.
    EXPECT_EQ(getplayerrender(1, 3)[0], 103);
    EXPECT_EQ(getteamrender(0)[0], 'T');
}

TEST_F(MatchSetup, ATeamOfNineLeavesTheOtherEntriesAsTheyWere)
{
    SetupFixture f;
    f.install(11, 11);
    buildmatchsetup();
    // The first build stored 109 and 110 here. The low bytes of 999 and 998 are 231 and 230, so a
    // rewrite would show; player 2 proves that the second build ran.
    f.players[1][9].id = 999;
    f.players[1][10].id = 998;
    f.players[1][2].id = 555;
    matchstate.teams[1].onpitch = 9;
    buildmatchsetup();
    EXPECT_EQ(getteamplayercount(1), 9);
    EXPECT_EQ(getplayerrender(1, 2)[0] | getplayerrender(1, 2)[1] << 8, 555);
    EXPECT_EQ(getplayerrender(1, 9)[0], 109);   // stale, not rewritten
    EXPECT_EQ(getplayerrender(1, 10)[0], 110);
}

TEST_F(MatchSetup, AlienModelGivesFourAppearances)
{
    SetupFixture f;
    f.install(11, 11);
    uint8_t* options = const_cast<uint8_t*>(getoptionbytes());
    // Hides the fixture's block of the same name. The option is global, so it is put back once the
    // build has read it.
    const uint8_t before = options[OPTIONBYTE_CHEATS];
    options[OPTIONBYTE_CHEATS] = CHEAT_ALIENMODEL;
    buildmatchsetup();
    options[OPTIONBYTE_CHEATS] = before;
    // The appearance is twice the team, plus one for the goalkeeper: team 1 gives 3 for its keeper
    // and 2 for the others.
    EXPECT_EQ(getplayerrender(0, 0)[PLAYERINFO_APPEARANCE], 1);
    EXPECT_EQ(getplayerrender(0, 5)[PLAYERINFO_APPEARANCE], 0);
    EXPECT_EQ(getplayerrender(1, 0)[PLAYERINFO_APPEARANCE], 3);
    EXPECT_EQ(getplayerrender(1, 5)[PLAYERINFO_APPEARANCE], 2);
    // The players' own records kept their 9, so a build without the cheat brings it back.
    buildmatchsetup();
    EXPECT_EQ(getplayerrender(1, 5)[PLAYERINFO_APPEARANCE], 9);
}

TEST_F(MatchSetup, RestoreAnswersFromTheStoredBlock)
{
    SetupFixture f;
    f.install(11, 7);
    std::vector<uint8_t> saved(MATCHRENDERSETUP_SIZE);
    storematchsetup(saved.data());
    // Venue 6, lighting 2 (whole words: with no venue chosen yet the block
    // holds -1).
    const int32_t venue6 = 6, lighting2 = 2;
    std::memcpy(&saved[2128], &venue6, 4);
    std::memcpy(&saved[2132], &lighting2, 4);
    // Makes the current set-up differ from the saved one, so that the 7 read later can only come
    // from the restore.
    f.install(11, 11);
    buildmatchsetup();
    EXPECT_EQ(getteamplayercount(1), 11);
    restorematchsetup(saved.data());
    EXPECT_EQ(getmatchrendersetup()->restored, 1);
    EXPECT_EQ(getteamplayercount(1), 7);
    int32_t venue, lighting, third;
    getvenue(&venue, &lighting, &third);
    EXPECT_EQ(venue, 6);
    EXPECT_EQ(lighting, 2);
    EXPECT_EQ(third, 0);
}

TEST_F(MatchSetup, ADamagedStoredBlockIsMadeSafeToRead)
{
    // Every count reads as 0x41414141 and no string has an end, so the restore has to limit the
    // count to 11 and terminate the texts at indexes 99 and 255.
    std::vector<uint8_t> saved(MATCHRENDERSETUP_SIZE, 0x41);
    restorematchsetup(saved.data());
    EXPECT_EQ(getteamplayercount(0), 11);
    EXPECT_EQ(std::strlen(getmatchrendersetup()->subtitle), 99u);
    EXPECT_EQ(std::strlen(getmatchrendersetup()->title), 255u);
    // A venue or lighting past the tables gives the default venue.
    int32_t venue, lighting, third;
    getvenue(&venue, &lighting, &third);
    EXPECT_EQ(venue, 4);
    EXPECT_EQ(lighting, 0);
}

}  // namespace
