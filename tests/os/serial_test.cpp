// Serial ports over pseudo-terminal pairs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "os/serial.h"

namespace {

// Joins ports 2 and 3 as one pseudo-terminal pair, so bytes written to the first handle are read
// from the second; line settings, carrier and waking are then checked on port 3.
TEST(Serial, APseudoTerminalPairCarriesBytesAndReportsTheConfiguredCarrier)
{
    ASSERT_TRUE(os::serialptypair(2, 3));
    os::SerialPort* a = os::serialopen(2);
    os::SerialPort* b = os::serialopen(3);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(os::serialsetline(b, 9600, 8, 0, 0));
    EXPECT_FALSE(os::serialsetline(b, 9600, 9, 0, 0));
    EXPECT_EQ(os::serialwrite(a, "ping", 4), 4);
    ASSERT_EQ(os::serialwait(b, true, false, 5000) & 1, 1);
    char got[8] = {};
    EXPECT_EQ(os::serialread(b, got, sizeof got), 4);
    EXPECT_STREQ(got, "ping");
    EXPECT_EQ(os::serialread(b, got, sizeof got), 0);
    EXPECT_EQ(os::serialcarrier(b), 1);
    os::setserialcarrier(3, 0);
    EXPECT_EQ(os::serialcarrier(b), 0);

    std::atomic<int> woke{-2};
    std::thread waiter([&] { woke = os::serialwait(b, true, false, 60000); });
    // The wake may come before the waiter has entered serialwait, so it has to be kept for that
    // wait and not be lost.
    os::serialwake(b);
    waiter.join();
    EXPECT_EQ(woke.load(), 0);
    os::serialclose(a);
    os::serialclose(b);
    os::clearserialdevice(2);
    EXPECT_EQ(os::serialopen(os::SERIALPORTS), nullptr);
}

}
