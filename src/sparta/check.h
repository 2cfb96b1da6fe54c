// The check of a SpartaDOS disk: the boot sector's free count and the
// bitmap against the files and folders, and the chain of sector maps of
// every file and folder, the root's first. It reads the image and never
// writes it; the wording of each line is the operation's.
#pragma once

#include <cstdint>

#include "dos2/check.h"
#include "dos2/disk.h"
#include "sparta/sparta.h"

// What the check learns of the whole disk before it looks at one entry.
struct sparta_survey {
  std::uint8_t bitmap[WIDE_SECTORS / 8];  // the bitmap's bytes, as far as the disk's sectors reach
  std::uint32_t owner[WIDE_SECTORS];      // the ordinal of the first entry holding the sector, or NO_ORDINAL
  std::uint32_t stamp[WIDE_SECTORS];      // the walk that last held the sector, twice its number, +1 for a map
  std::uint32_t walks;
};

// Reads the bitmap and walks every file and folder.
void sparta_survey_disk(disk& d, sparta_survey* s);

bool sparta_marked_free(const sparta_survey& s, unsigned sector);

struct sparta_map_check {
  unsigned free_count;     // the boot sector's
  unsigned free_bits;      // the bitmap's free bits of sectors 1 to the last
  wide_set reserved_free;  // the boot sectors 1-3 and the bitmap's, marked free
  wide_set unowned;        // other sectors in use, held by no file or folder
};
void sparta_check_map(disk& d, const sparta_survey& s, sparta_map_check* m);

// One folder of the walk: the walk of its entries, its first map, and the
// folder's own entry in its parent.
struct sparta_level {
  sparta_folder walk;
  std::uint16_t first_map;
  std::uint8_t name[SPARTA_NAME_LEN];
  std::uint32_t slot;
};

// The walk of every folder, in the order of the ordinals, the root's own
// maps the first entry. A folder is entered once at most, never when it
// leads back to one on its path or lies deeper than CHECK_DEPTH_MAX.
struct sparta_cursor {
  sparta_level level[CHECK_DEPTH_MAX + 1];
  int depth;  // the level of the folder in hand; -1 before the root
  bool enter;
  std::uint32_t ordinal;
  wide_set entered;  // the folders entered, by their first map
};
void sparta_cursor_begin(sparta_cursor* c);

// One entry, or the root: the chain of its maps walked to its end, the
// data sectors its length needs held.
struct sparta_entry_check {
  bool root;
  bool folder;
  std::uint32_t slot;
  std::uint32_t ordinal;
  std::uint8_t name[SPARTA_NAME_LEN];
  std::uint16_t first;   // its first map
  std::uint32_t length;  // the entry's; a folder's header's, where it can be read
  bool first_outside;
  bool names_outside;  // a map names a data sector or a next map outside the disk
  std::uint16_t outside_map, outside_to;
  bool loop;  // a map names one already passed as its next
  std::uint16_t loop_map, loop_to;
  bool wrong_previous;
  std::uint16_t previous_map, previous_named, previous_means;
  bool wrong_parent;
  std::uint16_t parent_named, parent_means;
  bool beyond;  // the maps end before the length
  std::uint32_t maps_hold;
  filled_set marked_free;
  filled_set shared;  // held first by another entry, or twice by this one
  int leads_back;   // the level of the folder on its path it leads back to, +1; 0 for none
  bool too_deep;
};

// The next entry of the walk into *e, the cursor's levels up to c->depth
// being its path; false after the last. With s nullptr only the entry's
// place is given: root, folder, slot, ordinal.
bool sparta_next(disk& d, sparta_survey* s, bool surveying, sparta_cursor* c, sparta_entry_check* e);
