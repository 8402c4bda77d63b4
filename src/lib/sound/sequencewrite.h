// Writes sequences for the sequencer, for our own crowd patterns and anthems
// and for tests: events with their waits, in the "MIDx" or the "MD" form.
#pragma once
#include <cstdint>
#include <vector>

struct SequenceWriter {
    std::vector<uint8_t> bytes;

    // "MIDx" (events from offset 4), or "MD" version 0 (events from 8).
    explicit SequenceWriter(bool mdform = false);
    // Each event is followed by a wait of `delta` ticks before the next one.
    SequenceWriter& noteon(int channel, int note, int velocity, int delta = 0);
    SequenceWriter& noteoff(int channel, int note, int delta = 0);
    SequenceWriter& controller(int channel, int number, int value, int delta = 0);
    SequenceWriter& volume(int channel, int value, int delta = 0) { return controller(channel, 7, value, delta); }
    SequenceWriter& pan(int channel, int value, int delta = 0) { return controller(channel, 10, value, delta); }
    // The loop point is just after this event; the count after the looped part.
    SequenceWriter& looppoint(int delta = 0) { return controller(0, 20, 0, delta); }
    SequenceWriter& loopcount(int count, int delta = 0) { return controller(0, 30, count, delta); }
    SequenceWriter& program(int channel, int patch, int delta = 0);
    SequenceWriter& bend(int channel, int value, int delta = 0);
    SequenceWriter& end();
    // Any event, for damaged data in tests.
    SequenceWriter& raw(std::initializer_list<uint8_t> event);
};
