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

std::int32_t atr_offset = 0;
const char* image_name = "";

std::FILE* fhand = nullptr;
std::uint8_t vtoc[SECTOR_LEN];
std::uint8_t dirtable[DIR_BYTES];
std::uint8_t buffer0[2 * SECTOR_LEN];
std::uint8_t buffer1[2 * SECTOR_LEN];

namespace {

// The sector number less one is taken in 16 bits, then widened.
long sector_pos(std::uint16_t sector) {
  std::uint16_t index = static_cast<std::uint16_t>(sector - 1);
  return static_cast<long>(static_cast<std::int32_t>(index) * SECTOR_LEN + atr_offset);
}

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

void reset_buffers() {
  std::memset(vtoc, 0, sizeof vtoc);
  std::memset(dirtable, 0, sizeof dirtable);
  std::memset(buffer0, 0, sizeof buffer0);
  std::memset(buffer1, 0, sizeof buffer1);
}

int read_sector(std::uint16_t sector, std::uint8_t* buffer) {
  read_at(sector_pos(sector), buffer, SECTOR_LEN);
  return 1;
}

int write_sector(std::uint16_t sector, const std::uint8_t* buffer) {
  return write_at(sector_pos(sector), buffer, SECTOR_LEN);
}

int readvtoc() {
  read_at(VTOC_SEC * SECTOR_LEN + atr_offset, vtoc, SECTOR_LEN);
  return 1;
}

int writevtoc() { return write_at(VTOC_SEC * SECTOR_LEN + atr_offset, vtoc, SECTOR_LEN); }

int readdirtable() {
  read_at(DIR_START * SECTOR_LEN + atr_offset, dirtable, DIR_BYTES);
  return 1;
}

int writedirtable() { return write_at(DIR_START * SECTOR_LEN + atr_offset, dirtable, DIR_BYTES); }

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

int single_density() {
  if (atr_offset != ATR_HEADER) return 1;
  std::uint8_t header[ATR_HEADER] = {};
  read_at(0, header, ATR_HEADER);
  if (header[0] != 0x96 || header[1] != 0x02) return 1;
  return get16(header + 4) == SECTOR_LEN ? 1 : 0;
}
