// Scene scripts: the catalogue and selection, the sixteen groups, and the
// running scene.
#include "match/scenes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lib/core/bytes.h"
#include "match/animblock.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/animation.h"
#include "match/fixmath.h"
#include "match/mover.h"
#include "match/shootout.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/scenefile.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

// Chooses which scene files suit a match, files loaded scripts in groups, and plays one script at
// a time. Filtering turns the catalogue into candidates, and selecting orders them by category.
// Registering checks an image, files it and writes offsets into it. A request sets a code,
// aiscenestep picks and starts a script, and players and referee bind to its tracks; after that
// the animation callbacks, not the step, advance the frames. The state sits in S, with R as its
// running part, while camera orders leave through scenecameracommand and events. aiinitscenes must
// run before scripts are registered.
SceneCameraCommand scenecameracommand = {};
MATCH_SNAPSHOT_STATE(scenecameracommand);

namespace {
// The match sound's call that stops its loops once a closing scene starts
// (aisetscenesoundhook); none: nothing to stop.
void (*stopmatchloops)() = nullptr;
}

// Null switches the call off, since aiscenestep tests the pointer first. It lies outside S, so
// neither aiclearscenes nor a scene reset drops it.
void aisetscenesoundhook(void (*audstopmatchloops)())
{
    stopmatchloops = audstopmatchloops;
}

