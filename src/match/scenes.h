// Scene scripts at match moments: which script files a match loads, the
// sixteen groups they are filed into, and the running scene that moves the
// chosen players along their tracks, drives the scene camera and cues sounds.
//
// A script is untrusted file input: registering checks every count and every
// command field used as an index against the image, and refuses (-3) what
// does not hold. The image keeps offsets in its address words; the pointers
// the running scene uses live in this module's own table.
#pragma once
#include <cstdint>

struct PlayerContext;
struct MotionChannel;

// One selected script file of the catalogue: name, zero-padded, and the
// category that orders the loading.
struct SceneEntry {
    char name[14];
    uint16_t category;
};
static_assert(sizeof(SceneEntry) == 16);

// The scene camera command, written before event 43 is raised: 4 moves the
// eye to the eye point, 9 aims at the target point plus the offset, 12 zooms
// to the eye point's x; duration 0 acts at once.
struct SceneCameraCommand {
    int32_t duration;   // 16.16 s
    int32_t clock;      // the scene clock, 16.16 frames
    int32_t eye[3];
    int32_t target[3];
    int32_t offset[3];
    int16_t command;
};
extern SceneCameraCommand scenecameracommand;

// The run state word.
enum : int32_t { SCENE_IDLE = 1, SCENE_REQUESTED = 2, SCENE_ENDING = 4, SCENE_RUNNING = 8 };

// Match flags of a penalty or shoot-out kick: the kick scored, and the team
// that kicked (bit 18 clear: team 0).
enum : uint32_t { MATCHFLAG_KICKSCORED = 1u << 17, MATCHFLAG_KICKTEAM = 1u << 18 };

// Match events of the scenes.
enum : int {
    MATCHEVENT_SCENECAMERA = 43,
    MATCHEVENT_SCENECLOCK = 44,
    MATCHEVENT_SCENESTART = 45,
    MATCHEVENT_SCENEEND = 46,
    MATCHEVENT_SCENEREQUEST = 47,
    MATCHEVENT_SCENENEAREND = 48,
};

constexpr int SCENEGROUPS = 16;
constexpr int SCENEGROUPSLOTS = 24;

// --- the selection -------------------------------------------------------------
void aiclearscenes();
// The selection inputs: the team ids of both sides (the team-only entries
// follow team 0's), the venue setting (0, 1 or other), the match-kind
// setting (0..2) and the competition setting (0..2).
void aisetscenefilter(int32_t team0, int32_t team1, int32_t venue, int32_t matchkind, int32_t compkind);
// The match sound registers the call that stops its loops when a scene at
// the end of a part starts (null: none).
void aisetscenesoundhook(void (*audstopmatchloops)());
void aifilterscenes();
int aiselectscenes();
const SceneEntry* aigetselectedscenes(int32_t* count);

// --- the groups ------------------------------------------------------------------
// 2 filed; -3 refused (no script, or an image that does not hold together:
// nothing is filed then); -2 the group is full. `slot` -1 takes the scene id
// from the script.
int airegisterscene(int32_t slot, void* script, uint32_t size);
// 1 removed, -1 not found, -3 no script.
int aiunregisterscene(int32_t slot, void* script);
// The number of scripts in a group 1..16 (its special slot counted when
// the group has one), for the start-up's report.
int32_t aiscenegroupcount(int group);

// --- the running scene -------------------------------------------------------------
void aiinitscenes();
int aiscenefor(int32_t kind);
int aiscenerequest(int32_t code);
void aiscenestep();
int aiscenebindplayer(PlayerContext* player);
int aiscenereferee();
void aisceneanimcallback(MotionChannel* channel);
// A track ends: slot team x 11 + team-list index, 22 the referee's.
void aiscenetrackend(int32_t slot);
// Bit 0: a scene holds the players (requested or running).
uint32_t aisceneflags();
int32_t aiscenestate();
// The code of the last request.
int32_t aiscenecode();
// The x and z mirror factors of the running scene (1 or -1).
int32_t aiscenemirror(int axis);
