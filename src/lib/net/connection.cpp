#include "lib/net/connection.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "lib/core/bytes.h"
#include "lib/io/crc.h"
#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "os/thread.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"

std::atomic<int32_t> packetlayer_timeout{PACKETLAYER_TIMEOUT};
std::atomic<int32_t> packetcapturelevel{0};

const PacketFormat datagramformat = {DATAGRAM_HEADERSIZE, 2, 2, true};

namespace {

// ---- the secondary timer ----

const char* const TIMERSITE = "win\\timer";
constexpr int WINTIMERLEVEL = 2;
constexpr int RETIREDTHREADS = 8;

// Made once and kept for the whole run: a stop never frees what a thread that
// is still finishing its pass could touch.
std::once_flag timeronce;
Mutex* timerlock;
Event timerwake;
std::atomic<bool> timerexitadded;

// Under timerlock.
std::atomic<int> timerrunning;
ThreadHandle timerthread;                  // the current thread; threadid 0 when none
ThreadHandle retired[RETIREDTHREADS];      // stopped from their own pass, not yet joined
std::atomic<WinTimerFunction> timerslots[MAXWINTIMERS];
std::atomic<WinTimerIdle> timeridle[MAXWINTIMERS];
// Odd while the slots change, moved on by each change: a tick that reads
// the slots without the lock trusts what it read only when this stood even
// and still throughout.
std::atomic<uint32_t> slotchanges;

std::atomic<uint32_t> passthread;          // id of the thread inside a pass, 0 outside
std::atomic<uint32_t> timerpasses;

void timerinit()
{
    std::call_once(timeronce, [] {
        initthreads();
        timerlock = allocmutex();
        timerwake = createevent();
    });
}

void jointhread(ThreadHandle& thread)
{
    if (!thread.handle)
        return;
    os::waitthread(static_cast<os::Thread*>(thread.handle), os::FOREVER);
    removethread(&thread);
    thread = ThreadHandle{};
}

// Under timerlock: the slots are about to change, or have changed.
void slotschanging()
{
    slotchanges.fetch_add(1);
}

// Whether the calling thread is the timer's current one; under timerlock.
bool currenttimer(uint32_t me)
{
    return timerrunning.load() && timerthread.handle && timerthread.threadid == me;
}

void wintimermain()
{
    const uint32_t me = os::currentthreadid();
    for (;;) {
        waitevent(timerwake);
        lockmutex(timerlock);
        if (!currenttimer(me)) {
            unlockmutex(timerlock);
            break;
        }
        passthread = me;
        for (int i = 0; i < MAXWINTIMERS; i++) {
            const WinTimerFunction f = timerslots[i].load();
            if (!f)
                break;
            f();
        }
        passthread = 0;
        timerpasses.fetch_add(1);
        // A stop from one of the callbacks ends the thread here, before it
        // could take a wake-up meant for its successor.
        const bool goon = currenttimer(me);
        unlockmutex(timerlock);
        if (!goon)
            break;
    }
}

// ---- the connection lists ----

const char* const CONNECTSITE = "cmn\\connect";

std::atomic<bool> listsready;
Queue activelist;    // open and opening connections, polled
Queue closinglist;   // shut down by their layer, not yet closed by their owner
int pollcount;       // main thread only: open connections whose layer polls

int closednothing(NetConnection*, NetConnection*)
{
    return 0;
}
int32_t timeoutnothing(NetConnection*)
{
    return 0;
}
int receivenothing(NetConnection*, const void*, int)
{
    return 0;
}

bool onlist(Queue* queue, const NetConnection* connection)
{
    lockmutex(queue->mutex);
    const void* at = queue->head;
    while (at && at != connection)
        at = static_cast<const QueueLink*>(at)->next;
    unlockmutex(queue->mutex);
    return at != nullptr;
}

NetConnection* firston(Queue* queue)
{
    lockmutex(queue->mutex);
    NetConnection* first = static_cast<NetConnection*>(queue->head);
    unlockmutex(queue->mutex);
    return first;
}

void connectionsexit()
{
    if (!listsready.load())
        return;
    restorepacketlayer();
    qfree(&activelist);
    qfree(&closinglist);
    listsready = false;
}

// ---- the capture ring ----

std::mutex capturelock;
CaptureEvent captures[CAPTURE_EVENTS];
uint32_t capturecount;

}

