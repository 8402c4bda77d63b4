// What is left of a stream, read a block at a time. Built a byte at a time
// through stream iterators, the unoptimised test code took seconds under the
// sanitisers to read a sound bank or a capture.
#pragma once
#include <istream>
#include <string>

template <class Container>
Container streamrest(std::istream& in)
{
    Container out;
    char block[1 << 16];
    while (in) {
        in.read(block, sizeof block);
        out.insert(out.end(), block, block + in.gcount());
    }
    return out;
}
