// The software palette builder (see palbuilder.h).
#include "present/palbuilder.h"

#include <algorithm>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shape.h"
#include "present/display.h"
#include "present/palettes.h"

namespace {
// Gathers weighted colours into one shared list, thins it to a target size by repeatedly dropping
// the entry closest to another, and writes the rest as red, green, blue bytes. initpalettebuilder
// must run first, since adding does nothing without a list; finishpalette reduces, writes and
// frees the list, so the next palette needs a new init. Weight 0 lets a colour be dropped, while
// any other weight shields it from merging.
ColourList* list;

// An early return is a partial sum already at or above best, so a result is a true distance only
// when it is below best.
int32_t squared(const uint8_t* a, const uint8_t* b, int32_t best)
{
    // Red first, then green, then blue, stopping once the best is reached.
    int32_t d = (a[2] - b[2]) * (a[2] - b[2]);
    if (d >= best)
        return d;
    d += (a[1] - b[1]) * (a[1] - b[1]);
    if (d >= best)
        return d;
    return d + (a[0] - b[0]) * (a[0] - b[0]);
}

// The entry whose colour is nearest to c among 1 .. n - 1 other than skip.
int nearestto(const ColourList* l, const uint8_t* c, int skip, int32_t* distance)
{
    // Entry 0 is never a candidate, and the strict comparison gives ties to the lower index.
    // Without a candidate the result is 0 at distance PALBUILD_FAR.
    int32_t best = PALBUILD_FAR;
    int found = 0;
    for (int j = 1; j < l->count; j++) {
        if (j == skip)
            continue;
        const int32_t d = squared(l->colours[j], c, best);
        if (d < best)
            best = d, found = j;
    }
    *distance = best;
    return found;
}
}  // namespace

void initpalettebuilder()
{
    if (list)
        freememadr(list);
    list = static_cast<ColourList*>(reservememadr("MEGAHIST", sizeof(ColourList), 16));
    if (list)
        std::memset(list, 0, sizeof(ColourList));
}

// The pointer holds only until finishpalette or the next initpalettebuilder frees the list.
ColourList* getpalettebuilder()
{
    return list;
}

void addpalettecolour(const uint8_t* entry, int type, int32_t weight)
{
    if (!list || !entry)
        return;
    uint8_t rgb[3];
    storepaletteentries(0, 1, entry, type, rgb);
    if (type != PALTYPE_VGA && type != PALTYPE_RGB && type != PALTYPE_BGRA)
        rgb[0] = rgb[1] = rgb[2] = entry[0];
    // The list keeps blue, green, red; finishpalette swaps them back.
    const uint8_t c[4] = {rgb[2], rgb[1], rgb[0], 0};
    for (int i = 0; i < list->count; i++) {
        if (std::memcmp(list->colours[i], c, 3) == 0) {
            list->weights[i] = std::max(list->weights[i], weight);
            return;
        }
    }
    if (list->count < PALBUILD_CAPACITY) {
        std::memcpy(list->colours[list->count], c, 4);
        list->weights[list->count] = weight;
        list->count++;
        return;
    }
    // A full list takes the colour into its nearest entry rather than
    // writing past its end; the larger weight is kept.
    int32_t d;
    const int j = nearestto(list, c, -1, &d);
    list->weights[j] = std::max(list->weights[j], weight);
}

void addshapepalette(const ShapeHeader* shape, int first, int count, int32_t weight)
{
    int type = 0, entries = 0;
    const uint8_t* p = getshapepalette(shape, &type, &entries, 0);
    if (!p)
        return;
    const int size = paletteentrysize(type);
    // The end stays first + count even for a negative first: -2 with count 5 adds entries 0 to 2.
    for (int i = std::max(first, 0); i < first + count && i < entries && i < 256; i++)
        addpalettecolour(p + i * size, type, weight);
}

void addbankpalette(const void* bank, int first, int count, int32_t weight)
{
    if (bank && getshapecount(bank) > 0)
        addshapepalette(getshapeentry(bank, 0), first, count, weight);
}