// ---- the secondary timer ----

void wininittimer()
{
    timerinit();
    settickhook(tickwintimer);
    if (!timerexitadded.exchange(true))
        addexitfunction(killwintimer);
    lockmutex(timerlock);
    if (timerrunning.load()) {
        unlockmutex(timerlock);
        return;
    }
    // A tick that came while no thread ran is not one of the new thread's.
    resetevent(timerwake);
    timerrunning = 1;
    if (!createthread(wintimermain, 0, WINTIMERLEVEL, &timerthread)) {
        timerrunning = 0;
        timerthread = ThreadHandle{};
        unlockmutex(timerlock);
        libfatal(TIMERSITE, __LINE__, "wininittimer - FAILED TO CREATE SECONDARY TIMER`S THREAD.\n");
        return;
    }
    unlockmutex(timerlock);
}

void killwintimer()
{
    timerinit();
    ThreadHandle stopping{};
    ThreadHandle joining[RETIREDTHREADS];
    int count = 0;
    lockmutex(timerlock);
    timerrunning = 0;
    stopping = timerthread;
    timerthread = ThreadHandle{};
    setevent(timerwake);
    if (passthread.load() == os::currentthreadid()) {
        // Asked from a callback: this pass ends the thread, which cannot wait
        // for itself, so it is joined by the next stop from outside.
        if (stopping.handle) {
            for (ThreadHandle& slot : retired)
                if (!slot.handle) {
                    slot = stopping;
                    break;
                }
        }
        stopping = ThreadHandle{};
    } else {
        for (ThreadHandle& slot : retired)
            if (slot.handle) {
                joining[count++] = slot;
                slot = ThreadHandle{};
            }
    }
    unlockmutex(timerlock);
    jointhread(stopping);
    for (int i = 0; i < count; i++)
        jointhread(joining[i]);
}

void addwintimerfunc(WinTimerFunction function, WinTimerIdle idle)
{
    if (!function)
        return;
    timerinit();
    lockmutex(timerlock);
    if (!timerrunning.load())
        wininittimer();
    for (int i = 0; i < MAXWINTIMERS; i++) {
        const WinTimerFunction f = timerslots[i].load();
        if (f == function)
            break;
        if (!f) {
            slotschanging();
            timeridle[i] = idle;
            timerslots[i] = function;
            slotschanging();
            break;
        }
    }
    unlockmutex(timerlock);
}

void removewintimerfunc(WinTimerFunction function)
{
    if (!wintimerrunning())
        return;
    lockmutex(timerlock);
    for (int i = 0; i < MAXWINTIMERS; i++) {
        if (timerslots[i].load() != function)
            continue;
        slotschanging();
        for (int j = i; j + 1 < MAXWINTIMERS; j++) {
            timerslots[j] = timerslots[j + 1].load();
            timeridle[j] = timeridle[j + 1].load();
        }
        timerslots[MAXWINTIMERS - 1] = nullptr;
        timeridle[MAXWINTIMERS - 1] = nullptr;
        slotschanging();
        break;
    }
    const bool empty = timerslots[0].load() == nullptr;
    unlockmutex(timerlock);
    if (empty)
        killwintimer();
}

void signalwintimer()
{
    if (timerrunning.load())
        setevent(timerwake);
}

bool wintimerwanted()
{
    const uint32_t before = slotchanges.load();
    if (before & 1)
        return true;
    for (int i = 0; i < MAXWINTIMERS; i++) {
        if (!timerslots[i].load())
            break;
        const WinTimerIdle idle = timeridle[i].load();
        if (!idle || !idle())
            return true;
    }
    return slotchanges.load() != before;
}

void tickwintimer()
{
    // A thread woken a hundred times a second to find nothing to do costs
    // two task switches each time: while nothing is linked, the link's
    // service has nothing to serve.
    if (timerrunning.load() && wintimerwanted())
        setevent(timerwake);
}

int wintimerrunning()
{
    return timerrunning.load() ? 1 : 0;
}

uint32_t wintimerpasses()
{
    return timerpasses.load();
}

// ---- the connection lists ----

