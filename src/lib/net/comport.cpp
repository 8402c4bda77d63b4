// COM ports: rings, I/O threads and line settings (see comport.h).
#include "lib/net/comport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "os/clock.h"
#include "os/serial.h"
#include "os/thread.h"
#include "lib/core/fatal.h"

namespace {

struct Ring {
    uint8_t bytes[COMRINGSIZE];
    int head = 0;    // next byte to take
    int count = 0;
    int room() const { return COMRINGSIZE - count; }
    void clear() { head = count = 0; }
    int put(const uint8_t* data, int n)
    {
        n = std::min(n, room());
        for (int i = 0; i < n; i++)
            bytes[(head + count + i) % COMRINGSIZE] = data[i];
        count += n;
        return n;
    }
    int take(uint8_t* data, int n)
    {
        n = std::min(n, count);
        for (int i = 0; i < n; i++)
            data[i] = bytes[(head + i) % COMRINGSIZE];
        head = (head + n) % COMRINGSIZE;
        count -= n;
        return n;
    }
    // Looks at up to n bytes from the front without taking them.
    int peek(uint8_t* data, int n) const
    {
        n = std::min(n, count);
        for (int i = 0; i < n; i++)
            data[i] = bytes[(head + i) % COMRINGSIZE];
        return n;
    }
};

struct Port {
    os::SerialPort* device = nullptr;   // non-null: the slot is open
    os::Thread* thread = nullptr;
    bool stop = false;
    bool failed = false;
    Ring rx, tx;
};

// One lock for every ring and slot; the condition tells waiters that a ring moved.
std::mutex lock;
std::condition_variable moved;
Port ports[COMPORTS];
bool exitregistered = false;

constexpr uint32_t baudtable[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};

bool valid(int port)
{
    return port >= 0 && port < COMPORTS;
}

// The I/O thread of one port: moves bytes while there is room and data, and
// otherwise sleeps on the device until it can move more or is woken.
void serve(void* argument)
{
    Port& p = *static_cast<Port*>(argument);
    uint8_t chunk[COMRINGSIZE];
    std::unique_lock<std::mutex> hold(lock);
    while (!p.stop) {
        bool busy = false;
        if (!p.failed && p.rx.room() > 0) {
            const int want = p.rx.room();
            hold.unlock();
            const int n = os::serialread(p.device, chunk, size_t(want));
            hold.lock();
            if (n > 0) {
                p.rx.put(chunk, n);   // only this thread fills rx, so the room is still there
                busy = true;
                moved.notify_all();
            } else if (n < 0) {
                p.failed = true;
            }
        }
        if (!p.failed && p.tx.count > 0) {
            const int n = p.tx.peek(chunk, p.tx.count);
            hold.unlock();
            const int sent = os::serialwrite(p.device, chunk, size_t(n));
            hold.lock();
            if (sent > 0) {
                uint8_t sink[COMRINGSIZE];
                p.tx.take(sink, sent);
                busy = true;
                moved.notify_all();
            } else if (sent < 0) {
                p.failed = true;
            }
        }
        if (busy || p.stop)
            continue;
        if (p.failed) {
            // A failed device moves nothing more; wait for the close.
            moved.wait(hold, [&p] { return p.stop; });
            break;
        }
        const bool writing = p.tx.count > 0;
        const bool reading = p.rx.room() > 0;
        hold.unlock();
        // With a full receive ring only a wake-up (a read made room, a write
        // was queued, a close) ends this wait.
        const int ready = os::serialwait(p.device, reading, writing, 1000);
        hold.lock();
        if (ready < 0)
            p.failed = true;
    }
}

void wake(Port& p)
{
    if (p.device)
        os::serialwake(p.device);
}

}

uint32_t comrate(int baudindex)
{
    if (baudindex < 0 || baudindex >= int(sizeof baudtable / sizeof baudtable[0]))
        return 0;
    return baudtable[baudindex];
}

int opencomport(int index, int)
{
    if (!valid(index))
        return -1;
    std::unique_lock<std::mutex> hold(lock);
    Port& p = ports[index];
    if (p.device)
        return index;
    if (!exitregistered) {
        exitregistered = true;
        addexitfunction(closeallcomports);
    }
    p.device = os::serialopen(index);
    if (!p.device)
        return -1;
    p.rx.clear();
    p.tx.clear();
    p.stop = false;
    p.failed = false;
    p.thread = os::startthread(serve, &p, 0, 1, false);
    if (!p.thread) {
        os::serialclose(p.device);
        p.device = nullptr;
        return -1;
    }
    return index;
}

int iscomportopen(int port)
{
    if (!valid(port))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    return ports[port].device != nullptr;
}

int setcomparams(int port, int baudindex, int databits, int parity, int stopbits)
{
    if (!valid(port))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    if (!ports[port].device)
        return 0;
    return os::serialsetline(ports[port].device, comrate(baudindex), databits, parity, stopbits) ? 1 : 0;
}

void purgecomrx(int port)
{
    if (!valid(port))
        return;
    std::lock_guard<std::mutex> hold(lock);
    if (!ports[port].device)
        return;
    os::serialpurge(ports[port].device, true, false);
    ports[port].rx.clear();
    wake(ports[port]);
}

void purgecomtx(int port)
{
    if (!valid(port))
        return;
    std::lock_guard<std::mutex> hold(lock);
    if (!ports[port].device)
        return;
    ports[port].tx.clear();
    os::serialpurge(ports[port].device, false, true);
}

void closecomport(int port)
{
    if (!valid(port))
        return;
    os::Thread* thread;
    os::SerialPort* device;
    {
        std::lock_guard<std::mutex> hold(lock);
        Port& p = ports[port];
        if (!p.device)
            return;
        p.stop = true;
        wake(p);
        moved.notify_all();
        thread = p.thread;
        device = p.device;
    }
    os::waitthread(thread, os::FOREVER);
    os::closethread(thread);
    std::lock_guard<std::mutex> hold(lock);
    os::serialclose(device);
    ports[port].device = nullptr;
    ports[port].thread = nullptr;
    ports[port].rx.clear();
    ports[port].tx.clear();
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

int readcom(int port, int count, void* buffer)
{
    if (!valid(port) || count <= 0 || !buffer)
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    Port& p = ports[port];
    if (!p.device)
        return 0;
    const bool wasfull = p.rx.room() == 0;
    const int n = p.rx.take(static_cast<uint8_t*>(buffer), count);
    if (wasfull && n)
        wake(p);
    return n;
}

int writecom(int port, int count, const void* data)
{
    if (!valid(port) || count <= 0 || !data)
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    Port& p = ports[port];
    if (!p.device || p.tx.room() < count)
        return 0;
    p.tx.put(static_cast<const uint8_t*>(data), count);
    wake(p);
    return count;
}

int writecomdata(int port, const void* data, int count)
{
    if (!valid(port) || count <= 0 || !data)
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    Port& p = ports[port];
    if (!p.device)
        return 0;
    const int n = p.tx.put(static_cast<const uint8_t*>(data), count);
    if (n)
        wake(p);
    return n;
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
                          [&p] { return !p.device || p.tx.count == 0 || p.failed; }) &&
           p.device && p.tx.count == 0;
}