namespace {

// --- the catalogue ------------------------------------------------------------------

enum : uint16_t {
    CAT_ALWAYS = 0x001,
    // This mask and the next two each cover one group of filter bits: 0x002 and 0x004 for the
    // venue, 0x008 to 0x020 for the match kind, 0x040 to 0x100 for the competition kind. An entry
    // needs a match in all three groups.
    CAT_VENUES = 0x006,
    CAT_KINDS = 0x038,
    CAT_COMPS = 0x1C0,
    CAT_TEAMONLY = 0x200,
};

// The category indexes percategory, so it must stay below CATEGORIES.
struct CatalogueFile {
    const char* name;
    uint16_t category;
};

// teamid is compared only when the flags hold CAT_TEAMONLY; the other entries carry ANYTEAM.
struct CatalogueEntry {
    uint16_t flags;
    uint32_t teamid;
    std::initializer_list<CatalogueFile> files;
};

constexpr uint32_t ANYTEAM = 0xFFFFFFFFu;

// Flags read as sums of the masks above: 0x1FA is 0x1C0 + 0x038 + 0x002, so it fits every match
// and competition kind at venue 0, and 0x1FC does the same for venue 1. The order counts, because
// candidates keep it and so do the files within one category of the selection.
const CatalogueEntry CATALOGUE[] = {
    {0x001, ANYTEAM, {{"gengol00.sci", 4}, {"gengol01.sci", 4}, {"gengol02.sci", 4}, {"gengol03.sci", 4},
                      {"gengol22.sci", 4}, {"gengol32.sci", 4}, {"gengol33.sci", 4}, {"gengol34.sci", 4},
                      {"gengol35.sci", 4}, {"gengol36.sci", 4}, {"gengol37.sci", 4}, {"gengol43.sci", 4},
                      {"gengol47.sci", 4}, {"gengol48.sci", 4}, {"gengol49.sci", 4}, {"gengol51.sci", 4},
                      {"gengol52.sci", 4}, {"gengol53.sci", 4}, {"gengol57.sci", 4}, {"gengol61.sci", 4},
                      {"gensog00.sci", 5}, {"gensog01.sci", 5}, {"gensog02.sci", 5}, {"gensog03.sci", 5},
                      {"gensog04.sci", 5}, {"genson00.sci", 6}, {"genson01.sci", 6}, {"genson02.sci", 6},
                      {"gen4so00.sci", 2}, {"gen4so99.sci", 2}, {"genson03.sci", 6}}},
    {0x1FA, ANYTEAM, {{"gen2nc00.sci", 1}, {"gen2nc01.sci", 1}, {"gen2nc02.sci", 1}, {"genofc00.sci", 3},
                      {"genofc01.sci", 3}}},
    {0x1FC, ANYTEAM, {{"gen2ns00.sci", 1}, {"gen2ns01.sci", 1}, {"genofs00.sci", 3}, {"genofs01.sci", 3},
                      {"genofs1b.sci", 3}, {"genofs38.sci", 3}, {"genofs42.sci", 3}}},
    {0x1CA, ANYTEAM, {{"genanc00.sci", 0}, {"genanc04.sci", 0}}},
    {0x1CC, ANYTEAM, {{"genans00.sci", 0}, {"genans04.sci", 0}}},
    {0x1D2, ANYTEAM, {{"clainc00.sci", 0}, {"clainc01.sci", 0}, {"clainc02.sci", 0}, {"clainc03.sci", 0}}},
    {0x1D4, ANYTEAM, {{"clains00.sci", 0}, {"clains01.sci", 0}, {"clains02.sci", 0}, {"clains03.sci", 0}}},
    {0x1E2, ANYTEAM, {{"geninc00.sci", 0}, {"geninc55.sci", 0}}},
    {0x1E4, ANYTEAM, {{"genins00.sci", 0}, {"genins01.sci", 0}, {"genins54.sci", 0}, {"genins56.sci", 0}}},
    {0x07E, ANYTEAM, {{"genwin00.sci", 7}, {"genwin01.sci", 7}, {"gensok04.sci", 10}, {"gensos05.sci", 9}}},
    {0x07A, ANYTEAM, {{"genwic45.sci", 7}}},
    {0x07C, ANYTEAM, {{"genwis44.sci", 7}}},
    {0x0BE, ANYTEAM, {{"genwin41.sci", 7}, {"genwin50.sci", 7}}},
    {0x13E, ANYTEAM, {{"genskw04.sci", 10}, {"genssw05.sci", 9}, {"genwin73.sci", 7}, {"genlos73.sci", 8}}},
    {0x0FA, ANYTEAM, {{"genloc00.sci", 8}, {"genloc39.sci", 8}, {"genloc46.sci", 8}}},
    {0x0FC, ANYTEAM, {{"genlos00.sci", 8}, {"genlos01.sci", 8}, {"genlos20.sci", 8}, {"genlos40.sci", 8}}},
    {0x3CA, 48, {{"genanc01.sci", 0}}},
    {0x3CC, 48, {{"genans01.sci", 0}}},
    {0x3CA, 130, {{"genanc02.sci", 0}}},
    {0x3CC, 130, {{"genans02.sci", 0}}},
    {0x3CA, 46, {{"genanc03.sci", 0}}},
    {0x3CC, 46, {{"genans03.sci", 0}}},
};

constexpr int SELECTMAX = 80;
constexpr int CATEGORIES = 11;

// The filter values survive a new filtering run; candidates are in catalogue order, and selected
// holds the same entries grouped by category.
struct Selection {
    uint32_t teamid = ANYTEAM;
    int32_t venue = 0, matchkind = 0, compkind = 0;
    SceneEntry candidates[SELECTMAX] = {};
    int32_t candidatecount = 0;
    int32_t percategory[CATEGORIES] = {};
    SceneEntry selected[SELECTMAX] = {};
    int32_t selectedcount = 0;
};

// --- the groups ----------------------------------------------------------------------

// A registered script: its image and what registering found in it. The
// image's own address words hold offsets; these are the pointers.
struct SceneImage {
    // Points at the caller's buffer, which is neither copied nor freed here. The buffer must stay
    // in place and writable while the script is registered.
    uint8_t* base = nullptr;
    uint8_t id = 0;
    uint16_t length = 0;
    int32_t header = 0;        // header commands, units 0..header-1
    int32_t units = 0;
    int32_t cameras = 0, players = 0, rolesets = 0;
    uint32_t cameraoff = 0, playeroff = 0, roleoff = 0, refereeoff = 0;
};

// Scripts are kept packed. In a group with a special script the count starts at 1, so slot 0 is
// counted even while it is empty.
struct Group {
    int32_t count = 0;         // -2 when full
    SceneImage slots[SCENEGROUPSLOTS];
};

// Groups 2..12 keep slot 0 for their special script; group 1 and the
// groups above 12 have none and pick over every script they hold.
bool hasspecial(int g)
{
    return g >= 1 && g <= 11;
}

// --- the running scene ---------------------------------------------------------------

constexpr int REFEREESLOT = 22;
// One past the last slot, so it can never equal a player's slot in the callback's anchor test. It
// must not be used to index slots.
constexpr int ANCHORREFEREE = 23;
// The rate a SCENECMD_RATE command gives with x = 0 and y = 1.
constexpr int32_t RATE_ONE = 0x10000;

// Slots belong to players, team * 11 + index, not to script tracks; record tells which track a
// player runs. It is -1 both before binding and after the track has ended.
struct TrackRun {
    int32_t record = -1;       // byte offset of its track record, -1 none
    int32_t frame = 0;
    int32_t cursor = 0, end = 0;   // unit indices
    PlayerContext* player = nullptr;
};

struct Run {
    const SceneImage* script = nullptr;
    int32_t state = SCENE_IDLE;
    int32_t code = 0;
    // Indexed by team: the role set it plays, or -1 when it has no part.
    int32_t roleset[2] = {-1, -1};
    int32_t ballhalf = 0;
    int32_t anchor = -1;
    // Slot of the player whose callbacks run the header, the camera and the referee.
    int32_t lead = -1;
    int32_t leadstarted = 0;
    // The scene is over when finished reaches either total, the tracks in the script, or expected,
    // the players on the pitch plus the referee if he has a track. Whichever is smaller decides.
    int32_t finished = 0, expected = 0, total = 0;
    int32_t xfactor = 1, zfactor = 1;
    PitchVector origin = {};
    PlayerContext* featured = nullptr;
    int32_t camera = 0;
    int32_t headercursor = 0;
    int32_t cameracursor = 0, cameraend = 0;
    TrackRun slots[REFEREESLOT + 1];
    int32_t ended = 0;
    // Grows on every running step, with a lead or without, since both time limits in aiscenestep
    // measure it.
    int32_t waitticks = 0;     // ticks running with no player bound
    int32_t leadframe = -1;    // the last frame the lead ran the header for
    int32_t nearend = 0;       // event 48 has been raised
};

struct Scenes {
    Selection selection;
    Group groups[SCENEGROUPS];
    Run run;
};

Scenes S;
MATCH_SNAPSHOT_STATE(S);
// R refers into S, so a scene is dropped by assigning over it, as reset does.
Run& R = S.run;

// --- reading the image -------------------------------------------------------------

int32_t i16at(const uint8_t* p)
{
    return int16_t(readle16(p));
}

SceneCommand unit(const SceneImage* s, int32_t index)
{
    // The index is not checked here; callers stay below the header count or inside a range from
    // trackrange.
    return readscenecommand(s->base + SCENE_HEADERSIZE + uint32_t(index) * SCENE_COMMANDSIZE);
}

int32_t trackcount(const SceneImage* s, uint32_t record)
{
    return i16at(s->base + record);
}

int32_t tracktag(const SceneImage* s, uint32_t record)
{
    return i16at(s->base + record + 2);
}

// The commands of a track as unit indices [first, end); an empty range
// when its address word does not lie in the units.
void trackrange(const SceneImage* s, uint32_t record, int32_t* first, int32_t* end)
{
    // writeoffsets stored this byte offset: 116 gives index (116 - 36) / 16 = 5. An offset below
    // the header would wrap the subtraction, so that case is tested first and the wrapped index is
    // not used.
    const uint32_t at = readle32(s->base + record + 4);
    const int32_t count = trackcount(s, record);
    const uint32_t index = (at - SCENE_HEADERSIZE) / SCENE_COMMANDSIZE;
    if (at < SCENE_HEADERSIZE || count <= 0 || index + uint32_t(count) > uint32_t(s->units)) {
        *first = *end = 0;
        return;
    }
    *first = int32_t(index);
    *end = int32_t(index) + count;
}

uint8_t rolecondition(const SceneImage* s, int set)
{
    return s->base[s->roleoff + uint32_t(set) * SCENE_ROLESETSIZE];
}

int32_t roletracks(const SceneImage* s, int set)
{
    return s->base[s->roleoff + uint32_t(set) * SCENE_ROLESETSIZE + 1];
}

// The byte offset of track c of a role set.
uint32_t roletrack(const SceneImage* s, int set, int32_t c)
{
    // Relies on the offset that writeoffsets put in the role set's second word. c is not checked
    // against the set's track count, which is left to the caller.
    return readle32(s->base + s->roleoff + uint32_t(set) * SCENE_ROLESETSIZE + 4) + uint32_t(c) * SCENE_TRACKSIZE;
}

// --- registering -----------------------------------------------------------------------

// Every check a script must pass before it is filed: the counts against
// the file's size and one another, and every command field that is used
// as an index.
bool checkscript(SceneImage* s, const uint8_t* b, uint32_t size, int32_t id)
{
    // The size test must come first, as b[4] may not exist in a shorter buffer.
    if (size < SCENE_HEADERSIZE || b[4] != SCENE_TYPE)
        return false;
    const int group = id >> 4;
    if (group < 1 || group > SCENEGROUPS)
        return false;
    s->id = uint8_t(id);
    s->length = uint16_t(readle16(b + 6));
    s->header = int32_t(readle16(b + 8));
    s->units = int32_t(readle16(b + 10));
    s->players = int32_t(readle16(b + 12));
    s->cameras = b[14];
    s->rolesets = b[15];
    // At least one camera is needed because begin draws one with a modulo by this count.
    if (s->cameras < 1 || s->rolesets < 1 || s->rolesets > 2)
        return false;
    const uint64_t need = uint64_t(SCENE_HEADERSIZE) + uint64_t(s->units) * SCENE_COMMANDSIZE +
                          uint64_t(s->cameras + s->players) * SCENE_TRACKSIZE +
                          uint64_t(s->rolesets) * SCENE_ROLESETSIZE + SCENE_TRACKSIZE;
    // A buffer longer than needed is accepted. This has to pass before the track and role records
    // are read below.
    if (need > size)
        return false;
    s->cameraoff = SCENE_HEADERSIZE + uint32_t(s->units) * SCENE_COMMANDSIZE;
    s->playeroff = s->cameraoff + uint32_t(s->cameras) * SCENE_TRACKSIZE;
    s->roleoff = s->playeroff + uint32_t(s->players) * SCENE_TRACKSIZE;
    s->refereeoff = s->roleoff + uint32_t(s->rolesets) * SCENE_ROLESETSIZE;

    int64_t units = s->header;
    const int32_t tracks = s->cameras + s->players;
    // The loop runs one pass more than there are tracks: the last takes the referee's record,
    // which lies behind the role sets and not behind the last player.
    for (int32_t t = 0; t <= tracks; t++) {
        const uint32_t record = t == tracks ? s->refereeoff : s->cameraoff + uint32_t(t) * SCENE_TRACKSIZE;
        const int32_t count = i16at(b + record);
        if (count < 0)
            return false;
        units += count;
    }
    // Commands are handed out as back-to-back runs, so the counts must use up the units exactly;
    // otherwise a run would start in the wrong place.
    if (units != s->units)
        return false;
    int32_t roletotal = 0;
    for (int set = 0; set < s->rolesets; set++)
        roletotal += b[s->roleoff + uint32_t(set) * SCENE_ROLESETSIZE + 1];
    // The second set's tracks start where the first set's end, so a larger sum would carry them
    // past the player records.
    if (roletotal > s->players)
        return false;

    // Commands: the header's, then the player and referee tracks' (the
    // camera's use no field as an index).
    for (int32_t u = 0; u < s->header; u++) {
        const SceneCommand c = readscenecommand(b + SCENE_HEADERSIZE + uint32_t(u) * SCENE_COMMANDSIZE);
        if ((c.kind == 14 || c.kind == 15) && (c.x < 0 || c.x >= s->rolesets))
            return false;
        if (c.kind == 19 && (c.x < 1 || c.x > 16))
            return false;
    }
    // Steps over the camera runs. The player and referee runs follow without a gap, so one loop
    // checks them together.
    int32_t first = s->header;
    for (int32_t k = 0; k < s->cameras; k++)
        first += i16at(b + s->cameraoff + uint32_t(k) * SCENE_TRACKSIZE);
    for (int32_t u = first; u < s->units; u++) {
        const SceneCommand c = readscenecommand(b + SCENE_HEADERSIZE + uint32_t(u) * SCENE_COMMANDSIZE);
        if (c.kind == 1 && (c.y < 0 || c.y >= ANIM_COUNT))
            return false;
    }
    return true;
}

// The section offsets into the header and every track's command offsets
// into its record: what the image keeps of its addresses.
void writeoffsets(const SceneImage* s)
{
    uint8_t* b = s->base;
    writele32(b + 16, SCENE_HEADERSIZE);
    writele32(b + 20, s->cameraoff);
    writele32(b + 24, s->playeroff);
    writele32(b + 28, s->roleoff);
    writele32(b + 32, s->refereeoff);
    // Runs through the commands in file order, so settrack must be called for cameras, then
    // players, then the referee.
    uint32_t u = uint32_t(s->header);
    auto settrack = [&](uint32_t record) {
        const uint32_t at = SCENE_HEADERSIZE + u * SCENE_COMMANDSIZE;
        writele32(b + record + 4, at);
        writele32(b + record + 8, at);
        u += uint32_t(i16at(b + record));
    };
    for (int32_t k = 0; k < s->cameras + s->players; k++)
        settrack(s->cameraoff + uint32_t(k) * SCENE_TRACKSIZE);
    writele32(b + s->roleoff + 4, s->playeroff);
    // Set 1 begins behind set 0's tracks: with playeroff at 200 and 3 tracks in set 0, it starts
    // at 200 + 3 * 12 = 236.
    if (s->rolesets == 2)
        writele32(b + s->roleoff + SCENE_ROLESETSIZE + 4,
                  s->playeroff + SCENE_TRACKSIZE * uint32_t(b[s->roleoff + 1]));
    // An empty referee record keeps the words it came with; trackrange yields an empty range for a
    // count of 0 whatever they hold.
    if (i16at(b + s->refereeoff) > 0)
        settrack(s->refereeoff);
}

// --- the running scene's helpers -------------------------------------------------------

int teamindex(const PlayerContext* p)
{
    // The mask keeps the result to 0 or 1, so it can index per-team arrays; -1 stands for no
    // player or no team.
    return p && p->team ? (p->team->teamindex & 1) : -1;
}

PitchVector positionof(const MoverRecord& m)
{
    return PitchVector{m.x, m.y, m.z};
}

bool inshootout()
{
    const MatchState& m = matchstate;
    return m.periodkind == PERIOD_SHOOTOUT || m.gametype == GAMETYPE_SHOOTOUT || m.restartkind == RESTART_SHOOTOUT;
}

int32_t kickteam()
{
    return (matchstate.flags & MATCHFLAG_KICKTEAM) ? 1 : 0;
}

int32_t validteam(int32_t t)
{
    return t == 0 || t == 1 ? t : -1;
}

int32_t otherteam(int32_t t)
{
    // No team stays no team: without the test, -1 would turn into 2.
    return t < 0 ? -1 : 1 - t;
}

// The team that plays a role set, by its condition code.
int32_t conditionteam(int32_t code, int set)
{
    const MatchState& m = matchstate;
    const bool firstperiod =
        (m.gametype == GAMETYPE_FRIENDLY || m.gametype == GAMETYPE_DEMO) && m.periodnumber == 0;
    // Codes 1 to 6 come in pairs, the second naming the other team. Code 7 takes the set's own
    // number as the team, and -1 means no team could be told.
    switch (code) {
    case 1:
    case 2: {
        const int32_t t = inshootout() ? kickteam() : validteam(m.winner);
        return code == 1 ? t : otherteam(t);
    }
    case 3:
    case 4: {
        const int32_t t = m.periodkind == PERIOD_SHOOTOUT ? kickteam() : validteam(aiisteam0half(aiball.position.z));
        return code == 3 ? t : otherteam(t);
    }
    case 5:
        if (firstperiod)
            return validteam(m.restartteam);
        // In a shoot-out period code 6 is the restart team and code 5 its opponent, so restart
        // team 0 gives 1 for code 5 and 0 for code 6. Otherwise they are simply teams 0 and 1.
        return m.periodkind == PERIOD_SHOOTOUT && m.restartteam == 0 ? 1 : 0;
    case 6:
        if (firstperiod)
            return otherteam(validteam(m.restartteam));
        return m.periodkind == PERIOD_SHOOTOUT ? validteam(m.restartteam) : 1;
    case 7:
        return set;
    default:
        return -1;
    }
}

int32_t degrees(int32_t h)
{
    // A full turn is 1024 units, and adding half the divisor rounds headings from 0 up to the
    // nearest: 1 degree gives 1204 / 360 = 3, and 90 gives 256.
    return (h * 1024 + 180) / 360;
}

// A heading in degrees turned as the scene is mirrored, in 1024 units.
int32_t sceneheading(int32_t h)
{
    // Mirroring x turns 90 into 270. Mirroring z turns 30 into 150 and 200 into 340; the branch
    // for h above 180 keeps that result from going negative. Both together make a half turn: 30
    // becomes 330, then 210.
    if (R.xfactor < 0)
        h = 360 - h;
    if (R.zfactor < 0)
        h = h > 180 ? 540 - h : 180 - h;
    return degrees(h);
}

PitchVector offsetpoint(const SceneCommand& c)
{
    // Script coordinates count 16 pitch units each and height is not mirrored: x = 10 with xfactor
    // -1 lands 160 units below origin.x.
    return PitchVector{R.origin.x + c.x * 16 * R.xfactor, R.origin.y + c.y * 16, R.origin.z + c.z * 16 * R.zfactor};
}

PitchVector refereeposition()
{
    return positionof(aireferee.refmover);
}

void stopanims()
{
    for (int slot = 0; slot < REFEREESLOT; slot++) {
        TrackRun& t = R.slots[slot];
        // Only tracks still bound are touched; a finished one was already set standing by
        // aiscenetrackend.
        if (t.record >= 0 && t.player)
            playanimation(&t.player->motion, t.player->mover.facing, ANIM_STANDING, nullptr);
    }
    if (R.slots[REFEREESLOT].record >= 0)
        playanimation(&aireferee.refmotion, aireferee.refmover.facing, ANIM_STANDING, nullptr);
}

void endscene()
{
    // ENDING lasts until the next aiscenestep, which makes it IDLE. The script and slots stay in R
    // until a reset.
    stopanims();
    airaiseevent(MATCHEVENT_SCENEEND);
    R.state = SCENE_ENDING;
}

void nearend()
{
    // The flag holds the event to once a scene, whichever path gets here first.
    if (!R.nearend)
        airaiseevent(MATCHEVENT_SCENENEAREND);
    R.nearend = 1;
}

void reset()
{
    // Drops the scene without raising an end event or stopping animations; endscene does both.
    R = Run{};
}

// --- the command interpreters --------------------------------------------------------

void playerteamanchor(int32_t set, int32_t tag, bool bytag)
{
    // Finds the team that plays the set. When none does, the previous anchor and origin stay.
    const int32_t team = R.roleset[0] == set ? 0 : R.roleset[1] == set ? 1 : -1;
    if (team < 0)
        return;
    const MatchTeamBlock& b = matchstate.teams[team];
    // Each team owns 11 slots, so a larger track number would run into the other team's slots or
    // the referee's.
    const int32_t count = std::min(roletracks(R.script, set), 11);
    for (int32_t c = 0; c < count; c++) {
        if (bytag && tracktag(R.script, roletrack(R.script, set, c)) != tag)
            continue;
        R.anchor = team * 11 + c;
        const TrackRun& t = R.slots[R.anchor];
        // Header commands of frame 0 run before any player has bound, so the team's own list fills
        // in. With nobody found the origin stays as it was, but the anchor is set, and that
        // player's callbacks move the origin once he has a track.
        const PlayerContext* p = t.player ? t.player : uint32_t(c) < b.onpitch ? b.players[c] : nullptr;
        if (p)
            R.origin = positionof(p->mover);
        return;
    }
}

void headercommand(const SceneCommand& c)
{
    switch (c.kind) {
    case SCENECMD_ANCHORTAG:
        playerteamanchor(c.x, c.y, true);
        break;
    case SCENECMD_ANCHORTEAM:
        playerteamanchor(c.x, 0, false);
        break;
    case SCENECMD_ORIGINCENTRE:
        // Without an anchor the callbacks leave the origin alone, which a fixed point needs.
        R.anchor = -1;
        R.origin = PitchVector{0, 0, 0};
        break;
    case SCENECMD_ORIGINVENUE:
        R.anchor = -1;
        R.origin = matchstate.pitch.venuepoints[0];
        break;
    case SCENECMD_ORIGINREFEREE:
        R.anchor = ANCHORREFEREE;
        R.origin = refereeposition();
        break;
    case SCENECMD_CUE:
        // The crowd's cheer is the one cue the commentary offers.
        if (c.x == 3)
            aiservices->cmtcrowdcheer();
        break;
    case SCENECMD_END:
        endscene();
        break;
    default:
        break;
    }
}

void cameracommand(const SceneCommand& c)
{
    SceneCameraCommand& k = scenecameracommand;
    // The product is 64 bits wide because a value of 16384 or more would overflow 32. The 15 added
    // or subtracted rounds to the nearest: a value of 15 gives 65536.
    const int64_t v = int64_t(c.value) * 65536 * 2;
    k.duration = int32_t((v + (v >= 0 ? 15 : -15)) / 30);
    switch (c.kind) {
    // Related kinds are folded together, so the receiver meets just the command numbers 4, 9 and
    // 12.
    case 4:
    case 5:
    case 11: {
        const PitchVector p = offsetpoint(c);
        k.command = 4;
        k.eye[0] = p.x, k.eye[1] = p.y, k.eye[2] = p.z;
        break;
    }
    case 9:
    case 10:
        k.command = 9;
        k.target[0] = R.origin.x, k.target[1] = R.origin.y, k.target[2] = R.origin.z;
        k.offset[0] = c.x * 16 * R.xfactor, k.offset[1] = c.y * 16, k.offset[2] = c.z * 16 * R.zfactor;
        break;
    case 12:
    case 13:
        k.command = 12;
        // The field of view travels in eye[0], with 65536 to a full turn: 45 degrees give 8192.
        k.eye[0] = int32_t((int64_t(c.x) * 65536 + 180) / 360);
        break;
    default:
        break;
    }
    airaiseevent(MATCHEVENT_SCENECAMERA);
}

// A player track's command; slot REFEREESLOT is the referee's.
void playercommand(int slot, const SceneCommand& c)
{
    MotionChannel* ch;
    MoverRecord* mover;
    if (slot == REFEREESLOT) {
        ch = &aireferee.refmotion;
        mover = &aireferee.refmover;
    } else {
        PlayerContext* p = R.slots[slot].player;
        // runtrack has already stepped past the command, so it is dropped and not tried again.
        if (!p)
            return;
        ch = &p->motion;
        mover = &p->mover;
    }
    switch (c.kind) {
    case SCENECMD_ANIM: {
        // Two bytes share z, and the unsigned cast stops a negative z from spreading its sign into
        // the high one: 0x0810 gives 2 * 16 = 32 and 8. The last argument is true when just one
        // axis is mirrored, since mirroring both is a turn that keeps left and right.
        const int32_t z = uint16_t(c.z);
        playsceneanim(ch, 2 * (z & 0xFF), c.y, sceneheading(c.x), z >> 8, R.xfactor * R.zfactor < 0);
        break;
    }
    case SCENECMD_TURNSTEP:
        ch->turnstep = int16_t(degrees(c.x * R.xfactor));
        break;
    case SCENECMD_RATE:
        // x is the low half and y the high half. Without the uint16_t cast a negative x would fill
        // the high half with ones; x = -32768 with y = 1 gives 0x18000.
        ch->rate = int32_t(uint32_t(uint16_t(c.x)) | uint32_t(uint16_t(c.y)) << 16);
        break;
    case SCENECMD_TARGET:
    case 5: {
        const PitchVector p = offsetpoint(c);
        settarget(mover, &p);
        break;
    }
    case SCENECMD_PLACE: {
        const PitchVector p = offsetpoint(c);
        placemoverat(mover, &p);
        break;
    }
    case SCENECMD_LOOK:
        mover->lookheading = sceneheading(c.x);
        break;
    case SCENECMD_END:
        // This clears the slot's record and cursor and may end the whole scene, so runtrack stops
        // straight after it.
        aiscenetrackend(slot);
        break;
    default:
        break;
    }
}

// Runs a track's commands of frame f from its cursor; false when an end
// command stopped them.
bool runtrack(int slot, int32_t f)
{
    TrackRun& t = R.slots[slot];
    while (t.record >= 0 && t.cursor < t.end) {
        const SceneCommand c = unit(R.script, t.cursor);
        // Frames must match exactly, so a caller that skipped a frame would leave the cursor stuck
        // at its commands. Callers therefore count frames one by one.
        if (c.frame != f)
            break;
        // Stepped before the command runs, because an end command resets the cursor and a later
        // step would spoil that.
        t.cursor++;
        playercommand(slot, c);
        if (c.kind == SCENECMD_END)
            return false;
    }
    return true;
}

// The header's commands of frame f; false when the scene ended.
bool runheader(int32_t f)
{
    while (R.headercursor < R.script->header) {
        const SceneCommand c = unit(R.script, R.headercursor);
        if (c.frame != f)
            break;
        R.headercursor++;
        headercommand(c);
        // False tells begin and the callback to skip the camera and the tracks for this frame.
        if (c.kind == SCENECMD_END)
            return false;
    }
    return true;
}

void runcamera(int32_t f)
{
    while (R.cameracursor < R.cameraend) {
        const SceneCommand c = unit(R.script, R.cameracursor);
        if (c.frame != f)
            break;
        R.cameracursor++;
        cameracommand(c);
    }
}

void sceneclock(int32_t f)
{
    // The clock carries the frame in its upper 16 bits: frame 3 is 196608.
    scenecameracommand.clock = int32_t(uint32_t(f) << 16);
    airaiseevent(MATCHEVENT_SCENECLOCK);
}

const SceneImage* pick(int32_t code)
{
    // The high nibble is the group and a non-zero low nibble asks for its special script: code 32
    // means any regular script of group 2, and 33 its slot 0.
    const int g = (code >> 4) - 1;
    if (g < 0 || g >= SCENEGROUPS)
        return nullptr;
    Group& group = S.groups[g];
    int slot;
    if ((code & 15) && hasspecial(g))
        slot = 0;
    else if (!hasspecial(g)) {
        const int n = group.count == -2 ? SCENEGROUPSLOTS : group.count;
        if (n <= 0)
            return nullptr;
        // With no slot reserved the draw covers the whole group, slot 0 included.
        slot = int(airandom() % uint32_t(n));
    } else if (group.count == -2)
        slot = int(airandom() % (SCENEGROUPSLOTS - 1)) + 1;
    else if (group.count <= 1)
        slot = 0;
    else
        slot = int(airandom() % uint32_t(group.count - 1)) + 1;
    return group.slots[slot].base ? &group.slots[slot] : nullptr;
}

PlayerContext* featuredplayer(int g)
{
    const MatchState& m = matchstate;
    switch (g) {
    case 2:
    case 7:
    case 9: {
        const bool own = m.goalcount > 0 && (m.goallog[m.goalcount - 1].flags & GOALLOG_OWNGOAL);
        // After an own goal nobody is featured, and the tracks go out by player index.
        return own ? nullptr : m.scorer;
    }
    case 8:
    case 10: {
        const int32_t kicked = kickteam();
        // Looks for a player of the team that did not kick: its last toucher first, then a present
        // or previous holder not on the kicking team, and the ball's owner as the last resort.
        const int32_t t = 1 - kicked;
        if (PlayerContext* p = aiball.lasttoucher[t])
            return p;
        if (aiball.holder && teamindex(aiball.holder) != kicked)
            return aiball.holder;
        if (aiball.prevholder && teamindex(aiball.prevholder) != kicked)
            return aiball.prevholder;
        return aiball.owner;
    }
    case 11:
        return aishootoutplayer(aishootoutteam());
    default:
        return nullptr;
    }
}

int begin()
{
    const MatchState& m = matchstate;
    const SceneImage* s = pick(R.code);
    R.script = s;
    // Returns -1 when there is no script to play and 3 once one has been set up, even if its
    // header ended it at frame 0.
    if (!s)
        return -1;
    airaiseevent(MATCHEVENT_SCENESTART);
    const int g = s->id >> 4;
    const bool referee = i16at(s->base + s->refereeoff) > 0;
    // With 8 player tracks and a referee track total is 9, while two full teams make expected 23;
    // the scene then ends at 9 finished tracks.
    R.total = s->players + (referee ? 1 : 0);
    R.expected = referee ? 1 : 0;

    int32_t t = conditionteam(rolecondition(s, 0), 0);
    if (t < 0)
        t = 0;
    R.roleset[t] = 0;
    R.expected += int32_t(m.teams[t].onpitch);
    // A second set goes to the team the first one left; its own condition code is not consulted.
    if (s->rolesets == 2) {
        R.roleset[1 - t] = 1;
        R.expected += int32_t(m.teams[1 - t].onpitch);
    }

    R.ballhalf = aiball.position.z >= 0 ? 1 : 0;
    // aiscenerequest has reset both factors to 1, so branches that set nothing leave the scene
    // unmirrored.
    if (g == 2 || g == 7 || g == 8) {
        if (aiball.position.z < 0)
            R.zfactor = -1;
    } else if (g == 1 || g == 5 || g == 6) {
        const PitchVector& v = m.pitch.venuepoints[0];
        // The larger coordinate of the venue point decides: if x dominates, only x may be
        // mirrored, otherwise each axis follows its own sign.
        if (std::abs(v.x) > std::abs(v.z)) {
            R.zfactor = 1;
            R.xfactor = v.x > 0 ? -1 : 1;
        } else {
            R.xfactor = v.x > 0 ? -1 : 1;
            R.zfactor = v.z < 0 ? -1 : 1;
        }
    } else if (m.teams[t].side == 0) {
        R.zfactor = -1;
    }

    // Must be settled before players bind, as aiscenebindplayer swaps tracks around him.
    R.featured = featuredplayer(g);
    R.camera = int32_t(airandom() % uint32_t(s->cameras));
    trackrange(s, s->cameraoff + uint32_t(R.camera) * SCENE_TRACKSIZE, &R.cameracursor, &R.cameraend);
    // Frame 0 of the header runs now so that the origin is known before tracks start. The cursor
    // moves past it, so the lead's own frame 0 does not repeat it.
    if (!runheader(0))
        return 3;
    // These groups get their first camera order at once; for the others it waits for the lead's
    // first callback.
    if (g == 1 || g == 6 || g == 11) {
        runcamera(0);
        sceneclock(0);
    }
    return 3;
}

int32_t slotof(const PlayerContext* p)
{
    const int32_t team = teamindex(p);
    if (team < 0 || p->index < 0 || p->index > 10)
        return -1;
    // Team 0 has slots 0..10 and team 1 has 11..21, so index 3 of team 1 is slot 14.
    return team * 11 + p->index;
}

bool anyinscenestate()
{
    for (const MatchTeamBlock& b : matchstate.teams)
        for (uint32_t i = 0; i < b.onpitch && i < 11; i++)
            if (b.players[i] && b.players[i]->state >= 384 && b.players[i]->state <= 392)
                return true;
    return false;
}

PlayerContext* playerofchannel(const MotionChannel* ch)
{
    for (PlayerContext& p : matchstate.players)
        if (&p.motion == ch)
            return &p;
    return nullptr;
}

}  // namespace

