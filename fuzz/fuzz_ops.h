// One fuzz case: an arbitrary image and an operation with a name, run on a
// temporary copy of the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Input layout: byte 0 the operation (list, export, delete, import; with
// bit 5 of byte 1, check or repair, or with bit 7 of byte 0 as well export
// of all, type, list of a folder and export as the command line picks it),
// byte 1 the image's name (bit 0: named .atr, else .xfd), its padding (bits
// 2-3 and 4: 0 none, else the image is padded with zeros to an
// enhanced-density body, a double-density one or a double-density one of
// full-size sectors 1-3, or a MyDOS one of 943 or 2,000 sectors of 128 bytes
// or of 2,000 of 256, behind 16 header bytes when named .atr) and the
// operations chosen (bit 5), byte 2 the name length, the name (bytes mapped
// to file-name characters; for the operations of bit 7 also > * and ?), a
// 16-bit length and the PC file to import, and the rest the image file
// itself.
constexpr int PAD_NONE = 0;
constexpr int PAD_ENHANCED = 1;
constexpr int PAD_DOUBLE = 2;
constexpr int PAD_DOUBLE_FULL = 3;
constexpr int PAD_MYDOS_943 = 5;
constexpr int PAD_MYDOS_2000 = 6;
constexpr int PAD_MYDOS_2000_DOUBLE = 7;
constexpr int OP_CHECK = 4;  // ops 0-3 as byte 0 gives them, these two with bit 5 of byte 1
constexpr int OP_FIX = 5;
constexpr int OP_EXPORT_ALL = 6;  // these four with bit 7 of byte 0 as well
constexpr int OP_TYPE = 7;
constexpr int OP_LIST_FOLDER = 8;
constexpr int OP_EXPORT_AS_ASKED = 9;
constexpr int OP_LAST = OP_EXPORT_AS_ASKED;
std::vector<std::uint8_t> fuzz_input(int op, bool atr, const char* name, const std::vector<std::uint8_t>& pc_file,
                                     const std::vector<std::uint8_t>& image, int pad = PAD_NONE);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
