// The check of a DOS 2 disk and the repair of its sector map. They read the
// image's sectors into the disk's copies and buffers and say what they found
// as facts; the wording of each line is the operation's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dos2/disk.h"

// Sets of numbers a bit each in the order of the sector maps: number i is
// bit 7 - i mod 8 of byte i div 8. Tested and counted a word at a time.
inline std::uint64_t set_word(const std::uint8_t* bits, std::size_t k) {
  std::uint64_t w;
  std::memcpy(&w, bits + 8 * k, sizeof w);
  return w;
}

// The set bits of each word counted in place: pairs, then nibbles, then
// bytes, summed by the multiplication into the top byte.
inline std::size_t set_count(const std::uint8_t* bits, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < n / 64; k++) {
    std::uint64_t w = set_word(bits, k);
    w = w - ((w >> 1) & 0x5555555555555555u);
    w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    count += static_cast<std::size_t>((w * 0x0101010101010101u) >> 56);
  }
  return count;
}

// The least number in the set from i on, or n.
inline std::size_t set_next(const std::uint8_t* bits, std::size_t n, std::size_t i) {
  if (i >= n) return n;
  std::size_t k = i >> 3;
  unsigned byte = bits[k] & (0xFFu >> (i & 7));
  while (byte == 0) {
    if (++k == n / 8) return n;
    while ((k & 7) == 0 && k + 8 <= n / 8 && set_word(bits, k >> 3) == 0) k += 8;
    if (k == n / 8) return n;
    byte = bits[k];
  }
  return k * 8 + static_cast<std::size_t>(__builtin_clz(byte) - 24);
}

// A set of the numbers below N.
template <std::size_t N>
struct number_set {
  static constexpr std::size_t size = N;
  static_assert(N % 64 == 0, "whole words");
  std::uint8_t bits[N / 8] = {};
  bool operator[](std::size_t i) const { return (bits[i >> 3] >> (7 - (i & 7)) & 1u) != 0; }
  void add(std::size_t i) { bits[i >> 3] = static_cast<std::uint8_t>(bits[i >> 3] | 0x80u >> (i & 7)); }
  std::uint64_t word(std::size_t k) const { return set_word(bits, k); }
  bool any() const {
    for (std::size_t k = 0; k < N / 64; k++)
      if (word(k) != 0) return true;
    return false;
  }
  std::size_t count() const { return set_count(bits, N); }
  std::size_t next(std::size_t i) const { return set_next(bits, N, i); }
};

// A set of the numbers below N filled as numbers go into it: its bits are
// zeroed at the first, so that each of an entry's sets costs a flag while
// it stays empty.
template <std::size_t N>
struct filled_number_set {
  static constexpr std::size_t size = N;
  bool filled = false;
  std::uint8_t bits[N / 8];
  void clear() { filled = false; }
  void add(std::size_t i) {
    if (!filled) std::memset(bits, 0, sizeof bits);
    filled = true;
    bits[i >> 3] = static_cast<std::uint8_t>(bits[i >> 3] | 0x80u >> (i & 7));
  }
  bool any() const { return filled; }
  bool operator[](std::size_t i) const { return filled && (bits[i >> 3] >> (7 - (i & 7)) & 1u) != 0; }
  std::size_t count() const { return filled ? set_count(bits, size) : 0; }
  std::size_t next(std::size_t i) const { return filled ? set_next(bits, size, i) : size; }
};

// The sectors a 16-bit number can name, so filled.
using filled_set = filled_number_set<WIDE_SECTORS>;

// A set of sectors: one for each sector a link can name.
using sector_set = number_set<LINK_SECTORS>;

// A set of the sectors a 16-bit number can name.
using wide_set = number_set<WIDE_SECTORS>;

