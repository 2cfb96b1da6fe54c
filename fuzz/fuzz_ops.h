// One fuzz case: an arbitrary image and an operation with a name, run on a
// temporary copy of the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Input layout: byte 0 the operation (list, export, delete, import), byte 1
// the image kind (bit 0: ATR), byte 2 the name length, the name (bytes mapped
// to file-name characters), a 16-bit length and the PC file to import, and
// the rest the image file itself.
std::vector<std::uint8_t> fuzz_input(int op, bool atr, const char* name, const std::vector<std::uint8_t>& pc_file,
                                     const std::vector<std::uint8_t>& image);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
