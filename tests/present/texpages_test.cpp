/*
 * Builds small shape banks in memory, turns them into texture pages and checks what reaches the
 * test card. A page is created, takes pieces from a bank, gets textures for its occupied cells and
 * is then composed, which uploads the cells. makepage goes through these steps in one call; tests
 * that need colour keys, piece keys or exclusions make the calls themselves, in that order.
 * Results are read from the page and piece tables and from the card's textures list, where a
 * handle less one is the index. The tables outlive a single test, so the fixture empties them
 * first, and piece numbers then follow the order of adding.
 */
#include "present/texpages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "present/materials.h"
#include "present/pagewrite.h"
#include "presenttest.h"
#include "texturecard.h"

namespace {

using texturecard::bankof;
using texturecard::Card;
using texturecard::flat16;
using texturecard::textures;

class TexturePages : public MemoryTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before the tables are emptied. Tests rely on the empty tables: they
        // expect the first page and the first piece to be number 0.
        MemoryTest::SetUp();
        resetpages();
    }
    void TearDown() override { releasetextures(); }
};

// Reads one 16-bit texel, low byte first, from rows packed without padding: in a 64 wide cell (8,
// 4) starts at byte (4 * 64 + 8) * 2 = 528. Nothing checks x and y, so they must lie inside the
// texture, and an 8-bit texture can't be read this way.
uint16_t pixelat(const texturecard::Texture& t, int x, int y)
{
    const size_t at = (size_t(y) * size_t(t.width) + size_t(x)) * 2;
    return uint16_t(t.pixels[at] | t.pixels[at + 1] << 8);
}

// A width of 0 overrides the height as well: the 64 passed here is ignored and both sides become
// 256.
TEST_F(TexturePages, WidthZeroGivesCellsOf256)
{
    Card card;
    void* bank = bankof({{"aaaa", flat16(8, 8, 0x1234)}});
    const int32_t page = makepage("big", bank, 0, 64, 0, 0, 1, 0);
    ASSERT_EQ(page, 0);
    EXPECT_EQ(getpage(page)->cellwidth, 256);
    EXPECT_EQ(getpage(page)->cellheight, 256);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].width, 256);
    EXPECT_EQ(textures[0].format, TEXFORMAT_565);
    EXPECT_EQ(textures[0].miplevels, 0);   // one level: the upload holds no smaller ones
}

// Cells are numbered along rows of a 256 wide page, so 64 wide cells stand four to a row. The
// piece at (72, 68) is in column 1, row 1, which is cell 1 * 4 + 1 = 5. The one at x = 300 lies
// past the last column and gets no texture.
TEST_F(TexturePages, PiecesTakeTheirCellsTextureAndTexelCentres)
{
    Card card;
    // One piece in cell 0 at (16, 32), one in cell 5 at (64 + 8, 64 + 4), one off the grid.
    void* bank = bankof({{"one", flat16(8, 4, 0x1111, 16, 32)},
                         {"two", flat16(4, 4, 0x2222, 72, 68)},
                         {"off", flat16(4, 4, 0x3333, 300, 10)}});
    const int32_t page = makepage("grid", bank, 64, 64, 0, 0, 1, 0);
    ASSERT_EQ(textures.size(), 2u);   // only the occupied cells
    const TexturePiece* one = getpiece(0);
    const TexturePiece* two = getpiece(1);
    const TexturePiece* off = getpiece(2);
    EXPECT_EQ(one->texture, pagecelltexture(page, 0));
    EXPECT_EQ(two->texture, pagecelltexture(page, 5));
    EXPECT_NE(one->texture, two->texture);
    EXPECT_EQ(off->texture, 0u);
    // Coordinates point at the middle of the edge texels, not at the edges. The piece is 8 wide
    // from x = 16, so its last column is 23 and its centre 23.5; it is 4 high from y = 32, so its
    // last row centre is 35.5.
    const float ul = 16.5f / 64, ur = 23.5f / 64, vt = 32.5f / 64, vb = 35.5f / 64;
    // Corners run bottom right, bottom left, top left, top right.
    const float u[4] = {ur, ul, ul, ur}, v[4] = {vb, vb, vt, vt};
    for (int c = 0; c < 4; c++) {
        EXPECT_FLOAT_EQ(one->u[c], u[c]) << c;
        EXPECT_FLOAT_EQ(one->v[c], v[c]) << c;
    }
    // A piece never composed keeps the square it was made with.
    EXPECT_FLOAT_EQ(off->u[1], 1.0f);
    EXPECT_FLOAT_EQ(off->v[2], 1.0f);
    // Handles count from 1, leaving 0 to mean no texture, hence the less one.
    const texturecard::Texture& cell5 = textures[two->texture - 1];
    // Inside cell 5 the piece starts at (72 - 64, 68 - 64) = (8, 4). The texel one to the left
    // must still be clear.
    EXPECT_EQ(pixelat(cell5, 8, 4), 0x2222);
    EXPECT_EQ(pixelat(cell5, 7, 4), 0);
    EXPECT_EQ(pixelat(textures[one->texture - 1], 16, 32), 0x1111);
}

