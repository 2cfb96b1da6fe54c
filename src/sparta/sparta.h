// Reading a SpartaDOS disk: whether an image is one, a file's bytes through
// its chain of sector maps, the entries of a folder, and the listing's line
// of an entry. Fixed-size state only; what is read comes afresh from the
// image, whose layout the caller has set (sparta_layout).
#pragma once

#include <cstdint>

#include "image/image.h"
#include "sparta/ondisk.h"

// What recognition finds: the sectors' size, their count, and the bytes each
// of sectors 1-3 takes in the file (128, or 256 on a disk of 256-byte sectors
// stored whole, the first 128 counting).
struct sparta_geometry {
  std::int32_t sector_len;
  std::uint16_t sectors;
  std::int32_t boot_len;
};

// Whether an image is a SpartaDOS disk, from the first 128 bytes of sector 1
// (boot), its form (atr 1 for ATR, 0 for XFD), the ATR header's sector size
// (ignored for XFD) and the body's length (the file after any header). Byte 7
// is 0x80, byte 32 is 0x20 or 0x21, byte 31 gives a size of 128 or 256 that
// is the image's own, bytes 11-12 are the image's sector count, and the root's
// first map and every bitmap sector lie inside the disk. On true, *g is set.
bool sparta_recognise(const std::uint8_t* boot, int atr, std::int32_t atr_sector_len, long long body,
                      sparta_geometry* g);

// The image layout of a disk of geometry g behind header bytes: density
// single or double by the sector size, data_len the whole sector (a data
// sector has no trailer), first_data and last_data as sparta_may_hold takes
// them, no second VTOC.
disk_layout sparta_layout(const sparta_geometry& g, std::int32_t header);

// Whether a sector map or a data sector may lie in sector s of a disk of
// layout l: 1 to the last sector, or 4 to the last on a disk of 256-byte
// sectors, whose sectors 1-3 are short.
inline bool sparta_may_hold(const disk_layout& l, std::uint16_t s) {
  return s >= (l.sector_len == SECTOR_LEN ? 1 : BOOT_SECTORS + 1) && s <= l.sectors;
}

// The data sectors one map names: its sector less the two links.
inline std::int32_t sparta_map_slots(const disk_layout& l) { return l.sector_len / SPARTA_MAP_SLOT - 2; }

// The boot sector's facts that the listing and the walks need.
struct sparta_facts {
  std::uint16_t root_map;  // the root folder's first sector map
  std::uint16_t free;      // free sectors, as the boot sector counts them
  std::uint16_t total;     // sectors on the disk
};
sparta_facts sparta_boot_facts(const std::uint8_t* boot);  // from the first 128 bytes of sector 1
sparta_facts sparta_read_facts(image& im);                 // the same, sector 1 read afresh

// A file's bytes in order, through its chain of sector maps. Each map's back
// link must name the map before it (0 in the first): a map that repeats one
// already passed cannot, so a loop of maps ends the walk as damage at its
// first repeat, without a record of the maps passed. The map in hand is
// kept in a buffer of the caller's (MAX_SECTOR_LEN bytes), so that the walk
// itself is a few numbers.
struct sparta_reader {
  std::uint32_t left;      // bytes of the file not yet given
  std::uint16_t map;       // the map in hand; 0 before the first
  std::uint16_t next_map;  // the map that follows it (the file's first, before the first)
  std::int32_t entry;      // the next data sector's place among the map's
  bool damaged;            // the walk ended at damage
};

// Starts a walk of the file whose first map and length (in bytes) these are.
void sparta_read_begin(sparta_reader* r, std::uint16_t first_map, std::uint32_t length);

// The next data sector of the file into buf (MAX_SECTOR_LEN bytes), the
// map in hand in map: returns the bytes of it that the file holds (a
// sector's, or the length left if less), zeros for a data sector of 0.
// Returns 0 at the file's end or at damage, r->damaged telling which: a map
// or data sector that the disk may not hold there (sparta_may_hold), a map
// whose back link is wrong, or maps that end before the length.
std::int32_t sparta_read_next(image& im, sparta_reader* r, std::uint8_t* map, std::uint8_t* buf);

// The data sector that the last sparta_read_next gave (0 for a sector of
// zeros), from the map in hand; 0 before the first.
std::uint16_t sparta_data_sector(const sparta_reader& r, const std::uint8_t* map);

// One entry of a folder, decoded.
struct sparta_entry {
  std::uint32_t slot;                  // its place in the folder: 0 the first after the header, deleted slots counted
  std::uint8_t status;                 // as stored
  std::uint8_t class_letter;           // sparta_class of the status
  std::uint8_t name[SPARTA_NAME_LEN];  // the 11 stored name and extension bytes
  std::uint16_t first_map;
  std::uint32_t length;  // in bytes
  std::uint8_t date[3];  // day, month, year, as stored
  std::uint8_t time[3];  // hours, minutes, seconds, as stored
};

// The class of a status: ':' a folder, else 'O' open for output, else 'L'
// protected, else 'H' hidden, else ' '.
std::uint8_t sparta_class(std::uint8_t status);

// A walk of a folder's entries, in order, as a file of 23-byte entries.
struct sparta_folder {
  sparta_reader reader;
  std::uint8_t map[MAX_SECTOR_LEN];   // the folder's map in hand
  std::uint8_t data[MAX_SECTOR_LEN];  // the data sector in hand
  std::int32_t held;                  // the bytes of it that belong to the folder
  std::int32_t used;                  // of those, the bytes taken
  std::uint16_t first_map;            // the folder's own first map
  std::uint16_t parent;               // the header's: the first map of the folder holding it, 0 in the root
  std::uint32_t length;               // the header's, in bytes, the header included
  std::uint32_t taken;                // bytes of the folder taken, the header included
  bool ended;                         // no entry follows
  bool damaged;                       // the walk ended at damage
};

// Opens the walk of the folder whose first map this is: reads its header.
// False, with f->damaged, when the header cannot be read whole.
bool sparta_folder_open(image& im, std::uint16_t first_map, sparta_folder* f);

// The next entry in use and not deleted into *e. False after the last: at the
// header's length, at the first status 0, or at damage (f->damaged), when the
// maps end before the header's length.
bool sparta_folder_next(image& im, sparta_folder* f, sparta_entry* e);

// The map and the data sector in hand read afresh from the image, the walk
// going on where it was.
void sparta_folder_refresh(image& im, sparta_folder* f);

// The listing's line of an entry, with its name and extension as the caller
// shows them (zero terminated), into line:
// "%02u %c %-8.8s %-3.3s %8u %02u-%02u-%02u %02u:%02u\n" of the slot, class,
// name, extension, length, date (day, month, year) and time (hours, minutes).
constexpr int SPARTA_LINE_LEN = 64;
void sparta_line(const sparta_entry& e, const char* name, const char* ext, char line[SPARTA_LINE_LEN]);
