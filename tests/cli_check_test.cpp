// The check (-c) and the repair of the sector map (-f): sound disks, each
// fault put into a sound disk and the line it gives, what the repair mends,
// what it keeps in use and what it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "harness.h"

namespace {

using fixture::Image;

// The bytes of a file of n sectors whose last sector is one byte short of full.
std::vector<std::uint8_t> bytes_for(const Image& img, unsigned n, unsigned seed = 1) {
  // With 128-byte sectors and n = 3 this is 3 * 125 - 1 = 374 bytes, filling 125, 125 and 124. The
  // missing byte matters: a length that is a whole number of sectors ends in an empty sector,
  // which the check reports as a note and which would add a line to rows that expect none. n must
  // be at least 1, since with 0 there is nothing to take the one byte from.
  return fixture::pattern(n * (fixture::sector_len(img) - 3) - 1, seed);
}

// ONE.DAT in entry 0 (sectors 4-6) and TWO.DAT in entry 1 (7-8), flag 0x42.
Image two_files(int density) {
  // Most expected counts below rest on this disk: 707 data sectors less the five used here leave
  // 702 free, and enhanced density has a further 303 above sector 720. The two seeds make the
  // contents differ, so an export that mixed up the files would show.
  Image img = fixture::blank(density);
  fixture::add_file(img, 0, "ONE.DAT", bytes_for(img, 3, 1));
  fixture::add_file(img, 1, "TWO.DAT", bytes_for(img, 2, 2));
  return img;
}

// Files of 101 sectors until the disk is full.
Image full(int density) {
  Image img = fixture::blank(density);
  // 7 * 101 = 707 fills sectors 4-359 and 369-719 exactly. Enhanced density adds the 303 sectors
  // 721-1023, three files more, so 10 * 101 = 1010. Another file size would leave sectors over or
  // run out of room.
  const unsigned files = density == DENSITY_ENHANCED ? 10 : 7;
  for (unsigned i = 0; i < files; i++)
    fixture::add_file(img, static_cast<int>(i), "FILE" + std::to_string(i) + ".DAT", bytes_for(img, 101, i));
  return img;
}

// A disk of the form MyDOS writes: sector 720 free and counted, total 708.
Image form_708(int density) {
  // The total in VTOC bytes 1-2 tells the two forms apart. With 708 there, sector 720 is a data
  // sector and its free bit is counted; with 707 the same bit is reported as a reserved sector
  // marked free. Total, bit and free count therefore have to be changed together.
  Image img = fixture::blank(density);
  put16(fixture::vtoc(img) + 1, 708);
  fixture::set_free(img, 720, true);
  fixture::set_free_count(img, 708);
  return img;
}

// The link of data sector s made to, its other bytes kept.
void relink(Image& img, unsigned s, unsigned to) {
  // The last three bytes of a data sector are the entry number (upper six bits) with the link's
  // top two bits, the link's low byte, and the count byte. A link to 720, which is 0x2D0, puts 2
  // in the low bits of the first byte and 0xD0 in the second. Masking with 0xFC keeps the entry
  // number, so a relinked sector still belongs to its file. Two bits and a byte reach no further
  // than 1023.
  std::uint8_t* trailer = fixture::sector(img, s) + fixture::sector_len(img) - 3;
  trailer[0] = static_cast<std::uint8_t>((trailer[0] & 0xFC) | ((to >> 8) & 3));
  trailer[1] = static_cast<std::uint8_t>(to & 0xFF);
}

// Only the flag byte changes; the sector map, the free count and the chain stay as they were.
// Setting 0x80 alone thus gives the state of a delete that stopped halfway, and a row that wants a
// finished delete has to free the sectors and raise the count itself.
void set_flag(Image& img, int slot, std::uint8_t flag) { fixture::entry(img, slot)[0] = flag; }

// Counts in 128-byte sectors, so it suits only the single and enhanced layouts. The directory and
// the map still describe the lost sectors as long as the cut falls behind them, which is what the
// rows for short images need.
void cut_to(Image& img, unsigned sectors) { img.resize(sectors * 128); }

// The lines as the program prints them, each with its space before the
// newline.
std::string lines(const std::vector<std::string>& text) {
  std::string out;
  for (const std::string& line : text) out += line + " \n";
  return out;
}

// Runs davazar with args on the image file image in dir, and checks that it
// left the file byte for byte as it was.
Result unchanged_by(const std::vector<std::string>& args, const TempDir& dir, const std::string& image) {
  // The bytes have to be read before the run, as there is no other copy to compare with. A
  // difference is recorded as a failure without ending the test, so the caller can still look at
  // the output and the status in the result.
  const std::vector<std::uint8_t> before = fixture::read_file(dir.path(image));
  Result r = davazar(args, "", dir.dir);
  EXPECT_EQ(fixture::read_file(dir.path(image)), before) << "the image changed";
  return r;
}

// Each call saves into a folder of its own, so one row's disk can't be seen by another. It is for
// runs that may not write; the repair tests keep their own folder because they read the file back.
Result check(const Image& img) {
  TempDir dir;
  fixture::save(img, dir.path("disk.xfd"));
  return unchanged_by({"-c", "disk.xfd"}, dir, "disk.xfd");
}

// Sound disks check with no problem, and their repair writes nothing.
TEST(Check, SoundDisks) {
  struct Row {
    const char* name;
    std::function<Image()> make;
    std::vector<std::string> out;
  };
  // The disks are built only when the loop further down calls make. The lambda for a layout holds
  // l by reference until then, so the elements that every_layout gives must outlive the loop that
  // fills rows.
  std::vector<Row> rows;
  for (const fixture::Layout& l : fixture::every_layout())
    rows.push_back({l.name, [&l] { return fixture::blank(l); }, {"0 problems, 0 notes"}});
  const std::vector<Row> others = {
      {"full single density", [] { return full(DENSITY_SINGLE); }, {"0 problems, 0 notes"}},
      {"full enhanced density, files across 719 flagged 0x03",
       [] { return full(DENSITY_ENHANCED); },
       {"0 problems, 0 notes"}},
      {"full double density", [] { return full(DENSITY_DOUBLE); }, {"0 problems, 0 notes"}},
      {"full double density, sectors 1-3 of 256 bytes",
       [] { return fixture::full_boot_sectors(full(DENSITY_DOUBLE)); },
       {"0 problems, 0 notes"}},
      {"enhanced density, files above 719 with flags 0x03 and 0x23",
       [] {
         // Two files stay below 720 while the other two lie wholly above it, in sectors 721-724
         // and 900-901, so both VTOCs have sectors in use. 0x23 is 0x03 with the lock bit 0x20
         // added, and neither flag may give a note here.
         Image img = two_files(DENSITY_ENHANCED);
         fixture::add_file(img, 2, "HIGH.DAT", bytes_for(img, 4, 3), fixture::DOS_FLAG, 721);
         fixture::add_file(img, 3, "LOCKED.DAT", bytes_for(img, 2, 4), 0x23, 900);
         return img;
       },
       {"0 problems, 0 notes"}},
      {"system disk", [] { return fixture::system_disk(); }, {"0 problems, 0 notes"}},
      {"708 form, single density", [] { return form_708(DENSITY_SINGLE); }, {"0 problems, 0 notes"}},
      {"708 form, double density", [] { return form_708(DENSITY_DOUBLE); }, {"0 problems, 0 notes"}},
      {"708 form, a file in sector 720",
       [] {
         // form_708 leaves sector 720 free, so taking it means clearing the bit and lowering the
         // count from 708 to 707 by hand. The file is that one sector: entry 0, link 0 to end the
         // chain, 20 data bytes, and a directory count of 1.
         Image img = form_708(DENSITY_SINGLE);
         fixture::set_free(img, 720, false);
         fixture::set_free_count(img, 707);
         fixture::set_data(img, 720, 0, 0, fixture::pattern(20));
         fixture::set_entry(img, 0, 0x42, 1, 720, fixture::dosname("LAST.DAT"));
         return img;
       },
       {"0 problems, 0 notes"}},
      {"deleted entries and a locked file",
       [] {
         // A finished delete by hand: GONE.DAT had sectors 9-10, which become free again, and the
         // count returns to 707 - 5 = 702. Without these two steps the sectors would still be in
         // use under a deleted entry. 0x62 is 0x42 with the lock bit 0x20.
         Image img = two_files(DENSITY_SINGLE);
         fixture::add_file(img, 2, "GONE.DAT", bytes_for(img, 2, 5));
         set_flag(img, 2, 0x80);
         for (unsigned s : {9u, 10u}) fixture::set_free(img, s, true);
         fixture::set_free_count(img, 702);
         set_flag(img, 1, 0x62);
         return img;
       },
       {"0 problems, 0 notes"}},
  };
  rows.insert(rows.end(), others.begin(), others.end());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    fixture::save(row.make(), dir.path("disk.xfd"));
    Result r = unchanged_by({"-c", "disk.xfd"}, dir, "disk.xfd");
    EXPECT_EQ(r.out, lines(row.out));
    EXPECT_EQ(r.status, 0);
    // The repair runs on the same file after the check. On a sound disk it prints just what the
    // check printed, with no line about a change.
    r = unchanged_by({"-f", "disk.xfd"}, dir, "disk.xfd");
    EXPECT_EQ(r.out, lines(row.out));
    EXPECT_EQ(r.status, 0);
  }
}

