// Builds SpartaDOS disks for the tests: a formatted disk of 128- or 256-byte
// sectors (boot sector, bitmap, an empty root folder), files stored through
// chains of sector maps, folders inside folders, entries of every status,
// and raw setters that put faults in the maps and folders afterwards.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fixture {
namespace sparta {

// The date and time an entry is stamped with: day, month, year; hours,
// minutes, seconds.
struct Stamp {
  std::uint8_t date[3];
  std::uint8_t time[3];
};
constexpr Stamp STAMP = {{31, 12, 26}, {21, 44, 56}};

// The sector numbers that hold a file or a folder: its maps in chain order
// and its data sectors in file order (0 for a sparse one).
struct Chain {
  std::vector<unsigned> maps;
  std::vector<unsigned> data;
};

struct Folder {
  Chain chain;
  std::vector<std::uint8_t> content;  // its entries, the header first
  int parent;                         // the folder holding it, -1 for the root
  unsigned slot;                      // its entry's slot in the parent
};

// A file's chain, and the slot of its entry in its folder.
struct Placed {
  int folder;
  unsigned slot;
  Chain chain;
};

// A disk: its sectors as the file stores them without any ATR header
// (sectors 1-3 of boot_len bytes), and the folders and files made on it.
struct Disk {
  std::vector<std::uint8_t> bytes;
  unsigned sector_len;
  unsigned sectors;
  unsigned boot_len;
  std::vector<Folder> folders;  // the root first; add_folder gives the index
  std::vector<Placed> files;
};

constexpr int ROOT = 0;

// A formatted disk: boot sector (mark 0x80, version 0x20, the size byte of
// sector_len, total, free count, "FIXTURE" as volume name), the bitmap from
// sector 4 on (a set bit a free sector; 0-3 and the bitmap taken), and the
// root folder right after the bitmap: one map, one data sector holding its
// header (status 0x28, parent 0, length 23, "MAIN").
Disk blank(unsigned sectors = 720, unsigned sector_len = 128, bool full_boot = false);

// Stores data as a file in folder: sector maps and data sectors each taken as
// the lowest free sector when needed, the map first; the blocks (of a sector
// each) whose index is in sparse get the data sector 0 and are not stored,
// their bytes taken as zeros. A file of no bytes still gets one map. The
// entry is written in the folder's next slot with status, the 11 characters
// of name ("GAME.COM" or already stored), the first map and the length.
// Returns the slot.
unsigned add_file(Disk& d, int folder, const std::string& name, const std::vector<std::uint8_t>& data,
                  std::uint8_t status = 0x08, const std::set<unsigned>& sparse = {}, Stamp stamp = STAMP);

// Makes a folder inside folder, with an entry of status 0x28 in its next
// slot and a header of its own naming folder's first map as parent. Returns
// the new folder's index.
int add_folder(Disk& d, int folder, const std::string& name, Stamp stamp = STAMP);

// Writes an entry as it stands in folder's next slot, nothing allocated.
// Returns the slot.
unsigned add_entry(Disk& d, int folder, std::uint8_t status, unsigned first_map, unsigned length,
                   const std::string& name, Stamp stamp = STAMP);

// The chain of the file or folder in slot of folder, as add_file or
// add_folder made it.
const Chain& chain_of(const Disk& d, int folder, unsigned slot);

// Raw access for faults, written into the sectors directly.
std::uint8_t* sector(Disk& d, unsigned n);  // sector n, from 1; 128 bytes of sectors 1-3 count
std::uint8_t* boot(Disk& d);
void set_map_next(Disk& d, unsigned map, unsigned next);
void set_map_prev(Disk& d, unsigned map, unsigned prev);
void set_map_data(Disk& d, unsigned map, unsigned index, unsigned data_sector);
// The folder's bytes replaced by content as it stands, the header with them,
// more sectors taken when it needs them.
void set_content(Disk& d, int folder, const std::vector<std::uint8_t>& content);
// The 23 bytes of entry slot of folder (slot 0 the first after the header).
std::vector<std::uint8_t> entry_bytes(const Disk& d, int folder, unsigned slot);

// Free sectors by the bitmap, and by the boot sector.
unsigned free_bits(const Disk& d);
unsigned free_count(const Disk& d);

// The image file: the sectors bare (XFD), or behind the 16-byte ATR header
// (signature, length in 16-byte paragraphs, sector size).
std::vector<std::uint8_t> xfd(const Disk& d);
std::vector<std::uint8_t> atr(const Disk& d);
void save(const Disk& d, const std::string& path);  // ATR when the path ends in .atr

}  // namespace sparta
}  // namespace fixture
