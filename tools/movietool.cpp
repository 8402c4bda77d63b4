// Movie files: writes movies of generated pictures with a sound track of
// their own (a jingle made to fit the pictures), and lists the chunks of a
// movie file.
//
//   movietool make OUT.DCT KIND     KIND: bars, ball or gradient
//   movietool clips DIR             movies 1..27, short clips, under their names
//   movietool dump FILE
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "shell/moviepic.h"
#include "shell/movies.h"
#include "shell/moviewrite.h"
#include "soundkit/synth.h"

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

// The short clips of movies 1..27: one second of a stadium coming nearer,
// its stands in colours of the movie's own, a band of the movie's number of
// bars across the sky so that a captured frame tells the clips apart.
constexpr int CLIP_FRAMES = 15;

std::vector<uint8_t> clip(int frame, int number)
{
    std::vector<uint8_t> rgb(WIDTH * HEIGHT * 3);
    const double hue = number * 0.61;
    const int sr = int(120 + 100 * std::sin(hue)), sg = int(120 + 100 * std::sin(hue + 2.1)),
              sb = int(120 + 100 * std::sin(hue + 4.2));
    const double near = 0.55 + 0.45 * frame / double(CLIP_FRAMES - 1);   // the stadium grows
    const int horizon = HEIGHT / 2 - int(near * 30);
    const int pitchtop = horizon + int(near * 40);
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const double across = (x - WIDTH / 2) / (WIDTH / 2.0 * near);   // -1..1 inside the ground
            if (y < horizon) {
                const int bar = x * 28 / WIDTH;   // 28 slots, the first `number` lit
                const bool lit = y > 12 && y < 24 && bar < number && x % (WIDTH / 28) > 2;
                put(rgb, x, y, lit ? 250 : 70 + y / 2, lit ? 230 : 110 + y / 3, lit ? 90 : 200);
            } else if (y < pitchtop || std::fabs(across) > 1.0) {
                put(rgb, x, y, sr, sg, sb);
            } else {
                const bool line = std::fabs(across) < 0.02;
                put(rgb, x, y, line ? 235 : 40, line ? 235 : 140, line ? 235 : 50);
            }
        }
    return rgb;
}

// ---- sound tracks: two seconds each, at the movie sound's rate -------------------

using synth::Wave;

constexpr double SECONDS = double(FRAMES) / 15;
constexpr double TRACKPEAK = 0.65;   // a little below the title music

double note(int semitones)   // from A4
{
    return 440.0 * std::pow(2.0, semitones / 12.0);
}

// A struck bar: the note and a bright overtone that dies first.
Wave mallet(double hz, double seconds)
{
    Wave w = synth::sine(hz, seconds);
    synth::envelope(w, 0.002, seconds);
    Wave bright = synth::sine(hz * 4, seconds * 0.3);
    synth::envelope(bright, 0.001, seconds * 0.3);
    synth::mixin(w, bright, 0, 0.3);
    return w;
}

// A brass-like note: a sawtooth, softened, with a quick swell.
Wave brass(double hz, double seconds)
{
    Wave w = synth::saw(hz, seconds, 10, 5.5, 0.004);
    synth::lowpass(w, 2400);
    synth::fades(w, 0.025, std::min(0.12, seconds * 0.4));
    return w;
}

// A bouncing ball: a soft thud with a little click.
Wave bounce(synth::Rng& rng)
{
    Wave w = synth::sweep(150, 55, 0.22);
    synth::envelope(w, 0.002, 0.22);
    Wave click = synth::noise(rng, 0.02);
    synth::bandpass(click, 2800, 1.2);
    synth::envelope(click, 0.0005, 0.02);
    synth::mixin(w, click, 0, 0.4);
    return w;
}

// A cymbal: bright noise dying away.
Wave cymbal(synth::Rng& rng, double seconds)
{
    Wave w = synth::noise(rng, seconds);
    synth::highpass(w, 5000);
    synth::envelope(w, 0.003, seconds);
    return w;
}

// Tones of a chord together, held and dying away.
Wave chord(std::initializer_list<int> notes, double seconds, bool brassy)
{
    Wave w;
    for (int n : notes) {
        Wave t = brassy ? brass(note(n), seconds) : synth::saw(note(n), seconds, 6);
        if (!brassy)
            synth::lowpass(t, 1500);
        synth::mixin(w, t, 0, 0.5);
    }
    synth::fades(w, brassy ? 0.02 : 0.3, seconds * 0.6);
    return w;
}