// Disks that davazar-format made and that davazar wrote: imports of an empty
// file, of one a whole number of sectors long (each ending in an empty
// sector, a note) and of a short one, a replace and a delete.
TEST(Check, DisksTheProgramsWrote) {
  for (const char* flag : {"-s", "-e", "-d"}) {
    for (const char* image : {"disk.xfd", "disk.atr"}) {
      SCOPED_TRACE(std::string(flag) + " " + image);
      TempDir dir;
      // ASSERT ends the whole test at the first failure, for the steps after it would only report
      // the same failed command again. The results under test use EXPECT, so that one wrong line
      // doesn't hide the others.
      ASSERT_EQ(davazar_format({flag, image}, dir.dir).status, 0);
      Result r = unchanged_by({"-c", image}, dir, image);
      EXPECT_EQ(r.out, lines({"0 problems, 0 notes"}));
      EXPECT_EQ(r.status, 0);
      fixture::write_file(dir.path("EMPTY.DAT"), {});
      // 506 is 2 * 253 and 250 is 2 * 125, the data bytes of two full sectors at each sector
      // length. A file of just that size gets a third sector with no data in it, and that is the
      // note expected for EVEN.DAT.
      fixture::write_file(dir.path("EVEN.DAT"), fixture::pattern(std::string(flag) == "-d" ? 506 : 250));
      fixture::write_file(dir.path("SHORT.DAT"), fixture::pattern(300, 2));
      fixture::write_file(dir.path("GONE.DAT"), fixture::pattern(40, 3));
      ASSERT_EQ(davazar({"-i", image, "EMPTY.DAT", "EVEN.DAT", "SHORT.DAT", "GONE.DAT"}, "", dir.dir).status, 0);
      // The second import of SHORT.DAT is longer than the first, so the replace needs more sectors
      // than it gives back: from 3 to 6 with 125 data bytes a sector, from 2 to 3 with 253. The
      // map has to be right after both the old chain is released and the new one taken.
      fixture::write_file(dir.path("SHORT.DAT"), fixture::pattern(700, 4));
      ASSERT_EQ(davazar({"-i", image, "SHORT.DAT"}, "", dir.dir).status, 0);
      ASSERT_EQ(davazar({"-d", image, "GONE.DAT"}, "", dir.dir).status, 0);
      r = unchanged_by({"-c", image}, dir, image);
      // The imports took the entries in the order of the arguments, so EMPTY.DAT is 00 and
      // EVEN.DAT is 01. The deleted GONE.DAT gives no line, and two notes without a problem leave
      // the status at 0.
      EXPECT_EQ(r.out, lines({"00 EMPTY    DAT: empty last sector", "01 EVEN     DAT: empty last sector",
                              "0 problems, 2 notes"}));
      EXPECT_EQ(r.status, 0);
    }
  }
}

// One row of the check's table. The status follows from the totals line: 10 as soon as there is
// one problem, 0 when there are only notes or nothing. A new row has to keep the two in step.
struct Fault {
  const char* name;
  int density;
  std::function<void(Image&)> fault;  // applied to two_files(density)
  std::vector<std::string> out;
  int status;
};

