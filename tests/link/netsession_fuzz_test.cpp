// Fuzzing the game-session driver's message handling: whatever a machine on
// the network sends reaches it as it is. A hosting instance takes a run of
// messages from three senders; no message may read past its body, admit more
// players than the game holds, or break the driver.
//
// The input: steps of a byte choosing the sender (bits 0-1) and the code
// (bits 2-5: the driver's fourteen codes, then any code), a length byte and
// the body.
//
// Run in test_link as a bounded mutation run, or as the libFuzzer target
// fuzz_netsession (make fuzz).
#include <unistd.h>

#include <bit>
#include <cstring>

#include "fuzzing.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "link/net/gamesession.h"
#include "link/net/ipxtransport.h"
#include "link/net/lobby.h"
#include "portslot.h"

namespace {

const uint32_t CODES[16] = {SESSCODE_SRV, SESSCODE_REQ, SESSCODE_DEC, SESSCODE_ADD, SESSCODE_RSP, SESSCODE_GET,
                            SESSCODE_PLY, SESSCODE_BAD, SESSCODE_OLA, SESSCODE_BYE, SESSCODE_OUT, SESSCODE_OPN,
                            SESSCODE_NO,  SESSCODE_DAT, 0,            0};

struct Host {
    NetServiceInstance instance{};
    IpxSocketState* senders[3] = {};
    uint8_t addresses[3][NETADDRESS_BYTES] = {};
    char name[52] = "Host";
    char id[19] = "0001";
    bool running = false;
};

int accept(NetServiceInstance*, const uint8_t*)
{
    return 1;
}

// One host for every input, at a fixed address: the service keeps the
// instance's address.
Host& host()
{
    static Host* h = [] {
        Host* made = new Host;
        initthreads();
        initmemory(1u << 22);
        os::setipxportbase(testportbase());
        registeripxservice("IPX");
        for (int i = 0; i < 3; i++) {
            made->senders[i] = openipxstate(0);
            copyipxaddress(made->senders[i], made->addresses[i]);
        }
        return made;
    }();
    return *h;
}

// The service and its game: started once under libFuzzer, where each input
// starts with the players cleared; in a test program started and stopped for
// each input, so that nothing of it outlives the test.
void starthost(Host& h)
{
    if (h.running) {
        sessclearplayers(&h.instance);
        return;
    }
    initnetservice(&h.instance, nullptr, reinterpret_cast<intptr_t>(&netappguid), &ipxtransportdesc.guid, 0,
                   reinterpret_cast<intptr_t>(h.name), reinterpret_cast<intptr_t>(h.id));
    SessDescription d{};
    std::strcpy(d.text, "Game");
    d.values[2] = 8;
    sessnewgame(&h.instance, reinterpret_cast<const char*>(&d), "KWPLZD", reinterpret_cast<void*>(accept));
    h.running = true;
}

void stophost(Host& h)
{
    if (FUZZ_KEEPRUNNING)
        return;
    killnetservice(&h.instance);
    h.running = false;
}

const char* checkmessages(const uint8_t* data, size_t size)
{
    Host& h = host();
    starthost(h);
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t choice = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* body = data + at + 2;
        at += 2 + length;
        uint32_t code = CODES[(choice >> 2) & 15];
        if (!code)
            code = length >= 4 ? readbe32(body) : 0xD3000000u | choice;
        // A fresh copy, so that a read past the body is a read past a block.
        std::vector<uint8_t> copy(body, body + length);
        sesshandlemessage(&h.instance, code, h.addresses[(choice & 3) % 3], copy.data(), int(copy.size()));
        if (std::popcount(sessplayermask(&h.instance)) > 7) {
            stophost(h);
            return "more players admitted than the game holds";
        }
    }
    stophost(h);
    return nullptr;
}

void addmessage(FuzzBytes& input, int sender, int code, const FuzzBytes& body)
{
    input.push_back(uint8_t(sender | code << 2));
    input.push_back(uint8_t(body.size()));
    input.insert(input.end(), body.begin(), body.end());
}

std::vector<FuzzBytes> sessionseeds()
{
    std::vector<FuzzBytes> seeds;
    Host& h = host();
    starthost(h);
    uint8_t game[NETADDRESS_BYTES];
    copyipxaddress(static_cast<IpxSocketState*>(h.instance.handle), game);
    stophost(h);
    for (int sender = 0; sender < 3; sender++) {
        FuzzBytes add(SESSBODY_ADD, 0), get(SESSBODY_GET, 0), bye(SESSBODY_BYE, 0), req(SESSBODY_REQ, 0);
        std::memcpy(add.data() + 4, game, NETADDRESS_BYTES);
        std::memcpy(add.data() + 24, "KWPLZD", 6);
        std::memcpy(add.data() + 60, "Bo", 2);
        writebe32(get.data() + 24, uint32_t(sender - 1));
        FuzzBytes input;
        addmessage(input, sender, 3, add);
        addmessage(input, sender, 5, get);
        addmessage(input, sender, 1, req);
        addmessage(input, sender, 8, {});
        addmessage(input, sender, 11, {});
        addmessage(input, sender, 13, {1, 2, 3});
        addmessage(input, sender, 9, bye);
        seeds.push_back(input);
    }
    FuzzBytes search;
    char name[SESSNAME_BYTES + 1];
    makenetgamename(&netappguid, name);
    addmessage(search, 0, 0, FuzzBytes(name, name + std::strlen(name) + 1));
    seeds.push_back(search);
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(NetSessionFuzz, checkmessages, sessionseeds)
