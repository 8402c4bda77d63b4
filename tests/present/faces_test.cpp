// Player faces: the layers a face is composed of and the codes that leave a
// layer out.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "present/faces.h"
#include "present/rendersetup.h"
#include "rig.h"

namespace {

constexpr int SIZE = 8;

// A part that paints colour c into one row (the rest clear); a base face
// "fa" paints everything.
std::vector<uint8_t> part(int row, uint8_t c)
{
    std::vector<uint8_t> pixels(SIZE * SIZE, row < 0 ? c : 255);
    for (int x = 0; row >= 0 && x < SIZE; x++)
        pixels[size_t(row * SIZE + x)] = c;
    return buildshapebytes(SHAPE_8BIT, SIZE, SIZE, pixels);
}

class Faces : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    std::vector<uint8_t> bank;
    WindowRecord* window = nullptr;
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        std::vector<ShapeBankEntry> entries = {{"hifa", part(-1, 1)}, {"fa03", part(-1, 3)}};
        char name[24];
        // Hair paints row 1 in its code; code 11 also reaches row 2, where
        // the beard lies. Facial hair paints row 2 in 100 + its code.
        for (int h = 0; h <= 12; h++) {
            std::snprintf(name, sizeof name, "hr%.2d", h);
            std::vector<uint8_t> pixels(SIZE * SIZE, 255);
            for (int x = 0; x < SIZE; x++) {
                pixels[size_t(SIZE + x)] = uint8_t(h + 10);
                if (h == 11 || h == 0)
                    pixels[size_t(2 * SIZE + x)] = uint8_t(h + 10);
            }
            entries.push_back({name, buildshapebytes(SHAPE_8BIT, SIZE, SIZE, pixels)});
        }
        for (int f = 0; f <= 5; f++) {
            std::snprintf(name, sizeof name, "fh%.2d", f);
            entries.push_back({name, part(2, uint8_t(100 + f))});
        }
        ASSERT_TRUE(buildshapebank(entries, bank));
        setfacebanks(bank.data(), nullptr);
        window = createwindow(SIZE, SIZE, 8, 0);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        setfacebanks(nullptr, nullptr);
        freewindow(window);
        display.close();
    }
    uint8_t at(int x, int y)
    {
        const ShapeHeader* s = reinterpret_cast<const ShapeHeader*>(window->base);
        return shapepixels(s)[y * shaperowbytes(s) + x];
    }
};

TEST_F(Faces, LayersAndTheCodesThatLeaveThemOut)
{
    const struct {
        int32_t face, hair, facial;
        uint8_t row0, row1, row2;
    } cases[] = {
        {3, 5, 1, 3, 15, 101},      // face, hair, beard
        {3, FACE_NOHAIR, 1, 3, 3, 101},
        {3, 5, FACE_NOFACIALHAIR, 3, 15, 3},
        {3, 11, 1, 3, 21, 21},      // long hair over the beard
        {3, 0, 2, 3, 10, 10},
        {3, 12, 2, 3, 22, 102},
        // Parts the bank lacks are skipped: no face 7, no hair 99, no beard 9.
        {7, 99, 9, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face * 10000 + c.hair * 100 + c.facial);
        setcurrentwindow(window);
        fillwindow(0);
        nullwindow();
        composeface(window, 0, c.face, c.hair, c.facial);
        EXPECT_EQ(at(4, 0), c.row0);
        EXPECT_EQ(at(4, 1), c.row1);
        EXPECT_EQ(at(4, 2), c.row2);
    }
}

TEST_F(Faces, OnlyANewPlayerGetsHisFaceComposed)
{
    MatchRenderSetup s{};
    for (int t = 0; t < 2; t++) {
        s.teams[t].onpitch = 11;
        for (int i = 0; i < 11; i++)
            s.teams[t].players[i].info[0] = uint8_t(100 * t + i + 1);
    }
    restorematchsetup(&s);
    openfacewindows();
    EXPECT_EQ(updatefaces(), 22);
    EXPECT_EQ(updatefaces(), 0);
    // A player substituted by himself keeps his face; a new one gets his.
    restorematchsetup(&s);
    EXPECT_EQ(updatefaces(), 0);
    s.teams[1].players[4].info[0] = 77;
    restorematchsetup(&s);
    EXPECT_EQ(updatefaces(), 1);
    closefacewindows();
}

}  // namespace