// Each fault put into a sound disk, the lines it gives and the status; the
// image is left byte for byte as it was.
TEST(Check, EachFaultGivesItsLine) {
  // The whole output is compared, so the order of the lines is tested too: the image first, then
  // the sector map, then the directory entries by number, and the totals last. One fault often
  // gives two lines, since sectors that a broken chain no longer reaches show up as in use but in
  // no file.
  const std::vector<Fault> rows = {
      {"short image",
       DENSITY_SINGLE,
       [](Image& img) { cut_to(img, 600); },
       {"image: holds 600 of 720 sectors", "1 problems, 0 notes"},
       10},
      {"short image, a part of a sector at its end",
       DENSITY_SINGLE,
       [](Image& img) {
         // 700 whole sectors and 100 bytes of the next: the part is not counted, so the line says
         // 700 and not 701.
         cut_to(img, 700);
         img.resize(img.size() + 100);
       },
       {"image: holds 700 of 720 sectors", "1 problems, 0 notes"},
       10},
      {"first sector past the end of a short image",
       DENSITY_SINGLE,
       [](Image& img) {
         // The file is added while the image is still whole, since its sectors 650-651 have to
         // exist to be written. After the cut the entry and the map still name them. The chain
         // can't be entered, so both count as in no file, and no line about the chain's length is
         // added.
         fixture::add_file(img, 2, "FAR.DAT", bytes_for(img, 2, 3), fixture::DOS_FLAG, 650);
         cut_to(img, 600);
       },
       {"image: holds 600 of 720 sectors", "VTOC: sectors 650-651 in use but in no file",
        "02 FAR      DAT: first sector 650 past the end of the image", "2 problems, 1 notes"},
       10},
      {"link past the end of a short image",
       DENSITY_SINGLE,
       [](Image& img) {
         // The chain is 599 to 600, and the cut falls between them: sector 599 is still there and
         // its link leads out of the image. As the walk ends in a fault, the chain's one sector is
         // not compared with the entry's count of 2.
         fixture::add_file(img, 2, "FAR.DAT", bytes_for(img, 2, 3), fixture::DOS_FLAG, 599);
         cut_to(img, 599);
       },
       {"image: holds 599 of 720 sectors", "VTOC: sector 600 in use but in no file",
        "02 FAR      DAT: sector 599 links to 600, past the end of the image", "2 problems, 1 notes"},
       10},
      {"DOS 1 disk: the bitmap is checked, the files are not",
       DENSITY_SINGLE,
       [](Image& img) {
         // A 1 in VTOC byte 0 marks the disk as DOS 1. The broken link in sector 5 is there to
         // show that the chains are left alone: it gives no line, and sectors 4-8 are not listed
         // as in no file either. The wrong free count is still a problem.
         fixture::vtoc(img)[0] = 1;
         fixture::set_free_count(img, 700);
         relink(img, 5, 360);
       },
       {"VTOC: DOS 1 disk, files not checked", "VTOC: free count 700, 702 sectors marked free", "1 problems, 1 notes"},
       10},
      {"free count",
       DENSITY_SINGLE,
       [](Image& img) { fixture::set_free_count(img, 703); },
       {"VTOC: free count 703, 702 sectors marked free", "1 problems, 0 notes"},
       10},
      {"one sector free",
       DENSITY_SINGLE,
       [](Image& img) {
         // With all data sectors in use the stored count is 0, and freeing a bit doesn't raise it,
         // so 0 stands against 1. Sector 100 splits the list of unowned sectors, and the reserved
         // sectors 360-368 are left out of it. This row also covers the singular in "1 sector".
         fixture::fill_disk(img);
         fixture::set_free(img, 100, true);
       },
       {"VTOC: free count 0, 1 sector marked free", "VTOC: sectors 9-99,101-359,369-719 in use but in no file",
        "1 problems, 1 notes"},
       10},
      {"reserved sectors marked free, and so counted",
       DENSITY_SINGLE,
       [](Image& img) {
         // These six bits are counted like any other, 702 + 6 = 708, so the one mistake gives a
         // line for the count and another for the reserved sectors. Sector 720, in the next row,
         // is reserved too but is left out of the count.
         for (unsigned s : {0u, 1u, 2u, 3u, 360u, 368u}) fixture::set_free(img, s, true);
       },
       {"VTOC: free count 702, 708 sectors marked free", "VTOC: reserved sectors 0-3,360,368 marked free",
        "2 problems, 0 notes"},
       10},
      {"sector 720 marked free on single density: reserved, not counted",
       DENSITY_SINGLE,
       [](Image& img) { fixture::set_free(img, 720, true); },
       {"VTOC: reserved sector 720 marked free", "1 problems, 0 notes"},
       10},
      {"sector 720 marked free on double density",
       DENSITY_DOUBLE,
       [](Image& img) { fixture::set_free(img, 720, true); },
       {"VTOC: reserved sector 720 marked free", "1 problems, 0 notes"},
       10},
      {"708 form, sector 720 in use in no file",
       DENSITY_SINGLE,
       [](Image& img) { put16(fixture::vtoc(img) + 1, 708); },
       {"VTOC: sector 720 in use but in no file", "0 problems, 1 notes"},
       0},
      {"708 form counts sector 720",
       DENSITY_DOUBLE,
       [](Image& img) {
         // The total of 708 turns sector 720 into a countable one, so 702 + 1 = 703 sectors are
         // marked free against the stored 702. In the row for double density with the usual total,
         // the same bit gives the line about a reserved sector instead.
         put16(fixture::vtoc(img) + 1, 708);
         fixture::set_free(img, 720, true);
       },
       {"VTOC: free count 702, 703 sectors marked free", "1 problems, 0 notes"},
       10},
      {"total of 701",
       DENSITY_SINGLE,
       [](Image& img) { put16(fixture::vtoc(img) + 1, 701); },
       {"VTOC: total of 701 sectors", "0 problems, 1 notes"},
       0},
      {"boot code beyond sector 3",
       DENSITY_SINGLE,
       [](Image& img) {
         // The disk the table hands in is thrown away for a blank one, so that sectors 4-9 belong
         // to no file. The row expects no line about the free count, so occupy has to lower it
         // along with marking the sectors. This is only a note, as boot code may well lie there.
         img = fixture::blank(DENSITY_SINGLE);
         fixture::occupy(img, 4, 9);
       },
       {"VTOC: sectors 4-9 in use but in no file", "0 problems, 1 notes"},
       0},
      {"second VTOC's repeat",
       DENSITY_ENHANCED,
       [](Image& img) { fixture::vtoc2(img)[5] ^= 0x01; },
       {"VTOC2: repeat of the VTOC differs at sector 95", "1 problems, 0 notes"},
       10},
      {"second VTOC's repeat, whole bytes",
       DENSITY_ENHANCED,
       [](Image& img) {
         // The second VTOC repeats the bitmap from sector 48 on, eight sectors a byte with the
         // lowest sector in the highest bit. Byte 0 is sectors 48-55, all free on this disk, so
         // 0x00 differs in all eight.
         fixture::vtoc2(img)[0] = 0x00;
         // Byte 83 begins at 48 + 83 * 8 = 712. 0x0F clears its upper four bits, so 712-715 differ
         // from the VTOC while 716-719 still agree.
         fixture::vtoc2(img)[83] = 0x0F;
       },
       {"VTOC2: repeat of the VTOC differs at sectors 48-55,712-715", "1 problems, 0 notes"},
       10},
      {"second VTOC's free count",
       DENSITY_ENHANCED,
       [](Image& img) { fixture::set_free_count2(img, 300); },
       {"VTOC2: free count 300, 303 sectors marked free", "1 problems, 0 notes"},
       10},
      {"sector 720 marked free on enhanced density: reserved, not counted",
       DENSITY_ENHANCED,
       [](Image& img) { fixture::set_free(img, 720, true); },
       {"VTOC2: reserved sector 720 marked free", "1 problems, 0 notes"},
       10},
      {"sectors above 720 in use in no file",
       DENSITY_ENHANCED,
       [](Image& img) {
         // A range and a single sector, the latter being the highest that a ten-bit link can
         // reach. Sectors above 720 are reported under VTOC2, and the counts agree, so only the
         // note remains.
         fixture::occupy(img, 900, 903);
         fixture::occupy(img, 1023, 1023);
       },
       {"VTOC2: sectors 900-903,1023 in use but in no file", "0 problems, 1 notes"},
       0},
      {"live entry after a never-used one",
       DENSITY_SINGLE,
       [](Image& img) {
         // Entries 0 and 1 stay unused, and a never-used entry ends the directory for DOS, so the
         // file in entry 2 is out of its reach. The line names the first such entry, 00, and not
         // the nearest one.
         img = fixture::blank(DENSITY_SINGLE);
         fixture::add_file(img, 2, "LATE.DAT", bytes_for(img, 2));
       },
       {"02 LATE     DAT: after never-used entry 00, not seen by DOS", "1 problems, 0 notes"},
       10},
      {"first sector a file may not hold, walked on as export walks it",
       DENSITY_SINGLE,
       [](Image& img) { put16(fixture::entry(img, 0) + 3, 360); },
       {"VTOC: sectors 4-6 in use but in no file", "00 ONE      DAT: first sector 360 outside the data sectors",
        "1 problems, 1 notes"},
       10},
      {"first sector 0 and 65535",
       DENSITY_SINGLE,
       [](Image& img) {
         // The two ends of the 16-bit field. Neither sector can be read as data, so no chain is
         // walked, all five sectors 4-8 end up in no file, and no line compares a chain's length
         // with its entry.
         put16(fixture::entry(img, 0) + 3, 0);
         put16(fixture::entry(img, 1) + 3, 65535);
       },
       {"VTOC: sectors 4-8 in use but in no file", "00 ONE      DAT: first sector 0 outside the data sectors",
        "01 TWO      DAT: first sector 65535 outside the data sectors", "2 problems, 1 notes"},
       10},
      {"first sector a boot sector on double density",
       DENSITY_DOUBLE,
       [](Image& img) { put16(fixture::entry(img, 1) + 3, 3); },
       {"VTOC: sectors 7-8 in use but in no file", "01 TWO      DAT: first sector 3 outside the data sectors",
        "1 problems, 1 notes"},
       10},
      {"count above the total",
       DENSITY_SINGLE,
       [](Image& img) { put16(fixture::entry(img, 1) + 1, 708); },
       {"01 TWO      DAT: count 708 above the total of 707", "01 TWO      DAT: chain of 2 sectors, entry says 708",
        "2 problems, 0 notes"},
       10},
      {"a name twice",
       DENSITY_SINGLE,
       [](Image& img) { std::memcpy(fixture::entry(img, 1) + 5, "ONE     DAT", 11); },
       {"01 ONE      DAT: same name as entry 00", "1 problems, 0 notes"},
       10},
      {"a deleted file of a live file's name before it",
       DENSITY_SINGLE,
       [](Image& img) {
         // The 11 bytes from byte 5 of an entry are the name, padded to 8, and the extension of 3.
         // Entry 0 then becomes a properly deleted file, with sectors 4-6 free and the count at
         // 702 + 3 = 705, so the only thing left to trip over is the equal name, which a deleted
         // entry doesn't claim.
         std::memcpy(fixture::entry(img, 1) + 5, "ONE     DAT", 11);
         set_flag(img, 0, 0x80);
         for (unsigned sector : {4u, 5u, 6u}) fixture::set_free(img, sector, true);
         fixture::set_free_count(img, 705);
       },
       {"0 problems, 0 notes"},
       0},
      {"open for output",
       DENSITY_SINGLE,
       [](Image& img) { set_flag(img, 1, 0x43); },
       {"01 TWO      DAT: open for output", "1 problems, 0 notes"},
       10},
      {"0x03 is open for output on single density",
       DENSITY_SINGLE,
       [](Image& img) { set_flag(img, 0, 0x03); },
       {"00 ONE      DAT: open for output", "1 problems, 0 notes"},
       10},
      {"subdirectory",
       DENSITY_SINGLE,
       [](Image& img) { set_flag(img, 0, 0x10); },
       {"VTOC: sectors 4-6 in use but in no file", "directory: entry 00 has flag 0x10, not a DOS 2 file",
        "1 problems, 1 notes"},
       10},
      {"unknown flags, one line each",
       DENSITY_ENHANCED,
       [](Image& img) {
         // 0xAA has the deleted bit 0x80 set but is not 0x80 itself, and still counts as unknown.
         // Entries with such flags are not walked, so the sectors of both files appear as in no
         // file.
         set_flag(img, 0, 0xAA);
         set_flag(img, 1, 0x0C);
       },
       {"VTOC: sectors 4-8 in use but in no file", "directory: entry 00 has flag 0xAA, not a DOS 2 file",
        "directory: entry 01 has flag 0x0C, not a DOS 2 file", "2 problems, 1 notes"},
       10},
      {"link to the VTOC, walked on",
       DENSITY_SINGLE,
       [](Image& img) { relink(img, 5, 360); },
       {"VTOC: sector 6 in use but in no file", "00 ONE      DAT: sector 5 links to 360, outside the data sectors",
        "1 problems, 1 notes"},
       10},
      {"link beyond the sectors a link may name",
       DENSITY_SINGLE,
       [](Image& img) { relink(img, 5, 900); },
       {"VTOC: sector 6 in use but in no file", "00 ONE      DAT: sector 5 links to 900, outside the data sectors",
        "1 problems, 1 notes"},
       10},
      {"link to sector 720 on single density",
       DENSITY_SINGLE,
       [](Image& img) { relink(img, 4, 720); },
       {"VTOC: sectors 5-6 in use but in no file", "00 ONE      DAT: sector 4 links to 720, outside the data sectors",
        "1 problems, 1 notes"},
       10},
      {"link to sector 720 on enhanced density, which ends the chain",
       DENSITY_ENHANCED,
       [](Image& img) { relink(img, 8, 720); },
       {"01 TWO      DAT: sector 8 links to 720, outside the data sectors", "1 problems, 0 notes"},
       10},
      {"link to a boot sector on double density",
       DENSITY_DOUBLE,
       [](Image& img) { relink(img, 6, 1); },
       {"00 ONE      DAT: sector 6 links to 1, outside the data sectors", "1 problems, 0 notes"},
       10},
      {"loop",
       DENSITY_SINGLE,
       [](Image& img) { relink(img, 6, 4); },
       {"00 ONE      DAT: sector 6 links back to 4, a loop", "1 problems, 0 notes"},
       10},
      {"another entry number",
       DENSITY_DOUBLE,
       [](Image& img) {
         // 9 << 2 puts entry number 9 in the upper six bits and clears the two link bits. That
         // does no harm to the chain, since the links here, 5 and 0, are below 256 and fit in the
         // next byte.
         for (unsigned s : {4u, 6u}) fixture::sector(img, s)[253] = 9 << 2;
       },
       {"00 ONE      DAT: another entry number in sectors 4,6", "1 problems, 0 notes"},
       10},
      {"count byte above the data bytes",
       DENSITY_SINGLE,
       [](Image& img) { fixture::sector(img, 7)[127] = 126; },
       {"01 TWO      DAT: count byte above 125 in sector 7", "1 problems, 0 notes"},
       10},
      {"count byte above the data bytes, double density",
       DENSITY_DOUBLE,
       [](Image& img) {
         // 254 is the first value above the 253 data bytes of a 256-byte sector and 255 the last a
         // byte can hold. Both sectors go into one line as a range.
         fixture::sector(img, 7)[255] = 254;
         fixture::sector(img, 8)[255] = 255;
       },
       {"01 TWO      DAT: count byte above 253 in sectors 7-8", "1 problems, 0 notes"},
       10},
      {"chain shorter than the count",
       DENSITY_SINGLE,
       [](Image& img) { put16(fixture::entry(img, 0) + 1, 4); },
       {"00 ONE      DAT: chain of 3 sectors, entry says 4", "1 problems, 0 notes"},
       10},
      {"chain of one sector",
       DENSITY_SINGLE,
       [](Image& img) {
         // A link of 0 ends the chain, so sector 8 drops out of the file and the entry's count of
         // 2 no longer fits. The count byte of 125 makes sector 7 a full last sector, which gives
         // no line of its own.
         relink(img, 7, 0);
         fixture::sector(img, 7)[127] = 125;
       },
       {"VTOC: sector 8 in use but in no file", "01 TWO      DAT: chain of 1 sector, entry says 2",
        "1 problems, 1 notes"},
       10},
      {"chain sectors marked free",
       DENSITY_ENHANCED,
       [](Image& img) {
         // The counts are raised with the bits so that no line about them appears: sector 5
         // belongs to the first VTOC, 702 + 1 = 703, while HIGH.DAT's 722 and 723 belong to the
         // second, 303 - 3 + 2 = 302.
         fixture::add_file(img, 2, "HIGH.DAT", bytes_for(img, 3, 3), fixture::DOS_FLAG, 721);
         for (unsigned s : {5u, 722u, 723u}) fixture::set_free(img, s, true);
         fixture::set_free_count(img, 703);
         fixture::set_free_count2(img, 302);
       },
       {"00 ONE      DAT: sector 5 marked free", "02 HIGH     DAT: sectors 722-723 marked free", "2 problems, 0 notes"},
       10},
      {"shared sectors, named on the later file",
       DENSITY_SINGLE,
       [](Image& img) { put16(fixture::entry(img, 1) + 3, 5); },
       {"VTOC: sectors 7-8 in use but in no file", "01 TWO      DAT: another entry number in sectors 5-6",
        "01 TWO      DAT: sectors 5-6 also in entry 00", "2 problems, 1 notes"},
       10},
      {"a chain through two files' sectors",
       DENSITY_SINGLE,
       [](Image& img) {
         // TWO.DAT now runs 7, 8, 5, 6, four sectors where its entry says 2, and sector 8 with its
         // 124 bytes is no longer the last. THREE.DAT starts in the middle of that chain: 8, 5, 6,
         // which matches its count of 3. Each overlap is told on the later entry only, so TWO.DAT
         // names 00 and THREE.DAT names 00 and 01.
         relink(img, 8, 5);
         fixture::set_entry(img, 2, 0x42, 3, 8, fixture::dosname("THREE.DAT"));
       },
       {"01 TWO      DAT: another entry number in sectors 5-6", "01 TWO      DAT: sectors 5-6 also in entry 00",
        "01 TWO      DAT: chain of 4 sectors, entry says 2", "01 TWO      DAT: sector 8 short before the last",
        "02 THREE    DAT: another entry number in sectors 5-6,8",
        "02 THREE    DAT: sectors 5-6,8 also in entries 00,01", "02 THREE    DAT: sector 8 short before the last",
        "5 problems, 2 notes"},
       10},
      {"flag 0x42 and 0x62 on files above 719",
       DENSITY_ENHANCED,
       [](Image& img) {
         // Passing a flag outright puts the one for files below 720 on files above it. Both ask
         // for sector 721, and as no shared sector is expected, the second file has to take the
         // ones after the first. The lock bit 0x20 carries over into the flag the line suggests,
         // 0x62 giving 0x23.
         fixture::add_file(img, 2, "HIGH.DAT", bytes_for(img, 2, 3), 0x42, 721);
         fixture::add_file(img, 3, "LOCK.DAT", bytes_for(img, 2, 4), 0x62, 721);
       },
       {"02 HIGH     DAT: flag 0x42 on a file above 719, DOS 2.5 writes 0x03",
        "03 LOCK     DAT: flag 0x62 on a file above 719, DOS 2.5 writes 0x23", "0 problems, 2 notes"},
       0},
      {"short sectors before the last",
       DENSITY_SINGLE,
       [](Image& img) {
         // Byte 127 is the count byte of a 128-byte sector. 100 and 0 are both allowed values
         // below 125, and the links still hold, so this is a note and not a problem; a full sector
         // is merely usual before the last.
         fixture::sector(img, 4)[127] = 100;
         fixture::sector(img, 5)[127] = 0;
       },
       {"00 ONE      DAT: sectors 4-5 short before the last", "0 problems, 1 notes"},
       0},
      {"empty last sector",
       DENSITY_DOUBLE,
       [](Image& img) { fixture::add_file(img, 2, "EVEN.DAT", fixture::pattern(2 * 253, 3)); },
       {"02 EVEN     DAT: empty last sector", "0 problems, 1 notes"},
       0},
      {"an empty file",
       DENSITY_SINGLE,
       [](Image& img) { fixture::add_file(img, 2, "EMPTY.DAT", {}); },
       {"02 EMPTY    DAT: empty last sector", "0 problems, 1 notes"},
       0},
      {"a name with control bytes, to a pipe as stored",
       DENSITY_SINGLE,
       [](Image& img) {
         // The string is split after \x01 because a hex escape takes every hex digit that follows
         // and would swallow the A. The zero byte inside the name ends it in the output: the B
         // behind it is not printed, and the field is filled with spaces up to its 8 characters.
         // The length of 11 is given because of that zero.
         std::memcpy(fixture::entry(img, 1) + 5,
                     "T\x1b[\x01"
                     "A\0B DAT",
                     11);
         // The name alone is no fault, so a wrong count provides a line to print it in.
         put16(fixture::entry(img, 1) + 1, 3);
       },
       {std::string("01 T\x1b[\x01"
                    "A    DAT: chain of 2 sectors, entry says 3"),
        "1 problems, 0 notes"},
       10},
  };
  for (const Fault& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a newly built disk, so a fault can't carry over to the next one. Faults that
    // need an empty disk replace it altogether.
    Image img = two_files(row.density);
    row.fault(img);
    const Result r = check(img);
    EXPECT_EQ(r.out, lines(row.out));
    // Problems on the disk are the check's result and go to standard output; nothing may reach the
    // error stream, even with status 10.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, row.status);
  }
}

