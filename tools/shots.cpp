// shots: the README's pictures, picked from the frames a headless run
// captured (VAROVM_CAPTURE) and from the front end's screens fesheet drew,
// and written as PNG files.
//
//   shots FRAMEDIR OUTDIR [SCREENDIR]
//
// Of the captured pictures (binary PPMs, in name order) those of the match
// are the ones whose middle is mostly one green surface, the pitch. Of the
// first match seen, the first, one a third of the way in (the middle is
// the half-time break, an empty pitch) and the last are written,
// halved, as "kickoff.png", "midplay.png" and "fulltime.png". From
// SCREENDIR the screens of SCREENSHOTS are written whole, so that their
// texts stay readable. The PNG
// encoder is our own: fixed-code deflate over a simple LZ77 match finder,
// which is enough for pictures with wide even areas.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool readppm(const std::filesystem::path& path, Picture& p)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255 || p.width <= 0 ||
        p.height <= 0 || p.width > 4096 || p.height > 4096)
        return false;
    in.get();
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    return bool(in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size())));
}

// The broadcast camera shows the pitch across the middle of the screen: most
// of the centre block is green.
bool matchpicture(const Picture& p)
{
    int green = 0, total = 0;
    for (int y = p.height / 3; y < p.height * 2 / 3; y += 2)
        for (int x = p.width / 4; x < p.width * 3 / 4; x += 2) {
            const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            total++;
            if (c[1] > c[0] + 16 && c[1] > c[2] + 16)
                green++;
        }
    return total > 0 && green * 2 > total;
}

// A fade: the whole picture dim.
bool darkpicture(const Picture& p)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        sum += uint64_t(p.rgb[i]) * 3 + uint64_t(p.rgb[i + 1]) * 6 + p.rgb[i + 2];
    return sum / 10 < uint64_t(48) * (p.rgb.size() / 3);
}

Picture halve(const Picture& p)
{
    Picture h;
    h.width = p.width / 2;
    h.height = p.height / 2;
    h.rgb.resize(size_t(h.width) * size_t(h.height) * 3);
    for (int y = 0; y < h.height; y++)
        for (int x = 0; x < h.width; x++)
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int dy = 0; dy < 2; dy++)
                    for (int dx = 0; dx < 2; dx++)
                        sum += p.rgb[((size_t(y) * 2 + size_t(dy)) * size_t(p.width) + size_t(x) * 2 + size_t(dx)) * 3 +
                                     size_t(c)];
                h.rgb[(size_t(y) * size_t(h.width) + size_t(x)) * 3 + size_t(c)] = uint8_t((sum + 2) / 4);
            }
    return h;
}

