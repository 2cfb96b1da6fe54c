#include "dos2/chain.h"

#include <cstring>

#include "dos2/sectormap.h"

namespace {

// The sectors a file may not hold count as visited from the start of each
// walk, so that one test finds a link out of range and a loop alike.
void fence_in(disk& d) {
  sector_range ranges[3];
  const int n = file_ranges(d.img.layout, in_708_form(d), ranges);
  std::memset(d.visited, 1, LINK_SECTORS);
  for (int i = 0; i < n; i++) std::memset(d.visited + ranges[i].first, 0, ranges[i].last + 1u - ranges[i].first);
}

std::uint16_t admit(disk& d, std::uint16_t sector) {
  if (sector == 0) return 0;
  if (d.visited[sector] != 0) {
    d.chain_damaged = true;
    return 0;
  }
  d.visited[sector] = 1;
  return sector;
}

}  // namespace

// A first sector, unlike a link, may be any 16-bit number.
std::uint16_t chain_first(disk& d, std::uint16_t start_sec) {
  fence_in(d);
  d.chain_damaged = false;
  if (start_sec >= LINK_SECTORS) {
    d.chain_damaged = true;
    return 0;
  }
  return admit(d, start_sec);
}

std::uint16_t chain_next(disk& d, const std::uint8_t* sector_data) {
  return admit(d, trailer_link(d.img.layout, sector_data));
}