// --- the selection --------------------------------------------------------------------

void aiclearscenes()
{
    // Resets the filter values as well as both lists; registered scripts and a running scene are
    // untouched.
    S.selection = Selection{};
}

// Only the first team is kept, and the values take effect at the next aifilterscenes.
void aisetscenefilter(int32_t team0, int32_t, int32_t venue, int32_t matchkind, int32_t compkind)
{
    Selection& x = S.selection;
    x.teamid = uint32_t(team0);
    x.venue = venue;
    x.matchkind = matchkind;
    x.compkind = compkind;
}

void aifilterscenes()
{
    Selection& x = S.selection;
    x.candidatecount = 0;
    std::fill(std::begin(x.percategory), std::end(x.percategory), 0);
    // A value out of range adds no bit, so its group cannot match and just the CAT_ALWAYS entries
    // pass. Venue 1, match kind 0 and competition kind 2 give 0x10C.
    uint16_t masks = x.venue == 0 ? 0x002 : x.venue == 1 ? 0x004 : 0;
    if (x.matchkind >= 0 && x.matchkind <= 2)
        masks |= uint16_t(0x008 << x.matchkind);
    if (x.compkind >= 0 && x.compkind <= 2)
        masks |= uint16_t(0x040 << x.compkind);
    for (const CatalogueEntry& e : CATALOGUE) {
        if (!(e.flags & CAT_ALWAYS)) {
            if ((e.flags & CAT_TEAMONLY) && e.teamid != x.teamid)
                continue;
            const uint16_t both = e.flags & masks;
            // Each group must match by itself. Against 0x10C the flags 0x13E share a bit in all
            // three, while 0x0BE has no competition bit in common and is skipped.
            if (!(both & CAT_VENUES) || !(both & CAT_KINDS) || !(both & CAT_COMPS))
                continue;
        }
        for (const CatalogueFile& f : e.files) {
            if (x.candidatecount >= SELECTMAX)
                return;
            SceneEntry& out = x.candidates[x.candidatecount++];
            out = SceneEntry{};
            std::strncpy(out.name, f.name, sizeof out.name);
            out.category = f.category;
            x.percategory[f.category]++;
        }
    }
}

