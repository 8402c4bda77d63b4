/*
 * Keeps two fixed tables, one of texture pages and one of the pictures that belong to them, and
 * turns them into driver textures. A page is created first, then given pieces, then allocated (one
 * driver texture for each cell that holds a piece), then composed: the pictures of each cell are
 * drawn into a shared off-screen canvas, which is uploaded to that cell's texture. Clones own no
 * pieces; they go through the same steps with their source's pieces and their own handles and
 * palette. A driver reset is a pair of calls, marktexturesforrebuild and then rebuildtextures,
 * with the old handles remembered between them so that holders of a stale handle can trade it for
 * the new one. Pages and pieces refer to each other by index, and the pictures themselves are only
 * pointed to, so a bank must stay loaded for as long as its pieces may be composed or measured.
 */
#include "present/texpages.h"

#include <cstring>

#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/pixconv.h"
#include "lib/gfx/shape.h"
#include "lib/korven/dtexture.h"
#include "present/display.h"
#include "present/materials.h"
#include "present/palettes.h"

namespace {

// An off-screen shape kept for reuse, with the size and depth it was asked for. A null shape marks
// a free slot.
struct Canvas {
    ShapeHeader* shape;
    int32_t width, height, depth;
};

// What a handle given out before a driver reset stood for.
struct OldHandle {
    TextureHandle handle;
    int32_t page, cell;
};

TexturePage pages[TEXPAGE_MAX];
TexturePiece pieces[TEXPIECE_MAX];
int32_t pagecount;
int32_t piececount;
Canvas canvases[2];
// Room for every cell of every page, so marktexturesforrebuild can append without checking for a
// full table.
OldHandle oldhandles[TEXPAGE_MAX * TEXPAGE_CELLS];
int32_t oldcount;

// Turns an index from a caller into a page, or null when it is outside the pages in use. The
// public functions rely on this for -1, the failure value of createpage and clonepage.
TexturePage* pageat(int32_t page)
{
    return page >= 0 && page < pagecount ? &pages[page] : nullptr;
}

// Picks the bank entries that are pictures. A packed one (0x80) counts without a look at its type;
// otherwise the type must have pixel bits and not be a colour table.
bool isimage(const ShapeHeader* s)
{
    return (s->code & 0x80) || (shapetypebits(s->code) > 0 && !isclutcode(s->code));
}

// The page a piece's pictures come from: a clone shows its source's.
int32_t piecesource(int32_t page)
{
    const TexturePage* p = pageat(page);
    return p && p->clonemode == CLONE_OF ? p->source : page;
}

// The sign test must come before the division, which rounds towards zero: x = -5 with 256-wide
// cells would give column 0 and pass as a real cell. With 256 x 256 cells, (300, 520) is column 1,
// row 2, so cell 9.
int32_t cellof(const TexturePage& p, int32_t x, int32_t y)
{
    if (x < 0 || y < 0)
        return -1;
    const int32_t column = x / p.cellwidth, row = y / p.cellheight;
    return column < 4 && row < 4 ? row * 4 + column : -1;
}

// Works out where a picture lies on the page and returns the cell of its left-top corner; a
// picture that reaches over a cell edge still belongs to that one cell. The four outputs are
// filled in even when the result is -1.
int32_t placeof(const TexturePage& p, const ShapeHeader* s, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    *x = shapeposx(s);
    *y = shapeposy(s);
    *w = shapewidth(s);
    *h = shapeheight(s);
    // Halving drops the remainder, so a picture one pixel wide ends with width 0; composecell
    // leaves such a picture out.
    if (p.halfsize) {
        *x /= 2;
        *y /= 2;
        *w /= 2;
        *h /= 2;
    }
    return cellof(p, *x, *y);
}

// The driver takes 256 entries of blue, green, red, 0 whatever the
// picture's palette form.
void makecardpalette(TexturePage& p)
{
    std::memset(p.cardpalette, 0, sizeof p.cardpalette);
    if (!p.palette)
        return;
    // Starts as zeros so that entries past the end of a short palette come out black.
    uint8_t rgb[768] = {};
    storepaletteentries(0, p.palettecount < 256 ? p.palettecount : 256, p.palette, p.palettetype, rgb);
    for (int i = 0; i < 256; i++) {
        p.cardpalette[4 * i] = rgb[3 * i + 2];
        p.cardpalette[4 * i + 1] = rgb[3 * i + 1];
        p.cardpalette[4 * i + 2] = rgb[3 * i];
    }
}

// Hands out a cleared-by-the-caller canvas of exactly this size and depth, reusing a cached one
// when it fits. The cache keeps ownership: callers must not free the result, and must not hold it
// across another call, which may free it to make room.
ShapeHeader* takecanvas(int32_t width, int32_t height, int32_t depth)
{
    for (Canvas& c : canvases)
        if (c.shape && c.width == width && c.height == height && c.depth == depth)
            return c.shape;
    Canvas* slot = nullptr;
    for (Canvas& c : canvases)
        if (!c.shape && !slot)
            slot = &c;
    // Both slots hold other sizes, so both are dropped and the first is filled again.
    if (!slot) {
        freecanvases();
        slot = &canvases[0];
    }
    // Error reporting is off only for the attempt and then put back as it was; a failed creation
    // is answered by the log line and the null result.
    const int saved = libreporterrors;
    libreporterrors = 0;
    slot->shape = createshape(width, height, depth, 0);
    libreporterrors = saved;
    if (!slot->shape) {
        liblog(LOG_DDRAW, 0, "composepage - NO CANVAS %dx%dx%d\n", int(width), int(height), int(depth));
        return nullptr;
    }
    slot->width = width;
    slot->height = height;
    slot->depth = depth;
    return slot->shape;
}

// Copies a picture into the canvas at (dx, dy), sized to (w, h) (smaller on
// a half-size page), clipped to the canvas.
void drawintocanvas(ShapeHeader* canvas, const ShapeHeader* shape, int32_t dx, int32_t dy, int32_t w, int32_t h)
{
    if (shape->code & 0x80) {
        // The bank check lets no packed picture into a loaded bank.
        liblog(LOG_DDRAW, 1, "composepage - PACKED PIECE NOT COMPOSED\n");
        return;
    }
    if (shapetypeindex(shape->code) < 0) {
        // A type no conversion reaches (one bit a pixel) is left out.
        liblog(LOG_DDRAW, 1, "composepage - PIECE OF TYPE %02X NOT COMPOSED\n", shape->code);
        return;
    }
    const ShapeHeader* source = shape;
    ShapeHeader* converted = nullptr;
    // Equal types are copied as they are. So are two 16-bit types, as long as both or neither are
    // 4444; their bits go over unchanged. Everything else is converted to the canvas type first.
    const bool same = shape->code == canvas->code ||
                      (shapetypebits(shape->code) == 16 && shapetypebits(canvas->code) == 16 &&
                       (shape->code == SHAPE_4444) == (canvas->code == SHAPE_4444));
    if (!same) {
        const int saved = libreporterrors;
        libreporterrors = 0;
        converted = convertshapedepth(shape, canvas->code, 0, 0);
        libreporterrors = saved;
        if (!converted)
            return;
        source = converted;
    }
    const int32_t sw = shapewidth(source), sh = shapeheight(source);
    const int32_t cw = shapewidth(canvas), ch = shapeheight(canvas);
    // Rounded up to whole bytes: 8 bits give 1, and 15 or 16 bits give 2.
    const int32_t bytes = (shapetypebits(canvas->code) + 7) / 8;
    const int32_t srow = shaperowbytes(source), crow = shaperowbytes(canvas);
    const uint8_t* sp = shapepixels(source);
    uint8_t* cp = shapepixels(canvas);
    for (int32_t y = 0; y < h; y++) {
        const int32_t ty = dy + y;
        if (ty < 0 || ty >= ch)
            continue;
        // Picks the nearest earlier source row without blending. For a 20-row picture drawn 10
        // high, row 3 reads source row 6.
        const int32_t sy = h == sh ? y : y * sh / h;
        // x0 and x1 bound the visible columns, counted from the picture's left edge. A picture 100
        // wide at dx = 200 on a 256-wide canvas gives x0 = 0 and x1 = 56, so 56 pixels are copied.
        if (w == sw) {
            // Unscaled: the visible part of the row in one copy.
            const int32_t x0 = dx < 0 ? -dx : 0, x1 = dx + w > cw ? cw - dx : w;
            if (x1 > x0)
                std::memcpy(cp + ty * crow + (dx + x0) * bytes, sp + sy * srow + x0 * bytes,
                            size_t(x1 - x0) * size_t(bytes));
            continue;
        }
        for (int32_t x = 0; x < w; x++) {
            const int32_t tx = dx + x;
            if (tx < 0 || tx >= cw)
                continue;
            const int32_t sx = w == sw ? x : x * sw / w;
            std::memcpy(cp + ty * crow + tx * bytes, sp + sy * srow + sx * bytes, size_t(bytes));
        }
    }
    // Only the temporary made by the conversion is freed here; the picture itself belongs to its
    // bank.
    if (converted)
        freememadr(converted);
}

// A 16-bit cell as 4-4-4-4: the key colour transparent, the shadow colour
// translucent black, every other pixel opaque.
void to4444(const ShapeHeader* canvas, const TexturePage& p, uint16_t* out)
{
    const int32_t n = shapewidth(canvas) * shapeheight(canvas);
    const uint8_t* s = shapepixels(canvas);
    const bool is555 = canvas->code == SHAPE_15BIT;
    for (int32_t i = 0; i < n; i++) {
        const uint16_t px = uint16_t(s[2 * i] | s[2 * i + 1] << 8);
        // The key is tested first, so it wins if both colours are the same. It starts as 0, which
        // is also what composecell clears the canvas to, so the parts of a cell no picture covers
        // turn transparent unless setpagekey has named another colour.
        if (px == p.key)
            out[i] = 0;
        else if (p.shadow && px == p.shadow)
            out[i] = 0x6000;
        else if (is555)
            out[i] = uint16_t(0xF000 | (px >> 11 & 15) << 8 | (px >> 6 & 15) << 4 | (px >> 1 & 15));
        else
            out[i] = uint16_t(0xF000 | (px >> 12 & 15) << 8 | (px >> 7 & 15) << 4 | (px >> 1 & 15));
    }
}

// Composes one cell and uploads it. Pieces are drawn in table order, so where two overlap the
// later one covers the earlier. For a clone, the pieces and their layout come from the source
// page, while the handle, palette, format and key colours are the clone's own.
void composecell(TexturePage& p, int32_t page, int32_t cell, int32_t key, ShapeHeader* canvas)
{
    const TextureHandle handle = p.handles[cell];
    // The canvas still holds the previous cell, or another page's, until it is cleared.
    std::memset(shapepixels(canvas), 0, size_t(shaperowbytes(canvas)) * size_t(shapeheight(canvas)));
    // Remembered because the canvas may be relabelled as 4444 below, and it goes back to the cache
    // for cells of other types.
    const uint8_t type = canvas->code;
    const int32_t from = piecesource(page);
    const TexturePage& layout = pages[from];
    bool convert = false, decided = false;
    for (int32_t i = 0; i < piececount; i++) {
        TexturePiece& piece = pieces[i];
        if (piece.page != from || piece.key != key || piece.key < 0)
            continue;
        int32_t x, y, w, h;
        // A picture of no pixels (or none left on a half-size page) has no texels to address.
        if (placeof(layout, piece.shape, &x, &y, &w, &h) != cell || w < 1 || h < 1)
            continue;
        // The first picture drawn settles the form of the whole cell. If it is 4444 already, the
        // canvas is relabelled and uploaded directly, keeping the picture's own alpha; otherwise
        // the cell is composed in the canvas's own 16-bit type and put through to4444 at the end.
        if (p.textureformat == TEXFORMAT_4444 && !decided) {
            decided = true;
            if ((piece.shape->code & 0x7F) == SHAPE_4444)
                canvas->code = SHAPE_4444;
            else
                convert = true;
        }
        // The pieces belong to the source page, so composing a clone must not redirect them to the
        // clone's texture.
        if (p.clonemode != CLONE_OF)
            piece.texture = handle;
        const int32_t W = p.cellwidth, H = p.cellheight;
        // The remainders turn a page position into one inside the cell. Whatever runs past the
        // cell's edge is cut off, not carried into the next cell.
        drawintocanvas(canvas, piece.shape, x % W, y % H, w, h);
        // Coordinates point at the centres of the outermost texels, which keeps filtering from
        // pulling in a neighbouring picture at the edges. A piece 64 wide at the left of a
        // 256-wide cell runs from 0.5/256 to 63.5/256.
        const float ul = (float(x % W) + 0.5f) / float(W), ur = (float(x % W + w - 1) + 0.5f) / float(W);
        const float vt = (float(y % H) + 0.5f) / float(H), vb = (float(y % H + h - 1) + 0.5f) / float(H);
        if (p.clonemode != CLONE_OF) {
            const float u[4] = {ur, ul, ul, ur}, v[4] = {vb, vb, vt, vt};
            std::memcpy(piece.u, u, sizeof u);
            std::memcpy(piece.v, v, sizeof v);
        }
    }
    const void* palette = p.depth == 8 ? p.cardpalette : nullptr;
    if (convert) {
        const int32_t n = shapewidth(canvas) * shapeheight(canvas);
        const int saved = libreporterrors;
        libreporterrors = 0;
        auto* copy = static_cast<uint16_t*>(reservememadr("TEX4444", n * 2, 0));
        libreporterrors = saved;
        // Without the buffer the upload is skipped and the texture is left as it was.
        if (copy) {
            to4444(canvas, p, copy);
            DTEX_tupdate(handle, copy, palette);
            freememadr(copy);
        }
    } else {
        DTEX_tupdate(handle, shapepixels(canvas), palette);
    }
    canvas->code = type;
}

void logfull(const char* what, const char* name)
{
    liblog(LOG_DDRAW, 0, "%s - TABLE FULL: %.10s\n", what, name ? name : "");
}

}  // namespace

