// The walk along a file's chain of sectors, shared by every operation that
// follows one. A first sector or link outside the sectors a chain may name
// (1-720; 1-1,023 on enhanced density, 4-720 on double density, whose sectors
// 1-3 are the short boot sectors), or one back to a sector already visited in
// this walk, ends it as damage.
#pragma once

#include <cstdint>

// Starts a walk at a file's first sector. Returns that sector, or 0 when it is
// 0 (an empty chain) or damaged.
std::uint16_t chain_first(std::uint16_t start_sec);

// The sector after the one whose contents are in sector_data (its link bytes,
// at the end of a sector of the open image), or 0 at the end of the chain or
// at damage.
std::uint16_t chain_next(const std::uint8_t* sector_data);

// 1 when the last walk ended at damage rather than at a link of 0.
int chain_damaged();
