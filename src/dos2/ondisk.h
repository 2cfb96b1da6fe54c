// The DOS 2 disk format: where the VTOC, the second VTOC and the directory
// lie, and the fields of each, of a directory entry and of a data sector's
// trailer. Sector numbers count from 1.
#pragma once

#include <cstdint>

#include "image/image.h"

constexpr std::uint16_t VTOC_SECTOR = 360;     // the VTOC: the free count and the sector bitmap
constexpr std::uint16_t DIR_FIRST = 361;       // the directory, sectors 361-368
constexpr int DIR_SECTORS = 8;
constexpr int DIR_BYTES = 1024;                // eight directory sectors, 64 entries
constexpr std::uint16_t DISK_SECTORS = 720;    // sectors of single and double density
constexpr std::uint16_t VTOC2_SECTOR = 1024;   // the second VTOC of enhanced density

// VTOC fields; the VTOC and each directory sector use the first 128 bytes
// of their sector on every layout.
constexpr int VTOC_KIND = 0;     // 2 on a DOS 2 disk (and on MyDOS disks shared with DOS 2), 1 on DOS 1
constexpr int VTOC_TOTAL = 1;    // total sectors, 16-bit
constexpr int VTOC_FREE = 3;     // free sectors, 16-bit (below 720 on enhanced density)
constexpr int VTOC_BITMAP = 10;  // one bit per sector from sector 0, set = free; bit 7 first
constexpr std::uint8_t VTOC_DOS1 = 1;
constexpr std::uint8_t VTOC_DOS2 = 2;

// The second VTOC of enhanced density. Its bytes 0-83 repeat the VTOC's bytes
// 16-99 (the bits of sectors 48-719): written in step with the VTOC, never read.
constexpr int VTOC2_REPEAT_FROM = 16;       // the first VTOC byte repeated
constexpr int VTOC2_REPEAT_LEN = 84;
constexpr int VTOC2_BITMAP = 84;            // the bits of sectors 720-1,023, bit order as in the VTOC
constexpr int VTOC2_FREE = 122;             // free sectors from 721 up, 16-bit
constexpr std::uint16_t VTOC2_FIRST = 720;  // the sector of the second bitmap's first bit, never given to a file

// Directory entry fields (16 bytes an entry).
constexpr int ENTRY_LEN = 16;
constexpr int DIR_ENTRIES = 64;
constexpr int ENTRY_FLAG = 0;   // flag byte
constexpr int ENTRY_COUNT = 1;  // sectors in the file, 16-bit
constexpr int ENTRY_START = 3;  // first sector, 16-bit
constexpr int ENTRY_NAME = 5;   // 8 name characters, space padded
constexpr int ENTRY_EXT = 13;   // 3 extension characters, space padded
constexpr int NAME_LEN = 11;    // name and extension, read together

// Bits of an entry's flag byte.
constexpr std::uint8_t FLAG_OPEN = 0x01;  // open for output
constexpr std::uint8_t FLAG_DOS2 = 0x02;  // made by DOS 2; ignored for the class
constexpr std::uint8_t FLAG_LOCKED = 0x20;
constexpr std::uint8_t FLAG_IN_USE = 0x40;
constexpr std::uint8_t FLAG_DELETED = 0x80;
constexpr std::uint8_t FLAG_NEW_FILE = FLAG_IN_USE | FLAG_DOS2;  // 0x42, a file written by DOS 2

// MyDOS: a folder (0x10, locked 0x30) is eight sectors in a row laid out as
// the root; a file with 0x04 has no entry number in its trailers, and on a
// disk of more than 1,023 sectors its links have 16 bits.
constexpr std::uint8_t FLAG_FOLDER = 0x10;
constexpr std::uint8_t FLAG_WIDE = 0x04;

// On enhanced density, a file with a sector above 719 carries 0x03 (0x23 when
// locked) in place of 0x42: DOS 2.5 takes an entry whose flag AND 0x43 is
// 0x03 for such a file, which DOS 2.0 does not see.
constexpr std::uint8_t FLAG_HIGH_MASK = FLAG_IN_USE | FLAG_DOS2 | FLAG_OPEN;  // 0x43
constexpr std::uint8_t FLAG_HIGH_FILE = FLAG_DOS2 | FLAG_OPEN;                // 0x03

// Trailer of a data sector: its last three bytes whatever its size, right
// after the data bytes (at byte data_len of the layout). Offsets in the trailer:
constexpr int TRAILER_LEN = 3;
constexpr int TRAILER_LINK_HI = 0;  // bits 7-2 entry number, bits 1-0 link bits 9-8
constexpr int TRAILER_LINK_LO = 1;  // link bits 7-0
constexpr int TRAILER_COUNT = 2;    // data bytes used

// The bounds of the sectors a file may hold (file_ranges): 4-359, 369-719,
// and on enhanced density 721 up to its last_data. Sectors 360-368 hold the
// VTOC and the directory, and DOS 2 never gives out 720.
constexpr std::uint16_t LOW_LAST = 359;
constexpr std::uint16_t HIGH_FIRST = 369;
constexpr std::uint16_t HIGH_LAST = 719;
constexpr std::uint16_t TOP_FIRST = VTOC2_FIRST + 1;

static_assert(DIR_BYTES == DIR_ENTRIES * ENTRY_LEN, "64 entries of 16 bytes");
static_assert(DIR_BYTES == DIR_SECTORS * SECTOR_LEN, "the directory is eight sectors");
static_assert(ENTRY_EXT + 3 == ENTRY_LEN && ENTRY_NAME + NAME_LEN == ENTRY_LEN, "the name ends the entry");
static_assert(VTOC_BITMAP + DISK_SECTORS / 8 <= SECTOR_LEN, "the bitmap fits the VTOC");
static_assert(VTOC2_REPEAT_FROM + VTOC2_REPEAT_LEN == VTOC_BITMAP + DISK_SECTORS / 8, "the repeat ends at sector 719");
static_assert(VTOC2_BITMAP + (VTOC2_SECTOR - VTOC2_FIRST) / 8 == VTOC2_FREE, "the second bitmap ends at sector 1,023");
static_assert(VTOC2_FIRST % 8 == 0, "sector 720 is the first bit of a byte");
