// The directory listing: its lines, the classes of the flag byte, the pauses.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "harness.h"

namespace {

TEST(Listing, LinesForEveryClassOfFlag) {
  fixture::Image img = fixture::blank();
  fixture::set_entry(img, 0, 0x42, 39, 4, "DOS     SYS");
  fixture::set_entry(img, 1, 0x40, 1, 43, "PLAIN   DAT");
  fixture::set_entry(img, 2, 0x03, 2, 44, "OPEN    DAT");
  fixture::set_entry(img, 3, 0x22, 3, 46, "LOCKED  DAT");
  fixture::set_entry(img, 4, 0x80, 4, 49, "GONE    BAS");
  fixture::set_entry(img, 5, 0x62, 6, 58, "REALLOCKBAS");  // locked by DOS 2
  fixture::set_entry(img, 6, 0x43, 7, 64, "WRITING BAS");  // open for output by DOS 2
  fixture::set_entry(img, 7, 0x10, 8, 71, "ODD     BAS");  // not recognised: not listed
  fixture::set_entry(img, 8, 0x42, 1000, 79, std::string("AB\0CD   X\0Z", 11));
  fixture::set_entry(img, 9, 0x42, 1, 81,
                     "\x1b[2J\x9b\x7f\x01"
                     "A\x1b\x9fZ");  // to a pipe as stored
  fixture::set_entry(img, 10, 0x00, 5, 53, "NEVER   BAS");  // never used: ends the directory
  fixture::set_entry(img, 11, 0x42, 12, 80, "AFTER   END");  // after the end: not listed
  fixture::set_entry(img, 63, 0x42, 12, 80, "LAST    ONE");
  const std::string expected =
      "00   DOS      SYS 039\n"
      "01   PLAIN    DAT 001\n"
      "02 O OPEN     DAT 002\n"
      "03 L LOCKED   DAT 003\n"
      "04 D GONE     BAS 004\n"
      "05 L REALLOCK BAS 006\n"
      "06 O WRITING  BAS 007\n"
      "08   AB       X   1000\n"
      "09   \x1b[2J\x9b\x7f\x01"
      "A \x1b\x9fZ 001\n"
      "\n707 of 707 sectors free\n";
  TempDir dir;
  fixture::save(img, dir.path("disk.xfd"));
  fixture::save(img, dir.path("disk.atr"));
  for (const char* image : {"disk.xfd", "disk.atr"}) {
    SCOPED_TRACE(image);
    Result r = davazar({"-p", image}, "", dir.dir);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
  }
}

// One key is awaited after every 20 listed lines and one after the counts:
// in the menu, standard input that is not a terminal gives one byte a key.
// In option mode only a person at a terminal is asked, so that the bytes of
// a pipe are left to what reads it next. Lines are counted, not entries:
// entries that are not listed (flag 0x23 on single density) bring no pause
// nearer.
TEST(Listing, PausesAfterEveryTwentyLinesAndAfterTheCounts) {
  struct Case {
    int entries;
    long keys;
    int unlisted;  // entries before them that are not listed
  };
  for (const Case& c : std::vector<Case>{{0, 1, 0}, {1, 1, 0}, {20, 2, 0}, {21, 2, 0}, {40, 3, 0}, {64, 4, 0},
                                         {15, 1, 5}, {35, 2, 5}}) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries after " + std::to_string(c.unlisted) + " unlisted");
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (int i = 0; i < c.unlisted; i++) fixture::set_entry(img, i, 0x23, 0, 0, "U" + std::to_string(i));
    for (int i = 0; i < c.entries; i++)
      fixture::set_entry(img, c.unlisted + i, 0x42, 0, 0, "F" + std::to_string(i));
    fixture::save(img, dir.path("disk.xfd"));
    Result menu = davazar({"disk.xfd"}, "1" + std::string(static_cast<std::size_t>(c.keys), ' ') + "xabc", dir.dir);
    EXPECT_EQ(menu.consumed, c.keys + 2);
    EXPECT_EQ(menu.status, 0);
    Result r = davazar({"-p", "disk.xfd"}, "abcdefgh", dir.dir);
    EXPECT_EQ(r.consumed, 0) << "the pipe's bytes survive the listing";
    EXPECT_EQ(r.status, 0);
    Result at_end = davazar({"-p", "disk.xfd"}, "", dir.dir);
    EXPECT_EQ(at_end.out, r.out);
  }
}

