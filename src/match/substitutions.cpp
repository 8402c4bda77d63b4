// Substitutions (see substitutions.h).
#include "match/substitutions.h"

#include <cstring>

#include "match/fixmath.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/playerctx.h"
#include "match/rules.h"
#include "match/squad.h"
#include "match/teamblock.h"

namespace {

// Plans, commits and carries out player exchanges on three line-ups of squad indices, one entry a
// slot: lineup is who plays now, committed who is to play once the pending substitutions are made,
// working the plan being edited. aiapplyswap changes working, aicommitswaps moves the plan to
// committed, and aisubstitute brings lineup into step one player at a time. The counters planned
// and pending follow these steps and are held back from the substitutions left. The computer's
// choices go through the same swap and commit, and a sending-off closes the gap in all three
// line-ups.
constexpr int32_t RESTART_BOOKING = 10;
constexpr uint32_t COMPUTER_LOOK = 20;   // seconds between the computer's looks
constexpr int CANDIDATES = 33;

MatchTeamBlock& subsblock(int team) { return matchstate.teams[team & 1]; }
SubstitutionRecord& subsof(int team) { return matchstate.subs[team & 1]; }

// Capped at MATCHSQUAD, so an index below it is also within the squad arrays.
uint32_t subssquadsize(int team)
{
    const uint32_t n = matchstate.teamsetup[team & 1].squadplayers;
    return n < MATCHSQUAD ? n : MATCHSQUAD;
}

uint32_t subsonpitch(const MatchTeamBlock& b)
{
    return b.onpitch < TEAMPLAYERS ? b.onpitch : TEAMPLAYERS;
}

// The last slot on the pitch whose entry is s; 255 none. Slots past those on
// the pitch hold the sent-off players, who are in no line-up any more.
uint32_t slotin(const uint8_t* lineup, uint32_t n, uint32_t s)
{
    uint32_t found = 255;
    for (uint32_t j = 0; j < n; j++)
        if (lineup[j] == s)
            found = j;
    return found;
}

bool onthepitch(int team, uint32_t s)
{
    return slotin(subsof(team).lineup, subsonpitch(subsblock(team)), s) != 255;
}

PlayerMatchRecord* recordof(int team, uint32_t s)
{
    return s < MATCHSQUAD ? &matchstate.teamrecords[team & 1].players[s] : nullptr;
}

// The class of one player of an exchange (1..6), or a refusal as -code.
int32_t classify(int team, uint32_t p, bool other)
{
    // The class follows from which line-ups hold p, and other says whether his partner is in the
    // working one. 1 trades slots, 2 changes nothing, 3 goes off, 4 comes from the bench, 5 is a
    // planned newcomer taken out again, 6 is a player planned to go off who returns.
    const MatchState& m = matchstate;
    const SubstitutionRecord& r = subsof(team);
    const uint32_t n = subsonpitch(subsblock(team));
    const bool on = slotin(r.lineup, n, p) != 255;
    const bool com = slotin(r.committed, n, p) != 255;
    const bool work = slotin(r.working, n, p) != 255;
    // While a card is being shown its offender can't be moved.
    auto booked = [&] {
        const PlayerContext* o = aifoul.offender;
        return m.restartkind == RESTART_BOOKING && aifoul.card != FOULCARD_NONE && o && o->team == &subsblock(team) &&
               o->matchrec && o->matchrec->squadindex == p;
    };
    if (on && com)
        return booked() ? -SWAPREFUSE_BOOKING : work ? (other ? 1 : 3) : (other ? 6 : 2);
    // On the pitch but not in committed: his substitution is already agreed, so he can't be
    // planned with again.
    if (on)
        return work ? -SWAPREFUSE_SAME : -SWAPREFUSE_PENDING;
    if (com)
        return work ? -SWAPREFUSE_PENDING : -SWAPREFUSE_NOSUBS;
    if (work)
        return other ? 1 : 5;
    if (!other)
        return 2;
    // Only a fresh player from the bench needs these tests. Being unavailable is reported before a
    // lack of substitutions.
    if (!aiisplayeravailable(team & 1, p))
        return -SWAPREFUSE_GONE;
    return aisubsavailable(team) > 0 ? 4 : -SWAPREFUSE_NOSUBS;
}

} // namespace

uint32_t aisubsavailable(int team)
{
    const SubstitutionRecord& r = subsof(team);
    // Signed, because pending and planned together may exceed what is left: 1 - 1 - 1 gives -1,
    // which is returned as 0 instead of wrapping.
    const int32_t left = int32_t(r.subsleft) - int32_t(r.pending) - int32_t(r.planned);
    return left > 0 ? uint32_t(left) : 0;
}