int nullconnectionfunction(NetConnection*)
{
    return 0;
}

void initconnections()
{
    if (listsready.load())
        return;
    qinit(&activelist, nullptr, nullptr);
    qinit(&closinglist, nullptr, nullptr);
    static bool exitadded = false;
    if (!exitadded) {
        exitadded = true;
        addexitfunction(connectionsexit);
    }
    listsready = true;
}

int openconnection(NetConnection* connection, const ConnectionLayer* layer, const ConnectionTransport* transport,
                   int packetsize, int window)
{
    initconnections();
    if (!layer || !layer->open)
        return 0;
    if (!connection)
        return layer->open(nullptr, transport, packetsize, window);

    // Shut down by its layer and opened again without a close: close it first,
    // so that its state and its place on the closing list are let go of.
    if (connection->layer && onlist(&closinglist, connection))
        closeconnection(connection);

    if (!connection->timeout1)
        connection->timeout1 = 2;
    if (!connection->timeout2)
        connection->timeout2 = 4;
    if (!connection->timeout3)
        connection->timeout3 = 6;
    if (!connection->abortcheck)
        connection->abortcheck = nullconnectionfunction;
    if (!connection->closed.load())
        connection->closed = closednothing;
    if (!connection->timeout)
        connection->timeout = timeoutnothing;
    if (!connection->receive)
        connection->receive = receivenothing;
    connection->layer = layer;

    const bool counted = layer->poll != nullptr;
    if (counted && pollcount++ == 0)
        addwintimerfunc(pollconnections);
    const int result = layer->open(connection, transport, packetsize, window);
    if (!result && counted && --pollcount == 0)
        removewintimerfunc(pollconnections);
    return result;
}

int writeconnection(NetConnection* connection, const void* data, int length)
{
    if (!connection || !connection->countdown.load() || !connection->layer || !connection->layer->send)
        return 0;
    return connection->layer->send(connection, data, length);
}

int closeconnection(NetConnection* connection)
{
    if (!connection || !connection->state || !connection->layer || !connection->layer->close)
        return 0;
    const ConnectionLayer* layer = connection->layer;
    const int result = layer->close(connection);
    if (result && layer->poll && pollcount > 0 && --pollcount == 0)
        removewintimerfunc(pollconnections);
    return result;
}

void restorepacketlayer()
{
    if (!listsready.load())
        return;
    while (NetConnection* c = firston(&activelist)) {
        closeconnection(c);
        if (firston(&activelist) == c) {
            // A close that left it in place would have us loop for ever.
            qremove(&activelist, c);
            libfatal(CONNECTSITE, __LINE__, "restorepacketlayer -- CONNECTION %08x NOT REMOVED FROM LIST BY CLOSE.\n",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(c)));
        }
    }
    while (NetConnection* c = firston(&closinglist)) {
        closeconnection(c);
        if (onlist(&closinglist, c)) {
            qremove(&closinglist, c);
            libfatal(CONNECTSITE, __LINE__, "restorepacketlayer -- CONNECTION %08x NOT REMOVED FROM LIST BY CLOSE.\n",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(c)));
        }
    }
}

void pollconnections()
{
    if (!listsready.load())
        return;
    // The list's lock is held for the whole pass: a close waits for it, so a
    // connection's state is never released under a poll.
    lockmutex(activelist.mutex);
    NetConnection* c = static_cast<NetConnection*>(activelist.head);
    while (c) {
        NetConnection* next = c->link;
        if (c->layer && c->layer->poll)
            c->layer->poll(c);
        if (next && !onlist(&activelist, next))
            break;
        c = next;
    }
    unlockmutex(activelist.mutex);
}

// ---- what the layers share ----

void tracepacket(int level, const char* tag, uint32_t serial, const void* connection)
{
    if (packetcapturelevel.load() >= level)
        captureevent(tag, serial, connection);
}

void pushactiveconnection(NetConnection* connection)
{
    qpush(&activelist, connection);
}

void refreshcountdown(NetConnection* connection)
{
    const int32_t timeout = packetlayer_timeout.load();
    int32_t now = connection->countdown.load();
    while (now != 0 && !connection->countdown.compare_exchange_weak(now, timeout)) {
    }
}

