// IPX discovery of network games (see ipx.h).
#include "lib/net/ipx.h"

#include <atomic>
#include <cstring>

#include "lib/core/bytes.h"
#include "os/clock.h"
#include "lib/core/threads.h"

namespace {

// Answers queries for a hosted game from a thread of its own, and gives a searching machine the
// means to query and to read replies. openipxsocket builds the announcement, stores the socket and
// only then starts receivethread, which reads both without a lock. The thread sets running when it
// enters its loop and ended as its last act; opening and closing wait on these two flags.
// Searching uses none of that state and needs only matchfunc, which should be set before replies
// are parsed.
std::atomic<IpxMatchFunction> matchfunc{nullptr};

// The discovery of this machine's hosted game: one socket, one thread.
std::atomic<int> discoverysocket{-1};
std::atomic<int> running{0};
// 1 while no thread exists. It is cleared before the thread is created, so a thread that has not
// yet set running is still noticed.
std::atomic<int> ended{1};
// This count and the next are not reset when discovery is reopened.
std::atomic<uint32_t> answered{0};
std::atomic<uint32_t> announced{0};
ThreadHandle thread{};
uint8_t announcement[IPX_ANNOUNCESIZE];

void receivethread()
{
    const int socket = discoverysocket.load();
    uint32_t next = os::milliseconds() + IPX_FIRSTANNOUNCE;
    running = 1;
    while (running.load()) {
        // The signed difference survives the wrap of the 32-bit clock: with next at 10 and the
        // clock at 0xFFFFFFF6, left is 20. A deadline already past gives a wait of 0.
        const int32_t left = int32_t(next - os::milliseconds());
        const int ready = os::ipxwait(socket, left > 0 ? uint32_t(left) : 0);
        if (ready < 0) {
            running = 0;   // the socket was closed (or failed)
            break;
        }
        if (ready > 0) {
            uint8_t packet[IPX_RECEIVESIZE];
            os::IpxAddress from;
            // The sockets are safe from any thread: the discovery never
            // waits on the display's library lock.
            const int n = os::ipxreceive(socket, packet, sizeof packet, &from);
            if (isipxquery(packet, n)) {
                answered++;
                os::ipxsend(socket, from, announcement, sizeof announcement);
            }
        }
        // Tested after every wake, so a steady stream of queries cannot hold back the
        // announcement.
        if (running.load() && int32_t(os::milliseconds() - next) >= 0) {
            announced++;
            os::ipxsend(socket, os::ipxbroadcast(IPX_DISCOVERYSOCKET), announcement, sizeof announcement);
            // Counted from now and not from the old deadline, so a delay does not cause a burst of
            // announcements.
            next = os::milliseconds() + IPX_ANNOUNCEINTERVAL;
        }
    }
    ended = 1;
}

}

void writeipxquery(uint8_t* packet, uint16_t tag)
{
    // For IPX_GAMETAG the four bytes are 00 01 08 BE.
    writebe16(packet, IPX_QUERY);
    writebe16(packet + 2, tag);
}

void writeipxrecord(uint8_t* record, uint16_t tag, const char* name, const uint8_t* address, uint16_t status)
{
    // Clearing first supplies the padding of a short name and leaves a null name or address as
    // zeros.
    std::memset(record, 0, IPX_RECORDSIZE);
    writebe16(record, tag);
    if (name)
        std::memcpy(record + 2, name, strnlen(name, IPX_NAMESIZE));
    // The address starts at 2 + 48 = 50 and must be 12 bytes long to end where the status begins,
    // at 62.
    if (address)
        std::memcpy(record + 2 + IPX_NAMESIZE, address, sizeof(os::IpxAddress));
    writebe16(record + 62, status);
}

void writeipxannouncement(uint8_t* packet, const char* name, const uint8_t* address, uint16_t status)
{
    writebe16(packet, IPX_ANNOUNCE);
    writeipxrecord(packet + 2, IPX_GAMETAG, name, address, status);
}

