// Packers for every pack code. The program itself packs only with lzpack;
// these exist so that tools and tests can write blocks of the codes the
// program only reads (prefix codes with and without running sums, byte pairs,
// run lengths, and the odd twins with the extra header field).
#pragma once
#include <cstdint>
#include <vector>

// Packs `length` bytes (at most 0xFFFFFF) with `code`, header included, the
// second header byte being `mark` (0xFB or 0x32). False, with `out` empty,
// for an unknown code, a bad mark or a length that does not fit the header.
bool packblock(uint8_t code, const void* data, uint32_t length, std::vector<uint8_t>& out, uint8_t mark = 0xFB);
