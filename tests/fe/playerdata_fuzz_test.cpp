// Player data files come back from the user directory (and from a link
// server) as they are: any bytes are taken whole or refused with the view
// and the team choice's hand-over as they were; what is taken holds only
// teams of the competition and marks and indexes in range, and packs back
// into the same 732 bytes.
//
// The seeds are the images of a tournament on the sample data set: just
// drawn, after a simulated fixture of the players, with a team taken for the
// computer. See tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <memory>
#include <vector>

#include "db/competition.h"
#include "db/samplefuzz.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/tourchoice.h"
#include "fuzzing.h"
#include "shell/gamerandom.h"

namespace {

struct PlayerDataWorld {
    CompetitionView view;
    HandOverRecord handover[HANDOVER_RECORDS];
    uint8_t marks[TOURMARKS];
};

void keepworld(PlayerDataWorld& w)
{
    w.view = getcompetitionview();
    std::memcpy(w.handover, gethandover(), sizeof w.handover);
    std::memcpy(w.marks, gettourmarks(), sizeof w.marks);
}

bool sameworld(const PlayerDataWorld& a, const PlayerDataWorld& b)
{
    return std::memcmp(&a.view, &b.view, sizeof a.view) == 0 &&
           std::memcmp(a.handover, b.handover, sizeof a.handover) == 0 &&
           std::memcmp(a.marks, b.marks, sizeof a.marks) == 0;
}

// A tournament of the players' 59 with 815 taken for the computer; made again
// whenever another test of the process left something else.
bool playerdataready()
{
    if (!fuzzattachsample())
        return false;
    CompetitionView& v = getcompetitionview();
    if (v.competition == getcompetition() && getcompetition()->kind == COMP_TOURNAMENT && ishumanteam(59))
        return true;
    std::memset(gethandover(), 0, sizeof(HandOverRecord) * HANDOVER_RECORDS);
    gethandover()[0] = HandOverRecord{59, 0, TOURMARK_PLAYER, 3};
    gethandover()[1] = HandOverRecord{815, 0, TOURMARK_COMPUTER, 7};
    gettourmarks()[3] = TOURMARK_PLAYER;
    gettourmarks()[7] = TOURMARK_COMPUTER;
    seedgamerandom(5);
    newtournament();
    return getcompetition()->stage0.groupcount == 8;
}

const char* checkplayerdata(const uint8_t* data, size_t size)
{
    if (!playerdataready())
        return "the tournament cannot be made";
    PlayerDataWorld before;
    keepworld(before);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    std::memcpy(bytes.get(), data, size);
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(size);
    const int taken = unpackplayerdata(bytes.get(), length);
    PlayerDataWorld after;
    keepworld(after);
    if (taken != 0 && taken != 1)
        return "unpackplayerdata answered neither 0 nor 1";
    if (!taken) {
        return sameworld(before, after) ? nullptr : "a refused file changed the view or the hand-over";
    }
    const CompetitionView& v = getcompetitionview();
    if (size < size_t(PLAYERDATA_BYTES))
        return "a short file was taken";
    if (v.playercount < 0 || v.playercount > COMPVIEW_TEAMS)
        return "a player count out of range was taken";
    const uint16_t* ids = nullptr;
    const int n = tourteamlist(&ids);
    auto known = [&](int32_t team) {
        for (int i = 0; i < n; i++)
            if (ids[i] == team)
                return true;
        return false;
    };
    for (int i = 0; i < v.playercount; i++)
        if (!known(v.playerteams[i]))
            return "a player team outside the competition was taken";
    for (int32_t team : {v.lasthome, v.lastaway})
        if (team != -1 && !known(team))
            return "a last fixture team outside the competition was taken";
    for (int r = 0; r < HANDOVER_RECORDS; r++) {
        const HandOverRecord& h = gethandover()[r];
        if (h.mark < 0 || h.mark > 2 || h.index < 0 || h.index >= TOURMARKS)
            return "a hand-over record out of range was taken";
    }
    if (std::memcmp(gethandover() + 32, before.handover + 32, sizeof(HandOverRecord) * 8) != 0)
        return "hand-over records 32..39 changed";
    uint8_t again[PLAYERDATA_BYTES];
    packplayerdata(again);
    if (std::memcmp(again, data, PLAYERDATA_BYTES) != 0)
        return "what was taken does not pack into the same bytes";
    // Back as the tournament had it, for the next input.
    getcompetitionview() = before.view;
    std::memcpy(gethandover(), before.handover, sizeof before.handover);
    std::memcpy(gettourmarks(), before.marks, sizeof before.marks);
    return nullptr;
}

std::vector<FuzzBytes> playerdataseeds()
{
    std::vector<FuzzBytes> seeds;
    if (!playerdataready())
        return seeds;
    auto image = [&] {
        FuzzBytes b(PLAYERDATA_BYTES);
        packplayerdata(b.data());
        seeds.push_back(b);
    };
    image();
    const CompetitionView kept = getcompetitionview();
    CompetitionView& v = getcompetitionview();
    const Fixture* f = tourcurrentfixture(getcompetition(), nullptr);
    if (f) {
        v.lasthome = f->hometeam;
        v.lastaway = f->awayteam;
        v.lasthomegoals = 2;
        v.lastawaygoals = 1;
    }
    image();
    v = kept;
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(PlayerDataFuzz, checkplayerdata, playerdataseeds)