TEST_F(TexturePages, AlphaModeTwoTurnsKeyAndShadowColours)
{
    Card card;
    // The shadow colour has 565 parts 1, 2 and 1, which all drop to 0 in four bits. Treated as an
    // ordinary colour it would come out as opaque black, 0xF000, so the 0x6000 below shows that
    // the shadow key was matched.
    const uint16_t key = 0xF81F, shadow = 0x0841, red = 0xF800;
    std::vector<uint8_t> px;
    for (uint16_t c : {key, shadow, red, uint16_t(0x07E0)}) {
        px.push_back(uint8_t(c));
        px.push_back(uint8_t(c >> 8));
    }
    void* bank = bankof({{"keys", buildshapebytes(SHAPE_16BIT, 4, 1, px)}});
    const int32_t page = createpage("alpha", 16, 16, 2, 1, 16, 0);
    // Both keys are set before composepage, since the texels it uploads already have the keys
    // turned into alpha. That is why this page isn't made with makepage.
    setpagekey(page, key);
    setpageshadowkey(page, shadow);
    addbankpieces(page, 0, bank);
    allocatepage(page, 0);
    composepage(page, 0);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].format, TEXFORMAT_4444);
    EXPECT_EQ(textures[0].flags, 1);
    EXPECT_EQ(pixelat(textures[0], 0, 0), 0);
    EXPECT_EQ(pixelat(textures[0], 1, 0), 0x6000);
    // Ordinary colours become opaque and keep the top four bits of each part: red 0xF800 has 31 of
    // 31, giving 0xF for alpha and 0xF for red.
    EXPECT_EQ(pixelat(textures[0], 2, 0), 0xFF00);
    EXPECT_EQ(pixelat(textures[0], 3, 0), 0xF0F0);
    // The rest of the cell was cleared to colour 0, which is no key here.
    EXPECT_EQ(pixelat(textures[0], 5, 5), 0xF000);
}

// The piece's own alpha of 8 survives, where a 565 colour would have been made opaque. Texels no
// piece covers stay 0 here, fully transparent, unlike the cleared 565 texels of the test above,
// which end as 0xF000.
TEST_F(TexturePages, AFourFourFourFourPieceGoesUpAsItIs)
{
    Card card;
    void* bank = bankof({{"glow", flat16(2, 2, 0x8F0F, 0, 0, SHAPE_4444)}});
    const int32_t page = makepage("glow", bank, 8, 8, 2, 0, 1, 0);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(pixelat(textures[0], 1, 1), 0x8F0F);
    EXPECT_EQ(pixelat(textures[0], 3, 3), 0);
    (void)page;
}

TEST_F(TexturePages, EightBitPagesSendTheirPaletteAsTheCardTakesIt)
{
    Card card;
    std::vector<uint8_t> vga(768, 0);
    // Palette entries are three bytes each, so colour 7 starts at byte 21. The parts are six bits
    // wide and go to the card times four: 63 becomes 252 and 32 becomes 128.
    vga[3 * 7] = 63, vga[3 * 7 + 1] = 0, vga[3 * 7 + 2] = 32;
    void* bank = bankof({{"pal8", texturecard::flat8(4, 4, 7, 0, 0, CLUT_VGA24, vga)}});
    const int32_t page = makepage("pal", bank, 16, 16, 0, 0, 0, 0);
    EXPECT_EQ(getpage(page)->depth, 8);
    EXPECT_EQ(getpage(page)->paletteformat, 3);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].format, TEXFORMAT_PAL8);
    // 256 colours of four bytes, with blue first, then green and red; the fourth byte is not
    // checked.
    ASSERT_EQ(textures[0].palette.size(), 1024u);
    EXPECT_EQ(textures[0].palette[4 * 7 + 2], 252);   // red
    EXPECT_EQ(textures[0].palette[4 * 7 + 1], 0);
    EXPECT_EQ(textures[0].palette[4 * 7], 128);       // blue
    EXPECT_EQ(textures[0].pixels[0], 7);
}

