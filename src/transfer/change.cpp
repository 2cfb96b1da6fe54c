#include "transfer/change.h"

#include <cstdio>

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

int image_write_error(const disk& d) {
  std::printf("Can't write image %s! \n", d.img.name);
  return 0;
}
