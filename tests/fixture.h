// Builds DOS 2 images of the three layouts (single, enhanced and double
// density) for the tests and the sample image: blank formatted disks, files
// placed as the DOS of each density places them, and raw entries and sectors
// for damaged disks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace fixture {

constexpr unsigned SECTORS = 720;
constexpr unsigned SECTOR = 128;

// The sectors of a disk, without any ATR header. Its length tells its layout
// as it tells davazar that of an XFD file: 133,120 bytes enhanced density,
// 183,936 or 184,320 bytes double density (sectors 1-3 of 128 or of 256
// bytes), anything else single density.
using Image = std::vector<std::uint8_t>;

// The layout of an image, from its length.
struct Geometry {
  int density;
  unsigned sectors;
  unsigned boot_len;    // bytes each of sectors 1-3 takes
  unsigned sector_len;  // bytes of each sector from 4 on
  unsigned first_data;  // 1, or 4 on double density
  unsigned last_data;   // 719, or 1,023 on enhanced density
};
Geometry geometry(const Image& img);

// A formatted disk of density, laid out by the program's own formatter: boot
// record, VTOC byte 0 = 2, an empty directory; 707 sectors free (1,010 on
// enhanced density: 707 in the VTOC, 303 in the second VTOC).
Image blank(int density = DENSITY_SINGLE);

// The double-density image img with sectors 1-3 stored in 256 bytes each, the
// first 128 holding the sector.
Image full_boot_sectors(const Image& img);

// The layouts the tables of each operation run over: single, enhanced and
// double density, and double density with sectors 1-3 of 256 bytes.
struct Layout {
  const char* name;
  int density;
  bool full_boot;
};
const std::vector<Layout>& every_layout();
const Layout& layout_of(int density, bool full_boot = false);
Image blank(const Layout& l);

// A disk laid out as DOS 2 writes a system disk: blank() with DOS.SYS (39
// sectors, 4-42) and DUP.SYS (42 sectors, 43-84) locked, flag 0x62, in entries
// 0 and 1. Their bytes are pattern(4874, 1) and pattern(5249, 2).
Image system_disk();

// "GAME.BAS" as the 11 characters of a directory entry ("GAME    BAS").
std::string dosname(const std::string& name);

std::uint8_t* sector(Image& img, unsigned n);  // sector n, from 1
unsigned sector_len(const Image& img);         // bytes of a data sector
std::uint8_t* vtoc(Image& img);
std::uint8_t* vtoc2(Image& img);  // the second VTOC; enhanced density only
std::uint8_t* entry(Image& img, int slot);
unsigned free_count(const Image& img);   // the VTOC's
unsigned free_count2(const Image& img);  // the second VTOC's, 0 when it has none
void set_free_count(Image& img, unsigned n);
void set_free_count2(Image& img, unsigned n);
bool is_free(const Image& img, unsigned s);  // in whichever bitmap holds s
// The bit only, counts unchanged; on enhanced density the second VTOC's
// repeat of the VTOC's bitmap is kept in step.
void set_free(Image& img, unsigned s, bool free);

// Writes a directory entry as it stands; name11 is the 11 stored characters.
void set_entry(Image& img, int slot, std::uint8_t flag, unsigned count, unsigned start, const std::string& name11);

// Marks each never-used entry (flag 0x00) before slot deleted (0x80), its
// other bytes kept: DOS 2 reads the directory up to its first never-used
// entry, and so then as far as slot.
void reach_slot(Image& img, int slot);

// Writes a data sector: data bytes (up to 125, or 253 on double density),
// count byte, entry number and link, the trailer in the sector's last three bytes.
void set_data(Image& img, unsigned s, int slot, unsigned link, const std::vector<std::uint8_t>& data, int count = -1);

// The flag add_file gives when none is named: 0x42, or on enhanced density
// 0x03 for a file with a sector above 719.
constexpr int DOS_FLAG = -1;

// Stores data as DOS 2 does: blocks of 125 bytes (253 on double density) in
// the lowest free sectors of 1-359 (4-359 on double density), 369-719 and on
// enhanced density 721-1,023 (a length that is a multiple of the block ends
// with an empty sector), bitmaps and free counts updated, entry written with
// flag. The sectors are taken from sector from on. Returns the sectors used.
std::vector<unsigned> add_file(Image& img, int slot, const std::string& name, const std::vector<std::uint8_t>& data,
                               int flag = DOS_FLAG, unsigned from = 1);

// Marks every free sector of first-last that a file may take occupied, and
// lowers the free counts to match.
void occupy(Image& img, unsigned first, unsigned last);

// Marks every free allocatable sector occupied (counts 0).
void fill_disk(Image& img);

// The image file of an ATR image: the 16-byte header (signature, length in
// 16-byte paragraphs, sector size) and the sectors.
std::vector<std::uint8_t> atr_file(const Image& img);

// Writes and reads an image file: XFD bare, ATR behind a 16-byte header.
void save(const Image& img, const std::string& path);
Image load(const std::string& path);

// The bytes of a file, whole.
std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Checks that a disk is consistent: each free count equals the free bits of
// the sectors a file may take in its bitmap; on enhanced density the second
// VTOC's bytes 0-83 repeat the VTOC's bytes 16-99, sector 720 is marked in use
// and lies in no chain, and a live entry's flag is 0x03 or 0x23 exactly when
// its chain passes 719. Every live chain stays in the sectors a file may
// take, has no loop, carries its entry number, is as long as its entry says
// and is marked occupied; no sector lies in two chains. Returns "" or what
// is wrong.
std::string check(const Image& img);

// A MyDOS disk of sectors sectors of sector_len bytes (128 or 256), sectors
// 1-3 of 128 bytes (or of 256 with full_boot), laid out as MyDOS formats
// one: VTOC byte 0 as MyDOS writes it for that size, K VTOC sectors from 360
// down holding one run of bitmap bits from VTOC byte 10 on, a total of
// sectors - 11 - K, every sector a file may hold free. Folders and files
// are placed in the lowest free sectors from a given one on.
struct MyDos {
  unsigned sectors;
  unsigned sector_len;
  bool full_boot;
  Image bytes;  // the image's body

  unsigned vtoc_sectors() const;
  std::uint8_t* sector(unsigned n);
  bool is_free(unsigned s) const;
  void set_free(unsigned s, bool free);  // the bit and the VTOC's free count
  // Entry slot of the folder whose first sector is folder (361 the root).
  void set_entry(unsigned folder, int slot, std::uint8_t flag, unsigned count, unsigned start,
                 const std::string& name11);
  // A folder of eight sectors in a row, the lowest free from from on, made
  // an entry (flag 0x10) of folder. Returns its first sector.
  unsigned add_folder(unsigned folder, int slot, const std::string& name, unsigned from = 369);
  // A file of data in folder: the lowest free sectors from from on, each
  // with sector_len - 3 bytes; on a disk of more than 1,023 sectors flag
  // 0x46 and 16-bit links, else 0x42 and the entry number. Returns them.
  std::vector<unsigned> add_file(unsigned folder, int slot, const std::string& name,
                                 const std::vector<std::uint8_t>& data, unsigned from = 4);
  // A data sector's trailer as add_file writes it, link and count given.
  void set_link(unsigned s, int slot, unsigned link, bool wide);
  // The image file: XFD bare, or ATR with its header.
  std::vector<std::uint8_t> file(bool atr) const;
};
MyDos mydos(unsigned sectors, unsigned sector_len = 128, bool full_boot = false);

// Deterministic test data of n bytes.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed = 1);

}  // namespace fixture
