/*
 * Typesets tagged text into a packed block of lines and runs, loads files holding many such texts,
 * and draws a block in a scrolling box. A builder goes through beginfmttext, some addfmttext calls
 * and endfmttext, in that order, and keeps its state between calls, so a word or tag may be split
 * across them. Words and spaces pass through place, which measures, wraps and writes; x positions
 * and drops are patched in when a group or line ends. loadmultitext runs a builder for each
 * section, and the box draws a finished block that it points at without copying.
 */
#include "fe/engine/fmttext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "fe/engine/fefatal.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"
#include "lib/io/files.h"

namespace {

// One past the last real font and colour. endline puts them back, so the first piece on a line
// differs from the run in force and sets its own.
constexpr int NOFONT = FEFONT_COUNT, NOCOLOUR = FECOLOUR_COUNT;
// TAB_NONE means text outside any column, aligned by the margins. TAB_PAST is set after the last
// stop has been used, and place drops text while it holds.
constexpr int TAB_NONE = 0, TAB_PLAIN = 1, TAB_LEFT = 2, TAB_RIGHT = 3, TAB_CENTRE = 4, TAB_PAST = 5;
constexpr int ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTRE = 2;
// The last three states lie inside a tag; meanwhile statebefore keeps the state the text was in,
// and closetag returns to it.
enum : int32_t { ST_START = 0, ST_WORD = 1, ST_BLANKS = 2, ST_TAGNAME = 3, ST_BETWEEN = 4, ST_ARGUMENT = 5 };
enum : int32_t {
    TAG_WRAP, TAG_NOWRAP, TAG_LMARGIN, TAG_RMARGIN, TAG_MARGINS, TAG_TABS, TAG_LEFT, TAG_RIGHT, TAG_CENTRE,
    TAG_N, TAG_T, TAG_FONT, TAG_COLOUR, TAG_LB, TAG_SP, TAG_NONE,
};

struct TagName {
    const char* name;
    int32_t code;
};
// Sorted by name, for the binary search.
const TagName tagnames[18] = {
    {"", TAG_NONE},         {"CENTER", TAG_CENTRE}, {"CENTRE", TAG_CENTRE}, {"COLOR", TAG_COLOUR},
    {"COLOUR", TAG_COLOUR}, {"FONT", TAG_FONT},     {"LB", TAG_LB},         {"LEFT", TAG_LEFT},
    {"LMARGIN", TAG_LMARGIN}, {"MARGINS", TAG_MARGINS}, {"N", TAG_N},       {"NOWRAP", TAG_NOWRAP},
    {"RIGHT", TAG_RIGHT},   {"RMARGIN", TAG_RMARGIN}, {"SP", TAG_SP},       {"T", TAG_T},
    {"TABS", TAG_TABS},     {"WRAP", TAG_WRAP},
};

bool isblank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Compares by subtraction, so an offset that has run far past the buffer cannot wrap round and
// pass.
bool fits(const FmtTextBuilder* b, uint32_t at, uint32_t bytes)
{
    return at <= b->size && bytes <= b->size - at;
}

// Also leaves this font selected, since the measuring works on the current font.
int32_t width(const FmtTextBuilder* b, const char* text, int n)
{
    setfefont(b->font);
    return textnpixels(text, n);
}

int32_t scale(const FmtTextBuilder* b, int32_t v)
{
    v = std::clamp(v, 0, 1000);
    // Positions are given in thousandths of the wrap width and rounded to the nearest pixel: 333
    // at a width of 300 is 100400 / 1000, so 100. The 64-bit product keeps wide boxes from
    // overflowing.
    return int32_t((int64_t(v) * b->wrapwidth + 500) / 1000);
}

// Leaves room for the line header and the first run header and remembers where they are; their
// contents are known only when the run and the line end.
void reserveline(FmtTextBuilder* b)
{
    b->lineheader = b->offset;
    b->offset += FMT_LINEHEADER;
    b->runheader = b->offset;
    b->offset += FMT_RUNHEADER;
    b->groupfirst = b->runheader;
    b->runlength = 0;
}

void takefontmetrics(FmtTextBuilder* b, int font)
{
    const int ascent = getfontascent(font), descent = getfontheight(font) - ascent;
    // Ascent and descent grow separately, so mixed fonts share a baseline. A line with ascent 10
    // and height 13 that takes a font of ascent 8 and descent 5 becomes 15 high.
    const int linedescent = std::max(b->lineheight - b->lineascent, descent);
    b->lineascent = std::max(b->lineascent, ascent);
    b->lineheight = b->lineascent + linedescent;
}

void closerun(FmtTextBuilder* b)
{
    // An empty run is not closed; its reserved header is used again by the next text.
    if (b->runlength == 0)
        return;
    if (fits(b, b->runheader, FMT_RUNHEADER)) {
        uint8_t* h = b->buffer + b->runheader;
        // The x written here counts from the start of the group, because the group's final place
        // is unknown until its full width is; aligngroup adds the shift.
        writele16(h, uint32_t(b->groupwidth));
        h[2] = 0;
        h[3] = uint8_t(b->runfont);
        h[4] = uint8_t(b->runcolour);
        h[5] = uint8_t(b->runlength);
    }
    b->groupwidth += b->pendingwidth;
    b->pendingwidth = 0;
    b->runcount++;
    b->runlength = 0;
    // No header is reserved after the last allowed run. walkruns and endline test the same
    // condition to know whether an empty one lies at the end.
    if (b->runcount < FMT_MAXRUNS) {
        b->runheader = b->offset;
        b->offset += FMT_RUNHEADER;
    }
}

// The runs from `from` up to the reserved header (or the write offset).
template <class Visit>
void walkruns(FmtTextBuilder* b, uint32_t from, Visit visit)
{
    const uint32_t end = b->runcount < FMT_MAXRUNS ? b->runheader : b->offset;
    for (uint32_t at = from; at < end;) {
        if (!fits(b, at, FMT_RUNHEADER))
            return;
        uint8_t* h = b->buffer + at;
        visit(h);
        at += FMT_RUNHEADER + h[5];
    }
}

// Moves the runs of the finished group to their place. With the anchor at 200 and a width of 60,
// right alignment shifts by 140, so a run at 10 lands at 150. Centred on an anchor of 100, a width
// of 61 shifts by 69.
void aligngroup(FmtTextBuilder* b)
{
    closerun(b);
    int32_t shift = b->anchor;
    const int kind = b->tabkind;
    const bool right = kind == TAB_RIGHT || (kind == TAB_NONE && b->align == ALIGN_RIGHT);
    const bool centre = kind == TAB_CENTRE || (kind == TAB_NONE && b->align == ALIGN_CENTRE);
    if (right)
        shift = b->anchor - b->groupwidth;
    else if (centre)
        shift = b->anchor - (b->groupwidth + 1) / 2;
    walkruns(b, b->groupfirst, [&](uint8_t* h) { writele16(h, uint32_t(int32_t(readle16(h)) + shift)); });
    b->groupwidth = b->pendingwidth = 0;
    b->breakwidth = b->breaklength = 0;
    b->placed = false;
    // The next group begins at the header just reserved, so runs already aligned are not shifted
    // again.
    b->groupfirst = b->runheader;
}

int32_t alignanchor(const FmtTextBuilder* b)
{
    if (b->align == ALIGN_RIGHT)
        return b->rightmargin;
    if (b->align == ALIGN_CENTRE)
        return (b->leftmargin + b->rightmargin + 1) / 2;
    return b->leftmargin;
}

void endline(FmtTextBuilder* b)
{
    aligngroup(b);
    if (b->runcount < FMT_MAXRUNS)
        b->offset -= FMT_RUNHEADER;   // the reserved run stays empty
    if (fits(b, b->lineheader, FMT_LINEHEADER)) {
        b->buffer[b->lineheader] = uint8_t(std::min(b->lineheight, 255));
        b->buffer[b->lineheader + 1] = uint8_t(b->runcount);
        const uint32_t first = b->lineheader + FMT_LINEHEADER;
        const int32_t keep = b->runcount;
        b->runcount = FMT_MAXRUNS;   // walk to the write offset
        // Lowers a run of smaller ascent to the shared baseline: 12 for the line and 9 for the
        // font give 3. The cap is 127 because drawfmtbox reads the byte as signed.
        walkruns(b, first, [&](uint8_t* h) { h[2] = uint8_t(std::min(b->lineascent - getfontascent(h[3]), 127)); });
        b->runcount = keep;
    }
    b->runcount = 0;
    b->runlength = 0;
    b->runfont = NOFONT;
    b->runcolour = NOCOLOUR;
    b->linecount++;
    // A wrap inside a plain column gets here with the column still in force, so the next line
    // keeps it and starts at the left margin. {N} and the end of the text pass through endgroup
    // first, which has already cleared the column.
    if (b->tabkind == TAB_PLAIN) {
        b->anchor = b->leftmargin;
    } else {
        b->wrapinforce = b->wrapmode;
        b->tabkind = TAB_NONE;
        b->anchor = alignanchor(b);
    }
    b->lineheight = b->lineascent = 0;
    // Once FMT_MAXLINES is reached no further line is reserved, and place refuses text from then
    // on.
    if (b->linecount < FMT_MAXLINES)
        reserveline(b);
}

// A piece of text: a word, or a single space (breakable while wrap is in force).
void place(FmtTextBuilder* b, const char* text, int n, bool breakable)
{
    if (n <= 0 || b->linecount >= FMT_MAXLINES || b->runcount >= FMT_MAXRUNS || b->tabkind == TAB_PAST)
        return;
    const int r = getfontoffset(b->font);
    const int l = std::abs(r);
    int32_t c = 0;
    const int p = b->runfont < NOFONT ? getfontoffset(b->runfont) : 0;
    // Each piece is charged l pixels beside its text width. When the piece before it has a font
    // offset of the same sign, part of that is taken back as c. Between fonts the share is scaled
    // by height: l of 4 with heights 10 before and 20 now allows at most 2.
    if (b->placed && p != 0 && r != 0 && (p > 0) == (r > 0)) {
        if (b->runfont == b->font)
            c = std::abs(p);
        else
            c = std::min({std::abs(p), l,
                          getfontheight(b->font) ? l * getfontheight(b->runfont) / getfontheight(b->font) : 0});
    }
    bool newrun = b->font != b->runfont || b->colour != b->runcolour;
    if (b->font != b->runfont) {
        takefontmetrics(b, b->font);
        // Cleared only after c is worked out, so pieces in different fonts may still overlap but
        // no letter pair is measured across them.
        b->placed = false;
    }
    int32_t k = 0;
    if (b->placed && hasfefont(b->font)) {
        const char pair[2] = {char(b->lastchar), text[0]};
        k = width(b, pair, 1) + width(b, text, 1) - width(b, pair, 2);
    }
    const int32_t w = width(b, text, n);
    const int32_t needed = b->groupwidth + b->pendingwidth + k + w + l - c;
    if (b->wrapinforce) {
        // The room depends on which way the text grows from its anchor. Centred text gets twice
        // the smaller side, plus the pixel lost to rounding: margins 0 and 301 with the anchor at
        // 151 give 2 * 150 + 1, which is 301.
        int32_t room;
        if (b->tabkind == TAB_PLAIN || b->align == ALIGN_LEFT)
            room = b->rightmargin - b->anchor;
        else if (b->align == ALIGN_RIGHT)
            room = b->anchor - b->leftmargin;
        else
            room = 2 * std::min(b->anchor - b->leftmargin, b->rightmargin - b->anchor) +
                   ((b->rightmargin - b->leftmargin) & 1);
        const bool grouphastext = b->runheader != b->groupfirst || b->runlength > 0;
        // Five pixels are held back: with a room of 200, text needing 195 stays and 196 wraps. A
        // group without text does not wrap, so a word wider than the line is placed as it is
        // instead of leaving an empty line before it.
        if (room - 5 < needed && grouphastext) {
            if (b->breaklength > 0 && b->breaklength <= b->runlength) {
                // Takes back the space that ended the line, from the run, the write offset and the
                // width, so that right-aligned and centred lines are not shifted by an unseen
                // blank.
                b->runlength -= b->breaklength;
                b->offset -= uint32_t(b->breaklength);
                b->pendingwidth -= b->breakwidth;
            }
            endline(b);
            // A space that causes the wrap is used up by it; the new line does not begin with a
            // blank.
            if (breakable || b->linecount >= FMT_MAXLINES)
                return;
            // The first piece of the new line has no neighbour to overlap. endline cleared font,
            // colour and metrics, so they are set again here, and the header it reserved serves
            // this piece without opening another run.
            k = c = 0;
            b->runfont = b->font;
            b->runcolour = b->colour;
            takefontmetrics(b, b->font);
            newrun = false;
        }
    }
    // A run is also split when it would pass FMT_WORD characters, because drawfmtbox copies each
    // run into a buffer of that size plus the terminator.
    if (newrun || b->runlength + n > FMT_WORD) {
        // Closing this run uses up the last one the line may have, so the new piece is dropped,
        // and place refuses the rest of the line.
        if (b->runcount >= FMT_MAXRUNS - 1 && b->runlength > 0) {
            closerun(b);
            return;
        }
        // Added before the old run closes, so that the new run's x already includes the
        // adjustment.
        b->pendingwidth += k - c;
        closerun(b);
        b->runfont = b->font;
        b->runcolour = b->colour;
    } else {
        b->pendingwidth += k - c;
    }
    b->lastchar = uint8_t(text[n - 1]);
    b->placed = true;
    if (breakable) {
        b->breaklength = n;
        b->breakwidth = l + k + w - c;
    } else {
        // A word clears the break record, so only a space that is the very last thing placed can
        // be taken back at a wrap.
        b->breaklength = b->breakwidth = 0;
    }
    b->pendingwidth += l + w;
    // Bytes beyond the buffer are skipped but the offset still advances, which is how endfmttext
    // can report the size the whole text needs.
    for (int i = 0; i < n; i++)
        if (fits(b, b->offset + uint32_t(i), 1))
            b->buffer[b->offset + uint32_t(i)] = uint8_t(text[i]);
    b->offset += uint32_t(n);
    b->runlength += n;
}

void placespace(FmtTextBuilder* b)
{
    place(b, " ", 1, b->wrapinforce != 0);
}

void placeword(FmtTextBuilder* b)
{
    if (b->wordlength > 0)
        place(b, b->word, b->wordlength, false);
    b->wordlength = 0;
}

// Places the word or the pending space in progress when a tag opened.
void flush(FmtTextBuilder* b)
{
    if (b->statebefore == ST_BLANKS) {
        placespace(b);
        // Marks the space as placed, so that the next word does not put a second one before
        // itself.
        b->statebefore = ST_START;
    } else if (b->statebefore == ST_WORD) {
        // The state stays ST_WORD with an empty word, so letters right after the tag follow on
        // without a space.
        placeword(b);
    }
}

void endgroup(FmtTextBuilder* b)
{
    if (b->statebefore == ST_BLANKS)
        b->statebefore = ST_START;   // blanks just before the tag are dropped
    else if (b->statebefore == ST_WORD)
        placeword(b);
    // The text is aligned while the old tab kind and alignment still hold; callers change them
    // only after this returns.
    aligngroup(b);
    b->tabindex = 0;
    b->tabkind = TAB_NONE;
    b->wrapinforce = b->wrapmode;
}

void nexttab(FmtTextBuilder* b, int32_t index)
{
    if (index < b->tabcount) {
        const FmtTabStop& stop = b->tabs[index];
        b->tabkind = stop.kind;
        // Only plain columns wrap; text in a left, right or centred column runs on past the
        // margin.
        b->wrapinforce = stop.kind == TAB_PLAIN ? b->wrapmode : 0;
        // The margins can cross, as with a left margin of 800 and a right one of 500. The lower
        // bound is then the right margin, because std::clamp requires its bounds in order.
        b->anchor = std::clamp(stop.position, std::min(b->leftmargin, b->rightmargin), b->rightmargin);
        b->tabindex = index + 1;
        return;
    }
    b->wrapinforce = 0;
    b->tabkind = TAB_PAST;
    b->anchor = b->leftmargin;
    b->tabindex = index;
}

// {LB} and {SP}: a character inside the word in progress.
void addliteral(FmtTextBuilder* b, char c)
{
    // A waiting blank is placed first, and then the character starts or extends a word. So {SP} is
    // part of the word: it is not merged with other blanks and offers no place to wrap.
    if (b->statebefore == ST_BLANKS)
        placespace(b);
    if (b->statebefore != ST_WORD) {
        b->wordlength = 0;
        b->statebefore = ST_WORD;
    }
    if (b->wordlength < FMT_WORD)
        b->word[b->wordlength++] = c;
}

void passargument(FmtTextBuilder* b)
{
    const int index = b->argcount++;
    b->tag[b->taglength] = 0;
    const char* text = b->tag;
    switch (b->tagcode) {
    case TAG_LMARGIN:
    case TAG_RMARGIN:
    case TAG_FONT:
    case TAG_COLOUR:
    case TAG_MARGINS:
        // Further numbers are ignored, though argcount still counts them. An argument without
        // digits reads as 0.
        if (index < 2)
            b->args[index] = int32_t(std::strtol(text, nullptr, 10));
        break;
    case TAG_TABS: {
        if (index >= FMT_TABSTOPS)
            break;
        uint8_t kind = TAB_PLAIN;
        // Letters before the number choose the kind, and the last of L, R or C wins: "R500" at a
        // wrap width of 300 is a right stop at 150. Lower case works too, because addtagchar has
        // already raised it.
        while (*text && !(*text >= '0' && *text <= '9') && *text != '-' && *text != '+') {
            if (*text == 'L')
                kind = TAB_LEFT;
            else if (*text == 'R')
                kind = TAB_RIGHT;
            else if (*text == 'C')
                kind = TAB_CENTRE;
            text++;
        }
        b->tabs[index] = FmtTabStop{scale(b, int32_t(std::strtol(text, nullptr, 10))), kind};
        break;
    }
    default:
        break;
    }
    b->taglength = 0;
}

void closetag(FmtTextBuilder* b)
{
    const int32_t given = b->argcount;
    switch (b->tagcode) {
    case TAG_WRAP:
        flush(b);
        b->wrapmode = 1;
        // {WRAP} inside an aligned column sets the mode for later but does not start wrapping in
        // that column.
        b->wrapinforce = b->tabkind == TAB_NONE || b->tabkind == TAB_PLAIN ? 1 : 0;
        break;
    case TAG_NOWRAP:
        flush(b);
        b->wrapmode = b->wrapinforce = 0;
        break;
    case TAG_LMARGIN:
    case TAG_RMARGIN:
    case TAG_MARGINS:
    case TAG_FONT:
    case TAG_COLOUR: {
        // A number tag without its number changes nothing.
        if (given == 0)
            break;
        flush(b);
        // {MARGINS} with a single number changes only the left margin.
        if (b->tagcode == TAG_LMARGIN || b->tagcode == TAG_MARGINS)
            b->leftmargin = scale(b, b->args[0]);
        if (b->tagcode == TAG_RMARGIN)
            b->rightmargin = scale(b, b->args[0]);
        if (b->tagcode == TAG_MARGINS && given > 1)
            b->rightmargin = scale(b, b->args[1]);
        if (b->tagcode == TAG_FONT && b->args[0] >= 0 && b->args[0] < FEFONT_COUNT)
            b->font = b->args[0];
        if (b->tagcode == TAG_COLOUR && b->args[0] >= 0 && b->args[0] < FECOLOUR_COUNT)
            b->colour = b->args[0];
        // Outside a tab column the text hangs on the margins at once.
        const bool margin = b->tagcode != TAG_FONT && b->tagcode != TAG_COLOUR;
        // Inside a column the anchor stays at its tab stop; the new margins are taken up when the
        // group or line ends.
        if (margin && b->tabkind == TAB_NONE)
            b->anchor = alignanchor(b);
        break;
    }
    case TAG_TABS:
        flush(b);
        b->tabindex = 0;
        // {TABS} with no arguments leaves a count of 0 and so removes the stops.
        b->tabcount = std::min(given, FMT_TABSTOPS);
        break;
    case TAG_LEFT:
    case TAG_RIGHT:
    case TAG_CENTRE:
        endgroup(b);
        b->align = b->tagcode == TAG_LEFT ? ALIGN_LEFT : b->tagcode == TAG_RIGHT ? ALIGN_RIGHT : ALIGN_CENTRE;
        b->anchor = alignanchor(b);
        break;
    case TAG_N:
        endgroup(b);
        // Gives an otherwise empty line the height of the current font, so two {N} in a row leave
        // a blank line.
        takefontmetrics(b, b->font);
        endline(b);
        break;
    case TAG_T: {
        // Saved first because endgroup sets tabindex back to 0, which would send every {T} to the
        // first stop.
        const int32_t index = b->tabindex;
        endgroup(b);
        nexttab(b, index);
        break;
    }
    case TAG_LB:
        addliteral(b, '{');
        break;
    case TAG_SP:
        addliteral(b, ' ');
        break;
    default:
        flush(b);
        break;
    }
    // Read back only now, because the tag's own handling may have changed statebefore: a placed
    // space turns it into ST_START, a literal into ST_WORD.
    b->state = b->statebefore;
}

void lookuptag(FmtTextBuilder* b)
{
    b->tag[b->taglength] = 0;
    const TagName* end = tagnames + 18;
    // lower_bound needs the table in strcmp order, and 18 above must match its length. The empty
    // name makes {} a tag that does nothing, as an unknown name is.
    const TagName* at = std::lower_bound(tagnames, end, b->tag,
                                         [](const TagName& t, const char* name) { return std::strcmp(t.name, name) < 0; });
    b->tagcode = at != end && std::strcmp(at->name, b->tag) == 0 ? at->code : TAG_NONE;
    b->taglength = 0;
    b->argcount = 0;
}

void opentag(FmtTextBuilder* b)
{
    b->statebefore = b->state;
    b->state = ST_TAGNAME;
    b->taglength = 0;
    b->argcount = 0;
}

void addtagchar(FmtTextBuilder* b, char c)
{
    // Characters past the limit are dropped, so an overlong name or argument is cut and not split.
    if (b->taglength < FMT_TAGNAME)
        b->tag[b->taglength++] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
}

void addwordchar(FmtTextBuilder* b, char c)
{
    if (b->wordlength < FMT_WORD)
        b->word[b->wordlength++] = c;
}

void startword(FmtTextBuilder* b, char c)
{
    b->wordlength = 0;
    addwordchar(b, c);
    b->state = ST_WORD;
}

}  // namespace

