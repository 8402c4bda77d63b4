// The commentary's two tuning tables: the phrase table (band groups, the
// goal-mouth table, spacing windows, row attributes) and the sound table
// (crowd, chant and effect tuning), each with a built-in copy the game's
// files are loaded over, and the writers that make those files.
#include <cstdio>
#include <cstring>

#include "audio/cmtinternal.h"
#include "lib/core/bytes.h"
#include "lib/core/maths.h"

namespace {

// Keeps two byte images in memory, one for phrases and one for sounds, and answers the engine's
// questions from them by byte offset. cmtresettables fills both with built-in values, and
// cmtloadtables may then replace either with a file that passes its size, sum and language checks.
// The getters below read the images directly, and the window draws turn a stored pair into a
// random value. Set the language before loading, and have the tables built before reading, as they
// are all zero until then.
constexpr uint32_t PH_LANGBYTE = 3;
// Ten groups of 40 bytes, five ranges of two 32-bit values each, fill the space up to
// PH_GOALMOUTH: 4 + 10 * 40 = 404.
constexpr uint32_t PH_BANDS = 4;
constexpr uint32_t PH_GOALMOUTH = 404;
constexpr uint32_t PH_NAMEWINDOWS = 540;
constexpr uint32_t PH_PHRASEWINDOWS = 676;
// Four bytes per row. The 5180 bytes up to PH_SUM hold at most 1295 records, which CMT_ROWRECORDS
// must not exceed.
constexpr uint32_t PH_ROWS = 804;
constexpr uint32_t PH_SUM = 5984;
constexpr uint32_t SND_SUM = 548;

// Indexed by language number: 0 gives e, 4 gives s.
constexpr const char* LANGUAGES = "efgisj";

uint8_t phrasetable[CMT_PHRASEFILESIZE];
uint8_t soundtable[CMT_SOUNDFILESIZE];
int32_t commentarylanguage;

// Adds the bytes from `from` up to but not including `to` and keeps the low 16 bits, the width of
// the stored sum.
uint32_t bytesum(const uint8_t* p, uint32_t from, uint32_t to)
{
    uint32_t s = 0;
    for (uint32_t i = from; i < to; i++)
        s += p[i];
    return s & 0xFFFF;
}

void put32(uint8_t* image, uint32_t offset, int32_t v)
{
    writele32(image + offset, static_cast<uint32_t>(v));
}

void putpair(uint8_t* image, uint32_t offset, int32_t lo, int32_t hi)
{
    put32(image, offset, lo);
    put32(image, offset + 4, hi);
}

void put16(uint8_t* image, uint32_t offset, int32_t v)
{
    writele16(image + offset, static_cast<uint32_t>(v));
}

// Our band groups: 0 ball speed (16.16), 1 ball height, 3 pass and shot
// distance, 8 possession share in percent, 9 a player's average rating.
void putgroup(uint8_t* image, int group, const int32_t (&ranges)[5][2])
{
    // Group 3, range 2 lands at 4 + 120 + 16 = 140, with its upper end at 144. cmtband uses the
    // same arithmetic, so the two must change together.
    for (int r = 0; r < 5; r++)
        putpair(image, PH_BANDS + static_cast<uint32_t>(group) * 40 + static_cast<uint32_t>(r) * 8, ranges[r][0],
                ranges[r][1]);
}

void buildphrase(uint8_t* image, int32_t language)
{
    // What is not set below stays zero. The name and phrase windows are therefore 0 to 0 in the
    // built-in table, and drawing from them gives 0.
    std::memset(image, 0, CMT_PHRASEFILESIZE);
    image[0] = 5;
    image[PH_LANGBYTE] = static_cast<uint8_t>(language & 15);
    // Neighbouring speed ranges share their edge, as do the heights. A speed of exactly 10 << 16
    // lies in ranges 1 and 2, and cmtband then picks one at random.
    const int32_t speed[5][2] = {{0, 5 << 16}, {5 << 16, 10 << 16}, {10 << 16, 15 << 16},
                                 {15 << 16, 20 << 16}, {20 << 16, 25 << 16}};
    const int32_t height[5][2] = {{0, 16}, {16, 160}, {160, 320}, {320, 480}, {480, 640}};
    const int32_t distance[5][2] = {{0, 239}, {240, 479}, {480, 959}, {960, 1439}, {1440, 0x7FFFFFFF}};
    const int32_t share[5][2] = {{0, 19}, {20, 39}, {40, 59}, {60, 79}, {80, 100}};
    const int32_t rating[5][2] = {{-100000, -50}, {-49, -1}, {0, 24}, {25, 74}, {75, 100000}};
    putgroup(image, 0, speed);
    putgroup(image, 1, height);
    putgroup(image, 3, distance);
    putgroup(image, 8, share);
    putgroup(image, 9, rating);
    const int32_t hold[8][2] = {{90, 120}, {120, 150}, {120, 150}, {150, 180},
                                {150, 180}, {180, 210}, {180, 210}, {210, 240}};
    // The eight pairs are used twice to fill sixteen entries: entry 9 repeats entry 1.
    for (uint32_t i = 0; i < 16; i++)
        putpair(image, PH_GOALMOUTH + i * 8, hold[i & 7][0], hold[i & 7][1]);
    // The seventeenth pair sits at 404 + 128 = 532 and ends where the name windows begin, at 540.
    putpair(image, PH_GOALMOUTH + 16 * 8, 65536, 64);
    for (uint32_t r = 0; r < CMT_ROWRECORDS; r++)
        image[PH_ROWS + r * 4 + 3] = 100;
    // The sum is left at 0 here. The writers seal their image afterwards, while the copies in
    // memory stay unsealed.
    put16(image, PH_SUM, 0);
}

void buildsound(uint8_t* image)
{
    std::memset(image, 0, CMT_SOUNDFILESIZE);
    image[0] = 5;
    // Offset first, then the lower and upper end of the window stored there, as cmtsounddraw reads
    // them.
    const int32_t pairs[][3] = {{4, 480, 1200},  {12, 600, 1500}, {20, 240, 420}, {28, 480, 900},
                                {36, 540, 840},  {44, 240, 504},  {52, 120, 300}, {60, 540, 900},
                                {68, 1080, 1500}, {80, 600, 900}, {88, 870, 978}, {96, 240, 354},
                                {104, 174, 258}};
    for (const auto& p : pairs)
        putpair(image, static_cast<uint32_t>(p[0]), p[1], p[2]);
    put16(image, 76, 30);
    put16(image, 112, 45);
    const int32_t ambient[8][2] = {{60, 240}, {60, 300}, {60, 300}, {180, 360},
                                   {180, 360}, {120, 480}, {120, 480}, {180, 480}};
    // Sixteen pairs run from 116 to 244, exactly where the next values start, so a longer loop
    // would spill into them.
    for (uint32_t z = 0; z < 16; z++)
        putpair(image, 116 + z * 8, ambient[z & 7][0], ambient[z & 7][1]);
    const int32_t ambvol[6] = {30, 60, 60, 100, 50, 5};
    for (uint32_t i = 0; i < 6; i++)
        put16(image, 244 + i * 2, ambvol[i]);
    put16(image, 256, 75);
    put16(image, 260, 65);
    image[262] = 25;
    image[263] = 100;
    image[264] = 40;
    image[265] = 80;
    const int32_t reactvol[16] = {60, 85, 99, 65, 65, 95, 98, 68, 65, 60, 95, 95, 65, 99, 95, 99};
    for (uint32_t r = 0; r < 16; r++) {
        put16(image, 268 + r * 2, reactvol[r]);
        image[302 + r] = 6;
    }
    put16(image, 300, 75);
    // Our effect timing and volumes: no effect repeats within a quarter of a
    // second, and every effect is heard at 80 %.
    for (uint32_t e = 0; e < 56; e++)
        image[320 + e] = 1;
    const int32_t bands[11] = {720, 480, 0, 1680, 960, 0, 96, 48, 0, 32, 0};
    for (uint32_t w = 0; w < 11; w++)
        put32(image, 376 + w * 4, bands[w]);
    put16(image, 420, 25);
    put16(image, 422, 100);
    put16(image, 424, 90);
    put16(image, 426, 69);
    put16(image, 428, 80);
    // 55 values of two bytes from 430 end at 540, where the next field begins.
    for (uint32_t e = 0; e < 55; e++)
        put16(image, 430 + e * 2, 80);
    put16(image, 540, 85);
    put16(image, 544, 90);
    put16(image, SND_SUM, 0);
}

}  // namespace