// Zeroing the counts is enough to empty the tables, since createpage, clonepage and addpiece
// overwrite an entry in full when they take it. Page indices and piece pointers held elsewhere
// mean nothing after this.
void resetpages()
{
    pagecount = 0;
    piececount = 0;
    oldcount = 0;
    canvases[0] = canvases[1] = Canvas{};
    forgetboundmaterials();
}

int32_t createpage(const char* name, int32_t width, int32_t height, int32_t alphamode, int32_t allocflag,
                   int32_t depth, int32_t halfsize)
{
    if (pagecount >= TEXPAGE_MAX) {
        logfull("createpage", name);
        return -1;
    }
    TexturePage& p = pages[pagecount];
    p = TexturePage{};
    std::strncpy(p.name, name ? name : "", TEXPAGE_NAMESIZE - 1);
    // One bad dimension replaces both: 0 x 128 becomes 256 x 256.
    if (width < 1 || height < 1)
        width = height = 256;
    p.cellwidth = width;
    p.cellheight = height;
    // A card without the 8-bit paletted format gets a 16-bit page instead. Callers must therefore
    // look at the page's depth, not at what they asked for; setpagepalette, for one, ignores such
    // a page.
    if (depth == 8 && hastextureformat2() != 1)
        depth = 16;
    p.depth = depth;
    p.rebuild = 1;
    p.halfsize = halfsize ? 1 : 0;
    p.alphamode = alphamode;
    p.allocflag = allocflag ? 1 : 0;
    p.source = -1;
    return pagecount++;
}

