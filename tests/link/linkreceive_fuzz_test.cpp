// Fuzzing the links' receive path: whatever bytes a linked machine sends
// arrive as they are, so any run of deliveries must be filed, refused or
// dropped without a byte written past a block, with every packet element and
// info message still in one place, and every message taken no longer than
// the buffer it is taken into.
//
// The input: a first byte choosing the role (a cable host or joining
// machine, a network server with two clients or a network client) and the
// link phase, then steps: an operation byte (0 a delivery on the first
// connection, 1 on the second, 2 taking what came, 3 sending what is queued)
// and, for a delivery, a 16-bit length and the bytes.
//
// Run in test_link as a bounded mutation run, or as the libFuzzer target
// fuzz_linkreceive (make fuzz).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzzing.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/net/connection.h"
#include "link/linkstate.h"

namespace {

enum : int { ROLE_HOST, ROLE_JOINER, ROLE_NETSERVER, ROLE_NETCLIENT };

int acceptwrite(NetConnection*, const void*, int)
{
    return 1;
}
const ConnectionLayer sinklayer = {LAYER_RELIABLE, nullptr, acceptwrite, nullptr, nullptr};

// The writes of the sending side, when seeds are made.
std::vector<FuzzBytes>* capturing = nullptr;
int capturewrite(NetConnection*, const void* data, int length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (capturing)
        capturing->emplace_back(p, p + length);
    return 1;
}
const ConnectionLayer capturelayer = {LAYER_RELIABLE, nullptr, capturewrite, nullptr, nullptr};

// One link state for every input, its service not on the timer: each input
// starts it afresh as a link of the role, with up to two connections.
struct Receiver {
    LinkState* state = nullptr;
    NetConnection* connections[2] = {};
};

Receiver& receiver()
{
    static Receiver r = [] {
        Receiver made;
        initthreads();
        initmemory(1u << 22);
        made.state = newlinkstate();
        LinkCurrent here(made.state);
        initnetlinks();
        stopnettimer();
        return made;
    }();
    return r;
}

Receiver& fresh(int role, int phase, const ConnectionLayer* layer)
{
    Receiver& r = receiver();
    LinkState& s = *r.state;
    {
        LinkLock hold(s);
        flushnetqueues();
        for (int i = 0; i < LINKMACHINES; i++) {
            NetMachine& m = s.machines[i];
            m.number = i;
            m.where = MACHINE_FREE;
            m.synccounter = 0;
        }
        s.local = &s.machines[0];
        s.local->where = MACHINE_LOCAL;
        for (auto& count : s.refusals)
            count = 0;
        s.play = LinkPlayState{};
        resetnetstate();
    }
    setnetphasefunc(nullptr);
    static int32_t phasevalue;
    phasevalue = phase;
    setnetphasefunc([] { return int(phasevalue); });
    const bool network = role == ROLE_NETSERVER || role == ROLE_NETCLIENT;
    const int host = role == ROLE_HOST || role == ROLE_NETSERVER;
    setlinktype(network ? LINKTYPE_NETWORK : LINKTYPE_CABLE);
    setnethost(host);
    r.connections[0] = r.connections[1] = nullptr;
    const int count = role == ROLE_NETSERVER ? 2 : 1;
    for (int i = 0; i < count; i++) {
        NetConnection settings{};
        NetConnection* c = addnetmachine(&settings, host);
        c->layer = layer;
        c->countdown = 1000;
        r.connections[i] = c;
    }
    setnetpacketsize(network ? LINKWIRE_NETWORK : LINKWIRE_SERIAL);
    setnetsession(r.connections[0]);
    return r;
}

// Every element and message is in exactly one place.
const char* checkplaces(LinkState& s)
{
    LinkLock hold(s);
    uint32_t elements = s.frames.count + s.outgoing.count + s.freeelements.count + s.values.count;
    uint32_t messages = s.completed.count + s.freemessages.count;
    for (NetMachine& m : s.machines) {
        elements += m.frames.count;
        messages += m.pending ? 1 : 0;
    }
    if (elements != LINKELEMENTS)
        return "a packet element lost or counted twice";
    if (messages != LINKMESSAGES)
        return "an info message lost or counted twice";
    for (InfoMessage* m = s.completed.head; m; m = m->link)
        if (m->length > LINKINFO_LARGEST || m->written != m->length || (m->length && !m->data))
            return "a completed message that cannot be whole";
    uint32_t numbers = 0;
    for (NetMachine& m : s.machines)
        numbers |= 1u << (m.number & 31);
    if (numbers != 0xFF)
        return "the machines are no longer numbered 0..7";
    return nullptr;
}

// Takes everything that came, each message into a buffer of exactly the
// capacity asked for.
const char* takeall(LinkState& s, uint32_t capacity)
{
    uint8_t frame[LINKPACKET_BYTES];
    while (receivenetcontrols(frame)) {
    }
    uint32_t value;
    while (receivenetvalue(&value)) {
    }
    for (int mode : {0, 1})
        for (;;) {
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity ? capacity : 1]);
            uint32_t length = 0;
            const uint32_t before = s.status.load();
            if (!receivenetinfo(mode, buffer.get(), capacity, &length))
                break;
            if (length > capacity && !(s.status.load() & NETSTATUS_OUTOFSTEP) && !(before & NETSTATUS_OUTOFSTEP))
                return "a longer message taken without the status";
        }
    return nullptr;
}

