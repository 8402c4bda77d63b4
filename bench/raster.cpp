// The shared rasteriser: textured, bilinear, Gouraud-shaded, depth-tested
// triangles of about 64 pixels into a 640 x 480 buffer; and a whole frame of
// the demo match as the 3D-card stand-ins draw it.
#include <benchmark/benchmark.h>

#include <cmath>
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

// One frame of the demo match at 640 x 480 as the Glide driver hands it to
// the card, by the states, counts and sizes of the draws of a frame of the
// running demo (averaged over a thousand): everything blends by source
// alpha and dithers; the stands and the pitch are some twenty large
// perspective triangles of a 64 x 64 565 texture filling the screen about
// one and a third times; keyed 8-bit sprites; a few thousand small
// untextured and textured triangles of figures, shadows and panels; some
// 240 antialiased markings. The Direct3D stand-in draws the same through a
// z-buffer instead of a w-buffer.
struct DemoFrame {
    static constexpr int W = 640, H = 480;
    std::vector<uint16_t> colour, depth;
    raster::Target target;
    std::vector<uint8_t> ground, sprites, panel, shirts, badges, page;
    raster::Texture groundtex, spritetex, paneltex, shirttex, badgetex, pagetex;
    uint32_t palette[256];
    raster::DepthMode depthmode;

    // The players' figures far off as the running program draws them,
    // which the frame above leaves out: about 1,900 filtered 8-bit
    // triangles of two or three pixels a frame, their rows mostly one pixel
    // wide, a few of them keyed.
    bool figures;

    // The pitch tinted as some venues draw it: over the ground, the same
    // quads again in one translucent colour of a 4444 texture page (a
    // small patch of it all alike, every corner's coordinates there).
    bool tinted = false;
    static constexpr float TINTS = 193.0f / 256.0f, TINTT = 63.5f / 256.0f;

    DemoFrame(raster::DepthMode mode, bool withfigures)
        : colour(W * H), depth(W * H), depthmode(mode), figures(withfigures)
    {
        target.colour = colour.data();
        target.colourpitch = W;
        target.depth = depth.data();
        target.depthpitch = W;
        target.width = W;
        target.height = H;
        uint32_t seed = 5;
        auto fill = [&seed](std::vector<uint8_t>& texels, size_t bytes) {
            texels.resize(bytes);
            for (uint8_t& b : texels) {
                seed = seed * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(seed >> 24);
            }
        };
        for (uint32_t i = 0; i < 256; i++)
            palette[i] = i * 0x010305u;
        fill(ground, 64 * 64 * 2);
        fill(sprites, 256 * 256);
        fill(panel, 256 * 256 * 2);
        fill(shirts, 128 * 128);
        fill(badges, 128 * 128 * 2);
        fill(page, 256 * 256 * 2);
        for (int t = 56; t < 72; t++)
            for (int s = 184; s < 200; s++) {
                page[2 * (t * 256 + s)] = 0x34;      // green 3, blue 4
                page[2 * (t * 256 + s) + 1] = 0x62;  // alpha 6, red 2
            }
        maketexture(groundtex, raster::TEX_565, 64, ground);
        maketexture(spritetex, raster::TEX_P8, 256, sprites);
        maketexture(paneltex, raster::TEX_4444, 256, panel);
        maketexture(shirttex, raster::TEX_P8, 128, shirts);
        maketexture(badgetex, raster::TEX_565, 128, badges);
        maketexture(pagetex, raster::TEX_4444, 256, page);
    }

    void maketexture(raster::Texture& t, raster::TexFormat format, int size, const std::vector<uint8_t>& texels)
    {
        t.format = format;
        t.width = t.height = size;
        t.texels[0] = texels.data();
        t.palette = palette;
    }

    // The state the driver leaves for a draw: modulated by the iterated
    // colour (or that colour alone), blended, dithered, depth-tested.
    raster::State state(const raster::Texture* texture, bool bilinear) const
    {
        raster::State s;
        s.clipx1 = W;
        s.clipy1 = H;
        s.units[0].texture = texture;
        s.units[0].bilinearmin = s.units[0].bilinearmag = bilinear;
        s.units[0].wraps = s.units[0].wrapt = true;
        s.colour = texture ? raster::Combine{raster::F_SCALEOTHER, raster::K_LOCAL, raster::SRC_ITERATED,
                                             raster::SRC_TEXTURE, false}
                           : raster::Combine{raster::F_LOCAL, raster::K_ZERO, raster::SRC_ITERATED,
                                             raster::SRC_CONSTANT, false};
        s.alpha = s.colour;
        s.srcblend = raster::B_SRCALPHA;
        s.dstblend = raster::B_ONEMINUSSRCALPHA;
        s.dither = true;
        s.depthmode = depthmode;
        s.depthfunc = raster::CMP_LEQUAL;
        s.depthmask = true;
        return s;
    }