// What the one walk of a live entry's chain found, kept by the survey for
// the report. The walk is export's: the entry numbers in the trailers do not
// stop it. It ends at a link of 0, at a first sector or link to a sector no
// file may hold (may_hold_file), at a link back to a sector already walked,
// or at a sector the image does not hold. Every sector it reads is one a
// file may hold: the others end it first.
struct entry_walk {
  std::uint16_t length;                 // the sectors walked
  std::uint16_t last;                   // the last of them, 0 for none
  std::uint16_t to;                     // the first sector or link that ended the walk, 0 at a link of 0
  std::uint8_t end;                     // how it ended: WALK_LINK_0, WALK_OUTSIDE, WALK_LOOP or WALK_PAST
  std::uint8_t found;                   // FOUND_* bits
  bool high;                            // a sector above 720 on enhanced density
  std::int8_t same_name;                // the earlier live entry of the same 11 characters, or -1
  filled_number_set<LINK_SECTORS> shared;  // sectors an earlier live entry's walk reached first
};
constexpr std::uint8_t WALK_LINK_0 = 0;
constexpr std::uint8_t WALK_OUTSIDE = 1;
constexpr std::uint8_t WALK_LOOP = 2;
constexpr std::uint8_t WALK_PAST = 3;
constexpr std::uint8_t FOUND_OTHER_NUMBER = 1;  // a trailer naming another entry
constexpr std::uint8_t FOUND_OVERFULL = 2;      // a count byte above the data bytes
constexpr std::uint8_t FOUND_SHORT = 4;         // fewer than the data bytes, before the last
constexpr std::uint8_t FOUND_SHARED = 8;

// What the check learns of the whole disk before it looks at one entry.
struct disk_survey {
  std::uint16_t held;               // sectors the image holds whole: the layout's, fewer for a short image
  std::uint16_t total;              // the VTOC's total
  bool files;                       // VTOC byte 0 is 2: the directory and the chains are checked
  bool form_708;                    // single or double density with a total of 708: sector 720 holds data
  int first_unused;                 // the first never-used entry (flag 0x00), or -1
  int unknown;                      // the first entry whose flag DOS 2 does not write, or -1
  std::int8_t owner[LINK_SECTORS];  // the first live entry whose walk reaches the sector, or -1
  sector_set reached;               // the sectors some live walk reaches
  sector_set holdable;              // the sectors a file may hold
  // The trailer of each sector walked: its entry number and count byte.
  std::uint8_t number[LINK_SECTORS];
  std::uint8_t count[LINK_SECTORS];
  std::uint8_t class_letter[DIR_ENTRIES];  // of each entry
  bool sound[DIR_ENTRIES];                 // a live entry whose walk found nothing (ENTRY_SOUND but the map)
  entry_walk walk[DIR_ENTRIES];            // of the live entries
};

// Reads the VTOC (and the second VTOC) and, on a DOS 2 disk, the directory,
// and walks every live chain (class ' ', 'L' or 'O') once. d.sector holds
// the last sector walked.
void survey_disk(disk& d, disk_survey* s);

// The VTOC and the second VTOC against their bits and the files, on the
// copies survey_disk read.
struct map_check {
  bool dos1;                 // VTOC byte 0 is 1: no file was walked
  bool total_701;            // the VTOC's total is 701
  unsigned free_count;       // the VTOC's free count
  unsigned free_bits;        // its free bits of sectors 0-719 (0-720 in the 708 form)
  sector_set reserved_free;  // sectors up to 720 (719 on enhanced density) no file may hold, marked free
  sector_set unowned;        // the same range: sectors a file may hold, in use, reached by no live walk
  // Enhanced density only.
  sector_set repeat_differs;  // sectors 48-719 whose bit in the second VTOC's bytes 0-83 is not the VTOC's
  unsigned free_count2;       // the second VTOC's free count
  unsigned free_bits2;        // its free bits of sectors 721-1,023
  bool free_720;              // the bit of sector 720 says free
  sector_set unowned2;        // sectors 721-1,023 in use, reached by no live walk
};
void check_map(const disk& d, const disk_survey& s, map_check* m);

// What an entry is to the check.
constexpr int ENTRY_PASSED = 0;   // never used or deleted
constexpr int ENTRY_UNKNOWN = 1;  // a flag DOS 2 does not write: class '*', flag not 0x00
constexpr int ENTRY_LIVE = 2;     // class ' ', 'L' or 'O'
constexpr int ENTRY_SOUND = 4;    // a live entry in which the check finds nothing: no other field is set

