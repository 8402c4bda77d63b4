// COM ports: rings, the COM I/O thread and line settings (see comport.h).
#include "lib/net/comport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "os/clock.h"
#include "os/serial.h"
#include "os/thread.h"

namespace {

struct Ring {
    uint8_t bytes[COMRINGSIZE];
    int head = 0;    // the oldest byte
    int count = 0;
    int room() const { return COMRINGSIZE - count; }
    void clear() { head = count = 0; }
    // Up to n bytes in at most two pieces across the wrap.
    int put(const uint8_t* data, int n)
    {
        n = std::min(n, room());
        const int at = (head + count) % COMRINGSIZE;
        const int first = std::min(n, COMRINGSIZE - at);
        std::copy_n(data, first, bytes + at);
        std::copy_n(data + first, n - first, bytes);
        count += n;
        return n;
    }
    int peek(uint8_t* data, int n) const
    {
        n = std::min(n, count);
        const int first = std::min(n, COMRINGSIZE - head);
        std::copy_n(bytes + head, first, data);
        std::copy_n(bytes, n - first, data + first);
        return n;
    }
    void drop(int n)
    {
        n = std::min(n, count);
        head = (head + n) % COMRINGSIZE;
        count -= n;
    }
};

// Both purges posted before the thread came round.
constexpr int32_t COMCMD_PURGEBOTH = 5;

struct Port {
    os::SerialPort* device = nullptr;   // non-null: the slot is in use
    int32_t command = COMCMD_NONE;
    bool readfailed = false;
    bool writefailed = false;
    // The device hung up or failed for good (the far end of the line went
    // away): it carries nothing more until the port is opened anew.
    bool hungup = false;
    Ring rx, tx;
};

// One lock for every slot; the condition tells waiters that a ring moved or
// a slot was released.
std::mutex lock;
std::condition_variable moved;
Port ports[COMPORTS];
int openports = 0;
bool exitregistered = false;
os::Thread* thread = nullptr;
os::SerialWaker* waker = nullptr;
bool threadstop = false;
std::atomic<int> running{0};
std::atomic<uint32_t> started{0};
std::atomic<uint32_t> passes{0};

uint32_t baudtable[COMBAUDS] = {300,   600,   1200,  1800,  2000,  2400,  3600,   4800,   7200,
                                9600,  14400, 19200, 28800, 57600, 115200, 230400, 0};

bool valid(int port)
{
    return port >= 0 && port < COMPORTS;
}

void wake()
{
    if (waker)
        os::serialwakeup(waker);
}

// Carries out a posted command (the lock held).
void carryout(Port& p)
{
    // Every command but the close restarts the directions that stopped on an
    // error, as the kick it may stand for.
    p.readfailed = p.writefailed = false;
    // A purge empties the rings when it is posted; here only the device's own
    // queues go. What was written to the ring since is newer than the purge
    // (a command sent right after it) and must go out.
    switch (p.command) {
    case COMCMD_PURGERX:
        os::serialpurge(p.device, true, false);
        break;
    case COMCMD_PURGETX:
        os::serialpurge(p.device, false, true);
        break;
    case COMCMD_PURGEBOTH:
        os::serialpurge(p.device, true, true);
        break;
    case COMCMD_CLOSE:
        os::serialpurge(p.device, true, true);
        os::serialclose(p.device);
        p.device = nullptr;
        p.rx.clear();
        p.tx.clear();
        break;
    default:
        break;
    }
    p.command = COMCMD_NONE;
}

// Moves what can move without blocking (the lock held; the device calls do
// not block).
bool startio(Port& p)
{
    bool busy = false;
    if (p.hungup)
        return false;
    uint8_t chunk[COMRINGSIZE];
    while (!p.readfailed && p.rx.room() > 0) {
        const int n = os::serialread(p.device, chunk, size_t(p.rx.room()));
        if (n < 0)
            p.readfailed = true;
        if (n <= 0)
            break;
        p.rx.put(chunk, n);
        busy = true;
    }
    while (!p.writefailed && p.tx.count > 0) {
        const int n = p.tx.peek(chunk, p.tx.count);
        const int sent = os::serialwrite(p.device, chunk, size_t(n));
        if (sent < 0)
            p.writefailed = true;
        if (sent <= 0)
            break;
        p.tx.drop(sent);
        busy = true;
    }
    return busy;
}

void comiothread(void*)
{
    std::unique_lock<std::mutex> hold(lock);
    while (!threadstop) {
        passes++;
        bool busy = false;
        for (Port& p : ports) {
            if (!p.device)
                continue;
            if (p.command != COMCMD_NONE) {
                carryout(p);
                busy = true;
                if (!p.device)
                    continue;
            }
            busy = startio(p) || busy;
        }
        if (busy)
            moved.notify_all();
        // Wait on every open port for what its rings can take.
        os::SerialPort* devices[COMPORTS];
        int wanted[COMPORTS];
        int events[COMPORTS];
        int n = 0;
        bool posted = false;
        for (Port& p : ports) {
            if (!p.device)
                continue;
            posted = posted || p.command != COMCMD_NONE;
            // A device that hung up reports it at once to every wait: waiting
            // on it would turn this loop into a spin that starves every
            // other user of the lock.
            if (p.hungup)
                continue;
            devices[n] = p.device;
            wanted[n++] = (!p.readfailed && p.rx.room() > 0 ? 1 : 0) | (!p.writefailed && p.tx.count > 0 ? 2 : 0);
        }
        if (busy || posted || threadstop)
            continue;
        hold.unlock();
        os::serialwaitmany(devices, wanted, n, waker, 1000, events);
        hold.lock();
        for (int i = 0; i < n; i++)
            if (events[i] & 4)
                for (Port& p : ports)
                    if (p.device == devices[i])
                        p.hungup = p.readfailed = p.writefailed = true;
    }
    running = 0;
}

// Posts a command and wakes the thread (the lock held).
// A kick never replaces a command still pending (the thread starts the I/O
// after any command), and purges of both directions add up: a purge followed
// at once by a write would otherwise be lost to the write's kick.
void post(Port& p, int32_t command)
{
    const int32_t pending = p.command;
    if (pending == COMCMD_CLOSE || (command == COMCMD_KICK && pending != COMCMD_NONE))
        command = pending;
    else if ((pending == COMCMD_PURGERX && command == COMCMD_PURGETX) ||
             (pending == COMCMD_PURGETX && command == COMCMD_PURGERX) || pending == COMCMD_PURGEBOTH)
        command = COMCMD_PURGEBOTH;
    p.command = command;
    wake();
}

}