// The page asks for 8 bits on a card made without paletted textures, and createpage itself already
// records 16, before any texture is allocated.
TEST_F(TexturePages, EightBitsBecomeSixteenWithoutPalettedTextures)
{
    Card card(false);
    const int32_t page = createpage("wide", 16, 16, 0, 0, 8, 0);
    EXPECT_EQ(getpage(page)->depth, 16);
}

TEST_F(TexturePages, APageWaitingForRebuildIsComposedOnlyByTheRebuild)
{
    Card card;
    void* bank = bankof({{"pict", flat16(4, 4, 0x4444)}});
    const int32_t page = makepage("wait", bank, 16, 16, 0, 0, 1, 0);
    marktexturesforrebuild();
    EXPECT_EQ(getpage(page)->state, PAGESTATE_REBUILD);
    EXPECT_FALSE(textures[0].alive);
    const size_t before = textures.size();
    // While the page waits for its rebuild this call must leave it alone, so the number of
    // textures stays as it was.
    composepage(page, 0);
    EXPECT_EQ(textures.size(), before);
    EXPECT_EQ(getpiece(0)->texture, 0u);   // no piece keeps a dead texture
    rebuildtextures();
    EXPECT_EQ(getpage(page)->state, PAGESTATE_ALLOCATED);
    EXPECT_EQ(textures.size(), before + 1);
    EXPECT_TRUE(texturecard::alive(getpiece(0)->texture));
    // The rebuild makes one new texture and uploads it once; a second upload would mean the page
    // was composed twice.
    EXPECT_EQ(textures.back().uploads, 1);
}

// Copies of a piece are taken before a driver reset (the ball's, the
// lines', the pitch spots'); drawn after it they must name the new texture.
TEST_F(TexturePages, ACopyOfAPieceFindsItsCellsTextureAfterAReset)
{
    Card card;
    void* bank = bankof({{"pict", flat16(4, 4, 0x4444)}, {"next", flat16(4, 4, 0x5555, 20, 0)}});
    const int32_t page = makepage("copy", bank, 16, 16, 0, 0, 1, 0);
    TexturePiece copy{};
    // The piece at x = 20 falls in cell 1 of the 16 wide cells, so the copy depends on a cell
    // other than the first.
    ASSERT_EQ(copypiecefor("next", &page, 1, &copy), 1);
    EXPECT_EQ(piecetexture(&copy), copy.texture);
    marktexturesforrebuild();
    EXPECT_EQ(piecetexture(&copy), 0u);   // nothing to draw with until the rebuild
    rebuildtextures();
    // The handle stored in the copy is not refreshed and still names the dead texture.
    // piecetexture has to go by the page and cell instead, so code that keeps copies must ask it
    // rather than read the field.
    EXPECT_FALSE(texturecard::alive(copy.texture));
    EXPECT_NE(piecetexture(&copy), 0u);
    EXPECT_TRUE(texturecard::alive(piecetexture(&copy)));
    EXPECT_EQ(piecetexture(&copy), getpiece(1)->texture);
    TexturePiece pageless = copy;
    // Without a page there is no cell to look up, and piecetexture falls back on the stored
    // handle, even a dead one.
    pageless.page = -1;
    EXPECT_EQ(piecetexture(&pageless), copy.texture);
    EXPECT_EQ(piecetexture(nullptr), 0u);
}

TEST_F(TexturePages, ClonesShowTheirSourcesPiecesWithTextureOfTheirOwn)
{
    Card card;
    void* bank = bankof({{"kit1", flat16(4, 4, 0x1111, 0, 0)}, {"kit2", flat16(4, 4, 0x2222, 20, 0)}});
    const int32_t source = makepage("home", bank, 16, 16, 0, 0, 1, 0);
    const int32_t clone = clonepage(source);
    EXPECT_EQ(getpage(source)->clonemode, CLONE_HASCLONES);
    EXPECT_EQ(getpage(clone)->clonemode, CLONE_OF);
    EXPECT_EQ(getpiececount(), 2);   // the clone adds no pieces
    // Its pieces keep the source's textures...
    const int32_t list[1] = {clone};
    // The pieces belong to the source page, so a search limited to the clone finds none.
    // copypiecefor is the call that maps a source piece to the clone's texture.
    EXPECT_EQ(findpiece("kit2", list, 1), nullptr);
    TexturePiece copy{};
    ASSERT_EQ(copypiecefor("kit2", list, 1, &copy), 1);
    // ...but the copy for the clone carries the clone's texture of the same cell.
    EXPECT_EQ(copy.texture, pagecelltexture(clone, 1));
    EXPECT_NE(copy.texture, getpiece(1)->texture);
    EXPECT_EQ(getpiece(1)->texture, pagecelltexture(source, 1));
    EXPECT_FLOAT_EQ(copy.u[1], getpiece(1)->u[1]);
    // clonepage has composed the clone already, without a call to composepage here.
    EXPECT_EQ(textures[pagecelltexture(clone, 1) - 1].uploads, 1);
    // Composing the source composes its clones again.
    composepage(source, 0);
    EXPECT_EQ(textures[pagecelltexture(clone, 1) - 1].uploads, 2);
}

