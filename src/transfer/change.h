// A change of the image, from its first look at the directory to its last
// write, and what its operations share.
#pragma once

#include "dos2/directory.h"
#include "dos2/disk.h"

// begin_change takes the lock alone, starts the image's writes afresh and
// holds interruption (console); end_change releases the lock, writes out
// standard output and tells if it could not, then lets a held signal act.
void begin_change(disk& d);
void end_change(disk& d);

// An entry's name and extension as the listing shows them: each field up
// to a zero byte in it, made safe for a terminal, zero terminated.
struct shown_fields {
  char name[9];
  char ext[4];
};
shown_fields shown_name(const dir_entry& entry);
shown_fields shown_stored(const std::uint8_t* stored);  // of the 11 name bytes an entry stores

// Prints those 11 characters, each field padded to its width, and a space:
// "GAME    BAS " (as "%-8.8s%-3.3s " prints them, put without a format).
void print_disk_name(const dir_entry& entry);
void print_shown(const shown_fields& shown);

// The same 12 characters put at out, unterminated; returns their end.
constexpr int SHOWN_LEN = 12;
char* put_shown(const shown_fields& shown, char* out);

// Prints "Can't write image %s! \n" with the image's name. Returns 0.
int image_write_error(const disk& d);

// The delete of pc_name inside a change already begun (the replace of an
// import, which never asks it for a locked or open file): DELETED, DELETED_DAMAGED when the chain was damaged (the entry
// deleted all the same), or NOT_DELETED when not found or a write failed.
constexpr int NOT_DELETED = 0;
constexpr int DELETED = 1;
constexpr int DELETED_DAMAGED = 2;
int delete_in_change(disk& d, const char* pc_name);
