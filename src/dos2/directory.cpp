#include "dos2/directory.h"

#include <cstring>

#include "image/image.h"

namespace {

// On enhanced density, a file above 719 (0x03, locked 0x23).
bool high_file(std::uint8_t flag) {
  return layout.density == DENSITY_ENHANCED && (flag & FLAG_HIGH_MASK) == FLAG_HIGH_FILE;
}

// The class of a flag byte. A flag that combines the in-use bit with the
// locked or open bit (a locked file is 0x62, one open for output 0x43) still
// holds a file and takes the class of the extra bit. On enhanced density a
// file above 719 is a live file, locked or not; elsewhere 0x03 is open for
// output and 0x23 not recognised.
std::uint8_t flag_class(std::uint8_t flag) {
  switch (flag & ~FLAG_DOS2) {
    case FLAG_OPEN: return high_file(flag) ? ' ' : 'O';
    case FLAG_LOCKED: return 'L';
    case FLAG_IN_USE: return ' ';
    case FLAG_DELETED: return 'D';
  }
  if (high_file(flag)) return (flag & FLAG_LOCKED) ? 'L' : ' ';
  if (flag & FLAG_IN_USE) {
    if (flag & FLAG_LOCKED) return 'L';
    if (flag & FLAG_OPEN) return 'O';
  }
  return '*';
}

}  // namespace

int getdirinfo(dirinfo* dir, int dir_no) {
  if (dir_no < 0 || dir_no >= DIR_ENTRIES) return 0;
  readdirtable();
  const std::uint8_t* entry = dirtable + dir_no * ENTRY_LEN;
  dir->status = flag_class(entry[ENTRY_FLAG]);
  dir->sec_len = get16(entry + ENTRY_COUNT);
  dir->start_sec = get16(entry + ENTRY_START);
  std::memcpy(dir->file_name, entry + ENTRY_NAME, 8);
  std::memcpy(dir->file_ext, entry + ENTRY_EXT, 3);
  dir->file_ext[3] = '\0';
  dir->dir_no = static_cast<std::uint16_t>(dir_no);
  return 1;
}

int getexistdir(dirinfo* dir, const char* name) { return getnameddir(dir, name, " "); }

namespace {

// Whether the entry's 11 name characters equal name exactly.
bool named(const dirinfo* dir, const char* name) {
  char stored[12];
  std::memcpy(stored, dir->file_name, 8);
  std::memcpy(stored + 8, dir->file_ext, 4);
  return std::strcmp(stored, name) == 0;
}

}  // namespace

int getnameddir(dirinfo* dir, const char* name, const char* classes) {
  for (int i = 0; i < DIR_ENTRIES; i++) {
    getdirinfo(dir, i);
    if (std::strchr(classes, dir->status) != nullptr && named(dir, name)) return i;
  }
  return -1;
}

int getreplacedir(dirinfo* dir, const char* name, std::uint8_t* guard) {
  dirinfo seen;
  int live = -1;
  *guard = 0;
  for (int i = 0; i < DIR_ENTRIES; i++) {
    getdirinfo(&seen, i);
    if (seen.status != ' ' && seen.status != 'L' && seen.status != 'O') continue;
    if (!named(&seen, name)) continue;
    if (seen.status != ' ' && *guard == 0) *guard = seen.status;
    if (seen.status == ' ' && live == -1) {
      live = i;
      *dir = seen;
    }
  }
  if (live == -1) *dir = seen;
  return live;
}

// An entry with any other flag is left alone, understood or not: a MyDOS
// subdirectory (0x10) or an entry of a DOS that is not DOS 2 holds what a new
// file must not overwrite.
int getfreedir(dirinfo* dir) {
  for (int i = 0; i < DIR_ENTRIES; i++) {
    getdirinfo(dir, i);
    if (dirtable[i * ENTRY_LEN + ENTRY_FLAG] == 0 || dir->status == 'D') return i;
  }
  return -1;
}
