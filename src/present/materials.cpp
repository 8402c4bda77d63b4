/*
 * Binds the pictures an object's materials name to pieces in the texture pages, rewrites the
 * polygons' texture coordinates for the card or for software, groups polygons into meshes and runs
 * the texture animations. Binding has a fixed order: materials first, because the coordinates need
 * their pieces, then the coordinates, the callback, and last the meshes, which copy the
 * coordinates. Animations are added after binding, since they start from the bound shapes and
 * coordinates. The animation table and the list of bound objects keep plain pointers into objects,
 * so both must be cleared of an object before its memory goes.
 */
#include "present/materials.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/timer.h"
#include "present/picturetime.h"
#include "lib/gfx/display.h"
#include "lib/gfx/shape.h"
#include "present/display.h"
#include "present/polyengine.h"
#include "present/texpages.h"

namespace {

constexpr int BOUND_MAX = 64;
constexpr int MESH_MAXVERTICES = POLYENGINE_MESHCODES;   // what the engine draws as one mesh

TextureAnimation animations[TEXANIM_MAX];
int32_t animationcount;
ObjectInstance* bound[BOUND_MAX];
int32_t boundcount;

// A material that lost its picture in bindmaterial is flat by now, so its polygons' coordinates
// are left as they were loaded.
bool textured(const ObjectMaterial* m)
{
    return m && m->kind != MATERIAL_FLAT && m->shape;
}

// A piece's size in texels on its page (halved on a half-size page).
void piecesize(const TexturePiece* piece, int32_t* w, int32_t* h)
{
    int32_t x, y;
    // A negative result from piececell means the piece has no cell to measure, and the picture's
    // own size is used.
    if (piececell(piece, &x, &y, w, h) < 0 && piece) {
        *w = shapewidth(piece->shape);
        *h = shapeheight(piece->shape);
    }
}

float clamp01(float f)
{
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// Resolves one material. A four-character name that starts with '_' carries its palette slot in
// the last letter, in either case: "_xyb" asks for slot 1 and is searched as "_xy@". The slot
// stays -1 when it is not among the allowed ones, but the '@' name is searched all the same.
void bindmaterial(ObjectMaterial* m, const int32_t* pages, int32_t pagecount, const int32_t* allowed,
                  int32_t allowedcount)
{
    m->paletteslot = -1;
    char name[5];
    std::memcpy(name, m->name, sizeof name);
    if (name[0] == '_' && name[1] && name[2] && name[3]) {
        const char letter = name[3];
        const int32_t slot = std::islower(static_cast<unsigned char>(letter)) ? letter - 'a' : letter - 'A';
        name[3] = '@';
        for (int32_t i = 0; i < allowedcount; i++)
            if (allowed[i] == slot)
                m->paletteslot = slot;
    }
    // A clone holds no pieces of its own: it shows its source's, so a
    // model bound against a figure's recoloured clones finds them there.
    int32_t sources[TEXPAGE_MAX];
    // Pages beyond TEXPAGE_MAX are not searched, which keeps the local array in bounds.
    const int32_t count = pagecount < TEXPAGE_MAX ? pagecount : TEXPAGE_MAX;
    for (int32_t k = 0; k < count; k++) {
        const TexturePage* listed = getpage(pages[k]);
        sources[k] = listed && listed->clonemode == CLONE_OF ? listed->source : pages[k];
    }
    const TexturePiece* piece = findpiece(name, sources, count);
    if (!piece) {
        // A picture nobody loaded: the polygons keep their flat colour.
        liblog(LOG_DDRAW, 1, "bindobjectmaterials - NO PIECE %.4s\n", name);
        // Flat kind and draw mode 0 together keep these polygons out of the coordinate pass and
        // out of the meshes.
        m->kind = MATERIAL_FLAT;
        m->drawmode = 0;
        return;
    }
    const TexturePage* page = getpage(piece->page);
    m->piece = piece;
    m->texture = piece->texture;
    m->shape = piece->shape;
    // The palette has one form for the card and one for software, and a page without a palette
    // gives null.
    m->palette = !page->palette ? nullptr : use3dcard ? page->cardpalette : page->palette;
    // Only the plain textured kind is refined, by the page's palette and the TRANS keyword;
    // MATERIAL_SPECIAL passes through unchanged.
    if (m->kind == MATERIAL_TEXTURED) {
        const bool palette = page->palette != nullptr;
        if (palette)
            m->kind = MATERIAL_PALETTE;
        if (getshapekeyword(piece->shape, "TRANS", nullptr, nullptr))
            m->kind = palette ? MATERIAL_PALETTETRANSPARENT : MATERIAL_TRANSPARENT;
    }
    m->drawmode = int32_t(m->kind);
}

// The file's 16.16 (u, v) of each corner become float coordinates inside
// the piece's cell; a coordinate of exactly 1 moves half a texel inward.
void cardcoordinates(PolygonRecord& poly)
{
    const auto* piece = static_cast<const TexturePiece*>(poly.material->piece);
    int32_t pairs[4][2];
    for (int k = 0; k < 4; k++) {
        pairs[k][0] = poly.texel[k][0];
        pairs[k][1] = poly.texel[k][1];
    }
    // A record whose word is 0 does not use its own coordinates but shows the whole picture,
    // corner by corner.
    if (poly.word == 0) {
        const int32_t square[4][2] = {{0, 65536}, {65536, 65536}, {65536, 0}, {0, 0}};
        std::memcpy(pairs, square, sizeof pairs);
    }
    int32_t w = 1, h = 1;
    piecesize(piece, &w, &h);
    float u[4] = {}, v[4] = {};
    for (uint32_t k = 0; k < 4 && k < poly.count; k++) {
        // The file's u runs against the card's: 0 becomes 1 and 65536 becomes 0, while v keeps its
        // direction.
        float fu = clamp01(1.0f - float(pairs[k][0]) / 65536.0f);
        float fv = clamp01(float(pairs[k][1]) / 65536.0f);
        // In a piece 64 texels wide, 1 becomes 1 - 0.5/63, about 0.992, so that sampling does not
        // reach the neighbouring piece. A width of 1 is left out because it would divide by zero.
        if (fu == 1.0f && w > 1)
            fu = 1.0f - 0.5f / float(w - 1);
        if (fv == 1.0f && h > 1)
            fv = 1.0f - 0.5f / float(h - 1);
        // The cell is taken as an upright rectangle: u runs from corner 0 to corner 1 and v from
        // corner 0 to corner 2. A triangle's fourth pair stays 0.
        u[k] = piece->u[0] + (piece->u[1] - piece->u[0]) * fu;
        v[k] = piece->v[0] + (piece->v[2] - piece->v[0]) * fv;
    }
    std::memcpy(poly.card.u, u, sizeof u);
    std::memcpy(poly.card.v, v, sizeof v);
    // The first corner's pair is repeated bit for bit in the spare fields, as softwarecoordinates
    // repeats its first corner at index 4.
    std::memcpy(&poly.card.spare[0], &u[0], 4);
    std::memcpy(&poly.card.spare[1], &v[0], 4);
}

// 16.16 times a whole number, rounded by the bit below the result.
int32_t scaled(int32_t value, int32_t by)
{
    // The product is taken in 64 bits so that it cannot overflow. Half of the picture 64 texels
    // wide is 32768 * 63, or 31.5 texels, and the added half rounds it to 32.
    const int64_t p = int64_t(value) * by;
    return int32_t((p + 0x8000) >> 16);
}

// Turns the 16.16 pairs into whole texels in place, for records whose word is 1. The fractions are
// gone afterwards, so this must run once for a loaded object: a second pass would read texel
// numbers as 16.16 values.
void softwarecoordinates(PolygonRecord& poly)
{
    if (poly.word == 1) {
        const ShapeHeader* s = poly.material->shape;
        int32_t w = shapewidth(s), h = shapeheight(s);
        if (const auto* piece = static_cast<const TexturePiece*>(poly.material->piece))
            piecesize(piece, &w, &h);
        for (uint32_t k = 0; k < 4 && k < poly.count; k++) {
            // The file's (u, v) are taken within 0..1, as on a card: the
            // texture mapper steps from corner to corner and must stay
            // inside the picture.
            const int32_t u = std::clamp(poly.texel[k][0], 0, 65536);
            // Here v is turned over and u is not: a v of 0 lands on the last row, h - 1, and 65536
            // on row 0.
            const int32_t v = 65536 - std::clamp(poly.texel[k][1], 0, 65536);
            poly.texel[k][0] = scaled(u, w - 1);
            poly.texel[k][1] = scaled(v, h - 1);
        }
    }
    // The first corner stands again behind the four possible ones, whatever the polygon's count,
    // and also for records whose texels were left alone.
    poly.texel[4][0] = poly.texel[0][0];
    poly.texel[4][1] = poly.texel[0][1];
}

// One future mesh while it is being collected. The members are polygon indices in the node's old
// order, so they must be used before the records are rearranged.
struct Run {
    uint32_t count;
    TextureHandle texture;
    int32_t slot;
    std::vector<int32_t> members;
};

// Polygons of one vertex count, texture and palette slot become one run of
// records; the first record of each run carries the mesh the card draws.
void buildmeshes(ObjectInstance* object)
{
    // The mesh block hangs on extra, and building again would lose the pointer to the first block.
    if (object->extra) {
        liblog(LOG_DDRAW, 1, "bindobjectmaterials - MESHES ALREADY BUILT\n");
        return;
    }
    // A mesh still held in vectors, because the sizes of all meshes must be known before the one
    // block for them is reserved. It names its first record by index in the node's new order.
    struct Built {
        MeshNode* node;
        int32_t first;
        std::vector<DriverVertex> vertices;
        std::vector<uint32_t> points;
        std::vector<uint32_t> indices;
        int32_t polygons;
        uint32_t count;
    };
    std::vector<Built> built;
    for (MeshNode* node = object->meshes; node; node = node->next) {
        std::vector<Run> runs;
        // -1 marks a polygon that joins no run and is drawn by itself.
        std::vector<int32_t> runof(size_t(node->polygoncount), -1);
        for (int32_t i = 0; i < node->polygoncount; i++) {
            const PolygonRecord& p = node->polygons[i];
            const ObjectMaterial* m = p.material;
            // Animated pictures stay out because animatetextures rewrites their polygons'
            // coordinates, and a mesh would go on showing the copies it took here. Flat polygons
            // and those without three or four corners stay out too.
            if (!m || m->drawmode == 0 || (p.count != 3 && p.count != 4) ||
                getshapekeyword(m->shape, "TANIM", nullptr, nullptr))
                continue;
            int32_t r = 0;
            // A full run no longer matches, so a further polygon of the same look opens another.
            // The limit counts corners before any are shared, so neither the vertices nor the
            // indices of a run can exceed it.
            while (r < int32_t(runs.size()) &&
                   !(runs[size_t(r)].count == p.count && runs[size_t(r)].texture == m->texture &&
                     runs[size_t(r)].slot == m->paletteslot &&
                     (runs[size_t(r)].members.size() + 1) * p.count <= size_t(MESH_MAXVERTICES)))
                r++;
            if (r == int32_t(runs.size()))
                runs.push_back({p.count, m->texture, m->paletteslot, {}});
            runs[size_t(r)].members.push_back(i);
            runof[size_t(i)] = r;
        }
        // The new order: each run where its first member stood, singles in place.
        std::vector<PolygonRecord> order;
        // Holds where each run begins in the new order; a value of 0 or more also says that the
        // run has already been written out.
        std::vector<int32_t> starts(runs.size(), -1);
        // For example, the polygons a, x, b, where a and b share a run and x has none, come out as
        // a, b, x.
        for (int32_t i = 0; i < node->polygoncount; i++) {
            const int32_t r = runof[size_t(i)];
            if (r < 0) {
                order.push_back(node->polygons[i]);
                continue;
            }
            if (starts[size_t(r)] >= 0)
                continue;
            starts[size_t(r)] = int32_t(order.size());
            for (int32_t m : runs[size_t(r)].members)
                order.push_back(node->polygons[m]);
        }
        // The number of records stays the same but their places change. A pointer to a record
        // taken earlier may now show another polygon, so addtextureanimations, which keeps such
        // pointers, has to come after this.
        std::copy(order.begin(), order.end(), node->polygons);
        for (size_t r = 0; r < runs.size(); r++) {
            Built b{node, starts[r], {}, {}, {}, int32_t(runs[r].members.size()), runs[r].count};
            for (int32_t k = 0; k < b.polygons; k++) {
                const PolygonRecord& p = node->polygons[b.first + k];
                for (uint32_t c = 0; c < p.count; c++) {
                    size_t found = 0;
                    // A vertex is shared only when the point and both coordinates are exactly
                    // equal. Two quads with a common edge and matching coordinates need 6 vertices
                    // for their 8 indices; a seam in the texture keeps its vertices apart.
                    while (found < b.points.size() &&
                           !(b.points[found] == p.point[c] && b.vertices[found].u == p.card.u[c] &&
                             b.vertices[found].v == p.card.v[c]))
                        found++;
                    if (found == b.points.size()) {
                        // Only the colour and the texture coordinates are filled in, the rest
                        // stays zero. The entry of the same index in points says which of the
                        // object's points the vertex stands for.
                        DriverVertex dv{};
                        dv.colour = 0xFFFFFFFF;
                        dv.u = p.card.u[c];
                        dv.v = p.card.v[c];
                        b.vertices.push_back(dv);
                        b.points.push_back(p.point[c]);
                    }
                    b.indices.push_back(uint32_t(found));
                }
            }
            built.push_back(std::move(b));
        }
    }
    if (built.empty())
        return;
    // Each mesh starts on its record's alignment: an odd count of indices
    // before it would otherwise leave the next record's pointers misaligned.
    constexpr size_t align = alignof(PolyMesh);
    // Rounds a mesh's size up to the alignment: with an alignment of 8, 100 bytes become 104. The
    // filling loop below steps by the same function, so the two cannot disagree.
    const auto meshbytes = [](const Built& b) {
        const size_t raw = sizeof(PolyMesh) + b.vertices.size() * sizeof(DriverVertex) +
                           (b.points.size() + b.indices.size()) * sizeof(uint32_t);
        return (raw + align - 1) / align * align;
    };
    size_t bytes = 0;
    for (const Built& b : built)
        bytes += meshbytes(b);
    // Error reporting is off for this one reservation and then put back, because a failure is
    // handled here: the object stays without meshes and its regrouped records remain valid.
    const int saved = libreporterrors;
    libreporterrors = 0;
    auto* block = static_cast<uint8_t*>(reservememadr("MESH", int32_t(bytes), 0));
    libreporterrors = saved;
    if (!block) {
        liblog(LOG_DDRAW, 0, "bindobjectmaterials - NO MEMORY FOR MESHES\n");
        return;
    }
    // All meshes lie in this one block, so extra is the only pointer needed to release them.
    object->extra = block;
    uint8_t* at = block;
    for (Built& b : built) {
        auto* mesh = reinterpret_cast<PolyMesh*>(at);
        uint8_t* const next = at + meshbytes(b);
        at += sizeof(PolyMesh);
        mesh->polygons = b.polygons;
        // vertexcount is the number of corners of each polygon, 3 or 4, while vertices is how many
        // distinct vertices the mesh holds.
        mesh->vertexcount = int32_t(b.count);
        mesh->vertices = int32_t(b.vertices.size());
        // The arrays follow their header in the order vertices, point indices, indices. The mesh
        // points into its own block, so the block cannot be moved or copied as plain bytes.
        mesh->vertex = reinterpret_cast<DriverVertex*>(at);
        std::memcpy(at, b.vertices.data(), b.vertices.size() * sizeof(DriverVertex));
        at += b.vertices.size() * sizeof(DriverVertex);
        mesh->pointindex = reinterpret_cast<uint32_t*>(at);
        std::memcpy(at, b.points.data(), b.points.size() * sizeof(uint32_t));
        at += b.points.size() * sizeof(uint32_t);
        mesh->indices = reinterpret_cast<uint32_t*>(at);
        std::memcpy(at, b.indices.data(), b.indices.size() * sizeof(uint32_t));
        at = next;
        // The other records of the run get no mesh; the polygon count in the mesh tells how many
        // records it covers.
        b.node->polygons[b.first].mesh = mesh;
    }
}

// Lists an object once, however often it is bound. When the list is full the object is still
// bound, but renewboundmaterials will not reach it after a driver reset.
void remember(ObjectInstance* object)
{
    for (int32_t i = 0; i < boundcount; i++)
        if (bound[i] == object)
            return;
    if (boundcount < BOUND_MAX)
        bound[boundcount++] = object;
    else
        liblog(LOG_DDRAW, 0, "bindobjectmaterials - TOO MANY OBJECTS TO RENEW\n");
}

}  // namespace

void bindobjectmaterials(ObjectInstance* object, const int32_t* pages, int32_t pagecount, MaterialCallback callback,
                         int32_t meshes, const int32_t* allowed, int32_t allowedcount)
{
    if (!object)
        return;
    for (int32_t i = 0; i < object->materialcount; i++) {
        ObjectMaterial* m = &object->materials[i];
        // Kinds that an earlier binding already refined, such as MATERIAL_PALETTE, are not
        // searched again.
        if (m->kind == MATERIAL_TEXTURED || m->kind == MATERIAL_SPECIAL)
            bindmaterial(m, pages, pagecount, allowed, allowedcount);
    }
    for (MeshNode* node = object->meshes; node; node = node->next)
        for (int32_t i = 0; i < node->polygoncount; i++) {
            PolygonRecord& poly = node->polygons[i];
            if (!textured(poly.material))
                continue;
            if (use3dcard)
                cardcoordinates(poly);
            else
                softwarecoordinates(poly);
        }
    if (use3dcard)
        remember(object);
    // The callback sees finished materials and coordinates, and what it changes in them still
    // enters the meshes.
    if (callback)
        callback(object);
    if (meshes && use3dcard)
        buildmeshes(object);
}

// Finds the first place where the keyword stands as a plain substring, so it also matches inside a
// longer word. The outputs are written only when it is found and both are given; otherwise they
// keep what the caller put there.
int getshapekeyword(const ShapeHeader* shape, const char* keyword, int32_t* count, int32_t* values)
{
    // A colour table stands in a bank like a picture but carries no comment.
    const char* comment = shape && !isclutcode(shape->code) ? getshapecomment(shape) : nullptr;
    const char* at = comment && keyword && *keyword ? std::strstr(comment, keyword) : nullptr;
    if (!at)
        return 0;
    if (count && values) {
        int32_t n = 0, digits = 0, value = 0;
        // In "TANIM 3,1,4" the commas store 3 and 1, and the 4 is stored after the loop because no
        // comma follows it. Other characters are skipped, so "1 2" reads as 12, and nothing before
        // a comma counts as 0.
        for (const char* p = at + std::strlen(keyword); *p && *p != '\n' && *p != '\r' && n < KEYWORD_VALUES; p++) {
            if (*p >= '0' && *p <= '9') {
                // Digits after the ninth are dropped, which keeps the value within 32 bits.
                if (digits < 9)
                    value = value * 10 + (*p - '0');
                digits++;
            } else if (*p == ',') {
                values[n++] = value;
                digits = value = 0;
            }
        }
        if (digits && n < KEYWORD_VALUES)
            values[n++] = value;
        *count = n;
    }
    return 1;
}

int bankhastransparency(const void* bank)
{
    if (!bank)
        return 0;
    const uint32_t n = getshapecount(bank);
    for (uint32_t i = 0; i < n; i++)
        if (getshapekeyword(getshapeentry(bank, i), "TRANS", nullptr, nullptr))
            return 1;
    return 0;
}

// Clearing the count is enough, as an entry is zeroed when it is taken again. This must come
// before the next animatetextures once an animated object has been freed.
void resettextureanimations()
{
    animationcount = 0;
}

// Gives every material whose shape carries TANIM with an id its own animation, made of the shapes
// with the same id in all the banks. On a card it also works out, for each linked polygon, the
// coordinates of every frame in advance.
void addtextureanimations(ObjectInstance* object, const int32_t* pages, const void* const* banks, int32_t bankcount,
                          int32_t pagecount)
{
    if (!object)
        return;
    for (int32_t i = 0; i < object->materialcount; i++) {
        ObjectMaterial* m = &object->materials[i];
        int32_t n = 0, values[KEYWORD_VALUES] = {};
        if (!m->shape || !getshapekeyword(m->shape, "TANIM", &n, values) || n < 1)
            continue;
        if (animationcount >= TEXANIM_MAX) {
            liblog(LOG_DDRAW, 1, "addtextureanimations - MORE THAN %d ANIMATIONS\n", TEXANIM_MAX);
            break;
        }
        TextureAnimation& a = animations[animationcount++];
        a = TextureAnimation{};
        a.id = values[0];
        a.lastchange = timerticks;
        a.material = m;
        int32_t found = 0;
        for (int32_t b = 0; b < bankcount; b++) {
            const void* bank = banks[b];
            const uint32_t shapes = bank ? getshapecount(bank) : 0;
            for (uint32_t s = 0; s < shapes; s++) {
                const ShapeHeader* shape = getshapeentry(bank, s);
                int32_t k = 0, v[KEYWORD_VALUES] = {};
                // The id alone is enough for the material's own shape, but a frame must also give
                // its number.
                if (!getshapekeyword(shape, "TANIM", &k, v) || k < 2 || v[0] != a.id)
                    continue;
                const int32_t frame = v[1];
                if (frame < 0 || frame >= TEXANIM_FRAMES)
                    continue;
                char name[4];
                getshapename(bank, s, reinterpret_cast<uint32_t*>(name));
                // A third number of 5 gives 60 ticks. A missing one gives 0, which is filled in
                // below.
                a.duration[frame] = (k > 2 ? v[2] : 0) * TANIM_TICKS;
                a.shape[frame] = shape;
                a.piece[frame] = findpiece(name, pages, pagecount);
                found++;
            }
        }
        // The number of matching shapes is taken as the number of frames, so the artist's frames
        // must count up from 0 without gaps or repeats.
        a.frames = found > TEXANIM_FRAMES ? TEXANIM_FRAMES : found;
        // A duration of 0 would halt animatetextures on that frame, so it becomes as many ticks as
        // there are frames.
        for (int32_t f = 0; f < a.frames; f++)
            if (a.duration[f] == 0)
                a.duration[f] = a.frames;
        // Back and forth: 0, 1, 2, 3, 2, 1.
        const int32_t n0 = a.frames;
        // Two frames add nothing, as they already alternate. Seven frames leave room for only 5, 4
        // and 3 of the way back before the table is full.
        for (int32_t f = n0 - 2; f >= 1 && a.frames < TEXANIM_FRAMES; f--) {
            a.duration[a.frames] = a.duration[f];
            a.shape[a.frames] = a.shape[f];
            a.piece[a.frames] = a.piece[f];
            a.frames++;
        }
        if (!use3dcard || !object->meshes)
            continue;
        MeshNode* node = object->meshes;
        const auto* first = static_cast<const TexturePiece*>(a.piece[0]);
        for (int32_t p = 0; p < node->polygoncount && first; p++) {
            PolygonRecord& poly = node->polygons[p];
            if (poly.material != m)
                continue;
            if (a.linked >= TEXANIM_LINKS) {
                liblog(LOG_DDRAW, 1, "addtextureanimations - MORE THAN %d POLYGONS\n", TEXANIM_LINKS);
                break;
            }
            const int32_t l = a.linked++;
            a.polygons[l] = &poly;
            for (int32_t f = 0; f < a.frames; f++) {
                const auto* piece = static_cast<const TexturePiece*>(a.piece[f]);
                for (int c = 0; c < 4; c++) {
                    // The polygon's coordinates are taken to lie in frame 0's cell and are shifted
                    // by the distance between the two cells. A u of 0.30 with cells starting at
                    // 0.25 and 0.50 becomes 0.55. A frame without a piece keeps the polygon's own
                    // coordinates.
                    a.coords[l][f][c] = poly.card.u[c] + (piece ? piece->u[c] - first->u[c] : 0.0f);
                    a.coords[l][f][4 + c] = poly.card.v[c] + (piece ? piece->v[c] - first->v[c] : 0.0f);
                }
            }
        }
    }
}

void animatetextures()
{
    const uint32_t now = timerticks;
    for (int32_t i = 0; i < animationcount; i++) {
        TextureAnimation& a = animations[i];
        if (a.frames < 2)
            continue;
        // Unsigned subtraction gives the right distance even when the tick counter has wrapped
        // round.
        uint32_t elapsed = now - a.lastchange;
        bool changed = false;
        // Catches up over several frames after a long pause: with 12 ticks a frame, 30 elapsed
        // ticks advance two frames. The 6 left over are not carried on, because lastchange becomes
        // now. The test for a positive duration keeps the loop from running forever.
        while (a.duration[a.current] > 0 && elapsed >= uint32_t(a.duration[a.current])) {
            elapsed -= uint32_t(a.duration[a.current]);
            a.current = (a.current + 1) % a.frames;
            if (a.shape[a.current])
                a.material->shape = a.shape[a.current];
            if (const auto* piece = static_cast<const TexturePiece*>(a.piece[a.current]))
                a.material->texture = piece->texture;
            a.lastchange = now;
            changed = true;
        }
        // The time of the next change is announced on every call, also when the frame stayed the
        // same.
        if (a.duration[a.current] > 0)
            pictureholdsuntil(a.lastchange + uint32_t(a.duration[a.current]));
        // In software the new shape in the material is enough; on a card the linked polygons must
        // also move to the new frame's cell.
        if (!changed || !use3dcard)
            continue;
        for (int32_t l = 0; l < a.linked; l++) {
            std::memcpy(a.polygons[l]->card.u, &a.coords[l][a.current][0], 4 * sizeof(float));
            std::memcpy(a.polygons[l]->card.v, &a.coords[l][a.current][4], 4 * sizeof(float));
        }
    }
}

const TextureAnimation* gettextureanimation(int32_t index)
{
    return index >= 0 && index < animationcount ? &animations[index] : nullptr;
}

int32_t gettextureanimationcount()
{
    return animationcount;
}

// Walks the list that bindobjectmaterials filled, so each listed object must still be in memory.
// Materials without a texture are left alone.
void renewboundmaterials()
{
    for (int32_t i = 0; i < boundcount; i++)
        for (int32_t m = 0; m < bound[i]->materialcount; m++) {
            ObjectMaterial& material = bound[i]->materials[m];
            if (material.texture)
                material.texture = renewtexture(material.texture);
        }
}

void forgetboundmaterials(const ObjectInstance* object)
{
    if (!object) {
        boundcount = 0;
        return;
    }
    for (int32_t i = 0; i < boundcount; i++)
        if (bound[i] == object) {
            // The last entry fills the gap, since the order of the list does not matter, and
            // remember lets no object in twice.
            bound[i] = bound[--boundcount];
            return;
        }
}
