// A freshly formatted, empty DOS 2 disk of each layout, as the DOS of that
// density leaves one that it has formatted, without DOS files.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest image format_disk makes: a double-density ATR.
constexpr std::size_t FORMAT_MAX_BYTES = 16 + 3 * 128 + 717 * 256;

// Lays out the whole image file of a blank disk of density (DENSITY_SINGLE,
// DENSITY_ENHANCED or DENSITY_DOUBLE) in out, which holds at least
// FORMAT_MAX_BYTES: the 16-byte ATR header first when atr is 1, then the
// sectors. Returns the number of bytes laid out.
std::size_t format_disk(int density, int atr, std::uint8_t* out);
