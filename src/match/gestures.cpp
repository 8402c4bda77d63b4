// Button gestures and control situations (see gestures.h).
#include "match/gestures.h"
#include <array>
#include <initializer_list>
#include "match/ball.h"
#include "match/controllers.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/playerquery.h"
#include "match/reactions.h"
#include "match/restarts.h"
#include "match/teamblock.h"
#include "match/actions.h"

namespace {

// --- the button layouts --------------------------------------------------------

constexpr ButtonMaskRow row(int bit) { return ButtonMaskRow{1u << bit, {}}; }

// The position in a row is the gesture slot, the number the bit of the button word that feeds it.
// Slots 6 and 7 sit on bits 10 and 11 in all four rows, the bits aiselectcontrolsituation reads as
// modifiers.
constexpr ButtonMaskRow LAYOUT_PLAIN[GESTURE_SLOTS] = {row(4), row(5), row(6), row(7),
                                                       row(8), row(9), row(10), row(11)};
// Slot 0 listens to bit 6 here, slot 1 to bit 4 and slot 2 to bit 5; the maps stay the same, so
// the actions move to other buttons.
constexpr ButtonMaskRow LAYOUT_SWAP[GESTURE_SLOTS] = {row(6), row(4), row(5), row(7),
                                                      row(8), row(9), row(10), row(11)};
constexpr ButtonMaskRow LAYOUT_FOUR[GESTURE_SLOTS] = {row(4), row(6), row(7), row(8),
                                                      row(5), row(9), row(10), row(11)};
constexpr ButtonMaskRow LAYOUT_SIX[GESTURE_SLOTS] = {row(4), row(5), row(6), row(8),
                                                     row(7), row(9), row(10), row(11)};
// Indexed by layout number. Layouts that share a row here can still differ: layout 5 has two maps
// of its own and layout 1 gets extra direct buttons in aiselectcontrolsituation.
constexpr const ButtonMaskRow* LAYOUTS[BUTTON_LAYOUTS] = {LAYOUT_PLAIN, LAYOUT_PLAIN, LAYOUT_SWAP,
                                                          LAYOUT_SWAP,  LAYOUT_FOUR,  LAYOUT_PLAIN,
                                                          LAYOUT_SIX,   LAYOUT_PLAIN, LAYOUT_PLAIN};

// --- the gesture maps ------------------------------------------------------------

using Map = std::array<uint8_t, GESTURE_KINDS * GESTURE_SLOTS>;

// A map is written as entries: a slot, a code and the gesture kinds that give it.
struct MapEntry {
    uint8_t slot;
    uint8_t code;
    // The list does not own its numbers. Braced lists in the tables below last until the end of
    // their full expression, which is enough because buildmap copies the codes out.
    std::initializer_list<uint8_t> kinds;
};

// The presses: the first, second, third and any further press.
constexpr std::initializer_list<uint8_t> PRESSES = {0, 7, 8, 9};
constexpr std::initializer_list<uint8_t> QUICK = {5, 6, 10, 11, 12};   // double tap and the later presses
constexpr std::initializer_list<uint8_t> RELEASES = {2, 13, 14, 15};

// Lays the entries out as one row of slots per gesture kind, the index aireadgestures uses. Places
// no entry names stay 0, meaning no action. Should two entries name the same slot and kind, the
// later one wins. With eight slots {0, 1, {2, 4}} writes code 1 at 16 and 32.
Map buildmap(std::initializer_list<MapEntry> entries)
{
    Map m{};
    for (const MapEntry& e : entries)
        for (uint8_t kind : e.kinds)
            m[size_t(kind) * GESTURE_SLOTS + e.slot] = e.code;
    return m;
}

// The position in this array is the situation number that aisetcontrolsituation is given, so a map
// can't be moved without changing its callers and KEEP. TABLES keeps pointers into these maps.
const std::array<Map, CONTROL_SITUATIONS> MAPS = {
    // 0: on the ball
    buildmap({{0, 1, {2, 4}}, {0, 10, QUICK}, {1, 2, {0}}, {2, 3, {1, 10, 11, 12}}, {2, 5, {4, 5, 6}},
              {3, 65, {0}}, {4, 4, PRESSES}, {5, 9, {0}}, {6, 48, {1, 3}}, {7, 49, {1, 3}}}),
    // 1: on the ball, modifier 1
    buildmap({{0, 66, PRESSES}, {1, 48, PRESSES}, {2, 55, PRESSES}, {3, 64, PRESSES}, {4, 4, PRESSES},
              {5, 7, PRESSES}, {6, 48, {3}}}),
    // 2: on the ball, modifier 2
    buildmap({{0, 68, PRESSES}, {1, 49, PRESSES}, {2, 56, PRESSES}, {3, 64, PRESSES}, {4, 4, PRESSES},
              {5, 67, PRESSES}, {7, 49, {3}}}),
    // 3: both modifiers held
    buildmap({{0, 70, PRESSES}, {1, 71, PRESSES}, {2, 73, PRESSES}, {3, 43, PRESSES}, {4, 72, PRESSES},
              {5, 42, PRESSES}}),
    // 4: the ball high
    buildmap({{0, 11, {1}}, {0, 14, {2, 5, 6, 13, 14, 15}}, {0, 17, {7, 8, 9}}, {1, 12, {1}}, {1, 14, RELEASES},
              {1, 15, {4, 5, 6}}, {1, 18, {7, 8, 9}}, {2, 13, {1}}, {2, 14, {2, 5, 6, 13, 14, 15}},
              {2, 19, {7, 8, 9}}, {2, 26, {4}}, {3, 22, PRESSES}, {4, 4, PRESSES}}),
    // 5: defending, or a restart for the other side
    buildmap({{0, 20, PRESSES}, {1, 15, PRESSES}, {2, 21, PRESSES}, {3, 22, PRESSES}, {4, 4, PRESSES}}),
    // 6: about to receive
    buildmap({{0, 24, {1, 4}}, {0, 30, QUICK}, {1, 25, PRESSES}, {2, 26, {1, 10, 11, 12}}, {2, 27, {4, 5, 6}},
              {4, 4, PRESSES}, {5, 29, PRESSES}}),
    // 7: near the opponents' goal
    buildmap({{0, 14, RELEASES}, {0, 24, {1, 4}}, {0, 28, QUICK}, {1, 14, RELEASES}, {1, 16, PRESSES},
              {2, 14, RELEASES}, {2, 26, {4, 6, 10, 11, 12}}, {2, 27, {1}}, {2, 30, {5}}, {3, 22, PRESSES},
              {4, 4, PRESSES}}),
    // 8: a short restart to a team-mate
    buildmap({{0, 83, QUICK}, {0, 84, {1, 4}}, {1, 89, QUICK}, {1, 90, {1, 4}}, {2, 85, QUICK}, {2, 86, {1, 4}},
              {3, 87, QUICK}, {3, 88, {1, 4}}, {4, 4, PRESSES}, {5, 81, {1, 3, 6}}}),
    // 9: steering the controlled runner
    buildmap({{0, 36, {1, 4}}, {0, 41, QUICK}, {1, 35, {0, 10, 11, 12}}, {2, 37, {1, 10, 11, 12}},
              {2, 39, {4, 5, 6}}, {3, 44, {0}}, {4, 4, PRESSES}, {5, 40, {0, 10, 11, 12}}}),
    // 10: a stoppage, the match over
    buildmap({{0, 31, {1, 3, 6}}, {1, 32, {1, 3, 6}}, {2, 33, {1, 3, 6}}, {4, 34, {1, 3, 6}}}),
    // 11: a restart for the own side
    buildmap({{0, 91, {2, 3, 6}}, {0, 92, {0}}, {1, 91, {2, 3, 6}}, {1, 92, {0}}, {1, 15, {1}}, {2, 91, {2, 3, 6}},
              {2, 92, {0}}, {4, 4, PRESSES}, {5, 81, {1, 3}}}),
    // 12: the keeper holding the ball
    buildmap({{0, 74, PRESSES}, {1, 75, PRESSES}, {2, 76, PRESSES}, {4, 80, {0}}}),
    // 13: a penalty or shoot-out taker aiming
    buildmap({{0, 97, PRESSES}, {1, 96, PRESSES}, {2, 93, PRESSES}}),
};

// Layout 5 has its own maps for situations 3 and 10.
const Map LAYOUT5_BOTHHELD = buildmap({{0, 69, PRESSES}, {1, 42, {1, 4}}, {1, 43, QUICK}, {2, 70, PRESSES},
                                       {3, 73, PRESSES}, {4, 72, PRESSES}, {5, 71, PRESSES}});
// Against the shared map for situation 10, codes 33 and 34 move from slots 2 and 4 to slots 4 and
// 5.
const Map LAYOUT5_STOPPAGE = buildmap({{0, 31, {1, 3, 6}}, {1, 32, {1, 3, 6}}, {4, 33, {1, 3, 6}}, {5, 34, {1, 3, 6}}});

// One record per layout and situation, even where the map is shared, so a record's address stands
// for exactly one pair. aisetcontrolsituation relies on that when it compares pointers.
const std::array<std::array<SituationRecord, CONTROL_SITUATIONS>, BUTTON_LAYOUTS> TABLES = [] {
    std::array<std::array<SituationRecord, CONTROL_SITUATIONS>, BUTTON_LAYOUTS> t{};
    for (int l = 0; l < BUTTON_LAYOUTS; l++)
        for (int s = 0; s < CONTROL_SITUATIONS; s++) {
            const Map* map = &MAPS[size_t(s)];
            if (l == 5 && s == 3)
                map = &LAYOUT5_BOTHHELD;
            else if (l == 5 && s == 10)
                map = &LAYOUT5_STOPPAGE;
            // The situation number travels in the record, which lets aicontrolsituation and the
            // keep mask work from the table pointer alone.
            t[size_t(l)][size_t(s)] = SituationRecord{GESTURE_SLOTS, map->data(), uint8_t(s), {}};
        }
    return t;
}();

// Which slots keep their phase when the situation changes (bit i: slot i).
const std::array<uint8_t, CONTROL_SITUATIONS * CONTROL_SITUATIONS> KEEP = [] {
    // Starts at zero, so a change of situation not set below keeps no slot and all of them wait
    // for a release.
    std::array<uint8_t, CONTROL_SITUATIONS * CONTROL_SITUATIONS> k{};
    auto set = [&k](int from, int to, uint8_t mask) { k[size_t(from * CONTROL_SITUATIONS + to)] = mask; };
    // HIGH is slots 6 and 7, the modifier buttons: holding one while the situation changes because
    // of it must not break its gesture. Among the partial masks 0x07 keeps slots 0 to 2, 0x0F
    // slots 0 to 3 and 0x02 slot 1 alone.
    constexpr uint8_t ALL = 255, HIGH = 0xC0;
    set(0, 0, ALL), set(0, 1, HIGH), set(0, 2, HIGH), set(0, 3, HIGH);
    set(1, 0, HIGH), set(1, 1, ALL), set(1, 2, ALL);
    set(2, 0, HIGH), set(2, 1, ALL), set(2, 2, ALL);
    set(3, 0, HIGH), set(3, 3, ALL);
    set(4, 3, HIGH), set(4, 4, ALL), set(4, 7, ALL);
    set(5, 3, HIGH), set(5, 5, ALL), set(5, 7, 0x02);
    set(6, 0, ALL), set(6, 3, HIGH), set(6, 6, ALL), set(6, 7, ALL);
    set(7, 0, 0x07), set(7, 3, HIGH), set(7, 5, 0x0F), set(7, 7, ALL);
    // From situation 8 on, a slot survives only when the situation stays the same or, for the two
    // modifier slots, when it changes to 3.
    for (int s = 8; s < CONTROL_SITUATIONS; s++)
        set(s, 3, HIGH), set(s, s, ALL);
    return k;
}();

// Lies outside the phases 0 to 11 of a running sequence, so aireadgestures handles it in its
// default branch: no gesture comes out, and a release brings the slot back to phase 0.
constexpr uint8_t PHASE_WAITRELEASE = 12;

} // namespace

