// fegen dump: every kind of the front end's files in plain lines, checked
// before anything is printed, so that a damaged file is refused whole.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "fe/engine/layouts.h"
#include "fe/viewer/viewerfiles.h"
#include "fekit.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/io/bigfile.h"
#include "lib/io/pack.h"
#include "toolfiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// For a "[NAME]" line section is true, key holds NAME and value stays empty. For "KEY=value"
// section is false and both strings are filled.
struct Statement {
    std::string key, value;
    bool section;
};

// Both are compared with >=, so a key holds at most 31 characters and a value at most 2999.
constexpr size_t KEY_LIMIT = 32, VALUE_LIMIT = 3000;

// The statements of a layout text, read as the front end reads them; a
// statement the front end would refuse (empty or over-long key or value)
// refuses the text.
std::optional<std::vector<Statement>> laystatements(const Bytes& text, std::string& why)
{
    std::vector<Statement> out;
    // The position is shared with skipline, so the loops below and the lambda walk the text
    // together. A single pass gathers all the statements.
    size_t at = 0;
    const size_t n = text.size();
    // Our layouts end their last line; a text cut short inside a statement
    // would still load, its last value quietly shortened.
    if (n == 0 || text[n - 1] != 10 || (n >= 2 && text[n - 2] != 13)) {
        why = "the text does not end with a line end";
        return std::nullopt;
    }
    // Moves past the next carriage return, or to the end of the text when none is left. The line
    // feed that follows is dropped later as a blank.
    auto skipline = [&] {
        while (at < n && text[at] != 13)
            at++;
        if (at < n)
            at++;
    };
    // Each round gathers one statement. The flag any turns true at its first real character, which
    // tells a statement in progress from blank lines and comments.
    for (;;) {
        Statement st{{}, {}, false};
        bool any = false, invalue = false, first = true;
        while (at < n) {
            const uint8_t c = text[at++];
            if (c == 13) {
                // A carriage return ends a statement only once one has begun, so empty lines are
                // passed over.
                if (any)
                    break;
                continue;
            }
            // Blanks are dropped wherever they stand, inside values too: "NAME = MY BOX" gives the
            // key NAME and the value MYBOX.
            if (c == 10 || c == ' ' || c == '\t')
                continue;
            // Skipping the comment also takes the line's carriage return, so a statement before it
            // has to end here or the next line would run into it. "WIDTH=20 ;note" gives WIDTH and
            // 20.
            if (c == ';') {
                at--;
                skipline();
                if (any)
                    break;
                continue;
            }
            if (first && c == '[') {
                st.section = true;
                first = false;
                any = true;
                continue;
            }
            first = false;
            any = true;
            // The closing bracket ends the section's statement, and whatever follows it on the
            // line is dropped.
            if (st.section && c == ']') {
                skipline();
                break;
            }
            // A plus sign carries the statement over to the next line. The sign itself is kept and
            // the rest of its line skipped, so "A=12+" followed by "34" gives the value "12+34".
            if (c == '+') {
                (invalue ? st.value : st.key) += char(c);
                skipline();
                continue;
            }
            // Only the first equals sign divides key from value; later ones belong to the value.
            // In a section name it is an ordinary character.
            if (!st.section && !invalue && c == '=') {
                invalue = true;
                continue;
            }
            if (invalue)
                st.value += char(c);
            else
                st.key += char(std::toupper(c));
        }
        // Nothing was gathered, which happens only at the end of the text, so the list is
        // complete.
        if (!any)
            return out;
        // A section needs only its name, while a plain statement needs both key and value. The
        // number reported counts from one and includes sections.
        if (st.key.empty() || (!st.section && st.value.empty()) || st.key.size() >= KEY_LIMIT ||
            st.value.size() >= VALUE_LIMIT) {
            why = "statement " + std::to_string(out.size() + 1) + " is empty or too long";
            return std::nullopt;
        }
        out.push_back(st);
    }
}

// True when statement i exists, is no section and has this key. Otherwise it fills why, which the
// callers use to tell this failure from their own checks, where why is still empty.
bool expectkey(const std::vector<Statement>& s, size_t i, const char* key, std::string& why)
{
    if (i < s.size() && !s[i].section && s[i].key == key)
        return true;
    why = std::string("statement ") + std::to_string(i + 1) + " is not " + key;
    return false;
}

