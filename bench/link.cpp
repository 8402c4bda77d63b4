// The link's exchange: two machines in one process, each on a thread with a
// link state of its own, joined by a cable (the packet layer's in-memory
// line, without faults) on the real 100 Hz timer: how many ticks pass from a
// machine's send of its controls to the frame that holds them, and how many
// bytes a step costs on the line each way. Then the link service itself on
// a network server with seven clients, every machine's controls queued.
// Last the network: 2 and 8 machines in one process over the IPX stand-in
// (UDP on loopback), every datagram passed through a counting relay on a
// thread, so that the UDP bytes a step that each client and the server send
// and take are known, with the ticks from a send to its frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/net/connection.h"
#include "lib/net/loopback.h"
#include "link/linkplay.h"
#include "link/linkstate.h"
#include "link/net/ipxtransport.h"
#include "link/net/lobby.h"
#include "os/net.h"

namespace {

constexpr int STEPS = 600;          // twenty seconds of match steps
constexpr int32_t STEPRATE = 30;    // steps a second, as the match timer makes them due

template <class Condition>
bool waituntil(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What one machine saw of the exchange.
struct Exchange {
    std::vector<uint32_t> sent;     // tick of each send
    std::vector<uint32_t> framed;   // tick each frame was taken
};

// As the match timer does: a step's controls each time a step falls due (30
// a second) unless the backlog holds them back, and every frame taken as it
// comes.
Exchange lockstep(int machine)
{
    Exchange e;
    uint32_t last = timerticks.load();
    int32_t credit = 0;
    while (int(e.framed.size()) < STEPS && getnetsession() && getnetstatus() == 0) {
        bool moved = false;
        const uint32_t now = timerticks.load();
        credit += int32_t(now - last) * STEPRATE;
        last = now;
        if (credit >= 100 && int(e.sent.size()) < STEPS && !checknetbacklog()) {
            credit -= 100;
            uint8_t controls[LINKCONTROLS_BYTES] = {};
            controls[0] = uint8_t(e.sent.size() + size_t(machine));
            if (sendnetcontrols(controls)) {
                e.sent.push_back(now);
                moved = true;
            }
        }
        uint8_t frame[LINKPACKET_BYTES];
        while (int(e.framed.size()) < STEPS && receivenetcontrols(frame)) {
            e.framed.push_back(timerticks.load());
            moved = true;
        }
        if (!moved)
            sleeptick();
    }
    return e;
}

// The two machines and their cable. The connection layer opens lines on the
// main thread only: the host opens on it, and the joining machine's line
// opens from a system task that the host's wait for its peer runs; the
// joining machine then meets the host's first barrier on its own thread.
struct Cable {
    loopback::Link line{false};
    LinkState* machines[2] = {};
    std::atomic<int> joined{0};
    static inline Cable* opening = nullptr;

    bool open()
    {
        for (LinkState*& s : machines) {
            s = newlinkstate();
            LinkCurrent here(s);
            initnetlinks();
            setlinktype(LINKTYPE_CABLE);
        }
        setnetcabletransport(line.transport());
        // Each machine's peer takes its record numbered 1.
        line.attach(&machinenumbered(*machines[0], 1)->connection, &machinenumbered(*machines[1], 1)->connection);
        opening = this;
        addsystemtask(openjoiner, 0, 0);
        int joinersync = 0;
        std::thread joiner([this, &joinersync] {
            if (!waituntil([this] { return joined.load() != 0; }) || joined.load() < 0)
                return;
            LinkCurrent here(machines[1]);
            waitticks(50);
            joinersync = syncnetmachines();
            setnetidlefunc(checknetabortkeys);
        });
        void* host;
        {
            LinkCurrent here(machines[0]);
            host = hostnetlink();
        }
        joiner.join();
        removesystemtask(openjoiner);
        opening = nullptr;
        return host && joined.load() == 1 && joinersync == 1;
    }
    static int openjoiner(int, int)
    {
        Cable* c = opening;
        if (!c || c->joined.load() != 0 || !iscurrentthread(THREAD_MAIN))
            return 0;
        LinkCurrent here(c->machines[1]);
        setnethost(0);
        c->joined = opennetlink() ? 1 : -1;
        return 0;
    }
    void both(const std::function<void(int)>& work)
    {
        std::thread threads[2];
        for (int n = 0; n < 2; n++)
            threads[n] = std::thread([this, &work, n] {
                LinkCurrent here(machines[n]);
                work(n);
            });
        for (std::thread& t : threads)
            t.join();
    }
    ~Cable()
    {
        for (LinkState* s : machines)
            if (s)
                deletelinkstate(s);
        setcurrentlink(nullptr);
        setnetcabletransport(nullptr);
    }
};

void BM_CableLockstep(benchmark::State& state)
{
    initthreads();
    initmemory(1u << 24);
    inittimer(100);
    for (auto _ : state) {
        Cable cable;
        if (!cable.open()) {
            state.SkipWithError("the cable did not open");
            break;
        }
        cable.line.cleartap();
        Exchange seen[2];
        cable.both([&](int n) { seen[n] = lockstep(n); });
        if (seen[0].framed.size() != STEPS || seen[1].framed.size() != STEPS) {
            state.SkipWithError("the exchange stopped");
            break;
        }
        // Frame i holds send i of each machine: from the machine's own send,
        // which may lead the other's by the backlog, and from the later of
        // the two, the one the frame waited for.
        double own = 0, last = 0;
        uint32_t most = 0;
        for (int n = 0; n < 2; n++)
            for (size_t i = 0; i < STEPS; i++) {
                const uint32_t later = std::max(seen[0].sent[i], seen[1].sent[i]);
                own += seen[n].framed[i] - seen[n].sent[i];
                const uint32_t ticks = seen[n].framed[i] - later;
                last += ticks;
                most = std::max(most, ticks);
            }
        state.counters["ticks_own_send_to_frame"] = own / (2.0 * STEPS);
        state.counters["ticks_send_to_frame"] = last / (2.0 * STEPS);
        state.counters["ticks_send_to_frame_most"] = most;
        state.counters["ticks_a_step"] =
            double(std::max(seen[0].framed.back(), seen[1].framed.back()) - std::min(seen[0].sent[0], seen[1].sent[0])) /
            STEPS;
        for (int side = 0; side < 2; side++) {
            size_t bytes = 0;
            for (const loopback::Bytes& w : cable.line.written(side))
                bytes += w.size();
            state.counters[side ? "wire_bytes_a_step_1to0" : "wire_bytes_a_step_0to1"] = double(bytes) / STEPS;
        }
    }
}
BENCHMARK(BM_CableLockstep)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A network server and seven clients whose writes go nowhere: each round
// files one controls packet of every client, queues the server's own, and
// times the service that merges them into a frame and sends it to all.
int nowhere(NetConnection*, const void*, int)
{
    return 1;
}
const ConnectionLayer quietlayer = {LAYER_RELIABLE, nullptr, nowhere, nullptr, nullptr};

void BM_ServeEightMachines(benchmark::State& state)
{
    initthreads();
    initmemory(1u << 24);
    // Without the timer's ticks the service runs only when timed here.
    shuttimer();
    LinkState* server = newlinkstate();
    setcurrentlink(server);
    initnetlinks();
    setlinktype(LINKTYPE_NETWORK);
    setnethost(1);
    NetConnection* clients[7];
    for (NetConnection*& c : clients) {
        NetConnection settings{};
        c = addnetmachine(&settings, 1);
        c->layer = &quietlayer;
        c->countdown = 1000;
    }
    setnetpacketsize(LINKWIRE_NETWORK);
    setnetsession(clients[0]);
    uint8_t packets[7][LINKPACKET_BYTES] = {};
    for (int i = 0; i < 7; i++) {
        const int sender = machineof(clients[i])->number;
        packets[i][0] = uint8_t(sender | LINKKIND_CONTROLS << 3);
        packets[i][LINKPAYLOAD_AT] = uint8_t(i);
    }
    uint8_t local[LINKCONTROLS_BYTES] = {};
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 7; i++)
            receivenetpackets(clients[i], packets[i], LINKWIRE_NETWORK);
        sendnetcontrols(local);
        state.ResumeTiming();
        // The local controls' echo, then the merge and the frame's dispatch.
        servenet();
        servenet();
        state.PauseTiming();
        uint8_t frame[LINKPACKET_BYTES];
        while (receivenetcontrols(frame))
            frames++;
        state.ResumeTiming();
    }
    if (frames != uint64_t(state.iterations()) || getnetstatus())
        state.SkipWithError("frames were not made");
    setnetsession(nullptr);
    deletelinkstate(server);
    setcurrentlink(nullptr);
}
BENCHMARK(BM_ServeEightMachines)->Unit(benchmark::kMicrosecond);