// Bits of a deflate stream, least significant first.
struct BitWriter {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int count = 0;
    void bits(uint32_t value, int n)
    {
        buffer |= value << count;
        count += n;
        while (count >= 8) {
            out.push_back(uint8_t(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    // Huffman codes go out most significant bit first.
    void code(uint32_t value, int n)
    {
        uint32_t r = 0;
        for (int i = 0; i < n; i++)
            r |= ((value >> i) & 1u) << (n - 1 - i);
        bits(r, n);
    }
    void flush()
    {
        if (count > 0)
            out.push_back(uint8_t(buffer));
        buffer = 0;
        count = 0;
    }
};

void literal(BitWriter& w, int v)
{
    if (v < 144)
        w.code(uint32_t(0x30 + v), 8);
    else if (v < 256)
        w.code(uint32_t(0x190 + v - 144), 9);
    else if (v < 280)
        w.code(uint32_t(v - 256), 7);
    else
        w.code(uint32_t(0xC0 + v - 280), 8);
}

constexpr std::array<int, 29> LENBASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LENEXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> DISTBASE = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                          193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> DISTEXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void match(BitWriter& w, int length, int distance)
{
    int i = 28;
    while (LENBASE[size_t(i)] > length)
        i--;
    literal(w, 257 + i);
    w.bits(uint32_t(length - LENBASE[size_t(i)]), LENEXTRA[size_t(i)]);
    int d = 29;
    while (DISTBASE[size_t(d)] > distance)
        d--;
    w.code(uint32_t(d), 5);
    w.bits(uint32_t(distance - DISTBASE[size_t(d)]), DISTEXTRA[size_t(d)]);
}

// One fixed-code block over the whole input, matches found through chains
// of earlier positions with the same three bytes.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& in)
{
    constexpr int WINDOW = 32768, HASHSIZE = 1 << 15, CHAIN = 48;
    std::vector<int> head(HASHSIZE, -1), prev(in.size(), -1);
    auto hashat = [&](size_t i) { return ((in[i] << 10) ^ (in[i + 1] << 5) ^ in[i + 2]) & (HASHSIZE - 1); };
    BitWriter w;
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed codes
    size_t i = 0;
    auto insert = [&](size_t at) {
        if (at + 2 < in.size()) {
            const int h = hashat(at);
            prev[at] = head[size_t(h)];
            head[size_t(h)] = int(at);
        }
    };
    while (i < in.size()) {
        int best = 0, bestdistance = 0;
        if (i + 2 < in.size()) {
            int candidate = head[size_t(hashat(i))];
            for (int n = 0; n < CHAIN && candidate >= 0 && int(i) - candidate <= WINDOW; n++) {
                const size_t c = size_t(candidate);
                int length = 0;
                const int limit = int(std::min<size_t>(258, in.size() - i));
                while (length < limit && in[c + size_t(length)] == in[i + size_t(length)])
                    length++;
                if (length > best) {
                    best = length;
                    bestdistance = int(i - c);
                    if (length == limit)
                        break;
                }
                candidate = prev[c];
            }
        }
        if (best >= 3) {
            match(w, best, bestdistance);
            for (int k = 0; k < best; k++)
                insert(i + size_t(k));
            i += size_t(best);
        } else {
            literal(w, in[i]);
            insert(i);
            i++;
        }
    }
    literal(w, 256);
    w.flush();
    return w.out;
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void be32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    be32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    be32(png, crc32(&png[start], png.size() - start));
}

uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

bool writepng(const std::filesystem::path& path, const Picture& p)
{
    // Each row through the filter whose output has the smallest sum of
    // magnitudes, the usual rule: even areas become runs of zeros.
    const size_t stride = size_t(p.width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * size_t(p.height));
    const std::vector<uint8_t> none(stride, 0);
    std::vector<uint8_t> rows[5];
    for (int y = 0; y < p.height; y++) {
        const uint8_t* row = &p.rgb[size_t(y) * stride];
        const uint8_t* up = y > 0 ? row - stride : none.data();
        for (int f = 0; f < 5; f++)
            rows[f].assign(stride, 0);
        for (size_t x = 0; x < stride; x++) {
            const int a = x >= 3 ? row[x - 3] : 0, b = up[x], c = x >= 3 ? up[x - 3] : 0;
            rows[0][x] = row[x];
            rows[1][x] = uint8_t(row[x] - a);
            rows[2][x] = uint8_t(row[x] - b);
            rows[3][x] = uint8_t(row[x] - ((a + b) >> 1));
            rows[4][x] = uint8_t(row[x] - paeth(a, b, c));
        }
        int best = 0;
        long bestsum = -1;
        for (int f = 0; f < 5; f++) {
            long sum = 0;
            for (uint8_t v : rows[f])
                sum += v < 128 ? v : 256 - v;
            if (bestsum < 0 || sum < bestsum)
                best = f, bestsum = sum;
        }
        raw.push_back(uint8_t(best));
        raw.insert(raw.end(), rows[best].begin(), rows[best].end());
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    const std::vector<uint8_t> d = deflate(raw);
    z.insert(z.end(), d.begin(), d.end());
    be32(z, adler32(raw));
    std::vector<uint8_t> header;
    be32(header, uint32_t(p.width));
    be32(header, uint32_t(p.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no interlace
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return bool(out);
}

}  // namespace

// The front end's screens the README shows, and their pictures' names.
constexpr std::array<std::pair<const char*, const char*>, 7> SCREENSHOTS = {{
    {"feflow06", "mainmenu.png"},
    {"feflow07", "teams.png"},
    {"feflow08", "settings.png"},
    {"feflow19", "groupdraw.png"},
    {"feflow20", "hub.png"},
    {"feflow27", "knockout.png"},
    {"IGMENU", "pausemenu.png"},
}};

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: shots FRAMEDIR OUTDIR [SCREENDIR]\n");
        return 2;
    }
    std::vector<fs::path> names;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(argv[1], e))
        if (entry.path().extension() == ".ppm")
            names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    // The first demo: from its first picture to the last before a picture
    // that is neither the match nor a fade (the movies that follow it).
    std::vector<fs::path> match;
    for (const fs::path& n : names) {
        Picture p;
        if (!readppm(n, p))
            continue;
        if (matchpicture(p))
            match.push_back(n);
        else if (!match.empty() && !darkpicture(p))
            break;
    }
    if (match.size() < 3) {
        std::fprintf(stderr, "shots: %zu pictures of the match in %s, 3 wanted\n", match.size(), argv[1]);
        return 1;
    }
    fs::create_directories(argv[2], e);
    const std::pair<const char*, size_t> picks[3] = {
        {"kickoff.png", 0}, {"midplay.png", match.size() / 3}, {"fulltime.png", match.size() - 1}};
    for (const auto& [name, index] : picks) {
        Picture p;
        if (!readppm(match[index], p) || !writepng(fs::path(argv[2]) / name, halve(p))) {
            std::fprintf(stderr, "shots: cannot write %s\n", name);
            return 1;
        }
        std::printf("%s from %s\n", name, match[index].filename().c_str());
    }
    if (argc == 4)
        for (const auto& [screen, name] : SCREENSHOTS) {
            Picture p;
            const fs::path from = fs::path(argv[3]) / (std::string(screen) + ".ppm");
            if (!readppm(from, p) || !writepng(fs::path(argv[2]) / name, p)) {
                std::fprintf(stderr, "shots: cannot make %s from %s\n", name, from.c_str());
                return 1;
            }
            std::printf("%s from %s\n", name, from.filename().c_str());
        }
    return 0;
}
