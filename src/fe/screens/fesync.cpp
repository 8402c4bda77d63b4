// Linked machines' front ends brought into step (see fesync.h).
#include "fe/screens/fesync.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fe/engine/feentry.h"
#include "fe/options.h"
#include "fe/screens/saveslots.h"
#include "lib/core/bytes.h"
#include "lib/core/timer.h"
#include "lib/io/crc.h"
#include "link/linkcalls.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "link/netstatus.h"
#include "present/kits.h"
#include "shell/fecalls.h"
#include "shell/gamerandom.h"
#include "shell/screenlog.h"

namespace {

[[maybe_unused]] const char* const fesyncversion = "$VAROVER$FEPCV2-0-3";

constexpr uint32_t SEEDSTEP = 100;
constexpr int SEEDBYTES = 8, TEAMBYTES = 12;
constexpr int USERDB_ALLKINDS = 15;

struct FeSeeds {
    uint32_t match;
    uint32_t generator;
} seeds;

bool linked()
{
    return getnetsession() != nullptr;
}

// The tick count, or the run's own number in its place.
uint32_t seedbase()
{
    // The number is read in base 0, so decimal, 0x hex and leading-0 octal all work. The whole
    // text has to parse: "12x" leaves end on the x and the tick count is used instead, as it is
    // for an empty value.
    if (const char* text = std::getenv("VAROVM_SEED"); text && *text) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text, &end, 0);
        if (end && *end == '\0')
            return uint32_t(v);
    }
    return timerticks.load();
}

// The options bytes a client takes from the server, in record order.
uint16_t takenoptionscrc()
{
    // The copied ranges come to 21 bytes plus the controller switches and have to fit in taken.
    // Changing the order of the add calls changes the checksum, so two machines agree only if they
    // run the same list.
    const uint8_t* o = getliveoptions()->bytes;
    uint8_t taken[96];
    uint32_t n = 0;
    auto add = [&](int offset, int count) {
        std::memcpy(taken + n, o + offset, size_t(count));
        n += uint32_t(count);
    };
    add(OPT_GROUPMATCH, 12);
    for (int offset : {OPT_LIGHTING, OPT_VENUE, OPT_HALFLENGTH, OPT_REPLAY, OPT_WORD2, OPT_WEATHER})
        add(offset, 1);
    add(OPT_GROUPCONTROLLERS, OPT_CONTROLLERCONFIGS * OPT_CONTROLLERSWITCHES);
    add(OPT_GROUPPROGRESS, 3);
    return crc16(taken, n);
}

// What the machines agreed on, for runs that compare them.
void logsync()
{
    if (!screenlogon())
        return;
    const uint16_t slots = crc16(getslottable(), uint32_t(SAVESLOT_COUNT * sizeof(SaveSlotEntry)));
    screenlog("sync %08X %08X %04X %04X", seeds.match, seeds.generator, takenoptionscrc(), slots);
}

// The links' status code syncs through this, and the match takes its seed
// (link/linkcalls.h, shell/fecalls.h).
[[maybe_unused]] const int wiredsynclink = (setlinkcalls({.syncnetfrontend = syncnetfrontend}), 0);
// Only the match seed's entry is set; the braces leave the rest of the structure zero.
FrontEndCalls seedcall()
{
    FrontEndCalls c{};
    c.getmatchseed = getmatchseed;
    return c;
}
[[maybe_unused]] const int wiredseed = (setfrontendcalls(seedcall()), 0);

}  // namespace

void initfeseeds()
{
    const uint32_t t = seedbase();
    // The masks keep each product inside 32 bits: the largest, 0x0F3F3F3F times 11, is 2813835189.
    // Both seeds come from one count but keep different bits, so a count of 3 gives 33 for the
    // match and 22 for the generator.
    seeds.match = (t & 0x0F3F3F3Fu) * 11u;
    seeds.generator = (t & 0x0A2A2A2Au) * 11u;
    seedgamerandom(int32_t(seeds.generator));
}

void advancefeseeds()
{
    seeds.match += SEEDSTEP;
    seeds.generator += SEEDSTEP;
    seedgamerandom(int32_t(seeds.generator));
}

uint32_t getmatchseed()
{
    // Each call moves the pair on, so two matches in a row get different seeds, and the game's
    // generator is reseeded as a side effect.
    advancefeseeds();
    return seeds.match;
}

void syncfeseeds()
{
    if (!linked())
        return;
    uint8_t message[SEEDBYTES] = {};
    if (isnetserver()) {
        // The server advances before it writes the message, so the pair it sends is the pair it
        // now uses itself, and its generator is already reseeded.
        advancefeseeds();
        writele32(message, seeds.match);
        writele32(message + 4, seeds.generator);
        sendnetinfo(1, message, SEEDBYTES);
        return;
    }
    uint32_t length = 0;
    // Without a message of exactly eight bytes the machine keeps its own pair and leaves its
    // generator alone.
    if (!waitnetinfo(1, message, SEEDBYTES, &length) || length != SEEDBYTES)
        return;
    seeds.match = readle32(message);
    seeds.generator = readle32(message + 4);
    seedgamerandom(int32_t(seeds.generator));
}

void syncteammanagement()
{
    if (!linked())
        return;
    uint8_t message[TEAMBYTES] = {};
    int32_t words[3];
    if (isnetserver()) {
        getteamsyncwords(words);
        for (int i = 0; i < 3; i++)
            writele32(message + 4 * i, uint32_t(words[i]));
        sendnetinfo(1, message, TEAMBYTES);
        return;
    }
    uint32_t length = 0;
    // The words are set together from a full 12-byte message or not at all.
    if (!waitnetinfo(1, message, TEAMBYTES, &length) || length != TEAMBYTES)
        return;
    for (int i = 0; i < 3; i++)
        words[i] = int32_t(readle32(message + 4 * i));
    setteamsyncwords(words);
}

void syncnetfrontend()
{
    if (!linked())
        return;
    // Every machine has to run these steps in this order. The seeds and the team words are both
    // sent and awaited under the same first argument, 1, so a client that swapped the two calls
    // would take the wrong message and drop it for its length.
    syncnetmachines();
    syncfeseeds();
    syncteammanagement();
    exchangeplayernames();
    syncnetoptions();
    exchangeuserdbfiles(USERDB_ALLKINDS);
    // The slot headers are read after the user files are exchanged, and logsync comes last, so the
    // logged checksums describe the state after the sync.
    readslotheaders(-1);
    resetkeeperkitcycle();
    checknetversion();
    syncnetmachines();
    logsync();
}

int settingsnotowned()
{
    if (!linked())
        return 0;
    if (getfemode() == 2)
        return getmenuowner() != getlocalmachine() ? 1 : 0;
    return isnetserver() ? 0 : 1;
}

void getfeseeds(uint32_t* matchseed, uint32_t* generatorseed)
{
    *matchseed = seeds.match;
    *generatorseed = seeds.generator;
}

void setfeseedsfortests(uint32_t matchseed, uint32_t generatorseed)
{
    // The game's generator is not reseeded here, unlike in the other functions that change the
    // pair.
    seeds.match = matchseed;
    seeds.generator = generatorseed;
}