TEST(Listing, EmptyDirectoryShowsOnlyTheCounts) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::set_free_count(img, 0x1234);
  img[359 * 128 + 1] = 0xD0;
  img[359 * 128 + 2] = 0x02;
  fixture::save(img, dir.path("disk.xfd"));
  Result r = davazar({"-p", "disk.xfd"}, "", dir.dir);
  EXPECT_EQ(r.out, "\n4660 of 720 sectors free\n");
}

// The last line counts the free sectors of both VTOCs on enhanced density,
// out of the VTOC's total.
TEST(Listing, FreeCountOfEveryLayout) {
  struct Case {
    const char* name;
    std::function<fixture::Image()> image;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"single density", [] { return fixture::blank(DENSITY_SINGLE); }, "\n707 of 707 sectors free\n"},
      {"enhanced density", [] { return fixture::blank(DENSITY_ENHANCED); }, "\n1010 of 1010 sectors free\n"},
      {"double density", [] { return fixture::blank(DENSITY_DOUBLE); }, "\n707 of 707 sectors free\n"},
      {"double density, sectors 1-3 of 256 bytes",
       [] { return fixture::full_boot_sectors(fixture::blank(DENSITY_DOUBLE)); }, "\n707 of 707 sectors free\n"},
      {"enhanced, counts of both VTOCs",
       [] {
         fixture::Image img = fixture::blank(DENSITY_ENHANCED);
         fixture::set_free_count(img, 655);
         fixture::set_free_count2(img, 303);
         return img;
       },
       "\n958 of 1010 sectors free\n"},
      {"enhanced, a file of 1,010 sectors takes four digits",
       [] {
         fixture::Image img = fixture::blank(DENSITY_ENHANCED);
         fixture::add_file(img, 0, "BIG.DAT", fixture::pattern(1010 * 125 - 1));
         return img;
       },
       "00   BIG      DAT 1010\n\n0 of 1010 sectors free\n"},
      {"double density, 253 bytes a sector",
       [] {
         fixture::Image img = fixture::blank(DENSITY_DOUBLE);
         fixture::add_file(img, 0, "A.DAT", fixture::pattern(253));
         fixture::add_file(img, 1, "B.DAT", fixture::pattern(252));
         return img;
       },
       "00   A        DAT 002\n01   B        DAT 001\n\n704 of 707 sectors free\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::save(c.image(), dir.path("disk.xfd"));
    fixture::save(c.image(), dir.path("disk.atr"));
    for (const char* image : {"disk.xfd", "disk.atr"}) {
      SCOPED_TRACE(image);
      Result r = davazar({"-p", image}, "", dir.dir);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

// Flags 0x03 and 0x23 mark a file above sector 719 on enhanced density, live
// and locked; elsewhere they keep the classes they always had.
TEST(Listing, ClassOfEachFlagInEveryLayout) {
  struct Case {
    std::uint8_t flag;
    std::string single, enhanced, dbl;  // the class, or "" when not listed
  };
  const std::vector<Case> cases = {
      {0x42, " ", " ", " "}, {0x03, "O", " ", "O"}, {0x23, "", "L", ""},   {0x43, "O", "O", "O"},
      {0x62, "L", "L", "L"}, {0x22, "L", "L", "L"}, {0x80, "D", "D", "D"}, {0x00, "", "", ""},
      {0x61, "L", "L", "L"}, {0x63, "L", "L", "L"},
  };
  for (const fixture::Layout& l : fixture::every_layout()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(l.name) + ", flag " + std::to_string(c.flag));
      const std::string& cls = l.density == DENSITY_SINGLE     ? c.single
                               : l.density == DENSITY_ENHANCED ? c.enhanced
                                                               : c.dbl;
      TempDir dir;
      fixture::Image img = fixture::blank(l);
      fixture::set_entry(img, 0, c.flag, 2, 0, "FILE    DAT");
      fixture::save(img, dir.path("disk.xfd"));
      Result r = davazar({"-p", "disk.xfd"}, "", dir.dir);
      std::string counts =
          l.density == DENSITY_ENHANCED ? "\n1010 of 1010 sectors free\n" : "\n707 of 707 sectors free\n";
      EXPECT_EQ(r.out, (cls.empty() ? "" : "00 " + cls + " FILE     DAT 002\n") + counts);
    }
  }
}

}  // namespace
