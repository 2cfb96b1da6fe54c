#include "dos2/chain.h"

#include <cstring>

#include "dos2/sectormap.h"

namespace {

// Sectors from up to below end marked passed: the bits of whole bytes at
// once, those of the bytes at either end one by one.
void pass_run(disk& d, unsigned from, unsigned end) {
  for (; from < end && (from & 7) != 0; from++) chain_pass(d, from);
  if (from < end && end - from >= 8) {
    std::memset(d.passed + (from >> 3), 0xFF, (end - from) >> 3);
    from += (end - from) & ~7u;
  }
  for (; from < end; from++) chain_pass(d, from);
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
    pass_run(d, from, ranges[i].first);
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

