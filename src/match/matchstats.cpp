// Statistics, goals and discipline: the score and the two logs, the team
// and player match records, possession and territory, bookings and the
// suspension a match's cards bring in a competition.
#include "match/matchstats.h"
#include <cstring>
#include "db/database.h"
#include "match/matchstate.h"
#include "db/competition.h"
#include "match/fixmath.h"
#include "match/playerctx.h"
#include "match/rules.h"
#include "match/teamblock.h"
#include "match/matchsnapshot.h"

namespace {

// One row of 20 speeds for each SPEEDTABLE_ index, in 16.16. The rows are zero until airesetstats
// fills them, and aispeedtable hands out pointers into them.
int32_t speedtables[3][20];
MATCH_SNAPSHOT_STATE(speedtables);

// Byte positions in the player's PlayerInfo of skills 0..15.
constexpr uint8_t SKILLSOURCE[16] = {31, 32, 17, 21, 24, 29, 18, 16, 30, 19, 20, 22, 23, 25, 27, 26};
constexpr int SKILL16SOURCE = 14;
constexpr int PACESOURCE = 28;      // skill 17 and pacemax
constexpr int STAMINASOURCE = 22;   // stamina, staminamax and skill 11
// Bytes of the player's PlayerStats.
constexpr int STATS_CARDS = 6;
constexpr int STATS_UNAVAILABLE = 10;
constexpr int STATS_INJURED = 11;
// The records are read as raw bytes, so this keeps the highest offsets used, 32 and 11, inside the
// structures.
static_assert(sizeof(PlayerInfo) > 32 && sizeof(PlayerStats) > 11);

// Suspension thresholds A, B, C, D by discipline rule.
constexpr int SUSPENDAT[4][4] = {{17, 12, 8, 0}, {15, 11, 7, 0}, {12, 9, 5, 0}, {7, 6, 4, 2}};
constexpr int32_t SUSPEND_BANNED = 999;

constexpr uint32_t SUBS_UNLIMITED = 9999;
// Fits the byte the logs keep for a squad index, so it survives the narrowing there.
constexpr uint32_t NOSQUADINDEX = 255;

bool validteam(int team) { return team == 0 || team == 1; }

// Gives null for a bad team or squad index, and the callers test for it, so an unknown player
// simply leaves the records untouched.
PlayerMatchRecord* record(int team, uint32_t squadindex)
{
    if (!validteam(team) || squadindex >= MATCHSQUAD)
        return nullptr;
    return &matchstate.teamrecords[team].players[squadindex];
}

uint8_t clampskill(uint8_t v) { return v < SKILLMIN ? SKILLMIN : (v > SKILLMAX ? SKILLMAX : v); }

bool shootout()
{
    return matchstate.gametype == GAMETYPE_SHOOTOUT || matchstate.periodkind == PERIOD_SHOOTOUT;
}

uint32_t onpitch(int team) { return matchstate.teams[team].onpitch; }

// Keeps a log within its size: when full, the oldest entry goes and the rest
// move down one. Returns the slot for the new entry.
template <typename Entry, int N>
Entry* lognext(Entry (&log)[N], uint32_t& count)
{
    // A full log drops to N - 1 here and the return brings it back to N, so the count never passes
    // the array. The slot still holds old data, and the caller must set each field.
    if (count >= static_cast<uint32_t>(N)) {
        std::memmove(&log[0], &log[1], sizeof(Entry) * (N - 1));
        count = N - 1;
    }
    return &log[count++];
}

} // namespace

// An index outside 0..2 falls back to the first table.
const int32_t* aispeedtable(int which)
{
    return speedtables[which < 0 || which > 2 ? 0 : which];
}

// Entries 0 to 4 share the low value, then the table climbs in fifteenths to top at 19. For the
// pace table, 7.5 times 0.9 gives about 6.75 at the bottom, 6.80 at entry 5 and 7.45 at entry 18.
void aibuildskilltable(int32_t* table, int32_t top, int32_t factor)
{
    const int32_t low = fxmul(top, factor);
    for (int i = 0; i <= 4; i++)
        table[i] = low;
    for (int i = 5; i <= 18; i++)
        table[i] = low + (top - low) * (i - 4) / 15;
    table[19] = top;
}

