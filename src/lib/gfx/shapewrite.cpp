/*
 * Builds shapes as growing byte vectors and packs finished ones into a single bank image. A shape
 * starts as header and pixel rows; each attachment is then padded to a 16-byte start, added at the
 * end and hooked into a chain of relative offsets that begins in the shape's own header. The
 * pixels must therefore be in place before the first attachment. A bank copies shapes whole, so
 * those offsets hold wherever a shape lands.
 */
#include "lib/gfx/shapewrite.h"

#include <cstring>

#include "lib/core/bytes.h"
#include "lib/gfx/shape.h"

namespace {

// Blocks and bank entries start on 16-byte boundaries, so that colour tables
// loaded into aligned memory are read where they lie.
void padto16(std::vector<uint8_t>& bytes)
{
    bytes.resize((bytes.size() + 15) & ~size_t(15), 0);
}

// Links a block at `at` to the end of the chain that starts at offset 0.
void link(std::vector<uint8_t>& shape, size_t at)
{
    // The upper 24 bits of a block's first word hold the distance to the next block, 0 marking the
    // last. The walk stops after 256 steps, so a chain that loops cannot hang it.
    size_t last = 0;
    for (int n = 0; n < 256; n++) {
        const int32_t next = static_cast<int32_t>(readle32(shape.data() + last)) >> 8;
        if (!next)
            break;
        last += static_cast<size_t>(next);
    }
    // The low byte, the block's code, is kept. For a first block at 48 the header's word gets 48
    // << 8, that is 0x3000, above the code.
    const uint32_t word = readle32(shape.data() + last);
    writele32(shape.data() + last, (word & 0xFF) | static_cast<uint32_t>(at - last) << 8);
}

size_t startblock(std::vector<uint8_t>& shape, uint8_t code, size_t headerbytes)
{
    padto16(shape);
    const size_t at = shape.size();
    shape.resize(at + headerbytes, 0);
    shape[at] = code;
    link(shape, at);
    return at;
}

}  // namespace

std::vector<uint8_t> buildshapebytes(uint8_t code, int width, int height, const std::vector<uint8_t>& pixels,
                                     int hotx, int hoty, int posx, int posy)
{
    std::vector<uint8_t> shape(16, 0);
    auto* h = reinterpret_cast<ShapeHeader*>(shape.data());
    h->code = code;
    writele16(h->width, static_cast<uint32_t>(width));
    writele16(h->height, static_cast<uint32_t>(height));
    writele16(h->hotx, static_cast<uint32_t>(hotx));
    writele16(h->hoty, static_cast<uint32_t>(hoty));
    setshapepos(h, posx, posy);
    // A type without a bit size gives a header with no rows. The row length is read through h
    // before the resize below, which may move the vector's memory and leave h dangling.
    const int rowbytes = shapetypebits(code) ? shaperowbytes(h) : 0;
    const size_t size = width > 0 && height > 0 ? static_cast<size_t>(rowbytes) * static_cast<size_t>(height) : 0;
    shape.resize(16 + size, 0);
    if (!pixels.empty() && size)
        std::memcpy(shape.data() + 16, pixels.data(), pixels.size() < size ? pixels.size() : size);
    return shape;
}

void appendclut(std::vector<uint8_t>& shape, uint8_t code, int count, const std::vector<uint8_t>& entries)
{
    const size_t at = startblock(shape, code, 16);
    writele16(shape.data() + at + 4, static_cast<uint32_t>(count));
    writele16(shape.data() + at + 6, 1);
    // A 0x23 table always holds 256 entries, whatever its count says.
    const int stored = code == CLUT_SWAP15 ? 256 : count < 0 ? 0 : count;
    const size_t size = static_cast<size_t>(stored) * static_cast<size_t>(clutentrysize(code));
    shape.resize(at + 16 + size, 0);
    if (!entries.empty() && size)
        std::memcpy(shape.data() + at + 16, entries.data(), entries.size() < size ? entries.size() : size);
}

void appendblock(std::vector<uint8_t>& shape, uint8_t code, const std::vector<uint8_t>& data)
{
    const size_t at = startblock(shape, code, 4);
    shape.resize(at + 4 + data.size(), 0);
    if (!data.empty())
        std::memcpy(shape.data() + at + 4, data.data(), data.size());
}

// Four zero bytes stand between the block's first word and the text, so a text of two characters
// takes 4 + 2 + 1 = 7 data bytes.
void appendcomment(std::vector<uint8_t>& shape, const std::string& text)
{
    // The text starts at offset 8 of the block and ends with a zero.
    std::vector<uint8_t> data(4 + text.size() + 1, 0);
    std::memcpy(data.data() + 4, text.data(), text.size());
    appendblock(shape, BLOCK_COMMENT, data);
}

void appendhotspots(std::vector<uint8_t>& shape, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes(4 + data.size(), 0);
    if (!data.empty())
        std::memcpy(bytes.data() + 4, data.data(), data.size());
    appendblock(shape, BLOCK_HOTSPOTS, bytes);
}

bool buildshapebank(const std::vector<ShapeBankEntry>& entries, std::vector<uint8_t>& image, const char* signature,
                    const char* dirtag)
{
    image.clear();
    if (!signature || (std::strcmp(signature, "SHPI") != 0 && std::strcmp(signature, "SHPF") != 0))
        return false;
    // A dry run of the layout below in 64 bits, so the size test comes before anything is copied.
    // One 40-byte shape gives 16 + 8 = 24, rounded to 32, plus 40 = 72.
    uint64_t total = 16 + 8 * static_cast<uint64_t>(entries.size());
    for (const ShapeBankEntry& e : entries) {
        if (e.name.size() > 4)
            return false;
        total = ((total + 15) & ~uint64_t(15)) + e.shape.size();
    }
    if (total > 0xFFFFFFFFu)
        return false;
    image.assign(16 + 8 * entries.size(), 0);
    std::memcpy(image.data(), signature, 4);
    writele32(image.data() + 8, static_cast<uint32_t>(entries.size()));
    for (int i = 0; i < 4 && dirtag && dirtag[i]; i++)
        image[12 + i] = static_cast<uint8_t>(dirtag[i]);
    for (size_t i = 0; i < entries.size(); i++) {
        padto16(image);
        // Taken after the padding, because growing the image may move it. The image size at this
        // point is the offset where the shape is about to land.
        uint8_t* dir = image.data() + 16 + 8 * i;
        std::memcpy(dir, entries[i].name.data(), entries[i].name.size());
        writele32(dir + 4, static_cast<uint32_t>(image.size()));
        image.insert(image.end(), entries[i].shape.begin(), entries[i].shape.end());
    }
    writele32(image.data() + 4, static_cast<uint32_t>(image.size()));
    return true;
}
