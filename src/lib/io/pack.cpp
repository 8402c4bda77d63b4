#include "lib/io/pack.h"

#include <algorithm>
#include <cstring>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/core/fatal.h"

namespace {

// --- prefix-code bit stream -------------------------------------------------

// Reads the stream most significant bit first. Past the end of the input the
// window is filled with zero bits; consuming any of them marks the stream bad.
class BitReader {
public:
    BitReader(const uint8_t* source, size_t length) : src_(source), length_(length) {}

    uint32_t peek(int n) {  // 1 <= n <= 32
        fill(n);
        return uint32_t(window_ >> (64 - n));
    }
    int buffered() const { return count_; }
    // Reads ahead while the block's length is known, so that most codes
    // decode through the table.
    void prefetch() {
        if (length_ == PACK_UNKNOWNLENGTH)
            return;
        while (count_ <= 56 && next_ < length_) {
            window_ |= uint64_t(src_[next_++]) << (56 - count_);
            count_ += 8;
        }
    }
    void consume(int n) {
        window_ <<= n;
        count_ -= n;
        if (count_ < padbits_)
            bad_ = true;
    }
    uint32_t get(int n) {
        uint32_t v = peek(n);
        consume(n);
        return v;
    }
    // z zero bits, a one bit, then z + 2 bits v: 2^(z+2) + v. No value the
    // stream can sensibly hold needs more than 24 leading zeros.
    uint32_t number() {
        int z = 0;
        while (get(1) == 0) {
            if (++z > 24 || bad_) {
                bad_ = true;
                return 4;
            }
        }
        return (1u << (z + 2)) + get(z + 2);
    }
    bool bad() const { return bad_; }

private:
    // One byte at a time and only when a bit of it is wanted: the block's
    // length may be unknown, and a byte past its last bit may not be ours.
    void fill(int n) {
        while (count_ < n) {
            uint64_t byte = 0;
            if (next_ < length_)
                byte = src_[next_++];
            else
                padbits_ += 8;
            window_ |= byte << (56 - count_);
            count_ += 8;
        }
    }

    const uint8_t* src_;
    size_t length_;
    size_t next_ = 0;
    uint64_t window_ = 0;
    int count_ = 0;    // valid bits at the top of the window
    int padbits_ = 0;  // how many of them lie past the input
    bool bad_ = false;
};

constexpr int HUFF_MAXBITS = 16;

void runningsum(uint8_t* data, uint32_t size) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) {
        sum = uint8_t(sum + data[i]);
        data[i] = sum;
    }
}

// --- LZ encoder work block --------------------------------------------------

constexpr uint32_t LZ_WINDOW = 32767;
constexpr uint32_t LZ_MAXMATCH = 1028;

uint32_t lzhash(const uint8_t* p) {
    return (p[0] | p[2]) ^ p[1];
}

uint32_t lzcost(uint32_t distance, uint32_t length) {
    if (distance - 1 < 1024 && length <= 10)
        return 2;
    if (distance - 1 < 16384 && length <= 67)
        return 3;
    return 4;
}

// Counts the packed output and writes it when there is a destination.
struct LzOutput {
    uint8_t* dest;
    uint32_t length;
    void put(uint8_t b) {
        if (dest)
            dest[length] = b;
        ++length;
    }
    void copy(const uint8_t* p, uint32_t n) {
        if (dest && n)
            std::memcpy(dest + length, p, n);
        length += n;
    }
};

// Literal runs of the one-byte command take multiples of 4 up to 112 bytes;
// what is left (0..3) rides on the next command.
void flushliterals(LzOutput& out, const uint8_t*& literals, uint32_t& pending) {
    while (pending > 3) {
        uint32_t run = std::min(pending & ~3u, 112u);
        out.put(uint8_t(0xDF + run / 4));
        out.copy(literals, run);
        literals += run;
        pending -= run;
    }
}

}  // namespace

// --- header -------------------------------------------------------------------

bool validpackcode(uint8_t code) {
    switch (code & 0xFE) {
    case PACK_LZ:
    case PACK_HUFF:
    case PACK_HUFFDELTA:
    case PACK_HUFFDELTA2:
    case PACK_PAIRS:
    case PACK_RLE:
        return true;
    default:
        return false;
    }
}

