// shapetool: builds and lists shape banks (".fsh").
//
//   shapetool build BANK NAME=PICTURE[:BPP]...   one shape per picture: a
//                                                binary PPM ("P6") made 15,
//                                                16, 24 (the default) or 32
//                                                bits, or a binary PGM ("P5")
//                                                whose grey levels are 8-bit
//                                                palette indices
//   shapetool dump BANK                          every entry: name, type,
//                                                size, hot spot, position and
//                                                attachments
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/gfx/pixels.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"

namespace {

using Bytes = std::vector<uint8_t>;

int usage()
{
    std::fputs("usage: shapetool build BANK NAME=PICTURE[:BPP]...\n"
               "       shapetool dump BANK\n",
               stderr);
    return 2;
}

// Reads the bytes unchanged into data. An empty file still succeeds with empty data, so the
// callers test the size or contents themselves.
bool readwhole(const std::string& path, Bytes& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The next number of a PNM header, skipping blanks and comments.
bool pnmnumber(const Bytes& d, size_t& at, int& value)
{
    // Blanks and comments may alternate, so the loop takes both. A comment is skipped up to its
    // newline, which the next turn then skips as a blank.
    while (at < d.size() && (std::isspace(d[at]) || d[at] == '#')) {
        if (d[at] == '#')
            while (at < d.size() && d[at] != '\n')
                at++;
        else
            at++;
    }
    // A header that ends early or holds a sign or letter here is refused, and value keeps what it
    // had.
    if (at >= d.size() || !std::isdigit(d[at]))
        return false;
    value = 0;
    // The cap stops int overflow: a digit is added only while value is below 100000, so the
    // largest result is 999999. Any further digits stay unread.
    while (at < d.size() && std::isdigit(d[at]) && value < 100000)
        value = value * 10 + (d[at++] - '0');
    return true;
}

// Prints its own message on each failure, so build only has to stop. The caller's shape is left
// untouched until the header, picture size and depth have all passed.
bool picturetoshape(const std::string& path, int bpp, Bytes& shape)
{
    Bytes d;
    if (!readwhole(path, d) || d.size() < 2 || d[0] != 'P' || (d[1] != '5' && d[1] != '6')) {
        std::fprintf(stderr, "shapetool: %s: not a binary PPM or PGM\n", path.c_str());
        return false;
    }
    const bool grey = d[1] == '5';
    size_t at = 2;
    int width, height, maxval;
    if (!pnmnumber(d, at, width) || !pnmnumber(d, at, height) || !pnmnumber(d, at, maxval) || maxval != 255 ||
        width < 1 || width > SHAPE_MAXWIDTH || height < 1 || height > SHAPE_MAXHEIGHT) {
        std::fprintf(stderr, "shapetool: %s: unsupported picture header\n", path.c_str());
        return false;
    }
    // Exactly one separator byte follows the maximum value. Skipping blanks in general here would
    // eat pixels, since a pixel byte can equal a space or newline.
    at++;
    const size_t channels = grey ? 1 : 3;
    if (d.size() < at + channels * size_t(width) * size_t(height)) {
        std::fprintf(stderr, "shapetool: %s: picture cut short\n", path.c_str());
        return false;
    }
    // Grey levels are kept as palette indices, so a depth given for a PGM is overridden.
    if (grey)
        bpp = 8;
    const uint8_t code = bpp == 8 ? SHAPE_8BIT : bpp == 15 ? SHAPE_15BIT : bpp == 16 ? SHAPE_16BIT
                       : bpp == 24 ? SHAPE_24BIT : bpp == 32 ? SHAPE_32BIT : 0;
    if (!code) {
        std::fprintf(stderr, "shapetool: %s: depth %d not 15, 16, 24 or 32\n", path.c_str(), bpp);
        return false;
    }
    shape = buildshapebytes(code, width, height, {});
    // The row stride comes from the header just built, not from width times depth, so the rows
    // land where readers of the shape expect them.
    const int rowbytes = shaperowbytes(reinterpret_cast<const ShapeHeader*>(shape.data()));
    const uint8_t* in = d.data() + at;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++, in += channels) {
            uint8_t* out = shape.data() + 16 + size_t(y) * size_t(rowbytes);
            // The index channels > 1 is 1 for colour and 0 for grey, so a grey picture repeats its
            // single byte and never reads past its last pixel. Alpha is full, which makes 32-bit
            // shapes opaque.
            const uint32_t argb = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[channels > 1]) << 8 |
                                  in[channels > 1 ? 2 : 0];
            switch (bpp) {
            case 8: out[x] = in[0]; break;
            // The five-bit colours fill bits 0 to 14; bit 15 is set on every pixel.
            case 15: storepix16(out + 2 * x, 0x8000 | rgb555of(argb)); break;
            case 16: storepix16(out + 2 * x, rgb565of(argb)); break;
            case 24: storepix24(out + 3 * x, argb); break;
            default: storepix32(out + 4 * x, argb);
            }
        }
    return true;
}

