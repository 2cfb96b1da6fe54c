// Moving files out of, off and into the image. Each prints its own messages.
#pragma once

// Copies the disk file named by export_name into the PC file export_name
// (path included). 1 when copied whole; 0 when not found, when the PC file
// cannot be created or written, or when the chain is damaged (the bytes before
// the damage are kept).
int export_file(const char* export_name);

// Marks the entry deleted and frees every sector of its chain; writes the VTOC,
// then the directory. 0 when no live file has that name, else 1.
int delete_file(const char* pc_name);

// Stores the PC file import_name as a disk file, replacing one of the same
// name. The PC file and the space it needs are checked before anything is
// written. 1 when stored, 0 otherwise.
int import_file(const char* import_name);
