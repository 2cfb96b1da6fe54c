// Builds DOS 2 single-density images for the tests and the sample image:
// blank formatted disks, files placed as DOS 2 places them, and raw entries
// and sectors for damaged disks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

constexpr unsigned SECTORS = 720;
constexpr unsigned SECTOR = 128;

// The 720 sectors of a disk, without any ATR header.
using Image = std::vector<std::uint8_t>;

// A formatted single-density disk, laid out by the program's own formatter:
// boot record, VTOC byte 0 = 2, 707 sectors in all and free, an empty directory.
Image blank();

// A disk laid out as DOS 2 writes a system disk: blank() with DOS.SYS (39
// sectors, 4-42) and DUP.SYS (42 sectors, 43-84) locked, flag 0x62, in entries
// 0 and 1. Their bytes are pattern(4874, 1) and pattern(5249, 2).
Image system_disk();

// "GAME.BAS" as the 11 characters of a directory entry ("GAME    BAS").
std::string dosname(const std::string& name);

std::uint8_t* sector(Image& img, unsigned n);  // sector n, from 1
std::uint8_t* vtoc(Image& img);
std::uint8_t* entry(Image& img, int slot);
unsigned free_count(const Image& img);
void set_free_count(Image& img, unsigned n);
bool is_free(const Image& img, unsigned s);
void set_free(Image& img, unsigned s, bool free);  // bitmap only, count unchanged

// Writes a directory entry as it stands; name11 is the 11 stored characters.
void set_entry(Image& img, int slot, std::uint8_t flag, unsigned count, unsigned start, const std::string& name11);

// Writes a data sector: data bytes, count byte, entry number and link.
void set_data(Image& img, unsigned s, int slot, unsigned link, const std::vector<std::uint8_t>& data, int count = -1);

// Stores data as DOS 2 does: 125-byte blocks in the lowest free sectors of
// 1-359 and 369-719 (a length that is a multiple of 125 ends with an empty
// sector), bitmap and free count updated, entry written with flag. Returns
// the sectors used.
std::vector<unsigned> add_file(Image& img, int slot, const std::string& name, const std::vector<std::uint8_t>& data,
                               std::uint8_t flag = 0x42);

// Marks every free allocatable sector occupied (count 0).
void fill_disk(Image& img);

// Writes and reads an image file: XFD bare, ATR behind a 16-byte header.
void save(const Image& img, const std::string& path);
Image load(const std::string& path);

// The bytes of a file, whole.
std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Checks that a disk is consistent: the free count equals the free bits of
// 1-359 and 369-719; every live chain stays in those sectors, has no loop, carries its
// entry number, is as long as its entry says and is marked occupied; no sector
// lies in two chains. Returns "" or what is wrong.
std::string check(const Image& img);

// Deterministic test data of n bytes.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed = 1);

}  // namespace fixture
