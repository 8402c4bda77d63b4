/*
 * Exercises an intrusive singly linked queue, whose elements carry their own link and stay owned
 * by the test. Most tests use a fixture that builds a fresh queue and eight items each time; they
 * change the queue through its functions, then compare the returned element with the walk from
 * head, the tail, the length and the changed flag. That flag is shared state: the removing calls
 * set it, and iteration uses it to notice a change under its feet. The last tests cover several
 * threads on one queue, and the fatal report for a queue used before qinit or after qfree.
 */
#include "lib/core/queue.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/reportcases.h"
#include "lib/core/fatal.h"

namespace {

struct Item {
    void* next;   // the queue's link comes first
    uint32_t value;
};

uint32_t byvalue(void* element, void*)
{
    return static_cast<Item*>(element)->value;
}

// The values from head to tail, walking the links.
std::vector<uint32_t> values(const Queue& q)
{
    std::vector<uint32_t> out;
    for (void* e = q.head; e; e = static_cast<Item*>(e)->next)
        out.push_back(static_cast<Item*>(e)->value);
    return out;
}

class Queues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values run 0, 10, up to 70, so an index mistaken for a priority shows up.
        for (uint32_t i = 0; i < 8; i++)
            items[i] = Item{nullptr, i * 10};
        qinit(&q, byvalue, nullptr);
    }
    void TearDown() override { qfree(&q); }
    void clearchanged() { q.flags &= ~QUEUE_CHANGED; }
    bool changed() const { return q.flags & QUEUE_CHANGED; }

    Queue q;
    Item items[8];
};

TEST_F(Queues, PushAndBottomGiveFirstInFirstOutWithTheOppositePop)
{
    struct Case {
        void (*add)(Queue*, void*);
        void* (*take)(Queue*);
    };
    // Both pairs run on the same queue, so the empty state checked at the end of the first round
    // is also the start of the second.
    for (const Case& c : {Case{qpush, qpoplast}, Case{qbottom, qpop}}) {
        for (int i = 0; i < 4; i++)
            c.add(&q, &items[i]);
        c.add(&q, nullptr);   // ignored
        EXPECT_EQ(qlength(&q), 4u);
        for (int i = 0; i < 4; i++) {
            Item* e = static_cast<Item*>(c.take(&q));
            ASSERT_EQ(e, &items[i]);
            // An element leaves with its link cleared, although it pointed to a neighbour while
            // queued.
            EXPECT_EQ(e->next, nullptr);
        }
        EXPECT_EQ(c.take(&q), nullptr);
        EXPECT_EQ(q.head, nullptr);
        EXPECT_EQ(q.tail, nullptr);
        EXPECT_EQ(qlength(&q), 0u);
    }
}

TEST_F(Queues, InsertKeepsAscendingOrderWithTheLatestFirstAmongEquals)
{
    // As a signed number 0xF0000000 is negative and would sort before 3. The inserts give 5, then
    // 5 big, then 3 5 big, and the second 5 lands in front of the first.
    Item five1{nullptr, 5}, three{nullptr, 3}, five2{nullptr, 5}, big{nullptr, 0xF0000000u};
    qinsert(&q, &five1);
    qinsert(&q, &big);   // compared unsigned: after the small values
    qinsert(&q, &three);
    qinsert(&q, &five2);
    ASSERT_EQ(values(q), (std::vector<uint32_t>{3, 5, 5, 0xF0000000u}));
    EXPECT_EQ(qfindindex(&q, 1), &five2);
    EXPECT_EQ(qfindindex(&q, 2), &five1);
    EXPECT_EQ(q.tail, &big);
    EXPECT_EQ(qlowpriority(&q), 3u);
}

TEST(QueueDefaults, WithoutAPriorityFunctionInsertOrdersByAddress)
{
    Item items[6] = {};
    Queue q;
    qinit(&q, nullptr, nullptr);
    // Elements of one array have ascending addresses, so this shuffled order must come back as 0
    // to 5.
    for (int i : {3, 0, 5, 1, 4, 2})
        qinsert(&q, &items[i]);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(qpop(&q), &items[i]);
    EXPECT_EQ(qlowpriority(&q), 0xFFFFFFFFu);   // empty
    qfree(&q);
    EXPECT_EQ(q.mutex, nullptr);
    qfree(&q);   // twice: nothing to free
}

