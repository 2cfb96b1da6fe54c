#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/port.h"

namespace {

// The signals that end the program, then the terminal's stop: the first
// ENDING are those a half-made file is removed for; all are held during a
// change and caught during a key read.
const int held[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr std::size_t HELD = sizeof held / sizeof held[0];
constexpr std::size_t ENDING = HELD - 1;
const int* const ending = held;

sigset_t set_of(const int* sigs, std::size_t n) {
  sigset_t set;
  sigemptyset(&set);
  for (std::size_t i = 0; i < n; i++) sigaddset(&set, sigs[i]);
  return set;
}

// The ending signals and all the held ones, as sets, made before main (a
// local static would need a guard, and with it the C++ runtime).
const sigset_t ENDING_SET = set_of(ending, ENDING);
const sigset_t HELD_SET = set_of(held, HELD);

bool denied(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

int port_open(const char* path, int mode, bool* read_only) {
  int fd;
  do {
    fd = open(path, (mode == PORT_READ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (read_only != nullptr) *read_only = fd < 0 && denied(errno);
  return fd;
}

void port_close(int fd) { close(fd); }

std::int32_t port_read_at(int fd, long long pos, std::uint8_t* buf, std::int32_t len) {
  const ssize_t got = pread(fd, buf, static_cast<std::size_t>(len), static_cast<off_t>(pos));
  return got > 0 ? static_cast<std::int32_t>(got) : 0;
}

bool port_write_at(int fd, long long pos, const std::uint8_t* buf, std::int32_t len) {
  std::int32_t done = 0;
  while (done < len) {
    ssize_t put = pwrite(fd, buf + done, static_cast<std::size_t>(len - done), static_cast<off_t>(pos + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::int32_t>(put);
  }
  return true;
}

long long port_length(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void port_cut(int fd, long long len) {
  if (ftruncate(fd, static_cast<off_t>(len)) != 0) {
  }
}

// flock, not fcntl: a record lock would be dropped when any other descriptor
// of the same file is closed.
void port_lock(int fd, bool alone) {
  while (flock(fd, alone ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
  }
}

void port_unlock(int fd) { flock(fd, LOCK_UN); }

namespace {

// Whether the file of st is the one open as fd.
bool is_file_of(const struct stat& st, int fd) {
  struct stat other;
  return fstat(fd, &other) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

}  // namespace

bool port_same_file(int fd_a, int fd_b) {
  struct stat a;
  return fstat(fd_a, &a) == 0 && is_file_of(a, fd_b);
}

int port_open_pc(const char* path, int not_fd, long long* size) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || is_file_of(st, not_fd)) {
    close(fd);
    return -1;
  }
  *size = static_cast<long long>(st.st_size);
  return fd;
}

std::size_t port_read_pc(int fd, std::uint8_t* buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const ssize_t got = read(fd, buf + done, len - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

int port_make_folder(const char* path) {
  if (mkdir(path, 0777) == 0) return PORT_DONE;
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? PORT_DONE : PORT_FAILED;
}

int port_make_own_folder(const char* path) {
  if (mkdir(path, 0777) == 0) return PORT_DONE;
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) ? PORT_DONE : PORT_FAILED;
}

namespace {

struct sigaction create_actions[ENDING];
sigset_t mask_before_create;

// The file a signal removes, while half_made is set.
const char* half_made_path;
volatile std::sig_atomic_t half_made;

extern "C" void remove_and_reraise(int sig) {
  if (half_made) unlink(half_made_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The ending signals are blocked and handled by remove_and_reraise until
// release_create_signals; one that is ignored stays ignored.
void catch_create_signals() {
  sigprocmask(SIG_BLOCK, &ENDING_SET, &mask_before_create);
  struct sigaction sa {};
  sa.sa_handler = remove_and_reraise;
  sa.sa_mask = ENDING_SET;
  for (std::size_t i = 0; i < ENDING; i++) {
    sigaction(ending[i], nullptr, &create_actions[i]);
    if (create_actions[i].sa_handler != SIG_IGN) sigaction(ending[i], &sa, nullptr);
  }
}

// The actions and the mask as they were; a signal that arrived while they
// were blocked then acts as it would have.
void release_create_signals() {
  for (std::size_t i = 0; i < ENDING; i++) sigaction(ending[i], &create_actions[i], nullptr);
  sigprocmask(SIG_SETMASK, &mask_before_create, nullptr);
}

}  // namespace

namespace {

// The guard of the PC files of an export: the actions the ending signals
// had before it, and whether it is set; whether port_create_pc set it for
// its one file alone.
struct sigaction pc_actions[ENDING];
bool pcs_guarded;
bool pc_own_guard;

// A signal that comes while a file is half made removes it and ends the
// program; at any other time it acts as it did before the guard.
extern "C" void remove_pc_and_reraise(int sig) {
  if (half_made) {
    unlink(half_made_path);
    signal(sig, SIG_DFL);
  } else {
    for (std::size_t i = 0; i < ENDING; i++)
      if (ending[i] == sig) sigaction(sig, &pc_actions[i], nullptr);
  }
  raise(sig);
}

// The PC file an export writes: an ending signal removes half_made_path
// while out_guarded is set, the file itself when the export made it, else
// the new file beside an existing one, named in out_name, which takes the
// name out_final once complete.
constexpr std::size_t OUT_NAME_MAX = 4200;
char out_name[OUT_NAME_MAX];
const char* out_final;
bool out_beside;
bool out_guarded;

constexpr const char BESIDE_SUFFIX[] = "~XXXXXX";

// The signals are blocked before the file is made, so that it is marked
// half made before one can act, and let through while it is written.
// name stays as it is until port_finish_pc.
void block_for_create() { sigprocmask(SIG_BLOCK, &ENDING_SET, &mask_before_create); }

void guard_written(const char* name, bool beside, const char* final_name) {
  out_beside = beside;
  out_final = final_name;
  out_guarded = true;
  half_made_path = name;
  half_made = 1;
  sigprocmask(SIG_UNBLOCK, &ENDING_SET, nullptr);
}

// A new file beside the existing regular file path, named in out_name, with
// its permission bits, in the same folder so that a rename can put it in
// place. The descriptor, or -1 when none can be made there.
int make_beside(const char* path, mode_t mode) {
  const std::size_t len = std::strlen(path);
  if (len + sizeof BESIDE_SUFFIX > OUT_NAME_MAX) return -1;
  std::memcpy(out_name, path, len);
  std::memcpy(out_name + len, BESIDE_SUFFIX, sizeof BESIDE_SUFFIX);
  block_for_create();
  const int fd = mkstemp(out_name);
  if (fd < 0) {
    sigprocmask(SIG_SETMASK, &mask_before_create, nullptr);
    return -1;
  }
  if (fchmod(fd, mode & 07777) != 0) {
    // the new file keeps the bits mkstemp gave it
  }
  guard_written(out_name, true, path);
  return fd;
}

// The guard taken off again when port_create_pc set it for its file alone.
int unguard_own(int result) {
  if (pc_own_guard) port_unguard_pcs();
  pc_own_guard = false;
  return result;
}

}  // namespace

// One that is ignored stays ignored.
void port_guard_pcs() {
  if (pcs_guarded) return;
  struct sigaction sa {};
  sa.sa_handler = remove_pc_and_reraise;
  sa.sa_mask = ENDING_SET;
  for (std::size_t i = 0; i < ENDING; i++) {
    sigaction(ending[i], nullptr, &pc_actions[i]);
    if (pc_actions[i].sa_handler != SIG_IGN) sigaction(ending[i], &sa, nullptr);
  }
  pcs_guarded = true;
}

void port_unguard_pcs() {
  if (!pcs_guarded) return;
  for (std::size_t i = 0; i < ENDING; i++) sigaction(ending[i], &pc_actions[i], nullptr);
  pcs_guarded = false;
}

// A name that is free is made exclusively, and so is known to be the
// export's own, new and empty. One that exists is opened for writing
// without being cut and compared with not_fd through the open descriptor:
// no name can change between the check and the use. A regular file (not a
// link) is then written anew beside itself and left as it is until the new
// one is complete; where no file can be made beside it, and for anything
// else, it is emptied, only a regular file having a length to cut, and
// written in place.
int port_create_pc(const char* path, bool exclusive, int not_fd, int* out) {
  *out = -1;
  out_guarded = false;
  out_beside = false;
  pc_own_guard = !pcs_guarded;
  port_guard_pcs();
  block_for_create();
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    guard_written(path, false, path);
    *out = fd;
    return PORT_DONE;
  }
  const int err = errno;
  sigprocmask(SIG_SETMASK, &mask_before_create, nullptr);
  if (err != EEXIST) return unguard_own(PORT_FAILED);
  if (exclusive) return unguard_own(PORT_EXISTS);
  fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return unguard_own(PORT_FAILED);
  struct stat st, link;
  bool usable = fstat(fd, &st) == 0 && !is_file_of(st, not_fd);
  if (usable && S_ISREG(st.st_mode) && lstat(path, &link) == 0 && S_ISREG(link.st_mode)) {
    const int beside = make_beside(path, st.st_mode);
    if (beside >= 0) {
      close(fd);
      fd = beside;
    }
  }
  if (usable && !out_beside && S_ISREG(st.st_mode)) usable = ftruncate(fd, 0) == 0;
  if (!usable) {
    close(fd);
    port_finish_pc(-1, false);
    return PORT_FAILED;
  }
  *out = fd;
  return PORT_DONE;
}

bool port_write_pc(int out, const std::uint8_t* bytes, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const ssize_t put = write(out, bytes + done, len - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The signals are blocked again before the file is closed, so that none
// removes a file that is complete.
bool port_finish_pc(int out, bool complete) {
  if (out_guarded) sigprocmask(SIG_BLOCK, &ENDING_SET, nullptr);
  bool done = out >= 0 && close(out) == 0;
  if (out_beside) {
    if (done && complete) done = std::rename(out_name, out_final) == 0;
    if (!done || !complete) unlink(out_name);
  }
  if (out_guarded) {
    half_made = 0;
    out_guarded = false;
    out_beside = false;
    sigprocmask(SIG_SETMASK, &mask_before_create, nullptr);
  }
  unguard_own(0);
  return done;
}

// Exclusive creation refuses any name that exists, and two runs at once
// cannot both make the file. The signals are held while it is created, so
// that the file is marked half made before one can act; from then until the
// write ends they are let through, even those blocked when the program
// started, and each removes the file.
int port_create_whole(const char* path, const std::uint8_t* bytes, std::size_t len) {
  catch_create_signals();
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    release_create_signals();
    return PORT_EXISTS;
  }
  half_made_path = path;
  half_made = 1;
  sigprocmask(SIG_UNBLOCK, &ENDING_SET, nullptr);
  bool written = port_write_at(fd, 0, bytes, static_cast<std::int32_t>(len));
  if (close(fd) != 0) written = false;
  sigprocmask(SIG_BLOCK, &ENDING_SET, nullptr);
  if (!written) unlink(path);
  half_made = 0;
  release_create_signals();
  return written ? PORT_DONE : PORT_FAILED;
}

// A write beyond the file-size limit then fails with EFBIG, and the change
// reports it, instead of the signal ending the program half way.
void port_init_streams() { signal(SIGXFSZ, SIG_IGN); }

bool port_input_is_terminal() { return isatty(STDIN_FILENO) != 0; }

bool port_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

long port_read_input(char* buf, std::size_t len) {
  ssize_t got;
  do {
    got = read(STDIN_FILENO, buf, len);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? 0 : static_cast<long>(got);
}

namespace {

// The terminal as it was before a key read, and in key mode, for the signal
// handlers: one that ends or stops the program puts the terminal back first,
// and SIGCONT sets key mode again when the program goes on inside a key read.
struct termios saved_tio;
struct termios key_tio;
volatile std::sig_atomic_t tio_changed;

// A signal ignored when the program started stays ignored: it is neither
// caught nor taken over (under nohup a hang-up must not end the menu).
struct sigaction key_actions[HELD];
struct sigaction old_cont;

// Puts the terminal back and lets the signal take the action it had before the
// key read. A stop returns here when the program is continued, and key mode
// is set again.
extern "C" void restore_and_reraise(int sig) {
  int saved_errno = errno;
  if (tio_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tio);
  struct sigaction ours {};
  for (std::size_t i = 0; i < HELD; i++)
    if (held[i] == sig) sigaction(sig, &key_actions[i], &ours);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);  // the signal acts here
  sigprocmask(SIG_BLOCK, &just, nullptr);
  sigaction(sig, &ours, nullptr);
  if (tio_changed) tcsetattr(STDIN_FILENO, TCSANOW, &key_tio);
  errno = saved_errno;
}

extern "C" void resume_key_mode(int) {
  int saved_errno = errno;
  if (tio_changed) tcsetattr(STDIN_FILENO, TCSANOW, &key_tio);
  errno = saved_errno;
}

void catch_key_signals() {
  struct sigaction sa {};
  sa.sa_handler = restore_and_reraise;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < HELD; i++) {
    sigaction(held[i], nullptr, &key_actions[i]);
    if (key_actions[i].sa_handler != SIG_IGN) sigaction(held[i], &sa, nullptr);
  }
  sa.sa_handler = resume_key_mode;
  sigaction(SIGCONT, &sa, &old_cont);
}

void release_key_signals() {
  for (std::size_t i = 0; i < HELD; i++) sigaction(held[i], &key_actions[i], nullptr);
  sigaction(SIGCONT, &old_cont, nullptr);
}

// Blocked signals stay pending; unblocking delivers them.
sigset_t mask_before_hold;

}  // namespace

// One byte straight from the terminal, in non-canonical mode without echo.
// The terminal is in that mode before the output is flushed, so that a key
// pressed as soon as the prompt shows is not echoed.
int port_terminal_key() {
  char c;
  if (tcgetattr(STDIN_FILENO, &saved_tio) != 0) {
    std::fflush(stdout);
    return port_read_input(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
  }
  key_tio = saved_tio;
  key_tio.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  key_tio.c_cc[VMIN] = 1;
  key_tio.c_cc[VTIME] = 0;
  catch_key_signals();
  tio_changed = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &key_tio);
  std::fflush(stdout);
  long got = port_read_input(&c, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_tio);
  tio_changed = 0;
  release_key_signals();
  return got == 1 ? static_cast<unsigned char>(c) : -1;
}

void port_hold_signals() {
  sigprocmask(SIG_BLOCK, &HELD_SET, &mask_before_hold);
}

void port_release_signals() { sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }
