#include "image/image.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/console.h"
#include "image/seam.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// The layouts as DOS formats them, in an XFD file.
constexpr disk_layout SINGLE_LAYOUT = {DENSITY_SINGLE, 0, 128, 128, 125, 720, 1, 719, 720, 0};
constexpr disk_layout ENHANCED_LAYOUT = {DENSITY_ENHANCED, 0, 128, 128, 125, 1040, 1, 1023, 1023, VTOC2_SEC};
constexpr disk_layout DOUBLE_LAYOUT = {DENSITY_DOUBLE, 0, 128, 256, 253, 720, 4, 719, 720, 0};

static_assert(SINGLE_LAYOUT.data_len + TRAILER_LEN == SINGLE_LAYOUT.sector_len, "125 data bytes and the trailer");
static_assert(ENHANCED_LAYOUT.data_len + TRAILER_LEN == ENHANCED_LAYOUT.sector_len, "125 data bytes and the trailer");
static_assert(DOUBLE_LAYOUT.data_len + TRAILER_LEN == DOUBLE_LAYOUT.sector_len, "253 data bytes and the trailer");
static_assert(DOUBLE_LAYOUT.sector_len <= MAX_SECTOR_LEN, "a sector fits buffer0 and buffer1");

}  // namespace

disk_layout layout = SINGLE_LAYOUT;
const char* image_name = "";

std::FILE* fhand = nullptr;
std::uint8_t vtoc[SECTOR_LEN];
std::uint8_t vtoc2[SECTOR_LEN];
std::uint8_t dirtable[DIR_BYTES];
std::uint8_t buffer0[MAX_SECTOR_LEN];
std::uint8_t buffer1[MAX_SECTOR_LEN];