uint32_t packheaderlength(uint8_t code, uint8_t mark) {
    switch (code) {
    case 0x11:
    case 0x31:
    case 0x33:
    case 0x35:
        return 8;
    case 0x47:
        return mark == PACK_MARK ? 8 : 5;
    default:
        return 5;
    }
}

bool readpackheader(const void* source, size_t sourcelength, PackHeader* header) {
    const uint8_t* s = static_cast<const uint8_t*>(source);
    if (sourcelength < 2 || (s[1] != PACK_MARK && s[1] != PACK_MARKALT))
        return false;
    uint32_t length = packheaderlength(s[0], s[1]);
    if (sourcelength < length)
        return false;
    header->code = s[0];
    header->mark = s[1];
    header->size = readbe24(s + length - 3);
    header->length = length;
    return true;
}

uint32_t writepackheader(void* dest, uint8_t code, uint8_t mark, uint32_t size) {
    uint8_t* d = static_cast<uint8_t*>(dest);
    uint32_t length = packheaderlength(code, mark);
    d[0] = code;
    d[1] = mark;
    if (length == 8)
        writebe24(d + 2, 0);
    writebe24(d + length - 3, size);
    return length;
}

// --- decoders -------------------------------------------------------------------

bool unpackref(const uint8_t* source, size_t sourcelength, uint8_t* dest, uint32_t size) {
    size_t in = 0;
    uint32_t out = 0;
    for (;;) {
        if (in >= sourcelength)
            return false;
        const uint32_t b0 = source[in];
        uint32_t commandlength, literals, length = 0, distance = 0;
        if (b0 < 0x80)
            commandlength = 2;
        else if (b0 < 0xC0)
            commandlength = 3;
        else if (b0 < 0xE0)
            commandlength = 4;
        else
            commandlength = 1;
        if (sourcelength - in < commandlength)
            return false;
        const uint8_t* c = source + in;
        in += commandlength;
        if (b0 < 0x80) {
            literals = b0 & 3;
            length = ((b0 >> 2) & 7) + 3;
            distance = ((b0 & 0x60) << 3) + c[1] + 1;
        } else if (b0 < 0xC0) {
            literals = c[1] >> 6;
            length = (b0 & 0x3F) + 4;
            distance = ((c[1] & 0x3Fu) << 8) + c[2] + 1;
        } else if (b0 < 0xE0) {
            literals = b0 & 3;
            length = ((b0 & 0x0C) << 6) + c[3] + 5;
            distance = ((b0 & 0x10) << 12) + (uint32_t(c[1]) << 8) + c[2] + 1;
        } else if (b0 < 0xFC) {
            literals = ((b0 & 0x1F) + 1) * 4;
        } else {
            literals = b0 & 3;
        }
        if (sourcelength - in < literals || size - out < literals)
            return false;
        if (literals)
            std::memcpy(dest + out, source + in, literals);
        in += literals;
        out += literals;
        if (b0 >= 0xFC)
            return out == size;
        if (length == 0)
            continue;
        if (distance > out || size - out < length)
            return false;
        uint8_t* d = dest + out;
        if (distance >= length) {
            std::memcpy(d, d - distance, length);
        } else {
            // Overlapping reference: byte by byte, so it repeats the recent bytes.
            const uint8_t* from = d - distance;
            for (uint32_t i = 0; i < length; ++i)
                d[i] = from[i];
        }
        out += length;
    }
}