// One directory entry, and for a live one what the survey's walk of its
// chain found (entry_walk). A sector is the "last" when it is the last one
// walked.
struct entry_check {
  int kind;  // ENTRY_PASSED, ENTRY_UNKNOWN or ENTRY_LIVE
  std::uint8_t flag;
  bool open;            // class 'O', open for output
  std::uint16_t count;  // the sector count the entry gives
  std::uint16_t first;  // its first sector
  int after_unused;     // the never-used entry before this live one, or -1
  int same_name;        // the earlier live entry of the same 11 characters, or -1
  bool count_above;     // the count is above the VTOC's total
  bool first_outside;   // the first sector is not one a file may hold
  bool link_outside;    // the walk ended at a link to a sector a file may not hold:
  std::uint16_t outside_from, outside_to;
  bool loop;  // the walk ended at a link back from loop_from to loop_to
  std::uint16_t loop_from, loop_to;
  bool past_end;                     // the walk ended at a sector the image does not hold: the first one
  std::uint16_t past_from, past_to;  // past_from 0 when it is the first sector
  bool whole;                        // the walk stayed in the sectors a file may hold and ended at a link of 0
  unsigned length;                   // the sectors walked
  // Of the sectors walked, the sets that hold one (FOUND_* bits, and
  // FOUND_MARKED_FREE); a set not in found is not filled:
  std::uint8_t found;
  sector_set other_number;  // a trailer naming another entry
  sector_set overfull;      // a count byte above the data bytes of a sector
  sector_set marked_free;   // marked free in its bitmap
  sector_set shared;        // reached first by an earlier live entry's walk, those being sharers
  number_set<DIR_ENTRIES> sharers;
  sector_set short_sector;  // fewer than the data bytes, before the last
  bool empty_last;          // a whole chain whose last sector holds no byte
  bool flag_low;            // enhanced density: a file sector above 720, and flag 0x42 or 0x62
};
constexpr std::uint8_t FOUND_MARKED_FREE = 16;

// The sector map as the disk's copies hold it now: the sectors marked free,
// and whether a live walk reaches one of them.
struct map_now {
  sector_set free;
  bool reached_free;
};
map_now map_as_now(const disk& d, const disk_survey& s);

// Whether entry dir_no is ENTRY_SOUND on the map m: told without check_entry.
inline bool entry_sound(const disk_survey& s, const map_now& m, int dir_no) {
  return s.sound[dir_no] && !m.reached_free;
}

// Entry dir_no of the directory survey_disk read, against the map m.
void check_entry(const disk& d, const disk_survey& s, const map_now& m, int dir_no, entry_check* e);

// Why a repair is refused, or that it may go on.
constexpr int REPAIR_MAY = 0;
constexpr int REPAIR_SHORT = 1;    // a short image
constexpr int REPAIR_DOS1 = 2;     // a DOS 1 disk
constexpr int REPAIR_UNKNOWN = 3;  // an entry whose flag DOS 2 does not write (s.unknown)
int repair_refusal(const disk& d, const disk_survey& s);

// What the repair changed.
struct map_repair {
  sector_set taken, freed;    // bits of the VTOC set to in use, and to free
  sector_set taken2, freed2;  // those of the second VTOC (enhanced density)
  sector_set repeat_mended;   // sectors whose bit in the second VTOC's repeat was not the VTOC's
  unsigned count_was, count_now;
  unsigned count2_was, count2_now;
  bool changed;  // the VTOC or the second VTOC differs from what was read
};

// The sector map as the chains require it, in d.vtoc and d.vtoc2 only: every
// reserved sector and every sector a live walk reaches in use; the sectors a
// deleted entry's walk reaches that a file may hold, that carry that entry's
// number and that no live walk reaches, free; every other bit as it was. The
// free counts are set from the bits, and on enhanced density the second VTOC
// repeats the VTOC. VTOC bytes 0-2 are kept. For a disk survey_disk read
// and repair_refusal let through; d.sector is used for the walks.
void repair_map(disk& d, const disk_survey& s, map_repair* r);

// The checks of systems with folders (MyDOS, SpartaDOS) name each entry by
// its place in the order they walk the disk: the root's entries in order,
// a folder's entries right after the folder's own. An entry's ordinal
// counts from 1; 0 is none.
constexpr int CHECK_DEPTH_MAX = 16;  // the deepest folder entered, the root being at 0
constexpr std::uint32_t NO_ORDINAL = 0;