int aiselectscenes()
{
    Selection& x = S.selection;
    std::fill(std::begin(x.selected), std::end(x.selected), SceneEntry{});
    x.selectedcount = 0;
    // One pass per category keeps the candidates' order within it. Each candidate is copied at
    // most once, so the list of equal size cannot overflow.
    for (uint16_t category = 0; category < CATEGORIES; category++)
        for (int32_t i = 0; i < x.candidatecount; i++)
            if (x.candidates[i].category == category)
                x.selected[x.selectedcount++] = x.candidates[i];
    return x.selectedcount > 0 ? 1 : 0;
}

const SceneEntry* aigetselectedscenes(int32_t* count)
{
    *count = S.selection.selectedcount;
    // Points into S, so the entries change with the next selection or clear.
    return *count > 0 ? S.selection.selected : nullptr;
}

// --- the groups ------------------------------------------------------------------------

int airegisterscene(int32_t slot, void* script, uint32_t size)
{
    if (!script)
        return -3;
    uint8_t* b = static_cast<uint8_t*>(script);
    const int32_t id = slot == -1 ? (size > 0 ? b[0] : 0) : slot;
    SceneImage image;
    image.base = b;
    if (!checkscript(&image, b, size, id))
        return -3;
    const int gi = (id >> 4) - 1;
    Group& g = S.groups[gi];
    // A special script replaces the one in slot 0 and leaves the count as it is. In a group
    // without that slot the low nibble has no effect here.
    if ((id & 15) && hasspecial(gi)) {
        // The running scene reads through this slot, so it is dropped before the contents change.
        if (R.script == &g.slots[0])
            reset();
        g.slots[0] = image;
    } else {
        if (g.count == -2)
            return -2;
        // While the group is not full its count is also the index of the first free slot.
        g.slots[g.count] = image;
        if (++g.count == SCENEGROUPSLOTS)
            g.count = -2;
    }
    // Comes last, so a refused script's bytes stay unchanged. The copy in the slot shares the same
    // buffer and sees the offsets.
    writeoffsets(&image);
    return 2;
}

