// COM ports for the serial and modem links.
//
// Up to 16 ports, each with a 512-byte receive ring and a 512-byte transmit
// ring. One COM I/O thread, shared by every open port, moves bytes between
// the devices and the rings, so callers never block on the line: writes
// queue, reads take what has arrived, and the commands that change a port
// (kick, purge receive, purge transmit, close) are posted for the thread to
// carry out. The thread exists while at least one port is open. One lock
// guards every slot and ring; no wait holds it.
#pragma once
#include <cstdint>

namespace os {
struct SerialPort;
}

constexpr int COMPORTS = 16;
constexpr int COMRINGSIZE = 512;
// The baud table: 16 speeds, then the modem's guard time in ticks
// (timerhz / 4, set on first use).
constexpr int COMBAUDS = 17;
constexpr int COMBAUD_57600 = 13;
constexpr int COMBAUD_GUARD = 16;

// Posted commands.
enum : int32_t { COMCMD_NONE, COMCMD_KICK, COMCMD_PURGERX, COMCMD_PURGETX, COMCMD_CLOSE };

// Opens COM port index + 1 into its slot unless already open; the slot, or
// -1. The device is the serial stand-in's (os/serial.h: VAROVM_COM<n+1>).
int opencomport(int index, int flags = 0);
// Attaches an open device to slot n, or to the highest free slot for -1: the
// slot, or -1 (the device is then not taken).
int attachcomport(int n, os::SerialPort* device);
int iscomportopen(int port);
// Line settings: a baud index 0..16 (or a rate above that), the parity code
// (0 none, 1 odd, 3 even, else none), the stop-bits code (1 two, else one)
// and the data-bits code (bits - 5). Nonzero when the device took them.
int setcomparams(int port, int baud, int parity, int stopbits, int databits);
// The speed of a baud index (or the rate itself above 16).
uint32_t comrate(int baud);
void setcomdtr(int port);
void clrcomdtr(int port);
void purgecomrx(int port);
void purgecomtx(int port);
// Posts the close and waits, a tick at a time, until the thread has let go of
// the slot; the last close ends the thread.
void closecomport(int port);
// Every open port (also an exit function, registered by the first open).
void closeallcomports();
int getcomtxfree(int port);
int getcomrxcount(int port);
// Copies up to count received bytes without taking them.
int peekcom(int port, int count, void* buffer);
// Takes up to count received bytes: how many (0 when the port is not open).
int readcom(int port, int count, void* buffer);
// Waits (yielding) until count bytes are there or `ticks` system ticks
// passed, then takes what is there.
int readcomwait(int port, int count, void* buffer, uint32_t ticks);
// Queues all count bytes when the transmit ring has room for all, and returns
// count; otherwise 0.
int writecom(int port, int count, const void* data);
// Queues as many bytes as fit and returns how many.
int writecomdata(int port, int count, const void* data);
int getcomcarrier(int port);
// 1 when the port's device hung up or failed (the far end went away): the
// port carries nothing more until it is opened again, which opens the device
// anew.
int getcomhungup(int port);
// Waits until the receive ring holds at least one byte or the time runs out;
// nonzero when bytes are there.
int waitcomrx(int port, uint32_t milliseconds);
// Waits until the transmit ring and the device have sent everything queued,
// or the time runs out; nonzero when the ring is empty.
int waitcomtx(int port, uint32_t milliseconds);
// 1 while the COM I/O thread runs; how many threads have started (tests).
int comiothreadrunning();
uint32_t comiothreadsstarted();
// The passes the COM I/O thread made over the ports (tests).
uint32_t comiothreadpasses();
