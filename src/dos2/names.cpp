#include "dos2/names.h"

#include <cstring>

#include "image/image.h"

namespace {

// Fills the width positions of field from p, upper-cased, up to the end of
// pc_name or, for the name field (to_dot), up to its first dot; characters
// beyond the field are dropped. With stars, a '*' fills what is left of the
// field with '?', so that what follows it in the field is dropped in turn.
// Returns where the field's characters end.
const char* fill_field(const char* p, bool to_dot, bool stars, char* field, int width) {
  int n = 0;
  for (; *p != '\0' && !(to_dot && *p == '.'); p++) {
    if (n == width) continue;
    if (stars && *p == '*') {
      while (n < width) field[n++] = '?';
    } else {
      field[n++] = static_cast<char>(upcase(*p));
    }
  }
  return p;
}

// The bytes a PC name may hold on every system: 0x21-0x7E, but for the
// separators, the characters Windows refuses and the dot.
struct safe_table {
  bool of[256];
  constexpr safe_table() : of() {
    for (unsigned c = 0x21; c <= 0x7E; c++) of[c] = true;
    for (const char* p = "/\\:*?\"<>|."; *p != '\0'; p++) of[static_cast<unsigned char>(*p)] = false;
  }
};
constexpr safe_table SAFE;

// Copies the bytes of a stored field up to its last one that is not a padding
// space into out, each byte a PC name cannot hold on some system as '_': the
// bytes outside 0x21-0x7E, the separators and the characters Windows refuses,
// and the dot, so that no field can form "." or ".." or a second extension.
// Returns how many were copied.
int copy_field(const std::uint8_t* field, int width, char* out) {
  int len = width;
  while (len > 0 && field[len - 1] == ' ') len--;
  for (int i = 0; i < len; i++) {
    std::uint8_t c = field[i];
    out[i] = SAFE.of[c] ? static_cast<char>(c) : '_';
  }
  return len;
}

// Whether the len characters of name are a name that Windows takes for a
// device in every folder, whatever its extension: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0-COM9 and LPT0-LPT9, in any case.
bool is_device(const char* name, int len) {
  static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  char up[8] = {};
  if (len < 3 || len > 7) return false;
  for (int i = 0; i < len; i++) up[i] = static_cast<char>(upcase(name[i]));
  for (const char* device : devices)
    if (std::strlen(device) == static_cast<std::size_t>(len) &&
        std::memcmp(up, device, static_cast<std::size_t>(len)) == 0)
      return true;
  return len == 4 && (std::strncmp(up, "COM", 3) == 0 || std::strncmp(up, "LPT", 3) == 0) && up[3] >= '0' &&
         up[3] <= '9';
}

}  // namespace

int upcase(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// 1. The name proper is taken (name_proper).
// 2. All 12 bytes become spaces.
// 3. Up to the first dot, the characters fill positions 0-7, upper-cased.
// 4. After that dot, the rest fills positions 8-10, upper-cased; a later dot is
//    an ordinary extension character.
// 5. Characters beyond a field are dropped; position 11 is the terminating zero.
// 6. In a pattern, a '*' that step 5 keeps fills the rest of its field with
//    '?', and the characters after it in that field are dropped, as DOS 2
//    drops them.
void form_disk_name(const char* pc_name, bool stars, char disk_name[DISK_NAME_LEN]) {
  std::memset(disk_name, ' ', DISK_NAME_LEN);
  const char* p = fill_field(name_proper(pc_name), true, stars, disk_name, 8);
  if (*p == '.') fill_field(p + 1, false, stars, disk_name + 8, 3);
  disk_name[DISK_NAME_LEN - 1] = '\0';
}

int atari_name(const char* pc_name, char* atari_name) {
  form_disk_name(pc_name, false, atari_name);
  return 1;
}

namespace {

// Whether the width bytes of a formed field, its trailing padding left out,
// hold a byte no DOS command can name a file by: a space, a byte outside
// 0x21-0x7E, or one of . * ? > : , (the dot and the separators of a DOS
// command line, the wildcards, and the folder separator of later DOS).
bool bad_field(const char* field, int width) {
  int len = width;
  while (len > 0 && field[len - 1] == ' ') len--;
  for (int i = 0; i < len; i++) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c < 0x21 || c > 0x7E || std::strchr(".*?>:,", c) != nullptr) return true;
  }
  return false;
}

}  // namespace

// A name field left empty (as ".profile" leaves it) cannot be typed to DOS.
bool bad_disk_name(const char* disk_name) {
  return disk_name[0] == ' ' || bad_field(disk_name, 8) || bad_field(disk_name + 8, 3);
}

// 1. Each field, the name (bytes 0-7) and the extension (8-10), loses its
//    trailing padding spaces.
// 2. Every byte outside 0x21-0x7E, and each of / \ : * ? " < > | and the dot,
//    becomes '_'.
// 3. An empty name field becomes "_".
// 4. A name field that is a Windows device name gets '_' appended, on every
//    system, so that an export gives the same names everywhere.
// 5. The name and the extension are joined by a dot; no dot when the
//    extension is empty. Case stays as stored.
void pc_name_of(const std::uint8_t* stored, char pc_name[PC_NAME_LEN]) {
  int n = copy_field(stored, 8, pc_name);
  if (n == 0 || is_device(pc_name, n)) pc_name[n++] = '_';
  int ext = copy_field(stored + 8, 3, pc_name + n + 1);
  if (ext > 0) {
    pc_name[n] = '.';
    n += 1 + ext;
  }
  pc_name[n] = '\0';
}
