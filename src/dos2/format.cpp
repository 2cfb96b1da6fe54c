#include "dos2/format.h"

#include <cstring>

#include "image/image.h"

namespace {

// Sector 1 of our own: no flags, one boot sector, loaded at $0700, started
// at $0707; the continuation at $0706 is SEC, RTS, so that booting the disk
// by mistake ends in the OS's boot error rather than a hang.
constexpr std::uint8_t BOOT_RECORD[] = {0x00, 0x01, 0x00, 0x07, 0x07, 0x07, 0x38, 0x60};

// Sectors 1 to 3 are 128 bytes on every layout as formatted.
std::size_t sector_offset(const disk_layout& d, std::uint32_t sector) {
  if (sector <= BOOT_SECTORS) return (sector - 1) * SECTOR_LEN;
  return BOOT_SECTORS * SECTOR_LEN + (sector - BOOT_SECTORS - 1) * static_cast<std::size_t>(d.sector_len);
}

// Sectors 0-3 (0 does not exist, 1-3 the boot sectors), the VTOC and the
// directory, and sector 720, are never free.
bool in_use(std::uint32_t sector) { return sector <= 3 || (sector >= 360 && sector <= 368) || sector == VTOC2_FIRST; }

void mark_free(std::uint8_t* bitmap, std::uint32_t bit) {
  bitmap[bit / 8] = static_cast<std::uint8_t>(bitmap[bit / 8] | (0x80 >> (bit % 8)));
}

// Every sector up to last_data is free but those in use above; the second
// VTOC, where there is one, holds the bits from 720 on.
void lay_out_vtocs(const disk_layout& d, std::uint8_t* body) {
  std::uint8_t* vtoc = body + sector_offset(d, VTOC_SEC + 1);
  std::uint8_t* vtoc2 = d.vtoc2 != 0 ? body + sector_offset(d, d.vtoc2) : nullptr;
  std::uint16_t low_free = 0, high_free = 0;
  for (std::uint32_t s = 0; s <= d.last_data; s++) {
    if (in_use(s)) continue;
    if (s < VTOC2_FIRST) {
      mark_free(vtoc + VTOC_BITMAP, s);
      low_free++;
    } else {
      mark_free(vtoc2 + VTOC2_BITMAP, s - VTOC2_FIRST);
      high_free++;
    }
  }
  vtoc[0] = 2;
  put16(vtoc + VTOC_TOTAL, static_cast<std::uint16_t>(low_free + high_free));
  put16(vtoc + VTOC_FREE, low_free);
  if (vtoc2 == nullptr) return;
  std::memcpy(vtoc2, vtoc + VTOC2_REPEAT_FROM, VTOC2_REPEAT_LEN);
  put16(vtoc2 + VTOC2_FREE, high_free);
}

}  // namespace

std::size_t format_disk(int density, int atr, std::uint8_t* out) {
  const disk_layout d = density_layout(density);
  const std::size_t body_len = sector_offset(d, d.sectors + 1);
  const std::size_t header_len = atr ? ATR_HEADER : 0;
  std::memset(out, 0, header_len + body_len);
  if (atr) {
    const std::size_t paragraphs = body_len / 16;
    out[0] = 0x96;
    out[1] = 0x02;
    put16(out + 2, static_cast<std::uint16_t>(paragraphs & 0xFFFF));
    put16(out + 4, static_cast<std::uint16_t>(d.sector_len));
    out[6] = static_cast<std::uint8_t>(paragraphs >> 16);
  }
  std::uint8_t* body = out + header_len;
  std::memcpy(body, BOOT_RECORD, sizeof BOOT_RECORD);
  lay_out_vtocs(d, body);
  return header_len + body_len;
}