// Clearing the team records also wipes skills, stamina and booking flags, so aiinitteamrecord has
// to run after this, not before.
void airesetstats()
{
    MatchState& m = matchstate;
    m.score[0] = m.score[1] = 0;
    m.goalcount = 0;
    m.cardcount = 0;
    std::memset(m.goallog, 0, sizeof m.goallog);
    std::memset(m.cardlog, 0, sizeof m.cardlog);
    std::memset(m.teamrecords, 0, sizeof m.teamrecords);
    // The territory figures belong to this match only.
    for (int i = 0; i < 3; i++) {
        m.territoryticks[i] = 0;
        m.territory[i] = 0;
    }
    aibuildskilltable(speedtables[SPEEDTABLE_PACE], 0x78000, 0xE666);     // 7.5, 0.9
    aibuildskilltable(speedtables[SPEEDTABLE_KEEPER], 0x80000, 0xC000);   // 8.0, 0.75
    aibuildskilltable(speedtables[SPEEDTABLE_SPRINT], 0x26666, 0xCCCC);   // 2.4, 0.8
}

// Reloads skills and sets stamina back to its maximum for the squad. Only with full set are the
// losses zeroed and the injured and out flags taken afresh from the stored statistics; cautions
// and the other flags are kept either way.
void aiinitteamrecord(int team, int full)
{
    if (!validteam(team))
        return;
    const MatchTeamSetup& setup = matchstate.teamsetup[team];
    const uint32_t count = setup.squadplayers < MATCHSQUAD ? setup.squadplayers : MATCHSQUAD;
    for (uint32_t i = 0; i < count; i++) {
        PlayerMatchRecord& r = matchstate.teamrecords[team].players[i];
        r.squadindex = i;
        // A place without player data keeps the skills its record already had.
        if (const PlayerInfo* info = setup.players[i]) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(info);
            for (int k = 0; k < 16; k++)
                r.skills[k] = clampskill(b[SKILLSOURCE[k]]);
            r.skills[16] = clampskill(b[SKILL16SOURCE]);
            r.skills[SKILL_PACE] = r.pacemax = clampskill(b[PACESOURCE]);
            r.skills[SKILL_STAMINA] = r.staminamax = clampskill(b[STAMINASOURCE]);
            r.stamina = r.staminamax;
        }
        if (full) {
            r.staminalost = 0;
            r.pacelost = 0;
            const uint8_t* s = reinterpret_cast<const uint8_t*>(setup.stats[i]);
            // Both flags are cleared first, so a player with no statistics ends up neither injured
            // nor out.
            r.recflags &= static_cast<uint8_t>(~(REC_INJURED | REC_OUT));
            if (s && (s[STATS_INJURED] & 1))
                r.recflags |= REC_INJURED;
            if (s && (s[STATS_UNAVAILABLE] & 1))
                r.recflags |= REC_OUT;
        }
    }
}

// Logs the goal, and outside a shoot-out also adds it to the score and the player's record. team
// is the side of the player who struck it, even for an own goal.
void airecordgoal(int team, int player, int owngoal, int flag, int32_t time)
{
    if (!validteam(team))
        return;
    MatchState& m = matchstate;
    const bool so = shootout();
    // An own goal by team 0 raises score[1].
    if (!so)
        m.score[owngoal ? 1 - team : team]++;

    const uint32_t squadindex = aigetsquadindex(team, player);
    GoalLogEntry* e = lognext(m.goallog, m.goalcount);
    // The shoot-out bit follows the period kind alone, while the score test above also accepts the
    // shoot-out game type.
    e->flags = static_cast<uint8_t>((team ? GOALLOG_TEAM : 0) | (owngoal ? GOALLOG_OWNGOAL : 0) |
                                    (flag ? GOALLOG_FLAG : 0) |
                                    (m.periodkind == PERIOD_SHOOTOUT ? GOALLOG_SHOOTOUT : 0));
    e->squadindex = static_cast<uint8_t>(squadindex);
    e->time = static_cast<int16_t>(time);

    if (so)
        return;
    if (PlayerMatchRecord* r = record(team, squadindex)) {
        if (owngoal)
            r->owngoals++;
        else
            r->goals++;
    }
}

void aidisciplinelog(int team, int player, int sendingoff, int32_t time)
{
    if (!validteam(team))
        return;
    MatchState& m = matchstate;
    // This total keeps rising after the log is full and has begun to drop its oldest entries.
    m.teamrecords[team].cards++;
    CardLogEntry* e = lognext(m.cardlog, m.cardcount);
    e->flags = static_cast<uint8_t>((team ? CARDLOG_TEAM : 0) | (sendingoff ? CARDLOG_SENDINGOFF : 0));
    e->squadindex = static_cast<uint8_t>(aigetsquadindex(team, player));
    e->time = static_cast<int16_t>(time);
}