// The list is a [SCREENS] section with NUMSCREENS, then three statements a screen: a section, NAME
// and ISPOPUP. Lines are added to text as the screens pass, and dumpfile clears them if a later
// one fails.
bool dumplist(const std::vector<Statement>& s, std::string& text, std::string& why)
{
    if (s.empty() || !s[0].section || s[0].key != "SCREENS" || !expectkey(s, 1, "NUMSCREENS", why)) {
        why = why.empty() ? "no [SCREENS]" : why;
        return false;
    }
    const int count = parsedecimal(s[1].value.c_str());
    // The count has to match exactly: two screens need 2 + 2 * 3 = 8 statements. Negative counts
    // are turned away before the conversion to size_t, and the loop can then index without going
    // past the end.
    if (count < 0 || s.size() != size_t(2 + count * 3)) {
        why = "NUMSCREENS says " + std::to_string(count) + ", the list holds otherwise";
        return false;
    }
    for (int i = 0; i < count; i++) {
        const size_t at = size_t(2 + i * 3);
        if (!s[at].section || !expectkey(s, at + 1, "NAME", why) || !expectkey(s, at + 2, "ISPOPUP", why) ||
            s[at + 1].value.size() > 8) {
            why = why.empty() ? "screen " + std::to_string(i) + " is malformed" : why;
            return false;
        }
        text += s[at + 1].value + " mode " + std::to_string(parsedecimal(s[at + 2].value.c_str())) + "\n";
    }
    return true;
}

// Walks [SCREEN], NUMOBJECTS and then one section an object, each beginning with OBJECTTYPE. The
// lines are gathered apart and reach text only when the whole layout has passed.
bool dumplayout(const std::vector<Statement>& s, std::string& text, std::string& why)
{
    if (s.empty() || !s[0].section || s[0].key != "SCREEN" || !expectkey(s, 1, "NUMOBJECTS", why) || s.size() < 3 ||
        !s[2].section) {
        why = why.empty() ? "no [SCREEN], NUMOBJECTS and section" : why;
        return false;
    }
    const int count = parsedecimal(s[1].value.c_str());
    // Index 2 is the first object's section, so its OBJECTTYPE is expected at 3. At the top of
    // each round the position stands just past a section.
    size_t at = 3;
    // vpath is declared outside the loop because a VPATH set in one object still applies to those
    // after it.
    std::string lines, vpath;
    for (int i = 0; i < count; i++) {
        if (!expectkey(s, at, "OBJECTTYPE", why))
            return false;
        const int type = parsedecimal(s[at].value.c_str());
        if (type < 0 || type >= FETYPE_IDS) {
            why = "object " + std::to_string(i) + " has type " + std::to_string(type);
            return false;
        }
        // These values are printed for an object that does not set its own position or size.
        int x = -1000, y = -1000, w = 1000, h = 1000;
        std::string name = "-", picture, fill;
        bool solid = false;
        // Steps over OBJECTTYPE, then reads until the next section or the end of the list. The
        // order of the keys matters for VPATH, which has to come before the file name it is joined
        // to.
        for (at++; at < s.size() && !s[at].section; at++) {
            const std::string& k = s[at].key;
            const int v = parsedecimal(s[at].value.c_str());
            // What a box or an animation shows: its solid fill, or the
            // picture file its first sequence or FNAME names (VPATH holds
            // from where it is set on, as the loader keeps it).
            if (k == "VPATH")
                vpath = s[at].value;
            else if (k == "SOLID")
                solid = true;
            else if (k == "FILLCOLOUR" && s[at].value.size() > 1 && (s[at].value[0] == 'H' || s[at].value[0] == 'h'))
                fill = s[at].value.substr(1);
            else if (k == "FNAME" && s[at].value != "RECT" && type == 2)
                picture = vpath + s[at].value;
            else if (k == "SEQUENCES" && type == 3 && picture.empty()) {
                // The file is the second field: in "a,pic,b" the commas are at 1 and 5, so 3
                // characters from index 2 give "pic". With one comma the rest of the value is
                // taken. Without a comma the whole value comes back, and the test below rejects
                // it.
                const size_t comma = s[at].value.find(',');
                const std::string file = s[at].value.substr(comma + 1, s[at].value.find(',', comma + 1) - comma - 1);
                if (comma != std::string::npos && !file.empty())
                    picture = vpath + file;
            }
            if (k == "XPOSITION")
                x = v;
            else if (k == "YPOSITION")
                y = v;
            else if (k == "WIDTH" || k == "BOXWIDTH")
                w = v;
            else if (k == "HEIGHT" || k == "BOXHEIGHT")
                h = v;
            else if (k == "OBJECTNAME")
                name = s[at].value.substr(0, 4);
        }
        lines += std::to_string(type) + " " + name + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                 std::to_string(w) + " " + std::to_string(h);
        // A picture takes precedence over a fill, and a fill colour is shown only when SOLID was
        // given as well.
        if (type == 2 && solid && !fill.empty() && picture.empty())
            lines += " fill " + fill;
        if (!picture.empty())
            lines += " picture " + picture;
        lines += "\n";
        // Between objects the position stands on the next object's section, which is stepped over.
        // After the last one it stays, so that the check below the loop can see leftovers.
        if (i + 1 < count) {
            if (at >= s.size()) {
                why = "the text ends after " + std::to_string(i + 1) + " of " + std::to_string(count) + " objects";
                return false;
            }
            at++;
        }
    }
    if (count > 0 && at < s.size()) {
        why = "more objects than NUMOBJECTS says";
        return false;
    }
    text += lines;
    return true;
}

