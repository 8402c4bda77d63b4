// Match observation: the period phase, the ball's speed and height bands,
// its pitch zone, possession and player ratings; and the remarks that belong
// to the match rather than to one action: the introduction, kick-off, score,
// late-period and added-time remarks, the team events, the words at the end
// of a period and the replay line.
#include <cstring>

#include "audio/audio.h"
#include "audio/cmtinternal.h"
#include "db/database.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/teamsearch.h"

namespace {

// The band is taken from the mean, sum / count, while cmtpickbestplayer compares the sums.
struct RatingRecord {
    int32_t band;
    int32_t sum;
    int32_t count;
};

// Serves both for one line of a team and for the team as a whole.
struct LineRecord {
    int32_t possessionband;
    uint32_t possessiontime;
    RatingRecord rating;
};

struct TeamRecord {
    RatingRecord players[CMT_TEAMPLAYERS];
    uint8_t marks[CMT_TEAMPLAYERS];
    LineRecord lines[3];
    LineRecord whole;
    uint32_t corners, saves, fouls;
    uint32_t events;
};

// Cleared with memset by the match reset, so its members must stay plain data. introsaid is
// carried across that reset by hand.
struct Observation {
    int32_t phase;
    int32_t speedband, heightband;
    int32_t zone;
    uint32_t loosetime;
    int loose;
    uint32_t possessiontime;
    PlayerContext* lastpossessor;
    // Distances from the centre that updatezone compares with: half of the half width, then a
    // quarter, a half and three quarters of the half length.
    int32_t quarterwidth;
    int32_t quarterlength, halflength, threequarterlength;
    // Ends of the first three quarters of the period, in the units of matchstate.elapsed.
    uint32_t quarters[3];
    TeamRecord teams[2];
    // weight is the percentage by which cmtrate scales an action, held to 0..100.
    int32_t weight, rate, accel;   // 16.16
    uint32_t lastseconds;
    // While a score remark is due, the late, general and added-time remarks keep quiet.
    bool scorepending;
    uint32_t scoredue;
    int32_t lastlowscore;
    bool lateremark;
    // Number of general remarks made so far, 0 to 3; it must match the period for the next one.
    int32_t generalstage;
    uint32_t generalgap;
    // Set while the timer of teameventfires runs, so events that follow don't start another.
    PlayerContext* teameventplayer;
    bool introsaid;   // since the match opened
};

Observation ob;

// Rows by higher score, then lower score. A 0 means that no row is said for that score.
constexpr int16_t SCORE_A[6][6] = {{0, 0, 0, 0, 0, 0},         {627, 632, 0, 0, 0, 0},
                                   {628, 633, 637, 0, 0, 0},   {629, 634, 638, 641, 0, 0},
                                   {630, 635, 639, 642, 644, 0}, {631, 636, 640, 643, 645, 646}};
// Used when the lower score has changed since the last score remark. It needs five columns, as the
// leader has at most 5 and the other side fewer.
constexpr int16_t SCORE_B[6][5] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},       {0, 650, 0, 0, 0},
                                   {0, 651, 654, 0, 0}, {0, 652, 655, 657, 0}, {0, 653, 656, 658, 659}};
// Half-time rows [h][l] and their follow-ups (follow-up = row - 44).
constexpr int16_t HALFTIME[6][6] = {{605, 0, 0, 0, 0, 0},         {606, 611, 0, 0, 0, 0},
                                    {607, 612, 616, 0, 0, 0},     {608, 613, 617, 620, 0, 0},
                                    {609, 614, 618, 621, 623, 0}, {610, 615, 619, 622, 624, 625}};
constexpr int16_t FULLTIME[6][6] = {{583, 0, 0, 0, 0, 0},         {584, 589, 0, 0, 0, 0},
                                    {585, 590, 594, 0, 0, 0},     {586, 591, 595, 598, 0, 0},
                                    {587, 592, 596, 599, 601, 0}, {588, 593, 597, 600, 602, 603}};
// Points for the rating kinds 0 to 4, before the weight is applied.
constexpr int32_t RATINGDELTA[5] = {-100, -75, 1, 74, 150};

int32_t observeabsval(int32_t v)
{
    return v < 0 ? -v : v;
}