// Returns 0 when the exchange is allowed, else the refusal code, a's before b's. The kind means
// something only with 0. An index outside the squad is refused like a player exchanged with
// himself.
int32_t aicheckswap(int team, int32_t a, int32_t b, int32_t* kind)
{
    *kind = 0;
    const uint32_t size = subssquadsize(team);
    if (a == b || a < 0 || b < 0 || uint32_t(a) >= size || uint32_t(b) >= size)
        return SWAPREFUSE_SAME;
    const SubstitutionRecord& r = subsof(team);
    const uint32_t n = subsonpitch(subsblock(team));
    const bool aworks = slotin(r.working, n, uint32_t(a)) != 255;
    const bool bworks = slotin(r.working, n, uint32_t(b)) != 255;
    const int32_t ca = classify(team, uint32_t(a), bworks);
    if (ca < 0)
        return -ca;
    const int32_t cb = classify(team, uint32_t(b), aworks);
    if (cb < 0)
        return -cb;
    // Testing ca alone is enough: class 1 needs both players in the working line-up and class 2
    // needs neither, so an accepted b has the same class.
    if (ca == 1) {
        *kind = SWAP_SLOTS;
    } else if (ca == 2) {
        *kind = SWAP_NOTHING;
    } else {
        // 3 with 4 is a new substitution and 5 with 6 takes one back. Mixed pairs, such as a
        // planned newcomer (5) exchanged for another bench player (4), change who is involved but
        // not how many.
        const bool in = ca == 3 || ca == 4 || cb == 3 || cb == 4;
        const bool back = ca == 5 || ca == 6 || cb == 5 || cb == 6;
        *kind = in && !back ? SWAP_NEW : back && !in ? SWAP_UNDONE : SWAP_CHANGED;
    }
    return 0;
}

int aiapplyswap(int team, int32_t a, int32_t b)
{
    int32_t kind = 0;
    if (aicheckswap(team, a, b, &kind) != 0)
        return 0;
    SubstitutionRecord& r = subsof(team);
    const uint32_t n = subsonpitch(subsblock(team));
    const uint32_t sa = slotin(r.working, n, uint32_t(a));
    const uint32_t sb = slotin(r.working, n, uint32_t(b));
    if (kind == SWAP_SLOTS) {
        r.working[sa] = uint8_t(b);
        r.working[sb] = uint8_t(a);
    } else if (kind != SWAP_NOTHING) {
        // For these kinds exactly one of the two is in the working line-up, so the other takes
        // over his slot.
        if (sa == 255)
            r.working[sb] = uint8_t(a);
        else
            r.working[sa] = uint8_t(b);
        // Planning 14 for 9 adds one, putting 15 in place of 14 leaves the count alone, and
        // exchanging 15 for 9 again takes it away.
        if (kind == SWAP_NEW)
            r.planned++;
        else if (kind == SWAP_UNDONE && r.planned > 0)
            r.planned--;
    }
    return 1;
}

int32_t aicommitswaps(int team)
{
    const MatchTeamBlock& b = subsblock(team);
    SubstitutionRecord& r = subsof(team);
    const uint32_t n = subsonpitch(b);
    // Players on the pitch who only change places do so at once.
    for (uint32_t j = 0; j < n; j++) {
        // Skips slots that wait for a committed substitution and those whose planned player isn't
        // on the pitch; the second loop sees to the latter.
        if (r.working[j] == r.lineup[j] || !onthepitch(team, r.committed[j]) || !onthepitch(team, r.working[j]))
            continue;
        const uint32_t i = slotin(r.lineup, n, r.working[j]);
        // The plan for slot i is saved and put back around aiassignslot, so that slot i can still
        // be settled when the loop gets there. With 5 in slot 2 and 9 in slot 7, a plan of 9 in
        // slot 2 puts 5 in slot 7 at once.
        const uint8_t kept = r.working[i];
        const uint8_t leaving = r.lineup[j], coming = r.working[j];
        aiassignslot(team, int32_t(i), leaving);
        aiassignslot(team, int32_t(j), coming);
        r.working[i] = kept;
        for (uint32_t slot : {j, i})
            if (b.players[slot] && b.players[slot]->place == 0)
                aidroptaker(team, r.lineup[slot]);
    }
    int32_t count = 0;
    for (uint32_t j = 0; j < n; j++) {
        // Slots whose committed player isn't on the pitch already have a pending substitution and
        // must not be counted twice.
        if (r.working[j] == r.lineup[j] || !onthepitch(team, r.committed[j]))
            continue;
        r.committed[j] = r.working[j];
        r.pending++;
        count++;
    }
    // The planned ones are now counted in pending, so the number available stays level: 3 left
    // with 1 planned gives 2, and so does 3 left with 1 pending.
    r.planned = 0;
    return count;
}