bool unpackhuff(const uint8_t* source, size_t sourcelength, uint8_t* dest, uint32_t size, int deltaorder) {
    BitReader bits(source, sourcelength);
    const uint32_t escape = bits.get(8);

    // Code-length counts, until the code space is full.
    uint32_t count[HUFF_MAXBITS + 1] = {};
    uint32_t limit[HUFF_MAXBITS + 1] = {};  // H after each length
    uint32_t first[HUFF_MAXBITS + 1] = {};  // first code of each length
    uint32_t base[HUFF_MAXBITS + 1] = {};   // index of its first symbol
    uint32_t h = 0, total = 0;
    int maxbits = 0;
    for (int L = 1; L <= HUFF_MAXBITS && !maxbits; ++L) {
        count[L] = bits.number() - 4;
        if (bits.bad() || count[L] > 256)
            return false;
        first[L] = 2 * h;
        base[L] = total;
        h = 2 * h + count[L];
        total += count[L];
        limit[L] = h;
        if (h > (1u << L) || total > 256)
            return false;
        if (count[L] != 0 && h == (1u << L))
            maxbits = L;
    }
    if (!maxbits)
        return false;

    // Symbols in code order, each given as a step over the byte values not used yet.
    uint8_t symbols[256];
    bool used[256] = {};
    uint32_t previous = 255;
    for (uint32_t i = 0; i < total; ++i) {
        uint32_t n = bits.number() - 3;
        if (bits.bad() || n > 256 - i)
            return false;
        uint32_t value = previous;
        while (n > 0) {
            value = (value + 1) & 0xFF;
            if (!used[value])
                --n;
        }
        used[value] = true;
        symbols[i] = uint8_t(value);
        previous = value;
    }

    // Codes of up to 8 bits decode through one table look-up.
    uint8_t fastlength[256] = {};
    uint8_t fastsymbol[256] = {};
    for (int L = 1; L <= std::min(maxbits, 8); ++L) {
        for (uint32_t k = 0; k < count[L]; ++k) {
            uint32_t code = first[L] + k;
            uint32_t lo = code << (8 - L), hi = (code + 1) << (8 - L);
            for (uint32_t e = lo; e < hi; ++e) {
                fastlength[e] = uint8_t(L);
                fastsymbol[e] = symbols[base[L] + k];
            }
        }
    }

    uint32_t out = 0;
    for (;;) {
        if (bits.bad())
            return false;
        uint32_t symbol;
        bits.prefetch();
        uint32_t next8 = bits.buffered() >= 8 ? bits.peek(8) : 0;
        if (bits.buffered() >= 8 && fastlength[next8]) {
            symbol = fastsymbol[next8];
            bits.consume(fastlength[next8]);
        } else {
            // The smallest length whose next bits fall below H after it; the
            // last length always matches because the code space is full.
            // With few bits at hand, this fetches no byte the code does not use.
            int L = bits.buffered() >= 8 ? 9 : 1;
            while (bits.peek(L) >= limit[L])
                ++L;
            symbol = symbols[base[L] + bits.peek(L) - first[L]];
            bits.consume(L);
        }
        if (symbol != escape) {
            if (out >= size)
                return false;
            dest[out++] = uint8_t(symbol);
            continue;
        }
        uint32_t repeat = bits.number() - 4;
        if (bits.bad())
            return false;
        if (repeat > 0) {
            if (out == 0 || size - out < repeat)
                return false;
            std::memset(dest + out, dest[out - 1], repeat);
            out += repeat;
        } else if (bits.get(1)) {
            break;
        } else {
            uint32_t literal = bits.get(8);
            if (out >= size)
                return false;
            dest[out++] = uint8_t(literal);
        }
    }
    if (bits.bad() || out != size)
        return false;
    for (int i = 0; i < deltaorder; ++i)
        runningsum(dest, size);
    return true;
}

bool unpackpairs(const uint8_t* source, size_t sourcelength, uint8_t* dest, uint32_t size) {
    if (sourcelength < 2)
        return false;
    const uint8_t escape = source[0];
    const uint32_t definitions = source[1];
    size_t in = 2;
    if (sourcelength - in < definitions * 3)
        return false;
    bool defined[256] = {};
    uint8_t left[256], right[256];
    for (uint32_t i = 0; i < definitions; ++i, in += 3) {
        uint8_t code = source[in];
        defined[code] = true;
        left[code] = source[in + 1];
        right[code] = source[in + 2];
    }

    // Pairs expand on an explicit stack. Sound definitions never nest deeper
    // than their count; anything deeper is a cycle and the block is damaged.
    constexpr uint32_t STACKSIZE = 512;
    uint8_t stack[STACKSIZE];
    uint32_t out = 0;
    for (;;) {
        if (in >= sourcelength)
            return false;
        uint8_t b = source[in++];
        if (b == escape) {
            if (in >= sourcelength)
                return false;
            b = source[in++];
            if (b == 0)
                return out == size;
            if (out >= size)
                return false;
            dest[out++] = b;
            continue;
        }
        uint32_t sp = 0;
        stack[sp++] = b;
        while (sp > 0) {
            uint8_t x = stack[--sp];
            if (defined[x]) {
                if (sp + 2 > STACKSIZE)
                    return false;
                stack[sp++] = right[x];
                stack[sp++] = left[x];
            } else {
                if (out >= size)
                    return false;
                dest[out++] = x;
            }
        }
    }
}