TexturePiece* addpiece(int32_t page, int32_t key, const char* name, const ShapeHeader* shape)
{
    if (!pageat(page) || !shape)
        return nullptr;
    if (piececount >= TEXPIECE_MAX) {
        logfull("addpiece", name);
        return nullptr;
    }
    TexturePiece& piece = pieces[piececount++];
    piece = TexturePiece{};
    // At most four characters, padded with zeros and with no terminator when all four are used, so
    // names are compared with memcmp.
    std::memcpy(piece.name, name, strnlen(name, 4));
    piece.shape = shape;
    // Stand until composecell works out the real ones; without a card they stay.
    const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    std::memcpy(piece.u, u, sizeof u);
    std::memcpy(piece.v, v, sizeof v);
    piece.page = page;
    piece.key = key;
    return &piece;
}

// Adds the bank's pictures that start in the given cell, or all of them when column is negative.
// Column 2, row 1 selects cell 6. The page's cell size and half-size setting decide the cell, so
// both must be right before this is called.
void addbankcellpieces(int32_t page, int32_t key, const void* bank, int32_t column, int32_t row)
{
    const TexturePage* p = pageat(page);
    if (!p || !bank)
        return;
    const uint32_t n = getshapecount(bank);
    for (uint32_t i = 0; i < n; i++) {
        const ShapeHeader* s = getshapeentry(bank, i);
        if (!s || !isimage(s))
            continue;
        int32_t x, y, w, h;
        if (column >= 0 && placeof(*p, s, &x, &y, &w, &h) != row * 4 + column)
            continue;
        char name[4];
        getshapename(bank, i, reinterpret_cast<uint32_t*>(name));
        addpiece(page, key, name, s);
    }
}

