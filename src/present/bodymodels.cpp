// The shared body models: their files by era, the skeleton slots, the hair
// and hand variants with their skin segment sets, posing and head scale.
#include <cstdio>
#include <cstring>
#include <vector>

#include "motion/motion.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "present/classic.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/objects.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/shadows.h"
#include "present/shellcalls.h"
#include "shell/cmdline.h"

namespace {

constexpr uint8_t CHEAT_SKELETONPLAYERS = 0x08;
constexpr int HAIR_VARIANTS = 4;
constexpr int HAND_CHOICES = 4;
constexpr int PART_BLOCKS = 6;
constexpr int ITEM_HIGH = 25, ITEM_MEDIUM = 26, ITEM_LOW = 27;

// Skeleton slot names; slots 6 and 9 (the hands) have no bone of their own.
const char* const SLOTNAMES[SKELETON_SLOTS] = {
    "TorsoChn_2", "UpperTorso", "Neck",     "Head",    "LUpperArm", "LLowArm", nullptr, "RUpperArm",
    "RLowArm",    nullptr,      "LThigh_1", "LLowLeg", "LFoot",     "RThigh_1", "RLowLeg", "RFoot",
};

// Hair node names per mode (index 0 level 1, 1 level 2): at level 1 there is
// no shaved head and choices 0 and 2 are the same node.
const char* const HAIRNAMES[2][HAIR_VARIANTS] = {
    {"hair", "long", "hair", "dread"},
    {"shaved", "long", "hair", "dread"},
};
const char* const HANDNAMES[2][HAND_CHOICES][2] = {
    {{"closed_right_hand", "closed_left_hand"},
     {"open_right_hand", "open_left_hand"},
     {"gk_closed_right_han", "gk_closed_left_hand"},
     {"gk_open_right_hand", "gk_open_left_hand"}},
    {{"closed_right_hand", "closed_left_hand"},
     {"open_right_hand", "open_left_hand"},
     {"gk_closed_right_han", "gk_closed_left_hand"},
     {"gk_open_right_hand1", "gk_open_left_hand"}},
};

const int32_t HAIRMODEL[HAIRCODE_COUNT] = {3, 0, 2, 2, 0, 1, 0, 2, 0, 2, 0, 3, 0, 0};

// One (hair, hands) choice: a skin segment block per drawn mesh.
struct PartSet {
    SkinSegment blocks[PART_BLOCKS];
    int32_t count;
};

struct VariantLevel {
    MeshNode* anchor;
    MeshNode* hair[HAIR_VARIANTS];
    MeshNode* hands[HAND_CHOICES];     // the right hand, linked to its left
    MeshNode* handsend[HAND_CHOICES];  // the pair's last node: the left hand, or the one hand
    PartSet sets[HAIR_VARIANTS][HAND_CHOICES];
};

struct BodyState {
    ObjectInstance* model[4];
    BoneNode* skeleton[4][SKELETON_SLOTS];
    VariantLevel variants[3];          // levels 1 and 2 are used
    float headscale = 1.0f;
    int32_t bigheads;
    int32_t era;
    int32_t shi;
};
BodyState body;

int32_t bodycheats()
{
    const uint8_t* options = getoptionbytes();
    return options ? options[OPTIONBYTE_CHEATS] : 0;
}

void setnamed(int slot, const char* format, char era)
{
    char name[FILESLOT_NAMESIZE];
    std::snprintf(name, sizeof name, format, era);
    setslotfile(slot, name, -1);
}

// One block per listed mesh, keyed with the mesh's file node index; then, for
// each bone in list order, the run of its full-weight and of its partial
// entries that belong to the block's mesh. A bone with neither gets no entry.
void buildpartset(ObjectInstance* model, MeshNode* const* parts, int count, PartSet* set)
{
    *set = {};
    for (int p = 0; p < count && set->count < PART_BLOCKS; p++) {
        if (!parts[p])
            continue;
        SkinSegment& block = set->blocks[set->count++];
        const uint32_t key = uint32_t(parts[p]->fileindex);
        SkinSegmentEntry* previous = nullptr;
        int e = 0;
        for (BoneNode* b = model->bones; b && e < OBJ_MAXBONES; b = b->next) {
            int32_t first[2] = {-1, -1}, n[2] = {0, 0};
            const int32_t from[2] = {0, b->fullcount}, to[2] = {b->fullcount, b->fullcount + b->partialcount};
            for (int g = 0; g < 2; g++)
                for (int32_t i = from[g]; i < to[g]; i++)
                    if (b->weights[i].mesh == key) {
                        if (first[g] < 0)
                            first[g] = i;
                        n[g]++;
                    }
            if (!n[0] && !n[1])
                continue;
            SkinSegmentEntry& entry = block.entries[e++];
            entry = {b, b->number, n[0] ? first[0] : 0, n[0], n[1] ? first[1] : b->fullcount, n[1], nullptr};
            if (previous)
                previous->next = &entry;
            previous = &entry;
        }
    }
}

}  // namespace