// ---- byte readers and writers -------------------------------------------------------------------

uint8_t fmtreadbyte(const uint8_t** p)
{
    // The readers and writers move the caller's pointer by the size of the value and check no
    // bounds, so a block must be well formed before it is walked.
    return *(*p)++;
}

uint32_t fmtread16(const uint8_t** p)
{
    // Runs of odd length can leave the next header at an odd address, so numbers go through the
    // little-endian helpers and not through an integer pointer.
    const uint32_t v = readle16(*p);
    *p += 2;
    return v;
}

uint32_t fmtread32(const uint8_t** p)
{
    const uint32_t v = readle32(*p);
    *p += 4;
    return v;
}

void fmtwritebyte(uint8_t** p, uint32_t v)
{
    *(*p)++ = uint8_t(v);
}

void fmtwrite16(uint8_t** p, uint32_t v)
{
    writele16(*p, v);
    *p += 2;
}

void fmtwrite32(uint8_t** p, uint32_t v)
{
    writele32(*p, v);
    *p += 4;
}

// ---- typesetting ------------------------------------------------------------------------------

void beginfmttext(FmtTextBuilder* b, void* buffer, uint32_t size, int32_t wrapwidth)
{
    *b = FmtTextBuilder{};
    b->buffer = static_cast<uint8_t*>(buffer);
    // With a null buffer nothing is stored, but the offsets still advance, so a text can be
    // measured through the used result of endfmttext.
    b->size = buffer ? size : 0;
    // The first two bytes are kept for the line count, which endfmttext writes last.
    b->offset = 2;
    b->wrapwidth = std::max(wrapwidth, 0);
    b->leftmargin = 0;
    b->rightmargin = b->wrapwidth;
    b->anchor = 0;
    b->runfont = NOFONT;
    b->runcolour = NOCOLOUR;
    b->wrapmode = b->wrapinforce = 1;
    reserveline(b);
}