// Returns false and leaves `out` untouched for a language outside 0 to 5. Language 4 gives
// "audspc.ws".
bool cmtphrasefilename(int32_t language, char* out, size_t size)
{
    if (language < 0 || language > 5)
        return false;
    std::snprintf(out, size, "audspc.%s%c", "w", LANGUAGES[language]);
    return true;
}

void cmtsoundfilename(char* out, size_t size)
{
    std::snprintf(out, size, "audsfx.%c", 'w');
}

// Call it after the last change to the image: any later edit from byte 4 up to the sum can make
// the check fail. Bytes 0 to 3 are not summed.
void cmtsealphrasetable(uint8_t image[CMT_PHRASEFILESIZE])
{
    put16(image, PH_SUM, static_cast<int32_t>(bytesum(image, 4, PH_SUM)));
}

void cmtsealsoundtable(uint8_t image[CMT_SOUNDFILESIZE])
{
    put16(image, SND_SUM, static_cast<int32_t>(bytesum(image, 4, SND_SUM)));
}

void cmtwritephrasetable(uint8_t out[CMT_PHRASEFILESIZE], int32_t language)
{
    buildphrase(out, language);
    cmtsealphrasetable(out);
}

void cmtwritesoundtable(uint8_t out[CMT_SOUNDFILESIZE])
{
    buildsound(out);
    cmtsealsoundtable(out);
}