TEST_F(Queues, PopsOfAnEmptyQueueReturnNullAndMarkItChanged)
{
    for (void* (*take)(Queue*) : {qpop, qpoplast}) {
        clearchanged();
        EXPECT_EQ(take(&q), nullptr);
        // The flag is set though nothing left the queue, so it doesn't prove that the contents
        // differ.
        EXPECT_TRUE(changed());
    }
}

// Unlinking from each place, by qremove and by every fetch.
TEST_F(Queues, UnlinkingFromHeadMiddleTailAndTheOnlyPlace)
{
    struct Case {
        const char* name;
        int count;          // elements 0..count-1, by qbottom
        int take;           // which one leaves
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {"head", 3, 0, {10, 20}},
        {"middle", 3, 1, {0, 20}},
        {"tail", 3, 2, {0, 10}},
        {"only", 1, 0, {}},
    };
    using Remove = void* (*)(Queue*, Item*, int index);
    // Each way of unlinking is wrapped to one signature that returns the element taken. Index and
    // priority both name the same item because qbottom fills in array order and the values are
    // distinct.
    const Remove removers[] = {
        [](Queue* q, Item* e, int) -> void* { return qremove(q, e) ? e : nullptr; },
        [](Queue* q, Item*, int index) { return qfetchindex(q, static_cast<uint32_t>(index)); },
        [](Queue* q, Item* e, int) { return qfetchpriority(q, e->value); },
        [](Queue* q, Item* e, int) {
            return qfetch(q, [](void* x, void* want) { return x == want ? 1 : 0; }, e);
        },
    };
    for (const Case& c : cases) {
        for (Remove remove : removers) {
            SCOPED_TRACE(c.name);
            for (int i = 0; i < c.count; i++)
                qbottom(&q, &items[i]);
            // The qbottom calls above may have set the flag; clearing it here ties the later check
            // to the removal alone.
            clearchanged();
            EXPECT_EQ(remove(&q, &items[c.take], c.take), &items[c.take]);
            EXPECT_EQ(items[c.take].next, nullptr);
            EXPECT_TRUE(changed());
            EXPECT_EQ(values(q), c.after);
            EXPECT_EQ(qlength(&q), c.after.size());
            if (c.after.empty()) {
                EXPECT_EQ(q.head, nullptr);
                EXPECT_EQ(q.tail, nullptr);
            } else {
                EXPECT_EQ(static_cast<Item*>(q.tail)->value, c.after.back());
                EXPECT_EQ(static_cast<Item*>(q.tail)->next, nullptr);
            }
            // The tail is right: an addition goes after it.
            qbottom(&q, &items[7]);
            // With a stale tail, 70 would hang off the item just removed and the walk from head
            // would never reach it.
            EXPECT_EQ(values(q).back(), 70u);
            // Empties the queue for the next remover, which fills it again with the same items.
            while (qpop(&q)) {
            }
        }
    }
}

TEST_F(Queues, RemovingWhatIsNotThereChangesNothing)
{
    qbottom(&q, &items[0]);
    qbottom(&q, &items[1]);
    clearchanged();
    // The stranger links to a real item, so a call that trusted its link without finding it in the
    // queue would return items[5] or clear the link.
    Item stranger{&items[5], 99};
    EXPECT_EQ(qremove(&q, &stranger), 0);
    EXPECT_EQ(qremove(&q, nullptr), 0);
    EXPECT_EQ(stranger.next, &items[5]);
    EXPECT_EQ(values(q), (std::vector<uint32_t>{0, 10}));
    EXPECT_FALSE(changed());
    EXPECT_EQ(qfetchnext(&q, &stranger, 0), nullptr);   // not ours: no walk through its links
    EXPECT_EQ(qlength(&q), 2u);
}