int connectpeer(NetConnection* c, const ConnectionTransport* t, ReceiveNotify notify, int (*heard)(NetConnection*),
                uint32_t serial, const char* site)
{
    if (packetlayer_timeout.load() == 0)
        libfatal(site, __LINE__, "packetlayer_timeout - MUST BE NONZERO\n");
    // The owner hears of a link loss only once the link has been made.
    const ConnectionClosed kept = c->closed.exchange(closednothing);
    tracepacket(1, "OpenPktConn", serial, c);
    bool linked = false;
    if (!t->open(c, notify)) {
        tracepacket(3, "connect failed", serial, c);
    } else {
        c->countdown = CONNECTION_OPENING;
        pushactiveconnection(c);
        bool aborted = false;
        for (;;) {
            if (waitsystemtasks(1) < 0 || c->abortcheck(c))
                aborted = true;
            int32_t now = c->countdown.load();
            while (now != 0 && !c->countdown.compare_exchange_weak(now, CONNECTION_OPENING)) {
            }
            if (now == 0 || heard(c) || aborted)
                break;
        }
        if (aborted)
            tracepacket(2, "conn aborted", serial, c);
        if (c->countdown.load() == 0)
            tracepacket(2, "conn inactive", serial, c);
        if (aborted || c->countdown.load() == 0) {
            c->countdown = 0;
            t->close(c);
        } else {
            linked = true;
        }
    }
    // The outcome is settled and the owner's callback given back in one step
    // under the active list's lock, which a shut-down holds from taking the
    // connection off the list to telling the owner (and a poll pass holds
    // throughout). A shut-down that began before this step, even one whose
    // pass is still in the transport's service, ends before it and tells no
    // one; one after it belongs to the open link and tells the owner.
    bool connected = false;
    lockmutex(activelist.mutex);
    if (linked) {
        // From opening to open, unless a shut-down came first.
        int32_t now = c->countdown.load();
        while (now != 0 && !c->countdown.compare_exchange_weak(now, packetlayer_timeout.load())) {
        }
        connected = now != 0;
    }
    if (!connected) {
        qremove(&activelist, c);
        qremove(&closinglist, c);
        c->countdown = 0;
    }
    c->closed = kept;
    unlockmutex(activelist.mutex);
    tracepacket(1, connected ? "OpenPktConn Success" : "OpenPktConn Failed", serial, c);
    return connected ? 1 : 0;
}

int pollcountdown(NetConnection* c, const ConnectionTransport* t, uint32_t serial)
{
    tracepacket(5, "processconn", serial, c);
    int32_t now = c->countdown.load();
    do {
        if (now <= 0)
            return 0;
    } while (!c->countdown.compare_exchange_weak(now, now - 1));
    int32_t left = now - 1;
    if (left == 0) {
        tracepacket(3, "conntimeout", serial, c);
        left = c->timeout(c);
        if (left > 0) {
            int32_t zero = 0;
            c->countdown.compare_exchange_strong(zero, left);
        } else {
            left = 0;
        }
    }
    if (left == 0 || !t->service(c)) {
        tracepacket(2, "failedconn", serial, c);
        shutdownconnection(c, t, serial);
        return 0;
    }
    // The service may have delivered the peer's close message.
    return c->countdown.load() != 0;
}

void shutdownconnection(NetConnection* c, const ConnectionTransport* t, uint32_t serial)
{
    tracepacket(2, "shutdownconn", serial, c);
    // Under the active list's lock from removal to the closing list, so that a
    // close from another thread finds the connection on one list or the other.
    lockmutex(activelist.mutex);
    if (qremove(&activelist, c)) {
        c->countdown = 0;
        t->close(c);
        c->closed.load()(c, c);
        qpush(&closinglist, c);
        tracepacket(1, "disconnect", serial, c);
    } else {
        tracepacket(1, "dup shutdown", serial, c);
    }
    unlockmutex(activelist.mutex);
    tracepacket(2, "connclosed", serial, c);
}

