#include "console/console.h"

#include <cstdio>

#include "port/port.h"

namespace {

// The rest of the line a word was taken from, pending for the next prompt.
// Key presses never consume it, on a terminal or not.
char pending[512];
std::size_t pending_pos;
std::size_t pending_len;

// Whether standard input and standard output are a terminal: asked once each.
int stdin_tty = -1;
int stdout_tty = -1;

bool on_terminal() {
  if (stdin_tty < 0) stdin_tty = port_input_is_terminal() ? 1 : 0;
  return stdin_tty == 1;
}

bool output_on_terminal() {
  if (stdout_tty < 0) stdout_tty = port_output_is_terminal() ? 1 : 0;
  return stdout_tty == 1;
}

long read_some(char* buf, std::size_t len) { return port_read_input(buf, len); }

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
  port_init_streams();
}

int console_key() {
  if (on_terminal()) return port_terminal_key();
  std::fflush(stdout);
  char c;
  return read_some(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

// For the menu, keys from anything but a terminal (a script, a pipe) are
// read at every pause, whatever the output is, so that scripted sessions
// stay in step. In option mode nobody answers a pause but a person at a
// terminal that shows the listing.
bool console_pause_waits(bool person_only) {
  return person_only ? on_terminal() && output_on_terminal() : !on_terminal() || output_on_terminal();
}

void console_pause(bool person_only) {
  if (console_pause_waits(person_only)) console_key();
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
  port_hold_signals();
  interrupts_on_hold = true;
}

void release_interrupts() {
  if (!interrupts_on_hold) return;
  interrupts_on_hold = false;
  port_release_signals();
}

// Told when found, not only at the end of the run: a signal held during a
// change may end the program as soon as the output is written out.
namespace {

bool output_failed;

}  // namespace

void console_flush() {
  if ((std::fflush(stdout) == 0 && !std::ferror(stdout)) || output_failed) return;
  output_failed = true;
  std::fprintf(stderr, "Can't write output! \n");
}

bool console_output_failed() { return output_failed; }

namespace {

bool control_byte(unsigned char c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

}  // namespace

void console_safe_text(char* text) {
  if (!output_on_terminal()) return;
  for (char* p = text; *p != '\0'; p++)
    if (control_byte(static_cast<unsigned char>(*p))) *p = '?';
}

void console_safe_lines(std::uint8_t* text, std::size_t len) {
  if (!output_on_terminal()) return;
  for (std::size_t i = 0; i < len; i++)
    if (control_byte(text[i]) && text[i] != '\t' && text[i] != '\n') text[i] = '?';
}
