// Scene script files: writing and reading them.
#include "match/scenefile.h"

#include "lib/core/bytes.h"

namespace {

// Turns a SceneScript into the bytes of a scene file and back. buildscenescript checks the whole
// script before it sizes the buffer, then moves one write pointer through header, commands, track
// records, role sets and the referee's record. readscenescript checks the counts against the size
// first, then deals the commands out to the tracks by a running index, because a record holds a
// count and no position. Both report failure through fail, whose error string may be null.
bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Equal frames pass, so several commands can share one; a step back, or a frame at or past the
// length, fails. With length 100 the frames 0, 5, 5, 99 pass and a frame of 100 does not.
bool inorder(const std::vector<SceneCommand>& list, uint16_t length)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].frame >= length || (i > 0 && list[i].frame < list[i - 1].frame))
            return false;
    return true;
}

bool endswell(const SceneTrack& t)
{
    // The empty test has to come first, since back() on an empty vector is undefined.
    return !t.commands.empty() && t.commands.back().kind == SCENECMD_END;
}

void putcommand(uint8_t* p, const SceneCommand& c)
{
    // The casts keep the bit pattern: -1 is stored as 0xFFFF, and the int16_t casts in
    // readscenecommand bring -1 back.
    writele16(p, uint16_t(c.x));
    writele16(p + 2, uint16_t(c.y));
    writele16(p + 4, uint16_t(c.z));
    writele16(p + 6, 0);
    writele16(p + 8, c.frame);
    writele16(p + 10, uint16_t(c.value));
    writele16(p + 12, uint16_t(c.kind));
    writele16(p + 14, 0);
}

}  // namespace

SceneCommand readscenecommand(const void* at)
{
    const uint8_t* p = static_cast<const uint8_t*>(at);
    SceneCommand c;
    c.x = int16_t(readle16(p));
    c.y = int16_t(readle16(p + 2));
    c.z = int16_t(readle16(p + 4));
    c.frame = uint16_t(readle16(p + 8));
    c.value = int16_t(readle16(p + 10));
    c.kind = int16_t(readle16(p + 12));
    return c;
}

bool buildscenescript(const SceneScript& s, std::vector<uint8_t>& file, std::string* error)
{
    // Cleared before the checks, so a refused script leaves an empty buffer.
    file.clear();
    const int group = s.sceneid >> 4;
    if (group < 1 || group > 16)
        return fail(error, "the scene id names no group 1..16");
    if (s.cameras.empty() || s.cameras.size() > 255)
        return fail(error, "a script has 1 to 255 camera tracks");
    if (s.rolesets.empty() || s.rolesets.size() > 2)
        return fail(error, "a script has one or two role sets");
    // Role sets hold counts, not indices: they take the player tracks in consecutive runs, so sets
    // of 3 and 2 mean players 0..2 and 3..4, and the sum has to match.
    size_t roletracks = 0;
    for (const SceneRoleSet& r : s.rolesets)
        roletracks += r.tracks;
    if (roletracks != s.players.size() || s.players.size() > 0xFFFF)
        return fail(error, "the role sets' tracks do not add up to the player tracks");
    size_t units = s.header.size();
    if (!inorder(s.header, s.length))
        return fail(error, "header commands out of frame order or beyond the length");
    for (const auto* list : {&s.cameras, &s.players})
        for (const SceneTrack& t : *list) {
            if (!inorder(t.commands, s.length))
                return fail(error, "track " + std::to_string(t.tag) + ": commands out of frame order or beyond the length");
            units += t.commands.size();
        }
    for (const SceneTrack& t : s.players)
        if (!endswell(t))
            return fail(error, "player track " + std::to_string(t.tag) + " does not end with kind 21");
    if (!s.referee.commands.empty() && (!endswell(s.referee) || !inorder(s.referee.commands, s.length)))
        return fail(error, "the referee's track is out of frame order or does not end with kind 21");
    units += s.referee.commands.size();
    if (units > 0xFFFF)
        return fail(error, "more than 65535 commands");

    // The extra track record is the referee's, written even when he has no commands. With 10
    // commands, 1 camera, 2 players and 1 role set: 36 + 160 + 4 * 12 + 8 = 252 bytes.
    const size_t size = SCENE_HEADERSIZE + units * SCENE_COMMANDSIZE +
                        (s.cameras.size() + s.players.size() + 1) * SCENE_TRACKSIZE +
                        s.rolesets.size() * SCENE_ROLESETSIZE;
    file.assign(size, 0);
    uint8_t* b = file.data();
    b[0] = s.sceneid;
    b[4] = SCENE_TYPE;
    writele16(b + 6, s.length);
    writele16(b + 8, uint16_t(s.header.size()));
    writele16(b + 10, uint16_t(units));
    writele16(b + 12, uint16_t(s.players.size()));
    b[14] = uint8_t(s.cameras.size());
    b[15] = uint8_t(s.rolesets.size());
    // Both lambdas below advance this one pointer, so their calls must stay in file order.
    uint8_t* at = b + SCENE_HEADERSIZE;
    auto commands = [&](const std::vector<SceneCommand>& list) {
        for (const SceneCommand& c : list) {
            putcommand(at, c);
            at += SCENE_COMMANDSIZE;
        }
    };
    commands(s.header);
    for (const SceneTrack& t : s.cameras)
        commands(t.commands);
    for (const SceneTrack& t : s.players)
        commands(t.commands);
    commands(s.referee.commands);
    // Fills 4 of the record's 12 bytes; the loader's two words stay zero from the assign above.
    auto track = [&](const SceneTrack& t) {
        writele16(at, uint16_t(t.commands.size()));
        writele16(at + 2, uint16_t(t.tag));
        at += SCENE_TRACKSIZE;
    };
    for (const SceneTrack& t : s.cameras)
        track(t);
    for (const SceneTrack& t : s.players)
        track(t);
    for (const SceneRoleSet& r : s.rolesets) {
        at[0] = r.condition;
        at[1] = r.tracks;
        at += SCENE_ROLESETSIZE;
    }
    track(s.referee);
    return true;
}