int aiunregisterscene(int32_t slot, void* script)
{
    if (!script)
        return -3;
    const uint8_t* b = static_cast<const uint8_t*>(script);
    // With -1 the id is read from the script's first byte, so the buffer must still be readable.
    const int32_t id = slot == -1 ? b[0] : slot;
    const int gi = (id >> 4) - 1;
    if (gi < 0 || gi >= SCENEGROUPS)
        return -1;
    Group& g = S.groups[gi];
    // The running scene's script moves or goes: the scene is dropped.
    if (R.script >= &g.slots[0] && R.script < &g.slots[SCENEGROUPSLOTS])
        reset();
    if ((id & 15) && hasspecial(gi)) {
        if (g.slots[0].base != b)
            return -1;
        g.slots[0] = SceneImage{};
        return 1;
    }
    const int n = g.count == -2 ? SCENEGROUPSLOTS : g.count;
    for (int i = hasspecial(gi) ? 1 : 0; i < n; i++) {
        if (g.slots[i].base != b)
            continue;
        // Closes the gap so that pick can draw over a solid range. Removing slot 1 of 4 moves 2
        // and 3 down and clears slot 3.
        for (int j = i; j + 1 < n; j++)
            g.slots[j] = g.slots[j + 1];
        g.slots[n - 1] = SceneImage{};
        // Also brings a full group back from -2 to a real count.
        g.count = n - 1;
        return 1;
    }
    return -1;
}