    static raster::Vertex vertex(float x, float y, float oow, float s, float t, float alpha)
    {
        raster::Vertex v{};
        v.x = x;
        v.y = y;
        v.oow = oow;
        v.z = 65535.0f * (1.0f - oow);
        v.r = 200.0f;
        v.g = 230.0f;
        v.b = 180.0f;
        v.a = alpha;
        v.s[0] = s * oow;
        v.t[0] = t * oow;
        return v;
    }

    // A band of the screen in `quads` perspective quads, nearer at the bottom;
    // its texture repeated, or with `at` every corner's coordinates.
    void band(const raster::State& s, float y0, float y1, int quads, float repeats, const float* at = nullptr)
    {
        const float step = static_cast<float>(W) / static_cast<float>(quads);
        const float far = 0.02f + y0 / H * 0.3f, near = 0.02f + y1 / H * 0.3f;
        for (int q = 0; q < quads; q++) {
            const float x0 = step * static_cast<float>(q), x1 = x0 + step;
            const float s0 = at ? at[0] : repeats * static_cast<float>(q), s1 = at ? at[0] : s0 + repeats;
            const float t0 = at ? at[1] : 0.0f, t1 = at ? at[1] : repeats;
            const raster::Vertex a = vertex(x0, y0, far, s0, t0, 255), b = vertex(x1, y0, far, s1, t0, 255),
                                 c = vertex(x1, y1, near, s1, t1, 255), d = vertex(x0, y1, near, s0, t1, 255);
            raster::drawtriangle(target, s, a, b, c);
            raster::drawtriangle(target, s, c, d, a);
        }
    }

    // `count` right triangles of about `pixels` each, spread over the pitch.
    void scatter(const raster::State& s, int count, float pixels, float alpha, uint32_t& seed)
    {
        const float leg = std::sqrt(2.0f * pixels);
        for (int i = 0; i < count; i++) {
            seed = seed * 1664525u + 1013904223u;
            const float x = static_cast<float>(seed % static_cast<uint32_t>(W - leg));
            const float y = 140.0f + static_cast<float>((seed >> 11) % static_cast<uint32_t>(H - 140 - leg));
            const float oow = 0.05f + y / H * 0.25f;
            raster::drawtriangle(target, s, vertex(x, y, oow, 0.1f, 0.1f, alpha),
                                 vertex(x + leg, y, oow, 0.6f, 0.1f, alpha),
                                 vertex(x, y + leg, oow, 0.1f, 0.7f, alpha));
        }
    }

    // 22 players of 86 triangles of about 2.4 pixels each, every player's
    // within a box of 10 x 24 pixels somewhere on the pitch; the texture's
    // coordinates of each triangle a few texels of its own. Two in a
    // hundred are keyed.
    void drawfigures(uint32_t& seed) const
    {
        const raster::State s = state(&shirttex, true);
        raster::State keyed = s;
        keyed.chromakey = true;
        keyed.chromacolour = palette[0];
        keyed.alphafunc = raster::CMP_GEQUAL;
        keyed.alpharef = 8;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const float leg = std::sqrt(2.0f * 2.4f);
        for (int player = 0; player < 22; player++) {
            const float px = static_cast<float>(next() % (W - 20)), py = 150.0f + static_cast<float>(next() % 300);
            const float oow = 0.05f + py / H * 0.25f;
            for (int i = 0; i < 86; i++) {
                const float x = px + static_cast<float>(next() % 1000) / 100.0f;
                const float y = py + static_cast<float>(next() % 2400) / 100.0f;
                const float u = static_cast<float>(next() % 1000) / 1000.0f, v = static_cast<float>(next() % 1000) / 1000.0f;
                raster::drawtriangle(target, i % 50 == 7 ? keyed : s, vertex(x, y, oow, u, v, 255),
                                     vertex(x + leg, y, oow, u + 0.02f, v, 255),
                                     vertex(x, y + leg, oow, u, v + 0.02f, 255));
            }
        }
    }

    void draw()
    {
        clear();
        drawscene();
    }

    void clear()
    {
        raster::State s = state(nullptr, true);
        const uint32_t sky = 0xFF4060A0u;
        const uint16_t far = 0xFFFF;
        raster::clear(target, s, &sky, &far);
    }

