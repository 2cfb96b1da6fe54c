// The SpartaDOS disk format (BW-DOS writes the same): the fields of the boot
// sector, of a sector map and of a folder entry. Sector numbers count from 1;
// every field is little-endian.
#pragma once

#include <cstdint>

#include "image/image.h"

// Boot sector 1: the boot code's first bytes, then the facts of the file
// system. Only its first 128 bytes count, on every sector size.
constexpr int SPARTA_BOOT_COUNT = 1;     // boot sectors loaded: 3
constexpr int SPARTA_LOAD = 2;           // load address of the boot code, 16-bit
constexpr int SPARTA_INIT = 4;           // init address of the boot code, 16-bit
constexpr int SPARTA_JUMP = 6;           // 0x4C, a JMP whose low byte is the mark
constexpr int SPARTA_MARK = 7;           // 0x80 on every disk of this file system
constexpr int SPARTA_ROOT_MAP = 9;       // first sector map of the root folder, 16-bit
constexpr int SPARTA_TOTAL = 11;         // sectors on the disk, 16-bit
constexpr int SPARTA_FREE = 13;          // free sectors, 16-bit
constexpr int SPARTA_BITMAP_COUNT = 15;  // sectors of the bitmap, one after another
constexpr int SPARTA_BITMAP_FIRST = 16;  // the bitmap's first sector, 16-bit
constexpr int SPARTA_DATA_FROM = 18;     // where the search for a free data sector starts, 16-bit
constexpr int SPARTA_FOLDER_FROM = 20;   // where the search for a free folder sector starts, 16-bit
constexpr int SPARTA_VOLUME = 22;        // volume name, 8 characters, space padded
constexpr int SPARTA_TRACKS = 30;        // tracks; bit 7 set when double-sided, 0x01 when not a floppy
constexpr int SPARTA_SECTOR_SIZE = 31;   // 0x80 for sectors of 128 bytes, 0x00 for 256
constexpr int SPARTA_VERSION = 32;       // the file system's version: 0x20, or 0x21
constexpr int SPARTA_SEQUENCE = 38;      // raised by each write, to tell a changed disk
constexpr int SPARTA_RANDOM = 39;        // a random number given at format
constexpr int SPARTA_BOOT_FILE = 40;     // first sector map of the boot file, 16-bit; 0 for none
constexpr int SPARTA_VOLUME_LEN = 8;

constexpr std::uint8_t SPARTA_MARK_BYTE = 0x80;
constexpr std::uint8_t SPARTA_SIZE_128 = 0x80;
constexpr std::uint8_t SPARTA_SIZE_256 = 0x00;
constexpr std::uint8_t SPARTA_VERSION_20 = 0x20;  // SpartaDOS 2.x and 3.x, BW-DOS
constexpr std::uint8_t SPARTA_VERSION_21 = 0x21;  // the same structures, a later writer

// The bitmap: one bit a sector from sector 0, bit 7 of byte 0 first; a set
// bit is a free sector.

// A sector map: the links of the chain of maps, then the data sectors of
// the file in order, sector_len / 2 - 2 of them (62 or 126). A data sector
// of 0 stands for a sector of zeros, never written.
constexpr int SPARTA_MAP_NEXT = 0;  // the next map, 16-bit; 0 after the last
constexpr int SPARTA_MAP_PREV = 2;  // the map before, 16-bit; 0 in the first
constexpr int SPARTA_MAP_DATA = 4;  // the data sectors, 16-bit each
constexpr int SPARTA_MAP_SLOT = 2;  // bytes of each data sector's number

// A folder is a file of entries of 23 bytes. Its first entry is its header;
// the others describe a file or folder each.
constexpr int SPARTA_ENTRY_LEN = 23;
constexpr int SPARTA_ENTRY_STATUS = 0;  // status bits below; 0 ends the folder
constexpr int SPARTA_ENTRY_MAP = 1;     // first sector map, 16-bit
constexpr int SPARTA_ENTRY_LENGTH = 3;  // length in bytes, 24-bit
constexpr int SPARTA_ENTRY_NAME = 6;    // 8 name characters, space padded
constexpr int SPARTA_ENTRY_EXT = 14;    // 3 extension characters, space padded
constexpr int SPARTA_ENTRY_DATE = 17;   // day, month, year (two digits), a byte each
constexpr int SPARTA_ENTRY_TIME = 20;   // hours, minutes, seconds, a byte each
constexpr int SPARTA_NAME_LEN = 11;     // name and extension, read together

// The header: the same places, other meanings.
constexpr int SPARTA_HEADER_PARENT = 1;  // first sector map of the folder that holds it; 0 in the root
constexpr int SPARTA_HEADER_LENGTH = 3;  // the folder's length in bytes, the header included, 24-bit

// Bits of an entry's status.
constexpr std::uint8_t SPARTA_PROTECTED = 0x01;
constexpr std::uint8_t SPARTA_HIDDEN = 0x02;
constexpr std::uint8_t SPARTA_ARCHIVED = 0x04;
constexpr std::uint8_t SPARTA_IN_USE = 0x08;
constexpr std::uint8_t SPARTA_DELETED = 0x10;
constexpr std::uint8_t SPARTA_FOLDER = 0x20;
constexpr std::uint8_t SPARTA_OPEN = 0x80;  // open for output

// Image files of a SpartaDOS disk without an ATR header: 720 or 1,040
// sectors of 128 bytes, 720 of 256 (sectors 1-3 of 128 bytes, or of 256 with
// the first 128 counting), and 184,320 bytes, which the boot sector's size
// byte reads as 720 sectors of 256 bytes or 1,440 of 128.
constexpr long long SPARTA_XFD_720 = 720LL * 128;
constexpr long long SPARTA_XFD_1040 = 1040LL * 128;
constexpr long long SPARTA_XFD_DOUBLE = 3LL * 128 + 717LL * 256;
constexpr long long SPARTA_XFD_184320 = 720LL * 256;

static_assert(SPARTA_VOLUME + SPARTA_VOLUME_LEN == SPARTA_TRACKS, "the volume name ends before the tracks");
static_assert(SPARTA_BOOT_FILE + 2 <= SECTOR_LEN, "the boot sector's fields lie in its first 128 bytes");
static_assert(SPARTA_ENTRY_NAME + SPARTA_NAME_LEN == SPARTA_ENTRY_DATE, "the name runs up to the date");
static_assert(SPARTA_ENTRY_TIME + 3 == SPARTA_ENTRY_LEN, "the time ends the entry");
static_assert(SPARTA_MAP_DATA + 62 * SPARTA_MAP_SLOT == SECTOR_LEN, "62 data sectors a map of 128 bytes");
static_assert(SPARTA_MAP_DATA + 126 * SPARTA_MAP_SLOT == MAX_SECTOR_LEN, "126 data sectors a map of 256 bytes");
static_assert(SPARTA_XFD_184320 == 1440LL * 128, "184,320 bytes are 1,440 sectors of 128 bytes as well");
