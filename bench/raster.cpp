// The shared rasteriser: textured, bilinear, Gouraud-shaded, depth-tested
// triangles of about 64 pixels into a 640 x 480 buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "os/raster/raster.h"

namespace {

// Textured (565, bilinear), Gouraud-shaded, w-buffered triangles of about 64
// pixels: scattered over the screen, each in a place of its own (the buffers'
// rows mostly out of the cache), or laid side by side as a mesh draws them.
void TexturedTriangles(benchmark::State& bench, bool scattered)
{
    std::vector<uint16_t> colour(640 * 480), depth(640 * 480, 0xFFFF);
    raster::Target target;
    target.colour = colour.data();
    target.colourpitch = 640;
    target.depth = depth.data();
    target.depthpitch = 640;
    target.width = 640;
    target.height = 480;

    std::vector<uint8_t> texels(64 * 64 * 2);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
    raster::Texture texture;
    texture.format = raster::TEX_565;
    texture.width = texture.height = 64;
    texture.texels[0] = texels.data();

    raster::State state;
    state.clipx1 = 640;
    state.clipy1 = 480;
    state.units[0].texture = &texture;
    state.units[0].bilinearmin = state.units[0].bilinearmag = true;
    state.colour = raster::Combine{raster::F_SCALEOTHER, raster::K_LOCAL, raster::SRC_ITERATED, raster::SRC_TEXTURE, false};
    state.alpha = state.colour;
    state.depthmode = raster::DEPTH_W;
    state.depthfunc = raster::CMP_LEQUAL;
    state.depthmask = true;

    auto vertex = [](float x, float y, float oow, float s, float t, float shade) {
        raster::Vertex v{};
        v.x = x;
        v.y = y;
        v.oow = oow;
        v.r = shade;
        v.g = 255.0f - shade;
        v.b = 128.0f;
        v.a = 255.0f;
        v.s[0] = s * oow;
        v.t[0] = t * oow;
        return v;
    };
    uint32_t seed = 1;
    int64_t drawn = 0;
    float meshx = 0.0f, meshy = 0.0f;
    for (auto _ : bench) {
        seed = seed * 1664525u + 1013904223u;
        float x, y;
        if (scattered) {
            x = static_cast<float>(seed % 620);
            y = static_cast<float>((seed >> 12) % 460);
        } else {
            x = meshx;
            y = meshy;
            meshx += 11.0f;
            if (meshx > 620.0f) {
                meshx = 0.0f;
                meshy = meshy > 440.0f ? 0.0f : meshy + 12.0f;
            }
        }
        const float w = 0.05f + static_cast<float>((seed >> 20) & 255) / 512.0f;
        // Legs of 11 and 12 pixels: 66 pixels.
        raster::drawtriangle(target, state, vertex(x, y, w, 0.1f, 0.1f, 40), vertex(x + 11, y, w, 0.6f, 0.1f, 200),
                             vertex(x, y + 12, w * 1.1f, 0.1f, 0.7f, 90));
        drawn++;
        if ((drawn & 4095) == 0)
            std::fill(depth.begin(), depth.end(), 0xFFFF);
    }
    bench.SetItemsProcessed(drawn);
    benchmark::DoNotOptimize(colour.data());
}
BENCHMARK_CAPTURE(TexturedTriangles, scattered, true);
BENCHMARK_CAPTURE(TexturedTriangles, meshed, false);

}  // namespace

BENCHMARK_MAIN();
