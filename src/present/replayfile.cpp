// Saved replay files: the check that refuses a file whole, and the writer.
#include "present/replayfile.h"

#include <cstring>

#include "db/database.h"
#include "lib/core/bytes.h"
#include "present/rendersetup.h"
#include "present/replay.h"

namespace {

// Judges whether the bytes of a saved replay can be played, and lays out new files in the same
// form. rplcheckfile tests size, frame count, newest frame, packed stream with its rebuilt frames,
// and match setup, in that order, and stops at the first fault. The fault functions return null
// for sound data, else a fixed text that the caller must not free. rplbuildfile joins a given body
// and setup, while rplsamplefile computes both itself.
constexpr int32_t VENUES = 14, LIGHTINGS = 4, WEATHERS = 5;
constexpr int32_t BALLROWS = 4;          // rows of the ball's heading table
constexpr uint8_t KITSTYLES = 33, KITCOLOURS = 23;
// Appearance codes of a player: skin, hair colour, hair, facial hair, face.
constexpr uint8_t APPEARANCE[5] = {4, 4, 14, 7, 9};

// The pitches a match is played on (width, length, 1/48 yard) and the
// measures every one of them shares: the penalty area, the goal area and
// the goal mouth.
constexpr int32_t PITCHES[4][2] = {{4080, 5664}, {3840, 5376}, {3648, 5088}, {3600, 4800}};
constexpr int32_t PENALTYDEPTH = 864, PENALTYWIDTH = 2112, GOALAREADEPTH = 288, GOALAREAWIDTH = 960;
constexpr int32_t GOALMOUTHWIDTH = 384;

bool pitchmeasuresok(const MatchRenderSetup& s)
{
    bool pitch = false;
    // Width and length must come from the same row: 4080 by 5664 passes, 4080 by 5376 does not.
    for (const auto& p : PITCHES)
        pitch = pitch || (s.pitchwidth == p[0] && s.pitchlength == p[1]);
    return pitch && s.penaltydepth == PENALTYDEPTH && s.penaltywidth == PENALTYWIDTH &&
           s.goalareadepth == GOALAREADEPTH && s.goalareawidth == GOALAREAWIDTH && s.goalmouthwidth == GOALMOUTHWIDTH;
}

int32_t motionindex(uint32_t word)
{
    // Takes bits 8 to 19 as a signed 12-bit number: the left shift drops the bits above, the right
    // shift drops those below and extends the sign. 0x00012300 gives 291 and 0x000FFF00 gives -1.
    return static_cast<int32_t>(word << 12) >> 20;
}

bool recordok(const MotionReplayRecord& r, int (*motionok)(int32_t))
{
    // An all-zero record is what a captured figure without a playback holds, so it passes.
    if (!motionok || (r.w[0] | r.w[1] | r.w[2] | r.w[3]) == 0)
        return true;
    // The kind decides which motion words count: kind 0 tests only w[2], kind 1 only w[0], kinds 2
    // and 3 both.
    const uint32_t kind = (r.w[1] >> 14) & 3;
    if (kind != 0 && !motionok(motionindex(r.w[0])))
        return false;
    return kind == 1 || motionok(motionindex(r.w[2]));
}

bool kitok(const uint8_t* kit)
{
    const TeamKit* k = reinterpret_cast<const TeamKit*>(kit);
    for (uint8_t c : {k->shirt1, k->shirt2, k->shirt3, k->shorts, k->socks, k->trim1, k->trim2})
        if (c >= KITCOLOURS)
            return false;
    return k->style < KITSTYLES;
}

bool terminated(const char* text, size_t size)
{
    return std::memchr(text, 0, size) != nullptr;
}

// The callback of rplcheckbody takes only a frame, so the motion test travels through this
// variable. rplcheckfile sets it before use, and two checks must therefore not run at the same
// time.
int (*motionfilter)(int32_t);

int framesound(const ReplayFrame* f)
{
    return rplframefault(f, motionfilter) == nullptr;
}

}  // namespace

