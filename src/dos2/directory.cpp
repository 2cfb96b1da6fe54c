#include "dos2/directory.h"

#include <cstring>

#include "dos2/pattern.h"

namespace {

// On enhanced density, a file above 719 (0x03, locked 0x23).
bool high_file(std::uint8_t flag, int density) {
  return density == DENSITY_ENHANCED && (flag & FLAG_HIGH_MASK) == FLAG_HIGH_FILE;
}

// Whether the entry's 11 name characters equal name exactly.
bool named(const disk& d, int dir_no, const char* name) {
  return std::memcmp(entry_bytes(d, dir_no) + ENTRY_NAME, name, NAME_LEN) == 0;
}

// The classes of a lookup as a set, for a test of each entry without a
// search of the string.
struct class_set {
  bool has[256];
  explicit class_set(const char* classes) : has() {
    for (const char* c = classes; *c != '\0'; c++) has[static_cast<unsigned char>(*c)] = true;
  }
};

}  // namespace

const std::uint8_t* entry_bytes(const disk& d, int dir_no) { return d.directory + dir_no * ENTRY_LEN; }

std::uint8_t class_of(const disk& d, int dir_no) {
  return flag_class(entry_bytes(d, dir_no)[ENTRY_FLAG], d.img.layout.density);
}

int directory_end(const disk& d) {
  int end = 0;
  while (end < DIR_ENTRIES && entry_bytes(d, end)[ENTRY_FLAG] != 0) end++;
  return end;
}

bool live_class(std::uint8_t class_letter) {
  return class_letter == ' ' || class_letter == 'L' || class_letter == 'O';
}

// A flag that combines the in-use bit with the locked or open bit (a locked
// file is 0x62, one open for output 0x43) still holds a file and takes the
// class of the extra bit. On enhanced density a file above 719 is a live
// file, locked or not; elsewhere 0x03 is open for output and 0x23 not
// recognised.
std::uint8_t flag_class(std::uint8_t flag, int density) {
  switch (flag & ~FLAG_DOS2) {
    case FLAG_OPEN: return high_file(flag, density) ? ' ' : 'O';
    case FLAG_LOCKED: return 'L';
    case FLAG_IN_USE: return ' ';
    case FLAG_DELETED: return 'D';
  }
  if (high_file(flag, density)) return (flag & FLAG_LOCKED) ? 'L' : ' ';
  if (flag & FLAG_IN_USE) {
    if (flag & FLAG_LOCKED) return 'L';
    if (flag & FLAG_OPEN) return 'O';
  }
  return '*';
}

dir_entry read_entry(const disk& d, int dir_no) {
  const std::uint8_t* entry = entry_bytes(d, dir_no);
  dir_entry e;
  e.class_letter = flag_class(entry[ENTRY_FLAG], d.img.layout.density);
  e.sectors = get16(entry + ENTRY_COUNT);
  e.first_sector = get16(entry + ENTRY_START);
  std::memcpy(e.name, entry + ENTRY_NAME, 8);
  std::memcpy(e.ext, entry + ENTRY_EXT, 3);
  e.ext[3] = '\0';
  e.number = static_cast<std::uint16_t>(dir_no);
  return e;
}


void entry_pc_name(const dir_entry& entry, char pc_name[PC_NAME_LEN]) {
  std::uint8_t stored[NAME_LEN];
  std::memcpy(stored, entry.name, 8);
  std::memcpy(stored + 8, entry.ext, 3);
  pc_name_of(stored, pc_name);
}

int find_entry(const disk& d, const char* name, const char* classes, dir_entry* found) {
  const int end = directory_end(d);
  const class_set wanted(classes);
  for (int i = 0; i < end; i++) {
    if (!wanted.has[class_of(d, i)] || !named(d, i, name)) continue;
    *found = read_entry(d, i);
    return i;
  }
  return -1;
}

// The directory's end is found on the way: the entries before from are
// only looked at for it.
int find_match(const disk& d, const char* pattern, const char* classes, int from, dir_entry* found) {
  const class_set wanted(classes);
  for (int i = 0; i < DIR_ENTRIES && entry_bytes(d, i)[ENTRY_FLAG] != 0; i++) {
    if (i < from || !wanted.has[class_of(d, i)]) continue;
    if (!pattern_matches(pattern, entry_bytes(d, i) + ENTRY_NAME)) continue;
    *found = read_entry(d, i);
    return i;
  }
  return -1;
}

int find_replaced(const disk& d, const char* name, std::uint8_t* guard, dir_entry* found) {
  int live = -1;
  *guard = 0;
  const int end = directory_end(d);
  for (int i = 0; i < end; i++) {
    if (!named(d, i, name)) continue;
    std::uint8_t c = class_of(d, i);
    if (!live_class(c)) continue;
    if (c != ' ' && *guard == 0) *guard = c;
    if (c == ' ' && live == -1) live = i;
  }
  if (live != -1) *found = read_entry(d, live);
  return live;
}

// An entry with any other flag is left alone, understood or not: a MyDOS
// subdirectory (0x10) or an entry of a DOS that is not DOS 2 holds what a new
// file must not overwrite.
int find_free_entry(const disk& d) {
  for (int i = 0; i < DIR_ENTRIES; i++)
    if (entry_bytes(d, i)[ENTRY_FLAG] == 0 || class_of(d, i) == 'D') return i;
  return -1;
}

void record_entry(disk& d, int dir_no, std::uint8_t flag, std::uint16_t count, std::uint16_t first,
                  const char* name) {
  std::uint8_t* entry = d.directory + dir_no * ENTRY_LEN;
  entry[ENTRY_FLAG] = flag;
  put16(entry + ENTRY_COUNT, count);
  put16(entry + ENTRY_START, first);
  std::memcpy(entry + ENTRY_NAME, name, NAME_LEN);
}

void set_flag(disk& d, int dir_no, std::uint8_t flag) { d.directory[dir_no * ENTRY_LEN + ENTRY_FLAG] = flag; }

// Locking sets bit 0x20 alone, and unlocking clears it alone, on every
// flag: 0x42 and 0x62, 0x03 and 0x23 of a file above 719 of enhanced
// density. 0x20 and 0x22 lack the in-use bit, and 0x00 would read as an
// entry never used, which ends the directory: they become 0x40 with their
// 0x02 bit, so that the file stays listed and no import takes its entry.
std::uint8_t lock_flag(const disk& d, int dir_no, bool lock) {
  const std::uint8_t flag = entry_bytes(d, dir_no)[ENTRY_FLAG];
  if (lock) return static_cast<std::uint8_t>(flag | FLAG_LOCKED);
  if ((flag & ~FLAG_DOS2) == FLAG_LOCKED) return static_cast<std::uint8_t>(FLAG_IN_USE | (flag & FLAG_DOS2));
  return static_cast<std::uint8_t>(flag & ~FLAG_LOCKED);
}

void set_name(disk& d, int dir_no, const char* name) {
  std::memcpy(d.directory + dir_no * ENTRY_LEN + ENTRY_NAME, name, NAME_LEN);
}