uint32_t comrate(int baud)
{
    if (baud >= COMBAUDS || baud < 0)
        return uint32_t(baud < 0 ? 0 : baud);
    if (baud == COMBAUD_GUARD && !baudtable[COMBAUD_GUARD])
        baudtable[COMBAUD_GUARD] = std::max<uint32_t>(timerfrequency() / 4, 1);
    return baudtable[baud];
}

int attachcomport(int n, os::SerialPort* device)
{
    if (!device || n < -1 || n >= COMPORTS)
        return -1;
    std::unique_lock<std::mutex> hold(lock);
    if (n == -1) {
        for (n = COMPORTS - 1; n >= 0 && ports[n].device; n--) {
        }
        if (n < 0)
            return -1;
    } else if (ports[n].device) {
        return -1;
    }
    if (!exitregistered) {
        exitregistered = true;
        addexitfunction(closeallcomports);
    }
    if (openports == 0) {
        // The thread of the last port may still be on its way out.
        if (thread) {
            threadstop = true;
            wake();
            hold.unlock();
            os::waitthread(thread, os::FOREVER);
            hold.lock();
            os::closethread(thread);
            thread = nullptr;
        }
        if (!waker)
            waker = os::serialmakewaker();
        threadstop = false;
        running = 1;
        thread = waker ? os::startthread(comiothread, nullptr, 0, 2, false) : nullptr;
        if (!thread) {
            running = 0;
            return -1;
        }
        started++;
    }
    Port& p = ports[n];
    p.device = device;
    p.rx.clear();
    p.tx.clear();
    p.readfailed = p.writefailed = p.hungup = false;
    openports++;
    post(p, COMCMD_KICK);
    return n;
}

int opencomport(int index, int)
{
    if (!valid(index))
        return -1;
    bool hungup;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (ports[index].device && !ports[index].hungup)
            return index;
        hungup = ports[index].device != nullptr;
    }
    // A device that hung up is let go of and opened again: the line may be
    // back (a cable plugged in anew).
    if (hungup)
        closecomport(index);
    os::SerialPort* device = os::serialopen(index);
    if (!device)
        return -1;
    const int slot = attachcomport(index, device);
    if (slot < 0)
        os::serialclose(device);
    return slot;
}

int iscomportopen(int port)
{
    if (!valid(port))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    return ports[port].device != nullptr && ports[port].command != COMCMD_CLOSE;
}

int setcomparams(int port, int baud, int parity, int stopbits, int databits)
{
    if (!valid(port))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    if (!ports[port].device)
        return 0;
    const int bits = databits + 5;
    const int paritymode = parity == 1 ? 1 : parity == 3 ? 2 : 0;
    return os::serialsetline(ports[port].device, comrate(baud), bits, paritymode, stopbits == 1 ? 2 : 0) ? 1 : 0;
}

