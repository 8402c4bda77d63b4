// What the motion tests share: the library opened over a fresh pool, tables
// of named motions, and motions written through the library's writer.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "motion/motion.h"
#include "motion/motionwrite.h"
#include "testarena.h"

using Bytes = std::vector<uint8_t>;

// The test program's one arena: a fresh one would leave the other modules
// of a program that links more than the motion library (the palette's
// inverse table, the file slots) pointing into freed memory.
inline void openmemory()
{
    ASSERT_TRUE(testarenaup());
}

// A zero-terminated table of the given names.
inline std::vector<MotionEntry> maketable(const std::vector<std::string>& names)
{
    std::vector<MotionEntry> table(names.size() + 1);
    for (MotionEntry& e : table)
        std::memset(&e, 0, sizeof e);
    for (size_t i = 0; i < names.size(); ++i) {
        std::strncpy(table[i].name, names[i].c_str(), MOTIONENTRY_NAMESIZE - 1);
        table[i].kind = 4;
        table[i].flags = MOTIONENTRY_NOTLOADED;
    }
    return table;
}

// A motion on the root's position and rotation channels whose root moves
// `step` sixteenths along z (and `side` along x) per frame, turning `turn`
// heading units a frame, frame tag = frame number.
inline MotionWriteSpec walkmotion(int frames, int16_t step = 16, int16_t side = 0, int16_t turn = 0)
{
    MotionWriteSpec recipe;
    recipe.posmask = 1;
    recipe.rotmask = 1;
    for (int i = 0; i < frames; ++i) {
        MotionKeyFrame f;
        f.tag = int16_t(i);
        f.heading = int16_t(turn * i);
        f.side = int16_t(i * 3);
        f.root[0] = int16_t(side * i);
        f.root[1] = int16_t(1280 + i);
        f.root[2] = int16_t(step * i);
        f.track[0] = int16_t(side * i + 8);
        f.track[1] = 16;
        f.track[2] = int16_t(step * i + 32);
        f.channels = {f.root[0], f.root[1], f.root[2], 0, 0, 0, 256};
        recipe.frames.push_back(f);
    }
    return recipe;
}

inline Bytes written(const MotionWriteSpec& recipe)
{
    Bytes out;
    std::string why;
    EXPECT_TRUE(writemotion(recipe, out, &why)) << why;
    return out;
}

// The library over a pool of `states`, with a registered table whose motions
// are bound from data the fixture keeps alive.
class MotionLib : public testing::Test {
protected:
    void SetUp() override
    {
        openmemory();
        motclose();
        ASSERT_EQ(motinit(states), 1);
    }
    void TearDown() override { motclose(); }

    // Registers the names, then binds each given motion to its name.
    void registerandbind(const std::vector<std::string>& names, const std::vector<MotionWriteSpec>& specs)
    {
        table = maketable(names);
        ASSERT_EQ(motaddtable(table.data()), int32_t(names.size()));
        for (size_t i = 0; i < specs.size(); ++i)
            bind(names[i], specs[i]);
    }
    void bind(const std::string& name, const MotionWriteSpec& recipe)
    {
        blocks.push_back(written(recipe));
        ASSERT_EQ(motbindentry(motfind(name.c_str()), blocks.back().data(), uint32_t(blocks.back().size())), 1)
            << name;
    }
    MotionRequest request(const char* name, uint32_t options = 0, int32_t start = 0, MotionCallback callback = nullptr)
    {
        MotionRequest r{};
        r.motion = motfind(name);
        r.options = options;
        r.start = start;
        r.callback = callback;
        return r;
    }

    int32_t states = 8;
    std::vector<MotionEntry> table;
    std::deque<Bytes> blocks;
};