// Drops only what hasn't been committed; pending substitutions stay. Returns how many planned ones
// were given up.
int32_t aicancelswaps(int team)
{
    SubstitutionRecord& r = subsof(team);
    std::memcpy(r.working, r.committed, sizeof r.working);
    const int32_t dropped = r.planned;
    r.planned = 0;
    return dropped;
}

// Team 0 goes first when both teams wait. The team is written only if one has something pending,
// and slot is 255 when none is found.
int aifindpendingsub(int* team, int32_t* slot)
{
    *slot = 255;
    if (subsof(0).pending != 0)
        *team = 0;
    else if (subsof(1).pending != 0)
        *team = 1;
    else
        return 0;
    const SubstitutionRecord& r = subsof(*team);
    const uint32_t n = subsonpitch(subsblock(*team));
    for (uint32_t j = 0; j < n; j++)
        if (r.lineup[j] != r.committed[j]) {
            *slot = int32_t(j);
            break;
        }
    return *slot != 255 ? 1 : 0;
}

// Makes one substitution a call, the lowest slot that differs, so several pending ones need
// several calls.
int aisubstitute(int team)
{
    MatchTeamBlock& b = subsblock(team);
    SubstitutionRecord& r = subsof(team);
    if (r.pending == 0)
        return 0;
    for (uint32_t i = 0; i < subsonpitch(b); i++) {
        if (r.lineup[i] == r.committed[i])
            continue;
        // The leaving player's record and his marking as substituted both go by lineup[i], so they
        // must come before aiassignslot gives the slot to the newcomer.
        const PlayerMatchRecord* leaving = recordof(team, r.lineup[i]);
        if (leaving && (leaving->recflags & REC_INJURED) && b.injuredonpitch > 0)
            b.injuredonpitch--;
        aimarksubstituted(team & 1, r.lineup[i]);
        const uint8_t coming = r.committed[i];
        aiassignslot(team, int32_t(i), coming);
        r.pending--;
        // Without a limit subsleft is never used up here. Otherwise it falls together with
        // pending, which leaves the number available unchanged.
        if (matchstate.subsallowed != SUBS_NOLIMIT && r.subsleft > 0)
            r.subsleft--;
        aidroptaker(team, coming);
        return 1;
    }
    return 0;
}

void aisendoff(int team, int32_t d)
{
    MatchTeamBlock& b = subsblock(team);
    SubstitutionRecord& r = subsof(team);
    if (d < 0 || uint32_t(d) >= subsonpitch(b) || !b.players[d])
        return;
    PlayerContext* gone = b.players[d];
    const uint8_t s = r.lineup[d];
    // Both the new number on the pitch and the slot the sent-off player moves to.
    const uint32_t n = subsonpitch(b) - 1;
    b.onpitch = n;
    // A substitution committed for this slot lapses and isn't charged: subsleft stays as it was.
    if (r.committed[d] != r.lineup[d]) {
        r.working[d] = r.committed[d] = s;
        if (r.pending > 0)
            r.pending--;
    }
    // Closes the gap in order: with slot 8 of 11 sent off, slots 9 and 10 move to 8 and 9, and he
    // goes to 10. The index must follow the slot, because aicomputersubs looks players up by it.
    for (uint32_t k = uint32_t(d); k < n; k++) {
        b.players[k] = b.players[k + 1];
        b.players[k]->index = int32_t(k);
        // Read before and written back after aiassignslot, so a substitution waiting for the moved
        // player goes with him to his new slot.
        const uint8_t committed = r.committed[k + 1], working = r.working[k + 1];
        aiassignslot(team, int32_t(k), r.lineup[k + 1]);
        r.committed[k] = committed;
        r.working[k] = working;
    }
    b.players[n] = gone;
    gone->index = int32_t(n);
    aiassignslot(team, int32_t(n), s);

    // Every stored shape loses its most forward player.
    for (SquadFormation& f : b.squad.formations) {
        // The first line from the front that still has a player gives one up: 4-4-2 becomes 4-4-1,
        // and with no attackers the midfield shrinks.
        for (uint8_t* line : {&f.attack, &f.midfield, &f.defence, &f.sweeper})
            if (*line > 0) {
                (*line)--;
                break;
            }
    }
    if (b.squad.count > 0)
        b.squad.count--;
    // An inactive place is what aisubstitutefor looks for when it strengthens attack or defence.
    if (gone->place >= 0 && gone->place < SQUADPLACES)
        b.squad.places[gone->place].active = 0;
    aidroptaker(team, s);
    if (b.goalkeeper == gone)
        b.goalkeeper = nullptr;
}