void addbankpieces(int32_t page, int32_t key, const void* bank)
{
    addbankcellpieces(page, key, bank, -1, -1);
}

// The order matters: allocatepage makes textures only for cells that already have pieces, and
// composepage does nothing until the page is allocated. Without a card the page and its pieces are
// still recorded and the index is returned.
int32_t makepage(const char* name, const void* bank, int32_t width, int32_t height, int32_t alphamode,
                 int32_t allocflag, int32_t want16, int32_t halfsize)
{
    const int32_t page = createpage(name, width, height, alphamode, allocflag, want16 ? 16 : 8, halfsize);
    if (page < 0)
        return page;
    addbankpieces(page, 0, bank);
    allocatepage(page, 0);
    composepage(page, 0);
    return page;
}

int32_t clonepage(int32_t source)
{
    TexturePage* s = pageat(source);
    if (!s)
        return -1;
    // A clone of a clone is tied to the first source, so a source is never itself a clone and
    // piecesource needs to look back only one step.
    if (s->clonemode == CLONE_OF)
        source = s->source, s = &pages[source];
    if (pagecount >= TEXPAGE_MAX) {
        logfull("clonepage", s->name);
        return -1;
    }
    const int32_t page = pagecount++;
    TexturePage& c = pages[page];
    // Takes over the source's settings as they are now, palette and callback included; later
    // changes to the source's settings do not reach the clone. State and handles are cleared so
    // that the two never share a texture.
    c = *s;
    c.state = PAGESTATE_NONE;
    std::memset(c.handles, 0, sizeof c.handles);
    c.clonemode = CLONE_OF;
    c.source = source;
    // Tells composepage to compose the clones again whenever the source is composed.
    s->clonemode = CLONE_HASCLONES;
    allocatepage(page, 0);
    composepage(page, 0);
    return page;
}

