// The open image as sectors: its layout, decided once when it is opened, the
// transfers of whole sectors and of their first bytes, its lock, and the
// rule for a write that fails. What a sector holds is the disk format's.
#pragma once

#include <cstddef>
#include <cstdint>

// What every layout of the DOS 2 family shares.
constexpr std::int32_t SECTOR_LEN = 128;      // bytes of a single-density sector, and of sectors 1-3 everywhere
constexpr std::int32_t MAX_SECTOR_LEN = 256;  // bytes of a double-density sector
constexpr std::int32_t BOOT_SECTORS = 3;      // sectors 1-3, of 128 bytes on every layout
constexpr std::int32_t ATR_HEADER = 16;       // bytes of an ATR file's header

// Little-endian 16-bit values, low byte first, as every field of the image
// file and of the disk holds them.
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The layouts of the DOS 2 family: single density (720 sectors of 128 bytes),
// enhanced density (DOS 2.5: 1,040 sectors of 128 bytes) and double density
// (DOS 2.0D: 720 sectors of 256 bytes, the first three of 128).
constexpr int DENSITY_SINGLE = 0;
constexpr int DENSITY_ENHANCED = 1;
constexpr int DENSITY_DOUBLE = 2;
// Any other count of sectors of 128 or 256 bytes, from 720 to 65,535, sectors
// 1-3 of 128 bytes: the larger disks of MyDOS.
constexpr int DENSITY_SIZED = 3;
constexpr std::uint16_t SIZED_FIRST = 720;  // the fewest sectors of such a disk

// The layout of an image, decided once when it is opened and consulted by
// every later step.
struct disk_layout {
  int density;               // DENSITY_SINGLE, DENSITY_ENHANCED, DENSITY_DOUBLE or DENSITY_SIZED
  std::int32_t header;       // bytes before sector 1 in the file: 0 (XFD) or ATR_HEADER
  std::int32_t boot_len;     // bytes each of sectors 1-3 takes in the file (of which 128 count)
  std::int32_t sector_len;   // bytes of each sector from 4 on: 128 or 256
  std::int32_t data_len;     // data bytes a data sector holds: sector_len less the trailer, which follows them
  std::uint16_t sectors;     // sectors on the disk
  std::uint16_t first_data;  // lowest sector a file may hold; 4 on double density, whose 1-3 are short
  std::uint16_t last_data;   // highest sector a file may be given: 719, or 1,023 on enhanced density
  std::uint16_t last_link;   // highest sector a chain may name: 720, or 1,023 (links have 10 bits)
  std::uint16_t vtoc2;       // the second VTOC's sector on enhanced density (1,024), else 0
};

// The layout of a disk of density as DOS formats it, in an XFD file (header 0),
// with sectors 1-3 of 128 bytes.
disk_layout density_layout(int density);

// The layout of a disk of sectors sectors of sector_len bytes (128 or 256)
// held in an image file whose body (the bytes after the header) is body
// bytes long: 128 sectors * 128, or on 256-byte sectors 384 + 256 (N - 3)
// (sectors 1-3 of 128 bytes) or 256 N (of 256, the first 128 counting). Its
// files may hold sectors 4 to N. False, *l untouched, when the body holds
// no whole such disk of 720 to 65,535 sectors.
bool sized_layout(std::int32_t sector_len, std::int32_t header, long long body, disk_layout* l);

// Where sector n (from 1) lies in the image file: after the header and the
// sectors before it, sectors 1-3 of boot_len bytes, the others of sector_len.
// The sector number less one is taken in 16 bits: sector 0 lies 65,535
// sectors on. Inline: every transfer asks it.
inline long long sector_pos(const disk_layout& l, std::uint16_t sector) {
  const std::int32_t index = static_cast<std::uint16_t>(sector - 1);
  if (l.sector_len == SECTOR_LEN) return static_cast<long long>(index) * SECTOR_LEN + l.header;
  if (index < BOOT_SECTORS) return static_cast<long long>(index) * l.boot_len + l.header;
  return static_cast<long long>(index - BOOT_SECTORS) * l.sector_len + BOOT_SECTORS * l.boot_len + l.header;
}

// The bytes of the image file of a disk of layout l, its header included.
std::size_t image_file_len(const disk_layout& l);

// The 16-byte ATR header of an image of layout l: signature 0x96 0x02, the
// length after the header in 16-byte paragraphs, the sector size.
void write_atr_header(const disk_layout& l, std::uint8_t* header);

// The part of a PC path after its last slash or backslash, whichever comes
// later, on every system: its name proper.
const char* name_proper(const char* path);

