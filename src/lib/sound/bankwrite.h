// Writers of patches and banks, for our own sound data and for tests: regions
// with their tags, sample parts, envelopes, curves and modulation tables, in a
// loose patch (sample data after it, offsets from the patch) or in a bank of
// version 2 or 4 (sample data after the patches, offsets from the image).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct PatchRegion {
    // Region tags 0..37 other than the offset tags, in the order written.
    std::vector<std::pair<int, int32_t>> tags;
    std::vector<std::pair<int32_t, int32_t>> envelope;   // (duration, level) segments; empty: none
    std::vector<int8_t> volumecurve, pancurve, bendcurve; // 128 entries, or empty
    std::vector<int8_t> tremolo, vibrato;                 // one entry a tick, or empty
    // The sample part.
    int bits = 16, channels = 1, compression = 0, rate = 22050;
    int32_t count = 0;
    int32_t loopstart = -1, loopend = -1;   // loop end >= 0 writes both
    int quality = -1;                      // -1: not written
    int method = -1;                       // 3D method, -1: not written
    bool hardwareslot = false;             // write tag 0x93
    std::vector<uint8_t> data;             // the sample data
};

struct PatchSpec {
    std::vector<PatchRegion> regions;
    bool headersize = true;   // the header-size field (flag bit 1)
};

// A loose patch: header, tag stream, tables, then the sample data; offsets
// count from the patch's first byte.
std::vector<uint8_t> writepatch(const PatchSpec& patch);
// A bank image: header, entries (a null entry pointer is an empty entry),
// patches, then every sample's data.
std::vector<uint8_t> writebank(const std::vector<const PatchSpec*>& patches, int version);
