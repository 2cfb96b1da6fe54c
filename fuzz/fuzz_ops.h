// One fuzz case: an arbitrary image and an operation with a name, run on a
// temporary copy of the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Input layout: byte 0 the operation (list, export, delete, import, rename,
// lock, unlock, type as byte 0 modulo 8; with bit 5 of byte 1, check,
// repair, text import, export of all or list of a folder as byte 0 modulo
// 5), byte 1 the image's name (bit 0: named .atr, else .xfd), its padding
// (bits 2-3 and 4: 0 none, else the image is padded with zeros to an
// enhanced-density body, a double-density one or a double-density one of
// full-size sectors 1-3, or a MyDOS one of 943 or 2,000 sectors of 128
// bytes or of 2,000 of 256, behind 16 header bytes when named .atr) and the
// operations chosen (bit 5), byte 2 the name length, the name (bytes mapped
// to file-name characters, '*', '?' and '>' among them, so that a name may
// be a pattern or a path), a 16-bit length and the PC file to import (for a
// rename, its first bytes mapped as the name are the new name), and the
// rest the image file itself.
constexpr int PAD_NONE = 0;
constexpr int PAD_ENHANCED = 1;
constexpr int PAD_DOUBLE = 2;
constexpr int PAD_DOUBLE_FULL = 3;
constexpr int PAD_MYDOS_943 = 5;
constexpr int PAD_MYDOS_2000 = 6;
constexpr int PAD_MYDOS_2000_DOUBLE = 7;
constexpr int OP_LIST = 0;
constexpr int OP_EXPORT = 1;  // by path, or of each file the pattern of its last part matches
constexpr int OP_DELETE = 2;  // or of each file a pattern matches
constexpr int OP_IMPORT = 3;
constexpr int OP_RENAME = 4;
constexpr int OP_LOCK = 5;
constexpr int OP_UNLOCK = 6;
constexpr int OP_TYPE = 7;
constexpr int OP_CHECK = 8;  // ops 0-7 as byte 0 gives them, these five with bit 5 of byte 1
constexpr int OP_FIX = 9;
constexpr int OP_TEXT = 10;
constexpr int OP_EXPORT_ALL = 11;
constexpr int OP_LIST_FOLDER = 12;
constexpr int OP_COUNT = 13;

// The bytes of an input that map to the characters of name: letters, digits,
// '.', '_', '\\', '*', '?' and '>'.
std::vector<std::uint8_t> name_bytes(const char* name);

std::vector<std::uint8_t> fuzz_input(int op, bool atr, const char* name, const std::vector<std::uint8_t>& pc_file,
                                     const std::vector<std::uint8_t>& image, int pad = PAD_NONE);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
