// PC file names to disk file names and back.
#pragma once

#include <cstdint>

constexpr int DISK_NAME_LEN = 12;  // 8 name, 3 extension, terminating zero
constexpr int PC_NAME_LEN = 14;    // 8 name, '_' after a device name, dot, 3 extension, terminating zero

// a to z become A to Z; every other value is left as it is.
int upcase(int c);

// Forms in disk_name the 11 characters of the name proper of pc_name, space
// padded and zero terminated. With stars, a '*' within a field fills the rest
// of that field with '?' (a pattern); without, it is an ordinary character.
void form_disk_name(const char* pc_name, bool stars, char disk_name[DISK_NAME_LEN]);

// Forms in atari_name the 11-character disk name of the part of pc_name after
// its last slash or backslash, space padded and zero terminated; parts too
// long for their field are cut. Returns 1.
int atari_name(const char* pc_name, char* atari_name);

// Whether a formed disk name is one no DOS command could name, and so one a
// new file may not bear: its name field is empty, or either field, its
// trailing padding left out, holds a space, a byte outside 0x21-0x7E, or
// one of . * ? > : , ("GAME.V2.BAS", "MY GAME.BAS", a name in UTF-8).
bool bad_disk_name(const char* disk_name);

// Forms in pc_name, zero terminated, the PC file name of the 11 name bytes
// stored in a directory entry: one name in any folder on any system, never
// empty, "." or "..", a separator or a Windows device.
void pc_name_of(const std::uint8_t* stored, char pc_name[PC_NAME_LEN]);
