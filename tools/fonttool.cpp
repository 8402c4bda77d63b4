// fonttool: writes and lists fonts (".ffn").
//
//   fonttool default FONT        the built-in 8 x 8 font
//   fonttool build DESC FONT     a font from a text description:
//                                  bits 1|4
//                                  kind 0|2
//                                  origin X Y
//                                  metrics ASCENT DESCENT
//                                  glyph CODE ADVANCE XOFF YOFF
//                                  ...rows: '.' empty, '#' set, or 0-F levels
//                                (a glyph's rows end at the next keyword or
//                                the end; CODE may be 'c' or a number)
//   fonttool dump FONT           the header and every glyph
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/gfx/fontwrite.h"
#include "lib/gfx/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

int usage()
{
    std::fputs("usage: fonttool default FONT | build DESC FONT | dump FONT\n", stderr);
    return 2;
}

// A file that cannot be opened leaves the stream failed; the write then does nothing, and the
// final test reports both failures alike.
bool save(const char* name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A quoted character gives its byte value and anything else goes to strtol in base 0, so 'A', 65
// and 0x41 all give 65. The caller splits lines at blanks, so the space character has to be
// written as 32.
int parsecode(const std::string& s)
{
    if (s.size() == 3 && s[0] == '\'' && s[2] == '\'')
        return static_cast<unsigned char>(s[1]);
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 0));
}

// The first word of a line decides what the line is. Keywords are tried first; another word is a
// row of pixels for the glyph opened last. Values are not judged here: main takes an empty result
// from buildfontbytes as the refusal.
bool describe(const char* name, FontSpec& layout)
{
    std::ifstream in(name);
    if (!in)
        return false;
    std::string line;
    FontGlyphSpec* g = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        // A blank line is skipped and does not end a glyph's rows.
        if (!(words >> key))
            continue;
        if (key == "bits") {
            words >> layout.bits;
        } else if (key == "kind") {
            words >> layout.kind;
        } else if (key == "origin") {
            words >> layout.originx >> layout.originy;
        } else if (key == "metrics") {
            words >> layout.ascent >> layout.descent;
        } else if (key == "glyph") {
            std::string code;
            FontGlyphSpec n{};
            words >> code >> n.advance >> n.xoff >> n.yoff;
            n.code = static_cast<uint16_t>(parsecode(code));
            layout.glyphs.push_back(n);
            // push_back may move the vector's storage, so the pointer is taken afresh after each
            // new glyph.
            g = &layout.glyphs.back();
        } else if (g) {
            // The first row sets the glyph's width and later rows must match it: after "..##"
            // (width 4) a row of five characters fails the description.
            if (g->height && static_cast<int>(key.size()) != g->width)
                return false;
            g->width = static_cast<int>(key.size());
            g->height++;
            // One level per pixel, row after row: ".#A" appends 0, 1 and 10.
            for (char c : key)
                g->levels.push_back(static_cast<uint8_t>(
                    c == '.' ? 0 : c == '#' ? 1 : std::strtol(std::string(1, c).c_str(), nullptr, 16)));
        } else {
            return false;
        }
    }
    return true;
}

int dump(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reads below follow a count and an offset taken from the file with no bounds test of
    // their own, so checkfont has to pass first.
    if (!checkfont(b.data(), static_cast<uint32_t>(b.size()))) {
        std::fprintf(stderr, "fonttool: %s is not a sound font\n", name);
        return 1;
    }
    const uint32_t count = readle16(&b[FONTHDR_GLYPHS]);
    // The int8_t casts bring back the sign of a byte: 0xFE prints as -2.
    std::printf("version %u, %u glyphs, kind %u, origin %d,%d, ascent %d, descent %d, highest %u\n",
                b[FONTHDR_VERSION], count, readle16(&b[FONTHDR_KIND]) & 3, int8_t(b[FONTHDR_ORIGINX]),
                int8_t(b[FONTHDR_ORIGINY]), int8_t(b[FONTHDR_ASCENT]), int8_t(b[FONTHDR_DESCENT]),
                readle16(&b[FONTHDR_HIGHEST]));
    // The table's offset counts from the start of the file; t then moves on one glyph record for
    // each i.
    const uint8_t* t = &b[readle32(&b[FONTHDR_TABLE])];
    for (uint32_t i = 0; i < count; i++, t += FONT_GLYPHBYTES)
        std::printf("  0x%04x %ux%u at %u,%u advance %d offset %d,%d\n", readle16(t + GLYPH_CODE), t[GLYPH_WIDTH],
                    t[GLYPH_HEIGHT], readle16(t + GLYPH_X), readle16(t + GLYPH_Y), int8_t(t[GLYPH_ADVANCE]),
                    int8_t(t[GLYPH_XOFF]), int8_t(t[GLYPH_YOFF]));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string verb = argv[1];
    if (verb == "default" && argc == 3) {
        const uint8_t* f = static_cast<const uint8_t*>(getdefaultfont());
        const Bytes bytes(f, f + getdefaultfontsize());
        return save(argv[2], bytes) ? 0 : 1;
    }
    if (verb == "build" && argc == 4) {
        FontSpec layout;
        if (!describe(argv[2], layout)) {
            std::fprintf(stderr, "fonttool: cannot read %s\n", argv[2]);
            return 1;
        }
        // The bytes are made in full before save opens FONT, so a refused description leaves an
        // existing file as it was.
        const Bytes bytes = buildfontbytes(layout);
        if (bytes.empty()) {
            std::fputs("fonttool: the description does not make a font\n", stderr);
            return 1;
        }
        return save(argv[3], bytes) ? 0 : 1;
    }
    if (verb == "dump" && argc == 3)
        return dump(argv[2]);
    return usage();
}
