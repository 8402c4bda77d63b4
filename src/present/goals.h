// The goals: the goal models loaded, their posts' polygons first, scaled to
// the goal height and placed at their ends; the corners of each goal's three
// net panels; the deformable net grids lent to the ripple; and, in software,
// the blend tables that let the net's edge colours show the grass through.
#pragma once
#include <cstdint>

struct ObjectInstance;
struct FVector3;
struct ObjectMatrix;

constexpr int NETPANELS = 3;   // back, side A, side B
enum : int32_t { NETPANEL_BACK = 0, NETPANEL_SIDEA = 1, NETPANEL_SIDEB = 2 };
constexpr int32_t NETBLEND_BYTES = 2048;

// The goal model of a kind (0 net, 1 back, 2 left, 3 right) for goal 0 or 1;
// the scale truncated and the goal's width limits (+w, -w) come back.
ObjectInstance* loadgoal(int32_t goal, int32_t* scale, int32_t* range, int32_t kind);
// A panel's four corners in the world.
const FVector3* getnetcorners(int32_t goal, int32_t panel);

void buildnetmeshes();
void freenetmeshes();
// The vertex indices of quad q of a grid `columns` points wide.
void netquadpoints(int32_t q, int32_t columns, uint32_t* out);
// The grid mesh by name ("net2", "net3"), null when not built.
ObjectInstance* getnetmesh(const char* name);

// The ripple's lender and returner: the grid of the panel of a kind (2 side
// B, 3 side A, 4 back) with its corners set, for the goal on the ball's side.
FVector3* seednetcorners(int32_t kind, int32_t* columns, int32_t* rows);
void releasenetcorners();
// 0 or 1 while a grid is lent (1 when the ball's z is below 0), else -1.
int32_t getnetballside();
// The deformed grid of the ball's goal, added for the goal model's kind
// through the view the goal is seen through.
void drawnet(int32_t goal, int32_t kind, const ObjectMatrix* view);

// Software: the "AANET" tables and the row context that uses them.
void makenetblendtables();
void freenetblendtables();
void makeblendtable(uint8_t* table, int32_t level, const uint8_t* palette, const uint8_t* colour);
const uint8_t* getnetblendtables();
int namesequal(const char* a, const char* b);

// The goals' shapes and textures beside their models and nets: the goal
// frames are drawn from their models alone, so nothing is looked up or
// built; the calls are reported to the call trace.
void lookupgoalshapes();
void initgoaltextures();
