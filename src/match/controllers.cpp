// Human controller input (see controllers.h).
#include "match/controllers.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/reactions.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"
#include <utility>

namespace {

// Stands in until a hook is set; as the setter refuses null, inputhook can be called without a
// check.
uint32_t noinput(int32_t) { return 0; }

ControllerRecord records[CONTROLLERS];
MatchInputHook inputhook = noinput;
MatchAnalogueHook analoguehook = nullptr;
MATCH_SNAPSHOT_STATE(analoguehook);
MATCH_SNAPSHOT_STATE(records);
MATCH_SNAPSHOT_STATE(inputhook);
// Per team: 1 while the computer manages the side (no controller that leaves
// the managing to its human drives one of its players). The competition's
// set-up record has no room for it, so the match keeps it here.
uint32_t computermanager[2];
MATCH_SNAPSHOT_STATE(computermanager);

// The direction nibble as the machine's view quarter sees it, turned into
// pitch directions (bit 0 +x, bit 1 -x, bit 2 -z, bit 3 +z).
constexpr uint8_t REMAP[4][16] = {
    {0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15},
    {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15},
    {0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
};

// Direction codes of the nibble; opposite directions together give none.
constexpr uint8_t DIRCODE[16] = {0, 1, 5, 0, 3, 2, 4, 3, 7, 8, 6, 7, 0, 1, 5, 0};
// Indexed by direction code: 0 is no direction, 1 is +x, and 2 to 8 go on round in eighth turns by
// way of -z, -x and +z.
constexpr int8_t DIRX[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int8_t DIRZ[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};

MatchTeamBlock* teamof(const PlayerContext* p) { return p ? p->team : nullptr; }

// Lets go of the controller's footballer, if it drives one.
void release(ControllerRecord& c)
{
    PlayerContext* p = c.player;
    if (!p)
        return;
    // Both ends of the link are cut together with the team's count, which is kept from going below
    // zero.
    if (p->team && p->team->humans > 0)
        p->team->humans--;
    p->control = nullptr;
    c.player = nullptr;
}

// The team that scored the last goal, -1 when none did.
int32_t lastscoringteam()
{
    const MatchState& m = matchstate;
    // An own goal counts for the other side and is looked at before the scorer.
    if (m.owngoalplayer && m.owngoalplayer->team)
        return 1 - m.owngoalplayer->team->teamindex;
    if (m.scorer && m.scorer->team)
        return m.scorer->team->teamindex;
    return -1;
}

} // namespace

void aisetinputhook(MatchInputHook hook)
{
    if (hook)
        inputhook = hook;
}

void aisetanaloghook(MatchAnalogueHook hook)
{
    if (hook)
        analoguehook = hook;
}

MatchInputHook aigetinputhook() { return inputhook; }
MatchAnalogueHook aigetanaloghook() { return analoguehook; }

ControllerRecord* aicontroller(int32_t index)
{
    return index >= 0 && index < CONTROLLERS ? &records[index] : nullptr;
}

void aiinitcontrollers()
{
    for (int32_t i = 0; i < CONTROLLERS; i++) {
        records[i] = ControllerRecord{};
        records[i].slot = i;
        aiinitgestures(&records[i].recognizer, 0, 0);
    }
}

void aiattachcontroller(int32_t controller, int32_t team, int32_t ignored, int32_t layout, uint32_t options)
{
    (void)ignored;
    ControllerRecord* c = aicontroller(controller);
    if (!c)
        return;
    // A layout from a damaged configuration would index past the mask lists
    // and the situation tables: it plays as the first layout.
    if (layout < 0 || layout >= BUTTON_LAYOUTS)
        layout = 0;
    c->options = options & 0x3F;
    c->layout = layout;
    // The release comes before the search, so the footballer this controller drove until now
    // counts as free and may be picked again.
    release(*c);
    if (team == 0 || team == 1) {
        MatchTeamBlock& b = matchstate.teams[team];
        PlayerContext* p = aifindnearestfreeorany(aiballposition(), &b, SEARCH_NOKEY);
        // If the search returns a footballer who is already driven, the controller stays without a
        // player and humans does not change.
        if (p && !p->control) {
            p->control = c;
            c->player = p;
            b.humans++;
        }
        aiupdatecomputerflag(team);
    }
    matchstate.flags |= MATCHFLAG_HANDICAPS;
    aifoul.offendercontrol = nullptr;
    aifoul.victimcontrol = nullptr;
    aiinitgestures(&c->recognizer, 0, layout);
}

void aireattachcontrollers(int team)
{
    for (int32_t i = 0; i < CONTROLLERS; i++) {
        ControllerRecord& c = records[i];
        if (c.player && c.player->team && c.player->team->teamindex == team)
            aiattachcontroller(i, team, 0, c.layout, c.options);
    }
}

uint32_t& aicomputermanager(int team)
{
    return computermanager[team & 1];
}

void aiupdatecomputerflag(int team)
{
    uint32_t& word = aicomputermanager(team);
    // Starts from the computer managing; one attached controller of the team without the option
    // bit is enough to turn that off.
    word = 1;
    for (const ControllerRecord& c : records)
        if (c.player && c.player->team && c.player->team->teamindex == team && !(c.options & CONTROLOPT_COMPUTERMANAGES))
            word = 0;
}

void aiupdatehumaninput()
{
    MatchState& m = matchstate;
    // A skip request lasts for one update: it is cleared here and set again by a controller still
    // asking.
    m.flags &= ~MATCHFLAG_SKIP;
    for (int32_t i = 0; i < CONTROLLERS; i++)
        if (records[i].player)
            aiupdatecontroller(&records[i], m.simticks, i);
}

void aiupdatecontroller(ControllerRecord* record, uint32_t ticks, int32_t index)
{
    (void)index;
    ControllerRecord& c = *record;
    MatchState& m = matchstate;
    const uint32_t raw = inputhook(c.slot);
    c.rawbuttons = raw;
    // The view quarter in bits 14 and 15 picks the row: in quarter 1 a raw +x (1) becomes -x (2),
    // while quarter 3 changes nothing.
    const uint32_t buttons = (raw & CONTROLLER_BUTTONMASK) | REMAP[(raw >> 14) & 3][raw & 15];

    if ((buttons & CONTROLLER_SKIP) && c.player) {
        const MatchTeamBlock* own = teamof(c.player);
        // The presser's own side has a human already, himself, so only the other side is tested.
        const bool bothhuman = own && own->other && own->other->humans > 0;
        if (m.restartkind == RESTART_GOAL && bothhuman) {
            // After a goal only the scorers may hurry the restart on.
            if (own->teamindex == lastscoringteam())
                m.flags |= MATCHFLAG_SKIP;
        } else {
            m.flags |= MATCHFLAG_SKIP;
        }
    }

    const uint32_t old = c.buttons;
    c.buttons = buttons;
    const uint32_t n = buttons & CONTROLLER_BUTTONMASK, o = old & CONTROLLER_BUTTONMASK;
    // The XOR finds the changed bits and the AND sorts them: going from 0x30 to 0x50 gives 0x40
    // pressed and 0x20 released. Directions lie outside the mask and make no edges.
    c.newbuttons = (n ^ o) & n;
    c.releasedbuttons = (n ^ o) & o;
    if (n != 0) {
        // The limit is tested before adding, so 249 with 4 ticks ends at 253. The update that sees
        // the last button released keeps the time, so its length can still be read; the next one
        // clears it.
        if (c.heldtime < CONTROLLER_HELDLIMIT)
            c.heldtime += ticks;
    } else if (c.releasedbuttons == 0) {
        c.heldtime = 0;
    }

    c.direction = aidirectioncode(c.buttons, &c.dirx, &c.dirz);
    c.rawdirection = aidirectioncode(c.rawbuttons, &c.rawdirx, &c.rawdirz);

    // Without a footballer the buttons and directions are still kept current, but no gestures are
    // read.
    if (!c.player)
        return;
    aiselectcontrolsituation(c.player);
    const GestureInfo* info = nullptr;
    const uint32_t code = aireadgestures(&c.recognizer, &info, int32_t(ticks), n);
    if (code)
        aiplayerevent(&c, int32_t(code), info);
}

// An opposite pair cancels and a third direction survives: bits 7 (+x, -x, -z) give code 3, plain
// -z. Either output pointer may be null.
int32_t aidirectioncode(uint32_t bits, int32_t* x, int32_t* z)
{
    const int32_t code = DIRCODE[bits & 15];
    if (x)
        *x = DIRX[code];
    if (z)
        *z = DIRZ[code];
    return code;
}

void aistickvector(const ControllerRecord* record, int32_t scale, int32_t* x, int32_t* z)
{
    // No analogue magnitude is ever stored.
    (void)record;
    (void)scale;
    *x = 0;
    *z = 0;
}

ControllerRecord* aigetteamcontroller(int team, int32_t n)
{
    const int32_t h = int32_t(matchstate.teams[team & 1].humans);
    if (h <= 0)
        return nullptr;
    // n wraps round in both directions: with 2 humans, n = 3 and n = -1 both pick the team's
    // second controller in record order.
    int32_t want = n % h;
    if (want < 0)
        want += h;
    for (ControllerRecord& c : records)
        if (c.player && c.player->team && c.player->team->teamindex == (team & 1) && want-- == 0)
            return &c;
    return nullptr;
}

void aigivecontrol(int32_t n, PlayerContext* player)
{
    if (!player || !player->team)
        return;
    ControllerRecord* c = aigetteamcontroller(player->team->teamindex, n);
    if (!c || c == player->control)
        return;
    // A player already driven trades controllers with the other footballer, so neither human is
    // left without one.
    if (player->control)
        swapcontrollers(player, c->player);
    else
        passcontrol(c->player, player);
}

// All four links change together, and the humans counts stay right since both players remain
// driven. controlx and controlz go along with the controller.
void swapcontrollers(PlayerContext* a, PlayerContext* b)
{
    if (!a || !b || !a->control || !b->control)
        return;
    ControllerRecord* ca = a->control;
    ControllerRecord* cb = b->control;
    a->control = cb;
    b->control = ca;
    ca->player = b;
    cb->player = a;
    std::swap(a->controlx, b->controlx);
    std::swap(a->controlz, b->controlz);
}

// Controllers are handled in record order, each within its own team; one whose footballer is
// already the search's choice is left as it is.
void aiassignnearestcontrol()
{
    for (ControllerRecord& c : records) {
        PlayerContext* p = c.player;
        if (!p || !p->team)
            continue;
        PlayerContext* q = aifindnearestallowingany(aiballposition(), p->team, p->position, 1);
        if (q && q != p)
            passcontrol(p, q);
    }
}

// The buttons word is left alone, so a button held through the change does not count as newly
// pressed in the next update.
void aiclearcontrolstate(ControllerRecord* record)
{
    record->edgebefore = 0;
    record->newbuttons = 0;
    record->releasedbuttons = 0;
    record->edgeafter[0] = 0;
}

void aigetcontrolstick(const ControllerRecord* record, ControlStick* out)
{
    *out = ControlStick{record->analogue, record->deflection, record->angle, record->dirx, record->dirz};
}