// The form an image's name gives it: 1 for ATR, 0 for XFD, -1 for neither.
// The extension is what follows the last dot of the name proper, with
// something before that dot, and is atr or xfd in any case.
int image_form(const char* name);

// The transfers to the image file, as the system makes them; a test can put
// others in their place.
struct image_io {
  std::int32_t (*read_at)(int fd, long long pos, std::uint8_t* buf, std::int32_t len);  // bytes read
  bool (*write_at)(int fd, long long pos, const std::uint8_t* buf, std::int32_t len);
};
extern const image_io SYSTEM_IO;

// One open image file.
struct image {
  int fd = -1;
  const char* name = "";  // as the user gave it, for messages
  disk_layout layout{};
  const image_io* io = &SYSTEM_IO;
  // The change under way: set at its first failed write, after which nothing
  // more is written; the file's length before that change's first write (-1
  // until then), raised by each write that lengthens the file.
  bool write_failed = false;
  long long length_before = -1;
  bool read_only = false;  // opened for reading only, the file refusing update
};

// What image_open finds.
constexpr int IMAGE_OPENED = 0;      // open, its layout decided
constexpr int IMAGE_CANT_OPEN = 1;   // the file cannot be opened
constexpr int IMAGE_NOT_ATR = 2;     // named .atr without the ATR signature 0x96 0x02
constexpr int IMAGE_NOT_XFD = 3;     // named .xfd with the ATR signature
constexpr int IMAGE_NOT_DOS2 = 4;    // no sector size and length of the DOS 2 family

// Opens the image file path for update, atr being 1 when its name says ATR,
// and decides its layout from the ATR signature and sector size (bytes 0-1
// and 4-5), the file's own length and never the header's length fields.
// Reads only. With may_read, a file that may only be read (its permissions,
// a read-only mount) is opened for reading instead. A refused file is closed
// again.
// An image of a length no layout of the DOS 2 family has, but sized_layout
// takes, is opened with that layout.
int image_open(image* im, const char* path, int atr, bool may_read = false);
void image_close(image* im);

// image_open in two steps, so that a file system with a layout of its own
// may look at the file between them. The first opens the file and checks
// its signature, with a layout of 128-byte sectors behind the header that
// reads sector 1's first 128 bytes; the second decides the layout as
// image_open does. A refused file is closed again.
int image_open_file(image* im, const char* path, int atr, bool may_read);
int image_decide_layout(image* im, int atr);

// The sector size an open ATR file's header gives (bytes 4-5), read afresh;
// 0 for XFD.
std::int32_t image_atr_sector_len(image& im);

// The open image closed and opened again for reading only, its layout kept.
// False when it cannot be opened again (then it is closed).
bool image_reopen_for_reading(image* im);

// The length of the image file after its header, or -1.
long long image_body_len(const image& im);

// Whether the file holds the first 128 bytes of sector n.
bool image_holds_head(const image& im, std::uint16_t sector);

// How many sectors, from sector 1 on, the file holds whole: the layout's
// count, or fewer for a short single-density image.
std::uint16_t image_sectors_held(const image& im);

// Sector n into or out of buf, sector_len bytes (never sectors 1-3 of double
// density); a short read leaves the rest of buf as it was.
inline void read_sector(image& im, std::uint16_t sector, std::uint8_t* buf) {
  im.io->read_at(im.fd, sector_pos(im.layout, sector), buf, im.layout.sector_len);
}
bool write_sector(image& im, std::uint16_t sector, const std::uint8_t* buf);

// count sectors in a row from first on, past the boot sectors (first > 3),
// where they lie one after another, into buf in one transfer.
inline void read_run(image& im, std::uint16_t first, int count, std::uint8_t* buf) {
  im.io->read_at(im.fd, sector_pos(im.layout, first), buf, count * im.layout.sector_len);
}

// The first 128 bytes of each of count sectors from first on, to or from buf,
// one after another; on a disk of 128-byte sectors one transfer.
void read_heads(image& im, std::uint16_t first, int count, std::uint8_t* buf);
bool write_heads(image& im, std::uint16_t first, int count, const std::uint8_t* buf);

// A write that fails, or one after a failed write of the same change, gives
// false and writes nothing: the image file is cut back to the end of the
// last whole write, or to its length before the change, whichever is later.
// start_writes begins a change's writes afresh.
void start_writes(image& im);

// The image's lock: shared among readers, or alone for a change.
void lock_image(image& im, bool alone);
void unlock_image(image& im);

// Whether the open descriptor fd is the image file itself (through any link).
bool is_image(const image& im, int fd);