    void drawscene()
    {
        // The stands, the far band and the pitch.
        const raster::State groundstate = state(&groundtex, true);
        band(groundstate, 0, 200, 4, 4);
        band(groundstate, 100, 170, 2, 2);
        band(groundstate, 130, 480, 4, 6);
        if (tinted) {
            const float at[2] = {TINTS, TINTT};
            band(state(&pagetex, true), 130, 480, 4, 0, at);
        }
        uint32_t seed = 11;
        // Keyed sprites: colour key on the texel, alpha test.
        raster::State keyed = state(&spritetex, true);
        keyed.chromakey = true;
        keyed.chromacolour = palette[0];
        keyed.alphafunc = raster::CMP_GEQUAL;
        keyed.alpharef = 8;
        scatter(keyed, 37, 840, 255, seed);
        // Figures and shadows in plain colour.
        const raster::State plain = state(nullptr, true);
        scatter(plain, 81, 200, 120, seed);
        scatter(plain, 2200, 11, 255, seed);
        // Panels and numbers, point sampled and filtered; shirts and badges.
        scatter(state(&paneltex, false), 114, 128, 255, seed);
        scatter(state(&paneltex, true), 85, 58, 255, seed);
        scatter(state(&shirttex, true), 224, 17, 255, seed);
        scatter(state(&badgetex, true), 238, 8, 255, seed);
        if (figures)
            drawfigures(seed);
        // The markings.
        const raster::State markings = state(&paneltex, false);
        for (int i = 0; i < 240; i++) {
            const float x = static_cast<float>(20 + (i * 37) % 560), y = static_cast<float>(160 + (i * 53) % 300);
            raster::drawaaline(target, markings, vertex(x, y, 0.2f, 0.5f, 0.5f, 255),
                               vertex(x + 50.0f, y + static_cast<float>(i % 9) * 3.0f, 0.2f, 0.5f, 0.5f, 255));
        }
    }
};

void DemoMatchFrame(benchmark::State& bench, raster::DepthMode mode, bool figures, bool tinted = false)
{
    DemoFrame frame(mode, figures);
    frame.tinted = tinted;
    for (auto _ : bench) {
        frame.draw();
        benchmark::DoNotOptimize(frame.colour.data());
    }
    bench.counters["frames/s"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(DemoMatchFrame, glide, raster::DEPTH_W, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DemoMatchFrame, direct3d, raster::DEPTH_Z, false)->Unit(benchmark::kMillisecond);
// The same frame with the figures far off.
void DemoMatchWithFigures(benchmark::State& bench, raster::DepthMode mode)
{
    DemoMatchFrame(bench, mode, true);
}
BENCHMARK_CAPTURE(DemoMatchWithFigures, glide, raster::DEPTH_W)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DemoMatchWithFigures, direct3d, raster::DEPTH_Z)->Unit(benchmark::kMillisecond);
// The same with the pitch tinted, as the demo of some seeds draws it.
void DemoMatchTinted(benchmark::State& bench, raster::DepthMode mode)
{
    DemoMatchFrame(bench, mode, true, true);
}
BENCHMARK_CAPTURE(DemoMatchTinted, glide, raster::DEPTH_W)->Unit(benchmark::kMillisecond);

// The frame as the running program draws it: the buffers are cleared as
// the last frame is shown, then the match, the picture's copy to the
// window and everything else the program does push them and the textures
// out of the caches before the frame is drawn. Here a walk over more
// memory than the caches hold does that, outside the time taken.
void DemoMatchCold(benchmark::State& bench, raster::DepthMode mode)
{
    DemoFrame frame(mode, true);
    std::vector<uint64_t> elsewhere((64u << 20) / sizeof(uint64_t));
    uint64_t mark = 0;
    for (auto _ : bench) {
        frame.clear();
        bench.PauseTiming();
        mark++;
        for (uint64_t& word : elsewhere)
            word += mark;
        benchmark::DoNotOptimize(elsewhere.data());
        bench.ResumeTiming();
        frame.drawscene();
        benchmark::DoNotOptimize(frame.colour.data());
    }
}
BENCHMARK_CAPTURE(DemoMatchCold, glide, raster::DEPTH_W)->Unit(benchmark::kMillisecond);

// The figures alone, over a frame drawn once: what their 1,892 triangles cost.
void DemoFigures(benchmark::State& bench, raster::DepthMode mode)
{
    DemoFrame frame(mode, false);
    frame.draw();
    for (auto _ : bench) {
        uint32_t seed = 3;
        frame.drawfigures(seed);
    }
    bench.SetItemsProcessed(bench.iterations() * 22 * 86);
}
BENCHMARK_CAPTURE(DemoFigures, glide, raster::DEPTH_W)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
