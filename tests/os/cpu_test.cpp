/*
 * Checks the processor description against a direct cpuid query, and that the time stamp counter
 * advances.
 */
#include "os/cpu.h"

#include <cctype>
#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(Cpu, IdentifiesTheProcessorAndItsFeatures)
{
    const os::CpuInfo info = os::cpuinfo();
    uint32_t regs[4];
    if (!os::cpuid(0, regs)) {
        EXPECT_EQ(info.hascpuid, 0);
        GTEST_SKIP() << "no cpuid on this processor";
    }
    ASSERT_EQ(info.hascpuid, 1);
    // Leaf 0 spells the vendor in three four-byte registers, so twelve characters precede the
    // terminator.
    EXPECT_EQ(std::strlen(info.vendor), 12u);
    for (int i = 0; i < 12; i++)
        EXPECT_TRUE(std::isprint(static_cast<unsigned char>(info.vendor[i])));
    EXPECT_EQ(info.maxleaf, regs[0]);
    EXPECT_GE(info.family, 4u);
    EXPECT_EQ(info.mmx, (info.features & os::CPU_FEATURE_MMX) != 0);
    EXPECT_EQ(info.tsc, (info.features & os::CPU_FEATURE_TSC) != 0);
    // Every 64-bit x86 processor has both.
    EXPECT_EQ(info.mmx, 1);
    EXPECT_EQ(info.tsc, 1);
}

TEST(Cpu, TimeStampCounterMovesForward)
{
    const uint64_t a = os::readtsc();
    uint64_t b = a;
    // Two reads may return the same count; the bound makes a stuck counter fail below instead of
    // hanging.
    for (int i = 0; i < 1000000 && b == a; i++)
        b = os::readtsc();
    EXPECT_GT(b, a);
}

}