const ButtonMaskRow* aibuttonlayout(int32_t layout)
{
    return layout >= 0 && layout < BUTTON_LAYOUTS ? LAYOUTS[layout] : nullptr;
}

// Null for a layout or situation out of range; otherwise a record that lives as long as the
// program and may be compared by address.
const SituationRecord* aisituationrecord(int32_t layout, int32_t situation)
{
    if (layout < 0 || layout >= BUTTON_LAYOUTS || situation < 0 || situation >= CONTROL_SITUATIONS)
        return nullptr;
    return &TABLES[size_t(layout)][size_t(situation)];
}

// A pair out of range gives 0, the cautious answer: every slot then waits for a release.
uint8_t aikeepmask(int32_t oldsituation, int32_t newsituation)
{
    if (oldsituation < 0 || oldsituation >= CONTROL_SITUATIONS || newsituation < 0 ||
        newsituation >= CONTROL_SITUATIONS)
        return 0;
    return KEEP[size_t(oldsituation * CONTROL_SITUATIONS + newsituation)];
}

// A null table is how recognition is switched off, so there is no record to take a number from.
int32_t aicontrolsituation(const GestureRecognizer* recognizer)
{
    return recognizer->table ? recognizer->table->situation : SITUATION_OFF;
}

void aiinitgestures(GestureRecognizer* recognizer, int32_t situation, int32_t layout)
{
    // The attach refuses a layout outside 0..8; whatever else arrives reads
    // as layout 0 rather than past the tables.
    if (layout < 0 || layout >= BUTTON_LAYOUTS)
        layout = 0;
    recognizer->masks = LAYOUTS[layout];
    // A situation out of range leaves the table null, which means recognition starts switched off.
    recognizer->table = aisituationrecord(layout, situation);
    // Slots start in phase 0, so a button already down counts as a press at the first read, unlike
    // the return from SITUATION_OFF in aisetcontrolsituation.
    for (GestureSlot& s : recognizer->slots)
        s = GestureSlot{0, 0, 0, GestureInfo{GESTURE_NONE, 0, 0}};
}

