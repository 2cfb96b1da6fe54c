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
  // The count below rises by the length of the list, whatever the bitmap said before, so freed
  // must name only sectors that were in use, each of them once.
  for (unsigned s : freed) fixture::set_free(img, s, true);
  // The mask keeps the sum within the 16 bits of the field on the disk. Only the first VTOC's
  // count is raised, so this helper is for disks without a second one.
  fixture::set_free_count(img, (fixture::free_count(img) + static_cast<unsigned>(freed.size())) & 0xFFFF);
  return img;
}

TEST(Delete, FreesTheChainAndKeepsTheEntryAsDeleted) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  // One byte less than 39 full sectors of 125, so the file takes exactly 39 sectors. GAME.BAS with
  // 300 bytes takes three (125, 125 and 50).
  fixture::add_file(img, 0, "DOS.SYS", fixture::pattern(39 * 125 - 1));
  std::vector<unsigned> chain = fixture::add_file(img, 1, "GAME.BAS", fixture::pattern(300));
  fixture::add_file(img, 2, "OTHER.DAT", fixture::pattern(10));
  fixture::save(img, dir.path("disk.atr"));

  // The PC folder in front of the name is dropped and small letters match capitals, so this finds
  // GAME.BAS in entry 1.
  Result r = davazar({"-d", "disk.atr", "C:\\WORK\\game.bas"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  fixture::Image after = fixture::load(dir.path("disk.atr"));
  EXPECT_EQ(after, deleted(img, 1, chain));
  // An empty text from check means that it found nothing to complain about.
  EXPECT_EQ(fixture::check(after), "");

  r = davazar({"-p", "disk.atr"}, "", dir.dir);
  // The deleted entry is still listed, with a D and its old sector count, but its sectors count as
  // free: 707 - 39 - 1 = 667.
  EXPECT_EQ(r.out,
            "00   DOS      SYS 039\n"
            "01 D GAME     BAS 003\n"
            "02   OTHER    DAT 001\n"
            "\n667 of 707 sectors free\n");

  // The name is still in the entry, but a deleted one must not match, or its sectors would be
  // given back a second time.
  r = davazar({"-d", "disk.atr", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "file GAME.BAS not in directory!\n");
  EXPECT_EQ(fixture::load(dir.path("disk.atr")), after);
}

TEST(Delete, TwoLiveEntriesOfOneNameGoLowestFirst) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  std::vector<unsigned> first = fixture::add_file(img, 4, "TWIN.DAT", fixture::pattern(130));
  std::vector<unsigned> second = fixture::add_file(img, 7, "TWIN.DAT", fixture::pattern(20));
  // A never used entry ends the directory, so the slots in front of 7 have to be prepared before
  // the program can find the second file.
  fixture::reach_slot(img, 7);
  fixture::save(img, dir.path("disk.xfd"));

  davazar({"-d", "disk.xfd", "TWIN.DAT"}, "", dir.dir);
  // The expected disk is built in steps: the second delete starts from what the first one left,
  // and only the sectors of entry 7 are added.
  fixture::Image once = deleted(img, 4, first);
  EXPECT_EQ(fixture::load(dir.path("disk.xfd")), once);
  davazar({"-d", "disk.xfd", "TWIN.DAT"}, "", dir.dir);
  EXPECT_EQ(fixture::load(dir.path("disk.xfd")), deleted(once, 7, second));
  EXPECT_EQ(fixture::check(fixture::load(dir.path("disk.xfd"))), "");
  // With both entries deleted, the third try finds no live one.
  Result r = davazar({"-d", "disk.xfd", "TWIN.DAT"}, "", dir.dir);
  EXPECT_EQ(r.out, "file TWIN.DAT not in directory!\n");
}

// A file that is not live stays, and a locked file is named as such; a file
// open for output is deleted, its sectors freed, saying nothing.
TEST(Delete, FilesThatAreNotLiveStay) {
  struct Case {
    std::uint8_t flag;
    std::string out;
    bool deleted;
  };
  const std::string missing = "file GAME.BAS not in directory!\n";
  const std::string locked = "File GAME.BAS is locked! \n";
  // 0x62 is the normal flag 0x42 with the lock bit 0x20 added, and 0x20 alone is reported as
  // locked too. 0x43 is 0x42 with the bit for open for output. 0x80 is a deleted entry and 0x00
  // one that was never used; both give the same message as a missing name.
  const std::vector<Case> cases = {
      {0x80, missing, false}, {0x20, locked, false}, {0x62, locked, false},
      {0x03, "", true},       {0x43, "", true},      {0x00, missing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    TempDir dir;
    fixture::Image img = fixture::blank();
    const std::vector<unsigned> chain = fixture::add_file(img, 0, "GAME.BAS", {1, 2}, c.flag);
    // The image is saved here and changed below, so from this point on img is the expected result
    // and no longer the program's input.
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-d", "disk.xfd", "GAME.BAS"}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    // Both refusals, for a locked file and for a missing one, end with 10.
    EXPECT_EQ(r.status, c.deleted ? 0 : 10);
    if (c.deleted) {
      fixture::entry(img, 0)[0] = 0x80;
      for (unsigned s : chain) fixture::set_free(img, s, true);
      fixture::set_free_count(img, fixture::free_count(img) + static_cast<unsigned>(chain.size()));
    }
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// A damaged chain is freed up to the damage; the entry is deleted all the same.
TEST(Delete, DamagedChains) {
  struct Case {
    const char* name;
    // The start sector in the directory entry. 0 stands for an empty file and is not damage.
    unsigned first;
    unsigned link40;  // the link of sector 40
    // The sectors that the walk reaches before it stops, in the order of the walk.
    std::vector<unsigned> freed;
    std::string out;
  };
  const std::string damaged = "File GAME.DAT has a damaged sector chain! \n";
  // The walk stops at a sector that can't hold a file's data (a boot sector, the VTOC, 720, a
  // number beyond the disk) or at one it has already visited. What it passed before that is freed.
  // With 40 linked to 360, for example, sector 40 comes back and the VTOC stays in use.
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
    // The entry number 2 must agree with the one in the trailers written below, so that the damage
    // lies only in the start sector or the link.
    fixture::set_entry(img, 2, 0x42, 2, c.first, "GAME    DAT");
    fixture::reach_slot(img, 2);
    fixture::set_data(img, 40, 2, c.link40, {1});
    // Sector 41 ends the chain with link 0, except in the row that starts there: its link goes to
    // 40, whose own link leads back to 41. The walk then frees 41 and 40 and stops.
    fixture::set_data(img, 41, 2, c.first == 41 ? 40 : 0, {2});
    fixture::set_free(img, 40, false);
    fixture::set_free(img, 41, false);
    // Sectors 40 and 41 are marked in use in each row, whether the chain gets to them or not: 707
    // - 2 = 705. A sector that the walk misses therefore stays in use after the delete.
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
  // The count is already the highest that 16 bits hold. The 200 bytes give back two sectors, and
  // 65535 + 2 = 65537 is stored as 1.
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
  // Only a disk with a second VTOC has the exception for 720. On the other layouts vtoc2 gives
  // null and the condition holds for the whole chain.
  for (unsigned s : chain) fixture::set_free(img, s, s != 720 || fixture::vtoc2(img) == nullptr);
  // The counts are given by the caller as plain numbers and not worked out from the image, so a
  // wrong count in the starting image can't slip into the expected one.
  fixture::set_free_count(img, low);
  if (fixture::vtoc2(img) != nullptr) fixture::set_free_count2(img, high);
  return img;
}

// KEEP.DAT in sector 4, then GAME.BAS (300 bytes) from sector from on.
fixture::Image two_files(const fixture::Layout& l, unsigned from, std::vector<unsigned>* chain,
                         int flag = fixture::DOS_FLAG) {
  // KEEP.DAT holds one sector, so a search for GAME.BAS from 1 begins at sector 5. The delete must
  // leave this first file alone. The sectors of GAME.BAS are handed back through chain.
  fixture::Image img = fixture::blank(l);
  fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(10));
  *chain = fixture::add_file(img, 1, "GAME.BAS", fixture::pattern(300), flag, from);
  return img;
}

// Each sector goes back to the bitmap that holds it, and raises its count.
TEST(Delete, EveryLayout) {
  // Each row builds both disks in one function, since the expected one depends on the chain that
  // the first one got. The checks inside the functions make sure that the fixture placed the file
  // where the row needs it.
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
         // A sector of 128 bytes keeps 125 for data, so 300 bytes need three.
         EXPECT_EQ(chain, (std::vector<unsigned>{5, 6, 7}));
         *after = deleted_to(*before, 1, chain, 706, 0);
       },
       ""},
      {"double density, 253 bytes a sector",
       [](fixture::Image* before, fixture::Image* after) {
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_DOUBLE), 1, &chain);
         // A sector of 256 bytes keeps 253 for data, so the same 300 bytes need only two.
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
         // Sector 720 is skipped, which leaves the file with two sectors below it and one above.
         EXPECT_EQ(chain, (std::vector<unsigned>{718, 719, 721}));
         EXPECT_EQ(fixture::entry(*before, 1)[0], 0x03);
         // Of the 707 sectors below 720, KEEP.DAT has one and GAME.BAS two. Of the 303 above,
         // GAME.BAS has one. The delete must bring these counts back to 706 and 303 separately.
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
         // 0x23 is 0x03 with the lock bit 0x20 added. The lock has to be recognized on this flag
         // as well, and nothing on the disk may change.
         std::vector<unsigned> chain;
         *before = two_files(fixture::layout_of(DENSITY_ENHANCED), 900, &chain, 0x23);
         *after = *before;
       },
       "File GAME.BAS is locked! \n"},
      {"enhanced density, a chain that links to 720",
       [](fixture::Image* before, fixture::Image* after) {
         *before = fixture::blank(fixture::layout_of(DENSITY_ENHANCED));
         // The chain is written by hand as 719, 720, 721, because add_file would step over 720.
         // The walk stops at 720, so only 719 comes back and the count below goes from 706 to 707.
         // Sector 721 lies behind the damage and stays in use, so the second count remains 302.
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
         // The expected disk is made from the sound image, and only then is the second VTOC of the
         // starting one spoiled. The delete must therefore do more than set its own bits: it has
         // to restore the whole second bitmap.
         fixture::Image good = two_files(fixture::layout_of(DENSITY_ENHANCED), 1, &chain);
         *after = deleted_to(good, 1, chain, 706, 303);
         *before = good;
         // These 84 bytes are 672 bits, which repeat the first VTOC's bits for sectors 48 to 719.
         // The next bit, the top one of byte 84, belongs to sector 720. After the delete the copy
         // must be filled in again and 720 marked in use.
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

// A file left open for output may list sectors that the map marks free and
// that a later import took: its delete frees only the sectors of its walk
// that carry its entry number and that no other live chain reaches, and the
// free count rises by those the map marked in use. Entry 1, OPEN.DAT (0x43),
// lists 40-41 and then its walk runs on as the row says; entry 3, NEW.DAT,
// holds 42-43 and exports byte for byte as before.
TEST(Delete, AFileOpenForOutputGivesBackOnlyItsOwnSectors) {
  // The fields describe how OPEN.DAT and NEW.DAT are tangled on the disk; the loop below builds
  // the image from them for each layout.
  struct Case {
    const char* name;
    unsigned link41;           // the link of OPEN.DAT's sector 41
    int owner41;               // the entry number in sector 41's trailer
    bool free41;               // sector 41 marked free
    std::uint8_t other_flag;   // NEW.DAT's flag
    bool end_before_other;     // entry 2 never used: NEW.DAT lies after the end of the directory
    std::string pattern;       // "" for the plain name
    // Sectors that the delete turns from used to free. One that the map marks free beforehand is
    // left out.
    std::vector<unsigned> freed;
    std::string out;
  };
  const std::string damaged = "File OPEN.DAT has a damaged sector chain! \n";
  // In the first rows the walk goes 40, 41, 42, 43, but 42 and 43 carry entry number 3, so only 40
  // and 41 are freed and no damage is reported. In the row with another entry's number, sector 41
  // says 5 and keeps its place in the map. A pattern also prints the name of the file it matched,
  // ahead of a message about damage.
  const std::vector<Case> cases = {
      {"its chain runs into a normal file's", 42, 1, false, 0x42, false, "", {40, 41}, ""},
      {"into a locked file's", 42, 1, false, 0x62, false, "", {40, 41}, ""},
      {"into another open file's", 42, 1, false, 0x43, false, "", {40, 41}, ""},
      {"into a file after the end of the directory", 42, 1, false, 0x42, true, "", {40, 41}, ""},
      {"into a file, by a pattern, named", 42, 1, false, 0x42, false, "O*.*", {40, 41}, "OPEN    DAT \n"},
      {"a sector of another entry's number", 0, 5, false, 0x42, false, "", {40}, ""},
      {"a sector marked free already is not counted", 0, 1, true, 0x42, false, "", {40}, ""},
      {"a link to the VTOC", 360, 1, false, 0x42, false, "", {40, 41}, damaged},
      {"a link to the VTOC, by a pattern", 360, 1, false, 0x42, false, "OPEN.*", {40, 41},
       "OPEN    DAT \n" + damaged},
  };
  for (const fixture::Layout& l : fixture::every_layout()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(l.name) + ": " + c.name);
      fixture::Image img = fixture::blank(l);
      // The last three bytes of a sector are its trailer, so len is 125 or 253, and a pattern of
      // that length fills a sector on each layout.
      const unsigned len = fixture::sector_len(img) - 3;
      const Bytes a = fixture::pattern(len, 1), b = fixture::pattern(len, 2), n1 = fixture::pattern(len, 3),
                  n2 = fixture::pattern(40, 4);
      fixture::set_entry(img, 1, 0x43, 2, 40, "OPEN    DAT");
      fixture::reach_slot(img, 1);
      fixture::set_data(img, 40, 1, 41, a);
      fixture::set_data(img, 41, c.owner41, c.link41, b);
      // A flag of 0x00 ends the directory in front of entry 3, while 0x80 marks a deleted entry
      // that a search passes over. In the first case NEW.DAT can't be found by its name, but its
      // sectors must still be spared.
      if (c.end_before_other)
        fixture::set_entry(img, 2, 0x00, 0, 0, "           ");
      else
        fixture::set_entry(img, 2, 0x80, 0, 0, "GONE    DAT");
      fixture::set_entry(img, 3, c.other_flag, 2, 42, "NEW     DAT");
      fixture::set_data(img, 42, 3, 43, n1);
      fixture::set_data(img, 43, 3, 0, n2);
      // The third argument is true only for sector 41 in the row that wants it marked free. The
      // count below follows the map: three sectors are then in use instead of four.
      for (unsigned s : {40u, 41u, 42u, 43u}) fixture::set_free(img, s, s == 41 && c.free41);
      fixture::set_free_count(img, fixture::free_count(img) - (c.free41 ? 3 : 4));
      // The copy is taken once the starting disk is complete, so whatever is not changed below
      // must come through the delete untouched.
      fixture::Image expected = img;
      fixture::entry(expected, 1)[0] = 0x80;
      unsigned counted = 0;
      for (unsigned s : c.freed) {
        // The bit has to be looked at before it is set, since only a sector that was in use raises
        // the count.
        if (!fixture::is_free(expected, s)) counted++;
        fixture::set_free(expected, s, true);
      }
      fixture::set_free_count(expected, fixture::free_count(expected) + counted);

      TempDir dir;
      fixture::save(img, dir.path("disk.atr"));
      Result r = davazar({"-d", "disk.atr", c.pattern.empty() ? "OPEN.DAT" : c.pattern}, "", dir.dir);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, failed(r.out));
      EXPECT_EQ(fixture::load(dir.path("disk.atr")), expected);
      // The export needs a closed file that can be found by its name. It is skipped where NEW.DAT
      // lies behind the end of the directory or is itself still open for output.
      if (c.end_before_other || c.other_flag == 0x43) continue;
      r = davazar({"-e", "disk.atr", "NEW.DAT"}, "", dir.dir);
      EXPECT_EQ(r.out, "");
      // The file is one full sector and 40 bytes more, joined here as the export should write
      // them. Its sectors 42 and 43 must have kept both their data and their links.
      Bytes whole = n1;
      whole.insert(whole.end(), n2.begin(), n2.end());
      EXPECT_EQ(fixture::read_file(dir.path("NEW.DAT")), whole);
    }
  }
}

