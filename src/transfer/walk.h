// The folders of a disk as the reading verbs reach them, through the face
// of the disk's file system: a name on the disk parted into its folders and
// its last part, and the bounds of one walk through them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos2/disk.h"
#include "fs/face.h"

constexpr int FOLDER_DEPTH_MAX = 16;         // the deepest folder read, the root being at 0
constexpr std::size_t SHOWN_PATH_MAX = 512;  // the most of a disk path a message shows

// The folders one lookup, one listing or one export of all has entered, by
// their handle: each is entered once at most.
struct folder_walk {
  std::uint8_t entered[WIDE_SECTORS / 8];
};

// A walk begun: the root entered, nothing else.
void walk_begin(folder_walk* w, const fs_folder& root);

// Opens the folder of entry e, found at depth (its parent's depth plus one),
// into *f. False, nothing read, when the walk entered it before, when it
// lies deeper than FOLDER_DEPTH_MAX, or when its place is none a folder may
// take: damage.
bool enter_folder(disk& d, folder_walk* w, const fs_entry& e, int depth, fs_folder* f);

// Opens the image file path (atr as its name says) and finds its file
// system, SpartaDOS tried first, with a layout of its own, then the DOS 2
// family and MyDOS: image_open's results, IMAGE_NOT_DOS2 when the file holds
// none of them (then closed). may_read as image_open takes it.
int open_file_system(disk& d, const char* path, int atr, bool may_read);

// What a lookup of a disk path finds.
constexpr int PATH_FOUND = 0;
constexpr int PATH_MISSING = 1;  // a folder it names is not there
constexpr int PATH_DAMAGED = 2;  // a folder it names could not be entered

// The folder that the disk name after the last '/' or '\' of path names by
// its parts before the last (all its parts with whole; a trailing separator
// then allowed), opened into *f; *last points at the last part (the whole
// disk name on a system without folders, or with whole an empty part). A
// leading separator names the root. *shown holds, for PATH_DAMAGED, the
// name up to the folder that could not be entered.
int open_path(disk& d, const char* path, bool whole, fs_folder* f, const char** last, char shown[SHOWN_PATH_MAX]);

// Whether the part of a name that open_path leaves, or the whole name on a
// system without folders, holds a DOS pattern.
bool last_is_pattern(const disk& d, const char* path);

// The next entry of folder f, from its cursor on, that holds a file that may
// be read (class ' ', 'L' or 'H', never one open for output) and whose name is
// formed, or with pattern matches it, into *e. False when none is left.
bool next_file(disk& d, fs_folder* f, const char* formed, bool pattern, fs_entry* e);