int cmtcheckphrasetable(const uint8_t* image, size_t size, int32_t language)
{
    if (!image || size != CMT_PHRASEFILESIZE)
        return 0;
    // The size test has to come first, since the sum is read from near the end of the image.
    if (bytesum(image, 4, PH_SUM) != readle16(image + PH_SUM))
        return 0;
    // The language byte lies outside the sum and is checked by itself. For language 4 the value
    // 0x04 passes and 0x14 is refused, because the upper four bits must be zero.
    return (image[PH_LANGBYTE] >> 4) == 0 && (image[PH_LANGBYTE] & 15) == (language & 15);
}

int cmtchecksoundtable(const uint8_t* image, size_t size)
{
    if (!image || size != CMT_SOUNDFILESIZE)
        return 0;
    return bytesum(image, 4, SND_SUM) == readle16(image + SND_SUM);
}

const uint8_t* cmtphrasetable()
{
    return phrasetable;
}

const uint8_t* cmtsoundtable()
{
    return soundtable;
}

// Takes effect at the next cmtloadtables; the phrase table already in memory is not changed.
void cmtsetspeechlanguage(int32_t language)
{
    commentarylanguage = language;
}

int32_t cmtspeechlanguage()
{
    return commentarylanguage;
}

void cmtresettables()
{
    buildphrase(phrasetable, 0);
    buildsound(soundtable);
}

// Returns 0 when a file is refused and 1 otherwise. If the sound file is refused, a phrase table
// accepted just before stays in place.
int cmtloadtables()
{
    const CmtHookTables& h = cmthooks();
    char name[32];
    // Each file is read aside and taken only once it passed its checks, so a
    // refused file never leaves the built-in table half overwritten.
    static uint8_t scratch[CMT_PHRASEFILESIZE];
    // A language without a file name skips the phrase file and does not count as a failure.
    if (cmtphrasefilename(commentarylanguage, name, sizeof name)) {
        const int r = h.load(name, scratch, CMT_PHRASEFILESIZE);
        if (r < 0)
            return 0;
        // With 0 from the hook the table keeps what it held, which may be a file loaded for an
        // earlier match.
        if (r > 0) {
            if (!cmtcheckphrasetable(scratch, CMT_PHRASEFILESIZE, commentarylanguage))
                return 0;
            std::memcpy(phrasetable, scratch, CMT_PHRASEFILESIZE);
        }
    }
    cmtsoundfilename(name, sizeof name);
    const int r = h.load(name, scratch, CMT_SOUNDFILESIZE);
    if (r < 0)
        return 0;
    if (r > 0) {
        if (!cmtchecksoundtable(scratch, CMT_SOUNDFILESIZE))
            return 0;
        std::memcpy(soundtable, scratch, CMT_SOUNDFILESIZE);
    }
    return 1;
}