uint32_t score(int team)
{
    return matchstate.score[team & 1];
}

// Leader: team 1 when team 0 is behind, else team 0.
int leader()
{
    if (cmtisshootout())
        return aishootoutgoals(0) < aishootoutgoals(1) ? 1 : 0;
    return score(0) < score(1) ? 1 : 0;
}

bool someoneshort()
{
    return aihastoofewplayers(0) || aihastoofewplayers(1);
}

// Lines outside 0..2 are pulled to the nearest one, so the result can index lines safely.
int32_t linefor(const PlayerContext* p)
{
    const int32_t l = p->line;
    return l < 0 ? 0 : l > 2 ? 2 : l;
}

// The count goes up before the division, so it can't be zero. After 150 and -75 the mean is 37.
void raterecord(RatingRecord& r, int32_t delta)
{
    r.sum += delta;
    r.count++;
    r.band = cmtband(1, 9, r.sum / r.count);
}

bool ballnearcentre()
{
    return observeabsval(aiball.position.z) < matchstate.pitch.halflength / 2;
}

// Zones 0 to 7: the even ones are central, the odd ones wide, and the numbers rise from the goal
// line to the halfway line. With a half length of 2400, a central ball at 2000 is in zone 0 and
// one at 1500 in zone 2.
void updatezone()
{
    const int32_t dx = observeabsval(aiball.position.x), dz = observeabsval(aiball.position.z);
    const int wide = dx > ob.quarterwidth ? 1 : 0;
    int along;
    if (dz > ob.threequarterlength)
        along = 0;
    else if (dz > ob.halflength)
        along = 2;
    else if (dz > ob.quarterlength)
        along = 4;
    else
        along = 6;
    ob.zone = along + wide;
}

// Shares are percentages of the time the ball was held by anyone, not of the period: 300 units out
// of 1200 give 25. The team and the player's line each get their own share.
void possessionshare(PlayerContext* p)
{
    const int t = cmtteamof(p);
    // With no held time yet there is nothing to divide by.
    if (t < 0 || ob.possessiontime == 0)
        return;
    TeamRecord& tr = ob.teams[t];
    const uint32_t u = cmtunits();
    tr.whole.possessiontime += u;
    uint32_t share = tr.whole.possessiontime * 100 / ob.possessiontime;
    tr.whole.possessionband = cmtband(1, 8, static_cast<int32_t>(share > 100 ? 100 : share));
    LineRecord& line = tr.lines[linefor(p)];
    line.possessiontime += u;
    share = line.possessiontime * 100 / ob.possessiontime;
    line.possessionband = cmtband(1, 8, static_cast<int32_t>(share > 100 ? 100 : share));
}

void observepossession()
{
    if (!cmtplayrunning())
        return;
    PlayerContext* holder = aiball.holder;
    if (!holder) {
        // Only a low ball counts as loose; one at height 8 or above starts the count again.
        if (aiball.position.y < 8) {
            ob.loosetime += cmtunits();
            ob.loose = 1;
        } else {
            ob.loosetime = 0;
        }
        cmtclearrunmarker();
        return;
    }
    // The total grows before the shares are taken, so it isn't zero there. The update in which a
    // new player takes over counts toward the total but toward neither team.
    ob.possessiontime += cmtunits();
    if (holder == ob.lastpossessor) {
        possessionshare(holder);
        cmtgoalmouth(holder);
    } else {
        cmtclearrunmarker();
        // The last possessor is kept while the ball is free. If he wins it back, it doesn't count
        // as a change and his name isn't offered again.
        ob.lastpossessor = holder;
        cmtsaynamemaybe(holder);
    }
    ob.loose = 0;
}

// Moves once per change of elapsed, however many updates fall within it, and not during a
// shootout.
void rampweight()
{
    if (cmtisshootout() || matchstate.elapsed == ob.lastseconds)
        return;
    ob.lastseconds = matchstate.elapsed;
    ob.weight += ob.rate;
    ob.rate += ob.accel;
    if (ob.weight < 0)
        ob.weight = 0;
    if (ob.weight > (100 << 16))
        ob.weight = 100 << 16;
}