void addfmttext(FmtTextBuilder* b, const char* text, int32_t length)
{
    for (int32_t i = 0; i < length; i++) {
        const char c = text[i];
        const bool blank = isblank(c);
        switch (b->state) {
        case ST_START:
            if (blank)
                b->state = ST_BLANKS;
            else if (c == '{')
                opentag(b);
            else
                startword(b, c);
            break;
        case ST_WORD:
            if (blank) {
                // In "a b" the blank places a and is itself only noted. The space is placed when b
                // arrives, so a run of blanks counts as one and blanks at the end of the text
                // vanish.
                placeword(b);
                b->state = ST_BLANKS;
            } else if (c == '{') {
                opentag(b);
            } else {
                addwordchar(b, c);
            }
            break;
        case ST_BLANKS:
            if (blank)
                break;
            // The blank stays pending across the tag: a font or colour tag places it, while {N},
            // {T} and the alignment tags drop it.
            if (c == '{') {
                opentag(b);
                break;
            }
            placespace(b);
            startword(b, c);
            break;
        case ST_TAGNAME:
            if (blank) {
                lookuptag(b);
                b->state = ST_BETWEEN;
            } else if (c == '}') {
                lookuptag(b);
                closetag(b);
            } else {
                addtagchar(b, c);
            }
            break;
        case ST_BETWEEN:
            if (blank)
                break;
            if (c == '}') {
                closetag(b);
                break;
            }
            b->taglength = 0;
            addtagchar(b, c);
            b->state = ST_ARGUMENT;
            break;
        default:   // ST_ARGUMENT
            if (blank) {
                passargument(b);
                b->state = ST_BETWEEN;
            } else if (c == '}') {
                passargument(b);
                closetag(b);
            } else {
                addtagchar(b, c);
            }
            break;
        }
    }
}