// Chooses the texture format from the page's depth and asks the driver for a texture for each cell
// with a piece under this key. All sixteen handles are rewritten, so cells used only under another
// key end up with 0. A piece excluded with key -1 claims no cell.
void allocatepage(int32_t page, int32_t key)
{
    TexturePage* p = pageat(page);
    if (!p || !use3dcard)
        return;
    p->state = PAGESTATE_ALLOCATED;
    const int32_t from = piecesource(page);
    bool used[TEXPAGE_CELLS] = {};
    const ShapeHeader* first = nullptr;
    for (int32_t i = 0; i < piececount; i++) {
        const TexturePiece& piece = pieces[i];
        if (piece.page != from || piece.key != key || piece.key < 0)
            continue;
        int32_t x, y, w, h;
        const int32_t cell = placeof(pages[from], piece.shape, &x, &y, &w, &h);
        if (cell >= 0)
            used[cell] = true;
        if (!first)
            first = piece.shape;
    }
    switch (p->depth) {
    case 15:
        p->paletteformat = 0;
        p->textureformat = TEXFORMAT_1555;
        break;
    case 16:
        p->paletteformat = 0;
        p->textureformat = p->alphamode == 2 ? TEXFORMAT_4444 : TEXFORMAT_565;
        break;
    default:
        p->textureformat = TEXFORMAT_PAL8;
        // A palette set beforehand is kept; only a page without one borrows that of its first
        // piece.
        if (!p->palette && first) {
            int type = 0, count = 0;
            p->palette = getshapepalette(first, &type, &count, 0);
            p->palettetype = p->palette ? type : 0;
            p->palettecount = p->palette ? count : 0;
        }
        p->paletteformat = p->palette && p->palettetype == PALTYPE_BGRA ? 4 : 3;
        makecardpalette(*p);
        break;
    }
    // The allocation flag goes where the driver takes its flags; a page is
    // one level (the pixels handed over hold no smaller levels).
    for (int32_t cell = 0; cell < TEXPAGE_CELLS; cell++)
        p->handles[cell] = used[cell] ? allocdriverpage(p->name, p->cellwidth, p->cellheight, p->textureformat,
                                                        p->allocflag, 0)
                                      : 0;
}