// The offset is not checked, here or in the three sound getters, so the caller must stay inside
// the table.
int32_t cmtphrase32(uint32_t offset)
{
    return static_cast<int32_t>(readle32(phrasetable + offset));
}

int32_t cmtsound32(uint32_t offset)
{
    return static_cast<int32_t>(readle32(soundtable + offset));
}

int32_t cmtsound16(uint32_t offset)
{
    return static_cast<int32_t>(readle16(soundtable + offset));
}

uint32_t cmtsound8(uint32_t offset)
{
    return soundtable[offset];
}

uint32_t cmtgamerandom()
{
    return librandom();
}

// Draws from min to max, both included. An empty or reversed window gives min and uses up no
// random number.
int32_t cmtdrawwindow(int32_t min, int32_t max)
{
    if (max <= min)
        return min;
    // Unsigned arithmetic avoids signed overflow on wide windows. For 90 to 120 the span is 31,
    // and a random value of 100 gives 90 + 7 = 97.
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1;
    if (span == 0)   // the whole 32-bit range
        return static_cast<int32_t>(static_cast<uint32_t>(min) + cmtgamerandom());
    return static_cast<int32_t>(static_cast<uint32_t>(min) + cmtgamerandom() % span);
}

int32_t cmtsounddraw(uint32_t offset)
{
    return cmtdrawwindow(cmtsound32(offset), cmtsound32(offset + 4));
}

// The row must lie within the table's records; it is not checked. Row 10 is read at 804 + 40 =
// 844.
uint32_t cmtrowrepeat(int32_t row)
{
    return phrasetable[PH_ROWS + static_cast<uint32_t>(row) * 4];
}

uint32_t cmtrowurgency(int32_t row)
{
    return phrasetable[PH_ROWS + static_cast<uint32_t>(row) * 4 + 2];
}

uint32_t cmtrowchance(int32_t row)
{
    return phrasetable[PH_ROWS + static_cast<uint32_t>(row) * 4 + 3];
}

// Returns the index, 0 to 4, of the range holding the value. Two matches are settled by a random
// draw, so the game's generator moves on in that case alone.
int32_t cmtband(int kind, int group, int32_t value)
{
    int32_t found[2];
    int n = 0;
    for (int r = 0; r < 5 && n < 2; r++) {
        const uint32_t o = PH_BANDS + static_cast<uint32_t>(group) * 40 + static_cast<uint32_t>(r) * 8;
        const int32_t lo = cmtphrase32(o), hi = cmtphrase32(o + 4);
        // Kind 2 compares unsigned, so a stored upper end of 0xFFFFFFFF is the largest value; for
        // other kinds it is -1.
        const bool in = kind == 2 ? static_cast<uint32_t>(value) >= static_cast<uint32_t>(lo) &&
                                        static_cast<uint32_t>(value) <= static_cast<uint32_t>(hi)
                                  : value >= lo && value <= hi;
        if (in)
            found[n++] = r;
    }
    if (n == 0)
        return 0;
    if (n == 1)
        return found[0];
    return found[cmtgamerandom() % 2];
}

int32_t cmtnamewindowdraw(int32_t zone)
{
    // The mask wraps the zone into 0 to 7, so zone 9 reads the window of zone 1.
    const uint32_t o = PH_NAMEWINDOWS + static_cast<uint32_t>(zone & 7) * 8;
    return cmtdrawwindow(cmtphrase32(o), cmtphrase32(o + 4));
}

int32_t cmtphrasewindowdraw(int32_t zone)
{
    // Entries are 16 bytes apart, and the pair used here is the first half: zone 3 starts at 676 +
    // 48 = 724.
    const uint32_t o = PH_PHRASEWINDOWS + static_cast<uint32_t>(zone & 7) * 16;
    return cmtdrawwindow(cmtphrase32(o), cmtphrase32(o + 4));
}

int32_t cmtphrasewindowmin(int32_t zone)
{
    return cmtphrase32(PH_PHRASEWINDOWS + static_cast<uint32_t>(zone & 7) * 16);
}
