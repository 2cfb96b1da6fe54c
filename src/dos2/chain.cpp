#include "dos2/chain.h"

#include <cstring>

#include "dos2/sectormap.h"

namespace {

void set_passed(disk& d, unsigned sector) {
  d.passed[sector >> 3] = static_cast<std::uint8_t>(d.passed[sector >> 3] | (1u << (sector & 7)));
}

// The sectors a file may not hold count as passed from the start of each
// walk, so that one test finds a link out of range and a loop alike: those
// above the last range of file_ranges by walk_last, those below and between
// its ranges by their bits (a few: the boot record, the VTOC and the root).
void fence_in(disk& d) {
  sector_range ranges[FILE_RANGES];
  const int n = file_ranges(d, ranges);
  d.walk_last = ranges[n - 1].last;
  std::memset(d.passed, 0, d.walk_last / 8u + 1u);
  unsigned from = 0;
  for (int i = 0; i < n; i++) {
    for (unsigned s = from; s < ranges[i].first; s++) set_passed(d, s);
    from = ranges[i].last + 1u;
  }
}

std::uint16_t admit(disk& d, std::uint16_t sector) {
  if (sector == 0) return 0;
  if (sector > d.walk_last || (d.passed[sector >> 3] >> (sector & 7) & 1u) != 0) {
    d.chain_damaged = true;
    return 0;
  }
  set_passed(d, sector);
  return sector;
}

}  // namespace

// A first sector, unlike a link, may be any 16-bit number.
std::uint16_t chain_first(disk& d, std::uint16_t start_sec) { return chain_first(d, start_sec, false); }

std::uint16_t chain_first(disk& d, std::uint16_t start_sec, bool wide) {
  fence_in(d);
  d.chain_damaged = false;
  d.wide_links = wide;
  return admit(d, start_sec);
}

std::uint16_t chain_next(disk& d, const std::uint8_t* sector_data) {
  const disk_layout& l = d.img.layout;
  return admit(d, d.wide_links ? trailer_wide_link(l, sector_data) : trailer_link(l, sector_data));
}