uint32_t endfmttext(FmtTextBuilder* b, uint32_t* used)
{
    if (b->state == ST_WORD)
        placeword(b);
    if (b->state == ST_TAGNAME || b->state == ST_BETWEEN || b->state == ST_ARGUMENT)
        b->state = b->statebefore;   // a tag the text never closed is dropped
    b->statebefore = b->state == ST_BLANKS ? ST_START : b->state;
    b->wordlength = 0;
    endgroup(b);
    // A height of 0 means that the last line received neither text nor {N}, so a text ending in
    // {N} gains no extra empty line.
    if (b->lineheight > 0 && b->linecount < FMT_MAXLINES)
        endline(b);
    if (b->linecount < FMT_MAXLINES)
        b->offset = b->lineheader;   // the reserved headers of a line never begun
    // The size the whole text needs, which can be more than the buffer holds; the return value
    // counts only the bytes kept.
    if (used)
        *used = b->offset;
    if (b->size < 2)
        return 0;
    // Keep what fits: whole lines, and of the first line that does not fit
    // whole the runs that do, the last one cut to the buffer's end.
    uint32_t at = 2, kept = 0;
    for (uint32_t line = 0; line < b->linecount; line++) {
        if (!fits(b, at, FMT_LINEHEADER))
            break;
        const uint32_t header = at;
        const uint32_t runs = b->buffer[header + 1];
        uint32_t p = header + FMT_LINEHEADER, keptruns = 0;
        bool cut = false;
        for (uint32_t r = 0; r < runs && !cut; r++) {
            // A run is kept only if its header and at least one character fit.
            if (!fits(b, p, FMT_RUNHEADER + 1)) {
                cut = true;
                break;
            }
            uint32_t length = b->buffer[p + 5];
            if (!fits(b, p + FMT_RUNHEADER, length)) {
                // With 3 bytes left after the header, a run of 10 characters is cut to 3 and its
                // stored length changed to match, so readers stay inside the buffer.
                length = b->size - p - FMT_RUNHEADER;
                b->buffer[p + 5] = uint8_t(length);
                cut = true;
            }
            keptruns++;
            p += FMT_RUNHEADER + length;
        }
        kept++;
        at = p;
        if (cut) {
            // The line's run count is lowered to what was kept, possibly 0; the line itself still
            // counts, and its height stays as it was.
            b->buffer[header + 1] = uint8_t(keptruns);
            break;
        }
    }
    writele16(b->buffer, kept);
    return at;
}

