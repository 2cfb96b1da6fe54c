#include <cstdio>

#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/pattern.h"
#include "dos2/sectormap.h"
#include "transfer/change.h"
#include "transfer/transfer.h"

namespace {

// The free count rises by the sectors actually walked, not by the count in the
// entry (on enhanced density each count by those of its bitmap). A damaged
// chain is freed up to the damage. A file left open for output gives back
// only what free_open_chain finds to be its own. The data sectors are left
// as they are. The entry's directory sector goes out before the VTOC (and
// the second VTOC after it): stopped between them, the disk has sectors
// marked used that no file owns, never a live file on sectors marked free.
// shown names the file in the messages, or when it is nullptr its PC name,
// formed only for a message.
int delete_entry(disk& d, int dir_no, const dir_entry& entry, const char* shown) {
  if (entry.class_letter == 'O')
    free_open_chain(d, dir_no, entry.first_sector);
  else
    free_chain(d, entry.first_sector);
  set_flag(d, dir_no, FLAG_DELETED);
  if (!write_directory_sector(d, dir_no) || !write_vtoc(d)) return image_write_error(d);
  if (!d.chain_damaged) return DELETED;
  char pc_name[PC_NAME_LEN];
  if (shown == nullptr) {
    entry_pc_name(entry, pc_name);
    shown = pc_name;
  }
  std::printf("File %s has a damaged sector chain! \n", shown);
  return DELETED_DAMAGED;
}

void say_locked(const char* shown) { std::printf("File %s is locked! \n", shown); }

// The first file from entry from on that matches pattern, found in the
// directory as it is now, named by its disk name as an export names it and
// deleted when it is a normal file or one open for output, named by its PC
// name when it is locked. Its entry, or -1 when none is left; *done tells
// whether it was deleted whole.
int delete_next(disk& d, const char* pattern, int from, bool* done) {
  dir_entry entry;
  read_directory(d);
  int dir_no = find_match(d, pattern, " LO", from, &entry);
  if (dir_no == -1) return -1;
  *done = false;
  if (entry.class_letter == 'L') {
    char shown[PC_NAME_LEN];
    entry_pc_name(entry, shown);
    say_locked(shown);
    return dir_no;
  }
  print_disk_name(entry);
  std::fputs("\n", stdout);
  read_vtoc(d);
  *done = delete_entry(d, dir_no, entry, nullptr) == DELETED;
  return dir_no;
}

}  // namespace

// The first normal file of the name, or else the first locked file or file
// open for output of it, which is deleted only when it is open.
int delete_in_change(disk& d, const char* pc_name) {
  char name[DISK_NAME_LEN];
  dir_entry entry;
  read_vtoc(d);
  atari_name(pc_name, name);
  int dir_no = find_entry(d, name, " ", &entry);
  if (dir_no == -1) dir_no = find_entry(d, name, "LO", &entry);
  if (dir_no == -1) {
    std::printf("file %s not in directory!\n", pc_name);
    return NOT_DELETED;
  }
  if (entry.class_letter == 'L') {
    say_locked(pc_name);
    return NOT_DELETED;
  }
  return delete_entry(d, dir_no, entry, pc_name);
}

int delete_file(disk& d, const char* pc_name) {
  begin_change(d);
  read_directory(d);
  int done = delete_in_change(d, pc_name);
  end_change(d);
  return done == DELETED ? 1 : 0;
}

// Each file is a change of its own, under a lock of its own: the directory
// is read afresh and searched on from the entry after the last one found, so
// that a run stopped by a failed write or a signal leaves each file deleted
// or as it was, and another run may change the disk between two of them.
int delete_matching(disk& d, const char* pattern_name) {
  char pattern[DISK_NAME_LEN];
  form_pattern(pattern_name, pattern);
  int all_done = 1;
  bool found = false;
  for (int from = 0; from < DIR_ENTRIES;) {
    bool done = false;
    begin_change(d);
    int dir_no = delete_next(d, pattern, from, &done);
    end_change(d);
    if (dir_no == -1) break;
    found = true;
    if (!done) all_done = 0;
    from = dir_no + 1;
  }
  if (found) return all_done;
  std::printf("file %s not in directory!\n", pattern_name);
  return 0;
}
