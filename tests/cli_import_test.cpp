// Import: the PC file in 125-byte blocks, lowest free sectors first, the entry
// in the first reusable slot, a file of the same name replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string lines(const std::string& pc, const std::string& disk, int slot) {
  return disk + " " + pc + " \nimport DIR:" + std::to_string(slot) + " \n";
}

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
    for (int slot = 0; slot < 3; slot++) fixture::set_entry(img, slot, 0x42, 0, 0, "EMPTY" + std::to_string(slot));
    fixture::save(img, dir.path("disk.xfd"));
    const Bytes data = fixture::pattern(c.size, 7);
    fixture::write_file(dir.path("game.bas"), data);

    Result r = davazar({"-i", "disk.xfd", "game.bas"}, "", dir.dir);
    EXPECT_EQ(r.out, lines("game.bas", "GAME    BAS", 3));
    EXPECT_EQ(r.status, 0);
    fixture::Image after = fixture::load(dir.path("disk.xfd"));
    const std::uint8_t* e = fixture::entry(after, 3);
    EXPECT_EQ(Bytes(e, e + 16), Bytes({0x42, static_cast<std::uint8_t>(c.sectors.size()), 0, 4, 0, 'G', 'A', 'M', 'E',
                                       ' ', ' ', ' ', ' ', 'B', 'A', 'S'}));
    EXPECT_EQ(fixture::free_count(after), 707 - c.sectors.size());
    for (std::size_t i = 0; i < c.sectors.size(); i++) {
      const std::uint8_t* p = fixture::sector(after, c.sectors[i]);
      unsigned link = i + 1 < c.sectors.size() ? c.sectors[i + 1] : 0;
      EXPECT_EQ(p[125], 3 << 2) << "entry number, link high bits";
      EXPECT_EQ(p[126], link);
      EXPECT_EQ(p[127], c.counts[i]);
      EXPECT_FALSE(fixture::is_free(after, c.sectors[i]));
    }
    fixture::add_file(img, 3, "GAME.BAS", data);
    EXPECT_EQ(after, img);
    EXPECT_EQ(fixture::check(after), "");
  }
}

// The whole name opens the PC file; the part after the last slash or
// backslash names the disk file.
TEST(Import, PcNameWithAPath) {
  for (const char* pc_name : {"C:\\WORK\\GAME.BAS", "sub/game.bas", "./game.bas", "C:\\WORK/GAME.BAS"}) {
    SCOPED_TRACE(pc_name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::save(img, dir.path("disk.xfd"));
    const Bytes data = fixture::pattern(300, 11);
    const std::string pc_path = host_path(dir.dir, pc_name);
    mkdir(pc_path.substr(0, pc_path.rfind('/')).c_str(), 0755);
    fixture::write_file(pc_path, data);
    Result r = davazar({"-i", "disk.xfd", pc_name}, "", dir.dir);
    EXPECT_EQ(r.out, lines(pc_name, "GAME    BAS", 0));
    fixture::add_file(img, 0, "GAME.BAS", data);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

TEST(Import, SkipsTheVtocAndDirectorySectors) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  for (unsigned s = 4; s <= 355; s++) fixture::set_free(img, s, false);
  fixture::set_free(img, 370, false);
  fixture::set_free_count(img, 707 - 352 - 1);
  fixture::save(img, dir.path("disk.atr"));
  fixture::write_file(dir.path("BIG.DAT"), fixture::pattern(1000));
  davazar({"-i", "disk.atr", "BIG.DAT"}, "", dir.dir);

  fixture::Image after = fixture::load(dir.path("disk.atr"));
  std::vector<unsigned> chain;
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
      {"an unrecognised flag without the in-use bit", {0x42, 0x10}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (std::size_t i = 0; i < c.flags.size(); i++)
      fixture::set_entry(img, static_cast<int>(i), c.flags[i], 0, 0, "OTHER" + std::to_string(i));
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("A.B"), {'x'});
    Result r = davazar({"-i", "disk.xfd", "A.B"}, "", dir.dir);
    EXPECT_EQ(r.out, lines("A.B", "A       B  ", c.slot));
    fixture::add_file(img, c.slot, "A.B", {'x'});
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
    EXPECT_EQ(fixture::check(img), "");
  }
}

// The old file is deleted first: its sectors are free for the new one, which
// takes the first reusable slot, possibly below the old one.
TEST(Import, ReplacesAFileOfTheSameName) {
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
  fixture::Image expected = img;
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
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// The space a file needs is its size / 125 + 1 sectors, counted among the free
// sectors once the file it replaces is given back.
TEST(Import, RefusesWhatDoesNotFitWithoutLosingTheOldFile) {
  struct Case {
    const char* name;
    unsigned free_after_old;  // free sectors besides the old file's
    std::size_t old_size;     // 0: no old file
    std::size_t new_size;
    bool fits;
    unsigned only_free = 0;  // when set, the one free sector, in place of the lowest
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    if (c.old_size > 0) fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(c.old_size));
    fixture::add_file(img, 1, "OTHER.DAT", fixture::pattern(20));
    unsigned kept = 0;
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
    fixture::set_free_count(img, c.free_after_old);
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("GAME.BAS"), fixture::pattern(c.new_size, 4));

    Result r = davazar({"-i", "disk.xfd", "GAME.BAS"}, "", dir.dir);
    EXPECT_EQ(r.status, 0);
    fixture::Image after = fixture::load(dir.path("disk.xfd"));
    if (c.fits) {
      EXPECT_EQ(r.out, lines("GAME.BAS", "GAME    BAS", 0));
      EXPECT_EQ(fixture::check(after), "");
    } else {
      EXPECT_EQ(r.out, "GAME    BAS GAME.BAS \nNo space on disk left for GAME.BAS! \n");
      EXPECT_EQ(after, img);
    }
  }
}

// A file that grows while it is read (a file of /proc says it is empty) runs
// out of sectors after its first block: what was stored stays consistent.
TEST(Import, DiskRunningOutMidFileKeepsTheImageConsistent) {
  const std::string source = "/proc/version";
  Bytes content;
  try {
    content = fixture::read_file(source);
  } catch (const std::exception&) {
  }
  struct stat st;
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
  for (const auto& f : files) {
    fixture::write_file(dir.path(f.first), f.second);
    davazar({"-i", "disk.atr", f.first}, "", dir.dir);
    EXPECT_EQ(fixture::check(fixture::load(dir.path("disk.atr"))), "") << f.first;
  }
  for (const auto& f : files) {
    SCOPED_TRACE(f.first);
    std::remove(dir.path(f.first).c_str());
    Result r = davazar({"-e", "disk.atr", f.first}, "", dir.dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fixture::read_file(dir.path(f.first)), f.second);
  }
  std::vector<std::uint8_t> after = fixture::read_file(dir.path("disk.atr"));
  EXPECT_TRUE(std::equal(sample.begin(), sample.begin() + 16, after.begin())) << "ATR header unchanged";
}

}  // namespace
