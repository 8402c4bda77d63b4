// Processor identification and speed.
//
// identifycpu sets the flags that choose the per-processor inner loops (MMX
// rows and copies, the time-stamp counter); getcpuspeed measures the clock
// against the timer and rounds it to a plausible nominal speed.
#pragma once
#include <cstdint>

// Each 0 or 1. Before identification cpupentium and cpuhastsc read 1.
extern int cpupentium;   // family 5 or higher
extern int cpup6;        // family 6 or higher
extern int cpuhasmmx;    // feature bit 23, or the value of "ISMMX" when set
extern int cpuhastsc;    // feature bit 4
extern int cpuhascmov;   // feature bit 15
extern int cpuintel;     // "GenuineIntel"
extern int cpuamd;       // "AuthenticAMD"
extern int cpucyrix;     // "CyrixInstead", or the division test without identification
extern char cpuvendor[13];
extern uint32_t cpufamily, cpumodel, cpustepping;   // 4 bits each
// The last result of getcpuspeed. Today's clocks do not fit 32 bits.
extern uint64_t cpuspeedhz;

void identifycpu();
// The clock in Hz, rounded to a nominal speed; needs the timer running.
uint64_t getcpuspeed();
int cpuidsupported();
// Runs the identification instruction for the leaf: EAX, EBX, EDX, ECX in
// this order (zeros when the leaf is not there).
void cpuid(uint32_t regs[4], uint32_t leaf);
int iscyrix();

// What identification reads from the processor and the environment, so that
// identifycpu can be driven from a record. Leaves in cpuid's register order.
struct CpuReadings {
    int hasidentification;
    uint32_t leaf0[4];
    uint32_t leaf1[4];
    int cyrixdivision;    // the division test's answer, used without identification
    const char* ismmx;    // the "ISMMX" value, null when not set
};
void identifycpufrom(const CpuReadings& readings);

// The nominal speed for a measured whole-MHz value: the nearest multiple of
// 33 1/3, 30 or 37.5 MHz, preferring one above the measurement.
uint32_t nominalcpumhz(uint32_t mhz);
// Cycles per second for a count of calibration-loop runs per second, on a
// processor without the time-stamp counter (by the identified class).
uint64_t loopcyclespersecond(uint64_t loops);
