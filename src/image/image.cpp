#include "image/image.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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

// Each transfer is one positioned read or write on the image's descriptor:
// the seek and the transfer in one call, with no stream buffer between.
// A short read leaves the rest of the buffer as it was.
#ifdef _WIN32
void read_at(long pos, std::uint8_t* buffer, std::int32_t len) {
  int fd = _fileno(fhand);
  if (_lseeki64(fd, pos, SEEK_SET) == pos) {
    int got = _read(fd, buffer, static_cast<unsigned>(len));
    (void)got;
  }
}

void write_at(long pos, const std::uint8_t* buffer, std::int32_t len) {
  int fd = _fileno(fhand);
  if (_lseeki64(fd, pos, SEEK_SET) == pos) {
    int put = _write(fd, buffer, static_cast<unsigned>(len));
    (void)put;
  }
}
#else
void read_at(long pos, std::uint8_t* buffer, std::int32_t len) {
  ssize_t got = pread(fileno(fhand), buffer, static_cast<std::size_t>(len), pos);
  (void)got;
}

void write_at(long pos, const std::uint8_t* buffer, std::int32_t len) {
  ssize_t put = pwrite(fileno(fhand), buffer, static_cast<std::size_t>(len), pos);
  (void)put;
}
#endif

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

int single_density() {
  if (atr_offset != ATR_HEADER) return 1;
  std::uint8_t header[ATR_HEADER] = {};
  read_at(0, header, ATR_HEADER);
  if (header[0] != 0x96 || header[1] != 0x02) return 1;
  return get16(header + 4) == SECTOR_LEN ? 1 : 0;
}
