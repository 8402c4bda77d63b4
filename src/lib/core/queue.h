// Queues: the program's one list type.
//
// A singly linked, intrusive list with a head and a tail, an element count, an
// optional ordering by a priority function, and its own mutex, re-entrant for
// the thread that holds it, so several threads can share a queue and a
// function called by qsafeiterate may use the same queue. Elements are the
// caller's records whose first member is the link to the next element (null
// at the tail and once the element leaves); a queue never allocates or frees
// them, and an element belongs to at most one queue at a time.
#pragma once
#include <atomic>
#include <cstdint>

struct Mutex;

// An element's priority; the default is the element's own address (its low
// 32 bits).
using QueuePriority = uint32_t (*)(void* element, void* argument);
// Tests and walk functions: nonzero = this one / go on.
using QueueTest = int (*)(void* element, void* argument);

constexpr uint32_t QUEUE_CHANGED = 1;   // flags bit 0

struct Queue {
    std::atomic<uint32_t> count;   // read without the mutex by qlength
    std::atomic<uint32_t> flags;   // QUEUE_CHANGED: set by every addition or removal
    void* head;
    void* tail;
    QueuePriority priority;
    void* priorityargument;
    Mutex* mutex;                  // null: not initialised
};

// An element as the queue sees it: the first word of the caller's record.
struct QueueLink {
    void* next;
};

void qinit(Queue* queue, QueuePriority priority, void* argument);
// Frees the mutex; the elements are not touched.
void qfree(Queue* queue);
uint32_t qlength(const Queue* queue);

void qpush(Queue* queue, void* element);     // at the head
void qbottom(Queue* queue, void* element);   // at the tail
void* qpop(Queue* queue);                    // the head, or null
void* qpoplast(Queue* queue);                // the tail, or null
// In ascending priority order (unsigned); among equal priorities the element
// inserted last comes first.
void qinsert(Queue* queue, void* element);
// 1 when the element was in the queue and is now out of it, else 0.
int qremove(Queue* queue, void* element);

// The priority lookups below give up at the first element whose priority is
// past the one sought, so they are only meaningful on a queue kept in order by
// qinsert; on a queue filled with qpush or qbottom they may miss elements.
int qposition(Queue* queue, void* element);          // 0-based, -1 when absent
uint32_t qlowpriority(Queue* queue);                 // the head's, all bits set when empty
void* qfindpriority(Queue* queue, uint32_t priority);
void* qfetchpriority(Queue* queue, uint32_t priority);

// The first element from the head the test accepts (a null test: the head).
void* qfind(Queue* queue, QueueTest test, void* argument);
void* qfindindex(Queue* queue, uint32_t index);
// As the finds, and the element found leaves the queue.
void* qfetch(Queue* queue, QueueTest test, void* argument);
void* qfetchindex(Queue* queue, uint32_t index);
// Takes out the element n + 1 places after `element`, which must be in the
// queue; null when either is not there.
void* qfetchnext(Queue* queue, void* element, uint32_t n);

// Calls `function` for the elements from the head until it returns 0 or the
// queue changes (the mutex is let go of between calls, so any change by any
// thread, or by the function, stops the walk). -1 when every element was
// visited and accepted, else the number of calls made.
int qiterate(Queue* queue, QueueTest function, void* argument);
// qiterate with the mutex held throughout: only the function can change the queue.
int qsafeiterate(Queue* queue, QueueTest function, void* argument);