bool unpackrle(const uint8_t* source, size_t sourcelength, uint8_t* dest, uint32_t size) {
    size_t in = 0;
    uint32_t out = 0;
    uint8_t fill = 0;
    while (out < size) {
        if (in >= sourcelength)
            return false;
        const uint8_t c = source[in++];
        const uint32_t n = c & 0x3F;
        switch (c >> 6) {
        case 0:
            if (sourcelength - in < n || size - out < n)
                return false;
            if (n)
                std::memcpy(dest + out, source + in, n);
            in += n;
            out += n;
            break;
        case 1:
            if (in >= sourcelength || size - out < n)
                return false;
            fill = source[in++];
            if (n)
                std::memset(dest + out, fill, n);
            out += n;
            break;
        case 2:
            if (size - out < n)
                return false;
            if (n)
                std::memset(dest + out, fill, n);
            out += n;
            break;
        default: {
            // One full byte, then n - 1 low nibbles sharing its high nibble.
            if (n == 0 || in >= sourcelength || size - out < n)
                return false;
            const uint8_t e = source[in++];
            dest[out++] = e;
            const uint32_t nibbles = n - 1;
            const uint32_t bytes = (nibbles + 1) / 2;
            if (sourcelength - in < bytes)
                return false;
            for (uint32_t k = 0; k < nibbles; ++k) {
                uint8_t s = source[in + k / 2];
                uint8_t nibble = (k & 1) ? (s & 0x0F) : (s >> 4);
                dest[out++] = uint8_t((e & 0xF0) | nibble);
            }
            in += bytes;
            break;
        }
        }
    }
    return true;
}

// --- dispatch -------------------------------------------------------------------

uint32_t unpackbounded(const void* source, size_t sourcelength, void* dest, size_t destsize, int report) {
    const uint8_t* s = static_cast<const uint8_t*>(source);
    PackHeader header;
    if (!readpackheader(source, sourcelength, &header))
        return 0;
    if (!validpackcode(header.code)) {
        if (report)
            libfatal("cmn\\unpack", __LINE__, "unpack - INVALID PACK CODE (%x)\n", readbe16(s));
        return 0;
    }
    if (header.size > destsize)
        return 0;
    const uint8_t* data = s + header.length;
    const size_t datalength = sourcelength == PACK_UNKNOWNLENGTH ? PACK_UNKNOWNLENGTH : sourcelength - header.length;
    uint8_t* d = static_cast<uint8_t*>(dest);
    bool ok = false;
    switch (header.code & 0xFE) {
    case PACK_LZ:
        ok = unpackref(data, datalength, d, header.size);
        break;
    case PACK_HUFF:
    case PACK_HUFFDELTA:
    case PACK_HUFFDELTA2: {
        // The running sums belong to the exact two-byte signatures only.
        int order = 0;
        if (header.code == PACK_HUFFDELTA && header.mark == PACK_MARK)
            order = 1;
        else if (header.code == PACK_HUFFDELTA2 && header.mark == PACK_MARK)
            order = 2;
        ok = unpackhuff(data, datalength, d, header.size, order);
        break;
    }
    case PACK_PAIRS:
        ok = unpackpairs(data, datalength, d, header.size);
        break;
    case PACK_RLE:
        ok = unpackrle(data, datalength, d, header.size);
        break;
    }
    return ok ? header.size : 0;
}

uint32_t unpack(const void* source, void* dest, int report) {
    return unpackbounded(source, PACK_UNKNOWNLENGTH, dest, SIZE_MAX, report);
}

uint32_t unpackdata(const void* source, void* dest) {
    return unpack(source, dest, 1);
}

uint32_t tryunpack(const void* source, void* dest) {
    return unpack(source, dest, 0);
}

uint32_t unpacksizebounded(const void* source, size_t sourcelength) {
    const uint8_t* s = static_cast<const uint8_t*>(source);
    PackHeader header;
    if (!readpackheader(source, sourcelength, &header))
        return 0;
    if (validpackcode(header.code))
        return header.size;
    if (header.code >= 0x10 && header.code <= 0x7F && header.mark == PACK_MARK)
        libfatal("cmn\\unpack", __LINE__, "unpacksize - INVALID PACK CODE (%x)\n", readbe16(s));
    return 0;
}