// Lists each entry's name and size in directory order, after checking that its data lies within
// the archive.
bool dumpbig(const Bytes& b, std::string& text, std::string& why)
{
    if (!bigimagefits(b.data(), b.size())) {
        why = "not an archive, or its directory passes its end";
        return false;
    }
    const uint32_t count = countbigentries(b.data(), uint32_t(b.size()));
    std::string lines;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t offset = 0, size = 0;
        // A null name with an index asks for the entry by its place instead of by its name.
        const char* name = findbigentry(b.data(), uint32_t(b.size()), nullptr, int(i), &offset, &size);
        // The sum is taken in 64 bits: in 32 bits an offset of 0xFFFFFFF0 and a size of 0x20 would
        // wrap to 0x10 and seem to fit.
        if (!name || uint64_t(offset) + size > b.size()) {
            why = "entry " + std::to_string(i) + " lies outside the archive";
            return false;
        }
        lines += std::string(name) + " " + std::to_string(size) + "\n";
    }
    text += lines;
    return true;
}

bool dumpbank(Bytes& b, std::string& text, std::string& why)
{
    if (b.size() < 16 || !checkshapebank(b.data(), uint32_t(b.size()))) {
        why = "not a whole shape bank";
        return false;
    }
    const uint32_t count = getshapecount(b.data());
    for (uint32_t i = 0; i < count; i++) {
        uint32_t id = 0;
        getshapename(b.data(), i, &id);
        const ShapeHeader* s = getshapeentry(b.data(), i);
        // The fifth byte stays zero and ends the string when all four name bytes are used. Zero
        // bytes inside shorter names are kept below, while other unprintable ones become question
        // marks.
        char name[5] = {};
        std::memcpy(name, &id, 4);   // the name's bytes as the bank stores them
        for (char& c : name)
            if (c && (c < 32 || c > 126))
                c = '?';
        char line[96];
        std::snprintf(line, sizeof line, "%s %dx%d type 0x%02x\n", name, shapewidth(s), shapeheight(s),
                      shapetypeof(s));
        text += line;
    }
    return true;
}

