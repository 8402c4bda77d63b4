/*
 * Carries bytes between two connections through static callbacks that get only a connection
 * pointer, so each call first looks up its link and side in a process-wide registry. A write by
 * one side passes the other side's fault settings and joins that side's inbound queue, where
 * waiting, service and read find it. The registry lock is released before a link's own lock is
 * taken, so the two are not nested. attach must come first: until then the callbacks find no link
 * and return 0.
 */
#include "lib/net/loopback.h"

#include <algorithm>
#include <map>

namespace loopback {

namespace {

std::mutex registrylock;
std::map<NetConnection*, std::pair<Link*, int>> registry;

// Draws a number only when percent is above 0, so a fault that is switched off does not shift the
// draws of the others. At 25, remainders 0 to 24 count as a hit; at 100 all do.
bool chance(std::mt19937& random, int percent)
{
    return percent > 0 && int(random() % 100) < percent;
}

}

// The table is declared before the datagram member and so is initialised first; it must use the
// parameter, not the member.
Link::Link(bool isdatagram, uint16_t largestpacket, uint8_t smallestpayload)
    : table{topen, tclose, tservice, tfreespace, twaiting, tread, twrite, largestpacket, smallestpayload,
            uint8_t(isdatagram ? 1 : 0)},
      datagram(isdatagram)
{
}

Link::~Link()
{
    std::lock_guard<std::mutex> hold(registrylock);
    // Matches on the link, not the connection, so a connection since attached to another link
    // keeps its newer entry.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.first == this ? registry.erase(it) : std::next(it);
}

void Link::attach(NetConnection* a, NetConnection* b)
{
    std::lock_guard<std::mutex> hold(registrylock);
    sides[0].connection = a;
    sides[1].connection = b;
    registry[a] = {this, 0};
    registry[b] = {this, 1};
}

// Leaves side unset when it returns null. The pointer is used after the registry lock is dropped,
// so the link must outlive any callback in progress.
Link* Link::find(NetConnection* c, int* side)
{
    std::lock_guard<std::mutex> hold(registrylock);
    auto it = registry.find(c);
    if (it == registry.end())
        return nullptr;
    *side = it->second.second;
    return it->second.first;
}

void Link::setfaults(int towards, const Faults& faults)
{
    std::lock_guard<std::mutex> hold(lock);
    sides[towards].faults = faults;
    // Reseeding restarts the sequence: the same seed and the same writes give the same faults
    // again.
    sides[towards].random.seed(faults.seed);
}

void Link::setcut(int towards, bool cut)
{
    std::lock_guard<std::mutex> hold(lock);
    sides[towards].cut = cut;
}

void Link::flush(int towards)
{
    std::lock_guard<std::mutex> hold(lock);
    sides[towards].inbound.clear();
    // Must be reset with the queue, since it counts into the front packet; a leftover value would
    // skip bytes of the next one.
    sides[towards].frontused = 0;
}

void Link::inject(int towards, const Bytes& bytes)
{
    if (bytes.empty())
        return;   // an empty datagram would report nothing waiting and block the queue
    // Goes straight into the queue, past the cut, the faults and the tap.
    std::lock_guard<std::mutex> hold(lock);
    sides[towards].inbound.push_back(bytes);
}

void Link::setroom(int side, int bytes)
{
    // Only tfreespace reports this figure; twrite does not enforce it.
    std::lock_guard<std::mutex> hold(lock);
    sides[side].room = bytes;
}

void Link::setreadlimit(int bytes)
{
    std::lock_guard<std::mutex> hold(lock);
    readlimit = bytes;
}

void Link::setrefuseopen(int side, bool refuse)
{
    std::lock_guard<std::mutex> hold(lock);
    sides[side].refuseopen = refuse;
}

void Link::setlinkdown(int side, bool down)
{
    std::lock_guard<std::mutex> hold(lock);
    sides[side].linkdown = down;
}

void Link::setservicehook(int side, std::function<void()> hook)
{
    std::lock_guard<std::mutex> hold(lock);
    sides[side].servicehook = std::move(hook);
}

std::vector<Bytes> Link::written(int side)
{
    std::lock_guard<std::mutex> hold(lock);
    return sides[side].tap;
}

void Link::cleartap()
{
    std::lock_guard<std::mutex> hold(lock);
    sides[0].tap.clear();
    sides[1].tap.clear();
}

int Link::opens(int side)
{
    std::lock_guard<std::mutex> hold(lock);
    return sides[side].opens;
}

int Link::closes(int side)
{
    std::lock_guard<std::mutex> hold(lock);
    return sides[side].closes;
}

// Counts packets, not bytes, and a partly read front packet still counts as one.
size_t Link::inflight(int towards)
{
    std::lock_guard<std::mutex> hold(lock);
    return sides[towards].inbound.size();
}

// The caller must hold the link's lock, which is not recursive.
int Link::waitinglocked(int side)
{
    const Side& s = sides[side];
    if (s.inbound.empty())
        return 0;
    if (datagram)
        return int(s.inbound.front().size());
    // With packets of 5 and 3 bytes and 2 already read from the first, the result is 8 - 2 = 6.
    size_t total = 0;
    for (const Bytes& b : s.inbound)
        total += b.size();
    return int(total - s.frontused);
}

int Link::topen(NetConnection* c, ReceiveNotify notify)
{
    int side;
    Link* link = find(c, &side);
    if (!link)
        return 0;
    std::lock_guard<std::mutex> hold(link->lock);
    Side& s = link->sides[side];
    // Counted before the refusal, so opens() includes refused attempts.
    s.opens++;
    if (s.refuseopen)
        return 0;
    // Like a COM port purge: nothing from before the open.
    s.inbound.clear();
    s.frontused = 0;
    s.notify = notify;
    s.open = true;
    return 1;
}

int Link::tclose(NetConnection* c)
{
    int side;
    Link* link = find(c, &side);
    if (!link)
        return 0;
    std::lock_guard<std::mutex> hold(link->lock);
    // The queue stays as it is, and later writes still join it until the next successful open
    // clears it.
    link->sides[side].open = false;
    link->sides[side].closes++;
    return 1;
}

int Link::tservice(NetConnection* c)
{
    int side;
    Link* link = find(c, &side);
    if (!link)
        return 0;
    // The hook and the notify both run without the lock, because either may call back into the
    // link, for example to read, and would deadlock.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> hold(link->lock);
        hook = link->sides[side].servicehook;
    }
    if (hook)
        hook();
    ReceiveNotify notify;
    {
        // Looked at after the hook, so a change the hook made to the link counts in this same
        // pass.
        std::lock_guard<std::mutex> hold(link->lock);
        Side& s = link->sides[side];
        if (!s.open || s.linkdown)
            return 0;
        notify = link->waitinglocked(side) > 0 ? s.notify : nullptr;
    }
    if (notify)
        notify(c);
    return 1;
}

