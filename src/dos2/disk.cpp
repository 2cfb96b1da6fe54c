#include "dos2/disk.h"

#include <cstddef>
#include <cstring>

// The copies and the buffers lie one after another, from vtoc up to the
// chain walk's state: one block to zero.
void forget_contents(disk* d) {
  static_assert(offsetof(disk, held_back) + sizeof d->held_back == offsetof(disk, visited), "one block");
  std::memset(d->vtoc, 0, offsetof(disk, visited) - offsetof(disk, vtoc));
}

bool is_dos2(disk& d) { return recognise_disk(d) != DISK_NONE; }

void read_vtoc(disk& d) {
  read_heads(d.img, VTOC_SECTOR, 1, d.vtoc);
  if (d.img.layout.vtoc2 != 0) read_heads(d.img, d.img.layout.vtoc2, 1, d.vtoc2);
}

// Sector 720 is marked in use in the second VTOC, as DOS 2.5 formats it,
// whatever its bit said; the free count there never counts it.
void repeat_vtoc(const std::uint8_t* vtoc, std::uint8_t* vtoc2) {
  std::memcpy(vtoc2, vtoc + VTOC2_REPEAT_FROM, VTOC2_REPEAT_LEN);
  vtoc2[VTOC2_BITMAP] = static_cast<std::uint8_t>(vtoc2[VTOC2_BITMAP] & 0x7F);
}

bool write_vtoc(disk& d) {
  if (!write_heads(d.img, VTOC_SECTOR, 1, d.vtoc)) return false;
  if (d.img.layout.vtoc2 == 0) return true;
  repeat_vtoc(d.vtoc, d.vtoc2);
  return write_heads(d.img, d.img.layout.vtoc2, 1, d.vtoc2);
}

void read_directory(disk& d) { read_heads(d.img, DIR_FIRST, DIR_SECTORS, d.directory); }

bool write_directory(disk& d) { return write_heads(d.img, DIR_FIRST, DIR_SECTORS, d.directory); }

bool write_directory_sector(disk& d, int dir_no) {
  constexpr int per_sector = DIR_ENTRIES / DIR_SECTORS;
  const int n = dir_no / per_sector;
  return write_heads(d.img, static_cast<std::uint16_t>(DIR_FIRST + n), 1, d.directory + n * SECTOR_LEN);
}