void closelink(NetConnection* c, const ConnectionTransport* t, int (*sendclose)(NetConnection*))
{
    lockmutex(activelist.mutex);
    const bool onactive = qremove(&activelist, c);
    unlockmutex(activelist.mutex);
    const int32_t was = c->countdown.exchange(0);
    if (onactive) {
        if (was != 0) {
            for (int tries = 0; tries < 4 && t->service(c); tries++) {
                if (sendclose(c))
                    break;
                waitticks(1);
            }
            waitticks(3);
            t->close(c);
        }
        qpush(&closinglist, c);
    }
}

int connectionlisted(NetConnection* c)
{
    lockmutex(activelist.mutex);
    const bool listed = onlist(&activelist, c) || onlist(&closinglist, c);
    unlockmutex(activelist.mutex);
    if (!listed && c->countdown.load())
        std::fprintf(stderr, "closepacketconnection - DID NOT FIND ACTIVE PKTCONN IN CONN LIST.\n");
    return listed;
}

int takeclosedconnection(NetConnection* c)
{
    // Taking the active list's lock waits out a poll pass in progress.
    lockmutex(activelist.mutex);
    const int taken = qremove(&closinglist, c);
    unlockmutex(activelist.mutex);
    return taken;
}

void* takeconnectionstate(NetConnection* c, uint32_t size, const char* site, bool* here)
{
    void* memory = c->state;
    *here = memory == nullptr;
    if (*here) {
        // The block is reserved on the layer's behalf: its site, not the caller's.
        liberrorfile = site;
        liberrorline = __LINE__;
        memory = reservememadr("PKTBUF", int32_t(size), 0);
        if (!memory)
            return nullptr;
    }
    c->link = nullptr;
    c->countdown = 0;
    return memory;
}

void releaseconnectionstate(NetConnection* c, bool here)
{
    if (here) {
        freememadr(c->state);
        c->state = nullptr;
    }
}

uint32_t checkopen(NetConnection* c, const ConnectionTransport* t, int packetsize, uint32_t headersize,
                   const char* site)
{
    uint32_t largest = packetsize < int(PACKET_SMALLESTPAYLOAD) ? PACKET_SMALLESTPAYLOAD : uint32_t(packetsize);
    if (largest > PACKET_LARGESTPAYLOAD) {
        libfatal(site, __LINE__, "openpacketconnaction - MAXIMUM SUPPORTED PACKET SIZE IS %d.\n",
                 int(PACKET_LARGESTPAYLOAD));
        largest = PACKET_LARGESTPAYLOAD;
    } else if (t->largestpacket && largest + headersize > t->largestpacket) {
        libfatal(site, __LINE__, "openpacketconnection - PACKETSIZE IS GREATER THAN TRANSPORT LAYER`S MAXIMUM\n");
    }
    if (c) {
        if (c->countdown.load())
            libfatal(site, __LINE__, "openpacketconnection - CALLED WITH AN ACTIVE PKTCONN.\n");
        else if (!iscurrentthread(THREAD_MAIN))
            libfatal(site, __LINE__, "openpacketconnection - MAY ONLY BE CALLED FROM MAIN THREAD.\n");
        else if (issurfacelocked())
            libfatal(site, __LINE__, "openpacketconnection - MAY NOT BE CALLED WHILE DDRAW SURFACE IS LOCKED.\n");
    }
    // A transport that wants larger packets gets them, but never more than a
    // length byte can say.
    if (largest < t->smallestpayload)
        largest = std::min<uint32_t>(t->smallestpayload, PACKET_LARGESTPAYLOAD);
    return largest;
}

void receivepass(NetConnection* c, const ConnectionTransport* t, ReceiveBuffer* b, const PacketFormat& format,
                 uint32_t largest, void (*take)(NetConnection*, const PacketScan&, const uint8_t* packet))
{
    const bool stream = !t->datagram;
    if (!stream)
        b->count = 0;
    if (b->count < b->size) {
        const int want = int(b->size - b->count);
        const int got = t->read(c, b->data + b->count, want);
        // The transport's count is believed only as far as the buffer goes.
        if (got > 0)
            b->count += uint32_t(std::min(got, want));
    }
    uint32_t at = 0;
    while (at < b->count && c->countdown.load() != 0) {
        PacketScan scan = scanpacket(b->data + at, b->count - at, format, largest, stream);
        if (scan.consumed == 0) {
            if (stream && !(at == 0 && b->count == b->size))
                break;   // the rest of a packet is still to come
            // A datagram that is too short, or a full buffer that cannot hold
            // a packet: neither will ever make one.
            scan = PacketScan{b->count - at, 0, 0, false, false};
        }
        take(c, scan, b->data + at);
        at += scan.consumed;
        if (!stream)
            break;
    }
    if (!stream) {
        b->count = 0;
    } else if (at) {
        movemem(b->data + at, b->data, b->count - at);
        b->count -= at;
    }
}