void scoreremark()
{
    // Waits for the due time and also for the ball to leave zones 0 and 1, in front of the goal
    // lines.
    if (!ob.scorepending || static_cast<int32_t>(cmtnow() - ob.scoredue) < 0 || ob.zone <= 1)
        return;
    const uint32_t h = score(0) > score(1) ? score(0) : score(1);
    const uint32_t l = score(0) > score(1) ? score(1) : score(0);
    // From 2400 on the display clock nothing is said, but the pending mark is still cleared below,
    // which frees the late remarks.
    if (cmtdisplayclock() < 2400) {
        int32_t row;
        if (h > 5 || l > 5)
            row = 647;
        else if (h >= 2 && l >= 1 && h > l && static_cast<int32_t>(l) != ob.lastlowscore)
            row = SCORE_B[h][l];
        else
            row = SCORE_A[h][l];
        if (row > 0)
            cmtsayrow(row, nullptr);
    }
    ob.lastlowscore = static_cast<int32_t>(l);
    ob.scorepending = false;
}

void lateremarks()
{
    const MatchState& m = matchstate;
    // Speaks only in running play, with the ball in the middle half of the pitch's length and no
    // score remark pending.
    if (m.halflength <= 2 || ob.scorepending || !ballnearcentre() || m.periodlength == 0 || !cmtplayrunning())
        return;
    cmtclearcandidates();
    const uint32_t c = cmtdisplayclock();
    if (m.periodnumber == 0) {
        if (c >= 2640 && c <= 2660 && !ob.lateremark) {
            ob.lateremark = true;
            cmtaddcandidate(75, CMT_NOFOLLOWUP, nullptr);
            // In a goalless first period, row 512 competes with 75, and cmtsaybestcandidate
            // chooses.
            if (m.goalcount == 0)
                cmtaddcandidate(512, CMT_NOFOLLOWUP, nullptr);
        }
    } else if (m.periodnumber == 1 && (score(0) != score(1) || cmtisshootout())) {
        // The chance, 6 in 8 here and 4 in 8 below, is drawn again at each update in the window
        // until a remark is made, so a miss only delays it.
        if (c >= 2400 && c <= 2430 && !ob.lateremark && cmtgamerandom() % 8 > 1) {
            cmtaddcandidate(74, CMT_NOFOLLOWUP, nullptr);
            ob.lateremark = true;
        } else if (c >= 2640 && c <= 2660 && !ob.lateremark && cmtgamerandom() % 8 > 3) {
            cmtaddcandidate(76, CMT_NOFOLLOWUP, nullptr);
            ob.lateremark = true;
        }
    }
    cmtsaybestcandidate();
}

// Classic matches only: a remark on the match's history while the ball is
// all but still near the centre line, once a period.
void generalremark()
{
    const MatchState& m = matchstate;
    if (m.gametype != GAMETYPE_CLASSIC || ob.scorepending || ob.generalstage == 3 ||
        observeabsval(aiball.position.z) >= 320 || aiball.speed >= 14 ||
        cmtnow() - cmtlastcommenttime() < ob.generalgap)
        return;
    if (cmtgamerandom() % 100 > 75)
        return;
    // The gap is redrawn, 180 to 300 units, before the clock is tested, so an attempt refused
    // below also waits it out.
    ob.generalgap = 180 + cmtgamerandom() % 121;
    const uint32_t c = cmtdisplayclock();
    if (m.periodlength == 0 || !cmtplayrunning() || c < 300 || c > 2400)
        return;
    const int32_t want = m.periodnumber == 0 ? 0 : m.periodnumber == 1 ? 1 : 2;
    // The stage must equal the period's number, so the remarks come in order and each at most
    // once.
    if (ob.generalstage != want)
        return;
    ob.generalstage = want + 1;
    cmtclearcandidates();
    // Our match state keeps no classic-match number: the first one's row.
    cmtaddcandidate(354, CMT_NOFOLLOWUP, nullptr);
    cmtsaybestcandidate();
}

