// Directory entries and lookup by name.
#pragma once

#include <cstdint>

// Bits of an entry's flag byte.
constexpr std::uint8_t FLAG_OPEN = 0x01;  // open for output
constexpr std::uint8_t FLAG_DOS2 = 0x02;  // made by DOS 2; ignored for the class
constexpr std::uint8_t FLAG_LOCKED = 0x20;
constexpr std::uint8_t FLAG_IN_USE = 0x40;
constexpr std::uint8_t FLAG_DELETED = 0x80;
constexpr std::uint8_t FLAG_NEW_FILE = FLAG_IN_USE | FLAG_DOS2;  // 0x42, a file written by DOS 2

// On enhanced density, a file with a sector above 719 carries 0x03 (0x23 when
// locked) in place of 0x42: DOS 2.5 takes an entry whose flag AND 0x43 is
// 0x03 for such a file, which DOS 2.0 does not see.
constexpr std::uint8_t FLAG_HIGH_MASK = FLAG_IN_USE | FLAG_DOS2 | FLAG_OPEN;  // 0x43
constexpr std::uint8_t FLAG_HIGH_FILE = FLAG_DOS2 | FLAG_OPEN;                // 0x03

// One directory entry, decoded. file_name and file_ext read together as one
// 11-character string.
struct dirinfo {
  std::uint8_t status;  // class: 'O' open, 'L' locked, ' ' in use, 'D' deleted, '*' never used or not recognised
  std::uint16_t sec_len;
  std::uint16_t start_sec;
  char file_name[8];
  char file_ext[4];
  std::uint16_t dir_no;
};

// Reads the directory afresh from the image and decodes entry dir_no into dir.
// Returns 0 without reading when dir_no is outside 0-63, else 1.
int getdirinfo(dirinfo* dir, int dir_no);

// First entry of class ' ' whose 11 name characters equal name exactly; -1 if
// none. dir holds the last entry examined.
int getexistdir(dirinfo* dir, const char* name);

// The same for the first entry whose class is any of the characters of
// classes: " L" finds a file that may be read, "LO" one that may not be
// replaced.
int getnameddir(dirinfo* dir, const char* name, const char* classes);

// What an import of name finds, in one pass: the first entry of class ' '
// with that name, or -1 (dir holds it, else the last entry examined); *guard
// is the class of the first of class 'L' or 'O' with that name, else 0.
int getreplacedir(dirinfo* dir, const char* name, std::uint8_t* guard);

// First entry that may be reused: one never used (flag 0x00) or one deleted
// (class 'D'); -1 if none. dir holds the last entry examined.
int getfreedir(dirinfo* dir);