int32_t hairmodelforcode(int32_t code)
{
    return code >= 0 && code < HAIRCODE_COUNT ? HAIRMODEL[code] : 0;
}

int32_t selectteamera(int32_t team)
{
    setclassicteam(uint32_t(team));
    const int32_t era = getclassicera();
    return era >= 0 && era <= 2 ? era : 0;
}

int32_t setmodelfiles(int32_t team, int32_t special)
{
    const int32_t era = selectteamera(team);
    const char c = "973"[era];
    setnamed(6, body.shi ? "shi_%c0.PC" : "HIG_%c0.PC", c);
    setnamed(7, "MED_%c0.PC", c);
    setnamed(8, "LOW_%c0.PC", c);
    setnamed(14, "COM_%c0.FSH", c);
    setnamed(15, "HHIG_%c0.FSH", c);
    setnamed(16, "HMED_%c0.FSH", c);
    if (special && (bodycheats() & CHEAT_ALIENMODEL)) {
        setslotfile(14, "COM_10.FSH", -1);
        setslotfile(15, "HHIG_10.FSH", -1);
        setslotfile(6, "SHI_10.PC", -1);
    }
    return era;
}

void setmodelera()
{
    const uint8_t* team = getteamrender(0);
    const int32_t id = team ? int32_t(team[50] | (team[51] << 8)) : 0;
    body.era = setmodelfiles(id, 1);
}

char geterachar()
{
    return "973"[body.era];
}

int32_t getmodelera()
{
    return body.era;
}

void setpreviewmodelfiles()
{
    setslotfile(8, "HIG_90.PC", -1);
    setslotfile(7, "HIG_70.PC", -1);
    setslotfile(6, "HIG_30.PC", -1);
}

void setshimodel(int32_t on)
{
    body.shi = on ? 1 : 0;
}

void setbigheads(int32_t on)
{
    body.bigheads = on ? 1 : 0;
}

ObjectInstance* getplayermodel(int32_t level)
{
    return level >= 0 && level < 4 ? body.model[level] : nullptr;
}

void setplayermodel(int32_t level, ObjectInstance* model)
{
    if (level < 0 || level >= 4)
        return;
    body.model[level] = model;
    // The skeleton is the installed model's: the bones of a model taken
    // out would go on pointing into it once it is freed.
    mapskeleton(level);
}

BoneNode* getskeletonbone(int32_t level, int32_t slot)
{
    if (level < 0 || level > 3 || slot < 0 || slot >= SKELETON_SLOTS)
        return nullptr;
    return body.skeleton[level][slot];
}

void resetbones(ObjectInstance* object)
{
    if (!object)
        return;
    for (BoneNode* b = object->bones; b; b = b->next) {
        b->pose[0] = b->pose[1] = b->pose[2] = 0;
        b->pose[3] = 65536;
        b->pivot = {0.0f, 0.0f, 0.0f};
    }
}

void mapskeleton(int32_t level)
{
    if (level < 0 || level > 3)
        return;
    ObjectInstance* model = body.model[level];
    for (int s = 0; s < SKELETON_SLOTS; s++)
        body.skeleton[level][s] = model && SLOTNAMES[s] ? findbone(model, SLOTNAMES[s]) : nullptr;
}