// Runs 240 units after the first event, so events in between are already in the count.
int teameventfires()
{
    PlayerContext* p = ob.teameventplayer;
    // Emptying the slot first lets the next event start a new timer, even when nothing is said
    // now.
    ob.teameventplayer = nullptr;
    const int32_t last = cmtlastsaidrow();
    // One of this function's own rows was the last thing said, so it isn't repeated.
    if (!p || last == 69 || (last >= 132 && last <= 135))
        return 1;
    cmtclearcandidates();
    const uint32_t count = ob.teams[cmtteamof(p) & 1].events;
    if (cmtiskeeper(p))
        cmtaddcandidate(135, CMT_NOFOLLOWUP, p);
    else if (count < 3 || (count == 3 && matchstate.setupflag == 3))
        cmtaddcandidate(131 + static_cast<int32_t>(count), CMT_NOFOLLOWUP, p);
    cmtaddcandidate(69, CMT_NOFOLLOWUP, p);
    cmtsaybestcandidate();
    return 1;
}

int halftimechant()
{
    cmtstartchantoffset(cmtsounddraw(28));
    return 1;
}

// The last word of a tournament: 1033 when exactly one team has players
// under a controller and the other one leads, else 1032.
int32_t finalrow()
{
    const bool h0 = matchstate.teams[0].humans > 0, h1 = matchstate.teams[1].humans > 0;
    if (h0 != h1 && leader() == (h0 ? 1 : 0))
        return 1033;
    return 1032;
}

void fulltimewords()
{
    // Holds the words that follow until cmtreleaseheld lets them go, which the crowd's update does
    // on entering its last state.
    cmtsethold(1);
    PlayerContext* first = cmtfirstplayer(leader());
    if (matchstate.gametype == 8) {
        cmtcrowdreact(13);
        if (someoneshort())
            cmtreleaseheld();
        cmtsayrow(finalrow(), first);
        return;
    }
    cmtcrowdreact(10);
    if (someoneshort())
        return;
    // Extra periods that ended without a scorer get row 467 instead of a score.
    if ((matchstate.periodnumber == 2 || matchstate.periodnumber == 3) && !matchstate.scorer) {
        cmtsayrow(467, nullptr);
        return;
    }
    const uint32_t h = score(0) > score(1) ? score(0) : score(1);
    const uint32_t l = score(0) > score(1) ? score(1) : score(0);
    // The table ends at 5 goals; anything higher gets the general row 604.
    cmtsayrow(h <= 5 ? FULLTIME[h][l] : 604, first);
}

// Its caller has already set the hold, so it isn't set here.
void shootoutwords()
{
    PlayerContext* first = cmtfirstplayer(leader());
    if (matchstate.gametype == 8) {
        cmtcrowdreact(13);
        if (!someoneshort())
            cmtsayrow(finalrow(), first);
        return;
    }
    cmtcrowdreact(10);
    cmtsayrow(cmtendofplaycode() == 3 ? 470 : 468, first);
}

}  // namespace

// ---- player helpers over the match state --------------------------------------------

int cmtteamof(const PlayerContext* p)
{
    // -1 stands for no player or no team; callers test for it before using the result as an index.
    return p && p->team ? (p->team->teamindex & 1) : -1;
}

int cmtsideof(const PlayerContext* p)
{
    return p && p->team ? (p->team->side & 1) : 0;
}

int cmtsquadindex(const PlayerContext* p)
{
    return p ? p->place : -1;
}

int cmtnameid(const PlayerContext* p)
{
    return p && p->info ? audplayernamesample(p->info) : -1;
}

int cmtiskeeper(const PlayerContext* p)
{
    return p && iskeeper(p);
}

int cmtinattackinghalf(const PlayerContext* p)
{
    // Side 0 attacks toward positive z, side 1 toward negative. At z = 500, side 0 gives 1 and
    // side 1 gives 0. The player must not be null.
    return (p->mover.z >= 0) != (cmtsideof(p) != 0);
}

int cmtinattackingthird(const PlayerContext* p)
{
    // A sixth of the length on each side of the centre is the middle third. On a pitch of 6000,
    // side 0's attacking third starts at z = 1000.
    const int32_t c = matchstate.pitch.pitchlength / 6;
    return cmtsideof(p) == 0 ? p->mover.z >= c : p->mover.z < -c;
}

int cmtinownthird(const PlayerContext* p)
{
    const int32_t c = matchstate.pitch.pitchlength / 6;
    return cmtsideof(p) == 0 ? p->mover.z < -c : p->mover.z >= c;
}

