// Scene scripts (".sci"): a scripted sequence of a match moment, loaded
// whole. Little-endian:
//   0   scene id: high nibble the group 1..16, low nibble 0 for a listed
//       script, else the number of the group's special script
//   4   type 0x35
//   6   u16 length in frames, 8 u16 header-command count (the index of the
//       first track command), 10 u16 command count, 12 u16 player tracks P,
//   14  camera tracks K, 15 role sets R (1 or 2)
//   16  five 32-bit words the loader fills with addresses (0 in files)
//   36  the 16-byte commands: the header's, then each camera, player and
//       referee track's in one run, in that order
//   then K camera and P player track records (12 bytes: count, tag, two
//   words for the loader), R role sets (8 bytes: condition, track count),
//   and the referee's track record
// A command: x, y, z (16 pitch units), reserved, u16 frame, value, kind.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t SCENE_TYPE = 0x35;
constexpr uint32_t SCENE_HEADERSIZE = 36;
constexpr uint32_t SCENE_COMMANDSIZE = 16;
constexpr uint32_t SCENE_TRACKSIZE = 12;
constexpr uint32_t SCENE_ROLESETSIZE = 8;

enum : int16_t {
    SCENECMD_ANIM = 1,        // player: animation y, heading x degrees, z rate (low byte) and blend (high byte)
    SCENECMD_TURNSTEP = 2,
    SCENECMD_RATE = 3,
    SCENECMD_TARGET = 4,      // player: go to origin + (x, y, z); camera: eye point
    SCENECMD_PLACE = 6,       // player: placed at origin + (x, y, z)
    SCENECMD_LOOK = 8,
    SCENECMD_AIM = 9,         // camera: looks at the origin, offset (x, y, z)
    SCENECMD_ZOOM = 12,       // camera: field of view x degrees
    SCENECMD_ANCHORTAG = 14,
    SCENECMD_ANCHORTEAM = 15, // header: origin at the first player of role set x
    SCENECMD_ORIGINCENTRE = 16,
    SCENECMD_ORIGINVENUE = 17,
    SCENECMD_ORIGINREFEREE = 18,
    SCENECMD_CUE = 19,        // header: sound cue of kind x
    SCENECMD_END = 21,        // header: the scene ends; track: the track ends
};

struct SceneCommand {
    int16_t x = 0, y = 0, z = 0;
    uint16_t frame = 0;
    int16_t value = 0;
    int16_t kind = 0;
};

struct SceneTrack {
    int16_t tag = 0;
    std::vector<SceneCommand> commands;
};

struct SceneRoleSet {
    uint8_t condition = 7;
    uint8_t tracks = 0;
};

struct SceneScript {
    uint8_t sceneid = 0;
    uint16_t length = 0;
    std::vector<SceneCommand> header;
    std::vector<SceneTrack> cameras;
    std::vector<SceneTrack> players;
    std::vector<SceneRoleSet> rolesets;
    SceneTrack referee;
};

// The script as a file. False with a reason when it cannot be one: a group
// outside 1..16, no camera track, one or two role sets whose tracks add up
// to the player tracks, commands out of frame order or beyond the length,
// a player or referee track that does not end with kind 21, more than 255
// camera tracks or 65535 commands.
bool buildscenescript(const SceneScript& script, std::vector<uint8_t>& file, std::string* error = nullptr);
// One 16-byte command of a file.
SceneCommand readscenecommand(const void* at);
// Reads a file of `size` bytes back; false with a reason when its type is
// not 0x35 or its counts do not add up to its size.
bool readscenescript(const void* file, uint32_t size, SceneScript* script, std::string* error = nullptr);