// The bouncing ball: a thud as it lands (at 0 and 1 s), a run of mallet notes
// climbing with it, and a chord that rings out as it lands the second time.
Wave balltrack()
{
    synth::Rng rng(2801);
    Wave w = synth::silence(SECONDS);
    for (double at : {0.0, 1.0})
        synth::mixin(w, bounce(rng), synth::frames(at), 0.9);
    const int run[] = {3, 7, 10, 15, 10, 15, 19};   // C5 E5 G5 C6 ...
    for (int i = 0; i < 7; i++)
        synth::mixin(w, mallet(note(run[i]), 0.5), synth::frames(0.125 * i), 0.45);
    synth::mixin(w, chord({-9, -5, -2, 3}, SECONDS - 1.0, false), synth::frames(1.0), 0.35);
    synth::mixin(w, mallet(note(15), 0.9), synth::frames(1.0), 0.4);
    Wave bass = synth::sine(note(-21), 0.9);   // C3, then G2 and C3 again
    synth::fades(bass, 0.02, 0.3);
    synth::mixin(w, bass, 0, 0.35);
    Wave fifth = synth::sine(note(-26), 0.5), home = synth::sine(note(-21), SECONDS - 1.5);
    synth::fades(fifth, 0.02, 0.2);
    synth::fades(home, 0.02, 0.4);
    synth::mixin(w, fifth, synth::frames(1.0), 0.35);
    synth::mixin(w, home, synth::frames(1.5), 0.35);
    w.resize(synth::frames(SECONDS));
    return w;
}

// The sliding bars: a short fanfare over a snare roll, a struck chord with a
// timpani and a cymbal at its end.
Wave barstrack()
{
    synth::Rng rng(2802);
    Wave w = synth::silence(SECONDS);
    const struct {
        double at, length;
        int note;
    } fanfare[] = {{0.0, 0.18, -2}, {0.2, 0.18, 3}, {0.4, 0.18, 7}, {0.6, 0.5, 10}};   // G4 C5 E5 G5
    for (const auto& n : fanfare)
        synth::mixin(w, brass(note(n.note), n.length), synth::frames(n.at), 0.5);
    for (int i = 0; i < 24; i++) {
        Wave stroke = synth::noise(rng, 0.06);
        synth::bandpass(stroke, 2200, 0.8);
        synth::envelope(stroke, 0.001, 0.05);
        synth::mixin(w, stroke, synth::frames(0.05 * i), 0.1 + 0.015 * i);
    }
    synth::mixin(w, chord({-21, -9, -5, -2, 3}, SECONDS - 1.2, true), synth::frames(1.2), 0.45);
    Wave timpani = synth::sweep(98, 90, 0.7);
    synth::envelope(timpani, 0.003, 0.7);
    synth::mixin(w, timpani, synth::frames(1.2), 0.8);
    synth::mixin(w, cymbal(rng, 0.8), synth::frames(1.2), 0.25);
    synth::fades(w, 0, 0.25);
    w.resize(synth::frames(SECONDS));
    return w;
}

// The turning colours: a chord swelling and fading, a slow bell over it.
Wave gradienttrack()
{
    Wave w = chord({-12, -9, -5, 0}, SECONDS, false);
    for (int i = 0; i < 4; i++)
        synth::mixin(w, mallet(note(12 + (i % 2) * 7), 0.6), synth::frames(0.45 * i), 0.25);
    w.resize(synth::frames(SECONDS));
    return w;
}

int make(const char* out, const char* kind)
{
    std::vector<uint8_t> (*draw)(int) = nullptr;
    Wave (*track)() = nullptr;
    if (!std::strcmp(kind, "bars"))
        draw = bars, track = barstrack;
    else if (!std::strcmp(kind, "ball"))
        draw = ball, track = balltrack;
    else if (!std::strcmp(kind, "gradient"))
        draw = gradient, track = gradienttrack;
    if (!draw) {
        std::fprintf(stderr, "movietool: unknown kind %s (bars, ball, gradient)\n", kind);
        return 1;
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < FRAMES; f++)
        pictures.push_back(draw(f));
    const std::vector<uint8_t> movie = writemovie(pictures, WIDTH, HEIGHT, QUANTSCALE, synth::topcm(track(), TRACKPEAK));
    FILE* file = std::fopen(out, "wb");
    if (!file || std::fwrite(movie.data(), 1, movie.size(), file) != movie.size()) {
        std::fprintf(stderr, "movietool: cannot write %s\n", out);
        if (file)
            std::fclose(file);
        return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

// Movies 1..27 into a directory under the names the player looks for, each
// with the generated tone for its sound track.
int makeclips(const char* directory)
{
    for (int number = 1; number < MOVIE_INTRO_SECOND; number++) {
        std::vector<std::vector<uint8_t>> pictures;
        for (int f = 0; f < CLIP_FRAMES; f++)
            pictures.push_back(clip(f, number));
        const std::vector<uint8_t> movie = writemovie(pictures, WIDTH, HEIGHT, QUANTSCALE * 2, CLIP_FRAMES);
        const std::string out = std::string(directory) + "/" + moviefilename(number);
        FILE* file = std::fopen(out.c_str(), "wb");
        const bool written = file && std::fwrite(movie.data(), 1, movie.size(), file) == movie.size();
        if (file && std::fclose(file) != 0)
            return 1;
        if (!written) {
            std::fprintf(stderr, "movietool: cannot write %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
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
    if (argc == 3 && !std::strcmp(argv[1], "clips"))
        return makeclips(argv[2]);
    std::fprintf(stderr, "usage: movietool make OUT.DCT bars|ball|gradient\n       movietool clips DIR\n       movietool dump FILE\n");
    return 2;
}
