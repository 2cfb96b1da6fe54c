#include "dos2/chain.h"

#include <cstring>

#include "dos2/sectormap.h"

namespace {

// The sectors a file may not hold count as visited from the start of each
// walk, so that one test finds a link out of range and a loop alike: those
// above the last range of file_ranges by walk_last, those below and between
// its ranges by their bytes.
void fence_in(disk& d) {
  sector_range ranges[FILE_RANGES];
  const int n = file_ranges(d, ranges);
  d.walk_last = ranges[n - 1].last;
  if (d.walk_stamp == 0 || d.walk_stamp == 0xFF || d.walk_last > d.zeroed_to) {
    if (d.walk_last > d.zeroed_to) d.zeroed_to = d.walk_last;
    std::memset(d.visited, 0, d.zeroed_to + 1u);
    d.walk_stamp = 0;
  }
  d.walk_stamp++;
  unsigned from = 0;
  for (int i = 0; i < n; i++) {
    for (unsigned s = from; s < ranges[i].first; s++) d.visited[s] = d.walk_stamp;
    from = ranges[i].last + 1u;
  }
}

}  // namespace

// A first sector, unlike a link, may be any 16-bit number.
std::uint16_t chain_first(disk& d, std::uint16_t start_sec) { return chain_first(d, start_sec, false); }

std::uint16_t chain_first(disk& d, std::uint16_t start_sec, bool wide) {
  fence_in(d);
  d.chain_damaged = false;
  d.wide_links = wide;
  return chain_admit(d, start_sec);
}