void setcomdtr(int port)
{
    if (!valid(port))
        return;
    std::lock_guard<std::mutex> hold(lock);
    if (ports[port].device)
        os::serialsetdtr(ports[port].device, true);
}

void clrcomdtr(int port)
{
    if (!valid(port))
        return;
    std::lock_guard<std::mutex> hold(lock);
    if (ports[port].device)
        os::serialsetdtr(ports[port].device, false);
}

void purgecomrx(int port)
{
    if (!valid(port))
        return;
    std::unique_lock<std::mutex> hold(lock);
    Port& p = ports[port];
    if (!p.device)
        return;
    // What has arrived is gone at once; the device's own queue goes with the
    // posted command.
    p.rx.clear();
    post(p, COMCMD_PURGERX);
}

void purgecomtx(int port)
{
    if (!valid(port))
        return;
    std::unique_lock<std::mutex> hold(lock);
    Port& p = ports[port];
    if (!p.device)
        return;
    p.tx.clear();
    post(p, COMCMD_PURGETX);
}

void closecomport(int port)
{
    if (!valid(port))
        return;
    std::unique_lock<std::mutex> hold(lock);
    Port& p = ports[port];
    if (!p.device)
        return;
    p.command = COMCMD_CLOSE;
    wake();
    moved.notify_all();
    while (p.device) {
        hold.unlock();
        sleepthread(1);
        hold.lock();
    }
    if (--openports == 0) {
        threadstop = true;
        wake();
        os::Thread* ending = thread;
        thread = nullptr;
        hold.unlock();
        os::waitthread(ending, os::FOREVER);
        os::closethread(ending);
    }
}

void closeallcomports()
{
    for (int i = 0; i < COMPORTS; i++)
        closecomport(i);
}

int getcomtxfree(int port)
{
    if (!valid(port))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    return ports[port].device ? ports[port].tx.room() : 0;
}

int getcomrxcount(int port)
{
    if (!valid(port))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    return ports[port].device ? ports[port].rx.count : 0;
}

int peekcom(int port, int count, void* buffer)
{
    if (!valid(port) || count <= 0 || !buffer)
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    return ports[port].device ? ports[port].rx.peek(static_cast<uint8_t*>(buffer), count) : 0;
}

int readcom(int port, int count, void* buffer)
{
    if (!valid(port) || count <= 0 || !buffer)
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    Port& p = ports[port];
    if (!p.device)
        return 0;
    const int n = p.rx.peek(static_cast<uint8_t*>(buffer), count);
    p.rx.drop(n);
    if (n)
        post(p, COMCMD_KICK);
    return n;
}

int readcomwait(int port, int count, void* buffer, uint32_t ticks)
{
    // Counted on the wait's clock, which goes on when the timer is stopped.
    const TickWait since = startwait();
    while (getcomrxcount(port) < count && tickswaited(since) < ticks && iscomportopen(port))
        sleepthread(1);
    return readcom(port, count, buffer);
}

int writecomdata(int port, int count, const void* data)
{
    if (!valid(port) || count <= 0 || !data)
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    Port& p = ports[port];
    if (!p.device || p.command == COMCMD_CLOSE)
        return 0;
    const int n = p.tx.put(static_cast<const uint8_t*>(data), count);
    if (n)
        post(p, COMCMD_KICK);
    return n;
}

int writecom(int port, int count, const void* data)
{
    if (!valid(port) || count <= 0 || !data)
        return 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!ports[port].device || ports[port].tx.room() < count)
            return 0;
    }
    return writecomdata(port, count, data);
}

int getcomcarrier(int port)
{
    if (!valid(port))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    return ports[port].device ? os::serialcarrier(ports[port].device) : 0;
}

int waitcomrx(int port, uint32_t milliseconds)
{
    if (!valid(port))
        return 0;
    std::unique_lock<std::mutex> hold(lock);
    Port& p = ports[port];
    return moved.wait_for(hold, std::chrono::nanoseconds(os::waitnanoseconds(milliseconds)),
                          [&p] { return !p.device || p.rx.count > 0; }) &&
           p.device;
}

int waitcomtx(int port, uint32_t milliseconds)
{
    if (!valid(port))
        return 0;
    std::unique_lock<std::mutex> hold(lock);
    Port& p = ports[port];
    return moved.wait_for(hold, std::chrono::nanoseconds(os::waitnanoseconds(milliseconds)),
                          [&p] { return !p.device || p.tx.count == 0 || p.writefailed; }) &&
           p.device && p.tx.count == 0;
}

int getcomhungup(int port)
{
    if (!valid(port))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    return ports[port].device && ports[port].hungup ? 1 : 0;
}

uint32_t comiothreadpasses()
{
    return passes.load();
}

int comiothreadrunning()
{
    return running.load();
}

uint32_t comiothreadsstarted()
{
    return started.load();
}