uint32_t unpacksize(const void* source) {
    return unpacksizebounded(source, PACK_UNKNOWNLENGTH);
}

// --- LZ encoder -------------------------------------------------------------------

uint32_t lzpack(const void* source, uint32_t length, void* dest, int write) {
    if (length > 0xFFFFFF)
        return 0;
    const uint8_t* src = static_cast<const uint8_t*>(source);

    // 256 chain heads, then one link per position modulo 32768. Positions are
    // kept as signed 16-bit numbers, so from 32768 on they read as negative
    // and end the chain walks: long sources still pack, mostly as literals.
    const uint32_t window = std::min(length, LZ_WINDOW);
    liberrorfile = "cmn\\ref";
    liberrorline = __LINE__;
    int16_t* work = static_cast<int16_t*>(reservememadr("hashtbl", int32_t(512 + 2 * (window + 1)), uint32_t(defaultmemclass)));
    if (!work)
        return 0;
    int16_t* heads = work;
    int16_t* links = work + 256;
    for (int i = 0; i < 256; ++i)
        heads[i] = -1;

    // Only positions with three bytes left are hashed: nearer the end no
    // match can pay for itself, and hashing would read past the source.
    auto link = [&](uint32_t q) {
        if (q + 2 < length) {
            uint32_t h = lzhash(src + q);
            links[q & 0x7FFF] = heads[h];
            heads[h] = int16_t(q);
        }
    };

    LzOutput out{write ? static_cast<uint8_t*>(dest) : nullptr, 0};
    out.put(PACK_LZ);
    out.put(PACK_MARK);
    out.put(uint8_t(length >> 16));
    out.put(uint8_t(length >> 8));
    out.put(uint8_t(length));

    const uint8_t* literals = src;
    uint32_t pending = 0;
    uint32_t p = 0;
    while (p < length) {
        uint32_t bestlength = 2, bestcost = 2, bestdistance = 0;
        const uint32_t remaining = length - p;
        if (remaining >= 3) {
            const uint32_t maxlength = std::min(remaining, LZ_MAXMATCH);
            int32_t candidate = heads[lzhash(src + p)];
            while (candidate >= 0 && candidate >= int32_t(p) - int32_t(LZ_WINDOW)) {
                // Once the best reaches the longest possible match no later
                // (farther, so no cheaper) candidate can beat it.
                if (bestlength >= maxlength)
                    break;
                const uint8_t* c = src + candidate;
                if (c[bestlength] == src[p + bestlength]) {
                    uint32_t n = 0;
                    while (n < maxlength && c[n] == src[p + n])
                        ++n;
                    const uint32_t distance = p - uint32_t(candidate);
                    const uint32_t cost = lzcost(distance, n);
                    if (int32_t(n - cost) > int32_t(bestlength - bestcost)) {
                        bestlength = n;
                        bestcost = cost;
                        bestdistance = distance;
                    }
                    if (n >= LZ_MAXMATCH)
                        break;
                }
                candidate = links[uint32_t(candidate) & 0x7FFF];
            }
        }
        if (bestlength <= bestcost) {
            link(p);
            ++pending;
            ++p;
            continue;
        }

        flushliterals(out, literals, pending);
        const uint32_t d = bestdistance - 1;
        const uint32_t len = bestlength;
        if (bestcost == 2) {
            out.put(uint8_t(((len - 3) << 2) + ((d >> 8) << 5) + pending));
            out.put(uint8_t(d));
        } else if (bestcost == 3) {
            out.put(uint8_t(0x80 + len - 4));
            out.put(uint8_t((d >> 8) + (pending << 6)));
            out.put(uint8_t(d));
        } else {
            out.put(uint8_t(0xC0 + ((d >> 16) << 4) + (((len - 5) >> 8) << 2) + pending));
            out.put(uint8_t(d >> 8));
            out.put(uint8_t(d));
            out.put(uint8_t(len - 5));
        }
        out.copy(literals, pending);
        for (uint32_t q = p; q < p + len; ++q)
            link(q);
        p += len;
        literals = src + p;
        pending = 0;
    }
    flushliterals(out, literals, pending);
    out.put(uint8_t(0xFC + pending));
    out.copy(literals, pending);

    freememadr(work);
    return out.length;
}