// Draws every allocated cell of a page and then its clones. Nothing happens without a card or
// before allocatepage.
void composepage(int32_t page, int32_t key)
{
    TexturePage* p = pageat(page);
    if (!p || !use3dcard || p->state != PAGESTATE_ALLOCATED)
        return;
    uint32_t saved[256];
    // The page's own palette is current for the callback, the cells and the clones, and the
    // previous one is put back at the end. A clone with a compose palette of its own nests the
    // same swap inside this one.
    const bool swap = p->composepalette != nullptr;
    if (swap) {
        getpaletteargb(0, 256, saved);
        uint32_t values[256];
        std::memcpy(values, p->composepalette, sizeof values);
        setpaletteargb(0, 256, values);
    }
    // Runs before any piece is looked at, so pieces it adds, excludes or gives another key are
    // taken into account in this pass.
    if (p->callback)
        p->callback(page, key);
    if (ShapeHeader* canvas = takecanvas(p->cellwidth, p->cellheight, p->depth == 8 ? 8 : p->depth))
        for (int32_t cell = 0; cell < TEXPAGE_CELLS; cell++)
            if (p->handles[cell])
                composecell(*p, page, cell, key, canvas);
    // Comes after the page's own cells because a clone asks for a canvas too, which may free the
    // one used above. The recursion goes one level deep, as clones have no clones.
    if (p->clonemode == CLONE_HASCLONES)
        for (int32_t c = 0; c < pagecount; c++)
            if (pages[c].clonemode == CLONE_OF && pages[c].source == page && pages[c].state == PAGESTATE_ALLOCATED)
                composepage(c, key);
    if (swap)
        setpaletteargb(0, 256, saved);
}

// When several listed pages have a piece of this name, the one added first wins, whatever the
// order of the list. The name needs four readable bytes.
TexturePiece* findpiece(const char* name, const int32_t* list, int32_t count)
{
    for (int32_t i = 0; i < piececount; i++) {
        if (std::memcmp(pieces[i].name, name, 4) != 0)
            continue;
        for (int32_t k = 0; k < count; k++)
            if (list[k] == pieces[i].page)
                return &pieces[i];
    }
    return nullptr;
}

