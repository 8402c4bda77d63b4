/*
 * Checks processor identification and speed measurement, both on made-up cpuid records and on the
 * machine running the tests. Made-up records go through identifycpufrom, which leaves its result
 * in global variables that the tests then read; identifycpu fills the same globals from the real
 * processor. Because that state is shared, tests that inject records call identifycpu again before
 * they end. The speed tests cover rounding, loop calibration and a real measurement, which needs
 * the timer running.
 */
#include "lib/core/cpuid.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "lib/reportcases.h"
#include "lib/core/timer.h"

namespace {

// A leaf-0 record for a vendor (EAX, EBX, EDX, ECX as cpuid stores them).
void vendorleaf(uint32_t regs[4], uint32_t maxleaf, const char* vendor)
{
    // The vendor must have at least 12 characters: three registers take four each, and no
    // terminator is stored.
    regs[0] = maxleaf;
    std::memcpy(&regs[1], vendor + 0, 4);
    std::memcpy(&regs[2], vendor + 4, 4);
    std::memcpy(&regs[3], vendor + 8, 4);
}

constexpr uint32_t MMX = 1u << 23, TSC = 1u << 4, CMOV = 1u << 15;

struct Flags {
    int pentium, p6, mmx, tsc, cmov, intel, amd, cyrix;
};

Flags flagsnow()
{
    return Flags{cpupentium, cpup6, cpuhasmmx, cpuhastsc, cpuhascmov, cpuintel, cpuamd, cpucyrix};
}

// Comparing bytes works because the struct is eight ints with no padding; a member of another size
// could add padding bytes that differ between equal values.
bool operator==(const Flags& a, const Flags& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints named flags
// instead of raw bytes.
void PrintTo(const Flags& f, std::ostream* os)
{
    *os << "pentium " << f.pentium << " p6 " << f.p6 << " mmx " << f.mmx << " tsc " << f.tsc << " cmov "
        << f.cmov << " intel " << f.intel << " amd " << f.amd << " cyrix " << f.cyrix;
}

class Cpu : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so injected flags do not leak into later tests.
    void TearDown() override { identifycpu(); }
};

TEST_F(Cpu, FlagsFromTheIdentificationRecords)
{
    struct Case {
        const char* name;
        int hasid;
        uint32_t maxleaf;
        const char* vendor;
        uint32_t signature;   // leaf 1 EAX
        uint32_t features;    // leaf 1 EDX
        int cyrixdivision;
        const char* ismmx;
        Flags expected;
        uint32_t family, model, stepping;
    };
    // The signature holds stepping in bits 0-3, model in bits 4-7 and family in bits 8-11: 0x681
    // gives family 6, model 8, stepping 1. Rows without leaf 1 or without cpuid still carry a
    // signature and features, to show that these are ignored.
    const Case cases[] = {
        {"intel p5 with mmx", 1, 1, "GenuineIntel", 0x543, MMX | TSC, 0, nullptr, {1, 0, 1, 1, 0, 1, 0, 0}, 5, 4, 3},
        {"amd family 6", 1, 1, "AuthenticAMD", 0x681, MMX | TSC | CMOV, 0, nullptr, {1, 1, 1, 1, 1, 0, 1, 0}, 6, 8, 1},
        {"cyrix 486", 1, 1, "CyrixInstead", 0x440, 0, 0, nullptr, {0, 0, 0, 0, 0, 0, 0, 1}, 4, 4, 0},
        {"ISMMX=0 switches mmx off", 1, 1, "GenuineIntel", 0x633, MMX | TSC, 0, "0", {1, 1, 0, 1, 0, 1, 0, 0}, 6, 3, 3},
        {"ISMMX=1 forces it on", 1, 1, "GenuineIntel", 0x543, TSC, 0, "1", {1, 0, 1, 1, 0, 1, 0, 0}, 5, 4, 3},
        // Extended family bits are not read: family 15 is still "6 or higher".
        {"family 15", 1, 0xD, "AuthenticAMD", 0x00A20F10, MMX | TSC | CMOV, 0, nullptr, {1, 1, 1, 1, 1, 0, 1, 0}, 15, 1, 0},
        {"no leaf 1", 1, 0, "GenuineIntel", 0x543, MMX | TSC, 0, "1", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {"unknown vendor", 1, 1, "SomeoneElse!", 0x543, MMX, 0, nullptr, {1, 0, 1, 0, 0, 0, 0, 0}, 5, 4, 3},
        // Without the identification instruction only the Cyrix flag can be set.
        {"no cpuid, cyrix division", 0, 0, "GenuineIntel", 0x633, MMX | TSC | CMOV, 1, "1", {0, 0, 0, 0, 0, 0, 0, 1}, 0, 0, 0},
        {"no cpuid, other", 0, 0, "GenuineIntel", 0x633, MMX, 0, "1", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed afresh for each case, so no reading carries over from the one before.
        CpuReadings in{};
        in.hasidentification = c.hasid;
        vendorleaf(in.leaf0, c.maxleaf, c.vendor);
        in.leaf1[0] = c.signature;
        in.leaf1[2] = c.features;
        in.cyrixdivision = c.cyrixdivision;
        in.ismmx = c.ismmx;
        identifycpufrom(in);
        EXPECT_EQ(flagsnow(), c.expected);
        EXPECT_EQ(cpufamily, c.family);
        EXPECT_EQ(cpumodel, c.model);
        EXPECT_EQ(cpustepping, c.stepping);
        EXPECT_STREQ(cpuvendor, c.hasid ? c.vendor : "");
    }
}

TEST_F(Cpu, IdentifiesThisMachineAndHonoursISMMX)
{
    ASSERT_EQ(cpuidsupported(), 1);
    identifycpu();
    uint32_t regs[4];
    cpuid(regs, 0);
    EXPECT_EQ(std::strlen(cpuvendor), 12u);
    EXPECT_EQ(std::memcmp(cpuvendor, &regs[1], 4), 0);   // EBX first
    EXPECT_EQ(std::memcmp(cpuvendor + 4, &regs[2], 4), 0);   // then EDX
    EXPECT_EQ(cpupentium, 1);
    EXPECT_EQ(cpuhastsc, 1);
    // The flags are 0 or 1, so the sum allows one known vendor or none.
    EXPECT_EQ(cpuintel + cpuamd + cpucyrix <= 1, true);
    EXPECT_EQ(iscyrix(), cpucyrix);
    ASSERT_EQ(cpuhasmmx, 1);   // every 64-bit processor has it

    // Only EXPECT checks stand between here and unsetenv: an ASSERT that failed would return with
    // the variable still set.
    setenv("ISMMX", "0", 1);
    identifycpu();
    EXPECT_EQ(cpuhasmmx, 0);
    unsetenv("ISMMX");
    identifycpu();
    EXPECT_EQ(cpuhasmmx, 1);
}

TEST(CpuSpeed, RoundsToANominalSpeed)
{
    struct Case {
        uint32_t measured, nominal;
    };
    // The costs noted below fit a distance weighted 1 for c33, 1.1 for c30 and 1.2 for c37, with a
    // candidate below the measurement costing eight times more: from 95 down to 90 is 5 x 8 x 1.1
    // = 44.
    const Case cases[] = {
        {199, 200},   // c33 200 above wins against c30 210 and c37 188 below
        {232, 233},   // c33 233 against c30 240 and c37 225
        {300, 300},   // exact on every rule
        {266, 267},   // 266 2/3 rounds to 267; c30 270 costs 4.4
        {450, 450},   // c30 450 is exact; c33 467 costs 17
        {95, 100},    // c33 100 costs 5, c30 90 below costs 44
        {148, 150},   // c33 133 lies below (cost 120): c30 150 (2.2) takes it, c37 150 (2.4) does not
        {0, 0},
        {3600, 3600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nominalcpumhz(c.measured), c.nominal) << c.measured;
}

TEST(CpuSpeed, LoopCalibrationByProcessorClass)
{
    struct Case {
        const char* vendor;
        uint32_t signature;
        uint64_t loops, hz;
    };
    // Each class's reference count gives its reference speed.
    const Case cases[] = {
        {"GenuineIntel", 0x633, 5635911, 233000000},
        {"GenuineIntel", 0x543, 1566759, 90000000},
        {"CyrixInstead", 0x440, 2897084, 166000000},
        {"GenuineIntel", 0x430, 565068, 33000000},
        {"GenuineIntel", 0x633, 5635911 * 2, 466000000},
    };
    for (const Case& c : cases) {
        CpuReadings in{};
        in.hasidentification = 1;
        vendorleaf(in.leaf0, 1, c.vendor);
        in.leaf1[0] = c.signature;
        // Must come before loopcyclespersecond, which is passed only the count and takes the
        // processor class from the globals.
        identifycpufrom(in);
        EXPECT_EQ(loopcyclespersecond(c.loops), c.hz) << c.vendor << " " << c.signature;
    }
    // No fixture restores the globals here, so the test does it itself.
    identifycpu();
}

TEST(CpuSpeed, MeasuresThisMachineAgainstTheTimer)
{
    identifycpu();
    inittimer(100);
    ASSERT_EQ(timerhz.load(), 100u);
    const uint64_t hz = getcpuspeed();
    shuttimer();
    EXPECT_EQ(hz, cpuspeedhz);
    EXPECT_EQ(hz % 1000000, 0u);
    // Above 32 bits on most machines today; kept whole.
    EXPECT_GT(hz, 100000000u);
    EXPECT_LT(hz, 20000000000u);
    // A nominal speed must round to itself. Dividing before the cast keeps the value within 32
    // bits, as hz itself may not fit.
    EXPECT_EQ(nominalcpumhz(static_cast<uint32_t>(hz / 1000000)), hz / 1000000);
}

TEST(CpuSpeedReports, WithoutTheTimerIsFatal)
{
    static const ReportCase cases[] = {
        {[] {
             // Stops the timer first, so the report does not depend on what earlier tests left
             // running.
             shuttimer();
             getcpuspeed();
         },
         "getcpuspeed - INITTIMER MUST BE INITIALIZED TO MEASURE CPU PERFORMANCE\nFILE win.cpuid LINE"},
    };
    expectreports(cases);
}

}
