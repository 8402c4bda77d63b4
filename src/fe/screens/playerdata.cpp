// The player data file beside a saved slot: the front end's view of the
// tournament (the players' teams, the last fixture and its score) and the
// team choice's hand-over, 732 bytes, little-endian, no header. The file
// comes from the user's directory or another machine, so every field is
// checked before any is taken; a file that fails leaves the view rebuilt
// from the competition itself.
#include <cstdio>
#include <cstring>
#include <vector>

#include "db/competition.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourchoice.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "link/netlink.h"
#include "link/netstatus.h"
#include "shell/loader.h"

namespace {

constexpr const char* PLAYERDATA_FILE = "user\\Pdat%02d.sav";
// Players run from 8 to 168, room for 40 four-byte ids; 32 hand-over records of 16 bytes end at
// 680, 40 mark bytes at 720. The assert below ties the hand-over block to the marks and the last
// field to the file size, so moving one offset means moving those behind it.
constexpr int PD_LASTHOME = 0, PD_LASTAWAY = 4, PD_PLAYERS = 8, PD_HANDOVER = 168, PD_MARKS = 680,
              PD_COUNT = 720, PD_HOMEGOALS = 724, PD_AWAYGOALS = 728;
constexpr int PD_RECORDS = 32;  // hand-over records kept in the file
constexpr int PD_MARKCOUNT = 40;
static_assert(PD_HANDOVER + PD_RECORDS * 16 == PD_MARKS && PD_AWAYGOALS + 4 == PLAYERDATA_BYTES);

// Slots 0 to 99 keep the number at two digits: slot 7 gives "user\Pdat07.sav". A result that would
// not fit whole in out counts as failure too.
bool playerdatafilename(int slot, char* out, size_t size)
{
    return slot >= 0 && slot <= 99 && std::snprintf(out, size, PLAYERDATA_FILE, slot) < int(size);
}

// Alone, a machine is its own server.
bool playerdataserver()
{
    return !getnetsession() || isnetserver();
}

int32_t readfield(const uint8_t* data, int offset)
{
    return int32_t(readle32(data + offset));
}

// The competition's ids are 16 bits wide, so a larger value is refused before the search. Zero and
// negatives are no teams, which is why callers that accept -1 test for it themselves.
bool incompetition(int32_t team)
{
    if (team <= 0 || team > 0xFFFF)
        return false;
    const uint16_t* ids = nullptr;
    const int n = tourteamlist(&ids);
    for (int i = 0; i < n; i++)
        if (ids[i] == team)
            return true;
    return false;
}

// Every field within its bounds and every team one of the competition's.
bool playerdatasound(const uint8_t* data)
{
    // The count is checked before it bounds the loop below. Entries behind it need not be teams:
    // viewfromcompetition leaves them 0.
    const int32_t count = readfield(data, PD_COUNT);
    if (count < 0 || count > COMPVIEW_TEAMS)
        return false;
    for (int i = 0; i < count; i++)
        if (!incompetition(readfield(data, PD_PLAYERS + 4 * i)))
            return false;
    // -1 is the value for no last fixture, as viewfromcompetition sets it.
    for (int offset : {PD_LASTHOME, PD_LASTAWAY}) {
        const int32_t team = readfield(data, offset);
        if (team != -1 && !incompetition(team))
            return false;
    }
    for (int r = 0; r < PD_RECORDS; r++) {
        const uint8_t* rec = data + PD_HANDOVER + 16 * r;
        const int32_t team = readfield(rec, 0), mark = readfield(rec, 8), index = readfield(rec, 12);
        if (mark < TOURMARK_NONE || mark > TOURMARK_COMPUTER || index < 0 || index >= TOURMARKS)
            return false;
        // An unmarked record may name any team; its index was still checked above.
        if (mark != TOURMARK_NONE && !incompetition(team))
            return false;
    }
    for (int i = 0; i < PD_MARKCOUNT; i++)
        if (data[PD_MARKS + i] > TOURMARK_COMPUTER)
            return false;
    return true;
}

// The view from the competition alone: its human teams, no last fixture.
void viewfromcompetition()
{
    // Without a stage the loop does not run and the view is left with no players.
    CompetitionView& v = getcompetitionview();
    const CompStage* s = getsetupstage();
    std::memset(v.playerteams, 0, sizeof v.playerteams);
    v.playercount = 0;
    for (int i = 0; s && i < s->humancount && i < COMP_HUMANS; i++)
        v.playerteams[v.playercount++] = s->humans[i];
    v.lasthome = v.lastaway = -1;
    v.lasthomegoals = v.lastawaygoals = 0;
}

// The server's bytes on every machine: the size first (0 for none), a
// barrier, then the bytes when there are any. Every machine makes the same
// barriers.
std::vector<uint8_t> sharedplayerdata(std::vector<uint8_t> mine)
{
    // With no session the caller's own bytes come straight back, and no message or barrier is
    // made.
    if (!getnetsession())
        return mine;
    drawnetwaitmessage();
    uint8_t word[4];
    if (isnetserver()) {
        // An image above PLAYERDATA_BYTES is announced as 0, so the others do not wait for bytes
        // that are not sent.
        const uint32_t size = mine.size() <= size_t(PLAYERDATA_BYTES) ? uint32_t(mine.size()) : 0;
        writele32(word, size);
        sendnetinfo(1, word, 4);
        syncnetmachines();
        if (size)
            sendnetinfo(1, mine.data(), size);
        return size ? mine : std::vector<uint8_t>();
    }
    uint32_t length = 0;
    // A failed or odd-sized receive counts as size 0 but still reaches the barrier; returning
    // early here would leave the other machines one barrier short.
    const uint32_t size = waitnetinfo(1, word, 4, &length) && length == 4 ? readle32(word) : 0;
    syncnetmachines();
    std::vector<uint8_t> got;
    // The announced size is bounded before it sets the buffer's length. Bytes that fail to arrive
    // whole are dropped, so the unpacking refuses the empty result.
    if (size > 0 && size <= uint32_t(PLAYERDATA_BYTES)) {
        got.resize(size);
        if (!waitnetinfo(1, got.data(), size, &length) || length != size)
            got.clear();
    }
    return got;
}

}  // namespace