// Order of adding decides, not the order of pages in the list. Page b's piece was added first and
// is piece 0, so it wins although page a is listed first; with the list cut to one page only a's
// piece 1 can match.
TEST_F(TexturePages, TheFirstPieceOfANameWins)
{
    Card card;
    void* a = bankof({{"same", flat16(2, 2, 1)}});
    void* b = bankof({{"same", flat16(2, 2, 2)}});
    const int32_t pa = createpage("a", 16, 16, 0, 0, 16, 0);
    const int32_t pb = createpage("b", 16, 16, 0, 0, 16, 0);
    addbankpieces(pb, 0, b);
    addbankpieces(pa, 0, a);
    const int32_t both[2] = {pa, pb};
    EXPECT_EQ(findpiece("same", both, 2), getpiece(0));
    EXPECT_EQ(findpiece("same", both, 1), getpiece(1));
}

TEST_F(TexturePages, TablesRefuseThe81stPageAndThe401stPiece)
{
    const std::vector<uint8_t> s = flat16(1, 1, 0);
    // This points into the bytes of s, which must stay alive and unchanged in size while shape is
    // in use.
    const auto* shape = reinterpret_cast<const ShapeHeader*>(s.data());
    for (int i = 0; i < TEXPAGE_MAX; i++)
        ASSERT_EQ(createpage("p", 16, 16, 0, 0, 16, 0), i);
    EXPECT_EQ(createpage("over", 16, 16, 0, 0, 16, 0), -1);
    // All pieces share one name and one page: duplicates are accepted and each takes a place in
    // the table.
    for (int i = 0; i < TEXPIECE_MAX; i++)
        ASSERT_NE(addpiece(0, 0, "pc", shape), nullptr);
    EXPECT_EQ(addpiece(0, 0, "pc", shape), nullptr);
    EXPECT_EQ(getpiececount(), TEXPIECE_MAX);
}

// Pieces can still be found by name without a card, but they have no texture and the page's state
// stays PAGESTATE_NONE.
TEST_F(TexturePages, WithoutACardPagesAreRecordedOnly)
{
    const int32_t saved = use3dcard;
    use3dcard = 0;
    void* bank = bankof({{"soft", flat16(4, 4, 0x1234)}});
    const int32_t page = makepage("soft", bank, 16, 16, 0, 0, 1, 0);
    const int32_t list[1] = {page};
    const TexturePiece* p = findpiece("soft", list, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->texture, 0u);
    EXPECT_EQ(getpage(page)->state, PAGESTATE_NONE);
    use3dcard = saved;
}

TEST_F(TexturePages, KeysChooseWhatIsComposed)
{
    Card card;
    void* bank = bankof({{"kone", flat16(4, 4, 0x1111, 0, 0)}, {"ktwo", flat16(4, 4, 0x2222, 20, 0)}});
    const int32_t page = createpage("keys", 16, 16, 0, 0, 16, 0);
    addbankcellpieces(page, 1, bank, 1, 0);   // only the picture in cell 1
    EXPECT_EQ(getpiececount(), 1);
    addbankcellpieces(page, 2, bank, 0, 0);
    // This piece is excluded and also stands under key 2, so composing key 1 passes it by. Cell 0
    // then has no texture, and firstpagetexture has to go on to cell 1.
    excludepiece(getpiece(1));
    allocatepage(page, 1);
    composepage(page, 1);
    EXPECT_NE(getpiece(0)->texture, 0u);
    EXPECT_EQ(getpiece(1)->texture, 0u);
    EXPECT_EQ(firstpagetexture(page), pagecelltexture(page, 1));
}

