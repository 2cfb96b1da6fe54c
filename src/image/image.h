// Disk image layout and the six transfers between the program and the image.
// Every other module reaches the image only through these operations.
#pragma once

#include <cstdint>
#include <cstdio>

// Geometry of an Atari DOS 2 single-density disk.
constexpr std::int32_t SECTOR_LEN = 128;  // bytes per sector
constexpr std::int32_t VTOC_SEC = 359;    // zero-based position of the VTOC (sector 360)
constexpr std::int32_t DIR_START = 360;   // zero-based position of the directory (sector 361)
constexpr std::int32_t DIR_BYTES = 1024;  // eight directory sectors, 64 entries
constexpr std::int32_t DISK_SECTORS = 720;
constexpr std::int32_t ATR_HEADER = 16;

// The layouts of the DOS 2 family: single density (720 sectors of 128 bytes),
// enhanced density (DOS 2.5: 1,040 sectors of 128 bytes) and double density
// (DOS 2.0D: 720 sectors of 256 bytes, the first three of 128).
constexpr int DENSITY_SINGLE = 0;
constexpr int DENSITY_ENHANCED = 1;
constexpr int DENSITY_DOUBLE = 2;

// VTOC fields.
constexpr int VTOC_TOTAL = 1;    // total sectors, 16-bit
constexpr int VTOC_FREE = 3;     // free sectors, 16-bit
constexpr int VTOC_BITMAP = 10;  // one bit per sector from sector 0, set = free

// Directory entry fields (16 bytes an entry).
constexpr int ENTRY_LEN = 16;
constexpr int DIR_ENTRIES = 64;
constexpr int ENTRY_FLAG = 0;   // flag byte
constexpr int ENTRY_COUNT = 1;  // sectors in the file, 16-bit
constexpr int ENTRY_START = 3;  // first sector, 16-bit
constexpr int ENTRY_NAME = 5;   // 8 name characters, space padded
constexpr int ENTRY_EXT = 13;   // 3 extension characters, space padded

// Trailer of a data sector, addressed from the end of the sector.
constexpr int DATA_LEN = SECTOR_LEN - 3;    // data bytes a sector holds
constexpr int LINK_HI = SECTOR_LEN - 3;     // bits 7-2 entry number, bits 1-0 link bits 9-8
constexpr int LINK_LO = SECTOR_LEN - 2;     // link bits 7-0
constexpr int DATA_COUNT = SECTOR_LEN - 1;  // data bytes used

static_assert(DIR_BYTES == DIR_ENTRIES * ENTRY_LEN, "64 entries of 16 bytes");
static_assert(DIR_BYTES == 8 * SECTOR_LEN, "the directory is eight sectors");
static_assert(VTOC_BITMAP + DISK_SECTORS / 8 <= SECTOR_LEN, "the bitmap fits the VTOC");

// Bytes before sector 1 in the image file: 0 for XFD, 16 for ATR. Set once at start.
extern std::int32_t atr_offset;

// The image's name as the user gave it, for messages. Set once at start.
extern const char* image_name;

// The open image and the working buffers, zero at start, kept for the whole run.
extern std::FILE* fhand;
extern std::uint8_t vtoc[SECTOR_LEN];
extern std::uint8_t dirtable[DIR_BYTES];
extern std::uint8_t buffer0[2 * SECTOR_LEN];  // bytes past one sector stay zero
extern std::uint8_t buffer1[2 * SECTOR_LEN];

// Zeroes vtoc, dirtable, buffer0 and buffer1, as they are at start.
void reset_buffers();

// Little-endian 16-bit values, low byte first.
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Sector n (from 1) lies at (n - 1) * SECTOR_LEN + atr_offset. Each call seeks
// and transfers one sector; a short read leaves the rest of the buffer as it was.
// The writes return 0 when the write failed or was short, or when an earlier
// write of the same change did: after the first failure nothing more is
// written until the next change begins, and the image file is cut back to its
// length before the failed write.
int read_sector(std::uint16_t sector, std::uint8_t* buffer);
int write_sector(std::uint16_t sector, const std::uint8_t* buffer);

// The VTOC sector (360) into or out of vtoc.
int readvtoc();
int writevtoc();

// The directory sectors (361-368) into or out of dirtable, as one block.
int readdirtable();
int writedirtable();

// Prints "Can't write image %s! \n" with image_name. Returns 0.
int image_write_error();

// One operation at a time on an image: a lock shared with other readers
// (IMAGE_READ) or held alone (IMAGE_CHANGE), waited for when another process
// holds it. A file system that refuses locks is worked on unlocked.
constexpr int IMAGE_READ = 0;
constexpr int IMAGE_CHANGE = 1;
void lock_image(int kind);
void unlock_image();

// A change of the image, from its first look at the directory to its last
// write: begin_change takes the lock alone, starts a fresh write-failure
// state and holds interruption (console); end_change releases the lock,
// writes out standard output and tells if it could not, then lets a held
// signal act.
void begin_change();
void end_change();

// 1 when the open descriptor fd is the open image file itself (through any
// link), else 0.
int is_image(int fd);

// 0 when the image is an ATR image whose header (signature 0x96 0x02) gives a
// sector size other than 128 in bytes 4-5: such a disk must not be written as
// single density. 1 otherwise.
int single_density();
