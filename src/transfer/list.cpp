// The listing of a folder, with the pauses of a screenful.
#include <cstdio>

#include "console/console.h"
#include "transfer/change.h"
#include "transfer/transfer.h"
#include "transfer/walk.h"

namespace {

constexpr int LINES_PER_PAGE = 20;

// One line of the listing, in the file system's form. The name is printed up
// to a zero byte in it, as stored, but made safe for a terminal.
void print_entry(disk& d, const fs_entry& entry) {
  const shown_fields shown = shown_stored(entry.name);
  d.fs->print_entry(entry, shown.name, shown.ext);
}

}  // namespace

// The image is locked for reading between the pauses, never while a key is
// awaited, and the folder read afresh each time the lock is taken again.
// Whether a pause waits at all is the console's to decide; a listing whose
// pauses do not wait keeps its lock and its copy of the folder throughout.
int list_directory(disk& d, bool person_only, const char* folder_name) {
  int lines = 0;
  fs_folder folder;
  fs_entry entry;
  lock_image(d.img, false);
  if (folder_name == nullptr || !d.fs->folders) {
    d.fs->open_root(d, &folder);
  } else {
    const char* last;
    char shown[SHOWN_PATH_MAX];
    const int found = open_path(d, folder_name, true, &folder, &last, shown);
    if (found != PATH_FOUND) {
      unlock_image(d.img);
      if (found == PATH_DAMAGED)
        std::printf("File %s has a damaged sector chain! \n", shown);
      else
        std::printf("File %s not in Directory! \n", folder_name);
      return 0;
    }
  }
  while (d.fs->next_entry(d, &folder, &entry)) {
    if (entry.class_letter == '*') continue;
    lines++;
    print_entry(d, entry);
    if (lines % LINES_PER_PAGE == 0 && console_pause_waits(person_only)) {
      unlock_image(d.img);
      console_pause(person_only);
      lock_image(d.img, false);
      d.fs->refresh(d, &folder);
    }
  }
  unsigned free, total;
  d.fs->counts(d, &free, &total);
  unlock_image(d.img);
  std::printf("\n%u of %u sectors free\n", free, total);
  console_pause(person_only);
  return 1;
}
