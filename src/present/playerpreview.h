// The front end's player preview: one animated player in the chosen kit,
// drawn with the match's own pieces (body models, kits, faces, shirt backs,
// motions) by a small software polygon engine of its own. The player editor
// opens it with its screen, changes the kit or the looks through
// setfeplayerkit, draws it once a front-end frame and closes it when the
// screen goes. Nothing here runs during a match.
#pragma once
#include <cstdint>

// What the preview shows: the team (its kit), the kit (0 home, 1 away), three
// model choice words (face, hair, facial hair), the hair colour and skin
// codes, the goalkeeper kit number and whether he wears the keeper's kit.
struct PlayerPreview {
    int32_t team;
    int32_t unused;     // the kit
    int32_t looks[5];   // the three model words, the hair colour, the skin
    int32_t player;     // the goalkeeper kit number
    int32_t keeper;     // 1 for playing position 0
};
static_assert(sizeof(PlayerPreview) == 36);

constexpr int32_t PREVIEW_TEAM = 599;       // the team whose kit the preview opens with
constexpr int32_t PREVIEW_VIEWEDITOR = 1;   // the front end's view kind

void openfeplayerview(const PlayerPreview* preview, int32_t viewkind);
void setfeplayerkit(const PlayerPreview* preview);
// Nothing when the preview is not open.
void closefeplayerview();
// The view's rectangle on the screen (the front end's object).
void placefeplayerview(int32_t x, int32_t y, int32_t width, int32_t height);
// One frame into the current window; the motion moves by the ticks since the
// last draw, so draws within one tick show the same pose.
void drawfeplayerview();
// The texture page of the preview's own pictures (the face and the shirt
// back), -1 while closed.
int32_t getpreviewpage();

// For the tests: what the preview holds.
struct PreviewView {
    int32_t open;
    int32_t era, row;
    int32_t motiontime;       // the motion clock
    int32_t kitloads;         // times slot 10 was (re)loaded
    char kitfile[16];         // slot 10's file
};
PreviewView previewviewfortests();
