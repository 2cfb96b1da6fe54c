// Delete: the entry marked 0x80, the sectors of its chain given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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
  fixture::reach_slot(img, 7);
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

// A file that is not live stays; a locked file and one open for output are
// named as such.
TEST(Delete, FilesThatAreNotLiveStay) {
  struct Case {
    std::uint8_t flag;
    std::string out;
  };
  const std::string missing = "file GAME.BAS not in directory!\n";
  const std::string locked = "File GAME.BAS is locked! \n";
  const std::string open = "File GAME.BAS is open for output! \n";
  const std::vector<Case> cases = {
      {0x80, missing}, {0x20, locked}, {0x62, locked}, {0x03, open}, {0x43, open}, {0x00, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "GAME.BAS", {1, 2}, c.flag);
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-d", "disk.xfd", "GAME.BAS"}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 10);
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
      {"link to sector 720", 40, 720, {40}, damaged},
      {"link to the VTOC", 40, 360, {40}, damaged},
      {"link to a boot sector", 40, 1, {40}, damaged},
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
    fixture::reach_slot(img, 2);
    fixture::set_data(img, 40, 2, c.link40, {1});
    fixture::set_data(img, 41, 2, c.first == 41 ? 40 : 0, {2});
    fixture::set_free(img, 40, false);
    fixture::set_free(img, 41, false);
    fixture::set_free_count(img, 705);
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-d", "disk.xfd", "GAME.DAT"}, "", dir.dir);
    EXPECT_EQ(r.signal, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.out.empty() ? 0 : 10) << "a damaged chain is deleted, and told by the status";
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

// The disk that a delete of entry slot leaves, given as counts: flag 0x80,
// the chain's bits free (sector 720 of enhanced density stays in use), and
// the free counts low (VTOC) and high (second VTOC).
fixture::Image deleted_to(fixture::Image img, int slot, const std::vector<unsigned>& chain, unsigned low,
                          unsigned high) {
  fixture::entry(img, slot)[0] = 0x80;
  for (unsigned s : chain) fixture::set_free(img, s, s != 720 || fixture::vtoc2(img) == nullptr);
  fixture::set_free_count(img, low);
  if (fixture::vtoc2(img) != nullptr) fixture::set_free_count2(img, high);
  return img;
}

// KEEP.DAT in sector 4, then GAME.BAS (300 bytes) from sector from on.
fixture::Image two_files(const fixture::Layout& l, unsigned from, std::vector<unsigned>* chain,
                         int flag = fixture::DOS_FLAG) {
  fixture::Image img = fixture::blank(l);
  fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(10));
  *chain = fixture::add_file(img, 1, "GAME.BAS", fixture::pattern(300), flag, from);
  return img;
}

// Each sector goes back to the bitmap that holds it, and raises its count.
TEST(Delete, EveryLayout) {
  struct Case {
    const char* name;
    std::function<void(fixture::Image* before, fixture::Image* after)> images;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"single density",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_SINGLE), 1, &chain);
         EXPECT_EQ(chain, (std::vector<unsigned>{5, 6, 7}));
         *after = deleted_to(*before, 1, chain, 706, 0);
       },
       ""},
      {"double density, 253 bytes a sector",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_DOUBLE), 1, &chain);
         EXPECT_EQ(chain, (std::vector<unsigned>{5, 6}));
         *after = deleted_to(*before, 1, chain, 706, 0);
       },
       ""},
      {"double density, sectors 1-3 of 256 bytes",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_DOUBLE, true), 1, &chain);
         *after = deleted_to(*before, 1, chain, 706, 0);
       },
       ""},
      {"enhanced density, below 720",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_ENHANCED), 1, &chain);
         *after = deleted_to(*before, 1, chain, 706, 303);
       },
       ""},
      {"enhanced density, across 720 (flag 0x03)",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_ENHANCED), 718, &chain);
         EXPECT_EQ(chain, (std::vector<unsigned>{718, 719, 721}));
         EXPECT_EQ(fixture::entry(*before, 1)[0], 0x03);
         EXPECT_EQ(fixture::free_count(*before), 704u);
         EXPECT_EQ(fixture::free_count2(*before), 302u);
         *after = deleted_to(*before, 1, chain, 706, 303);
       },
       ""},
      {"enhanced density, above 720 only",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_ENHANCED), 900, &chain);
         EXPECT_EQ(chain, (std::vector<unsigned>{900, 901, 902}));
         *after = deleted_to(*before, 1, chain, 706, 303);
       },
       ""},
      {"enhanced density, locked above 720 (flag 0x23)",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_ENHANCED), 900, &chain, 0x23);
         *after = *before;
       },
       "File GAME.BAS is locked! \n"},
      {"enhanced density, a chain that links to 720",
       [](fixture::Image* before, fixture::Image* after) {
         *before = fixture::blank(fixture::layout_of(DENSITY_ENHANCED));
         fixture::set_entry(*before, 1, 0x03, 3, 719, "GAME    BAS");
         fixture::reach_slot(*before, 1);
         fixture::set_data(*before, 719, 1, 720, {1});
         fixture::set_data(*before, 720, 1, 721, {2});
         fixture::set_data(*before, 721, 1, 0, {3});
         fixture::set_free(*before, 719, false);
         fixture::set_free(*before, 721, false);
         fixture::set_free_count(*before, 706);
         fixture::set_free_count2(*before, 302);
         *after = deleted_to(*before, 1, {719}, 707, 302);
       },
       "File GAME.BAS has a damaged sector chain! \n"},
      {"enhanced density, second VTOC as another tool leaves it",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         fixture::Image good = two_files(fixture::layout_of(DENSITY_ENHANCED), 1, &chain);
         *after = deleted_to(good, 1, chain, 706, 303);
         *before = good;
         std::fill(fixture::vtoc2(*before), fixture::vtoc2(*before) + 84, 0);
         fixture::vtoc2(*before)[84] |= 0x80;  // sector 720 free
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image before, after;
    c.images(&before, &after);
    fixture::save(before, dir.path("disk.atr"));
    Result r = davazar({"-d", "disk.atr", "GAME.BAS"}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, failed(r.out));
    fixture::Image result = fixture::load(dir.path("disk.atr"));
    EXPECT_EQ(result, after);
    EXPECT_EQ(fixture::check(result), "");
  }
}

}  // namespace
