// Packed data.
//
// A packed block starts with a header: the pack code, the byte 0xFB (0x32 is
// accepted too), the unpacked size as a big-endian u24, then the packed data.
// The codes 0x11, 0x31, 0x33, 0x35 (and 0x47 with 0xFB) put an unused 3-byte
// field before the size, so their data starts at offset 8. Bit 0 of the code
// does not change the decoder:
//   0x10 LZ with back references      0x30 prefix codes
//   0x32 prefix codes + running sum    0x34 prefix codes + running sum twice
//   0x46 byte pairs                    0x4A run lengths
// (the running sums only when the first two bytes are exactly 32 FB / 34 FB).
//
// Decoders never write past the header's size nor read past the input length
// they are given; a damaged stream, one that ends early or one that does not
// produce exactly the header's size is a failure (0 / false).
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint8_t {
    PACK_LZ = 0x10,
    PACK_HUFF = 0x30,
    PACK_HUFFDELTA = 0x32,
    PACK_HUFFDELTA2 = 0x34,
    PACK_PAIRS = 0x46,
    PACK_RLE = 0x4A,
    PACK_MARK = 0xFB,
    PACK_MARKALT = 0x32,
};

struct PackHeader {
    uint8_t code;
    uint8_t mark;
    uint32_t size;    // unpacked size
    uint32_t length;  // bytes before the packed data: 5, or 8 with the extra field
};

// True for a code one of the decoders handles (either value of bit 0).
bool validpackcode(uint8_t code);
// Header length for a code and mark: 8 when the extra field is present, else 5.
uint32_t packheaderlength(uint8_t code, uint8_t mark);
// Reads the header of a block that is packed (second byte 0xFB or 0x32) and
// whose header fits in `sourcelength`; false otherwise. The code is not checked.
bool readpackheader(const void* source, size_t sourcelength, PackHeader* header);
// Writes a header (the extra field, when the code has one, as zeros); returns its length.
uint32_t writepackheader(void* dest, uint8_t code, uint8_t mark, uint32_t size);

// A source length of PACK_UNKNOWNLENGTH means the block's end is not known:
// the decoders then read no byte the stream does not use, which keeps a sound
// block in bounds but cannot protect against a damaged one.
constexpr size_t PACK_UNKNOWNLENGTH = SIZE_MAX;

// The decoders proper: `source` is the packed data after the header, `size`
// the unpacked size, `dest` holds at least `size` bytes. True on success.
bool unpackref(const uint8_t* source, size_t sourcelength, uint8_t* dest, uint32_t size);
// deltaorder 0, 1 or 2: how many running sums follow the decoding.
bool unpackhuff(const uint8_t* source, size_t sourcelength, uint8_t* dest, uint32_t size, int deltaorder);
bool unpackpairs(const uint8_t* source, size_t sourcelength, uint8_t* dest, uint32_t size);
bool unpackrle(const uint8_t* source, size_t sourcelength, uint8_t* dest, uint32_t size);

// Decodes a block of at most `sourcelength` bytes into `dest` (room for
// `destsize` bytes). Returns the unpacked size; 0 for a block that is not
// packed, one whose size exceeds `destsize`, and for damaged data. An invalid
// code is reported when `report` is set. Use this one for untrusted blocks.
uint32_t unpackbounded(const void* source, size_t sourcelength, void* dest, size_t destsize, int report);
// The same for a block whose length is not known; `dest` must hold the
// header's size. Only for blocks already verified (size and CRC).
uint32_t unpack(const void* source, void* dest, int report);
uint32_t unpackdata(const void* source, void* dest);  // with reports
uint32_t tryunpack(const void* source, void* dest);   // without reports

// Unpacked size of a packed block, 0 for anything else (also for a compact
// archive, which starts C0 FB). A block that looks packed (first byte
// 0x10..0x7F, second 0xFB) with an unknown code is always reported.
uint32_t unpacksize(const void* source);
// The same, 0 when the header does not fit in `sourcelength`.
uint32_t unpacksizebounded(const void* source, size_t sourcelength);

// Packs `length` bytes (at most 0xFFFFFF) into the LZ format, header
// included. With a null destination or `write` 0 it only counts, so callers
// size the destination with a first pass. Returns the packed length; 0 when
// the work block cannot be reserved or the length does not fit the header.
uint32_t lzpack(const void* source, uint32_t length, void* dest, int write);