void aisetcontrolsituation(ControllerRecord* controller, int32_t situation)
{
    GestureRecognizer& r = controller->recognizer;
    if (situation == SITUATION_OFF) {
        // The slots keep their old phases here; they are all overwritten when a situation is set
        // again.
        r.table = nullptr;
        return;
    }
    const SituationRecord* next = aisituationrecord(controller->layout, situation);
    // A situation without a record is ignored and the current one goes on.
    if (!next)
        return;
    if (!r.table) {
        // Buttons already down when recognition comes back are ignored
        // until they are let go.
        r.table = next;
        for (GestureSlot& s : r.slots)
            s.phase = PHASE_WAITRELEASE;
        return;
    }
    // Choosing the same situation again must leave running taps and holds alone, since the choice
    // can be repeated while a button is down.
    if (next == r.table)
        return;
    // Kept slots carry on under the new map, so a press begun in the old situation can end with a
    // code of the new one. From 7 to 5 the mask 0x0F keeps slots 0 to 3, and slots 4 to 7 wait.
    const uint8_t keep = aikeepmask(r.table->situation, situation);
    r.table = next;
    for (int i = 0; i < GESTURE_SLOTS; i++)
        if (!(keep & (1u << i)))
            r.slots[i].phase = PHASE_WAITRELEASE;
}

