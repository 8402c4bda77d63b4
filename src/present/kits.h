// The kit-clash resolver: dresses the two teams, the two goalkeepers and the
// referee so that no shirts clash. Colours are kit palette indices 0..31;
// everything is decided from tables.
#pragma once
#include <cstdint>

struct TeamRender;

constexpr int KITCOLOURS_WORDS = 21;

// What the player renderer reads for one kit (team, keeper or referee).
struct KitColours {
    int32_t words[KITCOLOURS_WORDS];
};
static_assert(sizeof(KitColours) == 84);

// Byte offsets in a team's data block (TeamRender::team).
constexpr int TEAMBLOCK_ID = 50;
constexpr int TEAMBLOCK_HOMEKIT = 113;
constexpr int TEAMBLOCK_AWAYKIT = 123;
constexpr int KITGROUP_BYTES = 10;

void choosekits(const TeamRender* a, const TeamRender* b, KitColours* kita, KitColours* kitb, KitColours* keepera,
                KitColours* keeperb, KitColours* referee);
// The next match dresses the keepers in the first pair (linked machines call
// it so that all dress them alike).
void resetkeeperkitcycle();

int coloursclash(int a, int b);
// What a kit style shows: whether the clash test also compares its second
// shirt colour (2, else 1), and how many distinct shirt colours it shows.
int kitstylecheck(int32_t style);
int kitstylecolours(int32_t style);
void getkitcolourpair(int colour, int32_t* first, int32_t* second);
void fillkitcolours(const TeamRender* team, KitColours* rec, int choice);
void chooseteamkits(const TeamRender* a, const TeamRender* b, KitColours* kita, KitColours* kitb);
void choosekeeperkits(const TeamRender* a, const TeamRender* b, KitColours* keepera, KitColours* keeperb);
void setkeeperkit(KitColours* rec, int keeperkit);
void chooserefereekit(KitColours* referee, const KitColours* kita, const KitColours* kitb);
int refereeclashes(int refereekit, const KitColours* team);
// 1 when keeper kit 0..11's shirt is taken for the team kit's shirt.
int keeperclashes(int keeperkit, const KitColours* team);
// A keeper whose shirt clashes with either team's moves on through his side
// of the pairs to the first set that clashes with neither.
void dresskeepersapart(const KitColours* kita, const KitColours* kitb, KitColours* keepera, KitColours* keeperb);
