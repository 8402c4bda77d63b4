/*
 * Reads the processor's identity through the cpuid instruction and its time-stamp counter; builds
 * for other processors report no cpuid and count nanoseconds of the monotonic clock instead.
 */
#include "os/cpu.h"

#include <cstring>
#include <time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define VAROVM_X86 1
#endif

namespace os {

int cpuid(uint32_t leaf, uint32_t regs[4])
{
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#ifdef VAROVM_X86
    unsigned a, b, c, d;
    // __get_cpuid refuses a leaf above the highest supported one, and regs then keep the zeros set
    // above.
    if (!__get_cpuid(leaf, &a, &b, &c, &d))
        return 0;
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
    return 1;
#else
    (void)leaf;
    return 0;
#endif
}

CpuInfo cpuinfo()
{
    CpuInfo info{};
    uint32_t r[4];
    if (!cpuid(0, r))
        return info;
    info.hascpuid = 1;
    info.maxleaf = r[0];
    // The vendor text comes in ebx, edx, ecx order.
    std::memcpy(info.vendor + 0, &r[1], 4);
    std::memcpy(info.vendor + 4, &r[3], 4);
    std::memcpy(info.vendor + 8, &r[2], 4);
    info.vendor[12] = 0;
    if (info.maxleaf >= 1 && cpuid(1, r)) {
        const uint32_t basefamily = (r[0] >> 8) & 0xF;
        const uint32_t basemodel = (r[0] >> 4) & 0xF;
        info.stepping = r[0] & 0xF;
        info.family = basefamily == 0xF ? basefamily + ((r[0] >> 20) & 0xFF) : basefamily;
        // The extended model counts only for base families 6 and 15, the extended family only for
        // 15. An eax of 0x306A9 gives family 6, model 0x3A and stepping 9.
        info.model = basefamily == 0x6 || basefamily == 0xF ? basemodel | (((r[0] >> 16) & 0xF) << 4) : basemodel;
        info.features = r[3];
        info.features2 = r[2];
        info.mmx = (r[3] & CPU_FEATURE_MMX) != 0;
        info.tsc = (r[3] & CPU_FEATURE_TSC) != 0;
    }
    return info;
}

uint64_t readtsc()
{
#ifdef VAROVM_X86
    return __rdtsc();
#else
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
#endif
}

}