int cmtinpenaltyarea(const PlayerContext* p)
{
    const PitchVector at{p->mover.x, p->mover.y, p->mover.z};
    return isinpenaltyarea(&at);
}

int cmtisshootout()
{
    return matchstate.periodkind == PERIOD_SHOOTOUT;
}

int cmtplayrunning()
{
    return matchstate.restartkind == RESTART_INPLAY;
}

uint32_t cmtdisplayclock()
{
    const MatchState& m = matchstate;
    // Scales any period length to 2700, the seconds of a 45-minute half: 600 of 1200 gives 1350.
    // The product is formed in 64 bits to avoid overflow.
    return m.periodlength ? static_cast<uint32_t>(uint64_t(m.elapsed) * 2700 / m.periodlength) : 0;
}

PlayerContext* cmtfirstplayer(int team)
{
    return matchstate.teams[team & 1].players[0];
}

// ---- observation ---------------------------------------------------------------------

void cmtobservematchreset()
{
    const bool introsaid = ob.introsaid;
    std::memset(&ob, 0, sizeof ob);
    ob.introsaid = introsaid;
    ob.zone = 6;
    ob.loose = 1;
    for (TeamRecord& t : ob.teams) {
        // Bands begin at 2, not at the 0 left by the memset, and hold until the first reading.
        for (RatingRecord& r : t.players)
            r.band = 2;
        for (LineRecord& l : t.lines)
            l.possessionband = 2;
        t.whole.possessionband = 2;
    }
    ob.weight = 90 << 16;
    // -1 equals no score, so the first low score counts as changed.
    ob.lastlowscore = -1;
    ob.generalgap = 240 + cmtgamerandom() % 361;
}

void cmtobserveopen()
{
    ob.introsaid = false;
}

// Needs the pitch geometry to be filled in, and has to run after cmtobservematchreset, which
// clears these thresholds.
void cmtobserveinitsim()
{
    const PitchGeometry& g = matchstate.pitch;
    ob.quarterwidth = g.halfwidth / 2;
    ob.quarterlength = g.halflength / 4;
    ob.halflength = g.halflength / 2;
    ob.threequarterlength = g.halflength * 3 / 4;
}

// Possession starts again each period, while ratings, saves, fouls and event counts run on through
// the match.
void cmtobserveperiodreset()
{
    const uint32_t len = matchstate.periodlength;
    ob.quarters[0] = len / 4;
    ob.quarters[1] = len / 2;
    ob.quarters[2] = len * 3 / 4;
    ob.weight = 90 << 16;
    ob.rate = ob.accel = 0;
    ob.possessiontime = 0;
    ob.loosetime = 0;
    ob.lateremark = false;
    for (TeamRecord& t : ob.teams) {
        t.whole.possessiontime = 0;
        for (LineRecord& l : t.lines)
            l.possessiontime = 0;
    }
}

// Turns the match state into the phase, bands and zone that the remarks read. The phase is the
// quarter of the period, 0 to 3, or 4 in a shootout.
void cmtobserveupdate()
{
    const MatchState& m = matchstate;
    if (cmtisshootout())
        ob.phase = 4;
    else if (m.elapsed <= ob.quarters[0])
        ob.phase = 0;
    else if (m.elapsed <= ob.quarters[1])
        ob.phase = 1;
    else if (m.elapsed <= ob.quarters[2])
        ob.phase = 2;
    else
        ob.phase = 3;
    ob.speedband = cmtband(0, 0, aiball.speed);
    // Takes the higher of the ball's height now and its apexheight, so the band can be high while
    // the ball is still low.
    const int32_t height = aiball.position.y > aiball.apexheight ? aiball.position.y : aiball.apexheight;
    ob.heightband = cmtband(1, 1, height);
    updatezone();
    observepossession();
    rampweight();
}

// The score remark goes first because a pending one silences the two after it; once it is made,
// they are free in the same update.
void cmtremarksupdate()
{
    scoreremark();
    lateremarks();
    generalremark();
    cmtfollowupupdate();
}

int32_t cmtpitchzone()
{
    return ob.zone;
}

int32_t cmtperiodphase()
{
    return ob.phase;
}

int32_t cmtspeedband()
{
    return ob.speedband;
}

