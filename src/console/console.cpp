#include "console/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// The rest of the line a word was taken from, pending for the next prompt.
// Key presses never consume it, on a terminal or not.
char pending[512];
std::size_t pending_pos;
std::size_t pending_len;

// Whether standard input and standard output are a terminal: asked once each.
int stdin_tty = -1;
int stdout_tty = -1;

#ifdef _WIN32

// Only a console has a console mode: the NUL device, which _isatty also
// reports, is input like a file.
bool on_terminal() {
  DWORD mode;
  if (stdin_tty < 0) stdin_tty = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) ? 1 : 0;
  return stdin_tty == 1;
}

// Bytes of standard input; 0 at end of input.
long read_some(char* buf, std::size_t len) {
  int got = _read(0, buf, static_cast<unsigned>(len));
  return got < 0 ? 0 : got;
}

// The console gives a key at once and without echo; the console's own mode
// is not changed, so there is nothing to put back.
int terminal_key() {
  std::fflush(stdout);
  return _getch();
}

bool output_on_terminal() {
  DWORD mode;
  if (stdout_tty < 0) stdout_tty = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ? 1 : 0;
  return stdout_tty == 1;
}

// The console's control events (Ctrl-C, Ctrl-Break, closing the console) run
// this on a thread of their own. Outside a change the event takes its usual
// course at once. During a change the first event is recorded and its thread
// waits for change_ended; release() then ends the process with the result the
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

void hold() {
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

void release() {
  EnterCriticalSection(&guard);
  changing = false;
  bool end = event_held;
  LeaveCriticalSection(&guard);
  SetEvent(change_ended);
  if (end) ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void ignore_file_size_signal() {}

#else

bool on_terminal() {
  if (stdin_tty < 0) stdin_tty = isatty(STDIN_FILENO) ? 1 : 0;
  return stdin_tty == 1;
}

// read() that resumes after a signal; 0 at end of input.
long read_some(char* buf, std::size_t len) {
  ssize_t got;
  do {
    got = read(STDIN_FILENO, buf, len);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? 0 : static_cast<long>(got);
}

// The terminal as it was before a key read, and in key mode, for the signal
// handlers: one that ends or stops the program puts the terminal back first,
// and SIGCONT sets key mode again when the program goes on inside a key read.
struct termios saved_tio;
struct termios key_tio;
volatile std::sig_atomic_t tio_changed;

// The signals that end the program, and SIGTSTP, which stops it. A signal
// ignored when the program started stays ignored: it is neither caught nor
// taken over (under nohup a hang-up must not end the menu).
const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr std::size_t CAUGHT = sizeof caught / sizeof caught[0];
struct sigaction old_actions[CAUGHT];
struct sigaction old_cont;

// Puts the terminal back and lets the signal take the action it had before the
// key read. A stop returns here when the program is continued, and key mode
// is set again.
extern "C" void restore_and_reraise(int sig) {
  int saved_errno = errno;
  if (tio_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tio);
  struct sigaction ours {};
  for (std::size_t i = 0; i < CAUGHT; i++)
    if (caught[i] == sig) sigaction(sig, &old_actions[i], &ours);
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

void catch_signals() {
  struct sigaction sa {};
  sa.sa_handler = restore_and_reraise;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < CAUGHT; i++) {
    sigaction(caught[i], nullptr, &old_actions[i]);
    if (old_actions[i].sa_handler != SIG_IGN) sigaction(caught[i], &sa, nullptr);
  }
  sa.sa_handler = resume_key_mode;
  sigaction(SIGCONT, &sa, &old_cont);
}

void release_signals() {
  for (std::size_t i = 0; i < CAUGHT; i++) sigaction(caught[i], &old_actions[i], nullptr);
  sigaction(SIGCONT, &old_cont, nullptr);
}

bool output_on_terminal() {
  if (stdout_tty < 0) stdout_tty = isatty(STDOUT_FILENO) ? 1 : 0;
  return stdout_tty == 1;
}

// Blocked signals stay pending; unblocking delivers them.
sigset_t mask_before_hold;

void hold() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : caught) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &mask_before_hold);
}

void release() { sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }

// A write beyond the file-size limit then fails with EFBIG, and the change
// reports it, instead of the signal ending the program half way.
void ignore_file_size_signal() { signal(SIGXFSZ, SIG_IGN); }

// One byte straight from the terminal, in non-canonical mode without echo.
// The terminal is in that mode before the output is flushed, so that a key
// pressed as soon as the prompt shows is not echoed.
int terminal_key() {
  char c;
  if (tcgetattr(STDIN_FILENO, &saved_tio) != 0) {
    std::fflush(stdout);
    return read_some(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
  }
  key_tio = saved_tio;
  key_tio.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  key_tio.c_cc[VMIN] = 1;
  key_tio.c_cc[VTIME] = 0;
  catch_signals();
  tio_changed = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &key_tio);
  std::fflush(stdout);
  long got = read_some(&c, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_tio);
  tio_changed = 0;
  release_signals();
  return got == 1 ? static_cast<unsigned char>(c) : -1;
}

#endif

// A typed line, as a terminal delivers it at Enter. From other input it is
// read a byte at a time up to the line end, so nothing beyond it is consumed.
long read_line() {
  if (on_terminal()) return read_some(pending, sizeof pending);
  std::size_t n = 0;
  while (n < sizeof pending && read_some(pending + n, 1) == 1)
    if (pending[n++] == '\n') break;
  return static_cast<long>(n);
}

int word_byte() {
  if (pending_pos == pending_len) {
    long got = read_line();
    if (got <= 0) return -1;
    pending_pos = 0;
    pending_len = static_cast<std::size_t>(got);
  }
  return static_cast<unsigned char>(pending[pending_pos++]);
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool interrupts_on_hold;

}  // namespace

// Output is held until input is awaited (or the program ends), even on a
// terminal, so that a prompt shows only once a key can be taken without echo.
void console_init() {
  static char out_buffer[BUFSIZ];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  ignore_file_size_signal();
}

int console_key() {
  if (on_terminal()) return terminal_key();
  std::fflush(stdout);
  char c;
  return read_some(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

// Keys from anything but a terminal (a script, a pipe) are read at every
// pause, whatever the output is, so that scripted sessions stay in step.
void console_pause() {
  if (on_terminal() && !output_on_terminal()) return;
  console_key();
}

int console_word(char* word, std::size_t size) {
  std::fflush(stdout);
  int c;
  do {
    c = word_byte();
  } while (is_space(c));
  if (c < 0) return 0;
  std::size_t n = 0;
  while (c >= 0 && !is_space(c)) {
    if (n + 1 < size) word[n++] = static_cast<char>(c);
    c = word_byte();
  }
  if (c >= 0) pending_pos--;  // the white space after the word stays pending
  if (size > 0) word[n] = '\0';
  return 1;
}

void hold_interrupts() {
  if (interrupts_on_hold) return;
  hold();
  interrupts_on_hold = true;
}

void release_interrupts() {
  if (!interrupts_on_hold) return;
  interrupts_on_hold = false;
  release();
}

// Told when found, not only at the end of the run: a signal held during a
// change may end the program as soon as the output is written out.
void console_flush() {
  static bool told = false;
  if ((std::fflush(stdout) == 0 && !std::ferror(stdout)) || told) return;
  told = true;
  std::fprintf(stderr, "Can't write output! \n");
}

void console_safe_text(char* text) {
  if (!output_on_terminal()) return;
  for (char* p = text; *p != '\0'; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) *p = '?';
  }
}
