#include <cstdio>

#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/sectormap.h"
#include "transfer/change.h"
#include "transfer/transfer.h"

// The free count rises by the sectors actually walked, not by the count in the
// entry (on enhanced density each count by those of its bitmap). A damaged
// chain is freed up to the damage. The data sectors are left as they are. The
// directory goes out before the VTOC (and the second VTOC after it): stopped
// between them, the disk has sectors marked used that no file owns, never a
// live file on sectors marked free.
int delete_in_change(disk& d, const char* pc_name) {
  char name[DISK_NAME_LEN];
  dir_entry entry;
  read_vtoc(d);
  atari_name(pc_name, name);
  int dir_no = find_entry(d, name, " ", &entry);
  if (dir_no == -1) {
    dir_entry guarded;
    if (find_entry(d, name, "LO", &guarded) != -1)
      std::printf("File %s is %s! \n", pc_name, guarded.class_letter == 'L' ? "locked" : "open for output");
    else
      std::printf("file %s not in directory!\n", pc_name);
    return NOT_DELETED;
  }
  set_flag(d, dir_no, FLAG_DELETED);

  free_chain(d, entry.first_sector);
  if (!write_directory(d) || !write_vtoc(d)) return image_write_error(d);
  if (!d.chain_damaged) return DELETED;
  std::printf("File %s has a damaged sector chain! \n", pc_name);
  return DELETED_DAMAGED;
}

int delete_file(disk& d, const char* pc_name) {
  begin_change(d);
  read_directory(d);
  int done = delete_in_change(d, pc_name);
  end_change(d);
  return done == DELETED ? 1 : 0;
}
