#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "port/port.h"

int port_open(const char* path, int mode, bool* read_only) {
  int fd = _open(path, (mode == PORT_READ ? _O_RDONLY : _O_RDWR) | _O_BINARY);
  if (read_only != nullptr) *read_only = fd < 0 && errno == EACCES;
  return fd;
}

void port_close(int fd) { _close(fd); }

std::int32_t port_read_at(int fd, long long pos, std::uint8_t* buf, std::int32_t len) {
  if (_lseeki64(fd, pos, SEEK_SET) != pos) return 0;
  const int got = _read(fd, buf, static_cast<unsigned>(len));
  return got > 0 ? got : 0;
}

bool port_write_at(int fd, long long pos, const std::uint8_t* buf, std::int32_t len) {
  if (_lseeki64(fd, pos, SEEK_SET) != pos) return false;
  std::int32_t done = 0;
  while (done < len) {
    int put = _write(fd, buf + done, static_cast<unsigned>(len - done));
    if (put <= 0) return false;
    done += put;
  }
  return true;
}

long long port_length(int fd) { return _filelengthi64(fd); }

void port_cut(int fd, long long len) {
  if (_chsize_s(fd, len) != 0) {
  }
}

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A locked range also stops other processes' reads and writes of it, so the
// lock is taken on one byte far beyond any image instead: only other lockers
// wait for it.
OVERLAPPED lock_place() {
  OVERLAPPED where{};
  where.OffsetHigh = 0x40000000;
  return where;
}

bool file_id(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) { return GetFileInformationByHandle(h, info) != 0; }

}  // namespace

void port_lock(int fd, bool alone) {
  OVERLAPPED where = lock_place();
  LockFileEx(handle_of(fd), alone ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &where);
}

void port_unlock(int fd) {
  OVERLAPPED where = lock_place();
  UnlockFileEx(handle_of(fd), 0, 1, 0, &where);
}

bool port_same_file(int fd_a, int fd_b) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return file_id(handle_of(fd_a), &a) && file_id(handle_of(fd_b), &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

int port_open_pc(const char* path, int not_fd, long long* size) {
  const int fd = _open(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) return -1;
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG || port_same_file(fd, not_fd)) {
    _close(fd);
    return -1;
  }
  *size = static_cast<long long>(st.st_size);
  return fd;
}