int32_t fmttextheight(const uint8_t* block)
{
    if (!block)
        return 0;
    const uint8_t* p = block;
    const uint32_t lines = fmtread16(&p);
    int32_t height = 0;
    for (uint32_t i = 0; i < lines; i++) {
        height += fmtreadbyte(&p);
        const uint32_t runs = fmtreadbyte(&p);
        // The text is stepped over by the length in the header's sixth byte, which brings the
        // pointer to the next run.
        for (uint32_t r = 0; r < runs; r++)
            p += FMT_RUNHEADER + p[5];
    }
    return height;
}

// ---- multitext files ------------------------------------------------------------------------------

namespace {

constexpr int LINEBUFFER = 1024;
constexpr int64_t MAXVALUE = 0x7FFFFFFF;

// Lines of the part of a file being read, through a buffer of one line.
struct LineReader {
    FileHandle handle;
    int32_t left;         // bytes of the part not read yet
    char* line;           // LINEBUFFER bytes
    uint8_t chunk[512];
    int32_t chunkat = 0, chunkend = 0;
    bool ended = false;

    // Returns the next byte, or -1 at the end of the part. A refill asks for no more than the part
    // has left, and a failed read sets left to 0 so that later calls also report the end.
    int next()
    {
        if (chunkat == chunkend) {
            if (left <= 0)
                return -1;
            const int32_t want = std::min<int32_t>(left, int32_t(sizeof chunk));
            const int32_t got = readhandle(handle, chunk, want);
            if (got <= 0) {
                left = 0;
                return -1;
            }
            left -= got;
            chunkat = 0;
            chunkend = got;
        }
        return chunk[chunkat++];
    }
    int peek()
    {
        const int c = next();
        // Steps back over the byte just read; a successful next has moved chunkat to at least 1,
        // so this stays in the chunk.
        if (c >= 0)
            chunkat--;
        return c;
    }
    // False at the end of the part; a line longer than the buffer is cut.
    bool read()
    {
        if (ended)
            return false;
        int n = 0, c = next();
        if (c < 0) {
            ended = true;
            return false;
        }
        // A line ends at a line feed, a carriage return, a zero byte or the end of the part.
        // Characters beyond the buffer are still read, so the rest of a long line does not turn up
        // as the next one.
        for (; c >= 0 && c != '\n' && c != '\r' && c != 0; c = next())
            if (n < LINEBUFFER - 1)
                line[n++] = char(c);
        // Takes a carriage return and line feed as one ending; otherwise each pair would add a
        // blank line, and blank lines end sections here.
        if (c == '\r' && peek() == '\n')
            next();
        line[n] = 0;
        return true;
    }
};

bool isblankline(const char* line)
{
    for (; *line; line++)
        if (!isblank(*line))
            return false;
    return true;
}

bool skipped(const char* line)
{
    // A semicolon marks a comment only in the first column.
    return isblankline(line) || line[0] == ';';
}

// "name = n": false when the line is another or its value has no digit first.
bool readsetting(const char* line, const char* name, int64_t* value)
{
    const size_t n = std::strlen(name);
    if (strncasecmp(line, name, n) != 0)
        return false;
    line += n;
    while (*line == ' ' || *line == '\t')
        line++;
    // Also rejects longer names that merely begin with this one, as the name must be followed by
    // blanks and then the equals sign.
    if (*line++ != '=')
        return false;
    while (*line == ' ' || *line == '\t')
        line++;
    if (*line < '0' || *line > '9')
        return false;
    int64_t v = 0;
    // Capped at each digit, so a very long number stays at MAXVALUE and cannot overflow the 64-bit
    // value.
    for (; *line >= '0' && *line <= '9'; line++)
        v = std::min(v * 10 + (*line - '0'), MAXVALUE);
    *value = v;
    return true;
}

bool readheader(LineReader& in, int64_t* sections, int64_t* bufsize)
{
    bool any;
    while ((any = in.read()) && skipped(in.line))
        ;
    if (!any || std::strncmp(in.line, "[multitext]", 11) != 0)
        return false;
    *sections = *bufsize = 0;
    // The header runs to the first blank line or the end of the part. Any other line in it, even a
    // comment, makes the whole header fail.
    while (in.read() && !isblankline(in.line))
        if (!readsetting(in.line, "numsections", sections) && !readsetting(in.line, "bufsize", bufsize))
            return false;
    return true;
}

constexpr uint32_t SETHEADER = 8;   // the count and its padding before the pointers

}  // namespace

