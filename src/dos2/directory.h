// Directory entries: their class, decoding and encoding, and lookup by name,
// all on the copy of the directory the disk holds (read_directory).
#pragma once

#include <cstdint>

#include "dos2/disk.h"
#include "dos2/names.h"

// One directory entry, decoded. name and ext read together as one
// 11-character string.
struct dir_entry {
  std::uint8_t class_letter;  // 'O' open, 'L' locked, ' ' in use, 'D' deleted, '*' never used or not recognised
  std::uint16_t sectors;      // the count the entry gives
  std::uint16_t first_sector;
  char name[8];
  char ext[4];
  std::uint16_t number;
};

// The class of a flag byte on a disk of density.
std::uint8_t flag_class(std::uint8_t flag, int density);

// The 16 bytes of entry dir_no (0-63) in the directory copy as stored, and
// the class of its flag.
const std::uint8_t* entry_bytes(const disk& d, int dir_no);
std::uint8_t class_of(const disk& d, int dir_no);

// The end of the directory as DOS 2 reads it: the first never-used entry
// (flag 0x00), or 64. Every listing and lookup stops there; what lies after
// it is seen only by the check and the free-entry search.
int directory_end(const disk& d);

// Whether a class holds a file: ' ', 'L' or 'O'.
bool live_class(std::uint8_t class_letter);

// Entry dir_no (0-63) of the directory copy, decoded.
dir_entry read_entry(const disk& d, int dir_no);

// The PC name of the entry's 11 stored name characters (pc_name_of).
void entry_pc_name(const dir_entry& entry, char pc_name[PC_NAME_LEN]);

// The first entry whose class is any of the characters of classes and whose
// 11 name characters equal name exactly, into *found; -1 if none. " " finds
// a file that may be changed, " L" one that may be read.
int find_entry(const disk& d, const char* name, const char* classes, dir_entry* found);

// The first entry from entry from on whose class is any of the characters of
// classes and whose 11 name characters match pattern (form_pattern's, or a
// plain disk name), into *found; -1 if none. Start at 0, then go on from the
// entry after the one found.
int find_match(const disk& d, const char* pattern, const char* classes, int from, dir_entry* found);

// What an import of name finds, in one pass: the first entry of class ' '
// with that name, or -1 (*found holds it); *guard is the class of the first
// of class 'L' or 'O' with that name, else 0.
int find_replaced(const disk& d, const char* name, std::uint8_t* guard, dir_entry* found);

// First entry that may be reused: one never used (flag 0x00) or one deleted
// (class 'D'); -1 if none.
int find_free_entry(const disk& d);

// Entry dir_no written with flag, count, first sector and the 11 characters
// of name; or only its flag changed.
void record_entry(disk& d, int dir_no, std::uint8_t flag, std::uint16_t count, std::uint16_t first,
                  const char* name);
void set_flag(disk& d, int dir_no, std::uint8_t flag);

// The flag entry dir_no of the copy takes when it is locked (lock) or
// unlocked: with bit 0x20 set, or cleared; 0x20 and 0x22 unlock to 0x40
// with their 0x02 bit.
std::uint8_t lock_flag(const disk& d, int dir_no, bool lock);

// Entry dir_no's 11 name characters (bytes 5-15) become those of name; the
// rest of the entry stays.
void set_name(disk& d, int dir_no, const char* name);
