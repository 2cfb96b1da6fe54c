#include "dos2/chain.h"

#include <cstring>

#include "dos2/mydos.h"

namespace {

// The sectors a chain may not name count as visited from the start of each
// walk, up to walk_last, so that one test finds a link out of range and a
// loop alike: on the DOS 2 family those below first_data (and those above
// last_link, the walk's last); on MyDOS every sector up to the disk's last
// that a file may not hold (mydos_may_hold). A 720-sector MyDOS disk shared
// with DOS 2 keeps the DOS 2 family's rule.
void fence_in(disk& d) {
  const disk_layout& l = d.img.layout;
  const bool mydos = d.system == DISK_MYDOS;
  const unsigned first = mydos ? MYDOS_FIRST_DATA : l.first_data;
  d.walk_last = mydos ? l.sectors : l.last_link;
  std::memset(d.visited, 1, first);
  std::memset(d.visited + first, 0, d.walk_last + 1u - first);
  if (!mydos) return;
  const unsigned hole = mydos_reserved_first(d);
  std::memset(d.visited + hole, 1, DIR_FIRST + DIR_SECTORS - hole);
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
