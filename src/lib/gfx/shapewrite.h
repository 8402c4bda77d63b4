// Building shapes and shape banks (".fsh"): what the data-set builder, the
// shape tool and the tests write banks with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The bytes of one shape: the 16-byte header and `height` rows of the type's
// row length. `pixels` holds the rows as they are laid out; it is cut or
// padded with zeros to the exact size. Attachments are added with the
// append functions below, each linked at the end of the shape's chain.
std::vector<uint8_t> buildshapebytes(uint8_t code, int width, int height, const std::vector<uint8_t>& pixels,
                                     int hotx = 0, int hoty = 0, int posx = 0, int posy = 0);
// A colour table of `count` entries (code 0x22, 0x23, 0x24, 0x29, 0x2a, 0x2c,
// 0x2d or 0x2e); `entries` as stored, cut or padded to the entry size.
void appendclut(std::vector<uint8_t>& shape, uint8_t code, int count, const std::vector<uint8_t>& entries);
void appendcomment(std::vector<uint8_t>& shape, const std::string& text);
void appendhotspots(std::vector<uint8_t>& shape, const std::vector<uint8_t>& data);
// A block of any code with `data` after its first word (damaged fixtures).
void appendblock(std::vector<uint8_t>& shape, uint8_t code, const std::vector<uint8_t>& data);

struct ShapeBankEntry {
    std::string name;             // at most four bytes, shorter ones padded with zeros
    std::vector<uint8_t> shape;   // as built above
};

// The image of a bank: signature, total size, count, directory tag, the
// directory, then each shape at a 16-byte boundary. False (image left empty)
// when a name is longer than four bytes, the signature is not "SHPI" or
// "SHPF", or the bank would pass 4 GB.
bool buildshapebank(const std::vector<ShapeBankEntry>& entries, std::vector<uint8_t>& image,
                    const char* signature = "SHPI", const char* dirtag = "VMSB");