// ---- framing ----

PacketScan scanpacket(const uint8_t* data, uint32_t n, const PacketFormat& format, uint32_t largest, bool stream)
{
    PacketScan scan{0, 0, 0, false, false};
    uint32_t skip = 0;
    if (stream) {
        while (skip < n && data[skip] != PACKET_MARK)
            skip++;
        if (skip == n) {
            scan.consumed = scan.skipped = n;
            return scan;
        }
    } else if (n > 0 && data[0] != PACKET_MARK) {
        scan.consumed = scan.skipped = n;
        return scan;
    }
    scan.skipped = skip;
    scan.consumed = skip;
    if (n - skip < format.headersize)
        return scan;
    const uint8_t* packet = data + skip;
    uint32_t length = packet[1];
    if (format.closelength && length == DATAGRAM_CLOSE) {
        scan.close = true;
        length = 0;
    } else if (length > largest || length > PACKET_LARGESTPAYLOAD) {
        // A length of 0xFE may be the mark of the next packet: keep it.
        scan.consumed = skip + (length == PACKET_MARK ? 1 : 2);
        return scan;
    }
    if (n - skip < format.headersize + length) {
        scan.close = false;
        return scan;
    }
    if (!packetsealed(packet, format.headersize + length, format)) {
        scan.close = false;
        scan.consumed = skip + format.badcrcskip;
        return scan;
    }
    scan.valid = true;
    scan.length = length;
    scan.consumed = skip + format.headersize + length;
    return scan;
}

void sealpacket(uint8_t* packet, uint32_t total, const PacketFormat& format)
{
    writebe16(packet + format.crcoffset, 0);
    writebe16(packet + format.crcoffset, crc16(packet, total));
}

int packetsealed(const uint8_t* packet, uint32_t total, const PacketFormat& format)
{
    uint8_t copy[8 + PACKET_LARGESTPAYLOAD];
    if (total > sizeof copy || total < format.crcoffset + 2)
        return 0;
    std::copy(packet, packet + total, copy);
    writebe16(copy + format.crcoffset, 0);
    return crc16(copy, total) == readbe16(packet + format.crcoffset);
}

uint32_t writedatagram(uint8_t* packet, uint8_t length, const void* payload)
{
    const bool close = length == DATAGRAM_CLOSE;
    if (!close && length > PACKET_LARGESTPAYLOAD)
        return 0;
    const uint32_t payloadbytes = close ? 0 : length;
    packet[0] = PACKET_MARK;
    packet[1] = length;
    if (payloadbytes)
        std::copy(static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + payloadbytes,
                  packet + DATAGRAM_HEADERSIZE);
    sealpacket(packet, DATAGRAM_HEADERSIZE + payloadbytes, datagramformat);
    return DATAGRAM_HEADERSIZE + payloadbytes;
}

int readdatagramheader(const uint8_t* packet, uint32_t n, DatagramHeader* header)
{
    if (!packet || n < DATAGRAM_HEADERSIZE)
        return 0;
    header->mark = packet[0];
    header->length = packet[1];
    header->crc = uint16_t(readbe16(packet + 2));
    return 1;
}

// ---- the capture ring ----

void captureevent(const char* tag, uint32_t channel, const void* connection)
{
    std::lock_guard<std::mutex> hold(capturelock);
    captures[capturecount % CAPTURE_EVENTS] = CaptureEvent{tag, channel, connection, systemticks.load()};
    capturecount++;
}

int readcapture(uint32_t n, CaptureEvent* event)
{
    std::lock_guard<std::mutex> hold(capturelock);
    if (n >= capturecount || n >= CAPTURE_EVENTS)
        return 0;
    *event = captures[(capturecount - 1 - n) % CAPTURE_EVENTS];
    return 1;
}