// Steps each slot's phase machine and returns the action code of the first gesture found. A double
// tap runs through phases 0, 1, 3, 4, 5 and back to 0, with taps counting 0, 1, 2; a press held
// too long for a tap leaves that path for a hold phase (2, 9, 10 or 11) until the release. info is
// written only when a gesture is found and points into the recognizer, so later calls change what
// it shows.
uint32_t aireadgestures(GestureRecognizer* recognizer, const GestureInfo** info, int32_t dt, uint32_t buttons)
{
    GestureRecognizer& r = *recognizer;
    if (!r.table)
        return 0;
    for (int i = 0; i < GESTURE_SLOTS; i++) {
        GestureSlot& s = r.slots[i];
        const uint32_t mask = r.masks ? r.masks[i].mask : 0;
        // All bits of the mask must be down. The test for 0 is needed because an empty mask would
        // otherwise match any buttons.
        const bool pressed = mask != 0 && (buttons & mask) == mask;
        // Added before the phase is looked at, so the limits below already include this step.
        s.timer += dt;
        int kind = -1;
        // A sequence ends: the phase's length goes out with the taps counted.
        auto finish = [&s, &kind](int k) {
            // Duration and taps are copied out before they are cleared; clearing first would
            // report every sequence as empty.
            kind = k;
            s.phase = 0;
            s.info.duration = s.timer;
            s.timer = 0;
            s.info.taps = s.taps;
            s.taps = 0;
        };
        // A press after a gap: the gap goes out as the duration.
        auto press = [&s, &kind](int k, uint8_t next) {
            kind = k;
            s.phase = next;
            s.info.duration = s.timer;
            s.timer = 0;
            s.info.taps = s.taps;
        };
        // A short press ends: one more tap.
        auto tap = [&s, &kind](int k, uint8_t next) {
            kind = k;
            s.phase = next;
            s.taps++;
            s.info.duration = s.timer;
            s.timer = 0;
            s.info.taps = s.taps;
        };
        // A press becomes a hold; its timer runs on.
        auto hold = [&s, &kind](int k, uint8_t next) {
            // As the timer is not reset, the release that follows reports the length of the whole
            // press, not just the part after the hold was recognised.
            kind = k;
            s.phase = next;
            s.info.duration = s.timer;
            s.info.taps = s.taps;
        };
        switch (s.phase) {
        case 0:
            if (pressed)
                press(GESTURE_PRESS, 1);
            else
                s.info.duration = s.timer;
            break;
        case 1:
            // The hold is tested before the release: a button let go on the very step that reaches
            // the limit still gives a hold, and its release follows at the next read.
            if (s.timer >= GESTURE_HOLDTICKS)
                hold(GESTURE_HOLD, 2);
            else if (!pressed)
                tap(GESTURE_TAPRELEASE, 3);
            else
                s.info.duration = s.timer;
            break;
        case 2:
            if (!pressed)
                finish(GESTURE_HOLDRELEASE);
            else
                s.info.duration = s.timer;
            break;
        case 3:
            // The gap is tested before the press. A press arriving as the gap runs out first ends
            // the old sequence as a single tap; the next read, now in phase 0, starts a new
            // sequence with it.
            if (s.timer >= GESTURE_TAPGAP)
                finish(GESTURE_SINGLETAP);
            else if (pressed)
                press(GESTURE_SECONDPRESS, 4);
            break;
        case 4:
            if (s.timer >= GESTURE_HOLDTICKS)
                hold(GESTURE_SECONDHOLD, 9);
            else if (!pressed)
                tap(GESTURE_TAPRELEASE, 5);
            else
                s.info.duration = s.timer;
            break;
        case 5:
            // Taps stands at 2 here, one from phase 1 and one from phase 4, and goes out with the
            // double tap.
            if (s.timer >= GESTURE_TAPGAP)
                finish(GESTURE_DOUBLETAP);
            else if (pressed)
                press(GESTURE_THIRDPRESS, 6);
            break;
        case 6:
            if (s.timer >= GESTURE_HOLDTICKS)
                hold(GESTURE_THIRDHOLD, 10);
            else if (!pressed)
                tap(GESTURE_LATERTAPRELEASE, 7);
            else
                s.info.duration = s.timer;
            break;
        case 7:
            // After three or more taps the slot waits for the next press
            // however long it takes.
            if (pressed)
                press(GESTURE_FURTHERPRESS, 8);
            break;
        case 8:
            if (s.timer >= GESTURE_HOLDTICKS)
                hold(GESTURE_FURTHERHOLD, 11);
            else if (!pressed)
                tap(GESTURE_LATERTAPRELEASE, 7);
            else
                s.info.duration = s.timer;
            break;
        case 9:
        case 10:
        case 11:
            // Phases 9, 10 and 11 are the holds of the second, third and further press. Their
            // release kinds are reached by adding 0, 1 or 2, so those three constants must stay
            // consecutive and in this order.
            if (!pressed)
                finish(GESTURE_SECONDHOLDRELEASE + (s.phase - 9));
            else
                s.info.duration = s.timer;
            break;
        default:
            // The timer kept running while the slot waited, so it is cleared with the taps;
            // otherwise the next press would report a gap that includes the wait.
            if (!pressed) {
                s.phase = 0;
                s.taps = 0;
                s.timer = 0;
            }
            break;
        }
        if (kind >= 0) {
            s.info.kind = uint8_t(kind);
            // The code may be 0 when the situation gives this gesture no action. The scan still
            // ends here, so one call yields at most one gesture, lower slots come first and the
            // later slots are not stepped until the next call.
            const uint32_t code = r.table->map[size_t(kind) * GESTURE_SLOTS + size_t(i)];
            r.lastcode = code;
            if (info)
                *info = &s.info;
            return code;
        }
    }
    r.lastcode = 0;
    return 0;
}