int Link::tfreespace(NetConnection* c)
{
    int side;
    Link* link = find(c, &side);
    if (!link)
        return 0;
    std::lock_guard<std::mutex> hold(link->lock);
    return link->sides[side].room;
}

int Link::twaiting(NetConnection* c)
{
    int side;
    Link* link = find(c, &side);
    if (!link)
        return 0;
    std::lock_guard<std::mutex> hold(link->lock);
    return link->waitinglocked(side);
}

int Link::tread(NetConnection* c, void* buffer, int count)
{
    int side;
    Link* link = find(c, &side);
    if (!link || count <= 0)
        return 0;
    std::lock_guard<std::mutex> hold(link->lock);
    Side& s = link->sides[side];
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (link->datagram) {
        if (s.inbound.empty())
            return 0;
        // The whole packet leaves the queue even when the buffer is smaller: reading 4 bytes of a
        // 10-byte packet loses the other 6.
        const Bytes packet = std::move(s.inbound.front());
        s.inbound.pop_front();
        const int n = std::min(count, int(packet.size()));
        std::copy(packet.begin(), packet.begin() + n, out);
        return n;
    }
    if (link->readlimit > 0)
        count = std::min(count, link->readlimit);
    int taken = 0;
    // One read may span packets: asking for 6 bytes of a 5 and a 3 takes 5, pops that packet, then
    // takes 1 and leaves frontused at 1.
    while (taken < count && !s.inbound.empty()) {
        const Bytes& front = s.inbound.front();
        const size_t n = std::min(size_t(count - taken), front.size() - s.frontused);
        std::copy(front.begin() + std::ptrdiff_t(s.frontused), front.begin() + std::ptrdiff_t(s.frontused + n),
                  out + taken);
        taken += int(n);
        s.frontused += n;
        if (s.frontused == front.size()) {
            s.inbound.pop_front();
            s.frontused = 0;
        }
    }
    return taken;
}

int Link::twrite(NetConnection* c, const void* data, int count)
{
    int side;
    Link* link = find(c, &side);
    if (!link || count <= 0)
        return 0;
    std::lock_guard<std::mutex> hold(link->lock);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Bytes packet(bytes, bytes + count);
    link->sides[side].tap.push_back(packet);
    Side& to = link->sides[1 - side];
    // A cut or dropped write still returns the full count, so the writer cannot tell. The cut
    // comes before any draw and leaves the random sequence where it was.
    if (to.cut)
        return count;
    const Faults& f = to.faults;
    if (chance(to.random, f.drop))
        return count;
    if (chance(to.random, f.corrupt)) {
        const size_t at = to.random() % packet.size();
        // The mask is 1 to 255, not 0, so the byte really changes. The tap already holds the
        // unchanged copy.
        packet[at] ^= uint8_t(1 + to.random() % 255);
    }
    // The second copy goes to the back even if the first overtook: with A queued, a reordered and
    // duplicated B gives B, A, B.
    const bool twice = chance(to.random, f.duplicate);
    // Overtaking a packet a stream read has begun would cut it in two.
    if (chance(to.random, f.reorder) && to.inbound.size() > (link->datagram || to.frontused == 0 ? 0u : 1u))
        to.inbound.insert(to.inbound.end() - 1, packet);
    else
        to.inbound.push_back(packet);
    if (twice)
        to.inbound.push_back(packet);
    return count;
}

}