// The image with the bytes a repair may change (the VTOC from byte 3 on, the
// second VTOC) taken from after: what else changed shows as a difference.
Image outside_the_map(Image before, Image after) {
  // Bytes 0-2 are not copied, so a repair that changed the DOS code or the total would be found.
  // Nor is anything from byte 128 on. Both images come in by value, which leaves the caller's
  // copies as they are for later comparisons.
  std::copy(fixture::vtoc(after) + 3, fixture::vtoc(after) + 128, fixture::vtoc(before) + 3);
  // vtoc2 gives null on a disk without a second VTOC, and then there is nothing more to copy.
  if (fixture::vtoc2(after) != nullptr)
    std::copy(fixture::vtoc2(after), fixture::vtoc2(after) + 128, fixture::vtoc2(before));
  return before;
}

// The export of each of names into the folder into: its status and the PC
// file's bytes.
std::vector<std::string> exports(const TempDir& dir, const std::string& into, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  // The result of mkdir is not looked at, so each call on one TempDir should use a new folder
  // name. Otherwise an export would meet the files of the earlier call.
  mkdir(dir.path(into).c_str(), 0755);
  for (const std::string& name : names) {
    Result r = davazar({"-e", "disk.xfd", into + "/" + name}, "", dir.dir);
    std::string got = std::to_string(r.status);
    // Only a successful export is sure to have left a file to read. A failed one is kept as its
    // status alone, so a file that can't be exported must fail with the same status after the
    // repair.
    if (r.status == 0) {
      std::vector<std::uint8_t> bytes = fixture::read_file(dir.path(into + "/" + name));
      got += std::string(bytes.begin(), bytes.end());
    }
    out.push_back(got);
  }
  return out;
}

