#include "image/image.h"

#include <sys/stat.h>

#include <cerrno>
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

// Set at the first failed write of an operation; nothing more is written
// until the next operation begins.
int write_failed;

// Armed by the tests only: the write with this number, counted from 1 since
// arming, and every later one fail. 0 when not armed.
long failing_write;
long writes_since_arming;

bool seam_fails() {
  if (failing_write == 0) return false;
  return ++writes_since_arming >= failing_write;
}

int lock_depth;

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

int put_at(long pos, const std::uint8_t* buffer, std::int32_t len) {
  int fd = _fileno(fhand);
  if (_lseeki64(fd, pos, SEEK_SET) != pos) return 0;
  std::int32_t done = 0;
  while (done < len) {
    int put = _write(fd, buffer + done, static_cast<unsigned>(len - done));
    if (put <= 0) return 0;
    done += put;
  }
  return 1;
}
#else
void read_at(long pos, std::uint8_t* buffer, std::int32_t len) {
  ssize_t got = pread(fileno(fhand), buffer, static_cast<std::size_t>(len), pos);
  (void)got;
}

int put_at(long pos, const std::uint8_t* buffer, std::int32_t len) {
  std::int32_t done = 0;
  while (done < len) {
    ssize_t put = pwrite(fileno(fhand), buffer + done, static_cast<std::size_t>(len - done), pos + done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 0;
    done += static_cast<std::int32_t>(put);
  }
  return 1;
}
#endif

int write_at(long pos, const std::uint8_t* buffer, std::int32_t len) {
  if (write_failed) return 0;
  if (seam_fails() || !put_at(pos, buffer, len)) write_failed = 1;
  return write_failed ? 0 : 1;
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

// A change also holds back interruption until its last write is done.
void lock_image(int kind) {
  if (lock_depth++ > 0) return;
  take_lock(kind);
  if (kind == IMAGE_CHANGE) {
    write_failed = 0;
    hold_interrupts();
  }
}

void unlock_image() {
  if (lock_depth == 0 || --lock_depth > 0) return;
  drop_lock();
  release_interrupts();
}

#ifdef _WIN32
namespace {

bool file_id(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) { return GetFileInformationByHandle(h, info) != 0; }

}  // namespace

int is_image(const char* path) {
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION a, b;
  bool same = file_id(h, &a) && file_id(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fhand))), &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
              a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(h);
  return same ? 1 : 0;
}
#else
int is_image(const char* path) {
  struct stat a, b;
  if (stat(path, &a) != 0 || fstat(fileno(fhand), &b) != 0) return 0;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}
#endif

void fail_writes_from(long k) {
  failing_write = k;
  writes_since_arming = 0;
}

int single_density() {
  if (atr_offset != ATR_HEADER) return 1;
  std::uint8_t header[ATR_HEADER] = {};
  read_at(0, header, ATR_HEADER);
  if (header[0] != 0x96 || header[1] != 0x02) return 1;
  return get16(header + 4) == SECTOR_LEN ? 1 : 0;
}
