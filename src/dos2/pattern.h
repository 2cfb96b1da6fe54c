// DOS patterns: disk names whose fields hold '?' and '*'.
#pragma once

#include <cstdint>

#include "dos2/names.h"

// Whether the name proper of pc_name (after its last slash or backslash)
// holds '*' or '?'.
bool is_pattern(const char* pc_name);

// Forms in pattern the 11-character pattern of pc_name, zero terminated, as
// atari_name forms a disk name, except that a '*' within a field fills the
// rest of that field with '?'. The pattern holds no '*'.
void form_pattern(const char* pc_name, char pattern[DISK_NAME_LEN]);

// Whether the 11 name bytes stored in an entry match pattern: '?' matches any
// one byte of its field, a padding space included; every other byte must be
// equal.
bool pattern_matches(const char* pattern, const std::uint8_t* stored);