const char* checkdeliveries(const uint8_t* data, size_t size)
{
    if (size == 0)
        return nullptr;
    LinkCurrent here(receiver().state);
    Receiver& r = fresh(data[0] & 3, (data[0] >> 2) & 3, &sinklayer);
    LinkState& s = *r.state;
    size_t at = 1;
    while (at < size) {
        const int op = data[at++] & 3;
        if (op == 2) {
            if (const char* broken = takeall(s, at < size ? data[at] * 3u : 64u))
                return broken;
        } else if (op == 3) {
            while (dispatchnetpacket()) {
            }
        } else {
            NetConnection* c = r.connections[op] ? r.connections[op] : r.connections[0];
            uint32_t length = at + 2 <= size ? readle16(data + at) : 0;
            at += 2;
            if (at > size)
                break;
            length = uint32_t(std::min<size_t>(length, size - at));
            // An exact-size copy, so that the sanitizer sees one byte too far.
            std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
            std::memcpy(bytes.get(), data + at, length);
            receivenetpackets(c, bytes.get(), int(length));
            at += length;
        }
        if (const char* broken = checkplaces(s))
            return broken;
    }
    if (const char* broken = takeall(s, 100))
        return broken;
    return checkplaces(s);
}

void adddelivery(FuzzBytes& input, int connection, const FuzzBytes& bytes)
{
    input.push_back(uint8_t(connection));
    input.push_back(uint8_t(bytes.size()));
    input.push_back(uint8_t(bytes.size() >> 8));
    input.insert(input.end(), bytes.begin(), bytes.end());
}

// What the links' own writers send, each as one machine of a role would
// receive it: controls and frames, values, barriers and joins, messages in
// both modes of lengths about one payload, and one of a thousand bytes.
std::vector<FuzzBytes> linkseeds()
{
    std::vector<FuzzBytes> seeds;
    for (int role : {ROLE_JOINER, ROLE_NETCLIENT}) {
        std::vector<FuzzBytes> writes;
        LinkCurrent here(receiver().state);
        capturing = &writes;
        fresh(role, 1, &capturelayer);
        const uint8_t controls[LINKCONTROLS_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        sendnetcontrols(controls);
        sendnetvalue(0x12345678);
        sendnetcontrol(NETCONTROL_BARRIER, 0);
        sendnetcontrol(NETCONTROL_SYNC, 7);
        sendnetcontrol(NETCONTROL_JOIN, 3);
        while (dispatchnetpacket()) {
        }
        const int payload = role == ROLE_NETCLIENT ? LINKPAYLOAD_NETWORK : LINKPAYLOAD_SERIAL;
        for (int mode : {0, 1})
            for (uint32_t length : {0u, uint32_t(payload), uint32_t(payload + 1), 1000u}) {
                std::vector<uint8_t> message(length);
                for (uint32_t i = 0; i < length; i++)
                    message[i] = uint8_t(i * 7 + 1);
                sendnetinfo(mode, message.data(), length);
                while (dispatchnetpacket()) {
                }
            }
        capturing = nullptr;
        // As the other machine of the link receives it: the host of a cable,
        // the server of a network (whose first client sent it).
        FuzzBytes input{uint8_t((role == ROLE_JOINER ? ROLE_HOST : ROLE_NETSERVER) | 1 << 2)};
        for (const FuzzBytes& w : writes)
            adddelivery(input, 0, w);
        input.push_back(2);
        input.push_back(40);
        input.push_back(3);
        seeds.push_back(input);
        // And a frame the server sends its client.
        if (role == ROLE_NETCLIENT) {
            FuzzBytes frame(LINKWIRE_NETWORK, 0);
            frame[0] = uint8_t(LINKKIND_FRAME << 3 | 1 << 6);
            writele16(frame.data() + LINKMASK_AT, 0x03);
            FuzzBytes client{uint8_t(ROLE_NETCLIENT | 1 << 2)};
            adddelivery(client, 0, frame);
            client.push_back(2);
            client.push_back(10);
            seeds.push_back(client);
        }
    }
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(LinkReceiveFuzz, checkdeliveries, linkseeds)