// There is no status in a row: a disk belongs in this table only if the repair leaves no problem
// on it, so the test expects 0 throughout. Notes may remain and go into after.
struct Mend {
  const char* name;
  int density;
  std::function<void(Image&)> fault;  // applied to two_files(density)
  std::vector<std::string> changes;   // what the repair prints first
  std::vector<std::string> after;     // the check's lines on the mended disk, which the repair prints next
};

// Each fault the repair mends: it writes only the map (VTOC bytes 0-2 kept),
// the disk checks with no problem afterwards, every file exports byte for byte
// as before, and a second repair writes nothing.
TEST(Fix, MendsTheSectorMap) {
  const std::vector<Mend> rows = {
      {"free count",
       DENSITY_SINGLE,
       [](Image& img) { fixture::set_free_count(img, 703); },
       {"VTOC: free count 703 set to 702"},
       {"0 problems, 0 notes"}},
      {"reserved sectors marked free",
       DENSITY_DOUBLE,
       [](Image& img) {
         // The stored count is left at 702 while seven more bits say free. Once the bits are put
         // right the count fits again, so the repair prints no line about it.
         for (unsigned s : {0u, 1u, 2u, 3u, 360u, 365u, 720u}) fixture::set_free(img, s, true);
       },
       {"VTOC: sectors 0-3,360,365,720 marked in use"},
       {"0 problems, 0 notes"}},
      {"chain sectors marked free, count kept",
       DENSITY_SINGLE,
       [](Image& img) {
         for (unsigned s : {5u, 6u, 8u}) fixture::set_free(img, s, true);
       },
       {"VTOC: sectors 5-6,8 marked in use"},
       {"0 problems, 0 notes"}},
      {"chain sector marked free and counted",
       DENSITY_SINGLE,
       [](Image& img) {
         // Here the count was raised along with the bit, so the two agree and both are wrong. The
         // repair has to mend the bits first and count afterwards; counting first would keep 703.
         fixture::set_free(img, 5, true);
         fixture::set_free_count(img, 703);
       },
       {"VTOC: sector 5 marked in use", "VTOC: free count 703 set to 702"},
       {"0 problems, 0 notes"}},
      {"interrupted delete",
       DENSITY_SINGLE,
       [](Image& img) { set_flag(img, 0, 0x80); },
       {"VTOC: sectors 4-6 marked free", "VTOC: free count 702 set to 705"},
       {"0 problems, 0 notes"}},
      {"interrupted delete: a sector of another entry stays",
       DENSITY_SINGLE,
       [](Image& img) {
         // A deleted entry's sector is freed only if it still carries that entry's number. Sector
         // 5 now says 9 but its link still leads on to 6, so 4 and 6 are freed, 702 + 2 = 704, and
         // 5 remains in use as a note.
         set_flag(img, 0, 0x80);
         fixture::sector(img, 5)[125] = 9 << 2;
       },
       {"VTOC: sectors 4,6 marked free", "VTOC: free count 702 set to 704"},
       {"VTOC: sector 5 in use but in no file", "0 problems, 1 notes"}},
      {"interrupted delete on enhanced density",
       DENSITY_ENHANCED,
       [](Image& img) {
         // Starting at 718 the file takes 718, 719 and 721, as 720 is reserved on this density.
         // Its sectors are therefore split between the two maps, and freeing them has to raise
         // both counts: 700 to 702 and 302 to 303.
         fixture::add_file(img, 2, "HIGH.DAT", bytes_for(img, 3, 3), fixture::DOS_FLAG, 718);
         set_flag(img, 2, 0x80);
       },
       {"VTOC: sectors 718-719 marked free", "VTOC: free count 700 set to 702", "VTOC2: sector 721 marked free",
        "VTOC2: free count 302 set to 303"},
       {"0 problems, 0 notes"}},
      {"708 form: sector 720 of a file marked free",
       DENSITY_SINGLE,
       [](Image& img) {
         // TWO.DAT is lengthened by hand to 7, 8, 720, with its entry's count set to 3. The stored
         // 702 is already right for 720 in use, so only the bit is mended. Sector 8 with 124 bytes
         // is now in the middle of the chain, hence the note that stays.
         put16(fixture::vtoc(img) + 1, 708);
         fixture::set_data(img, 720, 1, 0, fixture::pattern(20));
         relink(img, 8, 720);
         put16(fixture::entry(img, 1) + 1, 3);
         fixture::set_free(img, 720, true);
       },
       {"VTOC: sector 720 marked in use"},
       {"01 TWO      DAT: sector 8 short before the last", "0 problems, 1 notes"}},
      {"second VTOC's repeat alone",
       DENSITY_ENHANCED,
       [](Image& img) { fixture::vtoc2(img)[5] ^= 0x01; },
       {"VTOC2: repeat of the VTOC mended at sector 95"},
       {"0 problems, 0 notes"}},
      {"second VTOC's repeat, count and sector 720",
       DENSITY_ENHANCED,
       [](Image& img) {
         // Three faults in the second VTOC only. Bit 0 of byte 5 is sector 48 + 5 * 8 + 7 = 95.
         // Sector 720 becomes reserved again and is not counted, which gives 303.
         fixture::vtoc2(img)[5] ^= 0x01;
         fixture::set_free(img, 720, true);
         fixture::set_free_count2(img, 9);
       },
       {"VTOC2: repeat of the VTOC mended at sector 95", "VTOC2: sector 720 marked in use",
        "VTOC2: free count 9 set to 303"},
       {"0 problems, 0 notes"}},
      {"bits above 720 and both counts",
       DENSITY_ENHANCED,
       [](Image& img) {
         // HIGH.DAT takes 800-802, so the right second count is 303 - 3 = 300. Both stored counts
         // are far off, one below and one above, which shows that they are counted anew and not
         // adjusted by the number of bits mended.
         fixture::add_file(img, 2, "HIGH.DAT", bytes_for(img, 3, 3), fixture::DOS_FLAG, 800);
         fixture::set_free(img, 801, true);
         fixture::set_free(img, 7, true);
         fixture::set_free_count(img, 0);
         fixture::set_free_count2(img, 1000);
       },
       {"VTOC: sector 7 marked in use", "VTOC: free count 0 set to 702", "VTOC2: sector 801 marked in use",
        "VTOC2: free count 1000 set to 300"},
       {"0 problems, 0 notes"}},
      {"VTOC bytes 0-2 and 5-9 kept",
       DENSITY_SINGLE,
       [](Image& img) {
         // The odd total is only a note and has to survive, as VTOC bytes 0-2 are not the repair's
         // to change. The wrong free count gives it a reason to write the sector at all.
         put16(fixture::vtoc(img) + 1, 701);
         std::memcpy(fixture::vtoc(img) + 5, "\x01\x02\x03\x04\x05", 5);
         fixture::set_free_count(img, 1);
       },
       {"VTOC: free count 1 set to 702"},
       {"VTOC: total of 701 sectors", "0 problems, 1 notes"}},
  };
  // HIGH.DAT is on a few of the disks only, and some rows delete a file. Such an export fails
  // before the repair and has to fail in the same way after it.
  const std::vector<std::string> names = {"ONE.DAT", "TWO.DAT", "HIGH.DAT"};
  for (const Mend& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    Image img = two_files(row.density);
    row.fault(img);
    fixture::save(img, dir.path("disk.xfd"));
    // This has to come before the repair, which writes to the same disk.xfd.
    const std::vector<std::string> before = exports(dir, "before", names);
    Result r = davazar({"-f", "disk.xfd"}, "", dir.dir);
    EXPECT_EQ(r.out, lines(row.changes) + lines(row.after));
    EXPECT_EQ(r.status, 0);
    const Image fixed = fixture::load(dir.path("disk.xfd"));
    // Catches a repair that prints its lines but writes nothing.
    EXPECT_NE(fixed, img);
    // Comparing inside EXPECT_TRUE makes a failure print the short message in place of every byte
    // of two images.
    EXPECT_TRUE(outside_the_map(img, fixed) == fixed) << "a byte outside the sector map changed";
    EXPECT_TRUE(exports(dir, "after", names) == before) << "a file exports otherwise";
    r = unchanged_by({"-c", "disk.xfd"}, dir, "disk.xfd");
    EXPECT_EQ(r.out, lines(row.after));
    EXPECT_EQ(r.status, 0);
    // The second repair prints the check's lines alone, with none from changes, for there is
    // nothing left to mend.
    r = unchanged_by({"-f", "disk.xfd"}, dir, "disk.xfd");
    EXPECT_EQ(r.out, lines(row.after));
    EXPECT_EQ(r.status, 0);
  }
}

