// The listing of the directory, with the pauses of a screenful.
#include <cstdio>

#include "console/console.h"
#include "dos2/directory.h"
#include "dos2/sectormap.h"
#include "transfer/change.h"
#include "transfer/transfer.h"

namespace {

constexpr int LINES_PER_PAGE = 20;

// One line of the listing. The name is printed up to a zero byte in it, as
// stored, but made safe for a terminal. A count of 1,000 sectors or more, on
// enhanced density, takes a fourth digit and widens its line by one.
void print_entry(const dir_entry& entry) {
  const shown_fields shown = shown_name(entry);
  std::printf("%2.2u %c %-8.8s %-3.3s %3.3u\n", static_cast<unsigned>(entry.number), entry.class_letter, shown.name,
              shown.ext, static_cast<unsigned>(entry.sectors));
}

}  // namespace

// The image is locked for reading between the pauses, never while a key is
// awaited, and the directory read afresh each time the lock is taken. Whether
// a pause waits at all is the console's to decide.
void list_directory(disk& d, bool person_only) {
  int lines = 0;
  lock_image(d.img, false);
  read_directory(d);
  for (int i = 0; i < directory_end(d); i++) {
    dir_entry entry = read_entry(d, i);
    if (entry.class_letter == '*') continue;
    lines++;
    print_entry(entry);
    if (lines % LINES_PER_PAGE == 0) {
      unlock_image(d.img);
      console_pause(person_only);
      lock_image(d.img, false);
      read_directory(d);
    }
  }
  read_vtoc(d);
  unlock_image(d.img);
  std::printf("\n%u of %u sectors free\n", free_count(d), static_cast<unsigned>(get16(d.vtoc + VTOC_TOTAL)));
  console_pause(person_only);
}
