// Serial ports on termios.
//
// COM port n (index 0..SERIALPORTS-1) is a configured device: by default the
// serial device "/dev/ttyS<n>" (or the path of the environment variable
// VAROVM_COM<n+1>=PATH[,CARRIER]), or a path set with setserialdevice, or one
// end of a pseudo-terminal pair made with serialptypair. A port is opened raw and
// non-blocking; reads and writes never block, and serialwait blocks until the
// port can be read or written, or until serialwake is called.
//
// Carrier detect comes from the line of a real serial device. A
// pseudo-terminal has no carrier line, so for one the carrier is what was
// configured (setserialcarrier changes it while the port is open).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

constexpr int SERIALPORTS = 16;

// Carrier settings of a configured device.
constexpr int CARRIER_LINE = -1;   // read the line (real devices)

struct SerialPort;

// The device of a COM port: a path, and the carrier to report (CARRIER_LINE,
// 0 or 1). An empty path restores the default.
void setserialdevice(int index, const std::string& path, int carrier = CARRIER_LINE);
// Makes a pseudo-terminal pair and configures port a as its master end and
// port b as its slave end, both reporting carrier 1. False when the system has
// none to give.
bool serialptypair(int a, int b);
// Forgets the devices of both ports of a pair made above (closing its ends
// once no open port uses them), or the path of a port.
void clearserialdevice(int index);
void setserialcarrier(int index, int carrier);

// Null when the device cannot be opened.
SerialPort* serialopen(int index);
void serialclose(SerialPort* port);
// Line settings: the speed in bits per second, data bits 5..8, parity
// (0 none, 1 odd, 2 even, 3 mark, 4 space) and stop bits (0 one, 1 one and a
// half, 2 two). False when the device refuses them.
bool serialsetline(SerialPort* port, uint32_t baud, int databits, int parity, int stopbits);
// Discards what the device holds in either direction.
void serialpurge(SerialPort* port, bool received, bool transmitted);
int serialcarrier(SerialPort* port);
// Bytes taken or written; 0 when none can be now; -1 on an error of the device.
int serialread(SerialPort* port, void* buffer, size_t size);
int serialwrite(SerialPort* port, const void* data, size_t size);
// Waits until the port can be read (with `reading`) or written (with
// `writing`), a wake-up comes or the time runs out. Bit 0: readable; bit 1:
// writable; 0: time-out or wake-up; -1: the device failed or hung up.
int serialwait(SerialPort* port, bool reading, bool writing, uint32_t milliseconds);
// Ends the current or next serialwait on the port, from any thread.
void serialwake(SerialPort* port);

// DTR up or down (a pseudo-terminal has none: nothing happens).
void serialsetdtr(SerialPort* port, bool on);

// One wait over several ports, for a thread that serves them all: a waker
// ends it from any thread.
struct SerialWaker;
SerialWaker* serialmakewaker();
void serialfreewaker(SerialWaker* waker);
void serialwakeup(SerialWaker* waker);
// Waits until one of the ports can do what `wanted` asks (bit 0 read, bit 1
// write), the waker is woken or the time runs out. `events` gets for each
// port bit 0 readable, bit 1 writable, bit 2 failed or hung up. The number of
// ports with an event; 0 on a time-out or wake-up.
int serialwaitmany(SerialPort* const* ports, const int* wanted, int count, SerialWaker* waker,
                   uint32_t milliseconds, int* events);

// ---- relay lines -------------------------------------------------------------
//
// A pseudo-terminal for a program that stands in for the cable between two
// others: the device end, made raw, is linked at a path that a program opens
// as its COM port's device (setserialdevice); the relay reads and writes the
// other end.
struct RelayLine;
// Null, with the reason in `error`, when the system has no pair to give or
// the link cannot be made (an existing path is never replaced).
RelayLine* openrelayline(const std::string& linkpath, std::string* error);
// Closes the pair and removes the link.
void closerelayline(RelayLine* line);
// True while a program holds the device end open.
bool relaylineinuse(RelayLine* line);
// Bytes taken or written; 0 when none can be now; -1 when no program holds
// the device end.
int relaylineread(RelayLine* line, void* buffer, size_t size);
int relaylinewrite(RelayLine* line, const void* data, size_t size);
// Waits until a line whose bit is in `readmask` has bytes to read, or the
// time runs out (on the clock): the mask of readable lines, 0 on time-out.
// While a line is not in use the wait ends within a few real milliseconds,
// so that its caller sees the device end opened soon.
uint32_t relaylinewait(RelayLine* const* lines, int count, uint32_t readmask, uint32_t milliseconds);

}
