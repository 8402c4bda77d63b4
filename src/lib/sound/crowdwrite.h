// Writes crowd files for the crowd controller, for our own crowds and tests:
// the header, the sixteen events, and the sixteen curves after it, each field
// holding the offset from itself to its curve.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct CrowdEventSpec {
    bool active = false;
    int patch = -1;           // one-shot patch, -1 none
    int boost = 0, ceiling = 0;
    int32_t riserate = 0;     // 16.16 levels a tick
    int32_t falltime = 0;
};

struct CrowdSpec {
    int startevent = 0;
    int weight = 0;           // controller weight, percent
    int lowbase = 0, lowrange = 0;
    int32_t fallbase = 1, fallrange = 0;
    int highbase = 0, highrange = 0;
    int32_t risebase = 1, riserange = 0;
    std::array<int, 8> beds = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<CrowdEventSpec, 16> events{};
    // 512 entries each; an empty curve is written flat (volume 127, bend 64).
    std::array<std::vector<int8_t>, 8> volume, bend;
};

std::vector<uint8_t> writecrowd(const CrowdSpec& layout);
