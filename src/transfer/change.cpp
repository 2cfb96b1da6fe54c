#include "transfer/change.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"

void begin_change(disk& d) {
  lock_image(d.img, true);
  start_writes(d.img);
  hold_interrupts();
}

// The lock goes first, so that no other run waits while the messages are
// written out; they are out before a held signal can end the program.
void end_change(disk& d) {
  unlock_image(d.img);
  console_flush();
  release_interrupts();
}

shown_fields shown_stored(const std::uint8_t* stored) {
  shown_fields shown = {};
  std::memcpy(shown.name, stored, 8);
  std::memcpy(shown.ext, stored + 8, 3);
  console_safe_text(shown.name);
  console_safe_text(shown.ext);
  return shown;
}

shown_fields shown_name(const dir_entry& entry) {
  std::uint8_t stored[NAME_LEN];
  std::memcpy(stored, entry.name, 8);
  std::memcpy(stored + 8, entry.ext, 3);
  return shown_stored(stored);
}

namespace {

// The field's characters up to its zero, padded with spaces to width.
char* put_field(char* out, const char* field, int width) {
  int n = 0;
  for (; n < width && field[n] != '\0'; n++) out[n] = field[n];
  for (; n < width; n++) out[n] = ' ';
  return out + width;
}

}  // namespace

char* put_shown(const shown_fields& shown, char* out) {
  char* end = put_field(put_field(out, shown.name, 8), shown.ext, 3);
  *end = ' ';
  return end + 1;
}

void print_shown(const shown_fields& shown) {
  char line[SHOWN_LEN + 1];
  *put_shown(shown, line) = '\0';
  std::fputs(line, stdout);
}

void print_disk_name(const dir_entry& entry) { print_shown(shown_name(entry)); }

int image_write_error(const disk& d) {
  std::printf("Can't write image %s! \n", d.img.name);
  return 0;
}
