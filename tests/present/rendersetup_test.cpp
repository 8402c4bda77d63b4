/*
 * Checks an arena that carves blocks in order from one named allocation, then shrinks that
 * allocation to the bytes used; each test frees the base alone.
 */
#include "present/rendersetup.h"

#include "present/presenttest.h"

namespace {

using Arena = MemoryTest;

TEST_F(Arena, HandsOutFrontToBackAndShrinksToWhatWasUsed)
{
    BumpArena arena;
    // Nonzero beforehand, so the zero expected below must come from arenainit.
    arena.spare = 7;
    arenainit(1000, &arena, "ARENA", 0);
    ASSERT_NE(arena.base, nullptr);
    EXPECT_EQ(arena.used, 0);
    EXPECT_EQ(arena.capacity, 1000);
    EXPECT_EQ(arena.spare, 0);
    EXPECT_STREQ(getmemname(arena.base), "ARENA");

    uint8_t* a = static_cast<uint8_t*>(arenaalloc(&arena, 24));
    uint8_t* b = static_cast<uint8_t*>(arenaalloc(&arena, 100));
    EXPECT_EQ(a, arena.base);
    EXPECT_EQ(b, arena.base + 24);
    EXPECT_EQ(arena.used, 124);

    const uint32_t before = getmemsize(arena.base);
    arenashrink(&arena);
    EXPECT_EQ(arena.capacity, 124);
    EXPECT_LT(getmemsize(arena.base), before);
    // A lower bound only: the block may stay larger than 24 + 100 = 124 bytes, while capacity must
    // match exactly.
    EXPECT_GE(getmemsize(arena.base), 124u);
    freememadr(arena.base);
}

TEST_F(Arena, ShrinkOfAFullArenaChangesNothing)
{
    BumpArena arena;
    arenainit(64, &arena, "ARENA", 0);
    ASSERT_NE(arena.base, nullptr);
    arenaalloc(&arena, 64);
    const uint32_t before = getmemsize(arena.base);
    // All 64 bytes are used, so there is no tail to give back.
    arenashrink(&arena);
    EXPECT_EQ(arena.capacity, 64);
    EXPECT_EQ(getmemsize(arena.base), before);
    freememadr(arena.base);
}

}  // namespace
