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

// The same for a PC text, turned into Atari text as it is stored: a line
// feed, or a carriage return and a line feed, becomes 0x9B, a tab 0x7F. The
// space it needs is that of the text so turned.
int import_text_file(disk& d, const char* import_name);

// Writes each normal or locked disk file that name takes (a name, or a DOS
// pattern) to standard output as PC text: 0x9B becomes a line feed, 0x7F a
// tab, and on a terminal the other control bytes '?'. Each is read whole
// under the shared lock and written once it is released. Messages go to
// standard error. 1 when every file was written whole; 0 when none was found
// or a chain was damaged (the bytes before the damage are written).
int type_file(disk& d, const char* name);

// Lists every used entry, pausing after each 20 lines, then the free and
// total sector counts, and pauses again (console_pause, for a person only
// or as the menu pauses).
void list_directory(disk& d, bool person_only);