std::size_t port_read_pc(int fd, std::uint8_t* buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const std::size_t left = len - done;
    const int got = _read(fd, buf + done, left > 0x40000000u ? 0x40000000u : static_cast<unsigned>(left));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Both calls take a folder's name that ends in a backslash or a slash.
int port_make_folder(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return PORT_DONE;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PORT_DONE
                                                                                                : PORT_FAILED;
}

// A junction or a symbolic link is a reparse point.
int port_make_own_folder(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return PORT_DONE;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                 (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0
             ? PORT_DONE
             : PORT_FAILED;
}

namespace {

// A file marked for removal goes when its handle is closed, and every way
// out of the program closes it, a console event or a kill included.
bool mark_for_removal(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

bool write_all(HANDLE h, const std::uint8_t* bytes, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    DWORD put = 0;
    if (!WriteFile(h, bytes + done, static_cast<DWORD>(len - done), &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

}  // namespace

// The file is marked for removal while it is written and kept only once it
// is complete; where the mark cannot be set, a failed file is removed by name.
int port_create_whole(const char* path, const std::uint8_t* bytes, std::size_t len) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PORT_EXISTS;
  const bool marked = mark_for_removal(h, true);
  bool written = write_all(h, bytes, len);
  if (written && marked) written = mark_for_removal(h, false);
  const bool closed = CloseHandle(h) != 0;
  if (written && closed) return PORT_DONE;
  if (written || !marked) DeleteFileA(path);
  return PORT_FAILED;
}

namespace {

// The PC file an export writes: its handle, marked for removal while it is
// written so that any end of the program removes it, the name it is written
// under, and when beside an existing file, the name it takes once complete.
constexpr std::size_t OUT_NAME_MAX = 4200;
HANDLE out_handle = INVALID_HANDLE_VALUE;
bool out_marked;
char out_name[OUT_NAME_MAX];
const char* out_final;
bool out_beside;

// A file made anew for the export, marked for removal; its descriptor, or
// -1 with *exists telling whether the name was taken.
int make_marked(const char* name, bool* exists) {
  HANDLE h = CreateFileA(name, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  const DWORD err = GetLastError();
  *exists = h == INVALID_HANDLE_VALUE && (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    DeleteFileA(name);
    return -1;
  }
  out_handle = h;
  out_marked = mark_for_removal(h, true);
  return fd;
}

// A new file beside the existing one, named in out_name, in the same folder
// so that it can be moved into its place: path followed by '~' and a number
// of this process.
int make_beside(const char* path) {
  const std::size_t len = std::strlen(path);
  if (len + 20 > OUT_NAME_MAX) return -1;
  for (unsigned n = 0; n < 100; n++) {
    std::snprintf(out_name, sizeof out_name, "%s~%lx%02u", path, static_cast<unsigned long>(GetCurrentProcessId()),
                  n);
    bool exists;
    const int fd = make_marked(out_name, &exists);
    if (fd >= 0) {
      out_beside = true;
      out_final = path;
      return fd;
    }
    if (!exists) return -1;
  }
  return -1;
}

}  // namespace

// A name that is free is made exclusively. One that exists is opened for
// writing without being cut and compared with not_fd through the open
// descriptor; a regular file is then written anew beside itself, or where
// no file can be made there emptied and written in place, as anything else
// is.
int port_create_pc(const char* path, bool exclusive, int not_fd, int* out) {
  out_handle = INVALID_HANDLE_VALUE;
  out_beside = false;
  bool exists;
  *out = make_marked(path, &exists);
  if (*out >= 0) return PORT_DONE;
  if (!exists) return PORT_FAILED;
  if (exclusive) return PORT_EXISTS;
  int fd = _open(path, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return PORT_FAILED;
  struct _stat64 st;
  bool usable = _fstat64(fd, &st) == 0 && !port_same_file(fd, not_fd);
  const bool regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  if (usable && regular) *out = make_beside(path);
  if (*out >= 0) {
    _close(fd);
    return PORT_DONE;
  }
  usable = usable && (!regular || _chsize_s(fd, 0) == 0);
  if (!usable) {
    _close(fd);
    return PORT_FAILED;
  }
  *out = fd;
  return PORT_DONE;
}

bool port_write_pc(int out, const std::uint8_t* bytes, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const std::size_t left = len - done;
    const unsigned piece = left > 0x40000000u ? 0x40000000u : static_cast<unsigned>(left);
    const int put = _write(out, bytes + done, piece);
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// A file half made is marked for removal, which every way out of the
// program honours: there is nothing to catch.
void port_guard_pcs() {}
void port_unguard_pcs() {}

// The mark is taken off a file that is to stay before it is closed; one
// written beside an existing file then replaces it.
bool port_finish_pc(int out, bool complete) {
  if (out < 0) return false;
  if (out_handle == INVALID_HANDLE_VALUE) return _close(out) == 0;
  bool done = true;
  const bool keep = !out_beside || complete;
  if (keep && out_marked && !mark_for_removal(out_handle, false)) done = false;
  if (_close(out) != 0) done = false;
  out_handle = INVALID_HANDLE_VALUE;
  if (out_beside) {
    if (done && complete) done = MoveFileExA(out_name, out_final, MOVEFILE_REPLACE_EXISTING) != 0;
    if (!done || !complete) DeleteFileA(out_name);
    out_beside = false;
  }
  return done;
}

void port_init_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Only a console has a console mode: the NUL device, which _isatty also
// reports, is input like a file.
bool port_input_is_terminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool port_output_is_terminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

long port_read_input(char* buf, std::size_t len) {
  int got = _read(0, buf, static_cast<unsigned>(len));
  return got < 0 ? 0 : got;
}

// The console gives a key at once and without echo; the console's own mode
// is not changed, so there is nothing to put back.
int port_terminal_key() {
  std::fflush(stdout);
  return _getch();
}

namespace {

// The console's control events (Ctrl-C, Ctrl-Break, closing the console) run
// this on a thread of their own. Outside a change the event takes its usual
// course at once. During a change the first event is recorded and its thread
// waits for change_ended; release then ends the process with the result the
// event would have given, once the change's last write is done.
CRITICAL_SECTION guard;  // changing and event_held, shared with the event's thread
HANDLE change_ended;     // set while no change runs
bool changing;
bool event_held;

BOOL WINAPI on_control_event(DWORD) {
  EnterCriticalSection(&guard);
  bool wait = changing;
  if (wait) event_held = true;
  LeaveCriticalSection(&guard);
  if (!wait) return FALSE;
  WaitForSingleObject(change_ended, INFINITE);
  return TRUE;
}

}  // namespace

void port_hold_signals() {
  static bool installed = false;
  if (!installed) {
    InitializeCriticalSection(&guard);
    change_ended = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    installed = SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
  }
  EnterCriticalSection(&guard);
  changing = true;
  ResetEvent(change_ended);
  LeaveCriticalSection(&guard);
}

void port_release_signals() {
  EnterCriticalSection(&guard);
  changing = false;
  bool end = event_held;
  LeaveCriticalSection(&guard);
  SetEvent(change_ended);
  if (end) ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}