// Returns one block holding the count, the section pointers and the texts. A file that does not
// open or has a bad header still gives a set, with no sections; null means the set is too large or
// could not be reserved.
void* loadmultitext(const char* name, int32_t offset, int32_t length, uint32_t memflags, FmtWidthCallback widthof,
                    void* argument)
{
    int64_t sections = 0, bufsize = 0;
    FileHandle handle{};
    int32_t start = 0, size = 0;
    const bool open = name && openhandlereport(name, &handle, &start, &size, 0) == 1;
    char* line = nullptr;
    LineReader in{};
    if (open) {
        // Keeps the asked part inside the file; a length of 0 or less means everything from the
        // offset on.
        offset = std::clamp(offset, 0, size);
        length = length <= 0 ? size - offset : std::min(length, size - offset);
        line = static_cast<char*>(reservememadr("FEMTLOAD_B", LINEBUFFER, memflags));
        if (line) {
            seekhandle(handle, start + offset);
            in.handle = handle;
            in.left = length;
            in.line = line;
            if (!readheader(in, &sections, &bufsize))
                sections = bufsize = 0;
        }
    }
    const int64_t total = int64_t(SETHEADER) + sections * int64_t(sizeof(uint8_t*)) + bufsize;
    void* set = total <= MAXVALUE ? reservememadr("FEMTLOAD", int32_t(total), memflags) : nullptr;
    if (set) {
        // Clears the pointers first, so sections that are not reached below read as null through
        // multitextsection.
        std::memset(set, 0, size_t(SETHEADER + sections * sizeof(uint8_t*)));
        writele32(set, uint32_t(sections));
        uint8_t** blocks = reinterpret_cast<uint8_t**>(static_cast<uint8_t*>(set) + SETHEADER);
        uint8_t* space = reinterpret_cast<uint8_t*>(blocks + sections);
        uint32_t room = uint32_t(bufsize);
        for (int64_t s = 0; s < sections && in.line; s++) {
            bool any;
            while ((any = in.read()) && skipped(in.line))
                ;
            if (!any || std::strncmp(in.line, "[section]", 9) != 0)
                break;
            FmtTextBuilder b;
            beginfmttext(&b, space, room, widthof ? widthof(argument, int(s)) : 0);
            while (in.read() && !isblankline(in.line)) {
                addfmttext(&b, in.line, int32_t(std::strlen(in.line)));
                // The reader strips line ends, so one is put back; it counts as a blank and keeps
                // the last word of a line apart from the first of the next.
                addfmttext(&b, "\n", 1);
            }
            const uint32_t made = endfmttext(&b, nullptr);
            // A section that yields no line stops the loading, and it and the later ones stay
            // null. The size is tested first, because with fewer than 2 bytes of room no count was
            // written.
            if (made < 2 || readle16(space) == 0)
                break;
            blocks[s] = space;
            // Sections lie end to end, each taking only the bytes it used and leaving the rest of
            // the room to the next.
            space += made;
            room -= made;
        }
    }
    if (line)
        freememadr(line);
    if (open)
        closehandle(handle);
    return set;
}

int multitextcount(const void* set)
{
    return set ? int(readle32(set)) : 0;
}

const uint8_t* multitextsection(const void* set, int index)
{
    // A null set has a count of 0, so it is refused here before the pointer table is touched.
    if (index < 0 || index >= multitextcount(set))
        return nullptr;
    return reinterpret_cast<uint8_t* const*>(static_cast<const uint8_t*>(set) + SETHEADER)[index];
}

// ---- the box ------------------------------------------------------------------------------------

namespace {

FmtTextBox* asbox(LayoutObject* o)
{
    // Works because the layout header stands at the start of the box; the object must be one that
    // createfmtbox made.
    return reinterpret_cast<FmtTextBox*>(o);
}

const FmtTextBox* asbox(const LayoutObject* o)
{
    return reinterpret_cast<const FmtTextBox*>(o);
}

}  // namespace

LayoutObject* createfmtbox()
{
    // The pool hands the box out zeroed, so borders, scroll and block need no setting. Only the
    // shape slot does, with -1 for none.
    auto* box = static_cast<FmtTextBox*>(feallocobject(sizeof(FmtTextBox)));
    if (!box)
        fefatal(FEFATAL_MEMORY, nullptr);
    box->header.type = FMTBOX_TYPE;
    box->header.show = showfmtbox;
    box->header.hide = hidefmtbox;
    box->header.draw = drawfmtbox;
    box->shapeslot = -1;
    return &box->header;
}

uint8_t parsefmtboxkey(LayoutObject* object, const LayStatement* st)
{
    FmtTextBox* box = asbox(object);
    const char* key = st->key;
    // VPATH has to come before FNAME in the layout, because the slot is registered under the
    // directory in force at that moment. A 0 at the end tells the caller that the key does not
    // belong to this type.
    if (std::strcmp(key, "VPATH") == 0)
        setfeshapepath(st->value);
    else if (std::strcmp(key, "FNAME") == 0)
        box->shapeslot = int16_t(registerfeshape(st->value));
    else if (std::strcmp(key, "SHAPEID") == 0)
        box->shapeid = std::strcmp(st->value, "NULL") == 0 || std::strcmp(st->value, "null") == 0 ? 0 : makefourcc(st->value);
    else if (std::strcmp(key, "LEFTBORDER") == 0)
        box->leftborder = int16_t(std::atoi(st->value));
    else if (std::strcmp(key, "RIGHTBORDER") == 0)
        box->rightborder = int16_t(std::atoi(st->value));
    else if (std::strcmp(key, "TOPBORDER") == 0)
        box->topborder = int16_t(std::atoi(st->value));
    else if (std::strcmp(key, "BOTTOMBORDER") == 0)
        box->bottomborder = int16_t(std::atoi(st->value));
    else
        return 0;
    return 1;
}

void showfmtbox(LayoutObject* object)
{
    FmtTextBox* box = asbox(object);
    if (box->shapeslot > 0)
        acquirefeshape(box->shapeslot);
    box->innerwidth = int16_t(object->width - box->leftborder - box->rightborder);
    box->innerheight = int16_t(object->height - box->topborder - box->bottomborder);
    // Showing the box forgets its text, so setfmttext has to be called after this and not before.
    box->block = nullptr;
    box->scroll = box->totalheight = 0;
}

void hidefmtbox(LayoutObject* object)
{
    FmtTextBox* box = asbox(object);
    if (box->shapeslot > 0)
        releasefeshape(box->shapeslot);
    box->block = nullptr;
}

void drawfmtbox(LayoutObject* object)
{
    const FmtTextBox* box = asbox(object);
    if (box->shapeslot > 0 && box->shapeid)
        if (const ShapeHeader* back = getfeshape(box->shapeslot, box->shapeid))
            drawtransshape(back, object->x, object->y);
    if (!box->block || box->innerwidth <= 0 || box->innerheight <= 0)
        return;
    const uint8_t* p = box->block;
    const uint32_t lines = fmtread16(&p);
    int32_t y = 0;
    for (uint32_t i = 0; i < lines; i++) {
        const int32_t height = fmtreadbyte(&p);
        const uint32_t runs = fmtreadbyte(&p);
        // Lines starting below the view end the drawing: with a scroll of 30 and an inner height
        // of 100, that is from y 130 on. A line partly above the view is still drawn.
        if (y >= box->scroll + box->innerheight)
            return;
        const bool shown = y + height > box->scroll;
        for (uint32_t r = 0; r < runs; r++) {
            const int32_t x = int32_t(fmtread16(&p));
            const int32_t dy = int8_t(fmtreadbyte(&p));
            const int font = fmtreadbyte(&p), colour = fmtreadbyte(&p), length = fmtreadbyte(&p);
            if (shown) {
                char text[FMT_WORD + 1];
                // Relies on the builder's limit of FMT_WORD characters per run; a block from
                // elsewhere must keep to it.
                std::memcpy(text, p, size_t(length));
                text[length] = 0;
                setfefont(font);
                setfecolour(colour);
                drawfetext(text, object->x + box->leftborder + x,
                           object->y - 1 + box->topborder + y - box->scroll + dy);
            }
            // Runs of lines above the view are stepped over as well, because the next line can
            // only be found by walking through them.
            p += length;
        }
        y += height;
    }
}

void setfmttext(LayoutObject* object, const uint8_t* block)
{
    FmtTextBox* box = asbox(object);
    // The box keeps the pointer and does not copy, so the block must stay alive until the box is
    // hidden or given another text. Null is allowed and gives a height of 0.
    box->block = block;
    box->scroll = 0;
    box->totalheight = fmttextheight(block);
    object->state |= OBJSTATE_REDRAW;
}

int32_t getfmtinnerwidth(const LayoutObject* box)
{
    // Set by showfmtbox from the box's size less its borders, so it is meaningful only after the
    // box has been shown.
    return asbox(box)->innerwidth;
}

int32_t getfmtinnerheight(const LayoutObject* box)
{
    return asbox(box)->innerheight;
}

int32_t getfmttotalheight(const LayoutObject* box)
{
    return asbox(box)->totalheight;
}

void setfmtscroll(LayoutObject* object, int32_t y)
{
    FmtTextBox* box = asbox(object);
    if (box->scroll == y)
        return;
    // Stored as given, without limits. A caller that wants to stop at the last line has to work
    // that out from the total and inner heights.
    box->scroll = y;
    object->state |= OBJSTATE_REDRAW;
}
