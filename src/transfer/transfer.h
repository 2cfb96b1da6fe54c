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
// directory, then the VTOC. 0 when no live file has that name or a write
// failed, else 1.
int delete_file(disk& d, const char* pc_name);

// Stores the PC file import_name as a disk file, replacing one of the same
// name. The PC file (never the image itself), the name (never one a locked
// file or a file open for output bears) and the space it needs are checked
// before anything is written. 1 when stored, 0 otherwise.
int import_file(disk& d, const char* import_name);

// Lists every used entry, pausing after each 20 lines, then the free and
// total sector counts, and pauses again (console_pause: a key, unless typed
// at a terminal while the output goes elsewhere).
void list_directory(disk& d);
