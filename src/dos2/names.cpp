#include "dos2/names.h"

#include <cstring>

int upcase(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// 1. The name proper begins after the last slash or backslash, whichever comes
//    later, on every system: a PC name may carry a path of either kind, and no
//    DOS 2 name can hold a separator. A drive colon is part of the name proper.
// 2. All 12 bytes become spaces.
// 3. Up to the first dot, the characters fill positions 0-7, upper-cased.
// 4. After that dot, the rest fills positions 8-10, upper-cased; a later dot is
//    an ordinary extension character.
// 5. Characters beyond a field are dropped; position 11 is the terminating zero.
int atari_name(const char* pc_name, char* atari_name) {
  const char* proper = pc_name;
  for (const char* p = pc_name; *p != '\0'; p++)
    if (*p == '/' || *p == '\\') proper = p + 1;

  std::memset(atari_name, ' ', DISK_NAME_LEN);
  const char* p = proper;
  for (int n = 0; *p != '\0' && *p != '.'; p++)
    if (n < 8) atari_name[n++] = static_cast<char>(upcase(*p));
  if (*p == '.') {
    p++;
    for (int n = 0; *p != '\0' && n < 3; p++) atari_name[8 + n++] = static_cast<char>(upcase(*p));
  }
  atari_name[DISK_NAME_LEN - 1] = '\0';
  return 1;
}