namespace {

// The sector number less one is taken in 16 bits, then widened: sector 0
// lies 65,535 sectors on. On a disk of 128-byte sectors throughout (single
// and enhanced density) that is all; on double density sectors 1-3 take
// boot_len bytes each.
long sector_pos_in(const disk_layout& l, std::uint16_t sector) {
  std::int32_t index = static_cast<std::uint16_t>(sector - 1);
  if (l.sector_len == SECTOR_LEN) return static_cast<long>(index * SECTOR_LEN + l.header);
  if (index < BOOT_SECTORS) return static_cast<long>(index * l.boot_len + l.header);
  return static_cast<long>((index - BOOT_SECTORS) * l.sector_len + BOOT_SECTORS * l.boot_len + l.header);
}

long sector_pos(std::uint16_t sector) { return sector_pos_in(layout, sector); }

// Set at the first failed write of a change; nothing more is written until
// the next change begins.
int write_failed;

// The image file's length before the first write of a change, -1 until that
// write; raised by each write that makes the file longer. The change holds the
// lock alone, so no other run changes the length meanwhile.
long long image_length = -1;

// Armed by the tests only (seam_armed): the write with this number, counted
// from 1 since arming, and every later one fail (0 when not armed); the
// process sends itself signal_sig right after write number signal_write; each
// write is made in pieces of at most piece_len bytes (0: whole).
bool seam_armed;
long failing_write;
long writes_since_arming;
long signal_write;
long writes_since_signal_arming;
int signal_sig;
std::int32_t piece_len;

void arm_seam() { seam_armed = failing_write != 0 || signal_write != 0 || piece_len != 0; }

// Each transfer is one positioned read or write on the image's descriptor:
// the seek and the transfer in one call, with no stream buffer between.
// A short read leaves the rest of the buffer as it was; a short write is
// continued, and one that can go no further is a failure.
#ifdef _WIN32
void read_at(long pos, std::uint8_t* buffer, std::int32_t len) {
  int fd = _fileno(fhand);
  if (_lseeki64(fd, pos, SEEK_SET) == pos) {
    int got = _read(fd, buffer, static_cast<unsigned>(len));
    (void)got;
  }
}

// At most step bytes go in one call.
int put_at(long pos, const std::uint8_t* buffer, std::int32_t len, std::int32_t step) {
  int fd = _fileno(fhand);
  if (_lseeki64(fd, pos, SEEK_SET) != pos) return 0;
  std::int32_t done = 0;
  while (done < len) {
    int put = _write(fd, buffer + done, static_cast<unsigned>(len - done < step ? len - done : step));
    if (put <= 0) return 0;
    done += put;
  }
  return 1;
}

long long file_length() { return _filelengthi64(_fileno(fhand)); }

void cut_to(long long len) {
  if (_chsize_s(_fileno(fhand), len) != 0) {
  }
}
#else
void read_at(long pos, std::uint8_t* buffer, std::int32_t len) {
  ssize_t got = pread(fileno(fhand), buffer, static_cast<std::size_t>(len), pos);
  (void)got;
}

// At most step bytes go in one call.
int put_at(long pos, const std::uint8_t* buffer, std::int32_t len, std::int32_t step) {
  std::int32_t done = 0;
  while (done < len) {
    std::size_t want = static_cast<std::size_t>(len - done < step ? len - done : step);
    ssize_t put = pwrite(fileno(fhand), buffer + done, want, pos + done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 0;
    done += static_cast<std::int32_t>(put);
  }
  return 1;
}

long long file_length() {
  struct stat st;
  return fstat(fileno(fhand), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void cut_to(long long len) {
  if (ftruncate(fileno(fhand), static_cast<off_t>(len)) != 0) {
  }
}
#endif

// The write as the armed seam makes it.
int seam_put(long pos, const std::uint8_t* buffer, std::int32_t len) {
  if (failing_write != 0 && ++writes_since_arming >= failing_write) return 0;
  if (!put_at(pos, buffer, len, piece_len > 0 ? piece_len : len)) return 0;
  if (signal_write != 0 && ++writes_since_signal_arming == signal_write) std::raise(signal_sig);
  return 1;
}

// A write that fails leaves the file its length of before: the part of a
// sector that a file-size limit let through is cut off again.
int write_at(long pos, const std::uint8_t* buffer, std::int32_t len) {
  if (write_failed) return 0;
  if (image_length < 0) image_length = file_length();
  if (!(seam_armed ? seam_put(pos, buffer, len) : put_at(pos, buffer, len, len))) {
    write_failed = 1;
    if (image_length >= 0) cut_to(image_length);
    return 0;
  }
  if (image_length >= 0 && pos + len > image_length) image_length = pos + len;
  return 1;
}

// The lock covers the whole file. On Windows a locked range also stops other
// processes' reads and writes of it, so the lock is taken on one byte far
// beyond any image instead: only other lockers wait for it.
#ifdef _WIN32
OVERLAPPED lock_place() {
  OVERLAPPED where{};
  where.OffsetHigh = 0x40000000;
  return where;
}

void take_lock(int kind) {
  OVERLAPPED where = lock_place();
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fhand)));
  LockFileEx(h, kind == IMAGE_CHANGE ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &where);
}

void drop_lock() {
  OVERLAPPED where = lock_place();
  UnlockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fhand))), 0, 1, 0, &where);
}
#else
// flock, not fcntl: a record lock would be dropped when any other descriptor
// of the same file is closed.
void take_lock(int kind) {
  while (flock(fileno(fhand), kind == IMAGE_CHANGE ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
  }
}

void drop_lock() { flock(fileno(fhand), LOCK_UN); }
#endif

}  // namespace

disk_layout density_layout(int density) {
  if (density == DENSITY_ENHANCED) return ENHANCED_LAYOUT;
  if (density == DENSITY_DOUBLE) return DOUBLE_LAYOUT;
  return SINGLE_LAYOUT;
}

