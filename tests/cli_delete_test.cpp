// Delete: the entry marked 0x80, the sectors of its chain given back.
#include <gtest/gtest.h>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The disk that delete must leave: entry flag 0x80, the freed sectors set in
// the bitmap, the free count raised by their number; nothing else changed.
fixture::Image deleted(fixture::Image img, int slot, const std::vector<unsigned>& freed) {
  fixture::entry(img, slot)[0] = 0x80;
  for (unsigned s : freed) fixture::set_free(img, s, true);
  fixture::set_free_count(img, (fixture::free_count(img) + static_cast<unsigned>(freed.size())) & 0xFFFF);
  return img;
}

TEST(Delete, FreesTheChainAndKeepsTheEntryAsDeleted) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "DOS.SYS", fixture::pattern(39 * 125 - 1));
  std::vector<unsigned> chain = fixture::add_file(img, 1, "GAME.BAS", fixture::pattern(300));
  fixture::add_file(img, 2, "OTHER.DAT", fixture::pattern(10));
  fixture::save(img, dir.path("disk.atr"));

  Result r = davazar({"-d", "disk.atr", "C:\\WORK\\game.bas"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  fixture::Image after = fixture::load(dir.path("disk.atr"));
  EXPECT_EQ(after, deleted(img, 1, chain));
  EXPECT_EQ(fixture::check(after), "");

  r = davazar({"-p", "disk.atr"}, "", dir.dir);
  EXPECT_EQ(r.out,
            "00   DOS      SYS 039\n"
            "01 D GAME     BAS 003\n"
            "02   OTHER    DAT 001\n"
            "\n667 of 707 sectors free\n");

  r = davazar({"-d", "disk.atr", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "file GAME.BAS not in directory!\n");
  EXPECT_EQ(fixture::load(dir.path("disk.atr")), after);
}

TEST(Delete, TwoLiveEntriesOfOneNameGoLowestFirst) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  std::vector<unsigned> first = fixture::add_file(img, 4, "TWIN.DAT", fixture::pattern(130));
  std::vector<unsigned> second = fixture::add_file(img, 7, "TWIN.DAT", fixture::pattern(20));
  fixture::save(img, dir.path("disk.xfd"));

  davazar({"-d", "disk.xfd", "TWIN.DAT"}, "", dir.dir);
  fixture::Image once = deleted(img, 4, first);
  EXPECT_EQ(fixture::load(dir.path("disk.xfd")), once);
  davazar({"-d", "disk.xfd", "TWIN.DAT"}, "", dir.dir);
  EXPECT_EQ(fixture::load(dir.path("disk.xfd")), deleted(once, 7, second));
  EXPECT_EQ(fixture::check(fixture::load(dir.path("disk.xfd"))), "");
  Result r = davazar({"-d", "disk.xfd", "TWIN.DAT"}, "", dir.dir);
  EXPECT_EQ(r.out, "file TWIN.DAT not in directory!\n");
}

TEST(Delete, FilesThatAreNotLiveStay) {
  for (std::uint8_t flag : {0x80, 0x20, 0x62, 0x03, 0x43, 0x00}) {
    SCOPED_TRACE(static_cast<int>(flag));
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "GAME.BAS", {1, 2}, flag);
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-d", "disk.xfd", "GAME.BAS"}, "", dir.dir);
    EXPECT_EQ(r.out, "file GAME.BAS not in directory!\n");
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// A damaged chain is freed up to the damage; the entry is deleted all the same.
TEST(Delete, DamagedChains) {
  struct Case {
    const char* name;
    unsigned first;
    unsigned link40;  // the link of sector 40
    std::vector<unsigned> freed;
    std::string out;
  };
  const std::string damaged = "File GAME.DAT has a damaged sector chain! \n";
  const std::vector<Case> cases = {
      {"empty chain", 0, 0, {}, ""},
      {"whole chain", 40, 41, {40, 41}, ""},
      {"through sector 720", 40, 720, {40, 720}, ""},
      {"first sector beyond the disk", 944, 0, {}, damaged},
      {"first sector 65535", 65535, 0, {}, damaged},
      {"link beyond the disk", 40, 721, {40}, damaged},
      {"link 1023", 40, 1023, {40}, damaged},
      {"link to itself", 40, 40, {40}, damaged},
      {"loop back from the second sector", 41, 41, {41, 40}, damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::set_entry(img, 2, 0x42, 2, c.first, "GAME    DAT");
    fixture::set_data(img, 40, 2, c.link40, {1});
    fixture::set_data(img, 41, 2, c.first == 41 ? 40 : 0, {2});
    fixture::set_free(img, 40, false);
    fixture::set_free(img, 41, false);
    fixture::set_free_count(img, 705);
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-d", "disk.xfd", "GAME.DAT"}, "", dir.dir);
    EXPECT_EQ(r.signal, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), deleted(img, 2, c.freed));
  }
}

TEST(Delete, FreeCountWrapsAt16Bits) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(200));
  fixture::set_free_count(img, 65535);
  fixture::save(img, dir.path("disk.xfd"));
  davazar({"-d", "disk.xfd", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(fixture::free_count(fixture::load(dir.path("disk.xfd"))), 1u);
}

}  // namespace
