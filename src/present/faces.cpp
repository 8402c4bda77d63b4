/*
 * Builds each footballer's face by painting parts from a head bank into a small 8-bit window, at
 * two levels of detail. openfacewindows fetches the banks and makes a window per figure and level,
 * then updatefaces repaints those of any figure whose player has changed. A separate pair of
 * preview windows shares the banks and the painting code but is opened and closed on its own. The
 * banks must therefore be set before the preview is opened, and closefacewindows drops them for
 * both.
 */
#include "present/faces.h"

#include <cstdio>

#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/wins.h"
#include "present/fileslots.h"
#include "present/rendersetup.h"
#include "present/texpages.h"

namespace {

constexpr int ITEM_HIGHHEADS = 34, ITEM_MEDIUMHEADS = 35;
// Two teams of eleven: player i of team t is figure t * 11 + i.
constexpr int FACE_FIGURES = 22;
// Positions in a player's info array; its first two entries form the player id.
constexpr int ENTRY_HAIR = 12, ENTRY_FACIALHAIR = 13, ENTRY_FACE = 14;
constexpr uint32_t FACE_MEMFLAGS = 32;
constexpr const char* FACENAMES[FACE_LEVELS] = {"hifa", "mdfa"};
// Where each level's face lies on the figure's page.
constexpr int32_t FACEPOS[FACE_LEVELS][2] = {{192, 0}, {128, 64}};

// A window stays null when its bank lacks the plain face or the window could not be made, and the
// users of these arrays allow for that. The bank pointers are only kept here, never freed.
struct FaceState {
    void* banks[FACE_LEVELS] = {};
    WindowRecord* windows[FACE_FIGURES][FACE_LEVELS] = {};
    int32_t playerid[FACE_FIGURES] = {};
    WindowRecord* preview[FACE_LEVELS] = {};
};
FaceState faces;

void* headbank(int level)
{
    ShapeHeader* first[1];
    return getitemshapes(level == 0 ? ITEM_HIGHHEADS : ITEM_MEDIUMHEADS, first, 1);
}

// The part prefix + two digits, drawn over what is there (its clear pixels
// skipped); nothing when the bank has no such part.
void drawpart(int32_t level, const char* prefix, int32_t number)
{
    // Paints into the current window, so the caller sets that first and also checks level, which
    // indexes the banks directly. Number 7 with prefix "fa" looks up "fa07"; past 99 the name
    // would grow a third digit.
    if (number < 0 || number > 99 || !faces.banks[level])
        return;
    char name[24];
    std::snprintf(name, sizeof name, "%s%.2d", prefix, int(number));
    const ShapeHeader* part = findshape(faces.banks[level], name);
    if (part && shapetypeof(part) == SHAPE_8BIT)
        drawtransshape(part, 0, 0);
}

}  // namespace

void setfacebanks(void* high, void* medium)
{
    faces.banks[0] = high;
    faces.banks[1] = medium;
}

int openfacewindows()
{
    // Has to come before setfacebanks, because closing also clears the bank pointers.
    closefacewindows();
    setfacebanks(headbank(0), headbank(1));
    int made = 0;
    for (int level = 0; level < FACE_LEVELS; level++) {
        const ShapeHeader* image = faces.banks[level] ? findshape(faces.banks[level], FACENAMES[level]) : nullptr;
        if (!image)
            continue;
        const int w = shapewidth(image), h = shapeheight(image);
        for (int f = 0; f < FACE_FIGURES; f++) {
            WindowRecord* window = createwindowquiet(w, h, 8, FACE_MEMFLAGS);
            if (!window)
                continue;
            // The window's memory begins with a shape header, so its place on the figure's page
            // can be written straight into it.
            ShapeHeader* shape = reinterpret_cast<ShapeHeader*>(window->base);
            setshapepos(shape, FACEPOS[level][0], FACEPOS[level][1]);
            // Until a face is composed the window shows the bank's own.
            setcurrentwindow(window);
            drawshape(image, 0, 0);
            nullwindow();
            faces.windows[f][level] = window;
            made = 1;
        }
    }
    // Ids built from info are not negative, so -1 matches no player and the next updatefaces
    // composes every fielded figure.
    for (int32_t& id : faces.playerid)
        id = -1;
    // 1 as soon as one window exists; single figures or a whole level may still be without.
    return made;
}

