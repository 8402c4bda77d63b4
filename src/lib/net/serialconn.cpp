// The serial-cable and modem transports (see serialconn.h).
#include "lib/net/serialconn.h"

#include <atomic>

#include "lib/net/reliable.h"
#include "lib/core/systask.h"
#include "lib/net/comport.h"
#include "lib/net/modem.h"
#include "lib/core/timer.h"
#include "lib/core/threads.h"

namespace {

// Runs the packet layers over a COM port, either on a bare cable or through a modem. An open
// function gets the port ready, probes for a modem and sets linkup; the service function then
// announces waiting bytes and reports whether the link still stands, while the com functions move
// bytes. The receive callback is kept once per transport, so a later open replaces it for earlier
// connections as well. Closing only drops linkup, and a modem's line is left to hanguptask, which
// learns of it through hangupmask.
std::atomic<ReceiveNotify> serialnotify{nullptr};
std::atomic<ReceiveNotify> modemnotify{nullptr};
// Bit n stands for port n: modemclose sets it and hanguptask clears it.
std::atomic<uint32_t> hangupmask{0};

bool openport(NetConnection* c)
{
    if (opencomport(c->port, 0) < 0) {
        tracepacket(1, "InvalidSerialPort", 0, c);
        return false;
    }
    return true;
}

void setline(NetConnection* c)
{
    // The settings hold baud index, data-bits code, parity code and stop-bits code.
    setcomparams(c->port, c->linesettings[0], c->linesettings[2], c->linesettings[3], c->linesettings[1]);
}

int serialopen(NetConnection* c, ReceiveNotify notify)
{
    serialnotify = notify;
    c->linkup = 0;
    modemabort = 0;
    if (!openport(c))
        return 0;
    setline(c);
    // Bytes left in either queue are dropped before the probe, so an old reply is not taken for a
    // modem answering now.
    purgecomrx(c->port);
    purgecomtx(c->port);
    // A modem on the port means this is no cable link.
    if (escapemodem(c->port)) {
        closecomport(c->port);
        return 0;
    }
    c->linkup = 1;
    return 1;
}

int serialclose(NetConnection* c)
{
    c->linkup = 0;
    return 1;
}

void notifywaiting(NetConnection* c, const std::atomic<ReceiveNotify>& notify)
{
    // One load serves both the test and the call, so a change of the callback in between cannot
    // put a null in its place.
    const ReceiveNotify n = notify.load();
    if (n && getcomrxcount(c->port) > 0)
        n(c);
}

// A cable has no carrier to lose, but a device whose far end went away (the
// line's other end closed) is a cut cable all the same: the link is down at
// once instead of only after the dead-link time-out.
int serialservice(NetConnection* c)
{
    // Waiting bytes are announced before the link is judged, so data that came in ahead of a cut
    // is still offered.
    notifywaiting(c, serialnotify);
    return c->linkup && !getcomhungup(c->port);
}

int comfreespace(NetConnection* c)
{
    return getcomtxfree(c->port);
}

int comwaiting(NetConnection* c)
{
    return getcomrxcount(c->port);
}

int comread(NetConnection* c, void* buffer, int count)
{
    return readcom(c->port, count, buffer);
}

int comwrite(NetConnection* c, const void* data, int count)
{
    return writecom(c->port, count, data);
}

// Cancels a dial or answer in progress and resets the modem, then lets the port go.
int modemgiveup(NetConnection* c)
{
    writecom(c->port, 1, "\r");
    sendmodemreset(c->port);
    closecomport(c->port);
    modemabort = 0;
    return 0;
}

int modemopen(NetConnection* c, ReceiveNotify notify)
{
    modemnotify = notify;
    c->linkup = 0;
    if (!openport(c)) {
        modemabort = 0;
        return 0;
    }
    setline(c);
    modemabort = 0;
    // A modem that does not answer gets one more chance: the port is closed and reopened, which
    // loses the line settings, so setline runs again before the second probe.
    if (!escapemodem(c->port)) {
        closecomport(c->port);
        if (!openport(c)) {
            modemabort = 0;
            return 0;
        }
        waitticks(timerfrequency() / 10);
        setline(c);
        if (modemabort.load() || !escapemodem(c->port)) {
            closecomport(c->port);
            modemabort = 0;
            return 0;
        }
    }
    bool ready = true;
    for (int i = 0; i < 3 && ready; i++) {
        const char* setup = c->setupstrings[i];
        if (i == 0 && !setup)
            setup = "AT";
        if (!setup)
            break;
        ready = !modemabort.load() && sendmodemsetup(c->port, setup) == MODEM_OK;
    }
    if (!ready) {
        tracepacket(1, "resetmodem Failed", 0, c);
        return modemgiveup(c);
    }
    if (c->mute)
        mutemodem(c->port);
    if (c->phonenumber && *c->phonenumber)
        dialmodemnumber(c->port, c->phonenumber, c->dialprefix, c->dialmode);
    else
        setmodemautoanswer(c->port);
    bool connected = false;
    // A result of 0 means no outcome yet and keeps the loop polling. MODEM_ERROR is tested ahead
    // of the positive case, so it cannot count as a connection whatever its sign.
    while (!modemabort.load() && !connected && !(c->abortcheck && c->abortcheck(c)) && runsystemtasks() >= 0) {
        const int result = waitmodemconnect(c->port);
        if (result < 0 || result == MODEM_ERROR)
            break;
        if (result > 0)
            connected = true;
    }
    if (!connected)
        return modemgiveup(c);
    c->linkup = 1;
    modemabort = 0;
    return 1;
}

int hanguptask(int, int)
{
    // The task stays registered with its mask untouched and tries again on a later run.
    if (issurfacelocked())
        return 0;
    modemabort = 0;
    for (int port = 0; port < 32; port++) {
        const uint32_t bit = 1u << port;
        // Clearing the bit and reading its old value is one atomic step, so a request is taken
        // once. With mask 5, port 0 is claimed and leaves 4, port 1 is skipped, and port 2 is
        // claimed and leaves 0.
        if (!(hangupmask.fetch_and(~bit) & bit))
            continue;
        escapemodem(port);
        hangupmodem(port);
        sendmodemreset(port);
    }
    if (!hangupmask.load())
        removesystemtask(hanguptask);
    return 0;
}

int modemclose(NetConnection* c)
{
    // A second close finds linkup 0 and queues nothing. The port bounds match the 32 bits of the
    // mask, as a wider shift would be undefined.
    if (c->linkup && c->port >= 0 && c->port < 32) {
        hangupmask.fetch_or(1u << c->port);
        addsystemtask(hanguptask, 0, 0);
    }
    c->linkup = 0;
    return 1;
}

int modemservice(NetConnection* c)
{
    notifywaiting(c, modemnotify);
    return c->linkup && getcomcarrier(c->port) && !getcomhungup(c->port);
}

// Fills what the opener owns and opens through the layer the window selects.
int openstream(NetConnection* c, int size, int window, const ConnectionTransport* transport, int32_t type,
               int32_t divide1, int32_t divide23)
{
    const ConnectionLayer* layer = window == -1 ? &unrelylayer : &packetlayer;
    if (c) {
        // Time-outs are fractions of a second in timer ticks, rounded down: at 1000 ticks a second
        // a cable gets 62 and 100, a modem 62 and 250. Values already set are kept.
        const int32_t hz = int32_t(timerfrequency());
        if (!c->timeout1)
            c->timeout1 = hz / divide1;
        if (!c->timeout2)
            c->timeout2 = hz / divide23;
        if (!c->timeout3)
            c->timeout3 = hz / divide23;
        c->type = type;
    }
    return openconnection(c, layer, transport, size, window);
}

}

const ConnectionTransport serialtransport = {serialopen, serialclose, serialservice, comfreespace, comwaiting,
                                             comread,    comwrite,    0,             0,            0};
const ConnectionTransport modemtransport = {modemopen, modemclose, modemservice, comfreespace, comwaiting,
                                            comread,   comwrite,   0,            0,            0};

int openserialconnection(NetConnection* connection, int packetsize, int window)
{
    return openstream(connection, packetsize, window, &serialtransport, CONNECTION_SERIAL, 16, 10);
}

int openmodemconnection(NetConnection* connection, int packetsize, int window)
{
    return openstream(connection, packetsize, window, &modemtransport, CONNECTION_MODEM, 16, 4);
}

uint32_t modemhangupmask()
{
    return hangupmask.load();
}
