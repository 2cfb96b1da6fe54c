// Disk image layout and the six transfers between the program and the image.
// Every other module reaches the image only through these operations.
#pragma once

#include <cstdint>
#include <cstdio>

// What every layout of the DOS 2 family shares. The VTOC and each directory
// sector use the first SECTOR_LEN bytes of their sector on every layout.
constexpr std::int32_t SECTOR_LEN = 128;  // bytes of a single-density sector; bytes used of a VTOC or directory sector
constexpr std::int32_t MAX_SECTOR_LEN = 256;  // bytes of a double-density sector
constexpr std::int32_t VTOC_SEC = 359;        // zero-based position of the VTOC (sector 360)
constexpr std::int32_t DIR_START = 360;       // zero-based position of the directory (sector 361)
constexpr std::int32_t DIR_SECTORS = 8;
constexpr std::int32_t DIR_BYTES = 1024;  // eight directory sectors, 64 entries
constexpr std::int32_t DISK_SECTORS = 720;
constexpr std::int32_t BOOT_SECTORS = 3;  // sectors 1-3, of 128 bytes on every layout
constexpr std::int32_t ATR_HEADER = 16;

// The layouts of the DOS 2 family: single density (720 sectors of 128 bytes),
// enhanced density (DOS 2.5: 1,040 sectors of 128 bytes) and double density
// (DOS 2.0D: 720 sectors of 256 bytes, the first three of 128).
constexpr int DENSITY_SINGLE = 0;
constexpr int DENSITY_ENHANCED = 1;
constexpr int DENSITY_DOUBLE = 2;

// VTOC fields.
constexpr int VTOC_TOTAL = 1;    // total sectors, 16-bit
constexpr int VTOC_FREE = 3;     // free sectors, 16-bit (below 720 on enhanced density)
constexpr int VTOC_BITMAP = 10;  // one bit per sector from sector 0, set = free

// The second VTOC of enhanced density. Its bytes 0-83 repeat the VTOC's bytes
// 16-99 (the bits of sectors 48-719): written in step with the VTOC, never read.
constexpr std::uint16_t VTOC2_SEC = 1024;
constexpr int VTOC2_REPEAT_FROM = 16;  // the first VTOC byte repeated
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

// Trailer of a data sector: its last three bytes whatever its size, right
// after the data bytes (at byte data_len of the layout). Offsets in the trailer:
constexpr int TRAILER_LEN = 3;
constexpr int TRAILER_LINK_HI = 0;  // bits 7-2 entry number, bits 1-0 link bits 9-8
constexpr int TRAILER_LINK_LO = 1;  // link bits 7-0
constexpr int TRAILER_COUNT = 2;    // data bytes used

static_assert(DIR_BYTES == DIR_ENTRIES * ENTRY_LEN, "64 entries of 16 bytes");
static_assert(DIR_BYTES == DIR_SECTORS * SECTOR_LEN, "the directory is eight sectors");
static_assert(VTOC_BITMAP + DISK_SECTORS / 8 <= SECTOR_LEN, "the bitmap fits the VTOC");
static_assert(VTOC2_REPEAT_FROM + VTOC2_REPEAT_LEN == VTOC_BITMAP + DISK_SECTORS / 8, "the repeat ends at sector 719");
static_assert(VTOC2_BITMAP + (VTOC2_SEC - VTOC2_FIRST) / 8 == VTOC2_FREE, "the second bitmap ends at sector 1,023");
static_assert(VTOC2_FIRST % 8 == 0, "sector 720 is the first bit of a byte");

// The layout of the open image, decided once when it is opened and consulted
// by every later step.
struct disk_layout {
  int density;               // DENSITY_SINGLE, DENSITY_ENHANCED or DENSITY_DOUBLE
  std::int32_t header;       // bytes before sector 1 in the file: 0 (XFD) or ATR_HEADER
  std::int32_t boot_len;     // bytes each of sectors 1-3 takes in the file (of which 128 count)
  std::int32_t sector_len;   // bytes of each sector from 4 on: 128 or 256
  std::int32_t data_len;     // data bytes a data sector holds: sector_len less the trailer, which follows them
  std::uint16_t sectors;     // sectors on the disk
  std::uint16_t first_data;  // lowest sector a file may hold; 4 on double density, whose 1-3 are short
  std::uint16_t last_data;   // highest sector a file may be given: 719, or 1,023 on enhanced density
  std::uint16_t last_link;   // highest sector a chain may name: 720, or 1,023 (links have 10 bits)
  std::uint16_t vtoc2;       // VTOC2_SEC on enhanced density, 0 when the disk has no second VTOC
};

extern disk_layout layout;

// The layout of a disk of density as DOS formats it, in an XFD file (header 0),
// with sectors 1-3 of 128 bytes.
disk_layout density_layout(int density);

// The form an image's name gives it: 1 for ATR, 0 for XFD, -1 for neither.
// The extension is what follows the first dot of the whole name, folders
// included, and must be exactly atr or xfd.
int image_form(const char* name);

// What decide_layout finds.
constexpr int LAYOUT_DOS2 = 0;      // a disk of the DOS 2 family; layout now holds it
constexpr int LAYOUT_NOT_ATR = 1;   // named .atr without the ATR signature 0x96 0x02
constexpr int LAYOUT_NOT_XFD = 2;   // named .xfd with the ATR signature
constexpr int LAYOUT_NOT_DOS2 = 3;  // no DOS 2 sector size, length or VTOC

// Decides the layout of the image open in fhand, atr being 1 when its name
// says ATR: from the ATR signature and sector size (bytes 0-1 and 4-5), the
// file's own length and byte 0 of the VTOC (1 or 2). Reads only; sets layout
// when it returns LAYOUT_DOS2.
int decide_layout(int atr);

// The image's name as the user gave it, for messages. Set once at start.
extern const char* image_name;

// The open image and the working buffers, zero at start, kept for the whole run.
extern std::FILE* fhand;
extern std::uint8_t vtoc[SECTOR_LEN];
extern std::uint8_t vtoc2[SECTOR_LEN];  // the second VTOC, on enhanced density
extern std::uint8_t dirtable[DIR_BYTES];
extern std::uint8_t buffer0[MAX_SECTOR_LEN];  // bytes past one sector stay zero
extern std::uint8_t buffer1[MAX_SECTOR_LEN];

// Zeroes vtoc, vtoc2, dirtable, buffer0 and buffer1, as they are at start.
void reset_buffers();

// Little-endian 16-bit values, low byte first.
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Sector n (from 1) lies after the header and the sectors before it: sectors
// 1-3 of boot_len bytes, the others of sector_len. Each call seeks and
// transfers one sector of sector_len bytes (the caller passes no sector of
// 1-3 on double density); a short read leaves the rest of the buffer as it was.
// The writes return 0 when the write failed or was short, or when an earlier
// write of the same change did: after the first failure nothing more is
// written until the next change begins, and the image file is cut back to its
// length before the failed write.
int read_sector(std::uint16_t sector, std::uint8_t* buffer);
int write_sector(std::uint16_t sector, const std::uint8_t* buffer);

// The VTOC sector (360) into or out of vtoc, its first 128 bytes; on enhanced
// density the second VTOC (1,024) with it, into or out of vtoc2, right after.
// Before it goes out, the second VTOC is made to repeat the VTOC's bytes 16-99
// in its bytes 0-83 and to mark sector 720 in use.
int readvtoc();
int writevtoc();

// The directory sectors (361-368) into or out of dirtable, the first 128 bytes
// of each.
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
