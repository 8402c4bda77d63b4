#include "lib/core/cpuid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "os/cpu.h"
#include "lib/core/fatal.h"
#include "lib/core/timer.h"

int cpupentium = 1;
int cpup6;
int cpuhasmmx;
int cpuhastsc = 1;
int cpuhascmov;
int cpuintel;
int cpuamd;
int cpucyrix;
char cpuvendor[13];
uint32_t cpufamily, cpumodel, cpustepping;
uint64_t cpuspeedhz;

namespace {

const char* const SITE = "win\\cpuid";
constexpr int TRIALS = 5;

constexpr uint32_t FEATURE_TSC = 1u << 4;
constexpr uint32_t FEATURE_CMOV = 1u << 15;
constexpr uint32_t FEATURE_MMX = 1u << 23;

// The record's register order.
enum { EAX, EBX, EDX, ECX };

int bit(uint32_t value, uint32_t mask)
{
    return (value & mask) != 0;
}

// The second-smallest nonzero trial (the smallest when only one is nonzero):
// the smallest may have lost a tick edge to a busy system.
uint64_t secondsmallest(const uint64_t (&trials)[TRIALS])
{
    uint64_t smallest = 0, second = 0;
    for (uint64_t t : trials) {
        if (!t)
            continue;
        if (!smallest || t < smallest) {
            second = smallest;
            smallest = t;
        } else if (!second || t < second) {
            second = t;
        }
    }
    return second ? second : smallest;
}

uint64_t measuretsc(uint32_t hz)
{
    if (!hz)
        libfatal(SITE, __LINE__, "getcpuspeed - INITTIMER REQUIRED TO DETERMINE CLOCK RATE\n");
    uint64_t cycles[TRIALS];
    for (uint64_t& c : cycles) {
        waitticks(1);   // start on a tick edge
        const uint64_t start = os::readtsc();
        waitticks(hz / 5);
        c = os::readtsc() - start;
    }
    return secondsmallest(cycles) * 5;
}

// Without the counter: how often a division and a tick test run in a quarter
// of a second, against the speed of a known processor of the same class.
uint64_t measureloops(uint32_t hz)
{
    uint64_t loops[TRIALS];
    for (uint64_t& count : loops) {
        waitticks(1);
        const uint32_t start = gettimerticks();
        count = 0;
        volatile int32_t dividend = 0x5555AAAA;
        volatile int32_t divisor = 33;
        volatile int32_t quotient;
        while (tickssince(start) < hz / 4) {
            quotient = dividend / divisor;
            count++;
        }
        (void)quotient;
    }
    return loopcyclespersecond(secondsmallest(loops) * 4);
}

}

void cpuid(uint32_t regs[4], uint32_t leaf)
{
    uint32_t r[4];   // eax, ebx, ecx, edx
    os::cpuid(leaf, r);
    regs[EAX] = r[0];
    regs[EBX] = r[1];
    regs[EDX] = r[3];
    regs[ECX] = r[2];
}

int cpuidsupported()
{
    uint32_t r[4];
    return os::cpuid(0, r);
}

// The flags-register division test only tells processors apart that lack the
// identification instruction; every processor this program runs on has it,
// so the vendor answers instead.
int iscyrix()
{
    uint32_t regs[4];
    cpuid(regs, 0);
    char vendor[12];
    std::memcpy(vendor + 0, &regs[EBX], 4);
    std::memcpy(vendor + 4, &regs[EDX], 4);
    std::memcpy(vendor + 8, &regs[ECX], 4);
    return std::memcmp(vendor, "CyrixInstead", 12) == 0;
}