bool readscenescript(const void* data, uint32_t size, SceneScript* s, std::string* error)
{
    const auto* b = static_cast<const uint8_t*>(data);
    if (!b || size < SCENE_HEADERSIZE)
        return fail(error, "shorter than a script's header");
    if (b[4] != SCENE_TYPE)
        return fail(error, "not a scene script (type " + std::to_string(b[4]) + ")");
    *s = SceneScript{};
    s->sceneid = b[0];
    s->length = uint16_t(readle16(b + 6));
    const uint32_t headercount = readle16(b + 8), units = readle16(b + 10), players = readle16(b + 12);
    const uint32_t cameras = b[14], rolesets = b[15];
    const uint64_t expect = SCENE_HEADERSIZE + uint64_t(units) * SCENE_COMMANDSIZE +
                            uint64_t(cameras + players + 1) * SCENE_TRACKSIZE + uint64_t(rolesets) * SCENE_ROLESETSIZE;
    // An exact match is required, so trailing bytes are refused too. It also keeps the record and
    // command offsets computed below inside the data.
    if (expect != size)
        return fail(error, "its counts do not add up to its size");
    if (rolesets < 1 || rolesets > 2 || headercount > units)
        return fail(error, "its role sets or header commands are out of range");
    const uint8_t* tracks = b + SCENE_HEADERSIZE + units * SCENE_COMMANDSIZE;
    // Index of the first command no track has claimed yet. readtrack moves it on, so tracks must
    // be read in file order: cameras, players, referee.
    uint32_t next = headercount;
    auto readtrack = [&](const uint8_t* p, SceneTrack* t) {
        const int16_t count = int16_t(readle16(p));
        t->tag = int16_t(readle16(p + 2));
        // Tested before any command is read: with next at 8, a count of 5 and 12 units, 13 > 12
        // fails.
        if (count < 0 || next + uint32_t(count) > units)
            return false;
        for (int i = 0; i < count; ++i)
            t->commands.push_back(readscenecommand(b + SCENE_HEADERSIZE + (next + uint32_t(i)) * SCENE_COMMANDSIZE));
        next += uint32_t(count);
        return true;
    };
    for (uint32_t i = 0; i < headercount; ++i)
        s->header.push_back(readscenecommand(b + SCENE_HEADERSIZE + i * SCENE_COMMANDSIZE));
    s->cameras.resize(cameras);
    s->players.resize(players);
    for (uint32_t i = 0; i < cameras; ++i)
        if (!readtrack(tracks + i * SCENE_TRACKSIZE, &s->cameras[i]))
            return fail(error, "a camera track's commands run past the units");
    for (uint32_t i = 0; i < players; ++i)
        if (!readtrack(tracks + (cameras + i) * SCENE_TRACKSIZE, &s->players[i]))
            return fail(error, "a player track's commands run past the units");
    const uint8_t* roles = tracks + (cameras + players) * SCENE_TRACKSIZE;
    uint32_t roletracks = 0;
    for (uint32_t i = 0; i < rolesets; ++i) {
        s->rolesets.push_back({roles[i * SCENE_ROLESETSIZE], roles[i * SCENE_ROLESETSIZE + 1]});
        roletracks += s->rolesets.back().tracks;
    }
    if (!readtrack(roles + rolesets * SCENE_ROLESETSIZE, &s->referee))
        return fail(error, "the referee's commands run past the units");
    // Each command must belong to the header or a track. Role sets may cover fewer tracks than
    // there are players, which is looser than buildscenescript; frame order and end commands are
    // not checked here.
    if (next != units || roletracks > players)
        return fail(error, "its tracks' commands or role sets do not add up");
    return true;
}
