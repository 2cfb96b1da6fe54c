#include "dos2/sectormap.h"

#include "dos2/chain.h"
#include "image/image.h"

const std::uint8_t bittab[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

namespace {

// Data sectors are taken from these two ranges only: sectors 360-368 hold the
// VTOC and the directory, and DOS 2 never gives out sector 720.
constexpr std::uint16_t LOW_FIRST = 1, LOW_LAST = 359;
constexpr std::uint16_t HIGH_FIRST = 369, HIGH_LAST = 719;

// The VTOC byte that holds the sector's bit, or null when it lies beyond it.
std::uint8_t* map_byte(std::uint16_t sector) {
  int index = VTOC_BITMAP + (sector >> 3);
  return index < SECTOR_LEN ? vtoc + index : nullptr;
}

int map_bit(std::uint16_t sector) { return 7 - (sector & 7); }

// The lowest free sector of first-last, or 0 when none is.
std::uint16_t first_free(std::uint16_t first, std::uint16_t last) {
  for (unsigned s = first; s <= last; s++)
    if (free_sector(static_cast<std::uint16_t>(s))) return static_cast<std::uint16_t>(s);
  return 0;
}

// How many sectors of first-last are free.
int free_in(std::uint16_t first, std::uint16_t last) {
  int n = 0;
  for (unsigned s = first; s <= last; s++) n += free_sector(static_cast<std::uint16_t>(s));
  return n;
}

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
  std::uint16_t s = 0;
  if (sector < LOW_LAST)
    s = first_free(sector < LOW_FIRST ? LOW_FIRST : static_cast<std::uint16_t>(sector + 1), LOW_LAST);
  if (s == 0 && sector < HIGH_LAST)
    s = first_free(sector < HIGH_FIRST ? HIGH_FIRST : static_cast<std::uint16_t>(sector + 1), HIGH_LAST);
  return s;
}

std::uint16_t free_chain(std::uint16_t start_sec) {
  std::uint16_t freed = 0;
  for (std::uint16_t sector = chain_first(start_sec); sector != 0; sector = chain_next(buffer0)) {
    read_sector(sector, buffer0);
    mark_sector(sector, 'F');
    freed++;
  }
  return freed;
}

int count_free_sectors() { return free_in(LOW_FIRST, LOW_LAST) + free_in(HIGH_FIRST, HIGH_LAST); }