// The relay every datagram goes through: it delivers each at once and
// counts the UDP bytes (the stand-in's 4-byte header and the payload) each
// port sent and took while counting is on.
class CountingRelay {
public:
    bool start(uint16_t port)
    {
        std::string error;
        relay = os::openipxrelaysocket(port, &error);
        if (!relay)
            return false;
        os::setipxrelay(port);
        running = true;
        thread = std::thread([this] { serve(); });
        return true;
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
        os::setipxrelay(0);
        os::closeipxrelaysocket(relay);
        relay = nullptr;
    }
    void count(bool on)
    {
        std::lock_guard<std::mutex> hold(lock);
        counting = on;
    }
    uint64_t sentby(uint16_t port)
    {
        std::lock_guard<std::mutex> hold(lock);
        return sent[port];
    }
    uint64_t takenby(uint16_t port)
    {
        std::lock_guard<std::mutex> hold(lock);
        return taken[port];
    }
    ~CountingRelay() { stop(); }

private:
    void serve()
    {
        uint8_t buffer[os::IPXLARGESTDATAGRAM];
        while (running.load()) {
            if (os::ipxrelaywait(relay, 5) != 1)
                continue;
            os::IpxRelayEnds ends{};
            int n;
            while ((n = os::ipxrelayreceive(relay, buffer, sizeof buffer, &ends)) >= 0) {
                os::ipxrelaysend(relay, ends, buffer, size_t(n));
                std::lock_guard<std::mutex> hold(lock);
                if (counting) {
                    sent[ends.fromport] += uint64_t(n) + 4;
                    taken[ends.toport] += uint64_t(n) + 4;
                }
            }
        }
    }
    os::IpxRelaySocket* relay = nullptr;
    std::atomic<bool> running{false};
    std::thread thread;
    std::mutex lock;
    bool counting = false;
    std::map<uint16_t, uint64_t> sent, taken;
};