int isipxquery(const void* packet, int length)
{
    // The exact length is checked first, so both 16-bit reads stay inside the packet.
    if (length != int(IPX_QUERYSIZE) || !packet)
        return 0;
    const uint32_t tag = readbe16(static_cast<const uint8_t*>(packet) + 2);
    return readbe16(packet) == IPX_QUERY && (tag == IPX_GAMETAG || tag == IPX_ANYTAG);
}

void setipxmatchfunc(IpxMatchFunction function)
{
    matchfunc = function;
}

int createipxsocket(os::IpxAddress* address)
{
    os::IpxAddress bound;
    const int socket = os::ipxopen(IPX_DISCOVERYSOCKET, &bound);
    if (socket < 0)
        return -1;
    // A socket that cannot broadcast is of no use here, so it is closed before failing and the
    // caller has nothing to release.
    if (os::ipxsetbroadcast(socket, true) != 0) {
        os::ipxclose(socket);
        return -1;
    }
    if (address)
        *address = bound;
    return socket;
}

int openipxsocket(void*, const uint8_t* address, const char* name)
{
    initthreads();
    // A second call keeps the first announcement; a new name or address takes effect only after
    // closeipxsocket.
    if (running.load())
        return 1;
    const int socket = createipxsocket(nullptr);
    if (socket < 0)
        return 0;
    writeipxannouncement(announcement, name, address, IPX_GAMEOPEN);
    discoverysocket = socket;
    ended = 0;
    if (!createthread(receivethread, 0, 1, &thread)) {
        ended = 1;
    } else {
        // Waits until the thread has entered its loop or has already ended, so the result tells
        // what really happened.
        while (!running.load() && !ended.load())
            sleepthread(1);
    }
    if (ended.load()) {
        os::ipxclose(socket);
        discoverysocket = -1;
        // The handle is empty when the thread could not be created, and then there is nothing to
        // remove.
        if (thread.handle)
            removethread(&thread);
    }
    return running.load();
}

int closeipxsocket()
{
    // Testing ended as well catches a thread that was created but has not yet set running.
    if (running.load() || !ended.load()) {
        running = 0;
        // Closing wakes the thread's wait at once; it ends without touching
        // the socket again.
        os::ipxclose(discoverysocket.load());
        while (!ended.load())
            sleepthread(1);
        removethread(&thread);
        discoverysocket = -1;
    }
    return 1;
}

int ipxdiscoveryrunning()
{
    return running.load();
}

uint32_t ipxqueriesanswered()
{
    return answered.load();
}

uint32_t ipxannouncementssent()
{
    return announced.load();
}

int broadcastipxquery(int socket)
{
    initthreads();
    uint8_t query[IPX_QUERYSIZE];
    writeipxquery(query, IPX_GAMETAG);
    return os::ipxsend(socket, os::ipxbroadcast(IPX_DISCOVERYSOCKET), query, sizeof query) == int(sizeof query);
}

int parseipxreply(void* handle, const os::IpxAddress* sender, const void* packet, int length)
{
    // The length is checked before anything is read or counted: a datagram
    // shorter than its type is no reply, and only whole records are read.
    if (!sender || !packet || length < 2 || os::ipxsocketnumber(*sender) != IPX_DISCOVERYSOCKET)
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(packet);
    if (readbe16(p) != IPX_ANNOUNCE)
        return 0;
    // A length of 140 gives (140 - 2) / 64 = 2 records, and the last 10 bytes are ignored. A
    // length of 2 gives none, yet still returns 1.
    const size_t records = (size_t(length) - 2) / IPX_RECORDSIZE;
    const IpxMatchFunction match = matchfunc.load();
    for (size_t i = 0; i < records; i++) {
        const uint8_t* record = p + 2 + i * IPX_RECORDSIZE;
        // Foreign records are passed over one by one, so a game record behind them is still found.
        if (readbe16(record) != IPX_GAMETAG || !match)
            continue;
        // A 48-character name fills its field with no terminator.
        char name[IPX_NAMESIZE + 1];
        std::memcpy(name, record + 2, IPX_NAMESIZE);
        name[IPX_NAMESIZE] = 0;
        // The name lives on this stack and the address points into the packet, so the match
        // function must copy what it wants to keep.
        match(handle, record + 2 + IPX_NAMESIZE, name);
    }
    return 1;
}