// Only sets flags in the player's record; aidisciplinelog does the counting and logging.
void aibookplayer(int team, uint32_t squadindex, int kind)
{
    PlayerMatchRecord* r = record(team, squadindex);
    if (!r)
        return;
    if (kind == BOOK_CAUTION) {
        // A second caution replaces the first with a sending-off. aisuspensionresult then counts 2
        // for it, whereas a direct sending-off after one caution keeps both flags and counts 3.
        if (r->recflags & REC_CAUTIONED) {
            r->recflags &= static_cast<uint8_t>(~(REC_CAUTIONED | REC_SENTOFF | REC_OUT));
            r->recflags |= REC_SENTOFF | REC_OUT;
        } else {
            // The cleared mark is dropped so that this caution is not counted twice by
            // aisuspensionresult.
            r->recflags |= REC_CAUTIONED;
            r->recflags &= static_cast<uint8_t>(~REC_CAUTIONCLEARED);
        }
    } else if (kind == BOOK_SENDINGOFF) {
        r->recflags |= REC_SENTOFF | REC_OUT;
    }
}

void aifoulstats()
{
    const PlayerContext* off = aifoul.offender;
    const PlayerContext* vic = aifoul.victim;
    // Nothing is counted unless both players are known, not even the team's foul.
    if (!off || !vic)
        return;
    if (off->matchrec)
        off->matchrec->foulscommitted++;
    if (vic->matchrec)
        vic->matchrec->foulssuffered++;
    if (off->team && validteam(off->team->teamindex))
        matchstate.teamrecords[off->team->teamindex].fouls++;
}

void aipossessionstats(uint32_t ticks)
{
    MatchState& m = matchstate;
    const int team = aiballownerteam();
    const PitchVector* at = aiballownerposition();
    if (m.restartkind != RESTART_INPLAY || !validteam(team) || !at)
        return;
    // Team 1 defends the end team 0 does not. A side defending end 0 on a pitch 5088 long has its
    // own third below z -848 and its attacking third above 848; a point on either line counts as
    // the middle.
    const uint32_t side = team == 0 ? m.team0side : 1 - m.team0side;
    const int32_t own = m.pitch.thirdlines[side ? 1 : 0];
    const int32_t attack = m.pitch.thirdlines[side ? 0 : 1];
    MatchTeamRecord& t = m.teamrecords[team];
    const bool beyondown = side ? at->z > own : at->z < own;
    const bool beyondattack = side ? at->z < attack : at->z > attack;
    if (beyondown)
        t.ownticks += ticks;
    else if (beyondattack)
        t.attackticks += ticks;
    else
        t.middleticks += ticks;
}

void aiterritorystats(uint32_t ticks)
{
    MatchState& m = matchstate;
    if (m.restartkind != RESTART_INPLAY)
        return;
    const int32_t z = aiballposition()->z;
    const int32_t line = m.pitch.pitchlength / 6;
    // The bands belong to the pitch, not to a team: 0 is the positive end, 1 the negative end and
    // 2 the middle.
    const int i = z > line ? 0 : (z < -line ? 1 : 2);
    m.territoryticks[i] += static_cast<int32_t>(ticks);

    // Scales with the players on the pitch: 22 give 120. With fewer than two it would go negative,
    // hence the floor at zero.
    int64_t f = (static_cast<int64_t>(onpitch(0)) + onpitch(1) - 2) * 6;
    if (f < 0)
        f = 0;
    if (m.pitchsize >= 2 && m.pitchsize <= 4)
        f *= 2;
    // The + 1 keeps the divisor above zero when halflength is 0. With 22 players, pitch size 2 and
    // halflength 45, 300 seconds in a band give 300 * 240 / 2701, so 26. Only the band the ball is
    // in is refreshed.
    int64_t pct = static_cast<int64_t>(m.territoryticks[i] / 60) * f / (60 * static_cast<int64_t>(m.halflength) + 1);
    if (pct > 100)
        pct = 100;
    if (pct < 0)
        pct = 0;
    m.territory[i] = static_cast<uint16_t>(pct);
}

int aihastoofewplayers(int team)
{
    if (!validteam(team) || matchstate.gametype == GAMETYPE_PRACTICE)
        return 0;
    return onpitch(team) <= 6 ? 1 : 0;
}

