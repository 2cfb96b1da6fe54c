// The listing of the directory, with the pauses of a screenful.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "dos2/directory.h"
#include "image/image.h"
#include "transfer/transfer.h"

namespace {

constexpr int LINES_PER_PAGE = 20;

// One line of the listing. The name is printed up to a zero byte in it, as
// stored, but made safe for a terminal.
void print_entry(const dirinfo* dir) {
  char name[9] = {}, ext[4] = {};
  std::memcpy(name, dir->file_name, 8);
  std::memcpy(ext, dir->file_ext, 3);
  console_safe_text(name);
  console_safe_text(ext);
  std::printf("%2.2u %c %-8.8s %-3.3s %3.3u\n", static_cast<unsigned>(dir->dir_no), dir->status, name, ext,
              static_cast<unsigned>(dir->sec_len));
}

}  // namespace

// The image is locked for reading between the pauses, never while a key is
// awaited. Whether a pause waits at all is the console's to decide.
void printdir() {
  int lines = 0;
  dirinfo dir;
  lock_image(IMAGE_READ);
  for (int i = 0; i < DIR_ENTRIES; i++) {
    getdirinfo(&dir, i);
    if (dir.status == '*') continue;
    lines++;
    print_entry(&dir);
    if (lines % LINES_PER_PAGE == 0) {
      unlock_image();
      console_pause();
      lock_image(IMAGE_READ);
    }
  }
  readvtoc();
  unlock_image();
  std::printf("\n%u of %u sectors free\n", static_cast<unsigned>(get16(vtoc + VTOC_FREE)),
              static_cast<unsigned>(get16(vtoc + VTOC_TOTAL)));
  console_pause();
}
