// The figures on the pitch: three shared skinned body models (low, medium,
// high detail) and the shadow model, posed per figure from the motions just
// before each is drawn; the per-frame figure drawing with its levels of
// detail, markers, edge arrows and name tags; the kit file names.
//
// The models are shared by all 23 figures: whatever differs per figure (pose,
// hair, hands, textures) is put into the model right before the figure is
// added to the polygon engine, and the figure is flushed before the next one
// changes the model again.
#pragma once
#include <cstdint>

#include "present/maths3d.h"

struct ObjectInstance;
struct BoneNode;
struct MotionPose;
struct ViewRecord;

constexpr int FIGURE_COUNT = 23;
constexpr int FIGURE_REFEREEINDEX = 22;
constexpr int SKELETON_SLOTS = 16;
constexpr int BODY_LEVELS = 3;
constexpr int BODY_SHADOWLEVEL = 3;
constexpr int HAIRCODE_COUNT = 14;
constexpr int SKELETONSLOT_HEAD = 3;
constexpr int SKELETONSLOT_LEFTLOWERARM = 5;

// ---- body models ------------------------------------------------------------------------

// Names the model, common and head texture slots for the team's era and
// returns the era (0..2); special allows the "Alien Model" files.
int32_t setmodelfiles(int32_t team, int32_t special);
int32_t selectteamera(int32_t team);
// The stored era's character: '9', '7' or '3'.
char geterachar();
int32_t getmodelera();
void setpreviewmodelfiles();
void setbigheads(int32_t on);
// The body models of the match (preview 0) or of the front-end preview; 0
// when a model file is missing or refused (nothing kept).
int loadplayermodels(int32_t preview, uint32_t memflags);
void freeplayermodels();
ObjectInstance* getplayermodel(int32_t level);
// Installs a level's model (null: none) and maps the skeleton onto it.
void setplayermodel(int32_t level, ObjectInstance* model);
// Maps the level's bones onto the 16 skeleton slots.
void mapskeleton(int32_t level);
BoneNode* getskeletonbone(int32_t level, int32_t slot);
// Builds the hair and hand variants of level 1 or 2 (mode 1 or 2).
int prepareplayermodel(int32_t level, int32_t mode);
void sethandsandhair(int32_t level, int32_t hands, int32_t hair, int32_t unused);
// Every hair and hand variant in the mesh list at once, so the texture set-up
// reaches the polygons of the ones not worn at the time; sethandsandhair
// picks one of each again.
void linkallvariants(int32_t level);
void resetbones(ObjectInstance* object);
void applypose(const MotionPose* pose, int32_t level);
int32_t poseplayer(int32_t figure, int32_t level);
void setheadscale(int32_t enabled);
float getheadscale();
// Scales a bone's points about the bone.
void scalebone(BoneNode* bone, float factor);
// The hair model 0..3 of a hair code; codes outside 0..13 give 0.
int32_t hairmodelforcode(int32_t code);

// ---- kits and the match opening ------------------------------------------------------------

void setmodelera();
void setshimodel(int32_t on);
void choosematchkits();
void loadjerseypalettes();
void freejerseypalettes();
void openplayerrender();
void closeplayerrender();
void rebuildfiguretextures();
// The render set-up built again and the figures brought up to date with it.
void rebuildmatchsetup(int32_t full);
// Every figure page composed again for the card (its faces and numbers changed).
void uploadfigurepages();
// 1 when the figures' own pages are textures a transition may borrow as
// its tiles (on a card, every page 128 x 128 at 16 bits).
int figuressharepages();
// The figure's own page texture; team 3 is the referee.
uintptr_t getfiguretexture(int team, int index);

// ---- levels of detail and the drawing ---------------------------------------------------

void setplayerlod(int32_t zoom);
void getplayerlod(int32_t* nearz, int32_t* farz);
// 2 with the "Alien Model" cheat; else 0 beyond far, 2 up to near, else 1.
int32_t chooseplayerlod(int32_t depth);
void drawplayers(ObjectMatrix* view);

// ---- what a frame drew -----------------------------------------------------------------------

constexpr int32_t FIGURESIDE_OFFICIAL = 2;
// A figure a frame drew: its side (0, 1 or the officials), the player it
// stands for and the kit bank it wore (team, keeper or referee kit).
struct DrawnFigure {
    int32_t figure;
    int32_t side;
    int32_t playerid;     // -1 for the referee
    int32_t shirt;
    int32_t kit;
};
// Every figure the frame put through the drawing (culled ones are not), in
// the order drawn, and whether the ball's sprite reached the view.
struct FrameDrawn {
    int32_t count;
    DrawnFigure figures[FIGURE_COUNT];
    int32_t ball;
};
// Clears the record: at the start of each frame's scene and at the match's
// opening.
void startframedrawn();
FrameDrawn getframedrawn();

// ---- markers and edge arrows -----------------------------------------------------------------

constexpr int32_t FIGURE_FIRSTFLAG = 251;   // draw-list items of the corner flags
constexpr int32_t FIGURE_BALLITEM = 255;
constexpr int MARKER_COLOURS = 5;           // four machines' colours and the remote one
constexpr int ARROW_COLOURS = 4;

// An arrow at the view's edge toward a controlled figure off screen.
struct EdgeArrow {
    int32_t x, y;
    int32_t colour;
    int32_t corner;       // 1: the corner sprite "aul%d", else "al%.2d"
    int32_t rotation;     // quarter turns of the sprite's corners
};
struct ScreenPoint;
struct ViewRect;
// Where the arrow of a figure at screen point p goes; 0 when it is inside
// the view or its colour has no arrow.
int edgearrowplace(const ScreenPoint& p, const ViewRect& clip, int32_t colour, EdgeArrow* out);
void drawedgearrows();
constexpr int CONTROLLER_SLOTS = 20;
// The player controller slot s drives (null: none), and its side cursor's
// machine and colour (the cursor's controller slot on its machine, 0..3).
struct PlayerContext;
PlayerContext* getslotplayer(int32_t slot, int32_t* machine, int32_t* colour);
// The arrows the last drawedgearrows drew.
const EdgeArrow* getedgearrows(int32_t* count);
// The marker pictures of the pitch page (at the match opening).
void initfiguremarkers();
void lookupmarkers();
// Software: the marker pictures take the screen palette, once a match.
void remapmarkershapes();
// The board whose ground is drawn as a quad lifts the markers to 9.0.
void setmarkerheight();
// The table the figures' shadows darken the grass with.
void setshadowremap(const uint8_t* table);
