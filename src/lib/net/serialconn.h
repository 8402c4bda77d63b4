// The serial-cable and modem transports under the packet layers.
//
// Both carry a byte stream over a COM port (win/comport.h), described by the
// connection's transport area: port, line settings and, for a modem, the
// set-up strings, dial prefix and phone number. A cable link is refused when a
// modem answers on its port; a modem link dials, or answers when it has no
// phone number. Closing a connection leaves its COM port open; a modem's line
// is hung up afterwards by a system task.
#pragma once
#include "lib/net/connection.h"

extern const ConnectionTransport serialtransport;
extern const ConnectionTransport modemtransport;

// Window exponent -1 opens the datagram layer, any other the reliable layer.
// Time-outs left 0 get the transport's defaults. A null connection returns the
// size of the state the layer needs.
int openserialconnection(NetConnection* connection, int packetsize, int window);
int openmodemconnection(NetConnection* connection, int packetsize, int window);

// Ports (bit = index) whose modem waits for the hang-up task.
uint32_t modemhangupmask();
