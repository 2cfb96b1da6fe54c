#include "dos2/disk.h"

#include <cstring>

void forget_contents(disk* d) {
  std::memset(d->vtoc, 0, sizeof d->vtoc);
  std::memset(d->vtoc2, 0, sizeof d->vtoc2);
  std::memset(d->directory, 0, sizeof d->directory);
  std::memset(d->sector, 0, sizeof d->sector);
  std::memset(d->held_back, 0, sizeof d->held_back);
}

bool is_dos2(disk& d) {
  if (!image_holds_head(d.img, VTOC_SECTOR)) return false;
  std::uint8_t head[SECTOR_LEN] = {};
  read_heads(d.img, VTOC_SECTOR, 1, head);
  return head[VTOC_KIND] == VTOC_DOS1 || head[VTOC_KIND] == VTOC_DOS2;
}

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
