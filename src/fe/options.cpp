// The options record: defaults, the options file, applying the settings to
// the modules, the in-match audio states and the options of a link game.
#include "fe/options.h"

#include <cstring>
#include <utility>

#include "audio/audio.h"
#include "db/database.h"
#include "fe/screens/mainmenu.h"
#include "lib/core/memory.h"
#include "link/linkcalls.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/matchloop.h"
#include "present/overlays.h"
#include "present/polyengine.h"
#include "present/venue.h"
#include "present/view.h"
#include "shell/fecalls.h"
#include "shell/gamerandom.h"
#include "shell/langstrings.h"
#include "shell/loader.h"
#include "shell/paths.h"

// The half length of the next match in minutes.
int32_t halflength;

namespace {

// Audio channels: the match effects' four, commentary and music.
constexpr int CHANNEL_COMMENTARY = 3;
constexpr int CHANNEL_MUSIC = 4;
constexpr int effectchannels[4] = {0, 2, 1, 5};

constexpr uint32_t substitutions[3] = {3, 5, 999};
constexpr int32_t halflengths[7] = {2, 4, 6, 8, 10, 20, 45};
// Option value -> the match's weather value.
constexpr int32_t weathermap[5] = {1, 0, 2, 3, 4};
constexpr int WEATHER_RANDOM = 5;

constexpr uint8_t defaultcontrollers[OPT_CONTROLLERCONFIGS][OPT_CONTROLLERSWITCHES] = {
    {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 1, 1, 1, 0},
    {1, 0, 0, 0, 0, 1}, {1, 0, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1}, {1, 1, 1, 1, 1, 1},
};

// Bytes with a stated range and that range; a record with any of them
// outside is refused whole. The venue is signed.
struct Range {
    int offset;
    int low, high;
    const char* name;
};
constexpr Range ranges[] = {
    {OPT_LANGUAGE, 0, 7, "language"},         {OPT_HALFLENGTH, 0, 6, "half length"},
    {OPT_WEATHER, 0, 5, "weather"},           {OPT_CAMERA, 0, 7, "camera view"},
    {OPT_SUBS, 0, 2, "substitutions"},        {OPT_LIGHTING, 0, 3, "lighting"},
    {OPT_VENUE, -1, 9, "venue"},              {OPT_CLASSICS, 0, 8, "classic matches"},
    {OPT_MUSICVOLUME, 0, 99, "music volume"}, {OPT_COMMENTARYVOLUME, 0, 99, "commentary volume"},
    {OPT_EFFECTSVOLUME, 0, 99, "effects volume"}, {OPT_MENUSFXVOLUME, 0, 99, "menu effects volume"},
    {OPT_STRICTNESS, 0, 100, "referee strictness"}, {OPT_VIEWSIZE, 0, 10, "screen size"},
};

OptionsRecord live = freshoptions();
OptionsRecord spare = freshoptions();

// In-match audio: the pause menu's music is playing. (The match sound's mute
// itself is the audio's one flag, which the effect players read.)
bool pauseaudio = false;

// The progress bytes set aside during a link game.
uint8_t keptprogress[3];
bool progresskept = false;

MatchOptionValues matchoptions = {0, 0x01 | 0x02 | 0x04, 50, 3, {0, 0, 0, 0, 0, 0}, 0};
MatchDay matchday = {4, 0, 1, 0, 11, 1, 0};

uint8_t* opt()
{
    return live.bytes;
}

uint32_t readword(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeword(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

void writemagic(uint8_t* record)
{
    writeword(record + OPT_MAGIC, OPTIONS_MAGICWORD);
    writeword(record + OPT_MAGIC2, OPTIONS_MAGICWORD);
}

bool haslinksession()
{
    return getnetsession() != nullptr;
}

// Alone, a machine drives its own menus.
bool ownsmenus()
{
    return !haslinksession() || getmenuowner() == getlocalmachine();
}

void setmusicfromoptions()
{
    audsetvolume(CHANNEL_MUSIC, opt()[OPT_MUSICOFF] ? 0 : opt()[OPT_MUSICVOLUME]);
}

void setmenueffectsfromoptions()
{
    audsetsfxvolume(opt()[OPT_MENUSFXOFF] ? 0 : opt()[OPT_MENUSFXVOLUME]);
}

void setcommentaryfromoptions()
{
    audsetvolume(CHANNEL_COMMENTARY, opt()[OPT_COMMENTARYOFF] ? 0 : opt()[OPT_COMMENTARYVOLUME]);
}

// The front end, and the audio and presentation below it, read the live
// record (shell/fecalls.h); the match's mute key and match start reach the
// in-match audio through the same table. Linking the options wires them.
FrontEndCalls wiring()
{
    FrontEndCalls c{};
    c.getliveoptions = getliveoptions;
    c.togglematchsound = togglematchsound;
    c.restorematchsound = restorematchsound;
    return c;
}
[[maybe_unused]] const int wired = (setfrontendcalls(wiring()), 0);
// A client takes its own file and progress back when a link ends
// (link/linkcalls.h).
[[maybe_unused]] const int wiredlink =
    (setlinkcalls({.loadoptions = loadoptions, .restoreprogressbytes = restoreprogressbytes}), 0);

}  // namespace

OptionsRecord* getliveoptions()
{
    return &live;
}

const char* checkoptionsrecord(const void* data, size_t size)
{
    if (!data || size < sizeof(OptionsRecord))
        return "shorter than 96 bytes";
    if (size > sizeof(OptionsRecord))
        return "longer than 96 bytes";
    const auto* b = static_cast<const uint8_t*>(data);
    if (readword(b + OPT_MAGIC) != OPTIONS_MAGICWORD || readword(b + OPT_MAGIC2) != OPTIONS_MAGICWORD)
        return "bad magic words";
    for (const Range& r : ranges) {
        const int v = r.low < 0 ? int(int8_t(b[r.offset])) : int(b[r.offset]);
        if (v < r.low || v > r.high)
            return r.name;
    }
    return nullptr;
}

// ---- defaults ---------------------------------------------------------------------

void setdefaultmatchoptions()
{
    static constexpr uint8_t defaults[12] = {0, 0, 0, 0, 1, 50, 0, 0, 0, 1, 1, 0};
    std::memcpy(opt() + OPT_GROUPMATCH, defaults, sizeof defaults);
}

void setdefaultaudiooptions()
{
    if (settingsnotowned())
        return;
    uint8_t* o = opt();
    o[OPT_DETAIL1] = 0;
    o[OPT_DETAIL2] = 0;
    o[OPT_VIEWSIZE] = 10;
    setviewresize(2);
    static constexpr uint8_t defaults[9] = {0, 0, 65, 0, 80, 0, 80, 0, 90};
    std::memcpy(o + OPT_COLOURFILTEROFF, defaults, sizeof defaults);
}

void setdefaultgameoptions()
{
    uint8_t* o = opt();
    o[OPT_VENUE] = 0;
    o[OPT_LIGHTING] = 1;
    o[OPT_HALFLENGTH] = 1;
    o[OPT_REPLAY] = 0;
    o[OPT_WORD2] = 0;
    o[OPT_NUMBERS] = 1;
    o[OPT_WEATHER] = WEATHER_RANDOM;
    if (settingsnotowned())
        return;
    const int language = getlanguage();
    o[OPT_LANGUAGE] = uint8_t(language >= 0 && language <= 7 ? language : 0);
    o[OPT_CLOCK] = 0;
    o[OPT_SCORE] = 0;
    o[OPT_MARKER] = 0;
    o[OPT_RADAR] = 1;
    o[OPT_CAMERA] = 0;
}

void setdefaultcontrollerentry(int i)
{
    if (i >= 0 && i < OPT_CONTROLLERCONFIGS)
        std::memcpy(opt() + OPT_CONTROLLERS + OPT_CONTROLLERSWITCHES * i, defaultcontrollers[i], OPT_CONTROLLERSWITCHES);
}

void resetcontrollerentries()
{
    for (int i = 0; i < OPT_CONTROLLERCONFIGS; i++)
        setdefaultcontrollerentry(i);
}

void setdefaultoptions(int clearprogress)
{
    writemagic(opt());
    setdefaultmatchoptions();
    setdefaultaudiooptions();
    setdefaultgameoptions();
    resetcontrollerentries();
    if (clearprogress) {
        opt()[OPT_CHEATSUNLOCKED] = 0;
        opt()[OPT_CHEATSENABLED] = 0;
        opt()[OPT_CLASSICS] = 0;
    }
}

// ---- the file ---------------------------------------------------------------------

void loadoptions()
{
    writemagic(opt());
    void* block = loaduserfile(OPTIONS_FILE, 0);
    if (block) {
        const uint32_t size = getmemsize(block);
        const bool valid = checkoptionsrecord(block, size) == nullptr;
        if (valid)
            std::memcpy(&live, block, sizeof live);
        freememadr(block);
        if (valid) {
            opt()[OPT_CHEATSENABLED] = 0;
            return;
        }
    }
    // Missing or damaged: everything as on a first start.
    setdefaultoptions(1);
}

int saveoptions()
{
    if (!ownsmenus())
        return 0;
    return saveuserfile(OPTIONS_FILE, &live, int32_t(sizeof live)) == int32_t(sizeof live) ? 1 : 0;
}

// Settings changed since the start but not saved from the options screen are
// not written; the progress bytes always are.
void saveoptionsonexit()
{
    uint8_t progress[3];
    std::memcpy(progress, opt() + OPT_GROUPPROGRESS, 3);
    loadoptions();
    std::memcpy(opt() + OPT_GROUPPROGRESS, progress, 3);
    saveoptions();
}

void snapshotoptions()
{
    spare = live;
}

void restoreoptions()
{
    live = spare;
}

// ---- applying ---------------------------------------------------------------------

void applylanguageoption()
{
    const int language = opt()[OPT_LANGUAGE] <= 7 ? opt()[OPT_LANGUAGE] : 0;
    loadlanguagestrings(language);
    dbopenfiles(language);
    // The screens' first-entry texts were made in the old language.
    clearfirstentryflags();
}

void applygameoptions()
{
    const uint8_t* o = opt();
    MatchOptionValues& m = matchoptions;
    const bool replay = o[OPT_REPLAY] == 0 || (o[OPT_REPLAY] != 1 && (o[OPT_REPLAY] & 1));
    m.optionbits = replay ? m.optionbits | 0x100 : m.optionbits & ~0x100u;
    m.words[2] = o[OPT_WORD2] ? 1 : 0;
    setradarmode(o[OPT_RADAR] == 0 ? 1 : 0);
    setclockdisplay(o[OPT_CLOCK] == 0 ? 1 : 0);
    setscoredisplay(o[OPT_SCORE] == 0 ? 1 : 0);
    putmatchoptions();
}

void applymatchoptions()
{
    const uint8_t* o = opt();
    MatchOptionValues& m = matchoptions;
    m.difficulty = o[OPT_DIFFICULTY] == 2 ? 2 : o[OPT_DIFFICULTY] == 1 ? 1 : 0;
    const std::pair<int, uint32_t> switches[] = {{OPT_OFFSIDE, 0x02}, {OPT_INJURIES, 0x04}, {OPT_BOOKINGS, 0x01},
                                                 {OPT_ADAPTIVE, 0x20}};
    for (const auto& [offset, bit] : switches)
        m.optionbits = o[offset] == 0 ? m.optionbits | bit : m.optionbits & ~bit;
    m.strictness = o[OPT_STRICTMODE] == 0 ? o[OPT_STRICTNESS] : 50 + gamerandom() % 31;
    m.sublimit = substitutions[o[OPT_SUBS] <= 2 ? o[OPT_SUBS] : 0];
    m.words[3] = o[OPT_WORD3] == 0 ? 2 : 0;
    m.words[4] = o[OPT_WORD4] == 0 ? 1 : 0;
    m.words[5] = o[OPT_WORD5] == 0 ? 1 : 0;
    if (o[OPT_SPEED] <= 3)
        m.speed = o[OPT_SPEED];
    putmatchoptions();
}

const MatchOptionValues& getmatchoptionvalues()
{
    return matchoptions;
}

void applyviewoptions()
{
    applyaudiooptions();
    // The presentation reads the two detail switches and the camera byte
    // straight from the record; a 3D card draws every detail whatever they say.
    if (!ispolyengine3d())
        setviewresize(2);
}

void applyaudiooptions()
{
    setmusicfromoptions();
    setmenueffectsfromoptions();
    if (audmatchsoundmuted() || pauseaudio)
        return;
    setmatcheffectsvolume(opt()[OPT_EFFECTSOFF] == 0 ? 1 : 0);
    setcommentaryfromoptions();
}

void setmatcheffectsvolume(int on)
{
    for (int channel : effectchannels)
        audsetvolume(channel, on ? opt()[OPT_EFFECTSVOLUME] : 0);
}

void applyoptions()
{
    applylanguageoption();
    applygameoptions();
    applymatchoptions();
    applyviewoptions();
    applyaudiooptions();
}

namespace {
// Steps 4 and 5 of a match day: six a side for venue -1, then the venue.
void finishmatchday(int32_t venue, int32_t lighting, int32_t weather)
{
    MatchDay& d = matchday;
    d.venue = venue;
    d.weather = weather;
    d.lighting = lighting;
    if (venue == -1) {
        d.players = 6;
        d.fullteam = 0;
        d.lighting = lighting = 0;
    } else {
        d.players = 11;
        d.fullteam = 1;
    }
    halflength = d.halflength;
    putmatchday();
    setvenue(venue, lighting, weather);
    d.venueextra = getvenueextra();
}
}  // namespace

void applymatchday()
{
    const uint8_t* o = opt();
    matchday.halflength = halflengths[o[OPT_HALFLENGTH] <= 6 ? o[OPT_HALFLENGTH] : 1];
    const int w = o[OPT_WEATHER];
    const int32_t weather = w < WEATHER_RANDOM ? weathermap[w] : weathermap[gamerandom() % 5];
    finishmatchday(int8_t(o[OPT_VENUE]), o[OPT_LIGHTING], weather);
}

void applyfixedmatchday(int32_t venue, int32_t weather)
{
    matchday.halflength = 2;
    finishmatchday(venue, 0, weather);
}

const MatchDay& getmatchday()
{
    return matchday;
}

int getmatchdayvalue()
{
    return matchday.players;
}

// ---- in-match audio -----------------------------------------------------------------

void togglematchsound()
{
    if (pauseaudio)
        return;
    const bool muted = !audmatchsoundmuted();
    audsetmatchsoundmuted(muted ? 1 : 0);
    uint8_t* o = opt();
    if (!muted) {
        // Unmuting turns both switches on, even ones the options had off.
        o[OPT_EFFECTSOFF] = 0;
        o[OPT_COMMENTARYOFF] = 0;
        setmatcheffectsvolume(1);
        audsetvolume(CHANNEL_COMMENTARY, o[OPT_COMMENTARYVOLUME]);
    } else {
        o[OPT_EFFECTSOFF] = 1;
        o[OPT_COMMENTARYOFF] = 1;
        audsetvolume(CHANNEL_COMMENTARY, 0);
        setmatcheffectsvolume(0);
    }
}

void pausematchaudio()
{
    pauseaudio = true;
    audsetvolume(CHANNEL_COMMENTARY, 0);
    setmatcheffectsvolume(0);
    audcancelphraseloads();
    setmusicfromoptions();
    setmenueffectsfromoptions();
    audstartmusic();
    audstartplaylist();
}

void resumematchaudio()
{
    pauseaudio = false;
    audstopmusic();
    if (!audmatchsoundmuted() && !ismatchstopping())
        restorematchsound();
}

void restorematchsound()
{
    setmatcheffectsvolume(opt()[OPT_EFFECTSOFF] == 0 ? 1 : 0);
    setcommentaryfromoptions();
}

int ismatchsoundmuted()
{
    return audmatchsoundmuted();
}

int ispausemenuaudio()
{
    return pauseaudio ? 1 : 0;
}

void resetoptionsaudiofortests()
{
    pauseaudio = false;
    audsetmatchsoundmuted(0);
}

// ---- link games ---------------------------------------------------------------------

void keepprogressbytes()
{
    if (progresskept)
        return;
    std::memcpy(keptprogress, opt() + OPT_GROUPPROGRESS, 3);
    progresskept = true;
}

void restoreprogressbytes()
{
    if (progresskept)
        std::memcpy(opt() + OPT_GROUPPROGRESS, keptprogress, 3);
    progresskept = false;
}

int takeserveroptions(const void* record, uint32_t length)
{
    if (!record || length < sizeof(OptionsRecord))
        return 0;
    const auto* r = static_cast<const uint8_t*>(record);
    if (readword(r + OPT_MAGIC) != OPTIONS_MAGICWORD || readword(r + OPT_MAGIC2) != OPTIONS_MAGICWORD)
        return 0;
    // The choice bytes index tables here too: a record a sound server could
    // not have sent is taken for none.
    for (const Range& range : ranges) {
        const int v = range.low < 0 ? int(int8_t(r[range.offset])) : int(r[range.offset]);
        if (v < range.low || v > range.high)
            return 0;
    }
    uint8_t* o = opt();
    std::memcpy(o + OPT_GROUPMATCH, r + OPT_GROUPMATCH, 12);
    for (int offset : {OPT_LIGHTING, OPT_VENUE, OPT_HALFLENGTH, OPT_REPLAY, OPT_WORD2, OPT_WEATHER})
        o[offset] = r[offset];
    std::memcpy(o + OPT_GROUPCONTROLLERS, r + OPT_GROUPCONTROLLERS, OPT_CONTROLLERCONFIGS * OPT_CONTROLLERSWITCHES);
    std::memcpy(o + OPT_GROUPPROGRESS, r + OPT_GROUPPROGRESS, 3);
    return 1;
}

void syncnetoptions()
{
    keepprogressbytes();
    if (haslinksession()) {
        if (isnetserver()) {
            sendnetinfo(1, &live, uint32_t(sizeof live));
        } else {
            uint8_t record[sizeof(OptionsRecord)];
            uint32_t length = 0;
            if (waitnetinfo(1, record, uint32_t(sizeof record), &length))
                takeserveroptions(record, length);
        }
    }
    clearlinkmatchbits();
    applylanguageoption();
    applygameoptions();
    applymatchoptions();
    applyviewoptions();
    applyaudiooptions();
    applygameoptions();
}