int32_t aiscenegroupcount(int group)
{
    if (group < 1 || group > SCENEGROUPS)
        return 0;
    const Group& g = S.groups[group - 1];
    // In groups that reserve slot 0 the result includes it, so such a group reports 1 with nothing
    // registered.
    return g.count == -2 ? SCENEGROUPSLOTS : g.count;
}

// --- the running scene ------------------------------------------------------------------

void aiinitscenes()
{
    reset();
    for (int g = 0; g < SCENEGROUPS; g++) {
        S.groups[g] = Group{};
        // A count of 1 sends the first regular script to slot 1 and keeps slot 0 free for the
        // special one.
        S.groups[g].count = hasspecial(g) ? 1 : 0;
    }
}

int aiscenefor(int32_t kind)
{
    const MatchState& m = matchstate;
    int32_t code;
    // Codes are the group number times 16, so 32 asks for group 2 and 112 for group 7. Other kinds
    // return -1 and leave the current scene alone.
    switch (kind) {
    case RESTART_SHOOTOUT: {
        // A missed kick has its own restart kind; the kick flag is the
        // shoot-out's own, so a penalty scored in a match counts as scored.
        const bool shootout = m.periodkind == PERIOD_SHOOTOUT || m.gametype == GAMETYPE_SHOOTOUT;
        const bool scored = m.restartkind != RESTART_MISSEDKICK && (!shootout || (m.flags & MATCHFLAG_KICKSCORED));
        code = scored ? 112 : 128;
        break;
    }
    case RESTART_GOAL:
        code = 32;
        break;
    case RESTART_LINEUP:
        code = 16;
        break;
    case RESTART_PERIODOVER:
    case RESTART_DRAWN:
        code = 80;
        break;
    case RESTART_WON0:
    case RESTART_WON1:
        if (inshootout())
            code = (m.flags & MATCHFLAG_KICKSCORED) ? 144 : 160;
        else {
            const int32_t w = validteam(m.winner);
            // No valid winner falls into the same group as a winner without humans.
            code = w >= 0 && m.teams[w].humans ? 48 : 64;
        }
        break;
    default:
        return -1;
    }
    return aiscenerequest(code);
}

