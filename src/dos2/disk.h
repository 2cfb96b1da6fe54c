// One open DOS 2 disk: the image, and the copies of the VTOC, the second VTOC
// and the directory that the operation in hand works on, its sector buffers
// and the state of its chain walk. Nothing reaches the image until a write.
#pragma once

#include <cstdint>

#include "dos2/ondisk.h"
#include "image/image.h"

constexpr unsigned LINK_SECTORS = 1024;  // sectors a link can name (10 bits)

struct disk {
  image img;
  std::uint8_t vtoc[SECTOR_LEN];
  std::uint8_t vtoc2[SECTOR_LEN];  // the second VTOC, on enhanced density
  std::uint8_t directory[DIR_BYTES];
  // The sector in hand, and the block an import holds back until the sector
  // of the next one is known. A short read leaves what they held before.
  std::uint8_t sector[MAX_SECTOR_LEN];
  std::uint8_t held_back[MAX_SECTOR_LEN];
  // The chain walk: a byte for each sector a link can name, set once passed
  // or when a chain may not name it; whether the last walk ended at damage.
  std::uint8_t visited[LINK_SECTORS];
  bool chain_damaged;
};

// The copies and buffers zeroed, as before anything was read; the image kept.
void forget_contents(disk* d);

// Whether the open image is a DOS 2 disk: its VTOC is in the file, and byte 0
// of it is 1 (DOS 1) or 2 (DOS 2). Reads one byte.
bool is_dos2(disk& d);

// The VTOC (sector 360) into or out of vtoc, its first 128 bytes; on enhanced
// density the second VTOC into or out of vtoc2, right after. Before it goes
// out, the second VTOC is made to repeat the VTOC's bitmap and to mark sector
// 720 in use. write_vtoc gives false when a write failed.
void read_vtoc(disk& d);
bool write_vtoc(disk& d);

// The second VTOC made to repeat the VTOC's bytes 16-99 in its bytes 0-83
// and to mark sector 720 in use.
void repeat_vtoc(const std::uint8_t* vtoc, std::uint8_t* vtoc2);

// The directory sectors (361-368) into or out of directory, the first 128
// bytes of each. write_directory gives false when a write failed.
void read_directory(disk& d);
bool write_directory(disk& d);
