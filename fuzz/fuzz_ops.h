// One fuzz case: an arbitrary image and an operation with a name, run on a
// temporary copy of the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Input layout: byte 0 the operation (list, export, delete, import; with
// bit 5 of byte 1, check or repair), byte 1 the image's name (bit 0: named
// .atr, else .xfd), its padding (bits 2-3: 0 none, else the image is padded
// with zeros to an enhanced-density body, a double-density one or a
// double-density one of full-size sectors 1-3, behind 16 header bytes when
// named .atr) and the operations chosen (bit 5), byte 2 the name length, the name
// (bytes mapped to file-name characters), a 16-bit length and the PC file to
// import, and the rest the image file itself.
constexpr int PAD_NONE = 0;
constexpr int PAD_ENHANCED = 1;
constexpr int PAD_DOUBLE = 2;
constexpr int PAD_DOUBLE_FULL = 3;
constexpr int OP_CHECK = 4;  // ops 0-3 as byte 0 gives them, these two with bit 5 of byte 1
constexpr int OP_FIX = 5;
std::vector<std::uint8_t> fuzz_input(int op, bool atr, const char* name, const std::vector<std::uint8_t>& pc_file,
                                     const std::vector<std::uint8_t>& image, int pad = PAD_NONE);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
