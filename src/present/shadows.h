// The figures' shadows on the grass and the two pitch spots.
//
// A far figure casts one long textured quad; a nearer one a shorter quad
// away from the feet plus a dark triangle from it to each foot, so that the
// shadow follows the legs. Under floodlights every shadow goes down four
// times, once toward each corner of the ground. The quads are kept for eight
// headings, so a figure costs four additions a corner and one projection.
#pragma once
#include <cstdint>

#include "present/maths3d.h"

struct ObjectInstance;

constexpr int SHADOW_HEADINGS = 8;
constexpr int SHADOW_DAYQUAD = 5;                 // five eighths of a turn
constexpr uint32_t SHADOW_DAYCOLOUR = 0x4D000000;
constexpr uint32_t SHADOW_NIGHTCOLOUR = 0x26000000;

// A ground point relative to the figure.
struct ShadowCorner {
    float x, z;
};

void loadshadowmodel();
// The shadow and spot pictures of the pitch page, looked up again.
void lookupshadowpieces();
ObjectInstance* getshadowmodel();
void freeshadowmodel();
// Floodlit shadows at night, unless the ball itself is the light.
void setshadowlightmode();
int32_t getshadowlightmode();
uint32_t getshadowcolour();
void setshadowheight(float height);
void buildshadowquads();
// The shadows fall away from the ball: heading and elevation in 1024ths of a turn.
void aimshadows(int32_t heading, int32_t elevation);
// Quad k (0..7) of the long (far figures) or the near table.
const ShadowCorner* getshadowquad(int32_t longtable, int32_t k);
// Camera: world to camera. bones: the figure's bone matrices in camera space.
void drawplayershadow(const ObjectMatrix* camera, const ObjectMatrix* bones, const FVector3& world, int32_t level);

// The leg triangles of a near shadow: each from the quad's near edge (a, b)
// to one foot. A foot inside the other's triangle casts none of its own; the
// two are otherwise kept from overlapping, which would darken the grass
// twice. Returns how many triangles (0..2) were written, three corners each.
int32_t shadowlegtriangles(ShadowCorner a, ShadowCorner b, ShadowCorner left, ShadowCorner right,
                           ShadowCorner out[2][3]);

void setupspots();
// Forgets the shadow and spot pieces when the scene that holds them closes.
void forgetshadowpieces();
void remapspottexture();
void drawspots(const ObjectMatrix* view);
