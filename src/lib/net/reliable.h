// The reliable packet layer: ordered, acknowledged delivery over any transport.
//
// A sliding window with 7-bit sequence numbers on the wire, cumulative
// acknowledgements carried by every packet, negative acknowledgements for
// gaps, a resend timer per packet, a CRC on every packet, delivery in order
// with back-pressure from the receiver, a close message and a dead-link
// time-out. The window exponent n (clamped to 2..7) gives W = 2^n: at most
// W/2 - 1 packets unacknowledged, and as many receive slots.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/net/connection.h"

// ---- the wire format ----------------------------------------------------------
//
// 0xFE; payload length (0 for a control packet); the code: a data packet's
// sequence modulo 128, or for a control packet 0..127 a negative
// acknowledgement of that sequence, RELIABLE_ACK or RELIABLE_CLOSE; the
// acknowledgement (the first sequence the sender still waits for, minus 1,
// modulo 128; above 127 ignored); the CRC high byte first; the payload.
struct ReliablePacketHeader {
    uint8_t mark;
    uint8_t length;
    uint8_t code;
    uint8_t ack;
    uint16_t crc;
};
static_assert(sizeof(ReliablePacketHeader) == 6, "the reliable packet header is 6 bytes on the wire");
constexpr uint32_t RELIABLE_HEADERSIZE = 6;
constexpr uint8_t RELIABLE_ACK = 0xFB;
constexpr uint8_t RELIABLE_CLOSE = 0xFF;
extern const PacketFormat reliableformat;

// Builds a whole sealed packet of 6 + length bytes; the count, 0 when the
// length is above the largest payload.
uint32_t writereliable(uint8_t* packet, uint8_t length, uint8_t code, uint8_t ack, const void* payload);
// Decodes the header of the n bytes at `packet`; 0 when there are fewer than 6.
int readreliableheader(const uint8_t* packet, uint32_t n, ReliablePacketHeader* header);
// The smallest value not below `reference` whose low 7 bits are `value`.
uint32_t widensequence(uint32_t value, uint32_t reference);

// ---- the layer ------------------------------------------------------------------

// One packet buffer of a connection: a send element, a receive slot or the
// control packet. The whole packet, header and payload, follows the record.
struct PacketElement {
    PacketElement* link;
    uint32_t sequence;
    int32_t timer;   // ticks; -1 before a first send
};
inline uint8_t* packetbytes(PacketElement* element)
{
    return reinterpret_cast<uint8_t*>(element + 1);
}

extern const ConnectionLayer packetlayer;
// 1 once the peer answered, 0 on failure; with a null connection, the bytes
// of its state: the record, W - 1 elements and the receive buffer.
int openpacketconnection(NetConnection* connection, const ConnectionTransport* transport, int packetsize, int window);
// Queues and sends one data packet: 1; 0 when the connection is inactive or
// the window is full (try again later).
int sendpacket(NetConnection* connection, const void* data, int length);
void pollpacketconnection(NetConnection* connection);
int closepacketconnection(NetConnection* connection);

// Appends the counters of an active connection ("nextsend %08x\n", ...) to the
// text, never past `size` bytes with its terminator.
void packetstatedump(NetConnection* connection, char* text, size_t size);
constexpr int PACKETLIST_SENT = 0;
constexpr int PACKETLIST_WAIT = 1;
constexpr int PACKETLIST_OKAY = 2;
// Appends "%08x\n" with the sequence of each element of the list.
void packetlistdump(NetConnection* connection, int list, char* text, size_t size);
// Malformed, damaged or unparsable stretches the connection has dropped.
uint32_t packetgarbage(const NetConnection* connection);
