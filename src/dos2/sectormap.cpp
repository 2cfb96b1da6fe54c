#include "dos2/sectormap.h"

#include "dos2/chain.h"

const std::uint8_t bittab[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

namespace {

// Where the bits of sectors from base on lie: in the VTOC's bitmap, or in the
// second VTOC's, up to a byte limit (the VTOC's bitmap runs to its byte 127,
// the second one stops before its free count).
struct bitmap_place {
  bool second;
  std::uint16_t base;
  unsigned bytes;
};

bitmap_place place_of(bool has_second, std::uint16_t sector) {
  if (has_second && sector >= VTOC2_FIRST) return {true, VTOC2_FIRST, VTOC2_FREE - VTOC2_BITMAP};
  return {false, 0, SECTOR_LEN - VTOC_BITMAP};
}

template <typename Byte>
Byte* bits_of(const bitmap_place& p, Byte* vtoc, Byte* vtoc2) {
  return p.second ? vtoc2 + VTOC2_BITMAP : vtoc + VTOC_BITMAP;
}

// The bitmap that holds the bits of sectors from base on.
struct bitmap {
  const std::uint8_t* bits;
  std::uint16_t base;
  unsigned bytes;
};

bitmap map_of(const std::uint8_t* vtoc, const std::uint8_t* vtoc2, std::uint16_t sector) {
  const bitmap_place p = place_of(vtoc2 != nullptr, sector);
  return {bits_of(p, vtoc, vtoc2), p.base, p.bytes};
}

// The sector's bit: in byte (s - base) div 8, bit 7 - (s - base) mod 8.
int bit_of(unsigned index) { return 7 - static_cast<int>(index & 7); }

bool bit_free(const bitmap& m, unsigned s) { return testbit(m.bits[(s - m.base) >> 3], bit_of(s - m.base)) != 0; }

const std::uint8_t* second_of(const disk& d) { return d.img.layout.vtoc2 != 0 ? d.vtoc2 : nullptr; }

// The lowest free sector of first-last, all in the bitmap of first, or 0
// when none is. An import asks for the sector after the one it took last,
// which is free at once on a disk filled from the start, so each sector is
// tested in turn.
std::uint16_t first_free(const disk& d, std::uint16_t first, std::uint16_t last) {
  const bitmap m = map_of(d.vtoc, second_of(d), first);
  for (unsigned s = first; s <= last; s++)
    if (bit_free(m, s)) return static_cast<std::uint16_t>(s);
  return 0;
}

// How many sectors of first-last, all in the bitmap of first, are free:
// counted eight bitmap bytes at a time, the bits of the sectors outside the
// range masked off. Every import counts the whole disk before it writes, so
// this count, unlike the search, is worth the word. Both bitmaps begin at a
// sector that is a multiple of 8, so their bytes hold the same sectors as a
// count from 0 would.
int free_in(const disk& d, std::uint16_t first, std::uint16_t last) {
  const bitmap m = map_of(d.vtoc, second_of(d), first);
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
std::uint16_t first_free_after(const disk& d, std::uint16_t sector, std::uint16_t first, std::uint16_t last) {
  if (sector >= last) return 0;
  return first_free(d, sector < first ? first : static_cast<std::uint16_t>(sector + 1), last);
}

void raise_count(std::uint8_t* count, int by) { put16(count, static_cast<std::uint16_t>(get16(count) + by)); }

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

bool map_free(const std::uint8_t* vtoc, const std::uint8_t* vtoc2, std::uint16_t sector) {
  const bitmap m = map_of(vtoc, vtoc2, sector);
  return (static_cast<unsigned>(sector - m.base) >> 3) < m.bytes && bit_free(m, sector);
}

void map_mark(std::uint8_t* vtoc, std::uint8_t* vtoc2, std::uint16_t sector, bool free) {
  const bitmap_place p = place_of(vtoc2 != nullptr, sector);
  const unsigned index = static_cast<unsigned>(sector - p.base);
  if ((index >> 3) >= p.bytes) return;
  std::uint8_t* byte = bits_of(p, vtoc, vtoc2) + (index >> 3);
  if (free)
    setbit(byte, bit_of(index));
  else
    clearbit(byte, bit_of(index));
}

void mark_sector(disk& d, std::uint16_t sector, bool free) {
  map_mark(d.vtoc, d.img.layout.vtoc2 != 0 ? d.vtoc2 : nullptr, sector, free);
}

std::uint16_t next_free_sector_after(const disk& d, std::uint16_t sector) {
  const disk_layout& l = d.img.layout;
  std::uint16_t s = first_free_after(d, sector, l.first_data, LOW_LAST);
  if (s == 0) s = first_free_after(d, sector, HIGH_FIRST, HIGH_LAST);
  if (s == 0 && l.last_data >= TOP_FIRST) s = first_free_after(d, sector, TOP_FIRST, l.last_data);
  return s;
}

bool may_hold_file(const disk_layout& l, std::uint16_t sector) {
  return (sector >= l.first_data && sector <= LOW_LAST) || (sector >= HIGH_FIRST && sector <= HIGH_LAST) ||
         (sector >= TOP_FIRST && sector <= l.last_data);
}

int count_free_sectors(const disk& d) {
  const disk_layout& l = d.img.layout;
  int n = free_in(d, l.first_data, LOW_LAST) + free_in(d, HIGH_FIRST, HIGH_LAST);
  if (l.last_data >= TOP_FIRST) n += free_in(d, TOP_FIRST, l.last_data);
  return n;
}

unsigned free_count(const disk& d) {
  unsigned free = get16(d.vtoc + VTOC_FREE);
  if (d.img.layout.vtoc2 != 0) free += get16(d.vtoc2 + VTOC2_FREE);
  return free;
}

void lower_free_counts(disk& d, std::uint16_t low, std::uint16_t high) {
  raise_count(d.vtoc + VTOC_FREE, -low);
  if (high > 0) raise_count(d.vtoc2 + VTOC2_FREE, -high);
}

// Every sector walked raises the VTOC's count, as it always has on single
// density (a damaged chain through the VTOC included), except on enhanced
// density those of the second bitmap, which raise its own count, and 720.
std::uint16_t free_chain(disk& d, std::uint16_t start_sec) {
  std::uint16_t walked = 0, second = 0, reserved = 0;
  for (std::uint16_t sector = chain_first(d, start_sec); sector != 0; sector = chain_next(d, d.sector)) {
    read_sector(d.img, sector, d.sector);
    mark_sector(d, sector, true);
    walked++;
    if (sector >= VTOC2_FIRST && d.img.layout.vtoc2 != 0) (sector == VTOC2_FIRST ? reserved : second)++;
  }
  raise_count(d.vtoc + VTOC_FREE, walked - second - reserved);
  if (second > 0) raise_count(d.vtoc2 + VTOC2_FREE, second);
  return walked;
}