// The machines of a network game in one process: the host announces it, the
// others find and join it from the main thread (the host opens its side of
// each connection from a system task their waits run), then the host starts.
struct Network {
    std::vector<LinkState*> machines;
    static inline Network* opening = nullptr;
    static inline int joining = -1;

    static int openhostside(int, int)
    {
        Network* n = opening;
        if (!n || joining < 0 || !iscurrentthread(THREAD_MAIN))
            return 0;
        {
            LinkCurrent there(n->machines[size_t(joining)]);
            if (!netqueuelength(MACHINE_PENDING))
                return 0;
        }
        LinkCurrent here(n->machines[0]);
        if (netqueuelength(MACHINE_PENDING))
            opennetconnections();
        return 0;
    }
    bool open(int count)
    {
        for (int i = 0; i < count; i++) {
            machines.push_back(newlinkstate());
            LinkCurrent here(machines.back());
            initnetlinks();
            setlinktype(LINKTYPE_NETWORK);
        }
        {
            LinkCurrent here(machines[0]);
            setnetplayername("Host");
            if (!opennetlink() || createnetgame() != 1)
                return false;
        }
        opening = this;
        addsystemtask(openhostside, 0, 0);
        bool joined = true;
        for (int i = 1; i < count && joined; i++) {
            LinkCurrent here(machines[size_t(i)]);
            setnethost(0);
            joined = opennetlink() != nullptr;
            char names[NETGAMES][32];
            uint32_t values[NETGAMES];
            int found = 0;
            for (int tries = 0; tries < 50 && joined && found == 0; tries++)
                found = listnetgames(names, values);
            joining = i;
            joined = joined && found > 0 && joinnetgame(0) != nullptr;
            joining = -1;
        }
        removesystemtask(openhostside);
        opening = nullptr;
        if (!joined)
            return false;
        LinkCurrent here(machines[0]);
        return startnetgame() == 1;
    }
    // The UDP port a machine's network socket took.
    uint16_t port(int i)
    {
        LinkCurrent here(machines[size_t(i)]);
        NetServiceInstance* instance = getnetinstance();
        if (!instance || !instance->handle)
            return 0;
        uint8_t address[20];
        copyipxaddress(static_cast<IpxSocketState*>(instance->handle), address);
        return uint16_t(address[8] << 8 | address[9]);
    }
    void all(const std::function<void(int)>& work)
    {
        std::vector<std::thread> threads;
        for (size_t n = 0; n < machines.size(); n++)
            threads.emplace_back([this, &work, n] {
                LinkCurrent here(machines[n]);
                work(int(n));
            });
        for (std::thread& t : threads)
            t.join();
    }
    ~Network()
    {
        for (LinkState* s : machines)
            deletelinkstate(s);
        setcurrentlink(nullptr);
    }
};

