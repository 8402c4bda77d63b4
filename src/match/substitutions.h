// Substitutions: three line-ups of a team's on-pitch slots side by side (who
// stands in each slot now, who will once the decided substitutions are made,
// and the plan being edited), the checks of one exchange, the computer's own
// changes and the sending-off of a player.
#pragma once
#include <cstdint>

struct PlayerContext;

constexpr uint32_t SUBS_NOLIMIT = 9999;
constexpr uint8_t NOSQUADPLAYER = 255;

// One per team, in the match state.
struct SubstitutionRecord {
    uint8_t lineup[11];      // squad index of the player in each slot now
    uint8_t committed[11];   // ... once the decided substitutions are made
    uint8_t working[11];     // the plan being edited
    uint16_t pending;        // decided and not yet carried out
    uint16_t subsleft;       // 9999: no limit, never counted down
    uint16_t planned;        // new in the plan, not yet committed
    int32_t scoresub;        // the computer changed a player because of the score
};

// aicheckswap kinds of an allowed exchange.
enum : int32_t {
    SWAP_CHANGED = 1,   // a planned substitution changed
    SWAP_NEW = 2,       // a new substitution
    SWAP_UNDONE = 3,    // a planned substitution undone
    SWAP_SLOTS = 4,     // two players of the plan exchange slots
    SWAP_NOTHING = 5,
};
// aicheckswap refusals.
enum : int32_t {
    SWAPREFUSE_SAME = 1,      // also: not a player of the squad
    SWAPREFUSE_PENDING = 2,
    SWAPREFUSE_GONE = 3,      // substituted off or sent off
    SWAPREFUSE_NOSUBS = 4,
    SWAPREFUSE_BOOKING = 5,
};
// aichoosesubstitute modes.
enum : int32_t { SUBMODE_LIKE = 0, SUBMODE_ATTACK = 1, SUBMODE_DEFENCE = 2 };

uint32_t aisubsavailable(int team);
int32_t aicheckswap(int team, int32_t a, int32_t b, int32_t* kind);
int aiapplyswap(int team, int32_t a, int32_t b);
int32_t aicommitswaps(int team);
int32_t aicancelswaps(int team);
int aifindpendingsub(int* team, int32_t* slot);
int aisubstitute(int team);
void aisendoff(int team, int32_t slot);
int32_t aichoosesubstitute(int team, int32_t slot, int32_t mode);
int32_t aisubstitutefor(int team, uint32_t leaving, int32_t mode);
void aicomputersubs();
PlayerContext* aichooseplayeroff(int team, int32_t* mode);
