// Serial ports on termios (see serial.h).
#include "os/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "os/waitlimit.h"

namespace os {

// A pseudo-terminal pair; a port's handle keeps it alive, so it is named
// outside the unnamed namespace.
struct SerialPty {
    int master = -1;
    int slave = -1;
    ~SerialPty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

namespace {

// A pair outranks a path: serialopen looks at `path` only when `pty` is empty. With neither set,
// it falls back to the environment variable and then to the default name.
struct Device {
    std::string path;
    std::shared_ptr<SerialPty> pty;
    bool masterend = false;
    // Atomic because setserialcarrier and serialcarrier touch it without taking configlock; the
    // other fields are used only under that lock.
    std::atomic<int> carrier{CARRIER_LINE};
};

std::mutex configlock;
Device devices[SERIALPORTS];

bool validindex(int index)
{
    return index >= 0 && index < SERIALPORTS;
}

// A non-blocking read's or write's count: 0 when nothing could move now,
// -1 when the device failed.
int moved(ssize_t n)
{
    if (n >= 0)
        return int(n);
    // An interrupted call counts as "nothing moved", so the caller just tries again later instead
    // of treating the port as dead.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// If the settings cannot be read, the device stays as it was and the caller is not told.
void makeraw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        // CLOCAL keeps the driver from tying the open line to the modem's carrier signal; CREAD
        // turns the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        // With both VMIN and VTIME at 0 a read returns at once with whatever is queued, which may
        // be nothing.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

}

struct SerialPort {
    int fd = -1;
    // wake[0] is polled by serialwait and wake[1] is written by serialwake. Both stay -1 until the
    // pipe exists, which is how serialclose knows what to close.
    int wake[2] = {-1, -1};
    int index = 0;
    bool pty = false;
    std::shared_ptr<SerialPty> keep;   // the pair stays while a port uses it
};

// A port that is already open keeps its descriptor, so a new path counts from the next serialopen.
// The carrier takes effect at once, since serialcarrier reads it from the device table.
void setserialdevice(int index, const std::string& path, int carrier)
{
    if (!validindex(index))
        return;
    std::lock_guard<std::mutex> hold(configlock);
    devices[index].path = path;
    devices[index].pty.reset();
    devices[index].carrier = carrier;
}

bool serialptypair(int a, int b)
{
    if (!validindex(a) || !validindex(b) || a == b)
        return false;
    // The pair is built before any device entry changes, so a failure leaves both ports configured
    // as they were, and the shared pointer closes whichever ends were opened.
    auto pty = std::make_shared<SerialPty>();
    pty->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty->master < 0 || ::grantpt(pty->master) != 0 || ::unlockpt(pty->master) != 0)
        return false;
    char name[128];
    if (::ptsname_r(pty->master, name, sizeof name) != 0)
        return false;
    // The slave end stays open here for the pair's whole life, so the master
    // never sees a hang-up between two users of the slave port.
    pty->slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty->slave < 0)
        return false;
    // Both ends share one set of terminal settings, so making the slave raw also stops echo and
    // translation of what the master writes.
    makeraw(pty->slave);
    std::lock_guard<std::mutex> hold(configlock);
    for (int i : {a, b}) {
        devices[i].path.clear();
        devices[i].pty = pty;
        devices[i].masterend = i == a;
        devices[i].carrier = 1;
    }
    return true;
}

void clearserialdevice(int index)
{
    if (!validindex(index))
        return;
    std::lock_guard<std::mutex> hold(configlock);
    Device& d = devices[index];
    // The partner is recognised by holding the same pair, so this search has to run before d.pty
    // is reset below.
    if (d.pty)
        for (Device& other : devices)
            if (&other != &d && other.pty == d.pty) {
                other.pty.reset();
                other.carrier = CARRIER_LINE;
            }
    // Drops only the table's reference. A port still open on the pair holds its own in `keep`, and
    // the ends close when the last such port does.
    d.pty.reset();
    d.path.clear();
    d.carrier = CARRIER_LINE;
}

void setserialcarrier(int index, int carrier)
{
    if (validindex(index))
        devices[index].carrier = carrier;
}

SerialPort* serialopen(int index)
{
    if (!validindex(index))
        return nullptr;
    auto port = std::make_unique<SerialPort>();
    port->index = index;
    {
        // Held through the open, so the path, pair and carrier used here belong to one
        // configuration.
        std::lock_guard<std::mutex> hold(configlock);
        Device& d = devices[index];
        if (d.pty) {
            port->keep = d.pty;
            port->pty = true;
            // Each port gets its own descriptor, so serialclose can close it without ending the
            // pair. The duplicate shares the non-blocking mode of the original, but close-on-exec
            // belongs to a single descriptor and must be asked for again.
            port->fd = ::fcntl(d.masterend ? d.pty->master : d.pty->slave, F_DUPFD_CLOEXEC, 0);
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "/dev/ttyS%d", index);
            std::string path = d.path.empty() ? std::string(name) : d.path;
            // VAROVM_COM<n>=PATH[,CARRIER] names the device of COM port n
            // when nothing was configured here.
            std::snprintf(name, sizeof name, "VAROVM_COM%d", index + 1);
            if (const char* e = std::getenv(name); e && *e && d.path.empty()) {
                const std::string value = e;
                // The last comma splits the value: "/dev/ttyUSB0,1" gives the path "/dev/ttyUSB0"
                // and carrier 1. Without a comma, substr takes the whole value as the path.
                const size_t comma = value.rfind(',');
                path = value.substr(0, comma);
                // The variable's carrier applies only while none was configured. It is stored in
                // the device entry, so it outlasts this port until it is set again or cleared.
                if (comma != std::string::npos && d.carrier.load() == CARRIER_LINE)
                    d.carrier = std::atoi(value.c_str() + comma + 1) != 0;
            }
            port->fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (port->fd >= 0) {
                // Anything that is not a terminal, such as a regular file, is refused, because the
                // line settings work only on one.
                if (!::isatty(port->fd)) {
                    ::close(port->fd);
                    port->fd = -1;
                } else {
                    makeraw(port->fd);
                }
            }
        }
    }
    // The pipe is made only once the device is open. serialclose copes with a half-built port, as
    // it skips descriptors that are still -1.
    if (port->fd < 0 || ::pipe2(port->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        serialclose(port.release());
        return nullptr;
    }
    return port.release();
}

// No other thread may still be waiting on the port or waking it, since its descriptors and the
// object itself go away here.
void serialclose(SerialPort* port)
{
    if (!port)
        return;
    if (port->fd >= 0)
        ::close(port->fd);
    for (int w : port->wake)
        if (w >= 0)
            ::close(w);
    delete port;
}

bool serialsetline(SerialPort* port, uint32_t baud, int databits, int parity, int stopbits)
{
    if (!port || databits < 5 || databits > 8 || parity < 0 || parity > 4 || stopbits < 0 || stopbits > 2)
        return false;
    termios t{};
    if (::tcgetattr(port->fd, &t) != 0)
        return false;
    // Must stay in ascending order: the search below keeps the last rate that is not above `baud`.
    // 14400 gives 9600, 1000000 gives 230400, and 100 matches none, so the call returns false.
    static const struct {
        uint32_t rate;
        speed_t code;
    } speeds[] = {{110, B110},     {300, B300},     {600, B600},       {1200, B1200},   {2400, B2400},
                  {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400}, {57600, B57600},
                  {115200, B115200}, {230400, B230400}};
    speed_t code = 0;
    for (const auto& s : speeds)
        if (s.rate <= baud)
            code = s.code;   // the nearest rate the line knows, not above the one asked for
    if (!code)
        return false;
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    // The new values are only or-ed in, so the old size, parity and stop bits have to be cleared
    // first.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[databits - 5];
    // Mark and space parity have no portable setting: they go as odd and even.
    if (parity == 1 || parity == 3)
        t.c_cflag |= PARENB | PARODD;
    else if (parity == 2 || parity == 4)
        t.c_cflag |= PARENB;
    // termios has one flag for more than one stop bit, so 1 (one and a half) and 2 set the same
    // thing.
    if (stopbits)
        t.c_cflag |= CSTOPB;
    // A pseudo-terminal has no physical line to set, so a refusal of the settings there still
    // counts as success.
    return ::tcsetattr(port->fd, TCSANOW, &t) == 0 || port->pty;
}

void serialpurge(SerialPort* port, bool received, bool transmitted)
{
    if (!port || (!received && !transmitted))
        return;
    if (port->pty && received) {
        // A pseudo-terminal's queues are not always flushed by tcflush: read
        // away what is there.
        char sink[256];
        // The descriptor is non-blocking, so the loop ends at the first read that finds nothing.
        while (::read(port->fd, sink, sizeof sink) > 0) {
        }
    }
    ::tcflush(port->fd, received && transmitted ? TCIOFLUSH : received ? TCIFLUSH : TCOFLUSH);
}

int serialcarrier(SerialPort* port)
{
    if (!port)
        return 0;
    // Read from the table on each call, so a change by setserialcarrier shows on a port that is
    // already open.
    const int configured = devices[port->index].carrier.load();
    // A configured 0 or 1 wins over the real line. A pseudo-terminal left at CARRIER_LINE reports
    // 0, having no line to ask.
    if (configured != CARRIER_LINE || port->pty)
        return configured == CARRIER_LINE ? 0 : configured != 0;
    int lines = 0;
    if (::ioctl(port->fd, TIOCMGET, &lines) != 0)
        return 0;
    return (lines & TIOCM_CD) != 0;
}

int serialread(SerialPort* port, void* buffer, size_t size)
{
    if (!port || !size)
        return 0;
    return moved(::read(port->fd, buffer, size));
}

int serialwrite(SerialPort* port, const void* data, size_t size)
{
    if (!port || !size)
        return 0;
    return moved(::write(port->fd, data, size));
}

int serialwait(SerialPort* port, bool reading, bool writing, uint32_t milliseconds)
{
    if (!port)
        return -1;
    // Failures and hang-ups are reported by ppoll even when not asked for, so with neither
    // `reading` nor `writing` this still waits for those and for a wake-up.
    pollfd fds[2] = {{port->fd, short((reading ? POLLIN : 0) | (writing ? POLLOUT : 0)), 0}, {port->wake[0], POLLIN, 0}};
    timespec limit;
    const int n = ::ppoll(fds, 2, waitlimit(milliseconds, limit), nullptr);
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    // Emptying the pipe merges several wake-ups into one. A byte written before the wait began is
    // still there and ends it at once.
    if (fds[1].revents & POLLIN) {
        char sink[64];
        while (::read(port->wake[0], sink, sizeof sink) > 0) {
        }
    }
    // Failure outranks readiness here: a port that is both readable and hung up gives -1, whereas
    // serialwaitmany reports both bits.
    if (fds[0].revents & (POLLERR | POLLNVAL | POLLHUP))
        return -1;
    int result = 0;
    if (fds[0].revents & POLLIN)
        result |= 1;
    if (fds[0].revents & POLLOUT)
        result |= 2;
    return result;
}

void serialwake(SerialPort* port)
{
    if (!port)
        return;
    const char one = 1;
    // If the pipe is full the write fails without blocking, and nothing is lost: the bytes already
    // in it will end the wait.
    [[maybe_unused]] ssize_t n = ::write(port->wake[1], &one, 1);
}

// ---- relay lines ----

struct RelayLine {
    int master = -1;
    // Stays empty until the link has been made, so closerelayline never removes a path that
    // belonged to someone else.
    std::string link;
};

RelayLine* openrelayline(const std::string& linkpath, std::string* error)
{
    // The reason is taken from errno before closerelayline runs, as its system calls may overwrite
    // it.
    auto fail = [&](const char* what, RelayLine* line) -> RelayLine* {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        closerelayline(line);
        return nullptr;
    };
    auto line = new RelayLine;
    line->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->master < 0 || ::grantpt(line->master) != 0 || ::unlockpt(line->master) != 0)
        return fail("no pseudo-terminal", line);
    char name[128];
    if (::ptsname_r(line->master, name, sizeof name) != 0)
        return fail("no pseudo-terminal", line);
    // Raw before anyone writes, so nothing the relay passes is echoed or
    // translated; the setting stays with the pair while the relay holds it.
    const int device = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0)
        return fail("cannot open the pseudo-terminal", line);
    // Closing this only device end makes the master report a hang-up, so relaylineinuse says false
    // until a program opens the link.
    makeraw(device);
    ::close(device);
    if (::symlink(name, linkpath.c_str()) != 0)
        return fail(("cannot link " + linkpath).c_str(), line);
    line->link = linkpath;
    return line;
}

