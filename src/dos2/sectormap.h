// The sector bitmaps of the VTOC and, on enhanced density, of the second VTOC,
// and their free counts, on the disk's copies only: nothing reaches the image
// until the caller writes the VTOC. Sector s is bit 7 - (s mod 8) of byte
// 10 + s div 8 of the VTOC; on enhanced density a sector from 720 on is bit
// 7 - (s mod 8) of byte 84 + (s - 720) div 8 of the second VTOC. A set bit
// means free.
#pragma once

#include <cstdint>

#include "dos2/disk.h"

extern const std::uint8_t bittab[8];  // bittab[k] is the mask of bit k

int clearbit(std::uint8_t* c, int bit_no);  // returns 1
int setbit(std::uint8_t* c, int bit_no);    // returns 1
int testbit(std::uint8_t c, int bit_no);    // 1 if the bit is set

// The bit of sector in the bitmaps of vtoc and vtoc2 (nullptr for a disk
// without a second VTOC): whether it says free, and set to say free or in
// use. Sectors whose bit would lie beyond the VTOC (or beyond the second
// bitmap) read as in use and are left alone.
bool map_free(const std::uint8_t* vtoc, const std::uint8_t* vtoc2, std::uint16_t sector);
void map_mark(std::uint8_t* vtoc, std::uint8_t* vtoc2, std::uint16_t sector, bool free);

// The same on the disk's copies.
void mark_sector(disk& d, std::uint16_t sector, bool free);

// The sectors a file may hold, as ranges in the order the allocator gives
// them out: 4-359 and 369-719, then on enhanced density 721-1,023, or 720
// on single and double density when the VTOC gives a total of 708 (the 708
// form). Sectors 1-3 hold the boot record, 360-368 the VTOC and the
// directory, and 720 is otherwise the last sector DOS 2 never gives out.
// Returns how many ranges fill ranges.
struct sector_range {
  std::uint16_t first, last;
};
constexpr int FILE_RANGES = 3;
int file_ranges(const disk_layout& l, bool form_708, sector_range ranges[FILE_RANGES]);

// The same for the open disk's own system: the DOS 2 family's in the form
// its VTOC copy gives (read_vtoc, which every walk and every allocation reads
// first); on a MyDOS disk of any other form than 720 sectors of total 708,
// 4 up to the sector below the VTOC's lowest, and 369 up to its last sector.
int file_ranges(const disk& d, sector_range ranges[FILE_RANGES]);

// Whether a file (or a MyDOS folder) may hold sector (file_ranges).
bool in_708_form(const disk& d);
bool may_hold_file(const disk_layout& l, bool form_708, unsigned sector);
bool may_hold_file(const disk& d, unsigned sector);

// The lowest free sector a file may hold above sector (0 for the whole
// search), taken range by range in the order of file_ranges. 0 when none is
// free (disk full). Does not mark it. A caller that has only marked sectors
// occupied since it was offered sector gets the lowest free sector of the
// whole search.
std::uint16_t next_free_sector_after(const disk& d, std::uint16_t sector);

// How many sectors the search could still offer.
int count_free_sectors(const disk& d);

// The free counts: the VTOC's and the second VTOC's summed, as the listing
// shows them; lowered by the sectors a file took from each bitmap (low below
// 720, high above it).
unsigned free_count(const disk& d);
void lower_free_counts(disk& d, std::uint16_t low, std::uint16_t high);

// Gives every sector of the chain from start_sec back to the bitmap that holds
// it, up to the end or to damage (d.chain_damaged tells which), and raises the
// free count of that bitmap by one for each. The walk reaches only sectors a
// file may hold. Reads each sector into d.sector. Returns how many sectors
// were walked.
std::uint16_t free_chain(disk& d, std::uint16_t start_sec);

// Gives back, of the chain of entry dir_no (a file left open for output,
// from start_sec), only the sectors of its walk whose trailer names dir_no
// and that no walk of another live entry (class ' ', 'L' or 'O', anywhere
// in the directory copy) reaches: such a file may list sectors that the map
// marks free and another file has since taken. Each free count rises by the
// sectors of its bitmap that this marks free. d.chain_damaged tells whether
// the walk ended at damage. Reads each sector into d.sector. Returns how
// many sectors were freed.
std::uint16_t free_open_chain(disk& d, int dir_no, std::uint16_t start_sec);
