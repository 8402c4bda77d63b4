// The front end's 3D viewer: twelve built-in scenes (ten stadiums, the
// trophy, the mascot), each a model with its textures that a screen loads,
// activates and has its viewer object draw every frame, straight into the
// front end's 16-bit surface without the rendering driver.
#pragma once
#include <cstdint>

struct LayoutObject;
struct ShapeHeader;
struct ViewerModel;

constexpr int VIEWER_SCENES = 12;
constexpr int VIEWER_MASCOT = 11;
constexpr int VIEWER_MATERIALS = 100;

// One runtime material: kind -1 unset, 0 colour, 1 texture.
struct ViewerMaterial {
    int32_t kind;
    uint8_t red, green, blue, spare;
    ShapeHeader* texture;   // converted to the display's pixel format; null for a colour
};

struct ViewerTextureName {
    uint32_t name;          // four characters as they stand in the file; 0 = free
    ShapeHeader* texture;
};

// (scene, handler data, command)
using ViewerHandler = void (*)(int scene, void* data, int command);

struct ViewerScene {
    const char* packedtextures;
    const char* model;
    const char* textures;
    ViewerHandler handler;
    void* handlerdata;
    const uint8_t* sequence;   // the current sequence file (mascot)
    uint8_t* pose;             // node count x 32 bytes (mascot)
    int32_t active;
    int32_t cameramode;        // 0 animated, 1 spinning
    ViewerModel* modeldata;    // null while not loaded
    float eye[3];
    int32_t reserved1;
    float angles[3];           // in turns
    int32_t reserved2;
    int32_t depthdivisor;
    float scale;
    int32_t screenx, screeny;
    int32_t materialcount;
};

// ---- scenes -------------------------------------------------------------------------------------

// Loads the model and textures unless loaded, then gives the handler command 0.
void loadviewerscene(int scene);
void freeviewerscene(int scene);
// The scene takes a model and a texture bank (or null) already in memory,
// both blocks of the memory classes that the scene frees (the bank at once,
// the model with the scene, both at once when refused); its handler is not
// called. 1 when it took them.
int adoptviewermodel(int scene, uint8_t* file, uint32_t size, void* bank);
void setvieweractive(int scene, int flag);
void placeviewerscene(int scene, int x, int y);
// 1 when the mascot holds the sequence of that row.
int isvieweranimloaded(int row);
// Passed to the scene's handler for commands of 10 and above.
void sendviewercommand(int scene, int command);
void setviewerenabled(int enabled);
int isviewerenabled();
// One animation step of the mascot while the viewer is enabled.
void advancemascot();
void drawviewerscene(int scene);

// Frees every scene and puts the built-in table, the spin, the enabled flag
// and the boxes back as the program starts with them (for the tests).
void resetviewerscenes();

// The scene's record and runtime tables, for the screens and the tests.
ViewerScene* getviewerscene(int scene);
const ViewerMaterial* getviewermaterials(int scene);
const ViewerTextureName* getviewertexturenames(int scene);
float getviewerspin();
// Pushes the node's transform as the walk does (from the scene's pose when
// it has one); the number of matrices pushed.
int pushviewernode(int scene, int node);
void setviewerspin(float turns);

// The area of the last drawing and the one before, widened, becomes the
// object's rectangle and is invalidated.
void invalidatemascotbox(LayoutObject* object);
void invalidatesceneboxes(LayoutObject* object);
