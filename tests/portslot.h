// A range of UDP ports of this test process's own. Tests that link machines
// through the network stand-in (and the programs they start) bind fixed
// ports from a base: two test processes running at once must never share a
// range, or one's broadcasts and relayed datagrams reach the other's games.
// A process claims a slot by locking a file named for it in the temporary
// directory; the lock goes with the process however it ends, so a slot is
// free again once its holder is gone, and every checkout's tests on the
// machine take turns alike. The slots lie below the system's ephemeral
// ports, which any socket bound to port 0 may be given.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

// A slot holds the instances' ranges (512 ports), a second set a few hundred
// above them and a relay's port: 1024 ports.
constexpr int TESTPORTFIRST = 10000;
constexpr int TESTPORTSPAN = 1024;
constexpr int TESTPORTSLOTS = (32768 - TESTPORTFIRST) / TESTPORTSPAN;

// The first port of this process's slot: the same on every call. Waits while
// every slot is held (as many test processes as slots use the network at
// once); a process that finds none within minutes stops with a message.
inline uint16_t testportbase()
{
    static const uint16_t base = [] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        for (;;) {
            for (int slot = 0; slot < TESTPORTSLOTS; slot++) {
                const std::filesystem::path path =
                    std::filesystem::temp_directory_path() / ("varovm-ports-" + std::to_string(slot) + ".lock");
                const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                if (fd < 0)
                    continue;
                // Kept open: the slot is this process's until it ends.
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                    return uint16_t(TESTPORTFIRST + slot * TESTPORTSPAN);
                ::close(fd);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "no test port slot came free in %s\n",
                             std::filesystem::temp_directory_path().c_str());
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }();
    return base;
}
