// Object materials, texture animation and shape keywords.
//
// An object's materials name their pictures by 4-character piece names;
// bindobjectmaterials finds the pieces in the texture pages, gives every
// polygon its final texture coordinates (floats within the piece's cell on a
// 3D card, texel pairs in software) and groups the polygons of each node into
// prebuilt meshes that the card draws with one call per run. Artists mark
// shapes with keyword lines in their comments: "TANIM id,frame,duration"
// makes a shape a frame of a texture animation, "TRANS" a transparent
// texture.
#pragma once
#include <cstdint>

#include "present/objects.h"

struct ShapeHeader;

constexpr int TEXANIM_MAX = 10;
constexpr int TEXANIM_FRAMES = 10;
constexpr int TEXANIM_LINKS = 20;
constexpr int KEYWORD_VALUES = 5;
constexpr int TANIM_TICKS = 12;    // a TANIM duration unit

// Material kinds once bound (ObjectMaterial::kind).
enum : uint32_t {
    MATERIAL_FLAT = 0,
    MATERIAL_TEXTURED = 1,
    MATERIAL_TRANSPARENT = 2,
    MATERIAL_PALETTE = 3,
    MATERIAL_PALETTETRANSPARENT = 4,
    MATERIAL_SPECIAL = 6,
};

using MaterialCallback = void (*)(ObjectInstance* object);

// allowed: the palette slots (0 or 1) a '_' material may take.
void bindobjectmaterials(ObjectInstance* object, const int32_t* pages, int32_t pagecount, MaterialCallback callback,
                         int32_t buildmeshes, const int32_t* allowed, int32_t allowedcount);
// 1 when the keyword stands in the shape's comment; with both outputs the
// numbers of its line (at most 5 of at most 9 digits).
int getshapekeyword(const ShapeHeader* shape, const char* keyword, int32_t* count, int32_t* values);
int bankhastransparency(const void* bank);

void resettextureanimations();
void addtextureanimations(ObjectInstance* object, const int32_t* pages, const void* const* banks, int32_t bankcount,
                          int32_t pagecount);
void animatetextures();

struct TextureAnimation {
    int32_t id;
    int32_t frames;
    int32_t duration[TEXANIM_FRAMES];           // ticks
    const ShapeHeader* shape[TEXANIM_FRAMES];
    const void* piece[TEXANIM_FRAMES];          // TexturePiece
    int32_t current;
    uint32_t lastchange;                        // timerticks
    ObjectMaterial* material;
    int32_t linked;
    PolygonRecord* polygons[TEXANIM_LINKS];
    float coords[TEXANIM_LINKS][TEXANIM_FRAMES][8];   // four u, four v
};
const TextureAnimation* gettextureanimation(int32_t index);
int32_t gettextureanimationcount();

// The texture pages keep the materials they bound: after a driver reset and
// rebuild every bound material takes its texture's new handle. An object's
// materials are forgotten when it is freed, all of them when the pages reset.
void renewboundmaterials();
void forgetboundmaterials(const ObjectInstance* object = nullptr);
