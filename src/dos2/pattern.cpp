#include "dos2/pattern.h"

#include <cstring>

#include "image/image.h"

bool is_pattern(const char* pc_name) { return std::strpbrk(name_proper(pc_name), "*?") != nullptr; }

void form_pattern(const char* pc_name, char pattern[DISK_NAME_LEN]) { form_disk_name(pc_name, true, pattern); }

// Each of the 11 positions is compared on its own: the fields are fixed and
// space padded on the disk, so a '?' on a padding position is what lets
// "GAM?" match the three-letter name GAM.
bool pattern_matches(const char* pattern, const std::uint8_t* stored) {
  for (int i = 0; i < DISK_NAME_LEN - 1; i++)
    if (pattern[i] != '?' && static_cast<std::uint8_t>(pattern[i]) != stored[i]) return false;
  return true;
}