// Writes the layout that unpackplayerdata reads; a field changed in one has to change in the
// other. Missing fixtures go out as 0xFFFFFFFF and come back as -1 through readfield.
void packplayerdata(uint8_t out[PLAYERDATA_BYTES])
{
    const CompetitionView& v = getcompetitionview();
    std::memset(out, 0, PLAYERDATA_BYTES);
    writele32(out + PD_LASTHOME, uint32_t(v.lasthome));
    writele32(out + PD_LASTAWAY, uint32_t(v.lastaway));
    for (int i = 0; i < COMPVIEW_TEAMS; i++)
        writele32(out + PD_PLAYERS + 4 * i, uint32_t(v.playerteams[i]));
    const HandOverRecord* h = gethandover();
    for (int r = 0; r < PD_RECORDS; r++) {
        // Record 31 starts at 168 + 16 * 31 = 664 and ends at 680, where the marks begin.
        uint8_t* rec = out + PD_HANDOVER + 16 * r;
        writele32(rec, uint32_t(h[r].team));
        writele32(rec + 4, uint32_t(h[r].zero));
        writele32(rec + 8, uint32_t(h[r].mark));
        writele32(rec + 12, uint32_t(h[r].index));
    }
    std::memcpy(out + PD_MARKS, gettourmarks(), PD_MARKCOUNT);
    writele32(out + PD_COUNT, uint32_t(v.playercount));
    writele32(out + PD_HOMEGOALS, uint32_t(v.lasthomegoals));
    writele32(out + PD_AWAYGOALS, uint32_t(v.lastawaygoals));
}

int unpackplayerdata(const uint8_t* data, int32_t size)
{
    // The size test comes before playerdatasound, which reads at fixed offsets up to the count at
    // 720. Nothing is written until all three tests pass, so a refusal leaves the view and the
    // hand-over as they were.
    if (!data || size < PLAYERDATA_BYTES || !playerdatasound(data))
        return 0;
    CompetitionView& v = getcompetitionview();
    v.lasthome = readfield(data, PD_LASTHOME);
    v.lastaway = readfield(data, PD_LASTAWAY);
    v.playercount = readfield(data, PD_COUNT);
    for (int i = 0; i < COMPVIEW_TEAMS; i++)
        v.playerteams[i] = readfield(data, PD_PLAYERS + 4 * i);
    HandOverRecord* h = gethandover();
    for (int r = 0; r < PD_RECORDS; r++) {
        const uint8_t* rec = data + PD_HANDOVER + 16 * r;
        h[r] = HandOverRecord{readfield(rec, 0), readfield(rec, 4), readfield(rec, 8), readfield(rec, 12)};
    }
    std::memcpy(gettourmarks(), data + PD_MARKS, PD_MARKCOUNT);
    v.lasthomegoals = readfield(data, PD_HOMEGOALS);
    v.lastawaygoals = readfield(data, PD_AWAYGOALS);
    return 1;
}

void saveplayerdata(int slot)
{
    char name[32];
    if (!playerdataserver() || !playerdatafilename(slot, name, sizeof name))
        return;
    uint8_t image[PLAYERDATA_BYTES];
    packplayerdata(image);
    // A failed write is only reported on stderr; the caller gets no result to act on.
    if (saveuserfile(name, image, PLAYERDATA_BYTES) != PLAYERDATA_BYTES)
        std::fprintf(stderr, "player data of slot %d not written\n", slot);
}

// In a link game every machine has to call this, as the server reads the file and the others
// receive it. Returns 1 when the file was taken and 0 when the view was rebuilt from the
// competition.
int loadplayerdata(int slot)
{
    std::vector<uint8_t> bytes;
    char name[32];
    if (playerdataserver() && playerdatafilename(slot, name, sizeof name)) {
        if (void* block = loaduserfile(name, 0)) {
            const uint8_t* p = static_cast<const uint8_t*>(block);
            const uint32_t size = getmemsize(block);
            // Bytes past 732 are cut off, while a short file keeps its length: one of 500 bytes is
            // passed on as 500 and then refused by unpackplayerdata.
            bytes.assign(p, p + (size < uint32_t(PLAYERDATA_BYTES) ? size : uint32_t(PLAYERDATA_BYTES)));
            freememadr(block);
        }
    }
    // Reached even when no file was read, so that the server can announce size 0 to machines
    // already waiting.
    bytes = sharedplayerdata(bytes);
    const int taken = unpackplayerdata(bytes.data(), int32_t(bytes.size()));
    if (!taken)
        viewfromcompetition();
    CompetitionView& v = getcompetitionview();
    // The file does not hold these three, so they come from the running competition whether or not
    // it was taken.
    v.competition = getcompetition();
    v.stage = getsetupstage();
    v.roundkind = uint8_t(getroundkind());
    loadtourteamlist();
    syncnetmachines();
    return taken;
}