// --- the situation choice ------------------------------------------------------------

namespace {

// A bit of the player's flags. It is unrelated to bit 18 of the buttons, which is tested further
// down.
constexpr uint32_t PFLAG_MODIFIER = 1u << 18;
constexpr int32_t BALL_HIGH = 85;

bool instate(const PlayerContext* p, std::initializer_list<int32_t> states)
{
    for (int32_t s : states)
        if (p->state == s)
            return true;
    return false;
}

bool inshootoutperiod() { return matchstate.periodkind == PERIOD_SHOOTOUT; }

// The pass receiver a gesture would aim at: the team-mate in the cone along
// the stick, or along the footballer's heading when the stick is centred.
void preselect(PlayerContext* p, const ControllerRecord* k, const PitchVector* from)
{
    // The result is left in the match state, together with the player who asked, and replaces the
    // previous choice.
    MatchState& m = matchstate;
    m.passasker = p;
    const int32_t heading = k->dirx || k->dirz ? calcheading(k->dirx, k->dirz) : p->mover.facing;
    // Without a team the receiver is set to null, so no earlier player's choice stays behind.
    m.passreceiver = p->team ? findreceiverincone(from, heading, p->position, p->team, 0, 0) : nullptr;
}

bool inattackingbox(const PlayerContext* p)
{
    const PitchGeometry& g = matchstate.pitch;
    // 1 means attacking towards positive z. A team on side 0 does so, and a player without a team
    // is treated the same way.
    const int32_t attack = p->team ? 1 - p->team->side : 1;
    const int32_t x = p->mover.x, z = p->mover.z;
    const bool third = attack == 1 ? z > g.thirdlines[1] : z < g.thirdlines[0];
    // Distance of the box's front line from the centre. With a half length of 2690 and a depth of
    // 500 it is 2190, so a side attacking negative z needs z below -2190; a point on the line is
    // still outside.
    const int32_t line = g.halflength - g.penaltyareadepth;
    const bool box = (x < 0 ? -x : x) < g.penaltyareahalfwidth && (attack == 1 ? z > line : z < -line);
    return third && box;
}

} // namespace

