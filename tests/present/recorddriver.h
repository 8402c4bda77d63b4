// A rendering driver that records the drawing calls it gets, installed in
// the driver entry table for one test.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "lib/korven/korven.h"

struct DriverCall {
    char kind;                           // 't' tri, 'q' quad, 'm' triangle mesh, 's' texture
    std::vector<DriverVertex> vertices;  // in drawing order (a mesh: its triangles' corners)
    int triangles;
    TextureHandle texture;
};

inline std::vector<DriverCall>& drivercalls()
{
    static std::vector<DriverCall> calls;
    return calls;
}

class RecordingDriver {
public:
    RecordingDriver()
    {
        saved = korven;
        korven = DriverEntryTable{};
        korven.KORVEN_drawtri = [](const DriverVertex* a, const DriverVertex* b, const DriverVertex* c) {
            drivercalls().push_back({'t', {*a, *b, *c}, 1, 0});
        };
        korven.KORVEN_drawquad = [](const DriverVertex* a, const DriverVertex* b, const DriverVertex* c,
                                    const DriverVertex* d) { drivercalls().push_back({'q', {*a, *b, *c, *d}, 2, 0}); };
        korven.KORVEN_drawtrimesh = [](int32_t count, const DriverVertex* base, const int32_t* indices) {
            DriverCall call{'m', {}, count, 0};
            for (int32_t i = 0; i < 3 * count; i++)
                call.vertices.push_back(base[indices[i]]);
            drivercalls().push_back(call);
        };
        korven.KORVEN_settexture = [](TextureHandle t) -> int32_t {
            drivercalls().push_back({'s', {}, 0, t});
            return 1;
        };
        drivercalls().clear();
    }
    ~RecordingDriver() { korven = saved; }
    // The calls without the texture selections.
    static std::vector<DriverCall> draws()
    {
        std::vector<DriverCall> out;
        for (const DriverCall& c : drivercalls())
            if (c.kind != 's')
                out.push_back(c);
        return out;
    }
    static std::string kinds()
    {
        std::string s;
        for (const DriverCall& c : draws())
            s += c.kind;
        return s;
    }

private:
    DriverEntryTable saved;
};
