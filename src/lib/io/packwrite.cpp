/*
 * Turns a byte buffer into one packed block, a header followed by a body that the matching decoder
 * can expand. packblock checks the code, mark and length, writes the header, lets one encoder fill
 * a separate body, then joins the two. The code picks the encoder with bit 0 masked off; LZ is
 * left to lzpack, the rest is done here. The prefix coder splits its input into tokens, gets code
 * lengths from their frequencies and emits everything through a bit writer. No state outlives a
 * call, and nothing compares sizes, so a body may exceed its input.
 */
#include "lib/io/packwrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>

#include "lib/io/pack.h"

namespace {

// Fills bytes from the highest bit down. Up to seven bits wait in acc_ until finish() pads them
// with zeros, so finish() has to be the last call or the tail of the stream is lost.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc_ = uint8_t((acc_ << 1) | ((value >> i) & 1));
            if (++count_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    // The reader's variable-length number: z zeros, a one, z + 2 bits.
    void number(uint32_t v) {
        // Below 4, z would be negative, so callers add an offset to values that can be smaller.
        // The top bit of v is not stored, as z gives its position: 4 becomes 1 00 and 11 becomes 0
        // 1 011.
        int top = 31 - __builtin_clz(v);  // v >= 4
        int z = top - 2;
        put(0, z);
        put(1, 1);
        put(v - (1u << top), z + 2);
    }
    void finish() {
        if (count_)
            out_.push_back(uint8_t(acc_ << (8 - count_)));
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint8_t acc_ = 0;
    int count_ = 0;
};

// Huffman code lengths, at most 16 bits (frequencies are flattened until
// the tree is shallow enough).
std::array<int, 256> codelengths(std::array<uint64_t, 256> freq) {
    std::array<int, 256> lengths{};
    for (;;) {
        struct Node {
            uint64_t weight;
            // A leaf has left = -1 and keeps its symbol in right; otherwise both are indices into
            // nodes, which stay valid when the vector grows.
            int left, right;
        };
        std::vector<Node> nodes;
        using Item = std::pair<uint64_t, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        for (int s = 0; s < 256; ++s) {
            if (freq[s]) {
                nodes.push_back({freq[s], -1, s});
                heap.push({freq[s], int(nodes.size()) - 1});
            }
        }
        while (heap.size() > 1) {
            Item a = heap.top();
            heap.pop();
            Item b = heap.top();
            heap.pop();
            nodes.push_back({a.first + b.first, a.second, b.second});
            heap.push({a.first + b.first, int(nodes.size()) - 1});
        }
        lengths.fill(0);
        int deepest = 0;
        // The one entry left in the heap is the root, so at least one frequency must be nonzero. A
        // lone symbol would get depth 0, which reads as unused; packhuff therefore passes two or
        // more.
        std::vector<std::pair<int, int>> stack{{heap.top().second, 0}};
        while (!stack.empty()) {
            auto [index, depth] = stack.back();
            stack.pop_back();
            const Node& node = nodes[index];
            if (node.left < 0) {
                lengths[node.right] = depth;
                deepest = std::max(deepest, depth);
            } else {
                stack.push_back({node.left, depth + 1});
                stack.push_back({node.right, depth + 1});
            }
        }
        if (deepest <= 16)
            return lengths;
        // Halving brings the weights closer together, 100 and 3 becoming 51 and 1, and so flattens
        // the tree. The | 1 keeps a used symbol from dropping to zero and losing its code. At the
        // latest the loop ends with all weights at 1, where 256 leaves lie at depth 8.
        for (uint64_t& f : freq)
            if (f)
                f = (f >> 1) | 1;
    }
}

void packhuff(const uint8_t* data, uint32_t length, int deltaorder, std::vector<uint8_t>& out) {
    std::vector<uint8_t> v(data, data + length);
    // Each pass replaces bytes by their difference from the one before, modulo 256. It runs
    // backwards so that v[i - 1] is still the undifferenced value; v[0] stays as it is. 10 13 15
    // becomes 10 3 2, and after a second pass 10 249 255.
    for (int k = 0; k < deltaorder; ++k)
        for (uint32_t i = length; i-- > 1;)
            v[i] = uint8_t(v[i] - v[i - 1]);

    std::array<uint64_t, 256> freq{};
    for (uint8_t b : v)
        ++freq[b];
    const int escape = int(std::min_element(freq.begin(), freq.end()) - freq.begin());

    // Tokens: a byte, an escaped literal, a repeat of the last byte, the end.
    enum Kind { BYTE, LITERAL, REPEAT, END };
    struct Token {
        Kind kind;
        uint32_t value;
    };
    std::vector<Token> tokens;
    // Counts codes as emitted, not input bytes: a repeat counts once for the escape, as do a
    // literal and the end.
    std::array<uint64_t, 256> symbolfreq{};
    for (uint32_t i = 0; i < length;) {
        const uint8_t b = v[i++];
        tokens.push_back({b == escape ? LITERAL : BYTE, b});
        ++symbolfreq[b == escape ? escape : b];
        uint32_t run = 0;
        while (i + run < length && v[i + run] == b)
            ++run;
        // run excludes the byte already emitted, so five equal bytes become BYTE and REPEAT 4. One
        // or two further copies are left for the next rounds as ordinary tokens.
        if (run >= 3) {
            tokens.push_back({REPEAT, run});
            ++symbolfreq[escape];
            i += run;
        }
    }
    tokens.push_back({END, 0});
    ++symbolfreq[escape];
    // A complete code needs two symbols at least.
    if (std::count_if(symbolfreq.begin(), symbolfreq.end(), [](uint64_t f) { return f != 0; }) < 2)
        symbolfreq[escape ^ 1] = 1;

    const std::array<int, 256> lengths = codelengths(symbolfreq);
    std::vector<int> order;
    for (int s = 0; s < 256; ++s)
        if (lengths[s])
            order.push_back(s);
    // Ties stay in byte order. The codes below are handed out in this order and the symbol list is
    // written in it, so both must use the same vector.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    const int maxbits = lengths[order.back()];
    uint32_t count[17] = {};
    for (int s : order)
        ++count[lengths[s]];

    // Canonical codes: each length starts at twice the count of codes so far.
    std::array<uint32_t, 256> code{};
    // h is one past the last code of the current length. Lengths 1, 2, 2 give code 0, then h = 1,
    // so the next length starts at 2: codes 10 and 11.
    uint32_t h = 0;
    for (int L = 1, index = 0; L <= maxbits; ++L) {
        uint32_t next = 2 * h;
        for (uint32_t k = 0; k < count[L]; ++k)
            code[order[index++]] = next++;
        h = 2 * h + count[L];
    }

    BitWriter bits(out);
    bits.put(uint32_t(escape), 8);
    // Counts can be zero, hence the + 4. maxbits is not written: the code is complete, so h
    // reaches 2^L at the last length and not before.
    for (int L = 1; L <= maxbits; ++L)
        bits.number(count[L] + 4);
    bool used[256] = {};
    // Symbols are sent as distances over values not yet used, wrapping at 256. Starting from 255
    // makes the first distance count from 0: symbols 65 then 67 give n = 66 and n = 2. n is at
    // least 1, so n + 3 suits number().
    int previous = 255;
    for (int s : order) {
        uint32_t n = 0;
        int value = previous;
        do {
            value = (value + 1) & 0xFF;
            if (!used[value])
                ++n;
        } while (value != s);
        bits.number(n + 3);
        used[s] = true;
        previous = s;
    }
    auto symbol = [&](int s) { bits.put(code[s], lengths[s]); };
    for (const Token& t : tokens) {
        switch (t.kind) {
        case BYTE:
            symbol(int(t.value));
            break;
        case LITERAL:
            symbol(escape);
            // A 4 stands for a repeat of zero, which real repeats, written as 7 or more, cannot
            // produce. The next bit then tells a literal (0) from the end (1).
            bits.number(4);
            bits.put(0, 1);
            bits.put(t.value, 8);
            break;
        case REPEAT:
            symbol(escape);
            bits.number(t.value + 4);
            break;
        case END:
            symbol(escape);
            bits.number(4);
            bits.put(1, 1);
            break;
        }
    }
    bits.finish();
}

void packpairs(const uint8_t* data, uint32_t length, std::vector<uint8_t>& out) {
    std::vector<int> seq(data, data + length);
    std::array<uint32_t, 256> freq{};
    for (uint8_t b : std::vector<uint8_t>(data, data + length))
        ++freq[b];
    // The escape must not be 0: escape + 0 ends the data. An unused value is
    // best; otherwise its own occurrences are written escaped.
    int escape = 1;
    for (int b = 1; b < 256; ++b)
        if (freq[b] < freq[escape])
            escape = b;
    std::vector<int> freecodes;
    for (int b = 0; b < 256; ++b)
        if (freq[b] == 0 && b != escape)
            freecodes.push_back(b);

    struct Pair {
        uint8_t code, left, right;
    };
    std::vector<Pair> pairs;
    std::vector<uint32_t> paircount(65536);
    while (!freecodes.empty() && pairs.size() < 255) {
        std::fill(paircount.begin(), paircount.end(), 0);
        for (size_t i = 0; i + 1 < seq.size(); ++i)
            ++paircount[seq[i] * 256 + seq[i + 1]];
        const size_t best = size_t(std::max_element(paircount.begin(), paircount.end()) - paircount.begin());
        // A table entry costs three bytes and each replacement saves one, so fewer than four
        // occurrences cannot pay off.
        if (paircount[best] < 4)
            break;
        const int code = freecodes.back();
        freecodes.pop_back();
        const int left = int(best >> 8), right = int(best & 0xFF);
        pairs.push_back({uint8_t(code), uint8_t(left), uint8_t(right)});
        std::vector<int> next;
        next.reserve(seq.size());
        // Replaces left to right without overlap, so a a a turns into code a. The new code may
        // itself join a later pair, which is why table entries can refer to earlier ones.
        for (size_t i = 0; i < seq.size(); ++i) {
            if (i + 1 < seq.size() && seq[i] == left && seq[i + 1] == right) {
                next.push_back(code);
                ++i;
            } else {
                next.push_back(seq[i]);
            }
        }
        seq.swap(next);
    }

    out.push_back(uint8_t(escape));
    out.push_back(uint8_t(pairs.size()));
    for (const Pair& p : pairs) {
        out.push_back(p.code);
        out.push_back(p.left);
        out.push_back(p.right);
    }
    for (int s : seq) {
        // A data byte equal to the escape is doubled, which keeps it distinct from the escape and
        // 0 that close the data.
        if (s == escape)
            out.push_back(uint8_t(escape));
        out.push_back(uint8_t(s));
    }
    out.push_back(uint8_t(escape));
    out.push_back(0);
}

void packrle(const uint8_t* data, uint32_t length, std::vector<uint8_t>& out) {
    // The value that the short run form repeats. It starts at 0 and changes only when a run with
    // an explicit byte is written, so it must change at the same points when decoding.
    uint8_t fill = 0;
    std::vector<uint8_t> literals;
    auto flush = [&] {
        if (!literals.empty()) {
            out.push_back(uint8_t(literals.size()));
            out.insert(out.end(), literals.begin(), literals.end());
            literals.clear();
        }
    };
    for (uint32_t i = 0; i < length;) {
        const uint8_t b = data[i];
        uint32_t run = 1;
        while (run < 63 && i + run < length && data[i + run] == b)
            ++run;
        // A run of the fill value takes one byte and pays from two on; another value takes two
        // bytes and needs three. The limit of 63 fits the low six bits, the top two being the
        // kind. Pending literals go out first to keep the order.
        if (run >= 3 || (run >= 2 && b == fill)) {
            flush();
            if (b == fill) {
                out.push_back(uint8_t(0x80 | run));
            } else {
                out.push_back(uint8_t(0x40 | run));
                out.push_back(b);
                fill = b;
            }
            i += run;
            continue;
        }
        uint32_t span = 1;
        while (span < 63 && i + span < length && (data[i + span] & 0xF0) == (b & 0xF0))
            ++span;
        // Bytes sharing a high nibble are stored as one full byte plus low nibbles, two to a byte.
        // Six take five bytes: 41 42 43 44 45 46 becomes C6 41 23 45 60, the last nibble being
        // padding.
        if (span >= 6) {
            flush();
            out.push_back(uint8_t(0xC0 | span));
            out.push_back(b);
            for (uint32_t k = 1; k < span; k += 2) {
                uint8_t hi = data[i + k] & 0x0F;
                uint8_t lo = k + 1 < span ? (data[i + k + 1] & 0x0F) : 0;
                out.push_back(uint8_t((hi << 4) | lo));
            }
            i += span;
            continue;
        }
        literals.push_back(b);
        ++i;
        if (literals.size() == 63)
            flush();
    }
    flush();
}

}  // namespace

bool packblock(uint8_t code, const void* data, uint32_t length, std::vector<uint8_t>& out, uint8_t mark) {
    out.clear();
    if (!validpackcode(code) || (mark != PACK_MARK && mark != PACK_MARKALT) || length > 0xFFFFFF)
        return false;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // Makes room for the longer header, then trims to the length actually written.
    out.resize(8);
    out.resize(writepackheader(out.data(), code, mark, length));
    std::vector<uint8_t> body;
    switch (code & 0xFE) {
    case PACK_LZ: {
        // The first pass only counts; the second must produce exactly that many bytes, or the call
        // fails with out empty.
        std::vector<uint8_t> block(lzpack(src, length, nullptr, 0));
        if (block.empty() || lzpack(src, length, block.data(), 1) != block.size()) {
            out.clear();
            return false;
        }
        // Drops the header lzpack wrote, since out already has one with the requested code and
        // mark.
        body.assign(block.begin() + 5, block.end());
        break;
    }
    case PACK_HUFF:
    case PACK_HUFFDELTA:
    case PACK_HUFFDELTA2: {
        int order = 0;
        // Compares the unmasked code: 0x33, or 0x32 with the alternate mark, is packed without
        // differences because the decoder runs no sums for it.
        if (code == PACK_HUFFDELTA && mark == PACK_MARK)
            order = 1;
        else if (code == PACK_HUFFDELTA2 && mark == PACK_MARK)
            order = 2;
        packhuff(src, length, order, body);
        break;
    }
    case PACK_PAIRS:
        packpairs(src, length, body);
        break;
    case PACK_RLE:
        packrle(src, length, body);
        break;
    }
    out.insert(out.end(), body.begin(), body.end());
    return true;
}