void BM_NetworkLockstep(benchmark::State& state)
{
    const int count = int(state.range(0));
    initthreads();
    initmemory(1u << 24);
    inittimer(100);
    const uint16_t base = uint16_t(30000 + (getpid() % 40) * 600);
    os::setipxportbase(base);
    for (auto _ : state) {
        CountingRelay relay;
        if (!relay.start(uint16_t(base + 520))) {
            state.SkipWithError("no relay port");
            break;
        }
        Network network;
        if (!network.open(count)) {
            state.SkipWithError("the network game did not open");
            break;
        }
        std::vector<Exchange> seen(static_cast<size_t>(count));
        network.all([](int) { syncnetmachines(); });
        relay.count(true);
        network.all([&](int n) { seen[size_t(n)] = lockstep(n); });
        relay.count(false);
        for (const Exchange& e : seen)
            if (e.framed.size() != STEPS) {
                state.SkipWithError("the exchange stopped");
                return;
            }
        double own = 0;
        uint32_t most = 0;
        for (const Exchange& e : seen)
            for (size_t i = 0; i < STEPS; i++) {
                own += e.framed[i] - e.sent[i];
                most = std::max(most, e.framed[i] - e.sent[i]);
            }
        state.counters["ticks_send_to_frame"] = own / (double(count) * STEPS);
        state.counters["ticks_send_to_frame_most"] = most;
        double clientout = 0, clientin = 0;
        for (int n = 1; n < count; n++) {
            clientout += double(relay.sentby(network.port(n)));
            clientin += double(relay.takenby(network.port(n)));
        }
        state.counters["udp_bytes_a_step_client_out"] = clientout / (count - 1) / STEPS;
        state.counters["udp_bytes_a_step_client_in"] = clientin / (count - 1) / STEPS;
        state.counters["udp_bytes_a_step_server_out"] = double(relay.sentby(network.port(0))) / STEPS;
        state.counters["udp_bytes_a_step_server_in"] = double(relay.takenby(network.port(0))) / STEPS;
    }
}
BENCHMARK(BM_NetworkLockstep)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
