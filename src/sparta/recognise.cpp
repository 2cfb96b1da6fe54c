#include "sparta/sparta.h"

namespace {

// The sector size that byte 31 of the boot sector gives, or 0 for one this
// reader does not take (0x01, 512 bytes, among them).
std::int32_t stated_sector_len(const std::uint8_t* boot) {
  if (boot[SPARTA_SECTOR_SIZE] == SPARTA_SIZE_128) return SECTOR_LEN;
  if (boot[SPARTA_SECTOR_SIZE] == SPARTA_SIZE_256) return MAX_SECTOR_LEN;
  return 0;
}

// The sectors of a body of sector_len-byte sectors, and the bytes sectors 1-3
// take in it; false when the body holds no whole number of them or more than
// 65,535. On 256-byte sectors, a body of 384 + 256 (N - 3) bytes stores
// sectors 1-3 in 128 bytes each, one of 256 N bytes in 256; the two never
// meet, as the first is an odd number of 128-byte halves.
bool sectors_of_body(std::int32_t sector_len, long long body, sparta_geometry* g) {
  long long sectors = 0;
  g->sector_len = sector_len;
  g->boot_len = SECTOR_LEN;
  if (sector_len == SECTOR_LEN) {
    if (body % SECTOR_LEN != 0) return false;
    sectors = body / SECTOR_LEN;
  } else if (body >= BOOT_SECTORS * SECTOR_LEN && (body - BOOT_SECTORS * SECTOR_LEN) % MAX_SECTOR_LEN == 0) {
    sectors = BOOT_SECTORS + (body - BOOT_SECTORS * SECTOR_LEN) / MAX_SECTOR_LEN;
  } else if (body % MAX_SECTOR_LEN == 0) {
    sectors = body / MAX_SECTOR_LEN;
    g->boot_len = MAX_SECTOR_LEN;
  } else {
    return false;
  }
  if (sectors > 0xFFFF) return false;
  g->sectors = static_cast<std::uint16_t>(sectors);
  return true;
}

// An XFD file has no header to give its sector size: only the lengths of the
// disks SpartaDOS formats are taken, and of them only 184,320 bytes may be
// either size, which the boot sector then decides.
bool xfd_sector_len_fits(std::int32_t sector_len, long long body) {
  if (body == SPARTA_XFD_720 || body == SPARTA_XFD_1040) return sector_len == SECTOR_LEN;
  if (body == SPARTA_XFD_DOUBLE) return sector_len == MAX_SECTOR_LEN;
  return body == SPARTA_XFD_184320;
}

bool inside(long long s, std::uint16_t sectors) { return s >= 1 && s <= sectors; }

}  // namespace

// 1. The mark (byte 7) and the version (byte 32) name the file system.
// 2. Byte 31's sector size is the image's own: the ATR header's, or one an
//    XFD file of that length may have.
// 3. The body holds a whole number of such sectors, and byte 11-12's total
//    is that number.
// 4. The root's first map and every bitmap sector lie inside the disk.
bool sparta_recognise(const std::uint8_t* boot, int atr, std::int32_t atr_sector_len, long long body,
                      sparta_geometry* g) {
  if (boot[SPARTA_MARK] != SPARTA_MARK_BYTE) return false;
  if (boot[SPARTA_VERSION] != SPARTA_VERSION_20 && boot[SPARTA_VERSION] != SPARTA_VERSION_21) return false;
  const std::int32_t sector_len = stated_sector_len(boot);
  if (sector_len == 0) return false;
  if (atr ? atr_sector_len != sector_len : !xfd_sector_len_fits(sector_len, body)) return false;

  sparta_geometry found{};
  if (!sectors_of_body(sector_len, body, &found)) return false;
  if (get16(boot + SPARTA_TOTAL) != found.sectors) return false;
  if (!inside(get16(boot + SPARTA_ROOT_MAP), found.sectors)) return false;
  const long long first_bitmap = get16(boot + SPARTA_BITMAP_FIRST);
  const int bitmaps = boot[SPARTA_BITMAP_COUNT];
  if (bitmaps > 0 && !(inside(first_bitmap, found.sectors) && inside(first_bitmap + bitmaps - 1, found.sectors)))
    return false;
  *g = found;
  return true;
}

disk_layout sparta_layout(const sparta_geometry& g, std::int32_t header) {
  disk_layout l{};
  l.density = g.sector_len == SECTOR_LEN ? DENSITY_SINGLE : DENSITY_DOUBLE;
  l.header = header;
  l.boot_len = g.boot_len;
  l.sector_len = g.sector_len;
  l.data_len = g.sector_len;
  l.sectors = g.sectors;
  l.first_data = static_cast<std::uint16_t>(g.sector_len == SECTOR_LEN ? 1 : BOOT_SECTORS + 1);
  l.last_data = g.sectors;
  l.last_link = g.sectors;
  l.vtoc2 = 0;
  return l;
}


sparta_facts sparta_boot_facts(const std::uint8_t* boot) {
  return {get16(boot + SPARTA_ROOT_MAP), get16(boot + SPARTA_FREE), get16(boot + SPARTA_TOTAL)};
}

sparta_facts sparta_read_facts(image& im) {
  std::uint8_t boot[SECTOR_LEN] = {};
  read_heads(im, 1, 1, boot);
  return sparta_boot_facts(boot);
}
