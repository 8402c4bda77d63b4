// Banks placed on texture pages come from the install tree: any bank the
// bank check accepts must compose on a card into cells of the page's size,
// with every piece's texture coordinates inside its cell, its keywords read
// within their line, and no byte read or written out of bounds.
//
// The seeds are page banks our writers lay out, with keyword comments, 8-,
// 16-bit and 4444 pictures. See tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzzing.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/korven/dtexture.h"
#include "present/display.h"
#include "present/materials.h"
#include "present/pagewrite.h"
#include "present/texpages.h"
#include "testarena.h"

namespace {

struct Upload {
    int32_t width, height, format;
};
std::vector<Upload> uploads;
bool baduploads;

// The program's one arena: a fresh one under the other tests' modules would
// leave them pointing into freed memory.
bool ready()
{
    return testarenaup();
}

// The card for one check, and what was there before it.
class CheckCard {
public:
    CheckCard()
    {
        saved = korven;
        savedcard = use3dcard;
        savedtype = drivertype;
        savedabout = driverabout;
        korven = DriverEntryTable{};
        korven.KORVEN_talloc = [](int32_t w, int32_t h, int32_t f, int32_t, int32_t) -> TextureHandle {
            uploads.push_back({w, h, f});
            return uploads.size();
        };
        korven.KORVEN_tupdate = [](TextureHandle t, const void* pixels, const void*) -> TextureHandle {
            if (t == 0 || t > uploads.size()) {
                baduploads = true;
                return t;
            }
            // Every byte of the cell is read, as a driver does.
            const Upload& u = uploads[t - 1];
            const auto* p = static_cast<const uint8_t*>(pixels);
            volatile uint8_t sum = 0;
            if (p)
                for (int32_t i = 0; i < u.width * u.height * (u.format == TEXFORMAT_PAL8 ? 1 : 2); i++)
                    sum = uint8_t(sum + p[i]);
            return t;
        };
        korven.KORVEN_treset = []() -> int32_t { return 1; };
        about.numtexturetypes = 12;
        about.texturetypes = types;
        driverabout = &about;
        use3dcard = 1;
        drivertype = DRIVERTYPE_3DFX;
        DTEX_disable();
    }
    ~CheckCard()
    {
        korven = saved;
        use3dcard = savedcard;
        drivertype = savedtype;
        driverabout = savedabout;
    }

private:
    DriverEntryTable saved;
    int32_t savedcard, savedtype;
    const DriverAbout* savedabout;
    DriverAbout about{};
    const uint32_t types[12] = {0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0};
};

const char* checkpieces(int32_t page)
{
    const TexturePage* p = getpage(page);
    for (int32_t i = 0; i < getpiececount(); i++) {
        const TexturePiece* piece = getpiece(i);
        if (piece->page != page)
            continue;
        int32_t x, y, w, h;
        const int32_t cell = piececell(piece, &x, &y, &w, &h);
        // A picture wholly inside its cell is addressed inside it.
        const bool inside = x % p->cellwidth + w <= p->cellwidth && y % p->cellheight + h <= p->cellheight;
        for (int c = 0; c < 4 && inside && piece->texture; c++)
            if (!(piece->u[c] >= 0.0f && piece->u[c] <= 1.0f && piece->v[c] >= 0.0f && piece->v[c] <= 1.0f))
                return "texture coordinates outside the cell";
        if (piece->texture && (cell < 0 || piece->texture != p->handles[cell]))
            return "a piece took a texture that is not its cell's";
    }
    return nullptr;
}

const char* checkbank(const uint8_t* data, size_t size)
{
    if (!ready())
        return "no memory";
    std::unique_ptr<uint8_t[]> bank(new uint8_t[size ? size : 1]);
    std::memcpy(bank.get(), data, size);
    if (!checkshapebank(bank.get(), uint32_t(size)))
        return nullptr;
    CheckCard card;
    baduploads = false;
    resetpages();
    uploads.clear();
    struct Form {
        int32_t cell, alpha, want16, half;
    };
    for (const Form f : {Form{64, 0, 1, 0}, Form{32, 2, 1, 1}, Form{64, 0, 0, 0}}) {
        const int32_t page = makepage("fuzz", bank.get(), f.cell, f.cell, f.alpha, 0, f.want16, f.half);
        if (page < 0) {
            releasetextures();
            return "no page";
        }
        for (const Upload& u : uploads)
            if (u.width != f.cell || u.height != f.cell)
                return "a cell of the wrong size";
        if (const char* broken = checkpieces(page))
            return broken;
        uploads.clear();
    }
    if (baduploads)
        return "an upload to a texture never made";
    (void)countbankcells(bank.get(), 0);
    (void)bankhastransparency(bank.get());
    const uint32_t n = getshapecount(bank.get());
    for (uint32_t i = 0; i < n && i < 64; i++) {
        int32_t count = -1, values[KEYWORD_VALUES];
        if (getshapekeyword(getshapeentry(bank.get(), i), "TANIM", &count, values) &&
            (count < 0 || count > KEYWORD_VALUES))
            return "keyword value count";
    }
    releasetextures();
    return nullptr;
}

std::vector<FuzzBytes> seeds()
{
    std::vector<uint8_t> pal(1024, 0x40);
    std::vector<uint8_t> eight = buildshapebytes(SHAPE_8BIT, 12, 10, std::vector<uint8_t>(120, 3));
    appendclut(eight, CLUT_ARGB, 256, pal);
    appendcomment(eight, keywordline("TANIM", {4, 1, 2}));
    std::vector<uint8_t> sixteen = buildshapebytes(SHAPE_16BIT, 30, 20, std::vector<uint8_t>(1200, 0x55));
    appendcomment(sixteen, keywordline("TRANS"));
    std::vector<ShapeBankEntry> entries = {
        {"ei8b", eight},
        {"si16", sixteen},
        {"ar44", buildshapebytes(SHAPE_4444, 16, 16, std::vector<uint8_t>(512, 0x9A))},
        {"wide", buildshapebytes(SHAPE_15BIT, 60, 6, std::vector<uint8_t>(720, 0x21))},
    };
    std::vector<FuzzBytes> out;
    for (int cell : {64, 128}) {
        std::vector<ShapeBankEntry> laid = entries;
        if (!layoutpagebank(laid, cell, cell))
            continue;
        FuzzBytes image;
        if (buildshapebank(laid, image))
            out.push_back(image);
    }
    return out;
}

}  // namespace

VAROVM_FUZZ_TARGET(TexturePagesFuzz, checkbank, seeds)