TEST_F(Queues, FindsAndFetchesByTestIndexPriorityAndPosition)
{
    for (int i = 0; i < 5; i++)
        qinsert(&q, &items[i]);   // 0 10 20 30 40
    const QueueTest over15 = [](void* e, void*) { return static_cast<Item*>(e)->value > 15 ? 1 : 0; };

    EXPECT_EQ(qfind(&q, over15, nullptr), &items[2]);
    EXPECT_EQ(qfind(&q, nullptr, nullptr), &items[0]);   // null test: the head
    EXPECT_EQ(qfind(&q, [](void*, void*) { return 0; }, nullptr), nullptr);
    EXPECT_EQ(qfindindex(&q, 0), &items[0]);
    EXPECT_EQ(qfindindex(&q, 4), &items[4]);
    EXPECT_EQ(qfindindex(&q, 5), nullptr);   // index == count
    EXPECT_EQ(qfindpriority(&q, 30), &items[3]);
    EXPECT_EQ(qfindpriority(&q, 25), nullptr);
    EXPECT_EQ(qposition(&q, &items[3]), 3);
    EXPECT_EQ(qposition(&q, nullptr), -1);
    Item stranger{nullptr, 15};
    EXPECT_EQ(qposition(&q, &stranger), -1);
    EXPECT_EQ(qlength(&q), 5u);   // finds take nothing out

    // The offset counts from the element after the given one: 0 is its direct successor, so 1
    // after items[1] is items[3]. That leaves 0 10 20 40.
    EXPECT_EQ(qfetchnext(&q, &items[1], 1), &items[3]);   // two places after
    EXPECT_EQ(qfetchnext(&q, &items[2], 5), nullptr);      // past the tail
    EXPECT_EQ(qfetch(&q, over15, nullptr), &items[2]);
    EXPECT_EQ(values(q), (std::vector<uint32_t>{0, 10, 40}));
    // Three elements remain, so index 3 is one past the last.
    EXPECT_EQ(qfetchindex(&q, 3), nullptr);
    EXPECT_EQ(qfetchpriority(&q, 40), &items[4]);
    EXPECT_EQ(qfetchpriority(&q, 40), nullptr);
    EXPECT_EQ(values(q), (std::vector<uint32_t>{0, 10}));
}

// How far a walk gets: the function returns 0 at `stopat` (1-based, 0 never),
// or takes an element out at `removeat`.
struct Walk {
    Queue* q;
    int calls;
    int stopat;
    int removeat;
    void* victim;
};
int walkstep(void* e, void* arg)
{
    Walk* w = static_cast<Walk*>(arg);
    (void)e;
    // Counted before the comparisons, so calls is at least 1 there and a 0 in stopat or removeat
    // never matches.
    w->calls++;
    // The step still returns 1 after removing, so a walk that ends here was stopped by the change
    // and not by a refusal.
    if (w->calls == w->removeat)
        qremove(w->q, w->victim);
    return w->calls == w->stopat ? 0 : 1;
}

