#include "dos2/sectormap.h"

#include <cstring>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/mydos.h"

const std::uint8_t bittab[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

namespace {

// The byte that holds the sector's bit, or null when it lies beyond the
// bitmap's sector: the VTOC's bitmap runs to its byte 127, the second one
// (vtoc2, null on a disk without one) stops before its free count. Both
// bitmaps begin at a sector that is a multiple of 8, so the bit within the
// byte is that of a count from 0: bit 7 - (s mod 8).
template <typename Byte>
Byte* map_byte(Byte* vtoc, Byte* vtoc2, unsigned sector) {
  if (sector >= VTOC2_FIRST && vtoc2 != nullptr) {
    unsigned index = (sector - VTOC2_FIRST) >> 3;
    return index < VTOC2_FREE - VTOC2_BITMAP ? vtoc2 + VTOC2_BITMAP + index : nullptr;
  }
  unsigned index = VTOC_BITMAP + (sector >> 3);
  return index < SECTOR_LEN ? vtoc + index : nullptr;
}

int map_bit(unsigned sector) { return 7 - static_cast<int>(sector & 7); }

// The bitmap that holds the bits of sectors from base on: sector s is in its
// byte (s - base) div 8.
struct bitmap {
  const std::uint8_t* bits;
  unsigned base;
};

bitmap map_of(const disk& d, unsigned sector) {
  if (d.img.layout.vtoc2 != 0 && sector >= VTOC2_FIRST) return {d.vtoc2 + VTOC2_BITMAP, VTOC2_FIRST};
  return {d.vtoc + VTOC_BITMAP, 0};
}

// The lowest free sector of first-last, all in the bitmap of first, or 0
// when none is. A byte with no free sector from s on is passed over whole;
// in the first that has one, its sectors are tested in turn.
std::uint16_t first_free(const disk& d, std::uint16_t first, std::uint16_t last) {
  const bitmap m = map_of(d, first);
  unsigned s = first;
  while (s <= last) {
    const std::uint8_t byte = m.bits[(s - m.base) >> 3];
    if ((byte & (0xFFu >> (s & 7))) == 0) {
      s = (s | 7u) + 1;
      continue;
    }
    while (!testbit(byte, map_bit(s))) s++;
    return s <= last ? static_cast<std::uint16_t>(s) : 0;
  }
  return 0;
}

// The set bits of a word, counted in place: pairs, then nibbles, then bytes,
// summed by the multiplication into the top byte. Byte order does not
// matter to a count.
int bits_set(std::uint64_t w) {
  w = w - ((w >> 1) & 0x5555555555555555u);
  w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
  w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((w * 0x0101010101010101u) >> 56);
}

// The set bits of each byte value.
struct byte_bits_table {
  std::uint8_t of[256];
  constexpr byte_bits_table() : of() {
    for (unsigned v = 1; v < 256; v++) of[v] = static_cast<std::uint8_t>(of[v >> 1] + (v & 1));
  }
};
constexpr byte_bits_table BYTE_BITS;

// How many sectors of first-last, all in the bitmap of first, are free:
// counted eight bitmap bytes at a time, the rest byte by byte, then the bits
// of the sectors outside the range taken off again. Every import counts the whole disk before it
// writes, so this count, unlike the search, is worth the word.
int free_in(const disk& d, std::uint16_t first, std::uint16_t last) {
  const bitmap m = map_of(d, first);
  const unsigned lo = first - m.base, hi = last - m.base;
  const unsigned byte_first = lo >> 3, byte_end = (hi >> 3) + 1;
  int n = 0;
  unsigned byte = byte_first;
  for (; byte + 8 <= byte_end; byte += 8) {
    std::uint64_t word;
    std::memcpy(&word, m.bits + byte, sizeof word);
    n += bits_set(word);
  }
  for (; byte < byte_end; byte++) n += BYTE_BITS.of[m.bits[byte]];
  n -= BYTE_BITS.of[m.bits[byte_first] & ~(0xFFu >> (lo & 7)) & 0xFFu];
  n -= BYTE_BITS.of[m.bits[byte_end - 1] & (0xFFu >> ((hi & 7) + 1))];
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
  const std::uint8_t* byte = map_byte(vtoc, vtoc2, sector);
  return byte != nullptr && testbit(*byte, map_bit(sector));
}

void map_mark(std::uint8_t* vtoc, std::uint8_t* vtoc2, std::uint16_t sector, bool free) {
  std::uint8_t* byte = map_byte(vtoc, vtoc2, sector);
  if (byte == nullptr) return;
  if (free)
    setbit(byte, map_bit(sector));
  else
    clearbit(byte, map_bit(sector));
}

void mark_sector(disk& d, std::uint16_t sector, bool free) {
  map_mark(d.vtoc, d.img.layout.vtoc2 != 0 ? d.vtoc2 : nullptr, sector, free);
}

constexpr std::uint16_t FORM_708_TOTAL = 708;

int file_ranges(const disk_layout& l, bool form_708, sector_range ranges[FILE_RANGES]) {
  int n = 0;
  ranges[n++] = {static_cast<std::uint16_t>(BOOT_SECTORS + 1), LOW_LAST};
  ranges[n++] = {HIGH_FIRST, HIGH_LAST};
  if (l.vtoc2 != 0)
    ranges[n++] = {TOP_FIRST, l.last_data};
  else if (form_708)
    ranges[n++] = {DISK_SECTORS, DISK_SECTORS};
  return n;
}

int file_ranges(const disk& d, sector_range ranges[FILE_RANGES]) {
  if (d.system != DISK_MYDOS) return file_ranges(d.img.layout, in_708_form(d), ranges);
  ranges[0] = {MYDOS_FIRST_DATA, static_cast<std::uint16_t>(mydos_reserved_first(d) - 1)};
  ranges[1] = {HIGH_FIRST, static_cast<std::uint16_t>(d.img.layout.sectors)};
  return 2;
}

bool in_708_form(const disk& d) { return d.img.layout.vtoc2 == 0 && get16(d.vtoc + VTOC_TOTAL) == FORM_708_TOTAL; }

namespace {

bool in_ranges(const sector_range* ranges, int n, unsigned sector) {
  for (int i = 0; i < n; i++)
    if (sector >= ranges[i].first && sector <= ranges[i].last) return true;
  return false;
}

}  // namespace

bool may_hold_file(const disk_layout& l, bool form_708, unsigned sector) {
  sector_range ranges[FILE_RANGES];
  return in_ranges(ranges, file_ranges(l, form_708, ranges), sector);
}

bool may_hold_file(const disk& d, unsigned sector) {
  sector_range ranges[FILE_RANGES];
  return in_ranges(ranges, file_ranges(d, ranges), sector);
}

std::uint16_t next_free_sector_after(const disk& d, std::uint16_t sector) {
  sector_range ranges[FILE_RANGES];
  const int n = file_ranges(d, ranges);
  std::uint16_t s = 0;
  for (int i = 0; i < n && s == 0; i++) s = first_free_after(d, sector, ranges[i].first, ranges[i].last);
  return s;
}

int count_free_sectors(const disk& d) {
  sector_range ranges[FILE_RANGES];
  const int n = file_ranges(d, ranges);
  int free = 0;
  for (int i = 0; i < n; i++) free += free_in(d, ranges[i].first, ranges[i].last);
  return free;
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

// Every sector walked raises the VTOC's count, except on enhanced density
// those of the second bitmap, which raise its own.
std::uint16_t free_chain(disk& d, std::uint16_t start_sec) {
  std::uint16_t walked = 0, second = 0;
  for (std::uint16_t sector = chain_first(d, start_sec); sector != 0; sector = chain_next(d, d.sector)) {
    read_sector(d.img, sector, d.sector);
    mark_sector(d, sector, true);
    walked++;
    if (sector >= VTOC2_FIRST && d.img.layout.vtoc2 != 0) second++;
  }
  raise_count(d.vtoc + VTOC_FREE, walked - second);
  if (second > 0) raise_count(d.vtoc2 + VTOC2_FREE, second);
  return walked;
}

// The other live chains are walked first, each sector they reach noted; the
// open file's walk comes last, so that d.chain_damaged is its own.
std::uint16_t free_open_chain(disk& d, int dir_no, std::uint16_t start_sec) {
  bool reached[LINK_SECTORS] = {};
  for (int i = 0; i < DIR_ENTRIES; i++) {
    if (i == dir_no || !live_class(class_of(d, i))) continue;
    for (std::uint16_t sector = chain_first(d, get16(entry_bytes(d, i) + ENTRY_START)); sector != 0;
         sector = chain_next(d, d.sector)) {
      reached[sector] = true;
      read_sector(d.img, sector, d.sector);
    }
  }
  bool freed[LINK_SECTORS] = {};
  for (std::uint16_t sector = chain_first(d, start_sec); sector != 0; sector = chain_next(d, d.sector)) {
    read_sector(d.img, sector, d.sector);
    freed[sector] = !reached[sector] && trailer_entry(d.img.layout, d.sector) == dir_no;
  }
  std::uint16_t low = 0, high = 0;
  for (unsigned sector = 0; sector < LINK_SECTORS; sector++) {
    if (!freed[sector] || map_free(d.vtoc, d.img.layout.vtoc2 != 0 ? d.vtoc2 : nullptr,
                                   static_cast<std::uint16_t>(sector)))
      continue;
    mark_sector(d, static_cast<std::uint16_t>(sector), true);
    if (sector >= VTOC2_FIRST && d.img.layout.vtoc2 != 0)
      high++;
    else
      low++;
  }
  raise_count(d.vtoc + VTOC_FREE, low);
  if (high > 0) raise_count(d.vtoc2 + VTOC2_FREE, high);
  return static_cast<std::uint16_t>(low + high);
}