void identifycpufrom(const CpuReadings& in)
{
    cpupentium = cpup6 = cpuhasmmx = cpuhastsc = cpuhascmov = 0;
    cpuintel = cpuamd = cpucyrix = 0;
    cpufamily = cpumodel = cpustepping = 0;
    std::memset(cpuvendor, 0, sizeof cpuvendor);

    if (!in.hasidentification) {
        cpucyrix = in.cyrixdivision ? 1 : 0;
        return;
    }
    std::memcpy(cpuvendor + 0, &in.leaf0[EBX], 4);
    std::memcpy(cpuvendor + 4, &in.leaf0[EDX], 4);
    std::memcpy(cpuvendor + 8, &in.leaf0[ECX], 4);
    if (in.leaf0[EAX] < 1)
        return;

    const uint32_t signature = in.leaf1[EAX];
    cpufamily = (signature >> 8) & 0xF;
    cpumodel = (signature >> 4) & 0xF;
    cpustepping = signature & 0xF;
    cpupentium = cpufamily >= 5;
    cpup6 = cpufamily >= 6;

    cpuintel = std::strcmp(cpuvendor, "GenuineIntel") == 0;
    cpuamd = std::strcmp(cpuvendor, "AuthenticAMD") == 0;
    cpucyrix = std::strcmp(cpuvendor, "CyrixInstead") == 0;

    const uint32_t features = in.leaf1[EDX];
    cpuhasmmx = bit(features, FEATURE_MMX);
    cpuhastsc = bit(features, FEATURE_TSC);
    cpuhascmov = bit(features, FEATURE_CMOV);

    if (in.ismmx)
        cpuhasmmx = std::strtol(in.ismmx, nullptr, 10) != 0;
}

void identifycpu()
{
    CpuReadings in{};
    in.hasidentification = cpuidsupported();
    if (in.hasidentification) {
        cpuid(in.leaf0, 0);
        if (in.leaf0[EAX] >= 1)
            cpuid(in.leaf1, 1);
    } else {
        in.cyrixdivision = iscyrix();
    }
    in.ismmx = std::getenv("ISMMX");
    identifycpufrom(in);
}

uint64_t getcpuspeed()
{
    if (!cpuhastsc)
        identifycpu();
    const uint32_t hz = timerhz.load();
    if (!hz) {
        libfatal(SITE, __LINE__, "getcpuspeed - INITTIMER MUST BE INITIALIZED TO MEASURE CPU PERFORMANCE\n");
        return 0;
    }
    const uint64_t cycles = cpuhastsc ? measuretsc(hz) : measureloops(hz);
    // Beyond any real clock only when the counter misbehaves; kept in range
    // so the rounding stays within 32 bits.
    const uint64_t mhz = std::min<uint64_t>(cycles / 1000000, 1000000);
    cpuspeedhz = static_cast<uint64_t>(nominalcpumhz(static_cast<uint32_t>(mhz))) * 1000000;
    return cpuspeedhz;
}

uint32_t nominalcpumhz(uint32_t mhz)
{
    // Rounded to the nearest, ties to even.
    const double m = mhz;
    const double c33 = std::nearbyint(std::nearbyint(m * 0.03) * 33.333332);
    const double c30 = 30 * std::nearbyint(m / 30);
    const double c37 = std::nearbyint(std::nearbyint(m / 37.5) * 37.5);
    // A candidate below the measurement costs eight times one above it.
    const auto cost = [m](double c, double weight) {
        const double e = (c - m) * weight;
        return e < 0 ? e * -8 : e;
    };
    double chosen = c33;
    if (cost(c33, 1.0) > cost(c30, 1.1))
        chosen = c30;
    if (cost(chosen, 1.0) > cost(c37, 1.2))
        chosen = c37;
    return static_cast<uint32_t>(chosen);
}

uint64_t loopcyclespersecond(uint64_t loops)
{
    double refmhz = 33, refloops = 565068;
    if (cpup6)
        refmhz = 233, refloops = 5635911;
    else if (cpupentium)
        refmhz = 90, refloops = 1566759;
    else if (cpucyrix)
        refmhz = 166, refloops = 2897084;
    const float mhz = static_cast<float>(static_cast<double>(loops) * refmhz / refloops);
    return static_cast<uint64_t>(static_cast<double>(mhz) * 1000000.0);
}
