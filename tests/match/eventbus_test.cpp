// The match event bus: callbacks, tasks, limits.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "match/eventbus.h"
#include "match/matchstate.h"

namespace {

std::vector<std::string> calls;
int taskresult[3];
uint32_t lastticks;

void cba(int id) { calls.push_back("a" + std::to_string(id)); }
void cbb(int id) { calls.push_back("b" + std::to_string(id)); }
void cbc(int id) { calls.push_back("c" + std::to_string(id)); }
void cbd(int) {}
void cbe(int) {}
void cbf(int) {}
int taska(int, uint32_t t) { calls.push_back("ta"); lastticks = t; return taskresult[0]; }
int taskb(int, uint32_t) { calls.push_back("tb"); return taskresult[1]; }
int taskc(int, uint32_t) { calls.push_back("tc"); return taskresult[2]; }

class EventBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        matchstate = MatchState{};
        aiclearevents();
        calls.clear();
        taskresult[0] = taskresult[1] = taskresult[2] = 0;
    }
};

TEST_F(EventBus, CallbacksInOrderAndLimits)
{
    const MatchEventCallback five[5] = {cba, cbb, cbc, cbd, cbe};
    for (MatchEventCallback cb : five)
        EXPECT_EQ(aiaddeventhandler(4, cb), 1);
    EXPECT_EQ(aiaddeventhandler(4, cbf), 0);   // a sixth is refused
    EXPECT_EQ(aihaseventhandler(4, cbf), 0);
    EXPECT_EQ(aiaddeventhandler(4, nullptr), 0);
    EXPECT_EQ(aiaddeventhandler(49, cba), 0);
    EXPECT_EQ(aiaddeventhandler(-1, cba), 0);
    EXPECT_EQ(aiaddeventhandler(48, cba), 1);

    airaiseevent(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"a4", "b4", "c4"}));

    // Removing the first moves the others down; they keep their order.
    calls.clear();
    EXPECT_EQ(aideleventhandler(4, cba), 1);
    EXPECT_EQ(aideleventhandler(4, cba), 0);
    EXPECT_EQ(aideleventhandler(4, nullptr), 0);
    EXPECT_EQ(aihaseventhandler(4, cba), 0);
    EXPECT_EQ(aiaddeventhandler(4, cbf), 1);   // the freed last slot takes it
    aicalleventhandlers(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"b4", "c4"}));

    // The same callback may be added twice and is then called twice.
    calls.clear();
    EXPECT_EQ(aiaddeventhandler(7, cbc), 1);
    EXPECT_EQ(aiaddeventhandler(7, cbc), 1);
    airaiseevent(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"c7", "c7"}));

    // Ids outside the table do nothing.
    calls.clear();
    airaiseevent(49);
    airaiseevent(-3);
    EXPECT_EQ(aiserviceevent(1000), 0);
    EXPECT_TRUE(calls.empty());

    aiclearevents();
    calls.clear();
    airaiseevent(4);
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventBus, ServiceWithoutTasks)
{
    EXPECT_EQ(aiserviceevent(2), 0);   // never raised: nothing called
    airaiseevent(2);
    EXPECT_EQ(aiserviceevent(2), 0);   // no tasks: inactive again
    EXPECT_EQ(aiaddeventtask(2, taska), 1);
    EXPECT_EQ(aiserviceevent(2), 0);   // not raised since
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventBus, TasksRunUntilDone)
{
    ASSERT_EQ(aiaddeventtask(20, taska), 1);
    ASSERT_EQ(aiaddeventtask(20, taskb), 1);
    matchstate.eventclock = 100;
    airaiseevent(20);
    taskresult[0] = 1;
    taskresult[1] = 0;
    matchstate.eventclock = 103;
    EXPECT_EQ(aiserviceevent(20), 1);
    EXPECT_EQ(lastticks, 3u);
    // b reported done: only a is called while it runs.
    calls.clear();
    matchstate.eventclock = 110;
    EXPECT_EQ(aiserviceevent(20), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"ta"}));
    EXPECT_EQ(lastticks, 10u);

    // Raising again restarts the time but keeps b done.
    airaiseevent(20);
    calls.clear();
    EXPECT_EQ(aiserviceevent(20), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"ta"}));
    EXPECT_EQ(lastticks, 0u);

    // a finishes: the event is over and both will run on the next raise.
    taskresult[0] = 0;
    EXPECT_EQ(aiserviceevent(20), 0);
    calls.clear();
    EXPECT_EQ(aiserviceevent(20), 0);
    EXPECT_TRUE(calls.empty());
    airaiseevent(20);
    aiserviceevent(20);
    EXPECT_EQ(calls, (std::vector<std::string>{"ta", "tb"}));
}

TEST_F(EventBus, TaskLimitsAndRemoval)
{
    EXPECT_EQ(aiaddeventtask(9, nullptr), 0);
    EXPECT_EQ(aiaddeventtask(49, taska), 0);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(aiaddeventtask(9, i % 2 ? taskb : taska), 1);
    EXPECT_EQ(aiaddeventtask(9, taskc), 0);
    EXPECT_EQ(aihaseventtask(9, taskc), 0);
    EXPECT_EQ(aihaseventtask(9, taskb), 1);
    EXPECT_EQ(aideleventtask(9, taskc), 0);

    // A task that moves down a slot keeps its own done flag.
    aiclearevents();
    aiaddeventtask(9, taska);
    aiaddeventtask(9, taskb);
    aiaddeventtask(9, taskc);
    airaiseevent(9);
    taskresult[0] = 1;
    taskresult[1] = 1;
    taskresult[2] = 0;
    EXPECT_EQ(aiserviceevent(9), 1);
    EXPECT_EQ(aideleventtask(9, taskb), 1);
    calls.clear();
    taskresult[2] = 1;
    EXPECT_EQ(aiserviceevent(9), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"ta"}));
    // A task added into the freed slot runs.
    EXPECT_EQ(aiaddeventtask(9, taskb), 1);
    calls.clear();
    aiserviceevent(9);
    EXPECT_EQ(calls, (std::vector<std::string>{"ta", "tb"}));
}

TEST_F(EventBus, OperationsTable)
{
    EXPECT_EQ(aieventops.raise, &airaiseevent);
    EXPECT_EQ(aieventops.service, &aiserviceevent);
}

} // namespace