int aiscenerequest(int32_t code)
{
    reset();
    // During a shoot-out group 6 gives way to group 11.
    if (code == 96 && inshootout())
        code = 176;
    R.code = code;
    R.state = SCENE_REQUESTED;
    airaiseevent(MATCHEVENT_SCENEREQUEST);
    // With nothing waiting on the request the scene starts (or is found
    // missing) at once, so a moment without a scene holds no update.
    aiscenestep();
    // Reports that the request was made, not that a script was found; the state tells that.
    return 1;
}

void aiscenestep()
{
    const MatchState& m = matchstate;
    switch (R.state) {
    case SCENE_REQUESTED:
        // The request stays pending and is tried again at the next step.
        if (aiserviceevent(MATCHEVENT_SCENEREQUEST))
            return;
        if (m.endflags & (ENDFLAG_TIMEUP | ENDFLAG_OVER))
            if (stopmatchloops)
                stopmatchloops();
        if (begin() == 3) {
            aireleaseball(aiball.holder);
            // An end command at frame 0 has already ended it.
            if (R.state == SCENE_REQUESTED)
                R.state = SCENE_RUNNING;
            if (R.state == SCENE_RUNNING && !anyinscenestate())
                endscene();
        } else {
            // With no script to play the state passes through ENDING without an end event.
            R.state = SCENE_ENDING;
        }
        break;
    case SCENE_RUNNING:
        // A scene nobody joins would hold the match for ever: it ends when
        // no player is left in a scene state to join it, or once its length
        // has passed without a track started.
        // A scene whose frames stop coming (its players' animations gone)
        // ends too, well after it would have ended by itself.
        R.waitticks += int32_t(m.simticks);
        // At length 100 a scene without a lead ends after more than 160 ticks and one with a lead
        // after more than 640.
        if (R.lead < 0 && (!anyinscenestate() || R.waitticks > R.script->length + 60))
            endscene();
        else if (R.waitticks > 4 * R.script->length + 240)
            endscene();
        break;
    case SCENE_ENDING:
        R.state = SCENE_IDLE;
        break;
    default:
        break;
    }
}

