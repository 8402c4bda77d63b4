// Saved replay files: the check that refuses a file whole, and the writer.
#include "present/replayfile.h"

#include <cstring>

#include "db/database.h"
#include "lib/core/bytes.h"
#include "present/rendersetup.h"
#include "present/replay.h"

namespace {

constexpr int32_t VENUES = 14, LIGHTINGS = 4, WEATHERS = 5;
constexpr int32_t BALLROWS = 4;          // rows of the ball's heading table
constexpr uint8_t KITSTYLES = 33, KITCOLOURS = 23;
// Appearance codes of a player: skin, hair colour, hair, facial hair, face.
constexpr uint8_t APPEARANCE[5] = {4, 4, 14, 7, 9};

int32_t motionindex(uint32_t word)
{
    return static_cast<int32_t>(word << 12) >> 20;
}

bool recordok(const MotionReplayRecord& r, int (*motionok)(int32_t))
{
    if (!motionok || (r.w[0] | r.w[1] | r.w[2] | r.w[3]) == 0)
        return true;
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

int (*motionfilter)(int32_t);

int framesound(const ReplayFrame* f)
{
    return rplframefault(f, motionfilter) == nullptr;
}

}  // namespace

const char* rplframefault(const ReplayFrame* frame, int (*motionok)(int32_t index))
{
    const int32_t counts[2] = {frame->counts & 15, (frame->counts >> 4) & 15};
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
    for (int32_t m : {s->pitchlength, s->pitchwidth, s->penaltydepth, s->penaltywidth, s->goalareadepth,
                      s->goalareawidth, s->goalmouthwidth})
        if (m <= 0)
            return "pitch measure not positive";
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
            why = "packed frame or rebuilt frame unsound";
        } else {
            why = rplsetupfault(&setup);
        }
    }
    if (why)
        n = -1;
    if (reason)
        *reason = why;
    return n;
}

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
    std::memset(out, 0, REPLAYFILE_SIZE);
    std::memcpy(out, body, static_cast<size_t>(bodysize));
    std::memcpy(out + REPLAYFILE_SETUP, setup, sizeof(MatchRenderSetup));
    return 1;
}