void closerelayline(RelayLine* line)
{
    if (!line)
        return;
    if (!line->link.empty())
        ::unlink(line->link.c_str());
    if (line->master >= 0)
        ::close(line->master);
    delete line;
}

bool relaylineinuse(RelayLine* line)
{
    if (!line || line->master < 0)
        return false;
    // The relay's end reports a hang-up while no one holds the device end.
    pollfd p{line->master, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int relaylineread(RelayLine* line, void* buffer, size_t size)
{
    if (!line || !size)
        return 0;
    return moved(::read(line->master, buffer, size));
}

int relaylinewrite(RelayLine* line, const void* data, size_t size)
{
    if (!line || !size)
        return 0;
    // Asked before writing, so bytes are refused with -1 when no program holds the device end.
    if (!relaylineinuse(line))
        return -1;
    return moved(::write(line->master, data, size));
}

uint32_t relaylinewait(RelayLine* const* lines, int count, uint32_t readmask, uint32_t milliseconds)
{
    constexpr int MAXLINES = 8;
    pollfd fds[MAXLINES];
    int index[MAXLINES];
    int n = 0;
    bool idle = false;
    // Lines beyond the eighth are ignored.
    for (int i = 0; i < count && i < MAXLINES; i++) {
        // An unused line is left out of the poll, because its standing hang-up would end every
        // wait immediately and make the caller spin.
        if (!relaylineinuse(lines[i])) {
            idle = true;
            continue;
        }
        if (readmask & (1u << i)) {
            fds[n] = pollfd{lines[i]->master, POLLIN, 0};
            index[n++] = i;
        }
    }
    timespec limit;
    const timespec* wait = waitlimit(milliseconds, limit);
    const timespec glance{0, 2000000};
    // The wait is only ever shortened, to 2 ms: 50 ms becomes 2 ms, 1 ms stays as it is. `!wait`
    // is tested first, so `limit` is looked at only when there is one.
    if (idle && (!wait || limit.tv_sec > 0 || limit.tv_nsec > glance.tv_nsec))
        wait = &glance;
    // With no line to poll, n is 0 and this simply sleeps for the time given. An error or
    // interruption looks like a time-out to the caller.
    if (::ppoll(fds, nfds_t(n), wait, nullptr) <= 0)
        return 0;
    uint32_t ready = 0;
    for (int k = 0; k < n; k++)
        if ((fds[k].revents & POLLIN) && !(fds[k].revents & POLLHUP))
            ready |= 1u << index[k];
    return ready;
}

struct SerialWaker {
    int pipe[2] = {-1, -1};
};

SerialWaker* serialmakewaker()
{
    auto w = std::make_unique<SerialWaker>();
    if (::pipe2(w->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    return w.release();
}

void serialfreewaker(SerialWaker* waker)
{
    if (!waker)
        return;
    for (int p : waker->pipe)
        if (p >= 0)
            ::close(p);
    delete waker;
}

void serialwakeup(SerialWaker* waker)
{
    if (!waker)
        return;
    const char one = 1;
    // As in serialwake, a full pipe needs no further byte.
    [[maybe_unused]] ssize_t n = ::write(waker->pipe[1], &one, 1);
}

void serialsetdtr(SerialPort* port, bool on)
{
    if (!port || port->pty)
        return;
    // TIOCMBIS and TIOCMBIC change only the bits passed, so the other modem lines keep their
    // state.
    int bits = TIOCM_DTR;
    ::ioctl(port->fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

int serialwaitmany(SerialPort* const* ports, const int* wanted, int count, SerialWaker* waker,
                   uint32_t milliseconds, int* events)
{
    // Keeps the ports plus the waker's slot within `fds`.
    if (count < 0 || count > SERIALPORTS)
        return -1;
    pollfd fds[SERIALPORTS + 1];
    for (int i = 0; i < count; i++) {
        // poll ignores a descriptor of -1, so a null port keeps its place in the arrays and gets
        // no events.
        fds[i] = {ports[i] ? ports[i]->fd : -1,
                  short(((wanted[i] & 1) ? POLLIN : 0) | ((wanted[i] & 2) ? POLLOUT : 0)), 0};
        events[i] = 0;
    }
    // The waker goes after the ports, so slot i is port i. A serialwake on one of the ports does
    // not end this wait, as the ports' own pipes are not polled.
    fds[count] = {waker ? waker->pipe[0] : -1, POLLIN, 0};
    timespec limit;
    const int n = ::ppoll(fds, nfds_t(count + 1), waitlimit(milliseconds, limit), nullptr);
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    if (fds[count].revents & POLLIN) {
        char sink[64];
        while (::read(waker->pipe[0], sink, sizeof sink) > 0) {
        }
    }
    int ready = 0;
    for (int i = 0; i < count; i++) {
        const short r = fds[i].revents;
        // A failed port is reported whatever `wanted` says, and ends each further wait at once
        // until the caller passes null in its place.
        events[i] = ((r & POLLIN) ? 1 : 0) | ((r & POLLOUT) ? 2 : 0) | ((r & (POLLERR | POLLNVAL | POLLHUP)) ? 4 : 0);
        // Counts ports, not bits: one that is readable and hung up has events 5 and adds 1.
        ready += events[i] != 0;
    }
    return ready;
}

}
