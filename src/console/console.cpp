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

int stdin_tty = -1;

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
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// The console's control events run this on a thread of their own: while a
// change is held it waits for the change to end, then lets the event take its
// usual course.
volatile LONG interrupts_held;

BOOL WINAPI wait_for_change(DWORD) {
  while (interrupts_held) Sleep(1);
  return FALSE;
}

void hold() {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(wait_for_change, TRUE) != 0;
  interrupts_held = 1;
}

void release() { interrupts_held = 0; }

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

// The terminal as it was before a key read, put back by the signal handler if
// the program is stopped while the terminal is in key mode.
struct termios saved_tio;
volatile std::sig_atomic_t tio_changed;
const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction old_actions[sizeof caught / sizeof caught[0]];

extern "C" void restore_and_reraise(int sig) {
  if (tio_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tio);
  signal(sig, SIG_DFL);
  raise(sig);
}

void catch_signals() {
  struct sigaction sa {};
  sa.sa_handler = restore_and_reraise;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < sizeof caught / sizeof caught[0]; i++) sigaction(caught[i], &sa, &old_actions[i]);
}

void release_signals() {
  for (std::size_t i = 0; i < sizeof caught / sizeof caught[0]; i++) sigaction(caught[i], &old_actions[i], nullptr);
}

bool output_on_terminal() { return isatty(STDOUT_FILENO) != 0; }

// Blocked signals stay pending; unblocking delivers them.
sigset_t mask_before_hold;

void hold() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : caught) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &mask_before_hold);
}

void release() { sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }

// One byte straight from the terminal, in non-canonical mode without echo.
// The terminal is in that mode before the output is flushed, so that a key
// pressed as soon as the prompt shows is not echoed.
int terminal_key() {
  char c;
  if (tcgetattr(STDIN_FILENO, &saved_tio) != 0) {
    std::fflush(stdout);
    return read_some(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
  }
  struct termios raw = saved_tio;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  catch_signals();
  tio_changed = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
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

void console_safe_text(char* text) {
  static int terminal = -1;
  if (terminal < 0) terminal = output_on_terminal() ? 1 : 0;
  if (!terminal) return;
  for (char* p = text; *p != '\0'; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) *p = '?';
  }
}
