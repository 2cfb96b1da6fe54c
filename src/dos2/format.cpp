#include "dos2/format.h"

#include <cstring>

#include "image/image.h"

namespace {

// Sector 1 of our own: no flags, one boot sector, loaded at $0700, started
// at $0707; the continuation at $0706 is SEC, RTS, so that booting the disk
// by mistake ends in the OS's boot error rather than a hang.
constexpr std::uint8_t BOOT_RECORD[] = {0x00, 0x01, 0x00, 0x07, 0x07, 0x07, 0x38, 0x60};

// The second VTOC of enhanced density, in sector 1,024: bytes 0-83 repeat
// the VTOC's bytes 16-99, bytes 84-121 hold the bits of sectors 720-1,023 and
// bytes 122-123 the free sectors among them.
constexpr std::uint32_t VTOC2_SECTOR = 1024;
constexpr int VTOC2_REPEAT = 16;  // VTOC bytes repeated from here on
constexpr int VTOC2_REPEAT_LEN = 84;
constexpr int VTOC2_BITMAP = 84;  // first bit: sector 720
constexpr int VTOC2_FREE = 122;
constexpr std::uint32_t VTOC2_FIRST = 720;

struct shape {
  std::uint32_t sectors;     // sectors in the image
  std::uint32_t sector_len;  // bytes of sectors 4 on
  std::uint32_t last_free;   // highest sector marked free
};

shape shape_of(int density) {
  if (density == DENSITY_ENHANCED) return {1040, 128, 1023};
  if (density == DENSITY_DOUBLE) return {720, 256, 719};
  return {720, 128, 719};
}

// Sectors 1 to 3 are 128 bytes on every layout.
std::size_t sector_offset(const shape& d, std::uint32_t sector) {
  if (sector <= 3) return (sector - 1) * 128;
  return 3 * 128 + (sector - 4) * d.sector_len;
}

// Sectors 0-3 (0 does not exist, 1-3 the boot sectors), the VTOC and the
// directory, and sector 720, are never free.
bool in_use(std::uint32_t sector) { return sector <= 3 || (sector >= 360 && sector <= 368) || sector == VTOC2_FIRST; }

void mark_free(std::uint8_t* bitmap, std::uint32_t bit) {
  bitmap[bit / 8] = static_cast<std::uint8_t>(bitmap[bit / 8] | (0x80 >> (bit % 8)));
}

void lay_out_vtocs(const shape& d, std::uint8_t* body) {
  std::uint8_t* vtoc = body + sector_offset(d, VTOC_SEC + 1);
  std::uint8_t* vtoc2 = d.sectors >= VTOC2_SECTOR ? body + sector_offset(d, VTOC2_SECTOR) : nullptr;
  std::uint16_t low_free = 0, high_free = 0;
  for (std::uint32_t s = 0; s <= d.last_free; s++) {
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
  std::memcpy(vtoc2, vtoc + VTOC2_REPEAT, VTOC2_REPEAT_LEN);
  put16(vtoc2 + VTOC2_FREE, high_free);
}

}  // namespace

std::size_t format_disk(int density, int atr, std::uint8_t* out) {
  const shape d = shape_of(density);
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
