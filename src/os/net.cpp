// IPX datagrams over UDP on loopback (see net.h).
#include "os/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/waitlimit.h"

namespace os {

namespace {

// Addresses and socket numbers are kept in network order, as the wire has them.
uint32_t readbe16(const uint8_t* p)
{
    // Copied bytewise, since the fields lie at any offset in a packet or address and may not be
    // aligned for a direct load.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return ntohs(v);
}

uint32_t readbe32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

void writebe16(uint8_t* p, uint32_t value)
{
    // Only the low 16 bits are kept; 0x1234 is stored as the bytes 0x12, 0x34.
    const uint16_t v = htons(uint16_t(value));
    std::memcpy(p, &v, 2);
}

void writebe32(uint8_t* p, uint32_t value)
{
    const uint32_t v = htonl(value);
    std::memcpy(p, &v, 4);
}

constexpr uint8_t MARK0 = 'I';
constexpr uint8_t MARK1 = 'X';
// A direct datagram is the two marks, the sender's socket number in bytes 2 and 3, then the
// payload.
constexpr size_t HEADER = 4;
// Numbers equal modulo 64, such as 5 and 69, compete for the same ports.
constexpr uint32_t RANGES = 64;   // socket numbers share RANGES port ranges

// Owned jointly by the table and by the calls now using it. The descriptors close in the
// destructor, so no number is given back to the system, and perhaps reused, while another thread
// still polls it.
struct Socket {
    int fd = -1;
    // A pipe, read end first, that lets ipxclose end a wait on another thread.
    int wake[2] = {-1, -1};
    std::atomic<bool> closed{false};
    std::atomic<bool> broadcast{false};
    uint16_t number = 0;
    uint16_t port = 0;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
        for (int w : wake)
            if (w >= 0)
                ::close(w);
    }
};

// Guards the table alone and is not held during socket calls, so a long wait does not block other
// handles. A handle is an index into the table, and a null entry is free for reuse.
std::mutex tablelock;
std::vector<std::shared_ptr<Socket>> table;
std::atomic<uint16_t> portbase{0};
std::atomic<uint16_t> nextdynamic{0x4000};

uint16_t base()
{
    // 0 means not decided yet; the first use then settles it from the environment or the default.
    uint16_t b = portbase.load();
    if (!b) {
        b = 36000;
        if (const char* e = std::getenv("VAROVM_IPXPORT")) {
            const long v = std::strtol(e, nullptr, 10);
            // The upper bound leaves room for all ranges, so that the highest port, base + RANGES
            // * IPXINSTANCES - 1, still fits in 16 bits. A value outside the bounds leaves the
            // default.
            if (v > 1024 && v < 65535 - int(RANGES * IPXINSTANCES))
                b = uint16_t(v);
        }
        portbase = b;
    }
    return b;
}

uint16_t rangeport(uint16_t socket, int instance)
{
    // With base 36000, socket 70 falls in range 6, and its ports start at 36000 + 6 *
    // IPXINSTANCES.
    return uint16_t(base() + (socket % RANGES) * IPXINSTANCES + instance);
}

// The returned reference keeps the socket's descriptors open for the caller even if the handle is
// closed meanwhile. Null for a bad or freed handle.
std::shared_ptr<Socket> find(int handle)
{
    std::lock_guard<std::mutex> hold(tablelock);
    if (handle < 0 || size_t(handle) >= table.size())
        return nullptr;
    return table[size_t(handle)];
}

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// Binds to the loopback address alone; port 0 lets the system choose a free one.
bool bindport(int fd, uint16_t port)
{
    sockaddr_in a = loopback(port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// Through the relay: the mark, the sender's socket number, the destination's
// address and port; from the relay: the mark, the sender's socket number,
// address and port.
constexpr uint8_t IPXMARKTORELAY = 'T';
constexpr uint8_t IPXMARKRELAYED = 'R';
// Marks in bytes 0 and 1, socket number in 2 and 3, address in 4 to 7, port in 8 and 9, payload
// from 10.
constexpr size_t IPXRELAYHEADER = 10;

// -1 until the environment was read.
std::atomic<int> ipxrelayport{-1};

uint16_t ipxrelayin()
{
    int port = ipxrelayport.load();
    if (port < 0) {
        port = 0;
        if (const char* e = std::getenv("VAROVM_IPXRELAY")) {
            char* end = nullptr;
            const long v = std::strtol(e, &end, 10);
            // The whole text must be a port number; anything else counts as no relay, which is 0.
            if (end != e && !*end && v > 0 && v < 65536)
                port = int(v);
        }
        int unread = -1;
        // Stores the result only if the value is still unread. If setipxrelay came in between, its
        // port stands and is the one returned.
        if (!ipxrelayport.compare_exchange_strong(unread, port))
            port = unread;
    }
    return uint16_t(port);
}

// Sends one datagram, either straight to the destination or, when a relay is set, to the relay's
// port with the real destination in the header. The caller must have checked the length against
// IPXLARGESTDATAGRAM, as the packet buffer has room for no more.
int sendone(Socket& s, uint32_t ip, uint16_t port, const void* data, size_t length)
{
    uint8_t packet[IPXRELAYHEADER + IPXLARGESTDATAGRAM];
    const uint16_t relay = ipxrelayin();
    const size_t header = relay ? IPXRELAYHEADER : HEADER;
    packet[0] = MARK0;
    packet[1] = relay ? IPXMARKTORELAY : MARK1;
    writebe16(packet + 2, s.number);
    if (relay) {
        writebe32(packet + 4, ip);
        writebe16(packet + 8, port);
    }
    if (length)
        std::memcpy(packet + header, data, length);
    sockaddr_in a = loopback(relay ? relay : port);
    if (!relay)
        a.sin_addr.s_addr = htonl(ip);
    const ssize_t n = ::sendto(s.fd, packet, header + length, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return n == ssize_t(header + length) ? 0 : -1;
}

}

uint16_t ipxsocketnumber(const IpxAddress& address)
{
    return uint16_t(readbe16(address.socket));
}

void setipxsocketnumber(IpxAddress* address, uint16_t socket)
{
    writebe16(address->socket, socket);
}

IpxAddress ipxbroadcast(uint16_t socket)
{
    IpxAddress a{};
    std::memset(a.node, 0xFF, sizeof a.node);
    setipxsocketnumber(&a, socket);
    return a;
}

bool ipxisbroadcast(const IpxAddress& address)
{
    for (uint8_t b : address.node)
        if (b != 0xFF)
            return false;
    return true;
}

void setipxportbase(uint16_t port)
{
    // Ranges are worked out anew on each use, so this should come before sockets are opened: those
    // already bound keep their old ports. 0 makes the next use read the environment again.
    portbase = port;
}

uint16_t ipxportbase()
{
    return base();
}

// Binds a socket, records its address and puts it in the table. A failure on the way returns -1,
// and the Socket's destructor closes whatever was opened.
int ipxopen(uint16_t socket, IpxAddress* bound)
{
    auto s = std::make_shared<Socket>();
    s->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0 || ::pipe2(s->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    if (socket) {
        int i = 0;
        // Each program that opens the same number takes the next free port of its range; when all
        // are taken, the open fails.
        while (i < IPXINSTANCES && !bindport(s->fd, rangeport(socket, i)))
            i++;
        if (i == IPXINSTANCES)
            return -1;
        s->number = socket;
    } else {
        if (!bindport(s->fd, 0))
            return -1;
        // Dynamic numbers only name the socket; datagrams find it by its node.
        uint16_t n = nextdynamic.fetch_add(1);
        // Dynamic numbers run from 0x4000 to 0x7FFF. When the counter hands out 0x8000, this call
        // takes 0x4000 and the next gets 0x4001.
        if (n < 0x4000 || n > 0x7FFF) {
            nextdynamic = 0x4001;
            n = 0x4000;
        }
        s->number = n;
    }
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // Asks for the port actually bound, which is not known beforehand when the system chose it.
    if (::getsockname(s->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || len != sizeof a)
        return -1;
    s->port = ntohs(a.sin_port);
    if (bound) {
        *bound = IpxAddress{};
        writebe32(bound->node, ntohl(a.sin_addr.s_addr));
        writebe16(bound->node + 4, s->port);
        setipxsocketnumber(bound, s->number);
    }
    std::lock_guard<std::mutex> hold(tablelock);
    for (size_t i = 0; i < table.size(); i++)
        if (!table[i]) {
            table[i] = s;
            return int(i);
        }
    table.push_back(s);
    return int(table.size() - 1);
}

void ipxclose(int handle)
{
    std::shared_ptr<Socket> s;
    {
        std::lock_guard<std::mutex> hold(tablelock);
        if (handle < 0 || size_t(handle) >= table.size() || !table[size_t(handle)])
            return;
        // Empties the entry under the lock, so later calls no longer find the handle, which a new
        // open may then reuse.
        s.swap(table[size_t(handle)]);
    }
    // Set before the wake-up byte, so that a thread the byte wakes already sees the socket as
    // closed.
    s->closed = true;
    const uint8_t one = 1;
    // The byte is never read out, so the pipe stays readable and wakes every thread waiting on
    // this socket.
    [[maybe_unused]] ssize_t n = ::write(s->wake[1], &one, 1);
    // The descriptors close with the last reference: a wait in progress on
    // another thread keeps them until it has seen the wake-up.
}

int ipxsetbroadcast(int handle, bool on)
{
    auto s = find(handle);
    if (!s)
        return -1;
    s->broadcast = on;
    return 0;
}

int ipxsend(int handle, const IpxAddress& to, const void* data, size_t length)
{
    auto s = find(handle);
    if (!s || s->closed || length > IPXLARGESTDATAGRAM || (length && !data))
        return -1;
    // A broadcast becomes one datagram to each port of the number's range, except the sender's
    // own. One failed send makes the result -1, but the remaining ports are still tried.
    if (ipxisbroadcast(to)) {
        if (!s->broadcast)
            return -1;
        int result = int(length);
        for (int i = 0; i < IPXINSTANCES; i++) {
            const uint16_t port = rangeport(ipxsocketnumber(to), i);
            if (port != s->port && sendone(*s, INADDR_LOOPBACK, port, data, length) != 0)
                result = -1;
        }
        return result;
    }
    const uint32_t ip = readbe32(to.node);
    // Only addresses in 127.x.x.x are accepted as destinations.
    if ((ip >> 24) != 127)
        return -1;
    return sendone(*s, ip, uint16_t(readbe16(to.node + 4)), data, length) == 0 ? int(length) : -1;
}

// Returns 1 when a datagram can be read, 0 when the time is up, and -1 for a closed handle or an
// error.
int ipxwait(int handle, uint32_t milliseconds)
{
    auto s = find(handle);
    if (!s || s->closed)
        return -1;
    pollfd fds[2] = {{s->fd, POLLIN, 0}, {s->wake[0], POLLIN, 0}};
    timespec limit;
    const timespec* wait = waitlimit(milliseconds, limit);
    int n;
    do
        n = ::ppoll(fds, 2, wait, nullptr);
    while (n < 0 && errno == EINTR);
    // The close is checked before the time-out and the data, so a closed socket gives -1 even if a
    // datagram is waiting.
    if (n < 0 || s->closed || (fds[1].revents & POLLIN))
        return -1;
    if (n == 0)
        return 0;
    return (fds[0].revents & POLLIN) ? 1 : -1;
}

int ipxreceive(int handle, void* buffer, size_t size, IpxAddress* from)
{
    auto s = find(handle);
    if (!s || s->closed)
        return -1;
    // One byte longer than the largest valid packet: recvfrom cuts a longer datagram to the
    // buffer, and the extra byte lets the length check below notice it.
    uint8_t packet[IPXRELAYHEADER + IPXLARGESTDATAGRAM + 1];
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const ssize_t n =
        ::recvfrom(s->fd, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &len);
    // Does not block: an empty queue gives -1, as does a datagram that fails a check, which is
    // then already taken off the queue.
    if (n < ssize_t(HEADER) || len != sizeof a || a.sin_family != AF_INET || packet[0] != MARK0)
        return -1;
    uint32_t senderip = ntohl(a.sin_addr.s_addr);
    uint32_t senderport = ntohs(a.sin_port);
    size_t header = HEADER;
    if (packet[1] == IPXMARKRELAYED) {
        // Only the relay speaks for another sender.
        const uint16_t relay = ipxrelayin();
        if (!relay || senderport != relay || senderip != INADDR_LOOPBACK || n < ssize_t(IPXRELAYHEADER))
            return -1;
        senderip = readbe32(packet + 4);
        senderport = readbe16(packet + 8);
        header = IPXRELAYHEADER;
    } else if (packet[1] != MARK1) {
        return -1;
    }
    if (size_t(n) > header + IPXLARGESTDATAGRAM)
        return -1;
    if (from) {
        *from = IpxAddress{};
        writebe32(from->node, senderip);
        writebe16(from->node + 4, senderport);
        // Copied as it is, since both the packet and the address hold the number in network order.
        std::memcpy(from->socket, packet + 2, 2);
    }
    const size_t payload = size_t(n) - header;
    // A payload longer than the caller's buffer is cut to fit and the rest is dropped; the result
    // is the number of bytes copied.
    const size_t taken = payload < size ? payload : size;
    if (taken)
        std::memcpy(buffer, packet + header, taken);
    return int(taken);
}

void setipxrelay(uint16_t port)
{
    // 0 turns the relay off for good, as only a negative value makes ipxrelayin read the
    // environment.
    ipxrelayport = port;
}

uint16_t ipxrelay()
{
    return ipxrelayin();
}

// ---- the relay's side ----

struct IpxRelaySocket {
    int fd = -1;
};

IpxRelaySocket* openipxrelaysocket(uint16_t port, std::string* error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !bindport(fd, port)) {
        // The message is built before the close below, which could change errno.
        if (error)
            *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    return new IpxRelaySocket{fd};
}

void closeipxrelaysocket(IpxRelaySocket* relay)
{
    if (!relay)
        return;
    ::close(relay->fd);
    delete relay;
}

// Returns 1 when a datagram is waiting; a time-out and a failure both give 0.
int ipxrelaywait(IpxRelaySocket* relay, uint32_t milliseconds)
{
    pollfd fd = {relay->fd, POLLIN, 0};
    timespec limit;
    const timespec* wait = waitlimit(milliseconds, limit);
    int n;
    do
        n = ::ppoll(&fd, 1, wait, nullptr);
    while (n < 0 && errno == EINTR);
    return n > 0 && (fd.revents & POLLIN) ? 1 : 0;
}

int ipxrelayreceive(IpxRelaySocket* relay, void* buffer, size_t size, IpxRelayEnds* ends)
{
    uint8_t packet[IPXRELAYHEADER + IPXLARGESTDATAGRAM + 1];
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const ssize_t n =
        ::recvfrom(relay->fd, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < ssize_t(IPXRELAYHEADER) || len != sizeof a || a.sin_family != AF_INET || packet[0] != MARK0 ||
        packet[1] != IPXMARKTORELAY || size_t(n) > IPXRELAYHEADER + IPXLARGESTDATAGRAM)
        return -1;
    // The sender's address and port come from UDP itself, since the header carries only its socket
    // number. The ends are filled in only for an accepted datagram.
    ends->fromip = ntohl(a.sin_addr.s_addr);
    ends->fromport = ntohs(a.sin_port);
    ends->fromsocket = uint16_t(readbe16(packet + 2));
    ends->toip = readbe32(packet + 4);
    ends->toport = uint16_t(readbe16(packet + 8));
    const size_t payload = size_t(n) - IPXRELAYHEADER;
    const size_t taken = payload < size ? payload : size;
    if (taken)
        std::memcpy(buffer, packet + IPXRELAYHEADER, taken);
    return int(taken);
}

// Writes the original sender into the header, so that ipxreceive reports it as the source. It must
// go out from the relay's own socket, because receivers check the port it comes from.
int ipxrelaysend(IpxRelaySocket* relay, const IpxRelayEnds& ends, const void* data, size_t length)
{
    if (length > IPXLARGESTDATAGRAM || (length && !data) || (ends.toip >> 24) != 127)
        return -1;
    uint8_t packet[IPXRELAYHEADER + IPXLARGESTDATAGRAM];
    packet[0] = MARK0;
    packet[1] = IPXMARKRELAYED;
    writebe16(packet + 2, ends.fromsocket);
    writebe32(packet + 4, ends.fromip);
    writebe16(packet + 8, ends.fromport);
    if (length)
        std::memcpy(packet + IPXRELAYHEADER, data, length);
    sockaddr_in a = loopback(ends.toport);
    a.sin_addr.s_addr = htonl(ends.toip);
    const ssize_t n =
        ::sendto(relay->fd, packet, IPXRELAYHEADER + length, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return n == ssize_t(IPXRELAYHEADER + length) ? 0 : -1;
}

}
