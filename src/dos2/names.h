// PC file names to disk file names.
#pragma once

constexpr int DISK_NAME_LEN = 12;  // 8 name, 3 extension, terminating zero

// a to z become A to Z; every other value is left as it is.
int upcase(int c);

// Forms in atari_name the 11-character disk name of the part of pc_name after
// its last slash or backslash, space padded and zero terminated; parts too
// long for their field are cut. Returns 1.
int atari_name(const char* pc_name, char* atari_name);