// team is the side that loses the match, 0-2. The goal log is emptied through its count and the
// players of both sides lose their goals; cards stay.
void aiawardmatch(int team)
{
    if (!validteam(team))
        return;
    MatchState& m = matchstate;
    m.score[team] = 0;
    m.score[1 - team] = 2;
    m.goalcount = 0;
    for (MatchTeamRecord& t : m.teamrecords)
        for (PlayerMatchRecord& r : t.players) {
            r.goals = 0;
            r.owngoals = 0;
        }
}

// Returns the suspension this match's cards bring: 0 for none, SUSPEND_BANNED at the top
// threshold, otherwise a small number. It changes nothing, so the stored card total must not yet
// include this match.
int32_t aisuspensionresult(int team, uint32_t squadindex)
{
    const MatchState& m = matchstate;
    const int32_t gt = m.gametype;
    const PlayerMatchRecord* r = record(team, squadindex);
    if (!r || gt == GAMETYPE_PRACTICE || gt == GAMETYPE_FRIENDLY || gt == GAMETYPE_DEMO)
        return 0;
    const uint8_t fl = r->recflags;
    // A caution, standing or cleared, counts 1 and a sending-off 2.
    const int n = ((fl & REC_CAUTIONED) ? 1 : 0) + ((fl & REC_CAUTIONCLEARED) ? 1 : 0) + ((fl & REC_SENTOFF) ? 2 : 0);
    const int32_t s = (fl & REC_SENTOFF) ? 1 : 0;
    if (n == 0)
        return s;

    const MatchTeamSetup& setup = m.teamsetup[team];
    const uint8_t* stats = reinterpret_cast<const uint8_t*>(setup.stats[squadindex]);
    int prev = stats ? stats[STATS_CARDS] : 0;
    // In these game types a stored total of 10 counts as 6. Two new cards in row 0 then reach 8
    // and give 2, where 10 would have reached 12 and given 3.
    if (prev > 6 && (gt == 3 || gt == 4 || gt == 5 || gt == 6 || gt == 8))
        prev = 6;
    const int t = prev + n;
    const int* at = SUSPENDAT[setup.disciplinerow > 3 ? 3 : setup.disciplinerow];
    // True only if this match's cards carried the total over x, so a threshold passed earlier does
    // not act again. A threshold of 0 can never be crossed.
    auto crossed = [&](int x) { return prev < x && x <= t; };
    const uint32_t rf = setup.flags;   // bits 0, 2, 3: the league's suspension lengths

    // The highest threshold is tried first, so one match brings a single result. The fourth column
    // is not used here, and a sending-off that crosses nothing gives 1.
    if (gt == 1) {
        if (crossed(at[0]))
            return SUSPEND_BANNED;
        if (crossed(at[1]))
            return (rf & 0x01) ? 2 : 1;
        if (crossed(at[2]))
            return (rf & 0x04) ? 3 : ((rf & 0x08) ? 2 : 1);
        return s;
    }
    if (gt == 2 || gt == 3 || gt == 5 || gt == 6 || gt == 8) {
        // Pairs with the columns of SUSPENDAT from left to right.
        static constexpr int32_t RESULT[4] = {SUSPEND_BANNED, 3, 2, 1};
        for (int k = 0; k < 4; k++)
            if (crossed(at[k]))
                return RESULT[k];
    }
    return s;
}

void aimarksubstituted(int team, uint32_t squadindex)
{
    const MatchState& m = matchstate;
    PlayerMatchRecord* r = record(team, squadindex);
    // elapsedbefore is 0 throughout the first period, so a player replaced then is not marked and
    // still counts as available.
    if (!r || m.gametype == GAMETYPE_PRACTICE || m.elapsedbefore == 0 || m.subsallowed == SUBS_UNLIMITED)
        return;
    r->recflags |= REC_SUBSTITUTED;
}

int aiisplayeravailable(int team, uint32_t squadindex)
{
    const PlayerMatchRecord* r = record(team, squadindex);
    // REC_SENTOFF needs no test of its own, since aibookplayer sets REC_OUT with it.
    return r && !(r->recflags & (REC_SUBSTITUTED | REC_OUT)) ? 1 : 0;
}

// Turns a place in the current line-up into a squad index, which is what the records and logs are
// keyed by.
uint32_t aigetsquadindex(int team, int place)
{
    if (!validteam(team) || place < 0 || place >= TEAMPLAYERS)
        return NOSQUADINDEX;
    return matchstate.subs[team].lineup[place];
}

void aiclearbytes(void* address, uint32_t count)
{
    std::memset(address, 0, count);
}
