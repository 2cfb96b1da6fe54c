// The sector bitmaps of the VTOC and, on enhanced density, of the second VTOC,
// on the copies in vtoc and vtoc2 only: nothing reaches the image until the
// caller writes the VTOC. Sector s is bit 7 - (s mod 8) of byte 10 + s div 8
// of the VTOC; on enhanced density a sector from 720 on is bit 7 - (s mod 8)
// of byte 84 + (s - 720) div 8 of the second VTOC. A set bit means free.
#pragma once

#include <cstdint>

extern const std::uint8_t bittab[8];  // bittab[k] is the mask of bit k

int clearbit(std::uint8_t* c, int bit_no);  // returns 1
int setbit(std::uint8_t* c, int bit_no);    // returns 1
int testbit(std::uint8_t c, int bit_no);    // 1 if the bit is set

// 'O' marks the sector occupied, anything else free. Sectors whose bit would
// lie beyond the VTOC (or beyond the second bitmap) are left alone. Returns 1.
int mark_sector(std::uint16_t sector, std::int8_t modus);

// 1 when the sector is free, 0 when occupied.
int free_sector(std::uint16_t sector);

// The lowest free sector a file may be given: among 1-359, else 369-719, else
// (enhanced density) 721-1,023; on double density the search begins at 4.
// 0 when none is free (disk full). Does not mark it.
std::int32_t next_free_sector();

// The same search begun after sector, for a caller that has only marked
// sectors occupied since it was offered sector: the result is then the one
// next_free_sector gives.
std::int32_t next_free_sector_after(std::uint16_t sector);

// Gives every sector of the chain from start_sec back to the bitmap that holds
// it, up to the end or to damage (chain_damaged tells which), and raises the
// free count of that bitmap by one for each; sector 720 of enhanced density
// is counted in neither. Reads each sector into buffer0. Returns how many
// sectors were walked.
std::uint16_t free_chain(std::uint16_t start_sec);

// How many sectors next_free_sector could still offer.
int count_free_sectors();