int copypiecefor(const char* name, const int32_t* list, int32_t count, TexturePiece* out)
{
    int32_t sources[TEXPAGE_MAX] = {};
    if (count > TEXPAGE_MAX)
        count = TEXPAGE_MAX;
    // Clones own no pieces, so the search has to run over their sources.
    for (int32_t k = 0; k < count; k++)
        sources[k] = piecesource(list[k]);
    const TexturePiece* found = findpiece(name, sources, count);
    if (!found)
        return 0;
    *out = *found;
    for (int32_t k = 0; k < count; k++) {
        // Looks for a listed clone of the page where the piece was found. Entries naming that page
        // itself are passed over, so if both are listed the copy takes the clone's texture; if
        // only the source is, it keeps the piece's own.
        if (sources[k] != found->page || list[k] == found->page)
            continue;
        int32_t x, y, w, h;
        const int32_t cell = piececell(found, &x, &y, &w, &h);
        out->texture = cell >= 0 ? pages[list[k]].handles[cell] : 0;
        break;
    }
    return 1;
}

// The piece drops out of allocation and composition from the next pass on, but findpiece still
// finds it and its last texture and coordinates remain.
void excludepiece(TexturePiece* piece)
{
    if (piece)
        piece->key = -1;
}

// Counts the different cells a bank's pictures would fill, using a temporary page with 256 x 256
// cells. Pictures at (0, 0), (10, 20) and (300, 0) give 2.
int32_t countbankcells(const void* bank, int32_t halfsize)
{
    if (!bank)
        return 0;
    bool used[TEXPAGE_CELLS] = {};
    int32_t count = 0;
    TexturePage grid{};
    grid.cellwidth = grid.cellheight = 256;
    grid.halfsize = halfsize ? 1 : 0;
    const uint32_t n = getshapecount(bank);
    for (uint32_t i = 0; i < n; i++) {
        const ShapeHeader* s = getshapeentry(bank, i);
        if (!s || !isimage(s))
            continue;
        int32_t x, y, w, h;
        const int32_t cell = placeof(grid, s, &x, &y, &w, &h);
        if (cell >= 0 && !used[cell]) {
            used[cell] = true;
            count++;
        }
    }
    return count;
}

TextureHandle firstpagetexture(int32_t page)
{
    const TexturePage* p = pageat(page);
    if (p)
        for (TextureHandle h : p->handles)
            if (h)
                return h;
    return 0;
}

TextureHandle pagecelltexture(int32_t page, int32_t cell)
{
    const TexturePage* p = pageat(page);
    return p && cell >= 0 && cell < TEXPAGE_CELLS ? p->handles[cell] : 0;
}

// Slot -1 replaces the page's palette, read as 256 four-byte entries; the new colours reach the
// textures when composepage next uploads them. Slots 0 and 1 are only stored. The pointer is kept,
// so the palette must stay in place.
void setpagepalette(int32_t page, const uint8_t* palette, int32_t slot)
{
    TexturePage* p = pageat(page);
    if (!p || p->depth != 8)
        return;
    if (slot == -1) {
        p->palette = palette;
        p->palettetype = PALTYPE_BGRA;
        p->palettecount = 256;
        makecardpalette(*p);
    } else if (slot == 0 || slot == 1) {
        p->slots[slot] = palette;
    }
}

void setpagecomposepalette(int32_t page, const uint8_t* palette)
{
    TexturePage* p = pageat(page);
    if (p && p->depth == 16)
        p->composepalette = palette;
}

void setpagecallback(int32_t page, PageCallback callback)
{
    if (TexturePage* p = pageat(page))
        p->callback = callback;
}

// Read by to4444, so it only matters for cells converted to 4444 and shows from the next
// composition on.
void setpagekey(int32_t page, uint16_t colour)
{
    if (TexturePage* p = pageat(page))
        p->key = colour;
}

void setpageshadowkey(int32_t page, uint16_t colour)
{
    if (TexturePage* p = pageat(page))
        p->shadow = colour;
}

// First half of a driver reset. The handles must be recorded before they are cleared and the
// driver drops its textures, or renewtexture could not match them.
void marktexturesforrebuild()
{
    oldcount = 0;
    for (int32_t i = 0; i < pagecount; i++) {
        TexturePage& p = pages[i];
        if (p.state != PAGESTATE_ALLOCATED)
            continue;
        for (int32_t cell = 0; cell < TEXPAGE_CELLS; cell++)
            if (p.handles[cell])
                oldhandles[oldcount++] = {p.handles[cell], i, cell};
        std::memset(p.handles, 0, sizeof p.handles);
        p.state = p.rebuild ? PAGESTATE_REBUILD : PAGESTATE_NONE;
    }
    DTEX_treset();
    // No piece keeps a texture the reset took away.
    for (int32_t i = 0; i < piececount; i++)
        pieces[i].texture = 0;
}

