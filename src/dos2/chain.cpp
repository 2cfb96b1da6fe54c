#include "dos2/chain.h"

#include <cstring>

#include "image/image.h"

namespace {

// One byte for each sector a link can name (10 bits), set once the walk has
// passed it.
constexpr unsigned LINK_SECTORS = 1024;
std::uint8_t visited[LINK_SECTORS];
int damaged;

// The sectors a chain may not name count as visited from the start of each
// walk, so that one test finds a link out of range and a loop alike: those
// below first_data and those above last_link.
void fence_in() {
  std::memset(visited, 1, layout.first_data);
  std::memset(visited + layout.first_data, 0, layout.last_link + 1u - layout.first_data);
  std::memset(visited + layout.last_link + 1, 1, LINK_SECTORS - 1u - layout.last_link);
}

std::uint16_t admit(std::uint16_t sector) {
  if (sector == 0) return 0;
  if (visited[sector] != 0) {
    damaged = 1;
    return 0;
  }
  visited[sector] = 1;
  return sector;
}

}  // namespace

// A first sector, unlike a link, may be any 16-bit number.
std::uint16_t chain_first(std::uint16_t start_sec) {
  fence_in();
  damaged = 0;
  if (start_sec >= LINK_SECTORS) {
    damaged = 1;
    return 0;
  }
  return admit(start_sec);
}

std::uint16_t chain_next(const std::uint8_t* sector_data) {
  const std::uint8_t* trailer = sector_data + layout.data_len;
  return admit(static_cast<std::uint16_t>(((trailer[TRAILER_LINK_HI] & 3) << 8) | trailer[TRAILER_LINK_LO]));
}

int chain_damaged() { return damaged; }
