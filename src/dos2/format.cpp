#include "dos2/format.h"

#include <cstring>

#include "dos2/disk.h"
#include "dos2/sectormap.h"

namespace {

// Sector 1 of our own: no flags, one boot sector, loaded at $0700, started
// at $0707; the continuation at $0706 is SEC, RTS, so that booting the disk
// by mistake ends in the OS's boot error rather than a hang.
constexpr std::uint8_t BOOT_RECORD[] = {0x00, 0x01, 0x00, 0x07, 0x07, 0x07, 0x38, 0x60};

// Every sector a file may be given is free but the boot sectors 1-3; the
// second VTOC, where there is one, holds the bits from 720 on and repeats
// the VTOC's.
void lay_out_vtocs(disk& d) {
  const disk_layout& l = d.img.layout;
  std::uint16_t low_free = 0, high_free = 0;
  for (std::uint16_t s = BOOT_SECTORS + 1; s <= l.last_data; s++) {
    if (!may_hold_file(l, false, s)) continue;
    mark_sector(d, s, true);
    (s < VTOC2_FIRST ? low_free : high_free)++;
  }
  d.vtoc[VTOC_KIND] = VTOC_DOS2;
  put16(d.vtoc + VTOC_TOTAL, static_cast<std::uint16_t>(low_free + high_free));
  put16(d.vtoc + VTOC_FREE, low_free);
  if (l.vtoc2 == 0) return;
  repeat_vtoc(d.vtoc, d.vtoc2);
  put16(d.vtoc2 + VTOC2_FREE, high_free);
}

void place(const disk_layout& l, std::uint16_t sector, const std::uint8_t* bytes, std::size_t len,
           std::uint8_t* out) {
  std::memcpy(out + sector_pos(l, sector), bytes, len);
}

}  // namespace

std::size_t format_disk(int density, int atr, std::uint8_t* out) {
  disk d{};
  d.img.layout = density_layout(density);
  d.img.layout.header = atr ? ATR_HEADER : 0;
  const disk_layout& l = d.img.layout;
  const std::size_t len = image_file_len(l);
  std::memset(out, 0, len);
  if (atr) write_atr_header(l, out);
  lay_out_vtocs(d);
  place(l, 1, BOOT_RECORD, sizeof BOOT_RECORD, out);
  place(l, VTOC_SECTOR, d.vtoc, SECTOR_LEN, out);
  if (l.vtoc2 != 0) place(l, l.vtoc2, d.vtoc2, SECTOR_LEN, out);
  return len;
}