// On enhanced density the sectors above 720 an open file gives back raise
// the second VTOC's count, those below the VTOC's.
TEST(Delete, AFileOpenForOutputAcrossBothBitmaps) {
  fixture::Image img = fixture::blank(fixture::layout_of(DENSITY_ENHANCED));
  const Bytes a = fixture::pattern(125, 1), b = fixture::pattern(60, 2);
  // The file goes from 719 straight to 721, one sector in each bitmap. It sits in entry 0, so no
  // earlier entries need preparing.
  fixture::set_entry(img, 0, 0x03, 2, 719, "OPEN    DAT");
  fixture::set_data(img, 719, 0, 721, a);
  fixture::set_data(img, 721, 0, 0, b);
  fixture::set_free(img, 719, false);
  fixture::set_free(img, 721, false);
  // The bits and the counts are separate fields and the fixture sets them separately, so each bit
  // cleared above needs its count lowered here, one for 719 in the VTOC and one for 721 in the
  // second.
  fixture::set_free_count(img, fixture::free_count(img) - 1);
  fixture::set_free_count2(img, fixture::free_count2(img) - 1);
  fixture::Image expected = img;
  fixture::entry(expected, 0)[0] = 0x80;
  fixture::set_free(expected, 719, true);
  fixture::set_free(expected, 721, true);
  // Each count must rise by one. Adding both sectors to the same count would give the right sum in
  // a listing but fail here.
  fixture::set_free_count(expected, fixture::free_count(expected) + 1);
  fixture::set_free_count2(expected, fixture::free_count2(expected) + 1);
  TempDir dir;
  fixture::save(img, dir.path("disk.atr"));
  Result r = davazar({"-d", "disk.atr", "OPEN.DAT"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fixture::load(dir.path("disk.atr")), expected);
}

}  // namespace
