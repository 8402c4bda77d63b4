// Movie files: writes movies of generated pictures with a sound track, and
// lists the chunks of a movie file.
//
//   movietool make OUT.DCT KIND     KIND: bars, ball or gradient
//   movietool dump FILE
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "shell/moviepic.h"
#include "shell/moviewrite.h"

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAMES = 30;   // two seconds at 15 a second
constexpr int QUANTSCALE = 3;

void put(std::vector<uint8_t>& rgb, int x, int y, int r, int g, int b)
{
    uint8_t* p = &rgb[(size_t(y) * WIDTH + x) * 3];
    p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
}

// Seven colour bars sliding to the left.
std::vector<uint8_t> bars(int frame)
{
    static const int colours[7][3] = {{200, 200, 200}, {200, 200, 30}, {30, 200, 200}, {30, 200, 30},
                                      {200, 30, 200}, {200, 30, 30},   {30, 30, 200}};
    std::vector<uint8_t> rgb(WIDTH * HEIGHT * 3);
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const int* c = colours[((x + frame * 6) * 7 / WIDTH) % 7];
            const int shade = y < HEIGHT * 3 / 4 ? 0 : 60;
            put(rgb, x, y, c[0] - shade, c[1] - shade, c[2] - shade);
        }
    return rgb;
}

// A ball bouncing over a sky gradient.
std::vector<uint8_t> ball(int frame)
{
    std::vector<uint8_t> rgb(WIDTH * HEIGHT * 3);
    const double t = frame / double(FRAMES);
    const double bx = 40 + t * (WIDTH - 80), by = HEIGHT - 40 - std::fabs(std::sin(t * 2 * M_PI)) * 150;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const double d = std::hypot(x - bx, y - by);
            if (d < 24)
                put(rgb, x, y, 230 - int(d * 3), 90, 40);
            else if (y > HEIGHT - 16)
                put(rgb, x, y, 40, 140, 50);
            else
                put(rgb, x, y, 60 + y / 3, 110 + y / 4, 220);
        }
    return rgb;
}

// A diagonal gradient whose hues turn.
std::vector<uint8_t> gradient(int frame)
{
    std::vector<uint8_t> rgb(WIDTH * HEIGHT * 3);
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const double a = (x + y) / double(WIDTH + HEIGHT) * 2 * M_PI + frame * 0.2;
            put(rgb, x, y, int(128 + 100 * std::sin(a)), int(128 + 100 * std::sin(a + 2.1)),
                int(128 + 100 * std::sin(a + 4.2)));
        }
    return rgb;
}

int make(const char* out, const char* kind)
{
    std::vector<uint8_t> (*draw)(int) = nullptr;
    if (!std::strcmp(kind, "bars"))
        draw = bars;
    else if (!std::strcmp(kind, "ball"))
        draw = ball;
    else if (!std::strcmp(kind, "gradient"))
        draw = gradient;
    if (!draw) {
        std::fprintf(stderr, "movietool: unknown kind %s (bars, ball, gradient)\n", kind);
        return 1;
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < FRAMES; f++)
        pictures.push_back(draw(f));
    const std::vector<uint8_t> movie = writemovie(pictures, WIDTH, HEIGHT, QUANTSCALE, FRAMES);
    FILE* file = std::fopen(out, "wb");
    if (!file || std::fwrite(movie.data(), 1, movie.size(), file) != movie.size()) {
        std::fprintf(stderr, "movietool: cannot write %s\n", out);
        if (file)
            std::fclose(file);
        return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

int dump(const char* name)
{
    FILE* file = std::fopen(name, "rb");
    if (!file) {
        std::fprintf(stderr, "movietool: cannot read %s\n", name);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const uint8_t* c = &bytes[at];
        const uint32_t size = readle32(c + 4);
        const std::string id(reinterpret_cast<const char*>(c), 4);
        std::printf("%8zu %s %7u", at, id.c_str(), size);
        if (size < 8 || size > bytes.size() - at) {
            std::printf("  bad size\n");
            return 1;
        }
        if (id == "mTCD" && size >= PICTURECHUNK_HEADER)
            std::printf("  %d x %d, quantiser %d", int16_t(readle16(c + 12)), int16_t(readle16(c + 14)),
                        int16_t(readle16(c + 20)));
        else if ((id == "SCDl" || id == "SCCl") && size >= 12)
            std::printf("  %u", readle32(c + 8));
        std::printf("\n");
        if (id == "SCEl")
            return 0;
        at += size;
    }
    std::printf("no end chunk\n");
    return 1;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "make"))
        return make(argv[2], argv[3]);
    if (argc == 3 && !std::strcmp(argv[1], "dump"))
        return dump(argv[2]);
    std::fprintf(stderr, "usage: movietool make OUT.DCT bars|ball|gradient\n       movietool dump FILE\n");
    return 2;
}
