#include "cli/create.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

int cannot_create(const char* path) {
  std::fprintf(stderr, "Can't create image: %s \n", path);
  return 0;
}

int cannot_write(const char* path) {
  std::fprintf(stderr, "Can't write image %s! \n", path);
  return 0;
}

#ifdef _WIN32

// A file marked for removal goes when its handle is closed, and every way
// out of the program closes it, a console event or a kill included.
bool mark_for_removal(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

bool write_all(HANDLE h, const std::uint8_t* image, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    DWORD put = 0;
    if (!WriteFile(h, image + done, static_cast<DWORD>(len - done), &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

}  // namespace

// The file is marked for removal while it is written and kept only once it
// is complete; where the mark cannot be set, a failed file is removed by name.
int create_image(const char* path, const std::uint8_t* image, std::size_t len) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return cannot_create(path);
  const bool marked = mark_for_removal(h, true);
  bool written = write_all(h, image, len);
  if (written && marked) written = mark_for_removal(h, false);
  const bool closed = CloseHandle(h) != 0;
  if (written && closed) return 1;
  if (written || !marked) DeleteFileA(path);
  return cannot_write(path);
}

#else

const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CAUGHT = sizeof caught / sizeof caught[0];
struct sigaction old_actions[CAUGHT];
sigset_t old_mask;

// The file a signal removes, while half_made is set.
const char* half_made_path;
volatile std::sig_atomic_t half_made;

extern "C" void remove_and_reraise(int sig) {
  if (half_made) unlink(half_made_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

sigset_t caught_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : caught) sigaddset(&set, sig);
  return set;
}

// The four signals are blocked and handled by remove_and_reraise until
// release_signals; one that is ignored stays ignored. SIGXFSZ is ignored, so
// that a write beyond a file-size limit fails and the file can be removed.
void catch_signals() {
  signal(SIGXFSZ, SIG_IGN);
  sigset_t set = caught_set();
  sigprocmask(SIG_BLOCK, &set, &old_mask);
  struct sigaction sa {};
  sa.sa_handler = remove_and_reraise;
  sa.sa_mask = set;
  for (int i = 0; i < CAUGHT; i++) {
    sigaction(caught[i], nullptr, &old_actions[i]);
    if (old_actions[i].sa_handler != SIG_IGN) sigaction(caught[i], &sa, nullptr);
  }
}

void let_signals_through() {
  sigset_t set = caught_set();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void block_signals() {
  sigset_t set = caught_set();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

// The actions and the mask as they were; a signal that arrived while they
// were blocked then acts as it would have.
void release_signals() {
  for (int i = 0; i < CAUGHT; i++) sigaction(caught[i], &old_actions[i], nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

bool write_all(int fd, const std::uint8_t* image, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    ssize_t put = write(fd, image + done, len - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

// Exclusive creation refuses any name that exists, and two runs at once
// cannot both make the file. The signals are held while it is created, so
// that the file is marked half made before one can act; from then until the
// write ends they are let through, even those blocked when the program
// started, and each removes the file.
int create_image(const char* path, const std::uint8_t* image, std::size_t len) {
  catch_signals();
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    release_signals();
    return cannot_create(path);
  }
  half_made_path = path;
  half_made = 1;
  let_signals_through();
  bool written = write_all(fd, image, len);
  if (close(fd) != 0) written = false;
  block_signals();
  if (!written) unlink(path);
  half_made = 0;
  release_signals();
  return written ? 1 : cannot_write(path);
}

#endif
