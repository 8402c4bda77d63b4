// COM ports for the serial and modem links.
//
// Up to 16 ports, each with a 512-byte receive ring and a 512-byte transmit
// ring. Every open port has an I/O thread of its own that moves bytes between
// the device and the rings, so callers never block on the line: writes queue,
// reads take what has arrived. One lock guards all the rings.
#pragma once
#include <cstdint>

constexpr int COMPORTS = 16;
constexpr int COMRINGSIZE = 512;

// Opens COM port index + 1 ("\\.\COM%d") into its slot unless already open;
// the slot, or -1.
int opencomport(int index, int flags);
int iscomportopen(int port);
// Line settings through the baud table (comrate gives the speed of an entry).
int setcomparams(int port, int baudindex, int databits, int parity, int stopbits);
uint32_t comrate(int baudindex);
void purgecomrx(int port);
void purgecomtx(int port);
// Closes the slot once its I/O thread has let go of it.
void closecomport(int port);
// Every open port (also an exit function, registered by the first open).
void closeallcomports();
int getcomtxfree(int port);
int getcomrxcount(int port);
// Takes up to count received bytes: how many (0 when the port is not open).
int readcom(int port, int count, void* buffer);
// Queues all count bytes when the transmit ring has room for all, and returns
// count; otherwise 0.
int writecom(int port, int count, const void* data);
// Queues as many bytes as fit and returns how many.
int writecomdata(int port, const void* data, int count);
int getcomcarrier(int port);
// Waits until the receive ring holds at least one byte or the time runs out;
// nonzero when bytes are there.
int waitcomrx(int port, uint32_t milliseconds);
// Waits until the transmit ring and the device have sent everything queued,
// or the time runs out; nonzero when the ring is empty.
int waitcomtx(int port, uint32_t milliseconds);