void findnearestcolour(ColourList* l, int i)
{
    int32_t d;
    l->nearest[i] = nearestto(l, l->colours[i], i, &d);
    // PALBUILD_FAR keeps mergeclosest from picking a weighted colour, though it can still be the
    // nearest of others.
    l->distances[i] = l->weights[i] ? PALBUILD_FAR : d;
}

void findallnearest(ColourList* l)
{
    for (int i = 0; i < l->count; i++)
        findnearestcolour(l, i);
}

// Entries above k slide down, so stored indices must follow: with k 3, a nearest of 7 becomes 6
// and a nearest of 3 is searched anew. The count drops first to keep that search inside the
// shortened list.
void removecolour(ColourList* l, int k)
{
    const int tail = l->count - k - 1;
    std::memmove(l->colours[k], l->colours[k + 1], size_t(tail) * 4);
    std::memmove(&l->weights[k], &l->weights[k + 1], size_t(tail) * 4);
    std::memmove(&l->distances[k], &l->distances[k + 1], size_t(tail) * 4);
    std::memmove(&l->nearest[k], &l->nearest[k + 1], size_t(tail) * 4);
    l->count--;
    for (int i = 0; i < l->count; i++) {
        if (l->nearest[i] == k)
            findnearestcolour(l, i);
        else if (l->nearest[i] > k)
            l->nearest[i]--;
    }
}

// Nothing is blended: the entry with the smallest distance is dropped and its neighbour keeps its
// colour and weight. Returns 0 when no distance is below PALBUILD_FAR.
int mergeclosest(ColourList* l)
{
    int32_t best = PALBUILD_FAR;
    int found = -1;
    for (int i = 0; i < l->count; i++)
        if (l->distances[i] < best)
            best = l->distances[i], found = i;
    if (found < 0)
        return 0;
    removecolour(l, found);
    return 1;
}

void reducecolours(ColourList* l, int target)
{
    // One full search is enough, as removecolour keeps the distances current from then on.
    findallnearest(l);
    while (l->count > target) {
        if (!mergeclosest(l)) {
            // Only protected colours are left: keep the first ones rather
            // than search for ever.
            liblog(0, 1, "palette builder: %d protected colours, keeping the first %d\n", int(l->count), target);
            l->count = target;
        }
    }
}

// With use3dcard set, palette must hold 768 bytes whatever the target, because entries 254 and 255
// are written too.
void finishpalette(uint8_t* palette, int target)
{
    target = std::clamp(target, 1, 256);
    if (list) {
        reducecolours(list, target);
        const int n = std::min<int>(list->count, target);
        for (int i = 0; i < target; i++) {
            uint8_t* d = palette + i * 3;
            if (i < n)
                d[0] = list->colours[i][2], d[1] = list->colours[i][1], d[2] = list->colours[i][0];
            else  // unused entries keep the library's palette, so nothing drawn in them goes black
                std::memcpy(d, defaultpalette() + i * 3, 3);
        }
        int darkest = 0, sum = 1 << 30;
        for (int i = 0; i < n; i++) {
            const int s = palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2];
            if (s < sum)
                sum = s, darkest = i;
        }
        // Makes index 0 black at the cost of the darkest colour: if that is entry 12, slot 12
        // takes entry 0's colour before slot 0 is cleared.
        std::memcpy(palette + darkest * 3, palette, 3);
        palette[0] = palette[1] = palette[2] = 0;
        freememadr(list);
        list = nullptr;
    } else {
        std::memset(palette, 0, size_t(target) * 3);
    }
    // Comes last so that these two replace whatever the reduction left in their slots.
    if (use3dcard) {
        const uint8_t warm[3] = {25, 20, 15}, cool[3] = {15, 20, 25};
        std::memcpy(palette + 254 * 3, warm, 3);
        std::memcpy(palette + 255 * 3, cool, 3);
    }
}