PlayerContext* cmtlastpossessor()
{
    return ob.lastpossessor;
}

int cmtscoreremarkpending()
{
    return ob.scorepending;
}

uint32_t cmtloosetime()
{
    return ob.loosetime;
}

// One action counts three times: for the player, for his line and for the team. At a weight of 90,
// kind 4 adds 135 and kind 1 takes off 67.
void cmtrate(int32_t kind, PlayerContext* player)
{
    const int t = cmtteamof(player);
    if (t < 0 || kind < 0 || kind > 4 || cmtisshootout())
        return;
    const int32_t delta = static_cast<int32_t>(int64_t(RATINGDELTA[kind]) * (ob.weight >> 16) / 100);
    TeamRecord& tr = ob.teams[t];
    const int i = cmtsquadindex(player);
    if (i >= 0 && i < CMT_TEAMPLAYERS)
        raterecord(tr.players[i], delta);
    raterecord(tr.lines[linefor(player)].rating, delta);
    raterecord(tr.whole.rating, delta);
}

void cmtcountsave(PlayerContext* keeper)
{
    const int t = cmtteamof(keeper);
    if (t >= 0)
        ob.teams[t].saves++;
}

uint32_t cmtsaves(int team)
{
    return ob.teams[team & 1].saves;
}

// Returns the new total, this foul included.
uint32_t cmtcountfoul(int team)
{
    return ++ob.teams[team & 1].fouls;
}

void cmtclearmarks()
{
    for (TeamRecord& t : ob.teams)
        for (uint8_t& m : t.marks)
            m = 0;
}

void cmtsetmark(const PlayerContext* p, int on)
{
    const int t = cmtteamof(p), i = cmtsquadindex(p);
    if (t >= 0 && i >= 0 && i < CMT_TEAMPLAYERS)
        ob.teams[t].marks[i] = on ? 1 : 0;
}

int cmtismarked(const PlayerContext* p)
{
    const int t = cmtteamof(p), i = cmtsquadindex(p);
    return t >= 0 && i >= 0 && i < CMT_TEAMPLAYERS && ob.teams[t].marks[i];
}

uint32_t cmtfouls(int team)
{
    return ob.teams[team & 1].fouls;
}

// The team is the one ahead in the shootout or on goals; if the goals are level, the one with the
// higher rating sum, with team 0 winning a tie.
PlayerContext* cmtpickbestplayer()
{
    int team;
    if (cmtisshootout())
        team = aishootoutgoals(1) > aishootoutgoals(0) ? 1 : 0;
    else if (score(0) != score(1))
        team = score(1) > score(0) ? 1 : 0;
    else
        team = ob.teams[1].whole.rating.sum > ob.teams[0].whole.rating.sum ? 1 : 0;
    MatchTeamBlock& b = matchstate.teams[team];
    PlayerContext* best = nullptr;
    int32_t bestsum = 0;
    for (uint32_t i = 0; i < b.onpitch && i < 11; i++) {
        PlayerContext* p = b.players[i];
        const int s = cmtsquadindex(p);
        if (!p || s < 0 || s >= CMT_TEAMPLAYERS)
            continue;
        // Starting from 0, a player needs a positive sum to be picked, and between equals the
        // earlier one stays. If none qualifies, the keeper is returned.
        if (ob.teams[team].players[s].sum > bestsum) {
            bestsum = ob.teams[team].players[s].sum;
            best = p;
        }
    }
    return best ? best : aigetteamkeeper(&b);
}

void cmtschedulescoreremark()
{
    // After the first period, a goal past 2430 on the display clock gets no score remark.
    if (cmtisshootout() || (matchstate.periodnumber > 0 && cmtdisplayclock() > 2430))
        return;
    ob.scorepending = true;
    // Due in 360, 420, 480 or 540 units. Another goal before then sets the delay anew, and the
    // remark reads the score when it is made.
    ob.scoredue = cmtnow() + 360 + 60 * (cmtgamerandom() % 4);
}

// ---- match-phase remarks ---------------------------------------------------------------

