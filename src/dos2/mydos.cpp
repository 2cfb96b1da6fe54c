#include "dos2/mydos.h"

#include <cstring>

#include "dos2/directory.h"
#include "dos2/sectormap.h"

namespace {

constexpr std::uint8_t VTOC_MYDOS_LARGE = 3;  // VTOC byte 0 of a MyDOS disk larger than DOS 2 writes
constexpr std::uint16_t XFD_1440_TOTALS[2] = {1426, 1427};
constexpr long long XFD_1440_BODY = 1440LL * SECTOR_LEN;

// VTOC byte 0, the total and the free count of sector 360 as layout l places
// it; false when the image does not hold it.
struct vtoc_head {
  std::uint8_t kind;
  unsigned total;
  unsigned free;
};

bool head_of(image& im, const disk_layout& l, vtoc_head* h) {
  const disk_layout kept = im.layout;
  im.layout = l;
  std::uint8_t head[SECTOR_LEN] = {};
  const bool held = image_holds_head(im, VTOC_SECTOR);
  if (held) read_heads(im, VTOC_SECTOR, 1, head);
  im.layout = kept;
  h->kind = head[VTOC_KIND];
  h->total = get16(head + VTOC_TOTAL);
  h->free = get16(head + VTOC_FREE);
  return held;
}

// Whether the root folder holds a MyDOS folder before its first entry never
// used.
bool root_has_folder(disk& d) {
  std::uint8_t root[DIR_BYTES] = {};
  read_heads(d.img, DIR_FIRST, DIR_SECTORS, root);
  for (int i = 0; i < DIR_ENTRIES; i++) {
    const std::uint8_t flag = root[i * ENTRY_LEN + ENTRY_FLAG];
    if (flag == 0) return false;
    if (mydos_class(flag) == ':') return true;
  }
  return false;
}

int become_mydos(disk& d, const disk_layout& l) {
  d.img.layout = l;
  d.vtoc_sectors = mydos_vtoc_sectors(l.sectors, static_cast<unsigned>(l.sector_len));
  return DISK_MYDOS;
}

// The layout of sector_len-byte sectors that the image's body holds, in *l.
bool sized_of(const image& im, std::int32_t sector_len, disk_layout* l) {
  return sized_layout(sector_len, im.layout.header, image_body_len(im), l);
}

// A larger disk: one of more than 720 sectors with byte 0 of 2 and a total
// above 708 that fits it, or one of byte 0 of 3 or more, its counts within it.
bool large_mydos(const disk_layout& l, const vtoc_head& h) {
  if (h.kind == VTOC_DOS2) return l.sectors > DISK_SECTORS && h.total > MYDOS_TOTAL_720 && h.total <= l.sectors;
  return h.kind >= VTOC_MYDOS_LARGE && h.total <= l.sectors && h.free <= h.total;
}

}  // namespace

std::uint16_t mydos_vtoc_sectors(unsigned sectors, unsigned sector_len) {
  const unsigned bytes = VTOC_BITMAP + (sectors + 1 + 7) / 8;
  return static_cast<std::uint16_t>((bytes + sector_len - 1) / sector_len);
}

std::uint16_t mydos_reserved_first(const disk& d) {
  return static_cast<std::uint16_t>(VTOC_SECTOR + 1 - d.vtoc_sectors);
}

bool mydos_folder_inside(const disk& d, std::uint32_t first) {
  for (std::uint32_t s = first; s < first + DIR_SECTORS; s++)
    if (s >= WIDE_SECTORS || !may_hold_file(d, s)) return false;
  return true;
}

// Bit 7 - (s mod 8) of byte 10 + s div 8 of the run, the run's byte k lying
// in sector 360 - k div ss at byte k mod ss.
bool mydos_map_free(disk& d, std::uint16_t sector) {
  const unsigned ss = static_cast<unsigned>(d.img.layout.sector_len);
  const unsigned k = VTOC_BITMAP + sector / 8u;
  const unsigned vtoc_no = k / ss;
  if (vtoc_no >= d.vtoc_sectors) return false;
  read_sector(d.img, static_cast<std::uint16_t>(VTOC_SECTOR - vtoc_no), d.sector);
  return (d.sector[k % ss] >> (7 - sector % 8) & 1u) != 0;
}

std::uint8_t mydos_class(std::uint8_t flag) {
  if ((flag & ~FLAG_LOCKED) == FLAG_FOLDER) return ':';
  return flag_class(static_cast<std::uint8_t>(flag & ~FLAG_WIDE), DENSITY_SINGLE);
}

// 1. The XFD of 184,320 bytes is 1,440 sectors of 128 bytes when its 128-byte
//    sector 360 says so (byte 0 of 3, a total of 1,426 or 1,427 no smaller
//    than its free count); else it is read as the layout has it.
// 2. A disk of the DOS 2 family (byte 0 of 1 or 2) stays one, but for a disk
//    of 128-byte sectors whose body holds more than 720 sectors, with byte 0
//    of 2 and a total above 708 that fits them (a MyDOS disk DOS 2 can read
//    only in part), and for a 720-sector disk of total 708 whose root holds
//    a folder, which keeps DOS 2's changes on its root.
// 3. Any disk of 720 to 65,535 sectors with byte 0 of 3 or more, a total no
//    larger than the disk and a free count no larger than the total.
int recognise_mydos(disk& d) {
  const disk_layout l = d.img.layout;
  vtoc_head h;
  disk_layout alt;
  if (l.density == DENSITY_DOUBLE && l.header == 0 && l.boot_len == MAX_SECTOR_LEN &&
      sized_of(d.img, SECTOR_LEN, &alt) && image_body_len(d.img) == XFD_1440_BODY && head_of(d.img, alt, &h) &&
      h.kind == VTOC_MYDOS_LARGE && (h.total == XFD_1440_TOTALS[0] || h.total == XFD_1440_TOTALS[1]) &&
      h.total >= h.free)
    return become_mydos(d, alt);
  if (!head_of(d.img, l, &h)) return DISK_NONE;
  if (l.density == DENSITY_SIZED) return large_mydos(l, h) ? become_mydos(d, l) : DISK_NONE;
  if (h.kind == VTOC_DOS1 || h.kind == VTOC_DOS2) {
    if (l.density == DENSITY_SINGLE && h.kind == VTOC_DOS2 && sized_of(d.img, SECTOR_LEN, &alt) && large_mydos(alt, h))
      return become_mydos(d, alt);
    if (l.density != DENSITY_ENHANCED && h.kind == VTOC_DOS2 && h.total == MYDOS_TOTAL_720 && root_has_folder(d))
      return DISK_MYDOS_SHARED;
    return DISK_DOS2;
  }
  if (l.density == DENSITY_SINGLE && !sized_of(d.img, SECTOR_LEN, &alt)) return DISK_NONE;
  if (l.density == DENSITY_SINGLE) return large_mydos(alt, h) ? become_mydos(d, alt) : DISK_NONE;
  disk_layout same = l;
  same.density = DENSITY_SIZED;
  same.first_data = MYDOS_FIRST_DATA;
  same.last_data = same.last_link = same.sectors;
  same.vtoc2 = 0;
  return large_mydos(same, h) ? become_mydos(d, same) : DISK_NONE;
}

int recognise_disk(disk& d) {
  d.system = recognise_mydos(d);
  d.vtoc_sectors = d.system == DISK_MYDOS ? d.vtoc_sectors : 1;
  d.fs = d.system == DISK_DOS2 ? &DOS2_FACE : d.system == DISK_MYDOS ? &MYDOS_FACE : &MYDOS_SHARED_FACE;
  return d.system;
}
