// The timer on the manual clock for the link tests, moved on by a thread of
// its own one tick at a time with a pass of the link service finished after
// each, so that what the tests count in ticks is close to exact.
#pragma once
#include <atomic>
#include <functional>
#include <vector>
#include <thread>

#include "lib/core/manualtimer.h"
#include "lib/net/connection.h"
#include "link/linkplay.h"
#include "link/netlink.h"

namespace tickclock {

using manualtimer::waitfor;

// Ticks one after another on a thread of its own.
class Clock {
public:
    void start()
    {
        timer.start(1000);
        running = true;
        thread = std::thread([this] {
            while (running.load()) {
                // The clock on by a millisecond at a time until the next
                // tick, then a pass of the secondary timer begun after it
                // (the tick signals it too; the two may make one pass or
                // two).
                const uint32_t before = timerticks.load();
                while (timerticks.load() == before && running.load())
                    timer.runto(timer.now() + 1);
                const uint32_t passes = wintimerpasses();
                signalwintimer();
                if (wintimerrunning())
                    waitfor([passes] { return wintimerpasses() != passes || !wintimerrunning(); });
            }
        });
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
        timer.stop();
    }

private:
    manualtimer::Timer timer;
    std::atomic<bool> running{false};
    std::thread thread;
};

// A bound on any one wait of the link tests, in ticks: far beyond what a
// working link needs, so that a broken one ends the test instead of hanging it.
constexpr uint32_t TICKBOUND = 400000;

// On the calling thread's link, as the match timer does: sends the scripted
// controls of one step a tick unless the backlog holds them back, and takes
// the frames (their phase, then the records of `records` machines), calling
// `taken` with each frame's index. Stops early when the link ends or its
// status is set.
inline std::vector<std::vector<uint8_t>> lockstep(int machine, int steps, int records,
                                                  std::vector<uint8_t> (*controls)(int machine, int step),
                                                  const std::function<void(int)>& taken = {})
{
    std::vector<std::vector<uint8_t>> frames;
    int sent = 0;
    const uint32_t start = timerticks.load();
    uint32_t lastsend = start - 1;
    while (int(frames.size()) < steps && getnetsession() && getnetstatus() == 0 &&
           timerticks.load() - start < TICKBOUND) {
        bool moved = false;
        if (sent < steps && timerticks.load() != lastsend && !checknetbacklog()) {
            const std::vector<uint8_t> r = controls(machine, sent);
            if (sendnetcontrols(r.data())) {
                lastsend = timerticks.load();
                sent++;
                moved = true;
            }
        }
        uint8_t frame[LINKPACKET_BYTES];
        while (int(frames.size()) < steps && receivenetcontrols(frame)) {
            std::vector<uint8_t> f{uint8_t(packetphase(frame))};
            f.insert(f.end(), frame + LINKPAYLOAD_AT, frame + LINKPAYLOAD_AT + records * LINKCONTROLS_BYTES);
            frames.push_back(f);
            if (taken)
                taken(int(frames.size()) - 1);
            moved = true;
        }
        if (!moved)
            sleeptick();
    }
    return frames;
}

}
