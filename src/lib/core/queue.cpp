/*
 * Keeps intrusive lists by rewriting the link word at the start of the caller's records, with
 * head, tail and count updated under the queue's mutex. Public operations other than qinit, qfree
 * and qlength open a Held first, then use the find helpers, unlink or their own splice; those
 * helpers take no lock themselves. Additions and removals raise QUEUE_CHANGED, which qiterate
 * clears at its start and watches to learn whether its place in the list still holds. qinit must
 * come first, since a queue without a mutex is reported and left alone.
 */
#include "lib/core/queue.h"

#include <cinttypes>

#include "lib/core/fatal.h"
#include "lib/core/threads.h"

namespace {

const char* const SITE = "cmn\\queue";

// Returns a reference, so callers both read and assign the link through it; the element must not
// be null.
void*& nextof(void* element)
{
    return static_cast<QueueLink*>(element)->next;
}

uint32_t addresspriority(void* element, void*)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element));
}

void reportuninitialised(const char* name, const Queue* queue)
{
    libfatal(SITE, __LINE__, "%s - UNINITIALIZED QUEUE %08" PRIxPTR " USED.\n", name,
             reinterpret_cast<uintptr_t>(queue));
}

// Holds a queue's mutex for one operation; reports a queue without one.
class Held {
public:
    // The outcome is kept in ok, so the destructor unlocks exactly when this locked. The queue's
    // mutex pointer must stay the same for the whole scope, because the destructor reads it again.
    Held(Queue* queue, const char* name) : q(queue), ok(queue && queue->mutex)
    {
        if (ok)
            lockmutex(q->mutex);
        else
            reportuninitialised(name, queue);
    }
    ~Held()
    {
        if (ok)
            unlockmutex(q->mutex);
    }
    // A copy would unlock the same mutex a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    explicit operator bool() const { return ok; }

private:
    Queue* q;
    bool ok;
};

uint32_t priorityof(const Queue* queue, void* element)
{
    return queue->priority(element, queue->priorityargument);
}

void markchanged(Queue* queue)
{
    queue->flags.fetch_or(QUEUE_CHANGED);
}

// Under the mutex.
bool unlink(Queue* queue, void* element)
{
    // The element is compared by address until it is found, so one that is not in this queue is
    // never read or altered.
    if (!element || !queue->head)
        return false;
    if (queue->head == element) {
        queue->head = nextof(element);
        if (!queue->head)
            queue->tail = nullptr;
    } else {
        // A single link has no way back, so the predecessor is found by walking from the head.
        // Taking C out of A, B, C stops at B, whose link becomes null and which becomes the tail.
        void* before = queue->head;
        while (before && nextof(before) != element)
            before = nextof(before);
        if (!before)
            return false;
        nextof(before) = nextof(element);
        if (queue->tail == element)
            queue->tail = before;
    }
    queue->count.fetch_sub(1);
    nextof(element) = nullptr;
    markchanged(queue);
    return true;
}

// Under the mutex: takes out an element a fetch has found.
void* takefound(Queue* queue, void* element, const char* name)
{
    if (!element)
        return nullptr;
    // The find and this removal share one hold of the mutex, so no other thread can take the
    // element in between.
    if (!unlink(queue, element)) {
        libfatal(SITE, __LINE__, "%s - FOUND ELEMENT THAT COULD NOT BE REMOVED!", name);
        return nullptr;
    }
    return element;
}

// Under the mutex.
void* findtest(Queue* queue, QueueTest test, void* argument)
{
    void* element = queue->head;
    if (!test)
        return element;
    while (element && !test(element, argument))
        element = nextof(element);
    return element;
}

void* findindex(Queue* queue, uint32_t index)
{
    void* element = queue->head;
    // The element is tested before the index is counted down, so an index past the end gives null.
    // In A, B, C index 2 steps twice and stops at C.
    while (element && index--)
        element = nextof(element);
    return element;
}