// Here argv[0] is the bank and the pictures start at 1. The output is opened only after every
// picture is converted and the bank is built, so a bad argument or picture leaves an existing bank
// as it was.
int build(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    std::vector<ShapeBankEntry> entries;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // The position of the first '=' is also the name's length, so names have at most four
        // characters: "ball=a.ppm" gives 4 and passes, "balls=a.ppm" gives 5 and is refused.
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq > 4)
            return usage();
        std::string path = arg.substr(eq + 1);
        int bpp = 24;
        // The last colon splits off the depth: "a.ppm:16" becomes "a.ppm" and 16. Text that is no
        // number becomes 0, which picturetoshape refuses for a colour picture.
        const size_t colon = path.rfind(':');
        if (colon != std::string::npos) {
            bpp = std::atoi(path.c_str() + colon + 1);
            path.resize(colon);
        }
        ShapeBankEntry e{arg.substr(0, eq), {}};
        if (!picturetoshape(path, bpp, e.shape))
            return 1;
        entries.push_back(std::move(e));
    }
    Bytes image;
    if (!buildshapebank(entries, image)) {
        std::fputs("shapetool: the shapes do not fit a bank\n", stderr);
        return 1;
    }
    std::ofstream out(argv[0], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return out ? 0 : 1;
}

int dump(const char* path)
{
    Bytes bank;
    if (!readwhole(path, bank)) {
        std::fprintf(stderr, "shapetool: cannot read %s\n", path);
        return 1;
    }
    // This must come before the accessors below, as dump follows the bank's counts and offsets
    // without testing them itself.
    if (!checkshapebank(bank.data(), uint32_t(bank.size()))) {
        std::fprintf(stderr, "shapetool: %s: not a sound shape bank\n", path);
        return 1;
    }
    std::printf("%.4s, %u entries, %zu bytes\n", reinterpret_cast<const char*>(bank.data()),
                getshapecount(bank.data()), bank.size());
    for (uint32_t n = 0; n < getshapecount(bank.data()); n++) {
        uint32_t name;
        getshapename(bank.data(), n, &name);
        // The name is four raw bytes with no terminator of its own; the fifth byte, left at zero,
        // ends the string.
        char text[5] = {};
        std::memcpy(text, &name, 4);
        // Zero bytes stay, so shorter names end early. Bytes outside printable ASCII become '?',
        // including those from 128 up whether char is signed or not.
        for (char& c : text)
            if (c && (c < 32 || c > 126))
                c = '?';
        const ShapeHeader* s = getshapeentry(bank.data(), n);
        std::printf("%4u %-4s type %02x %dx%d hot %d,%d pos %d,%d offset %u", n, text, s->code, shapewidth(s),
                    shapeheight(s), shapehotx(s), shapehoty(s), shapeposx(s), shapeposy(s),
                    uint32_t(reinterpret_cast<const uint8_t*>(s) - bank.data()));
        // The attachments after the entry itself.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
        // Each offset counts from the block that holds it, not from the bank's start, so b moves
        // along the chain; an offset of zero ends it.
        for (int32_t next = shapenextoffset(s); next; next = shapenextoffset(reinterpret_cast<const ShapeHeader*>(b))) {
            b += next;
            const auto* block = reinterpret_cast<const ShapeHeader*>(b);
            if (isclutcode(block->code))
                std::printf(" clut %02x x %d", block->code, shapewidth(block));
            else if (block->code == BLOCK_COMMENT)
                std::printf(" comment \"%s\"", reinterpret_cast<const char*>(b + 8));
            else
                std::printf(" block %02x", block->code);
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "build") == 0)
        return build(argc - 2, argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0)
        return dump(argv[2]);
    return usage();
}
