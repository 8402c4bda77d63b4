// The formation archive: four blocks of hand-made formation data per slot,
// found by name in the match archive and used in place.
//   "G98KO.FMT"   kick-off: per slot two (x, z) pairs of signed bytes, the
//                 team kicking off first, then the other team (68 bytes)
//   "G98PL.FMT"   open play: per slot and zone (299) pair A then pair B
//                 (20332 bytes)
//   "G98PK.FMT"   penalty: per slot two (x, z) pairs of signed 16-bit values,
//                 the penalty at the team's own goal first, then at the goal
//                 it attacks (136 bytes)
//   "G98FK.FMT"   set pieces: per slot and zone the team taking it, then the
//                 other team (20332 bytes)
// Every value is for a team defending the goal at negative z; bytes are
// formation units (32 pitch units), the penalty's values pitch units, both
// on the reference pitch 2860 wide and 5380 long. Each block may also be
// named "G98xx.FMM".
#pragma once
#include <cstdint>
#include <vector>

constexpr int FORMATION_SLOTS = 17;
constexpr int FORMATION_COLUMNS = 13;
constexpr int FORMATION_ROWS = 23;
constexpr int FORMATION_ZONES = FORMATION_COLUMNS * FORMATION_ROWS;   // 299
constexpr int32_t FORMATION_UNIT = 32;
constexpr int32_t FORMATION_REFWIDTH = 2860;
constexpr int32_t FORMATION_REFLENGTH = 5380;

enum : int { FORMATION_KO = 0, FORMATION_PL = 1, FORMATION_PK = 2, FORMATION_FK = 3, FORMATION_BLOCKS = 4 };
constexpr uint32_t FORMATION_BLOCKSIZE[FORMATION_BLOCKS] = {FORMATION_SLOTS * 4, FORMATION_SLOTS * FORMATION_ZONES * 4,
                                                            FORMATION_SLOTS * 8, FORMATION_SLOTS * FORMATION_ZONES * 4};
// The block's name: "G98KO.FMT", or with `alternative` "G98KO.FMM".
const char* formationblockname(int block, bool alternative);

struct FormationPair {
    int8_t x, z;
};
struct FormationPoint16 {
    int16_t x, z;
};

// The four blocks as values.
struct FormationData {
    FormationPair kickoff[FORMATION_SLOTS][2];                      // kicking off, other team
    FormationPair play[FORMATION_SLOTS][FORMATION_ZONES][2];        // pair A, pair B
    FormationPoint16 penalty[FORMATION_SLOTS][2];                   // at own goal, at attacked goal
    FormationPair setpiece[FORMATION_SLOTS][FORMATION_ZONES][2];    // taking team, other team
};

// The zone of a cell: column across (0..12), row along (0..22).
constexpr int formationzone(int column, int row)
{
    return column + FORMATION_COLUMNS * row;
}

// The archive image ("BIGF") holding the four blocks under their ".FMT" names.
bool buildformationarchive(const FormationData& data, std::vector<uint8_t>& image);

// What an archive holds under a block's names: the first of ".FMT" and
// ".FMM" that is there with the block's exact size (data), else what the
// first one found is like: present, lying inside the image, its length.
struct FormationBlockFind {
    const uint8_t* data;
    bool present;
    bool inside;
    uint32_t length;
    const char* name;
};
void findformationblock(const void* archive, uint32_t size, int block, FormationBlockFind* out);

// Finds the four blocks in an archive image of `size` bytes (".FMT" before
// ".FMM"); a block that is missing, lies outside the image or has another
// size than its layout stays null. Returns the number found.
int findformationblocks(const void* archive, uint32_t size, const uint8_t* blocks[FORMATION_BLOCKS]);
// Reads all four blocks; false when any is missing.
bool readformationdata(const void* archive, uint32_t size, FormationData* data);