void reset_buffers() {
  std::memset(vtoc, 0, sizeof vtoc);
  std::memset(vtoc2, 0, sizeof vtoc2);
  std::memset(dirtable, 0, sizeof dirtable);
  std::memset(buffer0, 0, sizeof buffer0);
  std::memset(buffer1, 0, sizeof buffer1);
}

int read_sector(std::uint16_t sector, std::uint8_t* buffer) {
  read_at(sector_pos(sector), buffer, layout.sector_len);
  return 1;
}

int write_sector(std::uint16_t sector, const std::uint8_t* buffer) {
  return write_at(sector_pos(sector), buffer, layout.sector_len);
}

int readvtoc() {
  read_at(sector_pos(VTOC_SEC + 1), vtoc, SECTOR_LEN);
  if (layout.vtoc2 != 0) read_at(sector_pos(layout.vtoc2), vtoc2, SECTOR_LEN);
  return 1;
}

// Sector 720 is marked in use in the second VTOC, as DOS 2.5 formats it,
// whatever its bit said; the free count there never counts it.
int writevtoc() {
  if (!write_at(sector_pos(VTOC_SEC + 1), vtoc, SECTOR_LEN)) return 0;
  if (layout.vtoc2 == 0) return 1;
  std::memcpy(vtoc2, vtoc + VTOC2_REPEAT_FROM, VTOC2_REPEAT_LEN);
  vtoc2[VTOC2_BITMAP] = static_cast<std::uint8_t>(vtoc2[VTOC2_BITMAP] & 0x7F);
  return write_at(sector_pos(layout.vtoc2), vtoc2, SECTOR_LEN);
}

namespace {

// On double density each directory sector is the first half of its sector:
// the table goes in or out sector by sector (on a failed write, no further).
// Kept out of line, so that the one-block transfer costs what it always has.
[[gnu::noinline]] int dir_by_sectors(bool write) {
  for (int i = 0; i < DIR_SECTORS; i++) {
    long pos = sector_pos(static_cast<std::uint16_t>(DIR_START + 1 + i));
    if (!write)
      read_at(pos, dirtable + i * SECTOR_LEN, SECTOR_LEN);
    else if (!write_at(pos, dirtable + i * SECTOR_LEN, SECTOR_LEN))
      return 0;
  }
  return 1;
}

}  // namespace

// With sectors of 128 bytes throughout, the eight directory sectors are one
// block, DIR_START sectors in.
int readdirtable() {
  if (layout.sector_len != SECTOR_LEN) return dir_by_sectors(false);
  read_at(DIR_START * SECTOR_LEN + layout.header, dirtable, DIR_BYTES);
  return 1;
}

int writedirtable() {
  if (layout.sector_len != SECTOR_LEN) return dir_by_sectors(true);
  return write_at(DIR_START * SECTOR_LEN + layout.header, dirtable, DIR_BYTES);
}

int image_write_error() {
  std::printf("Can't write image %s! \n", image_name);
  return 0;
}

void lock_image(int kind) { take_lock(kind); }

void unlock_image() { drop_lock(); }

void begin_change() {
  take_lock(IMAGE_CHANGE);
  write_failed = 0;
  image_length = -1;
  hold_interrupts();
}

// The lock goes first, so that no other run waits while the messages are
// written out; they are out before a held signal can end the program.
void end_change() {
  drop_lock();
  console_flush();
  release_interrupts();
}

#ifdef _WIN32
namespace {

bool file_id(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) { return GetFileInformationByHandle(h, info) != 0; }

}  // namespace

int is_image(int fd) {
  BY_HANDLE_FILE_INFORMATION a, b;
  bool same = file_id(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &a) &&
              file_id(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fhand))), &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
              a.nFileIndexLow == b.nFileIndexLow;
  return same ? 1 : 0;
}
#else
int is_image(int fd) {
  struct stat a, b;
  if (fstat(fd, &a) != 0 || fstat(fileno(fhand), &b) != 0) return 0;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}
