#include "dos2/chain.h"

#include <cstring>

#include "image/image.h"

namespace {

std::uint8_t visited[DISK_SECTORS / 8 + 1];
int damaged;

std::uint16_t admit(std::uint16_t sector) {
  if (sector == 0) return 0;
  std::uint8_t bit = static_cast<std::uint8_t>(1u << (sector & 7));
  if (sector > DISK_SECTORS || (visited[sector >> 3] & bit) != 0) {
    damaged = 1;
    return 0;
  }
  visited[sector >> 3] = static_cast<std::uint8_t>(visited[sector >> 3] | bit);
  return sector;
}

}  // namespace

std::uint16_t chain_first(std::uint16_t start_sec) {
  std::memset(visited, 0, sizeof visited);
  damaged = 0;
  return admit(start_sec);
}

std::uint16_t chain_next(const std::uint8_t* sector_data) {
  return admit(static_cast<std::uint16_t>(((sector_data[LINK_HI] & 3) << 8) | sector_data[LINK_LO]));
}

int chain_damaged() { return damaged; }