void* findpriority(Queue* queue, uint32_t priority)
{
    for (void* element = queue->head; element; element = nextof(element)) {
        const uint32_t value = priorityof(queue, element);
        if (value == priority)
            return element;
        // With priorities 3, 5, 9 a search for 4 ends at the 5 and gives null without looking at
        // the 9.
        if (value > priority)
            break;
    }
    return nullptr;
}

}

// Overwrites the fields without looking at them, so a queue in use must be emptied and passed to
// qfree first. If no mutex can be had the pointer stays null, and later locked operations report
// the queue instead of touching it.
void qinit(Queue* queue, QueuePriority priority, void* argument)
{
    queue->count = 0;
    queue->flags = 0;
    queue->head = nullptr;
    queue->tail = nullptr;
    queue->priority = priority ? priority : addresspriority;
    queue->priorityargument = argument;
    queue->mutex = allocmutex();
    if (!queue->mutex)
        reportuninitialised("qinit", queue);
}

void qfree(Queue* queue)
{
    // Clearing the pointer below makes a second call do nothing. No thread may be using the queue
    // at this point, as the mutex is not taken.
    if (!queue || !queue->mutex)
        return;
    freemutex(queue->mutex);
    queue->mutex = nullptr;
}

uint32_t qlength(const Queue* queue)
{
    return queue->count.load();
}

void qpush(Queue* queue, void* element)
{
    Held hold(queue, "qpush");
    if (!hold || !element)
        return;
    nextof(element) = queue->head;
    queue->head = element;
    // Only an empty queue has no tail; its first element is both ends.
    if (!queue->tail)
        queue->tail = element;
    queue->count.fetch_add(1);
    markchanged(queue);
}

void qbottom(Queue* queue, void* element)
{
    Held hold(queue, "qbottom");
    if (!hold || !element)
        return;
    nextof(element) = nullptr;
    if (queue->tail)
        nextof(queue->tail) = element;
    else
        queue->head = element;
    queue->tail = element;
    queue->count.fetch_add(1);
    markchanged(queue);
}

void* qpop(Queue* queue)
{
    Held hold(queue, "qpop");
    if (!hold)
        return nullptr;
    // Raised before the head is looked at, so even a pop from an empty queue ends a qiterate walk
    // in progress.
    markchanged(queue);
    void* element = queue->head;
    return unlink(queue, element) ? element : nullptr;
}

void* qpoplast(Queue* queue)
{
    Held hold(queue, "qpoplast");
    if (!hold)
        return nullptr;
    markchanged(queue);
    // unlink has to walk from the head to reach the tail's predecessor, so this takes longer as
    // the queue grows, unlike qpop.
    void* element = queue->tail;
    return unlink(queue, element) ? element : nullptr;
}

void qinsert(Queue* queue, void* element)
{
    Held hold(queue, "qinsert");
    if (!hold || !element)
        return;
    const uint32_t value = priorityof(queue, element);
    void* before = nullptr;
    void* at = queue->head;
    // The strict comparison stops at the first equal priority. Inserting a 5 into 2, 5, 9 leaves
    // before at the 2 and at on the old 5, so the new element goes between them.
    while (at && priorityof(queue, at) < value) {
        before = at;
        at = nextof(at);
    }
    nextof(element) = at;
    if (before)
        nextof(before) = element;
    else
        queue->head = element;
    if (!at)
        queue->tail = element;
    queue->count.fetch_add(1);
    markchanged(queue);
}

int qremove(Queue* queue, void* element)
{
    Held hold(queue, "qremove");
    return hold && unlink(queue, element) ? 1 : 0;
}

int qposition(Queue* queue, void* element)
{
    Held hold(queue, "qposition");
    if (!hold || !element)
        return -1;
    // The priority function is called on the element before it is known to be in the queue, so it
    // must be a valid record either way.
    const uint32_t value = priorityof(queue, element);
    int index = 0;
    for (void* at = queue->head; at; at = nextof(at), index++) {
        if (at == element)
            return index;
        // Equal priorities do not stop the search, since the element may stand behind others of
        // its own priority.
        if (priorityof(queue, at) > value)
            break;
    }
    return -1;
}