int aiscenebindplayer(PlayerContext* p)
{
    // 0 asks the caller to try again later, -1 means there is no track for this player, and 1
    // means he is bound.
    if (R.state == SCENE_REQUESTED)
        return 0;
    const int32_t a = teamindex(p);
    if (!R.script || a < 0 || R.roleset[a] < 0 || p->index < 0 || p->index > 10)
        return -1;
    const int set = R.roleset[a];
    const int32_t b = p->index;
    int32_t c = b;
    // The featured player takes track 1, and the player with index 1 takes his in exchange. With
    // index 7 featured, player 7 runs track 1 and player 1 runs track 7.
    if (R.featured && teamindex(R.featured) == a) {
        const int32_t f = R.featured->index;
        if (f != 0) {
            if (p == R.featured)
                c = 1;
            else if (b == 1)
                c = f;
        } else if (b == 0 || b == 1) {
            c = 1 - b;
        }
    }
    TrackRun& t = R.slots[a * 11 + b];
    // The team may have more players than the set has tracks. The slot is emptied so that nothing
    // old remains in it.
    if (c >= roletracks(R.script, set)) {
        t = TrackRun{};
        return -1;
    }
    t = TrackRun{};
    t.record = int32_t(roletrack(R.script, set, c));
    trackrange(R.script, uint32_t(t.record), &t.cursor, &t.end);
    t.player = p;
    // Standing as a scene animation: its frames drive his track.
    playsceneanim(&p->motion, 0, ANIM_STANDING, p->mover.facing, 0, 0);
    p->motion.turnstep = 0;
    p->motion.rate = RATE_ONE;
    // The first player to bind becomes the lead; until then no callback moves the header or the
    // camera.
    if (R.lead < 0)
        R.lead = a * 11 + b;
    return 1;
}

int aiscenereferee()
{
    if (R.state == SCENE_REQUESTED)
        return 0;
    // The referee is not made lead; his frames are stepped by the lead's callback.
    if (!R.script || i16at(R.script->base + R.script->refereeoff) <= 0)
        return -1;
    TrackRun& t = R.slots[REFEREESLOT];
    t = TrackRun{};
    t.record = int32_t(R.script->refereeoff);
    trackrange(R.script, R.script->refereeoff, &t.cursor, &t.end);
    playsceneanim(&aireferee.refmotion, 0, ANIM_STANDING, aireferee.refmover.facing, 0, 0);
    aireferee.refmotion.turnstep = 0;
    aireferee.refmotion.rate = RATE_ONE;
    return 1;
}

void aiscenetrackend(int32_t slot)
{
    if (!R.script || R.ended) {
        airaiseevent(MATCHEVENT_SCENEEND);
        R.state = SCENE_ENDING;
        return;
    }
    if (slot < 0 || slot > REFEREESLOT)
        return;
    TrackRun& t = R.slots[slot];
    if (slot == REFEREESLOT)
        playanimation(&aireferee.refmotion, aireferee.refmover.facing, ANIM_STANDING, nullptr);
    else if (t.player)
        playanimation(&t.player->motion, t.player->mover.facing, ANIM_STANDING, nullptr);
    // Cleared before the search for a new lead, so the ending track cannot be chosen again.
    t.record = -1;
    t.cursor = t.end = 0;
    R.finished++;
    // Either count ends the scene: every track in the script has finished, or everyone who could
    // join has.
    if (R.finished == R.total || R.finished == R.expected) {
        airaiseevent(MATCHEVENT_SCENEEND);
        R.state = SCENE_ENDING;
        R.ended = 1;
        return;
    }
    // The lead drives the header, the camera and the referee: when his
    // track ends first, a track still running takes the lead on, and with
    // none left nothing could reach the header's end, so the scene ends.
    if (slot == R.lead) {
        R.lead = -1;
        for (int s = 0; s < REFEREESLOT && R.lead < 0; s++)
            if (R.slots[s].record >= 0)
                R.lead = s;
        if (R.lead < 0) {
            endscene();
            R.ended = 1;
        }
    }
}

void aisceneanimcallback(MotionChannel* channel)
{
    if (!R.script) {
        if (R.state == SCENE_RUNNING)
            endscene();
        return;
    }
    PlayerContext* p = playerofchannel(channel);
    // The referee's channel belongs to no player, so it falls out here; the lead moves him
    // instead.
    const int32_t slot = p ? slotof(p) : -1;
    if (slot < 0 || R.slots[slot].record < 0)
        return;
    TrackRun& t = R.slots[slot];
    const int32_t length = R.script->length;

    if (matchstate.flags & MATCHFLAG_FASTWAIT) {
        const int32_t frame = t.frame;
        // Read before aiscenetrackend, which may pass the lead to another slot.
        const bool lead = slot == R.lead;
        aiscenetrackend(slot);
        if (lead) {
            if (frame < length - 1)
                nearend();
            if (R.slots[REFEREESLOT].record >= 0)
                aiscenetrackend(REFEREESLOT);
        }
        return;
    }
    // Done before any command, so offsets in this frame start from where the anchor stands now.
    if (slot == R.anchor)
        R.origin = positionof(p->mover);
    // A lead taken over from a finished track runs the header only for
    // frames it has not run yet.
    if (slot == R.lead && t.frame > R.leadframe) {
        const int32_t f = t.frame;
        R.leadstarted = 1;
        R.leadframe = f;
        // At length 100 this is frame 98.
        if (f == length - 2)
            nearend();
        // The header goes first because its origin commands must act on this frame's camera and
        // track commands.
        if (!runheader(f))
            return;
        runcamera(f);
        sceneclock(f);
        TrackRun& ref = R.slots[REFEREESLOT];
        if (ref.record >= 0) {
            runtrack(REFEREESLOT, ref.frame);
            ref.frame++;
        }
        if (R.anchor == ANCHORREFEREE)
            R.origin = refereeposition();
    }
    // The referee's end command may just have closed the scene, so this player's commands are held
    // back.
    if (R.ended || R.state != SCENE_RUNNING)
        return;
    runtrack(slot, t.frame);
    t.frame++;
    // A backstop for tracks that reach no end command: at length 100 it acts once frame 100 has
    // been run.
    if (t.frame > length)
        endscene();
}

uint32_t aisceneflags()
{
    // ENDING counts as over, so the flag drops one step before the state is idle.
    return R.state == SCENE_REQUESTED || R.state == SCENE_RUNNING ? 1u : 0u;
}

int32_t aiscenestate()
{
    return R.state;
}

int32_t aiscenemirror(int axis)
{
    // 1 or -1; the value outlives the scene until the next reset.
    return axis == 0 ? R.xfactor : R.zfactor;
}

int32_t aiscenecode()
{
    return R.code;
}