// Returns a squad index, or 255 if no substitution is left, the slot is out of range or nobody
// suits.
int32_t aichoosesubstitute(int team, int32_t slot, int32_t mode)
{
    const SubstitutionRecord& r = subsof(team);
    if (r.subsleft == 0 || slot < 0 || slot >= TEAMPLAYERS)
        return 255;
    const int32_t c = aisubstitutefor(team, r.lineup[slot], mode);
    return c >= 0 && uint32_t(c) < subssquadsize(team) ? c : 255;
}

int32_t aisubstitutefor(int team, uint32_t leaving, int32_t mode)
{
    const MatchState& m = matchstate;
    const MatchTeamBlock& b = subsblock(team);
    const MatchTeamSetup& setup = m.teamsetup[team & 1];
    uint8_t excluded[MATCHSQUAD] = {};
    for (uint32_t s = 0; s < MATCHSQUAD; s++) {
        const uint8_t* stats = s < subssquadsize(team) ? reinterpret_cast<const uint8_t*>(setup.stats[s]) : nullptr;
        excluded[s] = !aiisplayeravailable(team & 1, s) || (stats && stats[11] != 0) ||
                      (recordof(team, s)->recflags & REC_INJURED) || onthepitch(team, s);
    }
    int32_t t = -1;
    if (mode == SUBMODE_ATTACK || mode == SUBMODE_DEFENCE) {
        // Looks for the first free place among 12 to 16 for attack or 2 to 6 for defence; if all
        // five are taken there is nothing to fill. Otherwise the leaving player's own position is
        // the key.
        const int32_t first = mode == SUBMODE_ATTACK ? 12 : 2;
        for (int32_t p = first; p < first + 5 && t < 0; p++)
            if (!b.squad.places[p].active)
                t = p;
        if (t < 0)
            return 255;
    } else {
        const PlayerInfo* info = leaving < subssquadsize(team) ? setup.players[leaving] : nullptr;
        t = info ? info->position : -1;
    }
    for (const PlaceChoice& row : placechoice) {
        if (row.key != t)
            continue;
        // The masks are tried in order, so a player found by an earlier one wins even if a later
        // mask would offer a better man.
        for (uint32_t mask : row.replace) {
            const uint32_t c = aibestbenchplayer(team, mask, excluded);
            if (c != 255)
                return int32_t(c);
        }
    }
    return 255;
}

void aicomputersubs()
{
    MatchState& m = matchstate;
    const uint32_t t = m.elapsed;
    // An elapsed time below the last look counts as due, so a clock that starts again doesn't
    // block the looks until it catches up.
    if (t < COMPUTER_LOOK || (t >= m.lastsubcheck && t - m.lastsubcheck < COMPUTER_LOOK))
        return;
    m.lastsubcheck = t;
    // Draws 0 to 3: each team is looked at one time in four, and half the looks end here, with the
    // 20 seconds started anew all the same.
    const int team = int(airandom() & 3);
    if (team > 1)
        return;
    MatchTeamBlock& b = subsblock(team);
    SubstitutionRecord& r = subsof(team);
    // A team with human players is left alone unless aicomputermanager says otherwise, and nothing
    // new is chosen while a substitution is pending.
    if ((b.humans > 0 && aicomputermanager(team) == 0) || r.pending != 0)
        return;
    int32_t mode = SUBMODE_LIKE;
    PlayerContext* p = aichooseplayeroff(team, &mode);
    // With nobody chosen by form, the first injured player on the pitch goes off for one of his
    // own position.
    if (!p && b.injuredonpitch > 0 && aisubsavailable(team) > 0) {
        for (uint32_t j = 0; j < subsonpitch(b) && !p; j++)
            if (b.players[j] && b.players[j]->matchrec && (b.players[j]->matchrec->recflags & REC_INJURED))
                p = b.players[j];
        mode = SUBMODE_LIKE;
    }
    if (!p)
        return;
    const int32_t c = aichoosesubstitute(team, p->index, mode);
    if (c == 255)
        return;
    aiapplyswap(team, r.lineup[p->index], c);
    aicommitswaps(team);
    // Remembered so that the score changes the mode only once; aichooseplayeroff then also allows
    // one more substitution.
    if (mode != SUBMODE_LIKE)
        r.scoresub = 1;
}

