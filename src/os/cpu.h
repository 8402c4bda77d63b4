// Processor identification and the time-stamp counter.
#pragma once
#include <cstdint>

namespace os {

struct CpuInfo {
    int hascpuid;          // 0: nothing below is known
    char vendor[13];       // e.g. "GenuineIntel", nul-terminated
    uint32_t maxleaf;      // highest standard cpuid leaf
    uint32_t family;       // with the extended family folded in
    uint32_t model;        // with the extended model folded in
    uint32_t stepping;
    uint32_t features;     // leaf 1 edx
    uint32_t features2;    // leaf 1 ecx
    int mmx;               // edx bit 23
    int tsc;               // edx bit 4
};

enum : uint32_t {
    CPU_FEATURE_TSC = 1u << 4,
    CPU_FEATURE_MMX = 1u << 23,
};

// regs: eax, ebx, ecx, edx of the leaf (sub-leaf 0). 0 when the processor has
// no cpuid or not that leaf.
int cpuid(uint32_t leaf, uint32_t regs[4]);
CpuInfo cpuinfo();
// The time-stamp counter; on processors without one, a nanosecond count.
uint64_t readtsc();

}
