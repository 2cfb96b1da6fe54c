// The listing, and moving files out of, off and into the image. Each prints
// its own messages, and each locks the image for as long as it works with it.
#pragma once

#include "dos2/disk.h"

// Copies the normal or locked disk file named by export_name into the PC file
// export_name (path included). 1 when copied whole; 0 when not found, when the
// PC file cannot be created or written or is the image itself, or when the
// chain is damaged (the bytes before the damage are kept).
int export_file(disk& d, const char* export_name);

// Marks the entry deleted and frees every sector of its chain; writes the
// directory, then the VTOC. 1 when deleted whole; 0 when no live file has
// that name (a locked file or one open for output of that name is said to be
// one), when a write failed, or when the chain was damaged (the sectors up
// to the damage are freed and the entry deleted all the same).
int delete_file(disk& d, const char* pc_name);

// Stores the PC file import_name as a disk file, replacing one of the same
// name. The disk name (never one beginning with a space or holding '*' or
// '?'), the PC file (never the image itself), the name (never one a locked
// file or a file open for output bears) and the space it needs are checked
// before anything is written. 1 when stored, and the file it replaced
// deleted whole; 0 otherwise.
int import_file(disk& d, const char* import_name);

// Lists every used entry, pausing after each 20 lines, then the free and
// total sector counts, and pauses again (console_pause, for a person only
// or as the menu pauses).
void list_directory(disk& d, bool person_only);

// Checks the disk under the shared lock and prints each finding, then
// "%u problems, %u notes". 1 when it found no problem.
int check_image(disk& d);

// Repairs the sector map inside a change, or refuses a short image, a DOS 1
// disk or one holding an entry whose flag DOS 2 does not write with the
// check's line for it; writes the VTOC (then the second VTOC) only when they
// change, prints what changed, then the check's lines. 1 when the disk then
// checks with no problem.
int fix_image(disk& d);