uint32_t qlowpriority(Queue* queue)
{
    Held hold(queue, "qlowpriority");
    if (!hold || !queue->head)
        return 0xFFFFFFFFu;
    return priorityof(queue, queue->head);
}

void* qfind(Queue* queue, QueueTest test, void* argument)
{
    Held hold(queue, "qfind");
    // The element stays in the queue and the mutex is released on return, so another thread may
    // remove it before the caller uses it; qfetch avoids that.
    return hold ? findtest(queue, test, argument) : nullptr;
}

void* qfindindex(Queue* queue, uint32_t index)
{
    Held hold(queue, "qfindindex");
    return hold ? findindex(queue, index) : nullptr;
}

void* qfindpriority(Queue* queue, uint32_t priority)
{
    Held hold(queue, "qfindpriority");
    return hold ? findpriority(queue, priority) : nullptr;
}

void* qfetch(Queue* queue, QueueTest test, void* argument)
{
    Held hold(queue, "qfetch");
    return hold ? takefound(queue, findtest(queue, test, argument), "qfetch") : nullptr;
}

void* qfetchindex(Queue* queue, uint32_t index)
{
    Held hold(queue, "qfetchindex");
    return hold ? takefound(queue, findindex(queue, index), "qfetchindex") : nullptr;
}

void* qfetchpriority(Queue* queue, uint32_t priority)
{
    Held hold(queue, "qfetchpriority");
    return hold ? takefound(queue, findpriority(queue, priority), "qfetchpriority") : nullptr;
}

void* qfetchnext(Queue* queue, void* element, uint32_t n)
{
    Held hold(queue, "qfetchnext");
    if (!hold || !element)
        return nullptr;
    // Walking links from an element of another queue would run through that
    // queue unlocked: the element must be one of ours.
    void* at = queue->head;
    while (at && at != element)
        at = nextof(at);
    if (!at)
        return nullptr;
    // This first step makes n = 0 mean the direct successor. In A, B, C, starting from A with n =
    // 1, it reaches B here and C in the loop.
    at = nextof(at);
    while (at && n--)
        at = nextof(at);
    return takefound(queue, at, "qfetchnext");
}

int qiterate(Queue* queue, QueueTest function, void* argument)
{
    void* element;
    uint32_t kept;
    {
        Held hold(queue, "qiterate");
        if (!hold || !function)
            return 0;
        // Clears the flag for this walk but remembers whether it was set, and puts it back at the
        // end, so a walk nested in another does not hide an earlier change from the outer one.
        kept = queue->flags.fetch_and(~QUEUE_CHANGED) & QUEUE_CHANGED;
        element = queue->head;
    }
    // The mutex is let go of around each call; the link to the next element is
    // read under it, after the call, and only while nothing has changed.
    int calls = 0;
    while (element && !(queue->flags.load() & QUEUE_CHANGED)) {
        const int keepgoing = function(element, argument);
        calls++;
        Held hold(queue, "qiterate");
        if (!hold)
            return calls;
        // A refusal is turned into a change, so one flag ends the loop and selects the result
        // below. With three elements and a refusal on the second, the result is 2.
        if (!keepgoing)
            markchanged(queue);
        // If the function removed the element its link is already null or belongs to another
        // queue, so it is not followed once the flag is set.
        element = queue->flags.load() & QUEUE_CHANGED ? nullptr : nextof(element);
    }
    Held hold(queue, "qiterate");
    if (!hold)
        return calls;
    // An empty queue also gives -1. A change made during the last call gives the number of calls,
    // although every element was visited.
    const int result = queue->flags.load() & QUEUE_CHANGED ? calls : -1;
    queue->flags.fetch_or(kept);
    return result;
}

int qsafeiterate(Queue* queue, QueueTest function, void* argument)
{
    // The holds inside qiterate nest in this one, so other threads stay shut out while the
    // function runs, and a slow function keeps them waiting.
    Held hold(queue, "qsafeiterate");
    return hold ? qiterate(queue, function, argument) : 0;
}