void cmtsayaddedtime()
{
    const MatchState& m = matchstate;
    // A late remark already made in this period takes the place of this one, and a level score
    // rules it out.
    if (ob.scorepending || !ballnearcentre() || m.periodnumber != 1 || !cmtplayrunning() || ob.lateremark)
        return;
    if (!cmtisshootout() && score(0) == score(1))
        return;
    cmtsayrow(138, nullptr);
}

void cmtsaykickoff()
{
    const MatchState& m = matchstate;
    // Counts as a name just said, so the spacing of names starts from the kick-off. It is set even
    // when no row follows.
    cmtsetlastnametime(cmtnow());
    // A kick-off later than this restarts play within a period and gets no opening words.
    if (m.elapsed > 2)
        return;
    if (m.periodnumber == 0 && (m.gametype == GAMETYPE_FRIENDLY || m.gametype == GAMETYPE_CLASSIC))
        cmtsayrow(505, nullptr);
    else if (m.periodnumber == 1)
        cmtsayrow(506, nullptr);
    else if (m.periodnumber == 3)
        cmtsayrow(507, nullptr);
}

void cmtsayreplay()
{
    cmtsayrow(279, nullptr);
}

void cmtnoteteamevent(PlayerContext* player)
{
    const int t = cmtteamof(player);
    if (t < 0)
        return;
    // Each event is counted, but only the first starts the timer; the row is then chosen by the
    // count at firing.
    ob.teams[t].events++;
    if (!ob.teameventplayer) {
        ob.teameventplayer = player;
        cmtaddtimer(teameventfires, 240);
    }
}

// Says the closing words for the period that has ended, or the final ones if the match is decided
// or a team has too few players.
void cmtperiodend()
{
    cmtsethold(1);
    // The closing words give the score themselves, so a waiting remark is dropped.
    ob.scorepending = false;
    const MatchState& m = matchstate;
    const bool level = score(0) == score(1);
    if (cmtisshootout()) {
        shootoutwords();
        return;
    }
    switch (m.periodnumber) {
    case 0: {
        if (someoneshort()) {
            fulltimewords();
            return;
        }
        const uint32_t h = score(0) > score(1) ? score(0) : score(1);
        const uint32_t l = score(0) > score(1) ? score(1) : score(0);
        if (h <= 5) {
            cmtsayrow(HALFTIME[h][l], nullptr);
            // The follow-up rows lie 44 below their half-time rows: 606 goes with 562, as 626 goes
            // with 582 below.
            cmtsayrow(HALFTIME[h][l] - 44, nullptr);
        } else {
            cmtsayrow(626, nullptr);
            cmtsayrow(582, nullptr);
        }
        cmtaddtimer(halftimechant, 240);
        return;
    }
    case 1:
        // A level score after the second period leads to row 222, except in game type 3, where it
        // goes to the full-time words.
        if (level && m.gametype != 3 && !someoneshort())
            cmtsayrow(222, nullptr);
        else
            fulltimewords();
        return;
    case 2:
    case 3:
        if (level && !someoneshort())
            cmtsayrow(m.periodnumber == 2 ? 509 : 504, nullptr);
        else
            fulltimewords();
        return;
    default:
        fulltimewords();
        return;
    }
}

void cmtsayintro()
{
    cmtsethold(0);
    const bool first = !ob.introsaid;
    ob.introsaid = true;
    // With a team short of players, the first introduction is dropped, ambience included;
    // introsaid is already set, so a later call goes ahead.
    if (first && someoneshort())
        return;
    cmthooks().ambience(cmtsound16(260));
    if (matchstate.gametype == GAMETYPE_FRIENDLY)
        cmtaddtosentence(139);
    else if (matchstate.gametype >= 3 && matchstate.gametype <= 8) {
        // Our match state keeps no competition stage: the general opening,
        // the game type's row and one of the two venue rows of the first
        // stage group.
        cmtaddtosentence(395 + (matchstate.gametype - 3) % 3);
        cmtaddtosentence(549 + static_cast<int32_t>(cmtgamerandom() % 2));
    }
    // The rows above are only collected; this call plays them as one sentence.
    cmthooks().playsentence();
}

void cmtsaystage()
{
    if (someoneshort())
        return;
    if (matchstate.gametype == GAMETYPE_FRIENDLY) {
        cmtaddtosentence(150);
        cmthooks().playsentence();
    }
}
