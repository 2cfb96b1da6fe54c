#include "image/image.h"

std::int32_t atr_offset = 0;

std::FILE* fhand = nullptr;
std::uint8_t vtoc[SECTOR_LEN];
std::uint8_t dirtable[DIR_BYTES];
std::uint8_t buffer0[2 * SECTOR_LEN];
std::uint8_t buffer1[2 * SECTOR_LEN];
std::int16_t allsec;
std::int16_t freesec;

namespace {

// The sector number less one is taken in 16 bits, then widened.
long sector_pos(std::uint16_t sector) {
  std::uint16_t index = static_cast<std::uint16_t>(sector - 1);
  return static_cast<long>(static_cast<std::int32_t>(index) * SECTOR_LEN + atr_offset);
}

void read_at(long pos, std::uint8_t* buffer, std::int32_t len) {
  std::fseek(fhand, pos, SEEK_SET);
  std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(len), fhand);
  (void)got;
}

void write_at(long pos, const std::uint8_t* buffer, std::int32_t len) {
  std::fseek(fhand, pos, SEEK_SET);
  std::size_t put = std::fwrite(buffer, 1, static_cast<std::size_t>(len), fhand);
  (void)put;
}

}  // namespace

int read_sector(std::uint16_t sector, std::uint8_t* buffer) {
  read_at(sector_pos(sector), buffer, SECTOR_LEN);
  return 1;
}

int write_sector(std::uint16_t sector, const std::uint8_t* buffer) {
  write_at(sector_pos(sector), buffer, SECTOR_LEN);
  return 1;
}

int readvtoc() {
  read_at(VTOC_SEC * SECTOR_LEN + atr_offset, vtoc, SECTOR_LEN);
  return 1;
}

int writevtoc() {
  write_at(VTOC_SEC * SECTOR_LEN + atr_offset, vtoc, SECTOR_LEN);
  return 1;
}

int readdirtable() {
  read_at(DIR_START * SECTOR_LEN + atr_offset, dirtable, DIR_BYTES);
  return 1;
}

int writedirtable() {
  write_at(DIR_START * SECTOR_LEN + atr_offset, dirtable, DIR_BYTES);
  return 1;
}