PlayerContext* aichooseplayeroff(int team, int32_t* mode)
{
    const MatchState& m = matchstate;
    team &= 1;
    MatchTeamBlock& b = subsblock(team);
    const SubstitutionRecord& r = subsof(team);
    // Pending and planned substitutions count as used, those put down to injuries don't: 3
    // allowed, 2 available and 1 injury give 0.
    const int64_t used = int64_t(m.subsallowed) - int64_t(aisubsavailable(team)) - int64_t(b.injuries);

    // The last tenth of the second half (10 x elapsed > 9 x length), and
    // extra time: a close score changes the shape of the team.
    const bool late = (m.periodnumber == 1 && 10 * uint64_t(m.elapsed) > 9 * uint64_t(m.periodlength)) ||
                      m.periodnumber == 2 || m.periodnumber == 3;
    if (r.scoresub == 0 && late) {
        // Only a margin of one or two goals counts: 1-2 asks for attack, 2-1 for defence. A draw
        // or a wider score leaves the mode as it came in.
        const int32_t d = int32_t(m.score[team]) - int32_t(m.score[1 - team]);
        if (d >= -2 && d <= -1)
            *mode = SUBMODE_ATTACK;
        else if (d >= 1 && d <= 2)
            *mode = SUBMODE_DEFENCE;
    }

    bool tired = false, cautioned = false;
    if (m.periodnumber == 0) {
        // The allowance grows with the match: none used yet in the first half, none or one made
        // for the score in the second, and in extra time up to one, or two if one was for the
        // score.
        if (used != 0)
            return nullptr;
        cautioned = true;
    } else if (m.periodnumber == 1) {
        if (!(used == 0 || (used == 1 && r.scoresub == 1)))
            return nullptr;
        tired = cautioned = true;
    } else if (m.periodnumber == 2 || m.periodnumber == 3) {
        if (!(used <= 1 || (used == 2 && r.scoresub == 1)))
            return nullptr;
        tired = true;
    } else {
        return nullptr;
    }

    const uint32_t n = subsonpitch(b);
    if (n == 0)
        return nullptr;
    int32_t value[TEAMPLAYERS] = {};
    int32_t sum = 0;
    for (uint32_t j = 0; j < n; j++) {
        const PlayerMatchRecord* rec = b.players[j] ? b.players[j]->matchrec : nullptr;
        if (!rec)
            continue;
        // A player's worth is the sum of his skills, leaving out index 6, plus his stamina.
        for (int k = 0; k < SKILLCOUNT; k++)
            if (k != 6)
                value[j] += rec->skills[k];
        value[j] += rec->stamina;
        sum += value[j];
    }
    const int32_t average = sum / int32_t(n);
    // The stamina limit for tired players is 3 or 4, drawn once for the whole team.
    const int32_t threshold = 4 - int32_t(airandom() & 1);

    PlayerContext* entries[CANDIDATES];
    int count = 0;
    auto enter = [&](PlayerContext* p) {
        if (count < CANDIDATES)
            entries[count++] = p;
    };
    for (uint32_t j = 0; j < n; j++) {
        PlayerContext* p = b.players[j];
        // Only players below the team's average may go off, and never the one in place 0.
        if (!p || !p->matchrec || value[j] >= average || p->place == 0)
            continue;
        if (*mode == SUBMODE_ATTACK) {
            // When chasing a goal, a player outside this group is passed over even if he is tired
            // or cautioned.
            if (p->line != 2 && p->position != 1)
                continue;
            enter(p);
        } else if (*mode == SUBMODE_DEFENCE) {
            if (p->line != 4)
                continue;
            enter(p);
        }
        // These entries come on top of the one for the mode, so a player can be listed three
        // times, which is why 33 entries do for eleven players.
        if (tired && p->matchrec->stamina <= threshold)
            enter(p);
        if (cautioned && (p->matchrec->recflags & REC_CAUTIONED))
            enter(p);
    }
    if (count == 0)
        return nullptr;
    // Drawn among entries, not players: someone listed twice is twice as likely to go off as
    // someone listed once.
    return entries[airandom() % uint32_t(count)];
}
