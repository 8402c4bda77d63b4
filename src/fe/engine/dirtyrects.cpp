/*
 * Gathers the areas to redraw as a list without overlaps. adddirtyrect cuts a rectangle to the
 * screen and passes it to addclipped, which holds it against the entries through mergeagainst: it
 * is dropped, cut into pieces that go through addclipped again, or trims the entry. What is left
 * is stored by append. Until initdirtyrects sets a capacity, additions are ignored.
 */
#include "fe/engine/dirtyrects.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<DirtyRect> entries;
int capacity;

bool isempty(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Edges are inclusive, so left equal to right is still one pixel wide.
    return right < left || top > bottom;
}

void append(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (int(entries.size()) < capacity) {
        entries.push_back(DirtyRect{left, top, right, bottom, 0});
        return;
    }
    // No room for one more piece: one rectangle around everything keeps every
    // pixel that must be drawn, and the list stays disjoint.
    DirtyRect all{left, top, right, bottom, 0};
    for (const DirtyRect& e : entries) {
        all.left = std::min(all.left, e.left);
        all.top = std::min(all.top, e.top);
        all.right = std::max(all.right, e.right);
        all.bottom = std::max(all.bottom, e.bottom);
    }
    entries.assign(1, all);
}

void addclipped(int32_t l, int32_t t, int32_t r, int32_t b);

// Merges the new rectangle against entry i: true when it is settled (inside
// the entry, or handed on in pieces).
bool mergeagainst(size_t i, int32_t l, int32_t t, int32_t r, int32_t b)
{
    DirtyRect& e = entries[i];
    if (e.covered || l > e.right || r < e.left || t > e.bottom || b < e.top)
        return false;
    if (l <= e.left && r >= e.right && t <= e.top && b >= e.bottom) {
        // Only marked here; addclipped erases it after its walk, so the indices of the entries
        // still to be tested do not shift.
        e.covered = 1;
        return false;
    }
    const bool L = l <= e.left, R = r >= e.right, T = t <= e.top && b >= e.top, B = b >= e.bottom;
    // Copies: a piece added below may move the list.
    const DirtyRect E = e;
    // The bits name the edges of the entry that the new rectangle reaches: 8 left, 4 right, 2 top,
    // 1 bottom. With an entry 100,100 to 200,200 and a new 50,50 to 150,150 the value is 8 | 2,
    // and the pieces are 100,50 to 150,99 and 50,50 to 99,150.
    switch ((L ? 8 : 0) | (R ? 4 : 0) | (T ? 2 : 0) | (B ? 1 : 0)) {
    case 0:
        return true;
    case 2:
        addclipped(l, t, r, E.top - 1);
        return true;
    case 8:
        addclipped(l, t, E.left - 1, b);
        return true;
    case 8 | 2:
        addclipped(E.left, t, r, E.top - 1);
        addclipped(l, t, E.left - 1, b);
        return true;
    case 1:
        addclipped(l, E.bottom + 1, r, b);
        return true;
    case 2 | 1:
        addclipped(l, t, r, E.top - 1);
        addclipped(l, E.bottom + 1, r, b);
        return true;
    case 8 | 1:
        addclipped(E.left, E.bottom + 1, r, b);
        addclipped(l, t, E.left - 1, b);
        return true;
    case 8 | 2 | 1:
        // The new rectangle spans the full height, so the entry gives way instead: it shrinks, and
        // the new one goes on to the next entry whole.
        e.left = r + 1;
        return false;
    case 4:
        addclipped(E.right + 1, t, r, b);
        return true;
    case 4 | 2:
        addclipped(l, t, E.right, E.top - 1);
        addclipped(E.right + 1, t, r, b);
        return true;
    case 8 | 4:
        addclipped(l, t, E.left - 1, b);
        addclipped(E.right + 1, t, r, b);
        return true;
    case 8 | 4 | 2:
        e.top = b + 1;
        return false;
    case 4 | 1:
        addclipped(l, E.bottom + 1, E.right, b);
        addclipped(E.right + 1, t, r, b);
        return true;
    case 4 | 2 | 1:
        e.right = l - 1;
        return false;
    case 8 | 4 | 1:
        e.bottom = t - 1;
        return false;
    default:   // L R T B covers the entry, handled above
        return false;
    }
}

void addclipped(int32_t l, int32_t t, int32_t r, int32_t b)
{
    // Cuts along a shared edge give empty pieces, which end here: with r equal to E.right, the
    // right-hand piece would run from r + 1 to r.
    if (isempty(l, t, r, b))
        return;
    const size_t present = entries.size();
    bool settled = false;
    for (size_t i = 0; i < present && i < entries.size() && !settled; i++)
        settled = mergeagainst(i, l, t, r, b);
    if (!settled)
        append(l, t, r, b);
    std::erase_if(entries, [](const DirtyRect& e) { return e.covered != 0; });
}

}  // namespace

void initdirtyrects(int n)
{
    capacity = std::max(n, 1);
    entries.clear();
    entries.reserve(size_t(capacity));
}

void freedirtyrects()
{
    entries.clear();
    entries.shrink_to_fit();
    capacity = 0;
}

void adddirtyrect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (isempty(left, top, right, bottom) || capacity == 0)
        return;
    // Slides start off the screen: only what is on it is ever drawn.
    addclipped(std::max(left, 0), std::max(top, 0), std::min(right, FEDIRTY_WIDTH - 1),
               std::min(bottom, FEDIRTY_HEIGHT - 1));
}

void cleardirtyrects()
{
    entries.clear();
}

int getdirtyrects(const DirtyRect** list)
{
    // Points into the list itself, so it holds only until the list next changes.
    if (list)
        *list = entries.data();
    return int(entries.size());
}