bool dumpfont(const Bytes& b, std::string& text, std::string& why)
{
    // The raw reads below rely on this check for the header and the glyph table.
    if (!checkfont(b.data(), uint32_t(b.size()))) {
        why = "not a whole font";
        return false;
    }
    const int glyphs = readle16(&b[FONTHDR_GLYPHS]);
    char line[128];
    // Ascent, descent and origin are signed bytes: 0xFE is printed as -2, not 254. The same holds
    // for a glyph's advance and offsets, but not for its width and height.
    std::snprintf(line, sizeof line, "glyphs %d ascent %d descent %d origin %d %d\n", glyphs,
                  int8_t(b[FONTHDR_ASCENT]), int8_t(b[FONTHDR_DESCENT]), int8_t(b[FONTHDR_ORIGINX]),
                  int8_t(b[FONTHDR_ORIGINY]));
    text += line;
    const uint8_t* table = b.data() + readle32(&b[FONTHDR_TABLE]);
    for (int i = 0; i < glyphs; i++) {
        const uint8_t* g = table + i * FONT_GLYPHBYTES;
        std::snprintf(line, sizeof line, "0x%02x %dx%d advance %d offset %d %d\n", readle16(g + GLYPH_CODE),
                      g[GLYPH_WIDTH], g[GLYPH_HEIGHT], int8_t(g[GLYPH_ADVANCE]), int8_t(g[GLYPH_XOFF]),
                      int8_t(g[GLYPH_YOFF]));
        text += line;
    }
    return true;
}

bool dumpmodel(const Bytes& b, std::string& text, std::string& why)
{
    // The binding keeps the bytes it is given and frees them with the model
    // (a refused file stays the caller's).
    auto* copy = b.empty() ? nullptr : static_cast<uint8_t*>(reservememadr("mdl", int32_t(b.size()), 0));
    if (copy)
        std::memcpy(copy, b.data(), b.size());
    // Null stands for an empty file, a failed reservation or a refused model alike, and the three
    // share one message.
    ViewerModel* m = copy ? bindviewermodel(copy, uint32_t(b.size())) : nullptr;
    if (!m) {
        freememadr(copy);
        why = "not a whole model";
        return false;
    }
    text += "materials " + std::to_string(m->materialcount) + " nodes " + std::to_string(m->nodecount) + "\n";
    for (uint32_t i = 0; i < m->nodecount; i++) {
        const ViewerNode& n = m->nodes[i];
        text += "node " + std::to_string(i) + " kind " + std::to_string(n.kind) + " polygons " +
                std::to_string(n.polycount) + " vertices " + std::to_string(n.vertexcount) + "\n";
    }
    // Releases the copied bytes too, so copy must not be freed separately on this path.
    freeviewermodel(m);
    return true;
}

// Decodes all the frames in order and throws the pixels of none away unread by the decoder's
// check: only success or failure counts, and the output is just the two counts.
bool dumpsequence(const Bytes& b, std::string& text, std::string& why)
{
    const uint32_t nodes = checkviewersequence(b.data(), uint32_t(b.size()), 0);
    if (!nodes) {
        why = "not a sequence";
        return false;
    }
    const SqfInfo info = readsequenceinfo(b.data());
    FrameDecoder decoder{};
    initframedecoder(&decoder, b.data() + SQF_HEADER, uint32_t(b.size() - SQF_HEADER), info.frames, info.nodes * SQF_NODEBYTES);
    // Holds one decoded frame, of the same size as the decoder was given. Each frame overwrites
    // the one before.
    std::vector<uint8_t> frame(size_t(info.nodes) * SQF_NODEBYTES);
    for (uint32_t f = 0; f < info.frames; f++)
        if (decodeframe(&decoder, f, frame.data())) {
            why = "frame " + std::to_string(f) + " does not decode";
            return false;
        }
    text += "nodes " + std::to_string(info.nodes) + " frames " + std::to_string(info.frames) + "\n";
    return true;
}

// Gives "lay" for "MAIN.LAY" and an empty string for a path without a dot. The cast keeps bytes
// above 127 from reaching tolower as negative numbers.
std::string lowerextension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    std::string e = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : e)
        c = char(std::tolower(uint8_t(c)));
    return e;
}

}  // namespace

// Reads the file, unpacks it if needed and picks the dumper by the extension alone. On failure the
// reason goes to stderr and the result is false.
bool dumpfile(const std::string& path, std::string& text)
{
    Bytes b;
    if (!readfile(path.c_str(), &b)) {
        std::fprintf(stderr, "fegen: cannot read %s\n", path.c_str());
        return false;
    }
    const std::string e = lowerextension(path);
    std::string why;
    bool ok = false;
    // A packed file (the game's packed loader takes either) is dumped unpacked.
    constexpr uint32_t UNPACKED_LIMIT = 64u << 20;
    if (PackHeader h{}; readpackheader(b.data(), b.size(), &h)) {
        // The size comes from the file's header, so it is capped at 64 MiB before memory is taken.
        // A larger claim is then refused without unpacking, and so is data that yields another
        // length than promised.
        Bytes unpacked(std::min(h.size, UNPACKED_LIMIT));
        if (h.size > UNPACKED_LIMIT || unpackbounded(b.data(), b.size(), unpacked.data(), unpacked.size(), 0) != h.size) {
            std::fprintf(stderr, "fegen: %s refused: its packed data does not unpack\n", path.c_str());
            return false;
        }
        text += "packed " + std::to_string(b.size()) + " unpacked " + std::to_string(h.size) + "\n";
        b = std::move(unpacked);
    }
    if (e == "lst" || e == "lay") {
        const auto s = laystatements(b, why);
        ok = s && (e == "lst" ? dumplist(*s, text, why) : dumplayout(*s, text, why));
    } else if (e == "big") {
        ok = dumpbig(b, text, why);
    } else if (e == "fsh" || e == "pak") {
        ok = dumpbank(b, text, why);
    } else if (e == "ffn") {
        ok = dumpfont(b, text, why);
    } else if (e == "mdl") {
        ok = dumpmodel(b, text, why);
    } else if (e == "sqf") {
        ok = dumpsequence(b, text, why);
    } else {
        why = "no kind of the front end's files ends in \"." + e + "\"";
    }
    // Clearing drops the lines a dumper had already added and the "packed" line as well.
    if (!ok) {
        std::fprintf(stderr, "fegen: %s refused: %s\n", path.c_str(), why.c_str());
        text.clear();
    }
    return ok;
}

// Writes one picture of a shape bank as a binary PPM. Unlike dumpfile it does not unpack, so the
// bank has to be stored plain.
bool writepictureppm(const std::string& path, int index, const std::string& out)
{
    Bytes b;
    if (!readfile(path.c_str(), &b) || b.size() < 16 || !checkshapebank(b.data(), uint32_t(b.size())) || index < 0 ||
        uint32_t(index) >= getshapecount(b.data())) {
        std::fprintf(stderr, "fegen: %s has no picture %d\n", path.c_str(), index);
        return false;
    }
    const ShapeHeader* s = getshapeentry(b.data(), uint32_t(index));
    const int w = shapewidth(s), h = shapeheight(s), bits = shapetypebits(shapetypeof(s));
    if (w <= 0 || h <= 0 || (bits != 8 && bits != 32)) {
        std::fprintf(stderr, "fegen: %s picture %d is not an 8-bit or 32-bit image\n", path.c_str(), index);
        return false;
    }
    // Passed to getclutptr as room for 256 colours, and kept in this scope for as long as clut is
    // used.
    uint32_t buffer[256];
    const uint32_t* clut = bits == 8 ? getclutptr(s, buffer) : nullptr;
    const uint8_t* pixels = shapepixels(s);
    const int row = shaperowbytes(s);
    std::string image = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Rows are stepped by their stored length, which need not equal the width times the
            // pixel size.
            const uint8_t* p = pixels + size_t(y) * size_t(row);
            const uint32_t argb = bits == 8 ? (clut ? clut[p[x]] : 0) : readle32(p + 4 * x);
            // Seen through (alpha below a half): marked in the one colour no
            // picture of ours uses, so a comparison can pass over it.
            const bool through = (argb >> 24) < 0x80;
            // PPM wants red, green, blue and has no alpha. 0x80FF2010 is written as FF 20 10,
            // while 0x7FFF2010 falls below half and becomes FF 00 FF, as does an 8-bit pixel
            // without a colour table.
            image += char(through ? 0xFF : (argb >> 16) & 0xFF);
            image += char(through ? 0x00 : (argb >> 8) & 0xFF);
            image += char(through ? 0xFF : argb & 0xFF);
        }
    if (!writefile(out.c_str(), std::vector<uint8_t>(image.begin(), image.end()))) {
        std::fprintf(stderr, "fegen: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}
