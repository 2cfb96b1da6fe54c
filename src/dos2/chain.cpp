#include "dos2/chain.h"

#include <cstring>

#include "dos2/mydos.h"

namespace {

void set_passed(disk& d, unsigned sector) {
  d.passed[sector >> 3] = static_cast<std::uint8_t>(d.passed[sector >> 3] | (1u << (sector & 7)));
}

// The sectors a chain may not name count as passed from the start of each
// walk, so that one test finds a link out of range and a loop alike: on the
// DOS 2 family those below first_data and those above last_link; on MyDOS
// every sector outside those a file may hold (mydos_may_hold). A 720-sector
// MyDOS disk shared with DOS 2 keeps the DOS 2 family's rule.
void fence_in(disk& d) {
  const disk_layout& l = d.img.layout;
  if (d.system != DISK_MYDOS) {
    d.walk_last = l.last_link;
    std::memset(d.passed, 0, d.walk_last / 8u + 1u);
    for (unsigned s = 0; s < l.first_data; s++) set_passed(d, s);
    return;
  }
  d.walk_last = l.sectors;
  std::memset(d.passed, 0, d.walk_last / 8u + 1u);
  for (unsigned s = 0; s < MYDOS_FIRST_DATA; s++) set_passed(d, s);
  for (unsigned s = mydos_reserved_first(d); s <= DIR_FIRST + DIR_SECTORS - 1; s++) set_passed(d, s);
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
