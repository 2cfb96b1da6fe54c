#include <cstdio>
#include <cstring>

#include "dos2/directory.h"
#include "dos2/names.h"
#include "transfer/change.h"
#include "transfer/transfer.h"

namespace {

// The part of a rename done with the image locked. The file is found as a
// delete finds it: the first live entry of the name, or else the first
// locked or open one, which decides the message. A name that another live
// entry bears already is refused: DOS 2 would find only the first of two.
int rename_in_change(disk& d, const char* old_pc, const char* old_name, const char* new_pc, const char* new_name) {
  dir_entry entry;
  read_directory(d);
  int dir_no = find_entry(d, old_name, " ", &entry);
  if (dir_no == -1) {
    if (find_entry(d, old_name, "LO", &entry) != -1)
      std::printf("File %s is %s! \n", old_pc, entry.class_letter == 'L' ? "locked" : "open for output");
    else
      std::printf("File %s not in Directory! \n", old_pc);
    return 0;
  }
  if (std::strcmp(old_name, new_name) == 0) return 1;
  dir_entry other;
  if (find_entry(d, new_name, " LO", &other) != -1) {
    std::printf("File %s exists! \n", new_pc);
    return 0;
  }
  set_name(d, dir_no, new_name);
  if (!write_directory_sector(d, dir_no)) return image_write_error(d);
  return 1;
}

}  // namespace

// The new name is formed and checked as an import checks it, before the
// image is looked at.
int rename_file(disk& d, const char* old_name, const char* new_name) {
  char old_disk[DISK_NAME_LEN], new_disk[DISK_NAME_LEN];
  atari_name(new_name, new_disk);
  if (bad_disk_name(new_disk)) {
    std::printf("Bad file name %s! \n", new_name);
    return 0;
  }
  atari_name(old_name, old_disk);
  begin_change(d);
  int done = rename_in_change(d, old_name, old_disk, new_name, new_disk);
  end_change(d);
  return done;
}
