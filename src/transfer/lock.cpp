#include <cstdio>

#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/pattern.h"
#include "transfer/change.h"
#include "transfer/transfer.h"

namespace {

// The class a lock (or an unlock) acts on; an entry of the other live class
// is so already.
std::uint8_t acted_on(bool lock) { return lock ? ' ' : 'L'; }

// Entry dir_no, of the class acted on, given its new flag and its directory
// sector written. 1 when written.
int change_flag(disk& d, int dir_no, bool lock) {
  set_flag(d, dir_no, lock_flag(d, dir_no, lock));
  if (!write_directory_sector(d, dir_no)) return image_write_error(d);
  return 1;
}

// What the lock (or unlock) of a live entry does by its class: changes it,
// finds it so already, or says it is open for output, naming it as shown.
int act_on(disk& d, int dir_no, const dir_entry& entry, bool lock, const char* shown) {
  if (entry.class_letter == acted_on(lock)) return change_flag(d, dir_no, lock);
  if (entry.class_letter != 'O') return 1;
  std::printf("File %s is open for output! \n", shown);
  return 0;
}

// A name: the first entry of the class acted on; else the first of the other
// live class or open for output decides, as for a delete.
int protect_name(disk& d, const char* pc_name, bool lock) {
  char name[DISK_NAME_LEN];
  const char classes[] = {static_cast<char>(acted_on(lock)), '\0'};
  dir_entry entry;
  atari_name(pc_name, name);
  begin_change(d);
  read_directory(d);
  int dir_no = find_entry(d, name, classes, &entry);
  if (dir_no == -1) dir_no = find_entry(d, name, lock ? "LO" : " O", &entry);
  int done = 0;
  if (dir_no != -1)
    done = act_on(d, dir_no, entry, lock, pc_name);
  else
    std::printf("File %s not in Directory! \n", pc_name);
  end_change(d);
  return done;
}

// A pattern: each live entry that matches, in directory order, as a lock of
// its own name would take that entry, found afresh under a lock of its own
// and named by the PC name its disk name forms.
int protect_matches(disk& d, const char* pc_name, bool lock) {
  char pattern[DISK_NAME_LEN];
  form_pattern(pc_name, pattern);
  int all_done = 1;
  bool matched = false;
  for (int from = 0; from < DIR_ENTRIES;) {
    dir_entry entry;
    begin_change(d);
    read_directory(d);
    int dir_no = find_match(d, pattern, " LO", from, &entry);
    if (dir_no != -1) {
      char shown[PC_NAME_LEN];
      entry_pc_name(entry, shown);
      if (!act_on(d, dir_no, entry, lock, shown)) all_done = 0;
    }
    end_change(d);
    if (dir_no == -1) break;
    matched = true;
    from = dir_no + 1;
  }
  if (matched) return all_done;
  std::printf("File %s not in Directory! \n", pc_name);
  return 0;
}

int protect(disk& d, const char* pc_name, bool lock) {
  return is_pattern(pc_name) ? protect_matches(d, pc_name, lock) : protect_name(d, pc_name, lock);
}

}  // namespace

int lock_file(disk& d, const char* pc_name) { return protect(d, pc_name, true); }

int unlock_file(disk& d, const char* pc_name) { return protect(d, pc_name, false); }
