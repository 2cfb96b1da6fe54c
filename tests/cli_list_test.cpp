// The directory listing: its lines, the classes of the flag byte, the pauses.
#include <gtest/gtest.h>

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
  fixture::set_entry(img, 5, 0x00, 5, 53, "NEVER   BAS");  // never used: not listed
  fixture::set_entry(img, 6, 0x62, 6, 58, "REALLOCKBAS");  // locked by DOS 2
  fixture::set_entry(img, 7, 0x43, 7, 64, "WRITING BAS");  // open for output by DOS 2
  fixture::set_entry(img, 8, 0x10, 8, 71, "ODD     BAS");  // not recognised: not listed
  fixture::set_entry(img, 9, 0x42, 1000, 79, std::string("AB\0CD   X\0Z", 11));
  fixture::set_entry(img, 10, 0x42, 1, 81,
                     "\x1b[2J\x9b\x7f\x01"
                     "A\x1b\x9fZ");  // to a pipe as stored
  fixture::set_entry(img, 63, 0x42, 12, 80, "LAST    ONE");
  const std::string expected =
      "00   DOS      SYS 039\n"
      "01   PLAIN    DAT 001\n"
      "02 O OPEN     DAT 002\n"
      "03 L LOCKED   DAT 003\n"
      "04 D GONE     BAS 004\n"
      "06 L REALLOCK BAS 006\n"
      "07 O WRITING  BAS 007\n"
      "09   AB       X   1000\n"
      "10   \x1b[2J\x9b\x7f\x01"
      "A \x1b\x9fZ 001\n"
      "63   LAST     ONE 012\n"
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

// One key is awaited after every 20 listed lines and one after the counts;
// standard input that is not a terminal gives one byte a key.
TEST(Listing, PausesAfterEveryTwentyLinesAndAfterTheCounts) {
  struct Case {
    int entries;
    long keys;
  };
  for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {20, 2}, {21, 2}, {40, 3}, {64, 4}}) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries");
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (int i = 0; i < c.entries; i++) fixture::set_entry(img, i, 0x42, 0, 0, "F" + std::to_string(i));
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-p", "disk.xfd"}, "abcdefgh", dir.dir);
    EXPECT_EQ(r.consumed, c.keys);
    EXPECT_EQ(r.status, 0);
    Result at_end = davazar({"-p", "disk.xfd"}, "", dir.dir);
    EXPECT_EQ(at_end.out, r.out) << "a pause at the end of input returns at once";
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

}  // namespace
