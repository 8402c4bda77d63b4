// The commentary's tuning tables, common\audspc.we and common\audsfx.w, laid
// out byte by byte from their text sources, with their checksums.
#include <cstdio>
#include <cstdlib>

#include "lib/core/bytes.h"
#include "soundkit/kit.h"

namespace soundkit {

namespace {

// A file from layout commands; empty with a fault on a bad line.
std::vector<uint8_t> layout(Kit& kit, const std::string& source)
{
    std::vector<uint8_t> out;
    // The byte range to add up, with `to` excluded, and the place where the result goes.
    struct Sum {
        size_t from, to, at;
    } sum{0, 0, 0};
    bool summed = false;
    for (const auto& w : table(kit.text(source))) {
        std::vector<long> v;
        // The numbers leave out the command word, so v[0] is w[1].
        for (size_t i = 1; i < w.size(); ++i)
            v.push_back(std::strtol(w[i].c_str(), nullptr, 10));
        // Sizing fills the file with zeros and drops whatever was laid out before. It has to come
        // first, because the other commands are checked against the current size.
        if (w[0] == "size" && v.size() == 1 && v[0] > 0 && v[0] < 1 << 20) {
            out.assign(size_t(v[0]), 0);
            continue;
        }
        if (w[0] == "sum" && v.size() == 3 && v[0] >= 0 && v[0] <= v[1] && size_t(v[1]) <= out.size() &&
            v[2] >= 0 && size_t(v[2]) + 2 <= out.size()) {
            // The range is just noted here and added up at the end, so bytes laid out by later
            // lines still count.
            sum = {size_t(v[0]), size_t(v[1]), size_t(v[2])};
            summed = true;
            continue;
        }
        if (w[0] == "each" && v.size() >= 5 && v[1] > 0 && v[2] >= 0 && v[2] <= v[3]) {
            // Records of STRIDE bytes from OFFSET, numbers FIRST..LAST: the
            // bytes at the start of each.
            const size_t count = v.size() - 4;
            // The last record reaches furthest, so testing it covers them all. With "each 16 8 0 2
            // 1 2" the records start at 16, 24 and 32, and the file needs 34 bytes. More bytes
            // than the stride would run into the next record.
            if (size_t(v[0]) + size_t(v[1]) * size_t(v[3]) + count > out.size() || count > size_t(v[1])) {
                kit.fault(source + ": records at " + w[1] + " run past the end");
                return {};
            }
            for (long r = v[2]; r <= v[3]; ++r)
                for (size_t k = 0; k < count; ++k)
                    out[size_t(v[0]) + size_t(v[1]) * size_t(r) + k] = static_cast<uint8_t>(v[4 + k]);
            continue;
        }
        // A size, sum or each line that failed its test above also ends up here, gets width 0 and
        // is reported as not understood.
        const int width = w[0] == "bytes" ? 1 : w[0] == "halves" ? 2 : w[0] == "words" ? 4 : w[0] == "repeat" ? 1 : 0;
        if (!width || v.size() < 2 || v[0] < 0) {
            kit.fault(source + ": a line not understood: " + w[0]);
            return {};
        }
        std::vector<long> values(v.begin() + 1, v.end());
        // The first value is the number of copies: "repeat 8 3 1 2" writes 1 2 1 2 1 2 from offset
        // 8.
        if (w[0] == "repeat") {
            const long count = values[0];
            std::vector<long> pattern(values.begin() + 1, values.end());
            values.clear();
            for (long i = 0; i < count; ++i)
                values.insert(values.end(), pattern.begin(), pattern.end());
        }
        size_t at = size_t(v[0]);
        // The whole run is checked before any of it is written: "halves 10 1 2 3" fills bytes 10
        // to 15 and needs a size of at least 16.
        if (at + values.size() * size_t(width) > out.size()) {
            kit.fault(source + ": values at " + w[1] + " run past the end");
            return {};
        }
        for (long value : values) {
            // Values keep just their low bits, so -1 fills the field with ones at any width.
            if (width == 1)
                out[at] = static_cast<uint8_t>(value);
            else if (width == 2)
                writele16(&out[at], static_cast<uint32_t>(value));
            else
                writele32(&out[at], static_cast<uint32_t>(value));
            at += size_t(width);
        }
    }
    if (out.empty() || !summed) {
        kit.fault(source + ": needs a size and a checksum");
        return {};
    }
    // This must follow all the writes. Bytes 255, 255, 1 and 2 add up to 513, stored low byte
    // first as 1 and 2.
    uint32_t total = 0;
    for (size_t i = sum.from; i < sum.to; ++i)
        total += out[i];
    writele16(&out[sum.at], total & 0xFFFF);
    return out;
}

}  // namespace

void writetuning(Kit& kit)
{
    const std::vector<uint8_t> phrases = layout(kit, "speech/audspc.txt");
    // An empty result means layout has already raised its fault, so nothing is written and the
    // second table is still tried.
    if (!phrases.empty())
        kit.put("common/audspc.we", phrases, "the phrase table");
    const std::vector<uint8_t> effects = layout(kit, "audio/audsfx.txt");
    if (!effects.empty())
        kit.put("common/audsfx.w", effects, "the crowd, chant and effect tuning");
}

}  // namespace soundkit
