// The listing, and moving files out of, off and into the image. Each prints
// its own messages, and each locks the image for as long as it works with it.
#pragma once

#include "dos2/disk.h"

// Copies the normal or locked disk file named by export_name into the PC file
// export_name (path included). 1 when copied whole; 0 when not found, when the
// PC file cannot be created or written or is the image itself, or when the
// chain is damaged (the bytes before the damage are kept).
int export_file(disk& d, const char* export_name);

// Copies every normal or locked disk file whose name matches the DOS pattern
// of pattern_name (is_pattern) into the folder its path names, each PC file
// named by its disk name (pc_name_of) and created only where none is there;
// prints "%s %s \n" (the disk name, the PC path) before each. 1 when each was
// copied whole; 0 when none matched, or when any was not copied whole.
int export_matching(disk& d, const char* pattern_name);

// The same for every file that may be read, into folder (made when it is
// missing; nullptr for the current folder). 0 when the folder cannot be made,
// then before anything is read.
int export_all(disk& d, const char* folder);

// Marks the entry deleted and frees every sector of its chain; writes the
// directory, then the VTOC. When no normal file has the name, the first
// locked file or file open for output of it decides: a locked file is said
// to be one; a file open for output is deleted, and only the sectors
// free_open_chain finds to be its own are freed. 1 when deleted whole; 0
// when no live file has that name, when it is locked, when a write failed,
// or when the chain was damaged (the sectors up to the damage are freed and
// the entry deleted all the same).
int delete_file(disk& d, const char* pc_name);

// Gives the live file old_name (a name, never a pattern) the disk name of
// new_name, bytes 5-15 of its entry alone, and writes the directory. 1 when
// renamed, or when new_name forms old_name's own name (nothing written); 0
// when new_name is no name DOS could take, old_name is found only locked or
// open for output or not at all, another live file bears new_name, or a
// write failed.
int rename_file(disk& d, const char* old_name, const char* new_name);

// Locks, or unlocks, the file pc_name names, or each live file a pattern
// matches in directory order, each in a change of its own: only its flag
// changes, to what lock_flag gives, and the directory is written. 1 when
// each is so, whether changed or so already; 0 when a file is open for
// output, none is found, or a write failed.
int lock_file(disk& d, const char* pc_name);
int unlock_file(disk& d, const char* pc_name);

// Deletes each normal file and each file open for output whose name
// matches the DOS pattern of pattern_name, in directory order, each in a
// change of its own that finds it afresh and prints "%s \n" (the disk name
// as an export shows it) before it; a locked file that matches is said to
// be one. 1 when each that matched was deleted whole; 0 when none matched,
// or when any was not.
int delete_matching(disk& d, const char* pattern_name);

// Stores the PC file import_name as a disk file, replacing one of the same
// name. The disk name (never one bad_disk_name refuses, which no DOS command
// could name), the PC file (never the image itself), the name (never one a locked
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

// Lists every used entry of the root, or on a disk with folders of the
// folder folder_name names (nullptr for the root), pausing after each 20
// lines, then the free and total sector counts, and pauses again
// (console_pause, for a person only or as the menu pauses). 0, nothing
// listed, when the folder is not there or could not be entered.
int list_directory(disk& d, bool person_only, const char* folder_name = nullptr);

// Checks the disk under the shared lock and prints each finding, then
// "%u problems, %u notes". 1 when it found no problem.
int check_image(disk& d);

// Repairs the sector map inside a change, or refuses a short image, a DOS 1
// disk or one holding an entry whose flag DOS 2 does not write with the
// check's line for it; writes the VTOC (then the second VTOC) only when they
// change, prints what changed, then the check's lines. 1 when the disk then
// checks with no problem.
int fix_image(disk& d);
