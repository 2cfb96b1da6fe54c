#include "dos2/chain.h"

#include <cstring>

namespace {

// The sectors a chain may not name count as visited from the start of each
// walk, so that one test finds a link out of range and a loop alike: those
// below first_data and those above last_link.
void fence_in(disk& d) {
  const disk_layout& l = d.img.layout;
  std::memset(d.visited, 1, l.first_data);
  std::memset(d.visited + l.first_data, 0, l.last_link + 1u - l.first_data);
  std::memset(d.visited + l.last_link + 1, 1, LINK_SECTORS - 1u - l.last_link);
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