// Works out the modifiers, sends the direct button events, then goes down a list of cases where
// the first match sets the situation and returns. The order of the cases is therefore part of the
// rules: moving one changes which situation wins. Does nothing for a player without a controller.
void aiselectcontrolsituation(PlayerContext* player)
{
    PlayerContext* P = player;
    ControllerRecord* K = P ? P->control : nullptr;
    if (!K)
        return;
    MatchState& m = matchstate;
    const bool inplay = m.restartkind == RESTART_INPLAY;
    const bool aiming = m.passtarget != 0;
    const uint32_t held = K->buttons, fresh = K->newbuttons;
    const bool layout1 = K->layout == 1;
    PlayerContext* holder = aiball.holder;
    const bool mateholds = holder && holder->team == P->team;

    // 1. The modifiers.
    int modifier = 0;
    bool bothheld = false;
    if (fresh & (1u << 17)) {
        aiplayerevent(K, 69, nullptr);
    } else if (held & (1u << 10)) {
        // Both modifiers together count as neither: the player's flag is cleared and situation 3
        // is chosen below. A single modifier counts only in open play, otherwise its flag is
        // cleared too.
        if (held & (1u << 11)) {
            bothheld = true;
            P->flags &= ~PFLAG_MODIFIER;
        } else if (inplay) {
            P->flags |= PFLAG_MODIFIER;
            modifier = 1;
        } else {
            P->flags &= ~PFLAG_MODIFIER;
        }
    } else if ((held & (1u << 11)) && inplay) {
        P->flags |= PFLAG_MODIFIER;
        modifier = 2;
    } else {
        P->flags &= ~PFLAG_MODIFIER;
    }
    // The footballer may have lost the controller to the code above.
    if (P->control != K)
        return;

    // 2. The team-move buttons.
    if (inplay && layout1) {
        // One code per call, the lowest bit first: with bits 18 and 20 both new, only 72 is sent.
        // The same four codes can be had through situation 3's map.
        const int32_t code = (fresh & (1u << 18))   ? 72
                             : (fresh & (1u << 19)) ? 71
                             : (fresh & (1u << 20)) ? 70
                             : (fresh & (1u << 21)) ? 73
                                                    : 0;
        if (code)
            aiplayerevent(K, code, nullptr);
        // The event may have taken the controller from this player, and the rest would then set a
        // situation on his behalf for a controller he no longer has.
        if (P->control != K)
            return;
    }

    if (bothheld) {
        // Comes before the cases for restarts and stoppages, so holding both modifiers gives
        // situation 3 there as well; only the receiver choice is limited to open play outside a
        // shoot-out.
        aisetcontrolsituation(K, 3);
        if (inplay && !inshootoutperiod())
            preselect(P, K, &aiball.position);
        return;
    }
    if (instate(P, {512, 513, 523, 896})) {
        aisetcontrolsituation(K, SITUATION_OFF);
        return;
    }
    // The keeper facing the kick belongs to the team that is not taking it; his gestures are off
    // for the whole penalty or shoot-out restart.
    if ((m.restartkind == RESTART_PENALTY || m.restartkind == RESTART_SHOOTOUT) && iskeeper(P) && P->team &&
        P->team->teamindex != m.restartteam) {
        aisetcontrolsituation(K, SITUATION_OFF);
        return;
    }
    // State 641 is let through because it gets situation 12 further down.
    if (holder == P && iskeeper(P) && P->state != 641 && (aiball.flags & BALL_INHANDS)) {
        aisetcontrolsituation(K, SITUATION_OFF);
        return;
    }
    if (m.restartkind == RESTART_BOOKING || m.restartkind == RESTART_GOAL || m.restartkind == RESTART_MISSEDKICK ||
        (m.endflags & ENDFLAG_OVER)) {
        aisetcontrolsituation(K, 10);
        return;
    }
    // Has to stand before the general restart case below, which would choose 11 for the same
    // conditions.
    if (!inplay && aiming && mateholds && (m.aimmode == 2 || m.aimmode == 3)) {
        aisetcontrolsituation(K, 8);
        return;
    }
    if (instate(P, {517, 522})) {
        aisetcontrolsituation(K, aiming ? 13 : SITUATION_OFF);
        return;
    }
    // Tested before the restart case, so it holds whether or not the ball is in play.
    if (P->state == 641) {
        aisetcontrolsituation(K, 12);
        preselect(P, K, &aiball.position);
        return;
    }
    if (!inplay) {
        // The own side gets 11 only once a pass target is set and one of its players holds the
        // ball; until then it has 5, like the other side. Past this point the ball is in play.
        aisetcontrolsituation(K, aiming && mateholds ? 11 : 5);
        return;
    }
    if (instate(P, {904, 905, 910})) {
        // The modified maps also need bit 1 of the controller's options. Without it a held
        // modifier leaves the player in situation 0.
        if ((P->flags & PFLAG_MODIFIER) && (K->options & 2)) {
            aisetcontrolsituation(K, modifier == 1 ? 1 : 2);
            return;
        }
        aisetcontrolsituation(K, 0);
        preselect(P, K, &aiball.position);
        if (layout1) {
            if (fresh & (1u << 22))
                aiplayerevent(K, 42, nullptr);
            else if (fresh & (1u << 23))
                aiplayerevent(K, 43, nullptr);
        }
        return;
    }
    // Below this the ball is loose or held by the player's own team.
    if (holder && holder->team != P->team) {
        aisetcontrolsituation(K, 5);
        return;
    }
    // Takes the larger of the present height and the apex height, so a ball at 20 with an apex of
    // 120 already counts as high. This wins over the receiving case that follows.
    const int32_t height = aiball.position.y > aiball.apexheight ? aiball.position.y : aiball.apexheight;
    if (height >= BALL_HIGH) {
        aisetcontrolsituation(K, 4);
        return;
    }
    if ((P->team && P->team->receiver == P) || m.ballclaimant == P || instate(P, {903, 908, 911})) {
        aisetcontrolsituation(K, 6);
        // The cone starts at the landing point, where he will meet the ball, not at its present
        // position.
        preselect(P, K, &aiball.landingpoint);
        return;
    }
    if (P->team && P->team->controlledrunner == P) {
        aisetcontrolsituation(K, 9);
        if (layout1 && (fresh & ((1u << 22) | (1u << 23))))
            aiplayerevent(K, 44, nullptr);
        return;
    }
    if (aiball.flightstep > 20 || inattackingbox(P))
        aisetcontrolsituation(K, 7);
    // Otherwise the situation stays as it was.
}
