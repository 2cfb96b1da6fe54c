// One open DOS 2 disk: the image, and the copies of the VTOC, the second VTOC
// and the directory that the operation in hand works on, its sector buffers
// and the state of its chain walk. Nothing reaches the image until a write.
#pragma once

#include <cstdint>

#include "dos2/ondisk.h"
#include "fs/face.h"
#include "image/image.h"

constexpr unsigned LINK_SECTORS = 1024;  // sectors a link can name (10 bits)
constexpr unsigned WIDE_SECTORS = 65536;  // sectors a 16-bit link can name

// The file systems of this folder, found at open (recognise_disk).
constexpr int DISK_NONE = -1;
constexpr int DISK_DOS2 = 0;          // the DOS 2 family, every verb
constexpr int DISK_MYDOS_SHARED = 1;  // MyDOS on 720 sectors, total 708: DOS 2's changes on its root
constexpr int DISK_MYDOS = 2;         // MyDOS of any other form: read only
constexpr int DISK_SPARTA = 3;        // SpartaDOS (src/sparta/): read only
extern const fs_ops DOS2_FACE;
extern const fs_ops MYDOS_FACE;
extern const fs_ops MYDOS_SHARED_FACE;  // MYDOS_FACE that the changing verbs take

struct disk {
  image img;
  const fs_ops* fs = &DOS2_FACE;  // the file system found at open
  int system = DISK_DOS2;
  std::uint16_t vtoc_sectors = 1;  // MyDOS: the VTOC's sectors, 360 down
  std::uint8_t vtoc[SECTOR_LEN];
  std::uint8_t vtoc2[SECTOR_LEN];  // the second VTOC, on enhanced density
  std::uint8_t directory[DIR_BYTES];
  // The sector in hand, and the block an import holds back until the sector
  // of the next one is known. A short read leaves what they held before.
  std::uint8_t sector[MAX_SECTOR_LEN];
  std::uint8_t held_back[MAX_SECTOR_LEN];
  // The chain walk: a byte for each sector up to walk_last, the highest a
  // link may name, that holds walk_stamp once passed or when a chain may not
  // name it; whether the links have 16 bits; whether the last walk ended at
  // damage. Each walk takes the next stamp, so that the bytes of the walks
  // before it need no clearing: they are zeroed (up to zeroed_to) only at
  // the first walk, when the stamps wrap, and when walk_last rises above
  // zeroed_to.
  std::uint8_t visited[WIDE_SECTORS];
  std::uint16_t walk_last;
  bool wide_links;
  bool chain_damaged;
  std::uint8_t walk_stamp = 0;
  std::uint16_t zeroed_to = 0;
};

// The copies and buffers zeroed, as before anything was read; the image kept.
void forget_contents(disk* d);

// Which file system of this folder the open image holds (DISK_NONE when
// none): the DOS 2 family when its VTOC is in the file and byte 0 of it is
// 1 (DOS 1) or 2 (DOS 2), MyDOS by the rules of mydos.cpp. Sets d.system,
// d.fs and, for MyDOS of other sizes, the image's layout. Reads the VTOC
// and, for a 720-sector disk of total 708, the directory.
int recognise_disk(disk& d);

// Whether recognise_disk finds a file system.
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
// bytes of each; or out of it only the one that holds entry dir_no, as a
// whole. The writes give false when one failed.
void read_directory(disk& d);
bool write_directory(disk& d);
bool write_directory_sector(disk& d, int dir_no);