struct Keep {
  const char* name;
  int density;
  std::function<void(Image&)> fault;  // applied to two_files(density)
  std::vector<std::string> out;
  int status;
  std::vector<unsigned> in_use;  // sectors still marked in use after the repair
};

// What no rule frees stays in use: boot code, the sectors of a damaged chain
// after its damage, a shared sector, a deleted entry's sectors that a live
// chain holds or that carry another number.
TEST(Fix, KeepsInUseWhatNoRuleFrees) {
  const std::vector<Keep> rows = {
      {"boot code beyond sector 3",
       DENSITY_SINGLE,
       [](Image& img) {
         // With no entry in the directory, nothing says whether sectors 4-9 are leftovers or code
         // that the boot sectors load. Freeing them would let the next file written overwrite
         // them.
         img = fixture::blank(DENSITY_SINGLE);
         fixture::occupy(img, 4, 9);
       },
       {"VTOC: sectors 4-9 in use but in no file", "0 problems, 1 notes"},
       0,
       {4, 5, 6, 7, 8, 9}},
      {"a chain that leaves the data sectors",
       DENSITY_SINGLE,
       [](Image& img) { relink(img, 4, 360); },
       {"VTOC: sectors 5-6 in use but in no file", "00 ONE      DAT: sector 4 links to 360, outside the data sectors",
        "1 problems, 1 notes"},
       10,
       {4, 5, 6}},
      {"a chain with a loop, its sectors marked free",
       DENSITY_DOUBLE,
       [](Image& img) {
         // Bits and count agree with each other, 702 + 3 = 705, but the file still needs its
         // sectors. The walk reaches 4, 5 and 6 before it meets the loop, and that is enough to
         // mark them in use. The loop itself is not the map's business and leaves the status at
         // 10.
         relink(img, 6, 4);
         for (unsigned s : {4u, 5u, 6u}) fixture::set_free(img, s, true);
         fixture::set_free_count(img, 705);
       },
       {"VTOC: sectors 4-6 marked in use", "VTOC: free count 705 set to 702",
        "00 ONE      DAT: sector 6 links back to 4, a loop", "1 problems, 0 notes"},
       10,
       {4, 5, 6}},
      {"a shared sector",
       DENSITY_SINGLE,
       [](Image& img) { put16(fixture::entry(img, 1) + 3, 5); },
       {"VTOC: sectors 7-8 in use but in no file", "01 TWO      DAT: another entry number in sectors 5-6",
        "01 TWO      DAT: sectors 5-6 also in entry 00", "2 problems, 1 notes"},
       10,
       {4, 5, 6, 7, 8}},
      {"a deleted entry's sectors in a live chain",
       DENSITY_SINGLE,
       [](Image& img) {
         // ONE.DAT is deleted, but TWO.DAT now runs 7, 8, 5, 6. Sectors 5 and 6 still carry number
         // 0, so going by the number alone would free them from under a live file. Only 4 is
         // freed, and the count goes from 702 to 703.
         set_flag(img, 0, 0x80);
         relink(img, 8, 5);
       },
       {"VTOC: sector 4 marked free", "VTOC: free count 702 set to 703",
        "01 TWO      DAT: another entry number in sectors 5-6", "01 TWO      DAT: chain of 4 sectors, entry says 2",
        "01 TWO      DAT: sector 8 short before the last", "2 problems, 1 notes"},
       10,
       {5, 6, 7, 8}},
      {"a subdirectory's sectors behind a deleted entry",
       DENSITY_SINGLE,
       [](Image& img) {
         // The entry names sector 9 and a count of 8, but nothing here gives sectors 9-16 the
         // number 2 in their last bytes. The entry's count alone is no ground to free them, so the
         // whole range stays.
         fixture::occupy(img, 9, 16);
         fixture::set_entry(img, 2, 0x80, 8, 9, fixture::dosname("OLD.DIR"));
       },
       {"VTOC: sectors 9-16 in use but in no file", "0 problems, 1 notes"},
       0,
       {9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Keep& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    Image img = two_files(row.density);
    row.fault(img);
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-f", "disk.xfd"}, "", dir.dir);
    EXPECT_EQ(r.out, lines(row.out));
    EXPECT_EQ(r.status, row.status);
    const Image fixed = fixture::load(dir.path("disk.xfd"));
    // The printed lines could be right while the written map is not, so the bits are read back
    // from the saved file.
    for (unsigned s : row.in_use) EXPECT_FALSE(fixture::is_free(fixed, s)) << "sector " << s;
    // Only the bytes are compared here, not the output: a second repair has to leave the disk
    // alone even where problems remain.
    unchanged_by({"-f", "disk.xfd"}, dir, "disk.xfd");
  }
}

// Nothing is written, and the cause is the check's own line.
TEST(Fix, RefusesWhatItMustNotTouch) {
  // out is the complete output with its space and newline, not a list for lines(): a refused
  // repair prints the one cause and no totals. The status is 10 in every row, so it has no field.
  struct Row {
    const char* name;
    int density;
    std::function<void(Image&)> fault;  // applied to two_files(density)
    std::string out;
  };
  const std::vector<Row> rows = {
      {"subdirectory", DENSITY_SINGLE,
       [](Image& img) {
         // The free count of 0 is a fault the repair would otherwise mend. It shows that the
         // refusal covers the whole disk and not just the entry with the strange flag.
         set_flag(img, 0, 0x10);
         fixture::set_free_count(img, 0);
       },
       "directory: entry 00 has flag 0x10, not a DOS 2 file \n"},
      {"the first of several unknown flags", DENSITY_ENHANCED,
       [](Image& img) {
         // The flags are set in reverse order, so the test can't pass by luck of the writing
         // order: the line has to name the lowest entry, and only that one.
         set_flag(img, 1, 0xAA);
         set_flag(img, 0, 0x0C);
       },
       "directory: entry 00 has flag 0x0C, not a DOS 2 file \n"},
      {"DOS 1", DENSITY_SINGLE,
       [](Image& img) {
         fixture::vtoc(img)[0] = 1;
         fixture::set_free_count(img, 0);
       },
       "VTOC: DOS 1 disk, files not checked \n"},
      {"short image", DENSITY_SINGLE,
       [](Image& img) {
         // Two reasons to refuse at once. The missing sector is told, not the subdirectory, so the
         // length of the image is looked at before the directory. The next row shows the same for
         // a DOS 1 disk.
         cut_to(img, 719);
         set_flag(img, 0, 0x10);
       },
       "image: holds 719 of 720 sectors \n"},
      {"short DOS 1 image", DENSITY_SINGLE,
       [](Image& img) {
         fixture::vtoc(img)[0] = 1;
         cut_to(img, 719);
       },
       "image: holds 719 of 720 sectors \n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    Image img = two_files(row.density);
    row.fault(img);
    fixture::save(img, dir.path("disk.xfd"));
    const Result r = unchanged_by({"-f", "disk.xfd"}, dir, "disk.xfd");
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.status, 10);
  }
}

// Both letters on every density, as XFD and as ATR: a wrong free count (both
// counts on enhanced density) found, mended, found mended, and left alone.
TEST(Fix, EveryLayoutAndForm) {
  for (const fixture::Layout& l : fixture::every_layout()) {
    for (const char* image : {"disk.xfd", "disk.atr"}) {
      SCOPED_TRACE(std::string(l.name) + " " + image);
      TempDir dir;
      // full_boot marks the layout whose first three sectors are stored at full length, which
      // shifts where the later sectors lie in the file. The expected lines are the same for every
      // layout, since they speak of sector numbers only.
      Image img = l.full_boot ? fixture::full_boot_sectors(two_files(l.density)) : two_files(l.density);
      fixture::set_free_count(img, 600);
      const bool enhanced = l.density == DENSITY_ENHANCED;
      // The second count exists on enhanced density alone. Both values are wrong there, so that
      // density expects one line more in found and in mended, and 2 problems.
      if (enhanced) fixture::set_free_count2(img, 200);
      fixture::save(img, dir.path(image));
      std::vector<std::string> found = {"VTOC: free count 600, 702 sectors marked free"};
      std::vector<std::string> mended = {"VTOC: free count 600 set to 702"};
      if (enhanced) {
        found.push_back("VTOC2: free count 200, 303 sectors marked free");
        mended.push_back("VTOC2: free count 200 set to 303");
      }
      found.push_back("1 problems, 0 notes");
      if (enhanced) found.back() = "2 problems, 0 notes";
      mended.push_back("0 problems, 0 notes");
      Result r = unchanged_by({"-c", image}, dir, image);
      EXPECT_EQ(r.out, lines(found));
      EXPECT_EQ(r.status, 10);
      r = davazar({"-f", image}, "", dir.dir);
      EXPECT_EQ(r.out, lines(mended));
      EXPECT_EQ(r.status, 0);
      // The expected disk is the faulty one with just the counts put right, compared in full. This
      // is stricter than outside_the_map, since it also fixes every bit of the map.
      Image fixed = img;
      fixture::set_free_count(fixed, 702);
      if (enhanced) fixture::set_free_count2(fixed, 303);
      EXPECT_EQ(fixture::load(dir.path(image)), fixed);
      // The check comes first and the repair second, both on the mended file, and neither may
      // change it or find anything more.
      for (const char* letter : {"-c", "-f"}) {
        r = unchanged_by({letter, image}, dir, image);
        EXPECT_EQ(r.out, lines({"0 problems, 0 notes"}));
        EXPECT_EQ(r.status, 0);
      }
    }
  }
}

// Names after the image are ignored by both letters; a letter of more
// characters counts by its second.
TEST(Check, NamesAfterTheImageAndLongerLetters) {
  TempDir dir;
  Image img = two_files(DENSITY_SINGLE);
  fixture::set_free_count(img, 9);
  fixture::save(img, dir.path("disk.xfd"));
  // Neither name is looked for: NONE.DAT is not on the disk, and there is no file ONE.DAT in the
  // folder, yet no complaint is expected. The check has to come before the repair, as it needs the
  // wrong count of 9 still in place.
  Result r = unchanged_by({"-check", "disk.xfd", "ONE.DAT", "NONE.DAT"}, dir, "disk.xfd");
  EXPECT_EQ(r.out, lines({"VTOC: free count 9, 702 sectors marked free", "1 problems, 0 notes"}));
  EXPECT_EQ(r.status, 10);
  // By its second character this is -f, the repair. The disk is mended and not formatted, and the
  // name after it doesn't limit the repair to one file.
  r = davazar({"-format", "disk.xfd", "ONE.DAT"}, "", dir.dir);
  EXPECT_EQ(r.out, lines({"VTOC: free count 9 set to 702", "0 problems, 0 notes"}));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
