// Fuzzing the IPX transport's receive path: datagrams of any bytes, from a
// machine's game socket or from the discovery socket during a search, are
// buffered, found by code and sender, or dropped, without a byte copied past
// the caller's buffer or a buffer lost.
//
// The input: steps of an operation byte (0 a datagram from a game socket, 1
// one from the discovery socket, 2 a search begun or ended, 3 a receive of
// the code in the next four bytes, 4 a discard), and for a datagram a length
// byte and its bytes (the message code first, as on the wire).
//
// Run in test_link as a bounded mutation run, or as the libFuzzer target
// fuzz_ipxreceive (make fuzz).
#include <unistd.h>

#include <cstring>

#include "fuzzing.h"
#include "lib/core/bytes.h"
#include "lib/core/threads.h"
#include "lib/net/ipx.h"
#include "link/net/gamesession.h"
#include "link/net/ipxtransport.h"
#include "portslot.h"

namespace {

struct Sockets {
    IpxSocketState* receiver = nullptr;
    int game = -1;
    int discovery = -1;
    os::IpxAddress to{};
    uint8_t gameaddress[NETADDRESS_BYTES] = {};
};

Sockets& sockets()
{
    static Sockets s = [] {
        Sockets made;
        initthreads();
        os::setipxportbase(testportbase());
        setipxmatchfunc(sendipxto);
        made.receiver = openipxstate(0);
        uint8_t address[NETADDRESS_BYTES];
        copyipxaddress(made.receiver, address);
        made.to = ipxfromnetaddress(address);
        os::IpxAddress bound{};
        made.game = os::ipxopen(0, &bound);
        netaddressfromipx(bound, made.gameaddress);
        made.discovery = createipxsocket(nullptr);
        return made;
    }();
    return s;
}

// Everything buffered taken away, so each input starts empty.
void drain(Sockets& s)
{
    uint8_t buffer[IPXDATA_BYTES];
    for (;;) {
        uint32_t code = 0xFFFFFFFF;
        receiveipxdatagram(s.receiver, nullptr, &code, buffer, sizeof buffer);
        if (!code)
            break;
    }
    endipxsearch(s.receiver);
}

const char* checkdatagrams(const uint8_t* data, size_t size)
{
    Sockets& s = sockets();
    drain(s);
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++] % 5;
        if (op <= 1) {
            const size_t length = at < size ? std::min<size_t>(data[at], size - at - 1) : 0;
            const uint8_t* bytes = data + at + 1;
            at += 1 + length;
            const int from = op == 0 ? s.game : s.discovery;
            if (from >= 0)
                os::ipxsend(from, s.to, bytes, length);
        } else if (op == 2) {
            searchipxname(s.receiver, "QZGAME.fuzz");
        } else if (op == 3) {
            uint32_t code = at + 4 <= size ? readbe32(data + at) : SESSCODE_DAT;
            at += 4;
            // A buffer with guard bytes after the size asked for.
            uint8_t buffer[64 + 8];
            std::memset(buffer, 0xA5, sizeof buffer);
            uint8_t from[NETADDRESS_BYTES];
            std::memcpy(from, s.gameaddress, sizeof from);
            const int n = receiveipxdatagram(s.receiver, from, &code, buffer, 64);
            if (n < 0 || n > 64)
                return "a receive reported more than it may copy";
            for (int i = 64; i < 72; i++)
                if (buffer[i] != 0xA5)
                    return "a receive wrote past the size asked for";
            if (code == 0 && n != 0)
                return "bytes taken with no datagram";
        } else {
            discardipxdatagrams(s.receiver, s.gameaddress, SESSCODE_DAT);
        }
    }
    drain(s);
    return nullptr;
}

void adddatagram(FuzzBytes& input, int op, uint32_t code, const FuzzBytes& body)
{
    input.push_back(uint8_t(op));
    input.push_back(uint8_t(4 + body.size()));
    const size_t at = input.size();
    input.resize(at + 4);
    writebe32(input.data() + at, code);
    input.insert(input.end(), body.begin(), body.end());
}

std::vector<FuzzBytes> datagramseeds()
{
    std::vector<FuzzBytes> seeds;
    FuzzBytes input;
    adddatagram(input, 0, SESSCODE_DAT, {1, 2, 3});
    adddatagram(input, 0, SESSCODE_OLA, {});
    input.push_back(3);
    for (int i = 0; i < 4; i++)
        input.push_back(uint8_t(SESSCODE_DAT >> (24 - 8 * i)));
    input.push_back(4);
    seeds.push_back(input);
    // A discovery reply with one record, during a search.
    uint8_t reply[IPX_ANNOUNCESIZE];
    uint8_t address[12] = {0, 0, 0, 0, 127, 0, 0, 1, 0x80, 0, 0x40, 0};
    writeipxannouncement(reply, "QZGAME.fuzz", address, IPX_GAMEOPEN);
    FuzzBytes search{2, 1, uint8_t(sizeof reply)};
    search.insert(search.end(), reply, reply + sizeof reply);
    search.push_back(3);
    seeds.push_back(search);
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(IpxReceiveFuzz, checkdatagrams, datagramseeds)
