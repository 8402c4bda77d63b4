/*
 * Picks a trophy archive for the match, then loads, poses and draws its model. The choice must
 * come first, since it assigns the file slot and sets the flag that the colour, opening and
 * drawing steps test. A failed load clears that flag, so later drawing does nothing.
 */
#include "present/trophy.h"

#include "lib/gfx/display.h"
#include "lib/gfx/shape.h"
#include "match/matchstate.h"
#include "present/classic.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/materials.h"
#include "present/maths3d.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/polyengine.h"
#include "present/texpages.h"

namespace {

constexpr int ITEM_TROPHYMODEL = 40;    // "trophy.pc"
constexpr int ITEM_TROPHYBANK = 41;     // "trophy.fsh"
constexpr int32_t GAMETYPE_CUPFINAL = 1;
constexpr int32_t GAMETYPE_WORLDFINAL = 8;

int32_t bank;
int present;
ObjectInstance* object;

const char* const BANKS[] = {"", "trophy.big", "world.big", "classic.big"};

// Gives null both for a missing item and for data that fails the shape bank check.
void* trophybank()
{
    uint32_t size = 0;
    void* data = getitemdata(ITEM_TROPHYBANK, &size);
    return data && checkshapebank(data, size) ? data : nullptr;
}

}  // namespace

void choosetrophybank()
{
    switch (matchstate.gametype) {
    case GAMETYPE_WORLDFINAL: bank = TROPHYBANK_WORLD; break;
    case GAMETYPE_CLASSIC: bank = getclassictrophybank(); break;
    case GAMETYPE_CUPFINAL: bank = TROPHYBANK_TROPHY; break;
    default: bank = TROPHYBANK_NONE; break;
    }
    // Keeps the index within BANKS, whatever the classic match's own choice returned.
    if (bank < TROPHYBANK_NONE || bank > TROPHYBANK_CLASSIC)
        bank = TROPHYBANK_NONE;
    setslotfile(FILESLOT_TROPHY, BANKS[bank], -1);
    present = bank != TROPHYBANK_NONE;
}

void addtrophycolours()
{
    if (!present)
        return;
    if (const void* b = trophybank())
        addbankpalette(b, 0, 16, 0);
}

void opentrophy()
{
    if (!present)
        return;
    void* b = trophybank();
    uint32_t size = 0;
    const void* model = getitemdata(ITEM_TROPHYMODEL, &size);
    if (!b || !model) {
        liblog(LOG_DDRAW, 0, "opentrophy - TROPHY FILES MISSING\n");
        present = 0;
        return;
    }
    // The page must exist before the materials are bound, as they are bound to its number.
    const int32_t page = makepage("Trophy", b, 128, 128, 0, 0, 0, 0);
    if (!use3dcard)
        remapbank(b, 1, 1);
    object = loadobject(model, size, 0, 0);
    if (!object) {
        liblog(LOG_DDRAW, 0, "opentrophy - %s\n", objectloaderror());
        present = 0;
        return;
    }
    bindobjectmaterials(object, &page, 1, nullptr, 1, nullptr, 0);
    // A full turn is 1024 units, so 1090 is one turn plus 66, about 23 degrees.
    ObjectMatrix turn;
    if (bank == TROPHYBANK_CLASSIC) {
        anglematrix(&turn, 1090, -710, -60);
        turn.t[0] = 95.0f, turn.t[1] = 0.0f, turn.t[2] = 15.0f;
    } else {
        anglematrix(&turn, 1050, -630, -120);
        turn.t[0] = 100.0f, turn.t[1] = 5.0f, turn.t[2] = 15.0f;
    }
    // The pose is written into the model's points once, so drawing needs only the view matrix.
    for (MeshNode* node = object->meshes; node; node = node->next)
        transformpoints(&turn, node->pointcount, node->points, node->points);
}

void drawtrophy(const ObjectMatrix* view)
{
    if (present && object)
        addobject(object, view);
}

// The material bindings are dropped while the object still exists. Clearing the flag means
// choosetrophybank must run again before another opening.
void closetrophy()
{
    if (object) {
        forgetboundmaterials(object);
        object = freeobject(object);
    }
    present = 0;
}

int32_t gettrophybank()
{
    return bank;
}

int trophypresent()
{
    return present;
}

ObjectInstance* gettrophyobject()
{
    return object;
}
