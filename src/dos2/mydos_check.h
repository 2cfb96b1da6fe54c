// The check of a MyDOS disk: the VTOC's sectors against the files and
// folders, and each entry of every folder, the root's first. It reads the
// image and never writes it; the wording of each line is the operation's.
#pragma once

#include <cstdint>

#include "dos2/check.h"
#include "dos2/disk.h"

// What the check learns of the whole disk before it looks at one entry.
struct mydos_survey {
  std::uint16_t held;                                                 // sectors the image holds whole
  std::uint16_t total;                                                // the VTOC's total
  std::uint8_t map[VTOC_BITMAP + WIDE_SECTORS / 8 + MAX_SECTOR_LEN];  // the VTOC's sectors, 360 down, as one run
  std::uint32_t owner[WIDE_SECTORS];  // the ordinal of the first entry holding the sector, or NO_ORDINAL
};

// Reads the VTOC's sectors and walks every file and folder.
void mydos_survey_disk(disk& d, mydos_survey* s);

// Whether the bitmap marks sector free.
bool mydos_marked_free(const mydos_survey& s, unsigned sector);

struct mydos_map_check {
  unsigned free_count;     // the VTOC's
  unsigned free_bits;      // its free bits of sectors 0 to the last
  unsigned total_means;    // the total a disk of this size and VTOC has: the sectors less 11 and the VTOC's
  bool total_differs;      // the total is neither that nor one less
  wide_set reserved_free;  // sectors no file may hold (0-3, the VTOC's, 361-368), marked free
  wide_set unowned;        // sectors a file may hold, in use, held by no file or folder
};
void mydos_check_map(const disk& d, const mydos_survey& s, mydos_map_check* m);

// One folder of the walk: its first sector (361 the root), its entries,
// the slot of the next one, and the folder's own entry in its parent.
struct mydos_level {
  std::uint16_t folder;
  std::uint8_t bytes[DIR_BYTES];
  int next;
  int first_unused;  // its first never-used entry, or -1
  std::uint8_t name[NAME_LEN];
  int slot;
};

// The walk of every folder, in the order of the ordinals. A folder is
// entered once at most, never when it leads back to one on its path, lies
// deeper than CHECK_DEPTH_MAX or lies outside the sectors a file may hold.
struct mydos_cursor {
  mydos_level level[CHECK_DEPTH_MAX + 1];
  int depth;              // the level of the folder in hand
  bool enter;             // the last entry given is a folder to be entered next
  std::uint32_t ordinal;  // of the last entry given
  wide_set entered;       // the folders entered, by their first sector
  std::uint16_t held;  // the sectors the image holds whole
};
void mydos_cursor_begin(disk& d, mydos_cursor* c);

// What an entry is to the check: ENTRY_PASSED, ENTRY_UNKNOWN, ENTRY_LIVE
// (check.h) or a folder.
constexpr int ENTRY_FOLDER = 3;

// One entry: a live file's chain walked as the DOS 2 check walks it (its
// links of 16 bits when its flag has 0x04 on a disk of 1,024 sectors or
// more), a folder's eight sectors.
struct mydos_entry_check {
  int kind;
  int slot;
  std::uint32_t ordinal;
  std::uint8_t flag;
  bool open;
  std::uint16_t count;
  std::uint16_t first;
  int after_unused;
  int same_name;
  bool count_above;
  bool first_outside;
  bool link_outside;
  std::uint16_t outside_from, outside_to;
  bool loop;
  std::uint16_t loop_from, loop_to;
  bool past_end;
  std::uint16_t past_from, past_to;
  bool whole;
  unsigned length;
  filled_set outside;  // a folder's sectors after its first that no folder may hold
  filled_set other_number;
  filled_set overfull;
  filled_set marked_free;
  filled_set shared;  // held first by another entry, whose ordinals are in the survey's owner
  filled_set short_sector;
  bool empty_last;
  int leads_back;  // the level of the folder on its path it leads back to, or 0
  bool too_deep;
};

// The next entry of the walk whose flag is not 0, into *e, the cursor's
// levels up to c->depth being its path; false after the last. With s
// nullptr only the entry's place is given: kind, slot, ordinal and flag.
bool mydos_next(disk& d, const mydos_survey* s, mydos_cursor* c, mydos_entry_check* e);
