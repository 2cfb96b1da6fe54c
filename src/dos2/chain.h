// The walk along a file's chain of sectors, shared by every operation that
// follows one, and the trailer that links each sector to the next. A first
// sector or link outside the sectors a file may hold (may_hold_file, on the
// VTOC copy the disk holds), or one back to a sector already visited in this
// walk, ends it as damage: no reserved sector is read or freed.
#pragma once

#include <cstdint>

#include "dos2/disk.h"

// Starts a walk at a file's first sector. Returns that sector, or 0 when it is
// 0 (an empty chain) or damaged. The links have 16 bits when wide (MyDOS
// disks of 1,024 sectors and more).
std::uint16_t chain_first(disk& d, std::uint16_t start_sec);
std::uint16_t chain_first(disk& d, std::uint16_t start_sec, bool wide);

// The sector after the one whose contents are in sector_data (its link, in
// the trailer), or 0 at the end of the chain or at damage; d.chain_damaged
// tells which. Inline below: it runs once for each sector read.
inline std::uint16_t chain_next(disk& d, const std::uint8_t* sector_data);

// The trailer of a data sector of layout l: the entry number it belongs to,
// the link to the next sector and the data bytes it holds.
inline void write_trailer(const disk_layout& l, std::uint8_t* sector_data, int dir_no, std::uint16_t link,
                          std::uint8_t count) {
  std::uint8_t* trailer = sector_data + l.data_len;
  trailer[TRAILER_LINK_HI] = static_cast<std::uint8_t>((dir_no << 2) | ((link >> 8) & 3));
  trailer[TRAILER_LINK_LO] = static_cast<std::uint8_t>(link & 0xFF);
  trailer[TRAILER_COUNT] = count;
}

inline std::uint16_t trailer_link(const disk_layout& l, const std::uint8_t* sector_data) {
  const std::uint8_t* trailer = sector_data + l.data_len;
  return static_cast<std::uint16_t>(((trailer[TRAILER_LINK_HI] & 3) << 8) | trailer[TRAILER_LINK_LO]);
}

// A link of 16 bits: the high byte where a DOS 2 trailer has the entry
// number, the low byte after it.
inline std::uint16_t trailer_wide_link(const disk_layout& l, const std::uint8_t* sector_data) {
  const std::uint8_t* trailer = sector_data + l.data_len;
  return static_cast<std::uint16_t>((trailer[TRAILER_LINK_HI] << 8) | trailer[TRAILER_LINK_LO]);
}

inline std::uint8_t trailer_entry(const disk_layout& l, const std::uint8_t* sector_data) {
  return static_cast<std::uint8_t>(sector_data[l.data_len + TRAILER_LINK_HI] >> 2);
}

inline std::uint8_t trailer_count(const disk_layout& l, const std::uint8_t* sector_data) {
  return sector_data[l.data_len + TRAILER_COUNT];
}

// A sector the walk comes to: 0 ends it; one above walk_last, or fenced or
// visited already, ends it as damage.
inline std::uint16_t chain_admit(disk& d, std::uint16_t sector) {
  if (sector == 0) return 0;
  if (sector > d.walk_last || d.visited[sector] == d.walk_stamp) {
    d.chain_damaged = true;
    return 0;
  }
  d.visited[sector] = d.walk_stamp;
  return sector;
}

inline std::uint16_t chain_next(disk& d, const std::uint8_t* sector_data) {
  const disk_layout& l = d.img.layout;
  return chain_admit(d, d.wide_links ? trailer_wide_link(l, sector_data) : trailer_link(l, sector_data));
}