const char* rplframefault(const ReplayFrame* frame, int (*motionok)(int32_t index))
{
    const int32_t counts[2] = {frame->counts & 15, (frame->counts >> 4) & 15};
    // A nibble can hold up to 15, and a count of 12 would run from the first team's records into
    // the second's.
    if (counts[0] > 11 || counts[1] > 11)
        return "team count above 11";
    if (frame->ballrow < 0 || frame->ballrow >= BALLROWS)
        return "ball drawing row outside its table";
    for (int t = 0; t < 2; t++)
        for (int32_t i = 0; i < counts[t]; i++)
            if (!recordok(frame->motion[t * 11 + i], motionok))
                return "motion outside the registered table";
    if (!recordok(frame->motion[22], motionok))
        return "motion outside the registered table";
    return nullptr;
}

const char* rplsetupfault(const MatchRenderSetup* s)
{
    for (const TeamRender& t : s->teams) {
        if (t.startingplayers > 11 || t.onpitch > 11)
            return "player count above 11";
        for (uint32_t i = 0; i < t.onpitch; i++) {
            const uint8_t* info = t.players[i].info;
            // The five bytes from attr1 on each have their own limit: the first may be 0 to 3, the
            // third 0 to 13.
            for (int a = 0; a < 5; a++)
                if (info[offsetof(PlayerInfo, attr1) + a] >= APPEARANCE[a])
                    return "appearance code outside its table";
        }
        if (!kitok(t.team + offsetof(TeamInfo, home)) || !kitok(t.team + offsetof(TeamInfo, away)))
            return "kit style or colour outside its table";
    }
    if (s->venue < 0 || s->venue >= VENUES)
        return "venue outside 0..13";
    if (s->lighting < 0 || s->lighting >= LIGHTINGS)
        return "lighting outside 0..3";
    if (s->venuethird < 0 || s->venuethird >= WEATHERS)
        return "weather outside 0..4";
    if (!terminated(s->title, sizeof s->title) || !terminated(s->subtitle, sizeof s->subtitle))
        return "title without its end";
    if (!pitchmeasuresok(*s))
        return "pitch measures no match has";
    return nullptr;
}

int32_t rplcheckfile(const void* data, size_t size, int (*motionok)(int32_t index), const char** reason)
{
    const char* why = nullptr;
    int32_t n = -1;
    const auto* b = static_cast<const uint8_t*>(data);
    if (size < static_cast<size_t>(REPLAYFILE_MINSIZE)) {
        why = "shorter than 68080 bytes";
    } else {
        MatchRenderSetup setup;
        std::memcpy(&setup, b + REPLAYFILE_SETUP, sizeof setup);
        const int32_t count = static_cast<int32_t>(readle32(b));
        motionfilter = motionok;
        if (count < 0 || count > rplindexcapacity(REPLAYFILE_BODY)) {
            why = "frame count outside the index";
        } else if ((why = rplframefault(reinterpret_cast<const ReplayFrame*>(b + 4), motionok)) != nullptr) {
        } else if ((n = rplcheckbody(b, REPLAYFILE_BODY, rplindexcapacity(REPLAYFILE_BODY), framesound)) < 0) {
            // The newest frame was tested on its own above so that its exact fault is reported;
            // within rplcheckbody it would give only this general text.
            why = "packed frame or rebuilt frame unsound";
        } else {
            why = rplsetupfault(&setup);
        }
    }
    // A setup fault is found after n already holds a count, which is withdrawn here.
    if (why)
        n = -1;
    if (reason)
        *reason = why;
    return n;
}

// Adds up the lengths that begin the packed frames, so an empty stream gives 572. Nothing is
// bounded here: the body must come from rplcopyout or have passed the check.
int32_t rplbodysize(const void* body)
{
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t n = static_cast<int32_t>(readle32(b));
    int32_t at = REPLAY_BODYHEAD;
    for (int32_t i = 0; i < n; i++)
        at += static_cast<int32_t>(readbe16(b + at));
    return at;
}

int rplbuildfile(uint8_t* out, const void* body, int32_t bodysize, const MatchRenderSetup* setup)
{
    if (bodysize < REPLAY_BODYHEAD || bodysize > REPLAYFILE_BODY)
        return 0;
    // Clears the gap between the stream's end and the setup, so no leftover memory gets into a
    // file.
    std::memset(out, 0, REPLAYFILE_SIZE);
    std::memcpy(out, body, static_cast<size_t>(bodysize));
    std::memcpy(out + REPLAYFILE_SETUP, setup, sizeof(MatchRenderSetup));
    return 1;
}

