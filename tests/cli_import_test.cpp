// Import: the PC file in 125-byte blocks, lowest free sectors first, the entry
// in the first reusable slot, a file of the same name replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the two lines a successful import prints. The arguments come in the other order than they
// are printed: the 11-character disk name stands first, padded with spaces and without a dot, and
// the PC name follows exactly as it was given on the command line.
std::string lines(const std::string& pc, const std::string& disk, int slot) {
  return disk + " " + pc + " \nimport DIR:" + std::to_string(slot) + " \n";
}

// A file takes size / 125 + 1 sectors, so its last sector holds fewer than 125 bytes and may hold
// none. 125 bytes fill sector 4 and still take sector 5 with a count of 0; 126 bytes take the same
// two sectors with counts 125 and 1.
TEST(Import, BlocksOf125BytesInTheLowestFreeSectors) {
  struct Case {
    std::size_t size;
    std::vector<unsigned> sectors;
    std::vector<unsigned> counts;
  };
  const std::vector<Case> cases = {
      {0, {4}, {0}}, {1, {4}, {1}}, {125, {4, 5}, {125, 0}}, {126, {4, 5}, {125, 1}}, {250, {4, 5, 6}, {125, 125, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir dir;
    fixture::Image img = fixture::blank();
    // Three live entries of no length push the new file into slot 3. With slot 0 the entry number
    // in each data sector would be 0, and a missing or misplaced number could not be told from a
    // right one.
    for (int slot = 0; slot < 3; slot++) fixture::set_entry(img, slot, 0x42, 0, 0, "EMPTY" + std::to_string(slot));
    fixture::save(img, dir.path("disk.xfd"));
    const Bytes data = fixture::pattern(c.size, 7);
    fixture::write_file(dir.path("game.bas"), data);

    Result r = davazar({"-i", "disk.xfd", "game.bas"}, "", dir.dir);
    EXPECT_EQ(r.out, lines("game.bas", "GAME    BAS", 3));
    EXPECT_EQ(r.status, 0);
    fixture::Image after = fixture::load(dir.path("disk.xfd"));
    const std::uint8_t* e = fixture::entry(after, 3);
    // The 16 bytes of an entry are the flag, the sector count and the first sector (two bytes
    // each, low byte first), then eight characters of name and three of extension, padded with
    // spaces and without the dot.
    EXPECT_EQ(Bytes(e, e + 16), Bytes({0x42, static_cast<std::uint8_t>(c.sectors.size()), 0, 4, 0, 'G', 'A', 'M', 'E',
                                       ' ', ' ', ' ', ' ', 'B', 'A', 'S'}));
    EXPECT_EQ(fixture::free_count(after), 707 - c.sectors.size());
    for (std::size_t i = 0; i < c.sectors.size(); i++) {
      const std::uint8_t* p = fixture::sector(after, c.sectors[i]);
      unsigned link = i + 1 < c.sectors.size() ? c.sectors[i + 1] : 0;
      // The entry number sits in the upper six bits and the link's bits 8-9 in the lower two. Slot
      // 3 gives 3 << 2 = 12, and the links of this test are all below 256, so they add nothing
      // here.
      EXPECT_EQ(p[125], 3 << 2) << "entry number, link high bits";
      EXPECT_EQ(p[126], link);
      EXPECT_EQ(p[127], c.counts[i]);
      EXPECT_FALSE(fixture::is_free(after, c.sectors[i]));
    }
    // img is still the disk as it was before the import. Putting the same file into it with the
    // fixture and comparing whole images also catches a change to any byte that the checks above
    // do not look at.
    fixture::add_file(img, 3, "GAME.BAS", data);
    EXPECT_EQ(after, img);
    EXPECT_EQ(fixture::check(after), "");
  }
}

// The whole name opens the PC file; the part after the last slash or
// backslash names the disk file.
TEST(Import, PcNameWithAPath) {
  // Slashes, backslashes and a mix of both must lead to the same disk name. Since the first line
  // printed repeats the PC name, each row also shows that the path comes out as it was typed.
  for (const char* pc_name : {"C:\\WORK\\GAME.BAS", "sub/game.bas", "./game.bas", "C:\\WORK/GAME.BAS"}) {
    SCOPED_TRACE(pc_name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::save(img, dir.path("disk.xfd"));
    const Bytes data = fixture::pattern(300, 11);
    const std::string pc_path = host_path(dir.dir, pc_name);
    // The result is not checked because the folder may be there already, as it is for ./game.bas.
    // If a folder could not be made, writing the PC file into it is the next step.
    mkdir(pc_path.substr(0, pc_path.rfind('/')).c_str(), 0755);
    fixture::write_file(pc_path, data);
    Result r = davazar({"-i", "disk.xfd", pc_name}, "", dir.dir);
    EXPECT_EQ(r.out, lines(pc_name, "GAME    BAS", 0));
    fixture::add_file(img, 0, "GAME.BAS", data);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// Only 356-359 are left free below the VTOC, and 370 is taken to put a gap behind the directory.
// 1000 bytes need 1000 / 125 + 1 = 9 sectors, so the chain has to jump from 359 to 369 and again
// from 369 to 371.
TEST(Import, SkipsTheVtocAndDirectorySectors) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  for (unsigned s = 4; s <= 355; s++) fixture::set_free(img, s, false);
  fixture::set_free(img, 370, false);
  // set_free changes the bitmap alone, so the count is set by hand: 352 sectors from 4 to 355 and
  // sector 370 are gone from the 707. The consistency check at the end depends on the two
  // agreeing.
  fixture::set_free_count(img, 707 - 352 - 1);
  fixture::save(img, dir.path("disk.atr"));
  fixture::write_file(dir.path("BIG.DAT"), fixture::pattern(1000));
  davazar({"-i", "disk.atr", "BIG.DAT"}, "", dir.dir);

  fixture::Image after = fixture::load(dir.path("disk.atr"));
  std::vector<unsigned> chain;
  // Follows the chain as DOS would: the first sector comes from bytes 3-4 of the entry, each next
  // one from the ten-bit link, whose bits 8-9 are the low two bits of byte 125. A link of 0 ends
  // the file.
  for (unsigned s = fixture::entry(after, 0)[3] | (fixture::entry(after, 0)[4] << 8); s != 0;) {
    chain.push_back(s);
    const std::uint8_t* p = fixture::sector(after, s);
    s = ((p[125] & 3u) << 8) | p[126];
  }
  EXPECT_EQ(chain, (std::vector<unsigned>{356, 357, 358, 359, 369, 371, 372, 373, 374}));
  EXPECT_EQ(fixture::sector(after, 359)[125], 0x01) << "link 369 has its high bits in byte 125";
  EXPECT_EQ(fixture::sector(after, 359)[126], 369 - 256);
  EXPECT_EQ(fixture::check(after), "");
}

// A slot is reusable when its flag is exactly 0x00 (unused) or 0x80 (deleted). Testing the high
// bit alone would be wrong: 0xC0 and 0xAA have it set too, and the rows with them expect the
// import to pass those slots by.
TEST(Import, TakesTheFirstReusableSlot) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> flags;  // of slots 0, 1, ...
    int slot;
  };
  const std::vector<Case> cases = {
      {"fresh disk", {}, 0},
      {"after a live file", {0x42}, 1},
      {"a deleted entry", {0x42, 0x80, 0x00}, 1},
      {"never an entry that holds a file", {0x62, 0x43, 0x03, 0x22, 0x40, 0xC0, 0x41}, 7},
      {"never an entry DOS 2 does not write", {0x42, 0x10}, 2},
      {"a deleted entry after subdirectories and unknown flags", {0x10, 0x0C, 0xAA, 0x80}, 3},
      {"entry 10", std::vector<std::uint8_t>(10, 0x42), 10},
      {"entry 63", std::vector<std::uint8_t>(63, 0x42), 63},
      {"every entry of an unknown flag: the directory is full", std::vector<std::uint8_t>(64, 0x10), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    // The names differ from A.B in every slot, so no file is replaced and the choice of slot
    // depends on the flags alone. Slots beyond the list keep the 0x00 of a blank disk.
    for (std::size_t i = 0; i < c.flags.size(); i++)
      fixture::set_entry(img, static_cast<int>(i), c.flags[i], 0, 0, "OTHER" + std::to_string(i));
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("A.B"), {'x'});
    Result r = davazar({"-i", "disk.xfd", "A.B"}, "", dir.dir);
    // A slot of -1 stands for a full directory. The program then prints its first line, with the
    // names, before the message, and the image must come back byte for byte.
    if (c.slot < 0) {
      EXPECT_EQ(r.out, "A       B   A.B \nNo space in directory left! \n");
      EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
      continue;
    }
    EXPECT_EQ(r.out, lines("A.B", "A       B  ", c.slot));
    fixture::add_file(img, c.slot, "A.B", {'x'});
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
    EXPECT_EQ(fixture::check(img), "");
  }
}

// The old file is deleted first: its sectors are free for the new one, which
// takes the first reusable slot, possibly below the old one.
TEST(Import, ReplacesAFileOfTheSameName) {
  // The old GAME.BAS of 500 bytes has 500 / 125 + 1 = 5 sectors, 6-10. The new one of 300 bytes
  // needs 3 and gets 6, 7 and 8 out of those, while its entry moves from slot 2 to slot 1, the
  // deleted one below it.
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(10));
  fixture::add_file(img, 1, "GONE.DAT", fixture::pattern(10), 0x80);
  fixture::add_file(img, 2, "GAME.BAS", fixture::pattern(500));
  fixture::save(img, dir.path("disk.xfd"));
  const Bytes data = fixture::pattern(300, 9);
  fixture::write_file(dir.path("GAME.BAS"), data);

  Result r = davazar({"-i", "disk.xfd", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, lines("GAME.BAS", "GAME    BAS", 1));
  // The expected disk is built in the order the import works: delete, then store. Doing it the
  // other way round would put the new file behind sector 10, as 6-10 would still be in use.
  fixture::Image expected = img;
  // Deleting changes just the flag byte of the entry. The name, length and first sector stay in
  // slot 2, and since the new file goes into slot 1 they are still there at the end.
  fixture::entry(expected, 2)[0] = 0x80;
  for (unsigned s = 6; s <= 10; s++) fixture::set_free(expected, s, true);
  fixture::set_free_count(expected, fixture::free_count(expected) + 5);
  std::vector<unsigned> chain = fixture::add_file(expected, 1, "GAME.BAS", data);
  EXPECT_EQ(chain, (std::vector<unsigned>{6, 7, 8}));
  fixture::Image after = fixture::load(dir.path("disk.xfd"));
  EXPECT_EQ(after, expected);
  EXPECT_EQ(fixture::check(after), "");

  r = davazar({"-e", "disk.xfd", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(fixture::read_file(dir.path("GAME.BAS")), data);
}

// Each row runs against a full directory. The first two therefore also fix the order of the
// checks: a PC file that can't be opened is reported before the search for a slot could fail.
TEST(Import, FailuresLeaveTheImageAsItWas) {
  struct Case {
    const char* name;
    std::string pc_name;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"no such PC file", "NONE.BAS", "NONE    BAS NONE.BAS \nCan't open file NONE.BAS on PC! \n"},
      {"a folder", "FOLDER", "FOLDER      FOLDER \nCan't open file FOLDER on PC! \n"},
      {"directory full", "NEW.DAT", "NEW     DAT NEW.DAT \nNo space in directory left! \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (int slot = 0; slot < 64; slot++) fixture::set_entry(img, slot, 0x42, 0, 0, "F" + std::to_string(slot));
    fixture::save(img, dir.path("disk.xfd"));
    mkdir(dir.path("FOLDER").c_str(), 0755);
    fixture::write_file(dir.path("NEW.DAT"), {1, 2, 3});
    Result r = davazar({"-i", "disk.xfd", c.pc_name}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// A disk name no DOS command could name, once cut to 8 and 3 characters, is
// refused after the first line and before the PC file is opened: an empty
// name field, or a field holding a space, one of . * ? > : , or a byte
// outside 0x21-0x7E. The other printable characters, and a leading digit,
// are taken.
TEST(Import, RefusesNamesNoDosCommandCouldName) {
  struct Case {
    const char* name;
    std::string pc_name;
    std::string out;   // empty: imported as name11
    std::string name11;
  };
  // The name ends at the first dot and is cut to 8 characters, the extension to 3, before anything
  // is judged. So game.v2.bas has the extension "V2." and is refused for its dot, while
  // ABCDEFGH*.BAS loses its star in the cut and is imported as ABCDEFGH.BAS.
  const std::vector<Case> cases = {
      {"a dot file", ".profile", "        PRO .profile \nBad file name .profile! \n", ""},
      {"a folder's name", "dir/", "            dir/ \nBad file name dir/! \n", ""},
      {"an empty name", "", "             \nBad file name ! \n", ""},
      {"a leading space", " x.bas", " X      BAS  x.bas \nBad file name  x.bas! \n", ""},
      {"a star the shell left", "*.bas", "*       BAS *.bas \nBad file name *.bas! \n", ""},
      {"a question mark", "ab?.dat", "AB?     DAT ab?.dat \nBad file name ab?.dat! \n", ""},
      {"a second dot", "game.v2.bas", "GAME    V2. game.v2.bas \nBad file name game.v2.bas! \n", ""},
      {"a space inside", "my game.bas", "MY GAME BAS my game.bas \nBad file name my game.bas! \n", ""},
      {"a space in the extension", "game. x", "GAME     X  game. x \nBad file name game. x! \n", ""},
      {"UTF-8", "\xc3\x84pfel.txt", "\xc3\x84PFEL  TXT \xc3\x84pfel.txt \nBad file name \xc3\x84pfel.txt! \n", ""},
      {"a control byte", "a\tb.dat", "A\tB     DAT a\tb.dat \nBad file name a\tb.dat! \n", ""},
      {"DEL", "a\x7f.dat", "A\x7f      DAT a\x7f.dat \nBad file name a\x7f.dat! \n", ""},
      {"a folder separator", "a>b.dat", "A>B     DAT a>b.dat \nBad file name a>b.dat! \n", ""},
      {"a colon", "d1:x.dat", "D1:X    DAT d1:x.dat \nBad file name d1:x.dat! \n", ""},
      {"a comma, as an export of such a disk name leaves it", "a,b.dat",
       "A,B     DAT a,b.dat \nBad file name a,b.dat! \n", ""},
      {"a comma in the extension", "ab.d,t", "AB      D,T ab.d,t \nBad file name ab.d,t! \n", ""},
      {"a star cut off", "ABCDEFGH*.BAS", "", "ABCDEFGHBAS"},
      {"a space cut off", "ABCDEFGH IJ.BAS", "", "ABCDEFGHBAS"},
      {"an underscore", "bd_25th.xex", "", "BD_25TH XEX"},
      {"an ampersand", "msx&dli.obx", "", "MSX&DLI OBX"},
      {"a leading digit and other printable characters", "1!#$%&'(.)-@", "", "1!#$%&'()-@"},
      {"brackets, braces and a tilde", "[a]{b}~.^_`", "", "[A]{B}~ ^_`"},
      {"a semicolon, a plus and an equals sign", "a;b+c=d.e", "", "A;B+C=D E  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test of c.out keeps the row *.bas running on the Windows build: it is refused by name,
    // so it needs no PC file with a star in it.
    if (c.out.empty() && windows_build() && std::strchr(c.pc_name.c_str(), '*') != nullptr)
      continue;  // no PC file can bear a star there
    if (windows_build() && c.pc_name[0] == '\xc3') continue;  // the argument reaches it in the ANSI code page
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::save(img, dir.path("disk.xfd"));
    mkdir(dir.path("dir").c_str(), 0755);
    // These two and the folder above exist, so their rows cannot fail for want of a PC file. The
    // other refused names have no file behind them and must still be answered with "Bad file
    // name", not with "Can't open file".
    fixture::write_file(dir.path(".profile"), {'x'});
    fixture::write_file(dir.path(" x.bas"), {'x'});
    if (c.out.empty()) fixture::write_file(dir.path(c.pc_name), {'x'});
    Result r = davazar({"-i", "disk.xfd", c.pc_name}, "", dir.dir);
    if (c.out.empty()) {
      EXPECT_EQ(r.out, lines(c.pc_name, c.name11, 0));
      EXPECT_EQ(r.status, 0);
      fixture::add_file(img, 0, c.name11, {'x'});
    } else {
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.status, 10);
    }
    // One comparison serves both outcomes: after a refusal img is still the blank disk that was
    // saved, after an import it holds the file the fixture added.
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// The space a file needs is its size / 125 + 1 sectors, counted among the free
// sectors once the file it replaces, the first live file of that name, is
// given back; a second one of that name stays as it is.
TEST(Import, RefusesWhatDoesNotFitWithoutLosingTheOldFile) {
  struct Case {
    const char* name;
    unsigned free_after_old;  // free sectors besides the old file's
    std::size_t old_size;     // 0: no old file
    std::size_t new_size;
    bool fits;
    unsigned only_free = 0;     // when set, the one free sector, in place of the lowest
    std::size_t last_size = 0;  // when set, a second live GAME.BAS after the old one
  };
  // The sizes sit on both sides of a sector boundary. An old file of 250 bytes gives back 3
  // sectors; 374 bytes need 374 / 125 + 1 = 3 and fit, 375 need 4 and do not. In the last row the
  // old file gives back 1 sector, and the 3 of its namesake must not be added to it.
  const std::vector<Case> cases = {
      {"full disk, empty file", 0, 0, 0, false},
      {"one free sector, 124 bytes", 1, 0, 124, true},
      {"one free sector, 125 bytes", 1, 0, 125, false},
      {"only the last sector below the VTOC free", 1, 0, 124, true, 359},
      {"only sector 719 free", 1, 0, 124, true, 719},
      {"replace into the old sectors", 0, 250, 374, true},
      {"replace, one sector short", 0, 250, 375, false},
      {"replace, old sectors and free ones", 2, 1, 374, true},
      {"replace, old sectors and free ones, short", 2, 1, 375, false},
      {"two of the name: the first one's sectors count", 0, 250, 374, true, 0, 1},
      {"two of the name: the last one's sectors do not count", 0, 1, 374, false, 0, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    // The order of the slots matters: the GAME.BAS to be replaced is in slot 0, ahead of its
    // namesake in slot 2. OTHER.DAT sits in slot 1 even when there is no old file, so a new file
    // lands in slot 0 in every row that fits.
    if (c.old_size > 0) fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(c.old_size));
    fixture::add_file(img, 1, "OTHER.DAT", fixture::pattern(20));
    if (c.last_size > 0) fixture::add_file(img, 2, "GAME.BAS", fixture::pattern(c.last_size, 2));
    unsigned kept = 0;
    // Leaves the lowest free_after_old sectors free, or just only_free when that is set, and marks
    // the rest as used. It runs after the files are placed, so their sectors are no longer free
    // and are passed over without being counted.
    for (unsigned s = 1; s <= 719; s++) {
      if (!fixture::is_free(img, s) || (s >= 360 && s <= 368)) continue;
      if (c.only_free != 0 ? s == c.only_free : kept < c.free_after_old) {
        kept++;
      } else {
        fixture::set_free(img, s, false);
      }
    }
    fixture::set_free(img, 720, true);  // never offered: does not count
    fixture::set_free(img, 361, true);
    // The count leaves out 720 and 361, whose bits were just set. If the space check took those
    // two bits for space, the empty file on the full disk, which needs one sector, would be
    // accepted.
    fixture::set_free_count(img, c.free_after_old);
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("GAME.BAS"), fixture::pattern(c.new_size, 4));

    Result r = davazar({"-i", "disk.xfd", "GAME.BAS"}, "", dir.dir);
    EXPECT_EQ(r.status, failed(r.out));
    fixture::Image after = fixture::load(dir.path("disk.xfd"));
    if (c.fits) {
      EXPECT_EQ(r.out, lines("GAME.BAS", "GAME    BAS", 0));
      EXPECT_EQ(fixture::check(after), "");
      if (c.last_size > 0) {
        // The second GAME.BAS must keep its whole entry, its flag included: an import replaces one
        // file of the name and not every one.
        EXPECT_TRUE(std::equal(fixture::entry(after, 2), fixture::entry(after, 2) + 16, fixture::entry(img, 2)));
      }
    } else {
      EXPECT_EQ(r.out, "GAME    BAS GAME.BAS \nNo space on disk left for GAME.BAS! \n");
      // The old GAME.BAS is still part of img, so equality shows that the space is checked before
      // the old file is deleted.
      EXPECT_EQ(after, img);
    }
  }
}

// A file that grows while it is read (a file of /proc says it is empty) runs
// out of sectors after its first block: what was stored stays consistent.
TEST(Import, DiskRunningOutMidFileKeepsTheImageConsistent) {
  const std::string source = "/proc/version";
  Bytes content;
  // Where the file can't be read, content stays empty, and the test below then skips instead of
  // failing.
  try {
    content = fixture::read_file(source);
  } catch (const std::exception&) {
  }
  struct stat st;
  // The test needs a file that reports a size of 0 yet delivers at least one full block. The space
  // check then asks for 0 / 125 + 1 = 1 sector and passes, and the shortage shows up later, while
  // the data is being stored.
  if (content.size() < 125 || stat(source.c_str(), &st) != 0 || st.st_size != 0)
    GTEST_SKIP() << source << " does not serve here";
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::fill_disk(img);
  fixture::set_free(img, 30, true);
  fixture::set_free_count(img, 1);
  fixture::save(img, dir.path("disk.xfd"));

  Result r = davazar({"-i", "disk.xfd", source}, "", dir.dir);
  EXPECT_EQ(r.out, "VERSION     /proc/version \nimport DIR:0 \nNo space on disk left for /proc/version! \n");
  fixture::Image after = fixture::load(dir.path("disk.xfd"));
  EXPECT_EQ(fixture::check(after), "");
  // What must remain is a file of one sector: a full block of 125 bytes in sector 30 with a link
  // of 0. Unlike a finished import, its chain ends with a full sector, because there was no
  // further one for the rest.
  fixture::set_entry(img, 0, 0x42, 1, 30, "VERSION    ");
  fixture::set_data(img, 30, 0, 0, Bytes(content.begin(), content.begin() + 125));
  fixture::set_free(img, 30, false);
  fixture::set_free_count(img, 0);
  EXPECT_EQ(after, img);
}

TEST(Import, SampleImageFilesReadBackUnchanged) {
  TempDir dir;
  std::vector<std::uint8_t> sample = fixture::read_file(SAMPLE_IMAGE);
  fixture::write_file(dir.path("disk.atr"), sample);
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"ONE.BIN", fixture::pattern(1)},
      {"HUNDRED.DAT", fixture::pattern(100, 2)},
      {"EXACT.DAT", fixture::pattern(625, 3)},
      {"BIG.DAT", fixture::pattern(20000, 4)},
      {"HELLO.BAS", fixture::pattern(126, 5)},      // replaces the sample's own
      {"PAST512.DAT", fixture::pattern(60000, 6)},  // its links above 511 have high bits 2
  };
  // The imports are all done before the first export, so a later import that damages an earlier
  // file is caught below. The check after each one tells which import broke the disk.
  for (const auto& f : files) {
    fixture::write_file(dir.path(f.first), f.second);
    davazar({"-i", "disk.atr", f.first}, "", dir.dir);
    EXPECT_EQ(fixture::check(fixture::load(dir.path("disk.atr"))), "") << f.first;
  }
  for (const auto& f : files) {
    SCOPED_TRACE(f.first);
    // The PC file is removed first, so that what is read back can only come from the export and
    // not from the file that was imported.
    std::remove(dir.path(f.first).c_str());
    Result r = davazar({"-e", "disk.atr", f.first}, "", dir.dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fixture::read_file(dir.path(f.first)), f.second);
  }
  std::vector<std::uint8_t> after = fixture::read_file(dir.path("disk.atr"));
  EXPECT_TRUE(std::equal(sample.begin(), sample.begin() + 16, after.begin())) << "ATR header unchanged";
}

// The second VTOC as a tool that ignores it leaves it: its repeat of the
// VTOC's bitmap not in step and sector 720 marked free.
void spoil_vtoc2(fixture::Image& img) {
  // The first 84 bytes repeat bytes 16-99 of the VTOC, and the high bit of byte 84 is sector 720.
  // The bits of 721-1,023 and their free count are left alone, since those are the parts an import
  // has to rely on.
  std::fill(fixture::vtoc2(img), fixture::vtoc2(img) + 84, 0);
  fixture::vtoc2(img)[84] |= 0x80;
}

// Works for both sector sizes because the link is counted from the end of the sector: bytes
// 125-126 of 128, or 253-254 of 256. The limit of 2000 is above the highest sector number, 1,023,
// so it cuts off no real chain but ends one that runs in a circle.
std::vector<unsigned> chain_of(fixture::Image& img, int slot) {
  std::vector<unsigned> chain;
  const unsigned len = fixture::sector_len(img);
  for (unsigned s = fixture::entry(img, slot)[3] | (fixture::entry(img, slot)[4] << 8);
       s != 0 && chain.size() < 2000;) {
    chain.push_back(s);
    const std::uint8_t* p = fixture::sector(img, s);
    s = ((p[len - 3] & 3u) << 8) | p[len - 2];
  }
  return chain;
}

// Blocks of 125 bytes, or 253 on double density, in the lowest free sectors;
// on enhanced density below 720 first, then from 721, never 720, flagged 0x03
// once the chain passes 719; each free count lowered by the sectors taken
// from its bitmap.
TEST(Import, EveryLayout) {
  struct Case {
    const char* name;
    const fixture::Layout& layout;
    std::function<void(fixture::Image&)> prepare;
    bool spoiled_vtoc2;  // the image as another tool left it
    std::size_t size;
    std::vector<unsigned> sectors;  // the new chain; when empty, only its length is compared
    std::size_t length;
    std::uint8_t flag;
    unsigned low, high;  // the free counts afterwards
  };
  auto nothing = [](fixture::Image&) {};
  const fixture::Layout& sd = fixture::layout_of(DENSITY_SINGLE);
  const fixture::Layout& ed = fixture::layout_of(DENSITY_ENHANCED);
  const fixture::Layout& dd = fixture::layout_of(DENSITY_DOUBLE);
  const fixture::Layout& dd_full = fixture::layout_of(DENSITY_DOUBLE, true);
  // With 1-718 occupied, 300 bytes need 3 sectors: 719, then 721 and 722, which leaves 0 below and
  // 303 - 2 = 301 above. The whole disk is 707 + 303 = 1010 sectors, and one byte less than 1010
  // full blocks is the largest file that fits.
  const std::vector<Case> cases = {
      {"single", sd, nothing, false, 300, {4, 5, 6}, 3, 0x42, 704, 0},
      {"enhanced", ed, nothing, false, 300, {4, 5, 6}, 3, 0x42, 704, 303},
      {"double, empty file", dd, nothing, false, 0, {4}, 1, 0x42, 706, 0},
      {"double, 252 bytes", dd, nothing, false, 252, {4}, 1, 0x42, 706, 0},
      {"double, 253 bytes", dd, nothing, false, 253, {4, 5}, 2, 0x42, 705, 0},
      {"double, 506 bytes", dd, nothing, false, 506, {4, 5, 6}, 3, 0x42, 704, 0},
      {"double, full boot sectors, 253 bytes", dd_full, nothing, false, 253, {4, 5}, 2, 0x42, 705, 0},
      {"enhanced, across 720",
       ed,
       [](fixture::Image& img) { fixture::occupy(img, 1, 718); },
       false,
       300,
       {719, 721, 722},
       3,
       0x03,
       0,
       301},
      {"enhanced, above 720, its bit free",
       ed,
       [](fixture::Image& img) { fixture::occupy(img, 1, 719); },
       true,
       124,
       {721},
       1,
       0x03,
       0,
       302},
      {"enhanced, sector 1023",
       ed,
       [](fixture::Image& img) { fixture::occupy(img, 1, 1022); },
       false,
       100,
       {1023},
       1,
       0x03,
       0,
       0},
      {"enhanced, below 720 as another tool leaves it", ed, nothing, true, 10, {4}, 1, 0x42, 706, 303},
      {"enhanced, the whole disk", ed, nothing, false, 1010 * 125 - 1, {}, 1010, 0x03, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank(c.layout);
    c.prepare(img);
    // The spoiled copy goes to disk while img keeps the proper second VTOC. As the result is
    // compared with img, the import has to restore the repeated bitmap and mark 720 as used, even
    // when the new file lies entirely below 720.
    fixture::Image before = img;
    if (c.spoiled_vtoc2) spoil_vtoc2(before);
    fixture::save(before, dir.path("disk.atr"));
    const Bytes data = fixture::pattern(c.size, 7);
    fixture::write_file(dir.path("GAME.BAS"), data);

    Result r = davazar({"-i", "disk.atr", "GAME.BAS"}, "", dir.dir);
    EXPECT_EQ(r.out, lines("GAME.BAS", "GAME    BAS", 0));
    fixture::Image after = fixture::load(dir.path("disk.atr"));
    std::vector<unsigned> chain = chain_of(after, 0);
    if (!c.sectors.empty()) {
      EXPECT_EQ(chain, c.sectors);
    }
    EXPECT_EQ(chain.size(), c.length);
    // Needed for the row of the whole disk, which lists no sectors: its chain has to run from 719
    // to 721, and the length alone would not show which sectors were taken.
    EXPECT_EQ(std::count(chain.begin(), chain.end(), 720u), 0);
    EXPECT_EQ(fixture::entry(after, 0)[0], c.flag);
    EXPECT_EQ(fixture::free_count(after), c.low);
    EXPECT_EQ(fixture::free_count2(after), c.high);
    fixture::add_file(img, 0, "GAME.BAS", data);
    EXPECT_EQ(after, img);
    EXPECT_EQ(fixture::check(after), "");
  }
}

// On enhanced density the slot of a file above 719 (0x03, locked 0x23) is
// never taken; elsewhere 0x03 is open for output and 0x23 a flag DOS 2 does
// not write, and neither slot is taken either.
TEST(Import, SlotsOfFilesAboveSector719) {
  for (const fixture::Layout& l : fixture::every_layout()) {
    SCOPED_TRACE(l.name);
    TempDir dir;
    fixture::Image img = fixture::blank(l);
    // The entries have no sectors, so the fixture's disk stays otherwise blank and the flag is the
    // one thing that can keep the import out of slots 0 and 1.
    fixture::set_entry(img, 0, 0x03, 0, 0, "HIGH    DAT");
    fixture::set_entry(img, 1, 0x23, 0, 0, "LOCKED  DAT");
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("A.B"), {'x'});
    Result r = davazar({"-i", "disk.xfd", "A.B"}, "", dir.dir);
    int slot = 2;
    EXPECT_EQ(r.out, lines("A.B", "A       B  ", slot));
    fixture::add_file(img, slot, "A.B", {'x'});
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// The space check counts the free sectors of both bitmaps, leaving out 720,
// and those of the file replaced; a double-density sector holds 253 bytes.
TEST(Import, SpaceOfEveryLayout) {
  struct Case {
    const char* name;
    const fixture::Layout& layout;
    std::function<void(fixture::Image&)> prepare;
    std::size_t size;
    bool fits;
  };
  // One sector free below 720 and one above, and 720's bit free.
  auto two_free = [](fixture::Image& img) {
    // Sector 4 is the one left below 720 and 1,023 the one above. The bit of 720 is set without
    // being counted: 250 bytes need 3 sectors and would seem to fit if 720 were taken for space.
    fixture::occupy(img, 5, 1023);
    fixture::occupy(img, 1, 3);
    fixture::set_free(img, 1023, true);
    fixture::set_free_count2(img, 1);
    fixture::set_free(img, 720, true);
  };
  // The old GAME.BAS in 900-902, nothing else free.
  auto old_above = [](fixture::Image& img) {
    // The old file goes in before the disk is filled, so its sectors are the only ones a
    // replacement can get. 300 bytes are 3 sectors, enough for 374 bytes but not for 375.
    fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(300), fixture::DOS_FLAG, 900);
    fixture::fill_disk(img);
  };
  auto one_free = [](fixture::Image& img) { fixture::occupy(img, 5, 719); };
  const fixture::Layout& ed = fixture::layout_of(DENSITY_ENHANCED);
  const fixture::Layout& dd = fixture::layout_of(DENSITY_DOUBLE);
  const std::vector<Case> cases = {
      {"enhanced, both bitmaps, 2 sectors", ed, two_free, 249, true},
      {"enhanced, both bitmaps, 3 sectors", ed, two_free, 250, false},
      {"enhanced, replace above 720, 3 sectors", ed, old_above, 374, true},
      {"enhanced, replace above 720, 4 sectors", ed, old_above, 375, false},
      {"double, one sector, 252 bytes", dd, one_free, 252, true},
      {"double, one sector, 253 bytes", dd, one_free, 253, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank(c.layout);
    c.prepare(img);
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("GAME.BAS"), fixture::pattern(c.size, 4));
    Result r = davazar({"-i", "disk.xfd", "GAME.BAS"}, "", dir.dir);
    fixture::Image after = fixture::load(dir.path("disk.xfd"));
    if (c.fits) {
      EXPECT_EQ(r.out, lines("GAME.BAS", "GAME    BAS", 0));
      EXPECT_EQ(fixture::check(after), "");
      // The bit of 720 matters just where there is a second VTOC. On the other layouts vtoc2 gives
      // a null pointer, and the state of that bit is left open.
      EXPECT_FALSE(fixture::is_free(after, 720) && fixture::vtoc2(after) != nullptr);
    } else {
      EXPECT_EQ(r.out, "GAME    BAS GAME.BAS \nNo space on disk left for GAME.BAS! \n");
      EXPECT_EQ(after, img);
    }
  }
}

// A map that marks reserved sectors free (the boot record, the VTOC and the
// directory, 720) gives them to no import: on every layout the file lands in
// the one data sector left, 500, and a file of two sectors does not fit.
// In the 708 form 720 is a data sector, given out last.
TEST(Import, LandsOnlyWhereAFileMayLie) {
  struct Case {
    const char* name;
    bool form_708;
    std::size_t size;
    std::vector<unsigned> sectors;  // empty: no space
  };
  const std::vector<Case> cases = {
      {"one sector", false, 100, {500}},
      {"two sectors", false, 200, {}},
      {"the 708 form, two sectors", true, 200, {500, 720}},
  };
  for (const fixture::Layout& l : fixture::every_layout()) {
    for (const Case& c : cases) {
      // Enhanced density has a total of 1010 and its own rule for 720, so the total of 708 that
      // makes 720 a data sector is tried on the other layouts.
      if (c.form_708 && l.density == DENSITY_ENHANCED) continue;
      SCOPED_TRACE(std::string(l.name) + ": " + c.name);
      fixture::Image img = fixture::blank(l);
      fixture::fill_disk(img);
      if (c.form_708) {
        fixture::vtoc(img)[1] = 708 & 0xFF;
        fixture::vtoc(img)[2] = 708 >> 8;
      }
      // Nine sectors are marked free and the count below says nine as well, so neither gives a
      // hint that they are not all usable. The import has to know by number which ones a file may
      // take.
      for (unsigned s : {1u, 2u, 3u, 360u, 361u, 364u, 368u, 720u, 500u}) fixture::set_free(img, s, true);
      fixture::set_free_count(img, 9);
      TempDir dir;
      fixture::save(img, dir.path("disk.atr"));
      const std::size_t len = fixture::sector_len(img) - 3;
      // Scales the size to the layout so that each row needs the same number of sectors
      // everywhere: 200 bytes stay 200 with blocks of 125, and become 404 with blocks of 253,
      // which is two sectors in both cases.
      fixture::write_file(dir.path("GAME.BAS"), fixture::pattern(c.size * len / 125, 4));
      Result r = davazar({"-i", "disk.atr", "GAME.BAS"}, "", dir.dir);
      fixture::Image after = fixture::load(dir.path("disk.atr"));
      if (c.sectors.empty()) {
        EXPECT_EQ(r.out, "GAME    BAS GAME.BAS \nNo space on disk left for GAME.BAS! \n");
        EXPECT_EQ(after, img);
        continue;
      }
      EXPECT_EQ(r.out, lines("GAME.BAS", "GAME    BAS", 0));
      std::vector<unsigned> chain;
      for (unsigned s = fixture::entry(after, 0)[3] | (fixture::entry(after, 0)[4] << 8); s != 0 && chain.size() < 5;) {
        chain.push_back(s);
        const std::uint8_t* p = fixture::sector(after, s);
        s = ((p[len] & 3u) << 8) | p[len + 1];
      }
      EXPECT_EQ(chain, c.sectors);
      // The import must leave the wrong bits as it found them, not just avoid the sectors. 720 is
      // missing from this list because the 708 form stores data there and enhanced density marks
      // it as used.
      for (unsigned s : {1u, 2u, 3u, 360u, 361u, 364u, 368u}) EXPECT_TRUE(fixture::is_free(after, s)) << s;
    }
  }
}

// Every file of a disk of each layout, files placed above sector 719
// included, reads back byte for byte after all are deleted and imported
// again, and the disk stays consistent throughout.
TEST(Import, EveryFileBackAfterDeletingAllInEveryLayout) {
  struct File {
    std::string name;
    std::size_t size;
    unsigned from;
  };
  for (const fixture::Layout& l : fixture::every_layout()) {
    SCOPED_TRACE(l.name);
    TempDir dir;
    fixture::Image img = fixture::blank(l);
    std::vector<File> files = {
        {"A.DAT", 1, 1}, {"B.DAT", 300, 1}, {"C.DAT", 5000, 1}, {"D.DAT", 20000, 1}, {"G.DAT", 60000, 1}};
    if (l.density == DENSITY_ENHANCED) {
      files.push_back({"E.DAT", 1000, 715});  // 715-719, 721-724
      files.push_back({"F.DAT", 20000, 800});
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); i++) {
      // The index is both the slot and the seed of the pattern, so every file has contents of its
      // own and compare() notices when two files have been exchanged.
      fixture::add_file(img, static_cast<int>(i), files[i].name,
                        fixture::pattern(files[i].size, static_cast<unsigned>(i)), fixture::DOS_FLAG, files[i].from);
      names.push_back(files[i].name);
    }
    ASSERT_EQ(fixture::check(img), "");
    fixture::save(img, dir.path("disk.atr"));

    auto run = [&](const std::string& option) {
      std::vector<std::string> args = {option, "disk.atr"};
      args.insert(args.end(), names.begin(), names.end());
      return davazar(args, "", dir.dir);
    };
    auto compare = [&]() {
      for (std::size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(fixture::read_file(dir.path(files[i].name)),
                  fixture::pattern(files[i].size, static_cast<unsigned>(i)))
            << files[i].name;
    };
    // The order carries the test: the first export makes the PC files that are imported again
    // after the deletion, and they are removed before the last export, so the second compare()
    // sees nothing but what came back from the disk.
    EXPECT_EQ(run("-e").out, "");
    compare();
    EXPECT_EQ(run("-d").out, "");
    fixture::Image empty = fixture::load(dir.path("disk.atr"));
    EXPECT_EQ(fixture::check(empty), "");
    EXPECT_EQ(fixture::free_count(empty) + fixture::free_count2(empty), l.density == DENSITY_ENHANCED ? 1010u : 707u);
    run("-i");
    fixture::Image back = fixture::load(dir.path("disk.atr"));
    EXPECT_EQ(fixture::check(back), "");
    // The names are imported in their old order, so F.DAT is in slot 6 again. The six files before
    // it take 687 + 9 = 696 of the 707 sectors below 720; F.DAT needs 161, so it uses the 11 that
    // are left and goes on from 721.
    if (l.density == DENSITY_ENHANCED) {
      EXPECT_EQ(fixture::entry(back, 6)[0], 0x03) << "F.DAT is stored across 720 again";
    }
    for (const File& f : files) std::remove(dir.path(f.name).c_str());
    EXPECT_EQ(run("-e").out, "");
    compare();
  }
}

}  // namespace