int prepareplayermodel(int32_t level, int32_t mode)
{
    if (mode < 1 || mode > 2 || level < 1 || level > 2 || !body.model[level])
        return 0;
    ObjectInstance* model = body.model[level];
    VariantLevel& v = body.variants[level];
    v = {};
    const int m = mode - 1;
    MeshNode* torso = findmeshnode(model, "torso");
    for (int h = 0; h < HAIR_VARIANTS; h++)
        for (int c = 0; c < HAND_CHOICES; c++) {
            MeshNode* parts[4] = {torso, findmeshnode(model, HAIRNAMES[m][h]), findmeshnode(model, HANDNAMES[m][c][0]),
                                  findmeshnode(model, HANDNAMES[m][c][1])};
            buildpartset(model, parts, 4, &v.sets[h][c]);
        }
    // The variants leave the mesh list; sethandsandhair links the chosen ones
    // behind the anchor for each figure. A hair node named twice is the same
    // node, already out of the list the second time.
    for (int h = 0; h < HAIR_VARIANTS; h++) {
        MeshNode* node = unlinkmeshnode(model, HAIRNAMES[m][h]);
        v.hair[h] = node ? node : (h == 2 && m == 0 ? v.hair[0] : nullptr);
    }
    for (int c = 0; c < HAND_CHOICES; c++) {
        MeshNode* right = unlinkmeshnode(model, HANDNAMES[m][c][0]);
        MeshNode* left = unlinkmeshnode(model, HANDNAMES[m][c][1]);
        if (right) {
            right->next = left;
            if (left)
                left->next = nullptr;
        }
        v.hands[c] = right ? right : left;
        v.handsend[c] = left ? left : right;
    }
    v.anchor = findmeshnode(model, "torso");
    return v.anchor != nullptr;
}

void sethandsandhair(int32_t level, int32_t hands, int32_t hair, int32_t)
{
    if (level < 1 || level > 2 || !body.model[level])
        return;
    VariantLevel& v = body.variants[level];
    if (!v.anchor)
        return;
    hands = hands < 0 || hands >= HAND_CHOICES ? 0 : hands;
    hair = hair < 0 || hair >= HAIR_VARIANTS ? 0 : hair;
    ObjectInstance* model = body.model[level];
    MeshNode* tail = v.anchor;
    tail->next = nullptr;
    if (v.hair[hair]) {
        tail->next = v.hair[hair];
        tail = tail->next;
        tail->next = nullptr;
    }
    if (v.hands[hands]) {
        tail->next = v.hands[hands];   // the right hand keeps its left behind it
        // The list ends with the pair: linkallvariants hangs the other pairs
        // behind it, and their points are not posed for this figure (only the
        // chosen set's skin blocks are), so they would be drawn where the last
        // figure to wear them stood.
        v.handsend[hands]->next = nullptr;
    }
    int32_t count = 0;
    for (MeshNode* m = model->meshes; m; m = m->next)
        count++;
    model->meshcount = count;
    PartSet& set = v.sets[hair][hands];
    model->skin = set.blocks;
    model->skincount = set.count;
}

void linkallvariants(int32_t level)
{
    if (level < 1 || level > 2 || !body.model[level])
        return;
    VariantLevel& v = body.variants[level];
    if (!v.anchor)
        return;
    // Each node once: a hair variant may stand for another.
    MeshNode* tail = v.anchor;
    tail->next = nullptr;
    auto listed = [&](const MeshNode* node) {
        for (const MeshNode* m = v.anchor; m; m = m->next)
            if (m == node)
                return true;
        return false;
    };
    for (MeshNode* hair : v.hair)
        if (hair && !listed(hair)) {
            tail->next = hair;
            tail = hair;
            tail->next = nullptr;
        }
    for (MeshNode* hands : v.hands)
        if (hands && !listed(hands)) {
            tail->next = hands;   // the right hand brings its left
            while (tail->next)
                tail = tail->next;
        }
    int32_t count = 0;
    for (MeshNode* m = body.model[level]->meshes; m; m = m->next)
        count++;
    body.model[level]->meshcount = count;
}