// The place (40, 8) becomes (20, 4) and the size 8 x 8 becomes 4 x 4. With 16 wide cells x = 20 is
// in cell 1, where the picture covers texels 4 to 7 both ways, so (8, 4) is the first one past it.
TEST_F(TexturePages, HalfSizePagesHalvePlacesAndSizes)
{
    Card card;
    void* bank = bankof({{"half", flat16(8, 8, 0x5555, 40, 8)}});
    EXPECT_EQ(countbankcells(bank, 0), 1);
    const int32_t page = makepage("half", bank, 16, 16, 0, 0, 1, 1);
    int32_t x, y, w, h;
    EXPECT_EQ(piececell(getpiece(0), &x, &y, &w, &h), 1);
    // piececell gives the place on the whole page, not inside the cell, where x would be 4.
    EXPECT_EQ(x, 20);
    EXPECT_EQ(w, 4);
    const texturecard::Texture& t = textures[pagecelltexture(page, 1) - 1];
    EXPECT_EQ(pixelat(t, 4, 4), 0x5555);
    EXPECT_EQ(pixelat(t, 8, 4), 0);
}

TEST_F(TexturePages, LaidOutBanksFillCellsInOrder)
{
    std::vector<ShapeBankEntry> entries;
    // Two 40 wide pictures don't fit side by side in 64, so each takes a cell of its own. Four
    // cells fill a row, and the fifth picture starts the second row at y = 64.
    for (int i = 0; i < 5; i++)
        entries.push_back({"p" + std::to_string(i), flat16(40, 40, uint16_t(i))});
    ASSERT_TRUE(layoutpagebank(entries, 64, 64));
    void* bank = bankof(entries);
    EXPECT_EQ(countbankcells(bank, 0), 1);   // all inside the first 256 x 256 cell
    const int32_t page = createpage("laid", 64, 64, 0, 0, 16, 0);
    addbankpieces(page, 0, bank);
    int32_t x, y, w, h;
    EXPECT_EQ(piececell(getpiece(4), &x, &y, &w, &h), 4);
    EXPECT_EQ(y, 64);
    std::vector<ShapeBankEntry> toobig = {{"huge", flat16(80, 8, 0)}};
    EXPECT_FALSE(layoutpagebank(toobig, 64, 64));
    std::vector<ShapeBankEntry> many;
    // A 256 x 256 page has 4 * 4 = 16 cells of this size, so the 17th full-size picture has no
    // place and the whole layout is refused.
    for (int i = 0; i < 17; i++)
        many.push_back({"m", flat16(64, 64, 0)});
    EXPECT_FALSE(layoutpagebank(many, 64, 64));
    EXPECT_EQ(keywordline("TANIM", {7, 2, 5}), "TANIM 7,2,5");
    EXPECT_EQ(keywordline("TRANS"), "TRANS");
}

}  // namespace

namespace {

// The colour table is passed over, so piece numbers differ from bank entry numbers: "real" is
// entry 2 but piece 1. The 0 x 0 picture does become a piece, but gets no texture although its
// place is in cell 0, which has one.
TEST_F(TexturePages, ColourTablesAndEmptyPicturesAreNeverComposed)
{
    Card card;
    std::vector<uint8_t> table = buildshapebytes(CLUT_RGB24, 2, 1, {1, 2, 3, 4, 5, 6});
    void* bank = bankof({{"!pal", table}, {"void", flat16(0, 0, 0)}, {"real", flat16(2, 2, 9)}});
    const int32_t page = makepage("mixed", bank, 16, 16, 0, 0, 1, 0);
    ASSERT_EQ(getpiececount(), 2);   // the table is no piece
    EXPECT_EQ(getpiece(0)->texture, 0u);
    EXPECT_EQ(getpiece(1)->texture, pagecelltexture(page, 0));
    EXPECT_EQ(getshapekeyword(getshapeentry(bank, 0), "TRANS", nullptr, nullptr), 0);
}

}  // namespace

namespace {

// Alpha mode 2 and a matching key are both set, yet a 15-bit page keeps its 1555 format and the
// key colour goes up unchanged.
TEST_F(TexturePages, OnlySixteenBitPagesTurnIntoFourFourFourFour)
{
    Card card;
    void* bank = bankof({{"fift", flat16(2, 2, 0x7C00, 0, 0, SHAPE_15BIT)}});
    const int32_t page = createpage("fifteen", 16, 16, 2, 0, 15, 0);
    setpagekey(page, 0x7C00);
    addbankpieces(page, 0, bank);
    allocatepage(page, 0);
    composepage(page, 0);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].format, TEXFORMAT_1555);
    EXPECT_EQ(pixelat(textures[0], 0, 0), 0x7C00);   // as drawn: no key made transparent
}

}  // namespace
