// Writes sequences (see sequencewrite.h).
#include "lib/sound/sequencewrite.h"

#include <cstring>

// Builds a sequence in memory. The constructor writes the header, whose length fixes where events
// begin; the event methods append delta, status and data through raw and return the writer, so
// calls chain. Bytes stay in call order, so end belongs last.
SequenceWriter::SequenceWriter(bool mdform)
{
    if (mdform)
        bytes = {'M', 'D', 0, 0, 0, 0, 0, 0};
    else
        bytes = {'M', 'I', 'D', 'x'};
}

namespace {

// Keeps the low eight bits: a delta of 300 is written as 44.
uint8_t byte(int v)
{
    return static_cast<uint8_t>(v & 0xFF);
}

}  // namespace

SequenceWriter& SequenceWriter::raw(std::initializer_list<uint8_t> event)
{
    bytes.insert(bytes.end(), event);
    return *this;
}

SequenceWriter& SequenceWriter::noteon(int channel, int note, int velocity, int delta)
{
    return raw({byte(delta), byte(0x90 | (channel & 15)), byte(note), byte(velocity)});
}

SequenceWriter& SequenceWriter::noteoff(int channel, int note, int delta)
{
    return raw({byte(delta), byte(0x80 | (channel & 15)), byte(note), 0});
}

SequenceWriter& SequenceWriter::controller(int channel, int number, int value, int delta)
{
    return raw({byte(delta), byte(0xB0 | (channel & 15)), byte(number), byte(value)});
}

SequenceWriter& SequenceWriter::program(int channel, int patch, int delta)
{
    return raw({byte(delta), byte(0xC0 | (channel & 15)), byte(patch)});
}

// The sequencer takes the bend from the second data byte, so the first is 0.
SequenceWriter& SequenceWriter::bend(int channel, int value, int delta)
{
    return raw({byte(delta), byte(0xE0 | (channel & 15)), 0, byte(value)});
}

SequenceWriter& SequenceWriter::end()
{
    return raw({0, 0xF0, 0x2F});
}