void applypose(const MotionPose* pose, int32_t level)
{
    if (!pose || level < 0 || level > 3)
        return;
    for (int s = 0; s < SKELETON_SLOTS; s++) {
        BoneNode* b = body.skeleton[level][s];
        if (!b)
            continue;
        const MotionPoseEntry& e = pose->bone[s];
        b->pose[0] = e.qx;
        b->pose[1] = e.qy;
        b->pose[2] = e.qz;
        b->pose[3] = e.qw;
        // Skeleton units are a quarter of the model's. Our motions move the
        // root only: a joint they give no place keeps the model's own, or
        // every limb would hang from the pelvis.
        constexpr float UNIT = 4.0f / 65536.0f;
        if (s == 0 || e.x || e.y || e.z)
            b->pivot = {float(e.x) * UNIT, float(e.y) * UNIT, float(e.z) * UNIT};
        else
            b->pivot = b->restpivot;
    }
}

int32_t poseplayer(int32_t figure, int32_t level)
{
    MotionState* state = nullptr;
    if (figure == FIGURE_REFEREEINDEX) {
        state = aireferee.refmotion.playback;
    } else if (figure >= 0 && figure < FIGURE_REFEREEINDEX) {
        const int team = figure / 11, index = figure % 11;
        PlayerContext* p = index < TEAMPLAYERS ? matchstate.teams[team].players[index] : nullptr;
        state = p ? p->motion.playback : nullptr;
    }
    MotionPose* pose = nullptr;
    const int coarse = level == 0 || level == BODY_SHADOWLEVEL;
    const int32_t flags = rplposeplayer(figure, state, &pose, coarse);
    applypose(pose, level);
    return flags;
}

void scalebone(BoneNode* bone, float factor)
{
    if (!bone)
        return;
    for (int32_t i = 0; i < bone->weightedcount; i++) {
        bone->positions[i].x *= factor;
        bone->positions[i].y *= factor;
        bone->positions[i].z *= factor;
    }
}

void setheadscale(int32_t enabled)
{
    float extra = 0.0f;
    if (enabled) {
        extra = body.bigheads ? 3.5f : 0.0f;
        getoptionfloat(OPTION_SPH, &extra);
        if (extra > 7.0f)
            extra = 7.0f;
    }
    body.headscale = 1.03f + extra;
    for (int level = 0; level < BODY_LEVELS; level++)
        scalebone(body.skeleton[level][3], body.headscale);
}

float getheadscale()
{
    return body.headscale;
}

int loadplayermodels(int32_t preview, uint32_t memflags)
{
    freeplayermodels();
    const float scale = (bodycheats() & CHEAT_SKELETONPLAYERS) ? 0.333f : 1.0f;
    const int items[BODY_LEVELS] = {ITEM_LOW, ITEM_MEDIUM, ITEM_HIGH};
    for (int level = 0; level < BODY_LEVELS; level++) {
        const int mode = preview ? 2 : level;
        uint32_t size = 0;
        const void* data = getitemdata(items[level], &size);
        ObjectInstance* model = data ? loadobject(data, size, mode == 0 ? 0 : 1, memflags) : nullptr;
        if (!model) {
            freeplayermodels();
            return 0;
        }
        body.model[level] = model;
        if (scale != 1.0f)
            scaleobject(model, scale);
        resetbones(model);
        mapskeleton(level);
        if (mode)
            prepareplayermodel(level, mode);
    }
    // In a match the shadow model is posed on the same skeleton.
    if (!preview) {
        body.model[BODY_SHADOWLEVEL] = getshadowmodel();
        mapskeleton(BODY_SHADOWLEVEL);
    }
    setheadscale(preview ? 0 : 1);
    return 1;
}

void freeplayermodels()
{
    for (int level = 0; level < BODY_LEVELS; level++)
        body.model[level] = freeobject(body.model[level]);
    // The era stays for the kit names and the shadow model has its own owner;
    // the "shi" flag goes with the models.
    const int32_t era = body.era, bigheads = body.bigheads;
    ObjectInstance* shadow = body.model[BODY_SHADOWLEVEL];
    BoneNode* shadowbones[SKELETON_SLOTS];
    std::memcpy(shadowbones, body.skeleton[BODY_SHADOWLEVEL], sizeof shadowbones);
    body = {};
    body.era = era;
    body.bigheads = bigheads;
    body.model[BODY_SHADOWLEVEL] = shadow;
    std::memcpy(body.skeleton[BODY_SHADOWLEVEL], shadowbones, sizeof shadowbones);
}