TEST_F(Queues, IterateStopsAtARefusalOrAChange)
{
    for (int i = 0; i < 3; i++)
        qbottom(&q, &items[i]);
    struct Case {
        const char* name;
        int stopat, removeat, victim;
        int result, calls;
    };
    // The result is the 1-based call at which the walk stopped, or -1 when it reached the end. The
    // removing row must stay last, since it leaves the shared queue one element short for whatever
    // follows.
    const Case cases[] = {
        {"all accepted", 0, 0, 0, -1, 3},
        {"refused at the second", 2, 0, 0, 2, 2},
        {"refused at the last", 3, 0, 0, 3, 3},
        {"the first takes out the third", 0, 1, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w{&q, 0, c.stopat, c.removeat, &items[c.victim]};
        q.flags |= QUEUE_CHANGED;   // a change from before is kept, not a stop
        EXPECT_EQ(qiterate(&q, walkstep, &w), c.result);
        EXPECT_EQ(w.calls, c.calls);
        EXPECT_TRUE(changed());
        // This walk removes nothing, so the row that stopped at 1 because of its removal now runs
        // through and gives -1.
        Walk safe{&q, 0, c.stopat, 0, nullptr};
        EXPECT_EQ(qsafeiterate(&q, walkstep, &safe), c.result == 1 ? -1 : c.result);
    }
    EXPECT_EQ(qiterate(&q, nullptr, nullptr), 0);
}

TEST_F(Queues, AFunctionUnderSafeIterateMayUseTheSameQueue)
{
    for (int i = 0; i < 4; i++)
        qbottom(&q, &items[i]);
    Walk w{&q, 0, 0, 2, &items[3]};
    // The mutex is re-entrant: the removal inside does not deadlock, and it
    // stops the walk like any other change.
    EXPECT_EQ(qsafeiterate(&q, walkstep, &w), 2);
    EXPECT_EQ(values(q), (std::vector<uint32_t>{0, 10, 20}));
}

// Several threads on one queue: nothing lost, nothing twice.
TEST(QueueThreads, ConcurrentProducersAndConsumers)
{
    constexpr int PRODUCERS = 4, EACH = 2000;
    // Each item belongs to one producer and its value is its own index in the pool, which lets the
    // consumers' results be tallied by value.
    static Item pool[PRODUCERS * EACH];
    Queue q;
    qinit(&q, byvalue, nullptr);
    std::atomic<int> taken{0};
    std::vector<int> seen(PRODUCERS * EACH, 0);
    std::vector<std::thread> threads;
    for (int p = 0; p < PRODUCERS; p++)
        threads.emplace_back([&, p] {
            for (int i = 0; i < EACH; i++) {
                Item* e = &pool[p * EACH + i];
                e->value = static_cast<uint32_t>(p * EACH + i);
                // The three ways of adding are mixed, so no order can be expected at the far end,
                // only that each item arrives once.
                if (i % 3 == 0)
                    qinsert(&q, e);
                else if (i % 3 == 1)
                    qpush(&q, e);
                else
                    qbottom(&q, e);
            }
        });
    // One list per consumer, so they need no lock; they are merged after the joins.
    std::vector<int> local[2];
    for (int c = 0; c < 2; c++)
        threads.emplace_back([&, c] {
            while (taken.load() < PRODUCERS * EACH) {
                void* e = c ? qpop(&q) : qpoplast(&q);
                // Null only means the consumers are ahead of the producers for now; the loop ends
                // by the count of items taken.
                if (e) {
                    local[c].push_back(static_cast<int>(static_cast<Item*>(e)->value));
                    taken++;
                }
                // Walks the list while other threads change it. The result is ignored because such
                // a change may stop the walk anywhere.
                qiterate(&q, [](void*, void*) { return 1; }, nullptr);
            }
        });
    for (auto& t : threads)
        t.join();
    for (auto& l : local)
        for (int v : l)
            seen[v]++;
    // Counts the entries equal to 1: an item lost (0) or taken twice (2) would each bring the
    // total below 8000.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), PRODUCERS * EACH);
    EXPECT_EQ(qlength(&q), 0u);
    qfree(&q);
}

TEST(QueueReports, AnUninitialisedQueueIsFatal)
{
    static const ReportCase cases[] = {
        {[] {
             static Queue q{};
             // The null element is ignored on a working queue, so the report shows that the queue
             // itself is checked first.
             qpush(&q, nullptr);
         },
         "qpush - UNINITIALIZED QUEUE [0-9a-f]{8,} USED.\nFILE cmn.queue LINE"},
        {[] {
             static Queue q;
             // Set up and then freed: a freed queue is reported just like one that was never
             // initialised.
             qinit(&q, nullptr, nullptr);
             qfree(&q);
             libreporterrors = 0;   // reported whatever its value
             qiterate(&q, nullptr, nullptr);
         },
         "qiterate - UNINITIALIZED QUEUE [0-9a-f]{8,} USED.\n"},
        {[] {
             static Queue q{};
             qfetchnext(&q, nullptr, 0);
         },
         "qfetchnext - UNINITIALIZED QUEUE"},
    };
    expectreports(cases);
}

}
