#include "dos2/sectormap.h"

#include <cstring>

#include "dos2/chain.h"
#include "image/image.h"

const std::uint8_t bittab[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

namespace {

// Data sectors are taken from these ranges only: sectors 360-368 hold the
// VTOC and the directory, DOS 2 never gives out sector 720, and enhanced
// density adds 721 up to its last_data. The first range begins at the
// layout's first_data.
constexpr std::uint16_t LOW_LAST = 359;
constexpr std::uint16_t HIGH_FIRST = 369, HIGH_LAST = 719;
constexpr std::uint16_t TOP_FIRST = VTOC2_FIRST + 1;

// The bitmap that holds the bits of sectors from base on.
struct bitmap {
  std::uint8_t* bits;
  std::uint16_t base;
};

bitmap map_of(std::uint16_t sector) {
  if (layout.vtoc2 != 0 && sector >= VTOC2_FIRST) return {vtoc2 + VTOC2_BITMAP, VTOC2_FIRST};
  return {vtoc + VTOC_BITMAP, 0};
}

// The byte that holds the sector's bit, or null when it lies beyond the
// bitmap's sector: the VTOC's bitmap runs to its byte 127, the second one
// stops before its free count.
std::uint8_t* map_byte(std::uint16_t sector) {
  if (sector >= VTOC2_FIRST && layout.vtoc2 != 0) {
    int index = (sector - VTOC2_FIRST) >> 3;
    return index < VTOC2_FREE - VTOC2_BITMAP ? vtoc2 + VTOC2_BITMAP + index : nullptr;
  }
  int index = VTOC_BITMAP + (sector >> 3);
  return index < SECTOR_LEN ? vtoc + index : nullptr;
}

int map_bit(std::uint16_t sector) { return 7 - (sector & 7); }

// The bit of sector s in a bitmap whose first bit is sector base.
int bit_free(const std::uint8_t* bits, unsigned base, unsigned s) {
  return testbit(bits[(s - base) >> 3], 7 - ((s - base) & 7));
}

// The lowest free sector of first-last, all in the bitmap of first, or 0
// when none is. An import asks for the sector after the one it took last,
// which is free at once on a disk filled from the start, so each sector is
// tested in turn.
std::uint16_t first_free(std::uint16_t first, std::uint16_t last) {
  const bitmap m = map_of(first);
  for (unsigned s = first; s <= last; s++)
    if (bit_free(m.bits, m.base, s)) return static_cast<std::uint16_t>(s);
  return 0;
}

// How many sectors of first-last, all in the bitmap of first, are free:
// counted eight bitmap bytes at a time, the bits of the sectors outside the
// range masked off. Every import counts the whole disk before it writes, so
// this count, unlike the search, is worth the word. Both bitmaps begin at a
// sector that is a multiple of 8, so their bytes hold the same sectors as a
// count from 0 would.
int free_in(std::uint16_t first, std::uint16_t last) {
  const bitmap m = map_of(first);
  const unsigned lo = first - m.base, hi = last - m.base;
  int n = 0;
  const unsigned byte_last = hi >> 3;
  for (unsigned byte = lo >> 3; byte <= byte_last; byte += 8) {
    std::uint64_t word = 0;
    for (unsigned k = 0; k < 8 && byte + k <= byte_last; k++) {
      unsigned bits = m.bits[byte + k];
      unsigned lowest = (byte + k) * 8, highest = lowest + 7;
      if (lowest < lo) bits &= 0xFFu >> (lo - lowest);
      if (highest > hi) bits &= (0xFFu << (highest - hi)) & 0xFFu;
      word |= static_cast<std::uint64_t>(bits) << (8 * k);
    }
    n += __builtin_popcountll(word);
  }
  return n;
}

// The lowest free sector of first-last above sector, or 0.
std::uint16_t first_free_after(std::uint16_t sector, std::uint16_t first, std::uint16_t last) {
  if (sector >= last) return 0;
  return first_free(sector < first ? first : static_cast<std::uint16_t>(sector + 1), last);
}

void raise_count(std::uint8_t* count, std::uint16_t by) { put16(count, static_cast<std::uint16_t>(get16(count) + by)); }

}  // namespace

int clearbit(std::uint8_t* c, int bit_no) {
  *c = static_cast<std::uint8_t>(*c & ~bittab[bit_no]);
  return 1;
}

int setbit(std::uint8_t* c, int bit_no) {
  *c = static_cast<std::uint8_t>(*c | bittab[bit_no]);
  return 1;
}

int testbit(std::uint8_t c, int bit_no) { return (c & bittab[bit_no]) != 0 ? 1 : 0; }

int mark_sector(std::uint16_t sector, std::int8_t modus) {
  std::uint8_t* byte = map_byte(sector);
  if (byte == nullptr) return 1;
  if (modus == 'O')
    clearbit(byte, map_bit(sector));
  else
    setbit(byte, map_bit(sector));
  return 1;
}

int free_sector(std::uint16_t sector) {
  const std::uint8_t* byte = map_byte(sector);
  return byte != nullptr ? testbit(*byte, map_bit(sector)) : 0;
}

std::int32_t next_free_sector() { return next_free_sector_after(0); }

std::int32_t next_free_sector_after(std::uint16_t sector) {
  std::uint16_t s = first_free_after(sector, layout.first_data, LOW_LAST);
  if (s == 0) s = first_free_after(sector, HIGH_FIRST, HIGH_LAST);
  if (s == 0 && layout.last_data >= TOP_FIRST) s = first_free_after(sector, TOP_FIRST, layout.last_data);
  return s;
}

// Every sector walked raises the VTOC's count, as it always has on single
// density (a damaged chain through the VTOC included), except on enhanced
// density those of the second bitmap, which raise its own count, and 720.
std::uint16_t free_chain(std::uint16_t start_sec) {
  std::uint16_t walked = 0, second = 0, reserved = 0;
  for (std::uint16_t sector = chain_first(start_sec); sector != 0; sector = chain_next(buffer0)) {
    read_sector(sector, buffer0);
    mark_sector(sector, 'F');
    walked++;
    if (sector >= VTOC2_FIRST && layout.vtoc2 != 0) (sector == VTOC2_FIRST ? reserved : second)++;
  }
  raise_count(vtoc + VTOC_FREE, static_cast<std::uint16_t>(walked - second - reserved));
  if (second > 0) raise_count(vtoc2 + VTOC2_FREE, second);
  return walked;
}

int count_free_sectors() {
  int n = free_in(layout.first_data, LOW_LAST) + free_in(HIGH_FIRST, HIGH_LAST);
  if (layout.last_data >= TOP_FIRST) n += free_in(TOP_FIRST, layout.last_data);
  return n;
}