#endif

void fail_writes_from(long k) {
  failing_write = k;
  writes_since_arming = 0;
  arm_seam();
}

void signal_after_write(long k, int sig) {
  signal_write = k;
  signal_sig = sig;
  writes_since_signal_arming = 0;
  arm_seam();
}

void write_in_pieces(int n) {
  piece_len = n;
  arm_seam();
}

namespace {

// Lengths of the body, the file after its ATR header, of each layout.
constexpr long long SINGLE_BODY_BELOW = 1024 * 128;  // single density: shorter than 1,024 sectors
constexpr long long ENHANCED_BODY = 1040 * 128;
constexpr long long DOUBLE_BODY = 3 * 128 + 717 * 256;  // sectors 1-3 of 128 bytes
constexpr long long DOUBLE_FULL_BODY = 720 * 256;       // sectors 1-3 of 256 bytes, the first 128 counting

// Byte 0 of the VTOC: 2 on a DOS 2 disk (and on MyDOS disks shared with
// DOS 2), 1 on a DOS 1 disk.
constexpr std::uint8_t VTOC_DOS1 = 1;
constexpr std::uint8_t VTOC_DOS2 = 2;

// The layout whose sector size and body length these are, in *l; false when
// no layout of the family has them.
bool layout_of_body(std::int32_t sector_len, long long body, disk_layout* l) {
  if (sector_len == SECTOR_LEN && body < SINGLE_BODY_BELOW) {
    *l = SINGLE_LAYOUT;
  } else if (sector_len == SECTOR_LEN && body == ENHANCED_BODY) {
    *l = ENHANCED_LAYOUT;
  } else if (sector_len == MAX_SECTOR_LEN && (body == DOUBLE_BODY || body == DOUBLE_FULL_BODY)) {
    *l = DOUBLE_LAYOUT;
    if (body == DOUBLE_FULL_BODY) l->boot_len = MAX_SECTOR_LEN;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int image_form(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return -1;
  if (std::strcmp(dot + 1, "atr") == 0) return 1;
  if (std::strcmp(dot + 1, "xfd") == 0) return 0;
  return -1;
}

// 1. The ATR signature must be there exactly when the name says ATR.
// 2. The sector size is the ATR header's (bytes 4-5); for XFD it is 256 for
//    the two lengths of a double-density disk, else 128.
// 3. The body's length, never the header's length fields, gives the density.
// 4. The VTOC must be in the file, its byte 0 being 1 or 2.
int decide_layout(int atr) {
  std::uint8_t head[ATR_HEADER] = {};
  read_at(0, head, ATR_HEADER);
  bool signature = head[0] == 0x96 && head[1] == 0x02;
  if (atr && !signature) return LAYOUT_NOT_ATR;
  if (!atr && signature) return LAYOUT_NOT_XFD;

  long long length = file_length();
  if (length < 0) return LAYOUT_NOT_DOS2;
  std::int32_t header = atr ? ATR_HEADER : 0;
  long long body = length > header ? length - header : 0;
  std::int32_t sector_len = SECTOR_LEN;
  if (atr)
    sector_len = get16(head + 4);
  else if (body == DOUBLE_BODY || body == DOUBLE_FULL_BODY)
    sector_len = MAX_SECTOR_LEN;
  disk_layout l;
  if (!layout_of_body(sector_len, body, &l)) return LAYOUT_NOT_DOS2;
  l.header = header;

  long vtoc_pos = sector_pos_in(l, VTOC_SEC + 1);
  if (length < vtoc_pos + SECTOR_LEN) return LAYOUT_NOT_DOS2;
  std::uint8_t kind = 0;
  read_at(vtoc_pos, &kind, 1);
  if (kind != VTOC_DOS1 && kind != VTOC_DOS2) return LAYOUT_NOT_DOS2;
  layout = l;
  return LAYOUT_DOS2;
}