// Second half of a driver reset. Pages go in index order, so a source comes before its clones;
// those are still waiting for their own turn then, and composepage passes over them, which keeps
// them from being composed twice.
void rebuildtextures()
{
    for (int32_t i = 0; i < pagecount; i++) {
        if (pages[i].state != PAGESTATE_REBUILD)
            continue;
        allocatepage(i, 0);
        composepage(i, 0);
    }
    // Pieces composed under another key take their cell's new texture.
    for (int32_t i = 0; i < piececount; i++) {
        TexturePiece& piece = pieces[i];
        if (piece.texture || pages[piece.page].state != PAGESTATE_ALLOCATED)
            continue;
        int32_t x, y, w, h;
        const int32_t cell = piececell(&piece, &x, &y, &w, &h);
        if (cell >= 0)
            piece.texture = pages[piece.page].handles[cell];
    }
    // Must come before the old handles are forgotten on the next line, because renewtexture
    // answers from them.
    renewboundmaterials();
    oldcount = 0;
    freecanvases();
}

// Drops all textures but keeps pages and pieces. The state becomes NONE, not REBUILD, so
// rebuildtextures does not bring them back; each page needs allocatepage and composepage again.
void releasetextures()
{
    if (use3dcard)
        DTEX_treset();
    for (int32_t i = 0; i < pagecount; i++) {
        pages[i].state = PAGESTATE_NONE;
        std::memset(pages[i].handles, 0, sizeof pages[i].handles);
    }
    for (int32_t i = 0; i < piececount; i++)
        pieces[i].texture = 0;
    oldcount = 0;
    freecanvases();
}

void freecanvases()
{
    for (Canvas& c : canvases) {
        if (c.shape)
            freememadr(c.shape);
        c = Canvas{};
    }
}

const TexturePage* getpage(int32_t page)
{
    return pageat(page);
}

int32_t getpagecount()
{
    return pagecount;
}

TexturePiece* getpiece(int32_t index)
{
    return index >= 0 && index < piececount ? &pieces[index] : nullptr;
}

int32_t getpiececount()
{
    return piececount;
}

// Measures against the page the piece names, which is the source even for a copy carrying a
// clone's texture. With no such page the result is -1 and the outputs are left untouched.
int32_t piececell(const TexturePiece* piece, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    const TexturePage* p = piece ? pageat(piece->page) : nullptr;
    if (!p)
        return -1;
    return placeof(*p, piece->shape, x, y, w, h);
}

TextureHandle piecetexture(const TexturePiece* piece)
{
    if (!piece)
        return 0;
    const TexturePage* p = pageat(piece->page);
    if (!p)
        return piece->texture;
    // Between the two halves of a reset the handles are gone, so the answer is 0, not a stale
    // texture.
    if (p->state != PAGESTATE_ALLOCATED)
        return 0;
    int32_t x, y, w, h;
    const int32_t cell = placeof(*p, piece->shape, &x, &y, &w, &h);
    return cell >= 0 ? p->handles[cell] : 0;
}

// Useful only from marktexturesforrebuild until the end of rebuildtextures, when the list is
// emptied. If old handle 7 was cell 5 of page 2, the answer is what page 2 now has in cell 5, or 0
// if that page has not been allocated again.
TextureHandle renewtexture(TextureHandle old)
{
    if (!old)
        return 0;
    for (int32_t i = 0; i < oldcount; i++)
        if (oldhandles[i].handle == old) {
            const TexturePage& p = pages[oldhandles[i].page];
            return p.state == PAGESTATE_ALLOCATED ? p.handles[oldhandles[i].cell] : 0;
        }
    return 0;
}