namespace {

// Frame k of the sample: integer circles, no tables needed.
void sampleframe(ReplayFrame* f, int32_t k)
{
    std::memset(f, 0, sizeof *f);
    static const int16_t ring[8][2] = {{0, 300}, {212, 212}, {300, 0}, {212, -212},
                                       {0, -300}, {-212, -212}, {-300, 0}, {-212, 212}};
    for (int32_t fig = 0; fig < 22; fig++) {
        // Figures move one place round the circle every 4 frames. Figure 3 in frame 8 has at = (3
        // + 2) & 7 = 5, so x is -212 - 120 = -332, z is -212 + 8 = -204 and the heading 896.
        const int32_t at = (fig + k / 4) & 7;
        const int32_t side = fig < 11 ? -1 : 1;
        f->position[fig][0] = static_cast<int16_t>(ring[at][0] + side * 40 * (fig % 11));
        f->position[fig][1] = 0;
        f->position[fig][2] = static_cast<int16_t>(ring[at][1] + k);
        f->position[fig][3] = static_cast<int16_t>((at * 128 + 256) & 1023);
    }
    f->position[22][0] = static_cast<int16_t>(-50 + k);
    f->position[22][2] = 80;
    f->ball[0] = static_cast<int16_t>(k * 6);
    // The height rises 0, 2, 4, 6, 8 and falls 10, 8, 6, 4, 2 over ten frames.
    f->ball[1] = static_cast<int16_t>(k % 10 < 5 ? 2 * (k % 10) : 20 - 2 * (k % 10));
    f->ball[2] = static_cast<int16_t>(-k * 3);
    f->ballrow = static_cast<int16_t>(k & 3);
    f->ballheading = static_cast<int16_t>((k * 40) & 1023);
    f->counts = 11 | 11 << 4;
}

void samplesetup(MatchRenderSetup* s)
{
    // The zeros are valid for venue, lighting and weather, and they end the team names, which are
    // copied below without a terminator.
    std::memset(s, 0, sizeof *s);
    const char* names[2] = {"Harrowgate Larks", "Vessen Rovers"};
    for (int t = 0; t < 2; t++) {
        TeamRender& team = s->teams[t];
        team.startingplayers = team.onpitch = 11;
        std::memcpy(team.team, names[t], std::strlen(names[t]));
        team.team[offsetof(TeamInfo, home) + 1] = static_cast<uint8_t>(t ? 5 : 2);   // shirt colours
        team.team[offsetof(TeamInfo, away) + 1] = static_cast<uint8_t>(t ? 9 : 1);
        for (int i = 0; i < 11; i++) {
            team.players[i].goalkeeper = i == 0;
            team.players[i].info[offsetof(PlayerInfo, attr1)] = static_cast<uint8_t>(i & 3);
            team.players[i].info[offsetof(PlayerInfo, shirt)] = static_cast<uint8_t>(i + 1);
        }
    }
    std::memcpy(s->title, "Sample replay", 14);
    // The middle-sized pitch.
    s->pitchwidth = PITCHES[2][0];
    s->pitchlength = PITCHES[2][1];
    s->penaltydepth = PENALTYDEPTH;
    s->penaltywidth = PENALTYWIDTH;
    s->goalareadepth = GOALAREADEPTH;
    s->goalareawidth = GOALAREAWIDTH;
    s->goalmouthwidth = GOALMOUTHWIDTH;
    s->eleven = 11;
}

}  // namespace

int32_t rplsamplefile(uint8_t* out, int32_t frames)
{
    if (frames < 1)
        frames = 1;
    if (frames > 60)
        frames = 60;   // 60 frames of at most 641 bytes stay within the body
    std::memset(out, 0, REPLAYFILE_SIZE);
    // The head counts packed frames, one fewer than the frames shown: 60 frames store 59.
    writele32(out, static_cast<uint32_t>(frames - 1));
    ReplayFrame older, newer;
    int32_t at = REPLAY_BODYHEAD;
    sampleframe(&older, 0);
    for (int32_t k = 1; k < frames; k++) {
        sampleframe(&newer, k);
        at += rplpackdelta(out + at, &newer, &older);
        // After the loop older is the newest frame of all, also when frames is 1 and the loop
        // never ran.
        older = newer;
    }
    std::memcpy(out + 4, &older, sizeof older);
    MatchRenderSetup setup;
    samplesetup(&setup);
    std::memcpy(out + REPLAYFILE_SETUP, &setup, sizeof setup);
    return frames;
}