void closefacewindows()
{
    for (auto& figure : faces.windows)
        for (WindowRecord*& w : figure) {
            if (w)
                freewindow(w);
            w = nullptr;
        }
    faces.banks[0] = faces.banks[1] = nullptr;
}

WindowRecord* getfacewindow(int32_t figure, int32_t level)
{
    if (figure < 0 || figure >= FACE_FIGURES || level < 0 || level >= FACE_LEVELS)
        return nullptr;
    return faces.windows[figure][level];
}

// Later parts cover earlier ones, so the order decides what shows. The window is not reset first:
// what the new parts leave clear still shows the old picture.
void composeface(WindowRecord* window, int32_t level, int32_t face, int32_t hair, int32_t facialhair)
{
    if (!window || level < 0 || level >= FACE_LEVELS)
        return;
    setcurrentwindow(window);
    drawpart(level, "fa", face);
    if (hair != FACE_NOHAIR)
        drawpart(level, "hr", hair);
    if (facialhair != FACE_NOFACIALHAIR)
        drawpart(level, "fh", facialhair);
    // Long hair falls over the beard.
    if (hair == 0 || hair == 11)
        drawpart(level, "hr", hair);
    nullwindow();
}

int32_t updatefaces()
{
    const MatchRenderSetup* s = getmatchrendersetup();
    int32_t composed = 0;
    for (int t = 0; s && t < 2; t++) {
        // Capped at eleven, since a twelfth player of the first team would land on figure 11, the
        // second team's first.
        const int32_t fielded = int32_t(s->teams[t].onpitch > 11 ? 11 : s->teams[t].onpitch);
        for (int32_t i = 0; i < fielded; i++) {
            const PlayerRenderEntry& e = s->teams[t].players[i];
            const int32_t f = t * 11 + i;
            const int32_t id = int32_t(e.info[0] | (e.info[1] << 8));
            // The id alone decides: a figure whose player stays the same keeps its face without
            // any drawing.
            if (id == faces.playerid[f])
                continue;
            faces.playerid[f] = id;
            for (int level = 0; level < FACE_LEVELS; level++)
                composeface(faces.windows[f][level], level, e.info[ENTRY_FACE], e.info[ENTRY_HAIR],
                            e.info[ENTRY_FACIALHAIR]);
            // Counts players, not windows, and includes those whose windows are missing.
            composed++;
        }
    }
    return composed;
}

int openpreviewfacewindows(int32_t page)
{
    closepreviewfacewindows();
    int made = 0;
    for (int level = 0; level < FACE_LEVELS; level++) {
        // Uses the banks already set; without them no window is made and the result is 0.
        const ShapeHeader* image = faces.banks[level] ? findshape(faces.banks[level], FACENAMES[level]) : nullptr;
        WindowRecord* window = image ? createwindowquiet(shapewidth(image), shapeheight(image), 8, FACE_MEMFLAGS)
                                     : nullptr;
        if (!window)
            continue;
        auto* shape = reinterpret_cast<ShapeHeader*>(window->base);
        setshapepos(shape, FACEPOS[level][0], FACEPOS[level][1]);
        setcurrentwindow(window);
        drawshape(image, 0, 0);
        nullwindow();
        faces.preview[level] = window;
        // Adds the window's own shape to the page under the plain face's name, after its position
        // and first picture are in place.
        addpiece(page, 0, FACENAMES[level], shape);
        made = 1;
    }
    return made;
}

void composepreviewface(int32_t face, int32_t hair, int32_t facialhair)
{
    for (int level = 0; level < FACE_LEVELS; level++) {
        WindowRecord* window = faces.preview[level];
        // With the banks dropped there is no plain face and drawpart paints nothing either, so the
        // preview keeps its last picture.
        const ShapeHeader* image = window && faces.banks[level] ? findshape(faces.banks[level], FACENAMES[level])
                                                                : nullptr;
        if (!window)
            continue;
        // A new face starts from the bank's plain one, not over the last.
        setcurrentwindow(window);
        if (image)
            drawshape(image, 0, 0);
        nullwindow();
        composeface(window, level, face, hair, facialhair);
    }
}

void closepreviewfacewindows()
{
    for (WindowRecord*& w : faces.preview) {
        if (w)
            freewindow(w);
        // Cleared so that a second close finds nothing to free and getpreviewfacewindow returns
        // null.
        w = nullptr;
    }
}

WindowRecord* getpreviewfacewindow(int32_t level)
{
    return level >= 0 && level < FACE_LEVELS ? faces.preview[level] : nullptr;
}
