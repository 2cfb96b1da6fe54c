#include <cstring>

#include "sparta/sparta.h"

namespace {

// A walk that ends at damage gives nothing more.
std::int32_t damage(sparta_reader* r) {
  r->damaged = true;
  r->left = 0;
  return 0;
}

// Steps to the next map of the chain: it must be one the disk may hold, and
// its back link must name the map it follows. False at damage.
bool next_map(image& im, sparta_reader* r, std::uint8_t* map) {
  const std::uint16_t s = r->next_map;
  if (!sparta_may_hold(im.layout, s)) return false;
  std::memset(map, 0, MAX_SECTOR_LEN);
  read_sector(im, s, map);
  if (get16(map + SPARTA_MAP_PREV) != r->map) return false;
  r->map = s;
  r->next_map = get16(map + SPARTA_MAP_NEXT);
  r->entry = 0;
  return true;
}

}  // namespace

void sparta_read_begin(sparta_reader* r, std::uint16_t first_map, std::uint32_t length) {
  r->left = length;
  r->map = 0;
  r->next_map = first_map;
  r->entry = -1;
  r->damaged = false;
}

// The maps are read only as the length needs them, so that a file ends after
// its last needed map whatever that map's next link holds. The image holds
// every sector of the disk whole (recognition took its length), so a data
// sector read fills its sector of buf.
std::int32_t sparta_read_next(image& im, sparta_reader* r, std::uint8_t* map, std::uint8_t* buf) {
  if (r->left == 0) return 0;
  if (r->entry < 0 || r->entry == sparta_map_slots(im.layout)) {
    if (!next_map(im, r, map)) return damage(r);
  }
  const std::uint16_t s = get16(map + SPARTA_MAP_DATA + SPARTA_MAP_SLOT * r->entry);
  r->entry++;
  const std::int32_t n = r->left < static_cast<std::uint32_t>(im.layout.sector_len) ? static_cast<std::int32_t>(r->left)
                                                                                    : im.layout.sector_len;
  if (s == 0) {
    std::memset(buf, 0, MAX_SECTOR_LEN);
  } else {
    if (!sparta_may_hold(im.layout, s)) return damage(r);
    read_sector(im, s, buf);
  }
  r->left -= static_cast<std::uint32_t>(n);
  return n;
}

std::uint16_t sparta_data_sector(const sparta_reader& r, const std::uint8_t* map) {
  if (r.map == 0 || r.entry <= 0) return 0;
  return get16(map + SPARTA_MAP_DATA + SPARTA_MAP_SLOT * (r.entry - 1));
}
