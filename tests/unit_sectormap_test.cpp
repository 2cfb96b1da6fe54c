// The VTOC bitmaps: which bit is which sector, and which sector is offered next.
#include <gtest/gtest.h>

#include <cstring>

#include "dos2/sectormap.h"
#include "fixture.h"
#include "seam.h"
#include "workdir.h"

namespace {

// A disk of density whose bitmaps mark every sector occupied.
disk all_occupied(int density = DENSITY_SINGLE) {
  // Zeroing is what marks every sector occupied, as a set bit means free. It also leaves the
  // VTOC's total at 0, so 720 is not offered unless a test writes 708 there.
  disk d{};
  d.img.layout = density_layout(density);
  return d;
}

// The bit of sector s as the bitmaps of d hold it.
int free_bit(const disk& d, std::uint16_t s) {
  // The null pointer tells map_free that the layout has no second bitmap. Sector 720 is then
  // looked up in the first VTOC, at byte 100, and on enhanced density in the second, at byte 84.
  return map_free(d.vtoc, d.img.layout.vtoc2 != 0 ? d.vtoc2 : nullptr, s) ? 1 : 0;
}

// Sector s is in byte 10 + s / 8 under mask 0x80 >> (s % 8), the lowest sector in the highest bit.
// For 360 that is byte 10 + 45 = 55, mask 0x80; for 943 it is byte 10 + 117 = 127, mask 0x01, the
// last bit of the VTOC.
TEST(SectorMap, BitOfEachSector) {
  struct Case {
    std::uint16_t sector;
    int byte;
    std::uint8_t mask;
  };
  for (const Case& c : std::vector<Case>{{0, 10, 0x80},
                                         {4, 10, 0x08},
                                         {7, 10, 0x01},
                                         {8, 11, 0x80},
                                         {360, 55, 0x80},
                                         {719, 99, 0x01},
                                         {720, 100, 0x80},
                                         {943, 127, 0x01}}) {
    SCOPED_TRACE(c.sector);
    disk d = all_occupied();
    mark_sector(d, c.sector, true);
    // Every byte is compared, not just the expected one, which also shows that mark_sector leaves
    // the free count alone: whoever marks a sector has to adjust the count separately.
    for (int i = 0; i < SECTOR_LEN; i++) EXPECT_EQ(d.vtoc[i], i == c.byte ? c.mask : 0) << "byte " << i;
    EXPECT_EQ(free_bit(d, c.sector), 1);
    mark_sector(d, c.sector, false);
    EXPECT_EQ(d.vtoc[c.byte], 0);
    EXPECT_EQ(free_bit(d, c.sector), 0);
  }
}

// Sector 944 would fall in byte 10 + 118 = 128, one past the 128-byte VTOC, so mark_sector must
// ignore it and larger numbers, and a lookup must report them as in use.
TEST(SectorMap, NumbersBeyondTheBitmapTouchNothing) {
  for (std::uint16_t s : {944, 1023, 8191, 65535}) {
    SCOPED_TRACE(s);
    std::uint8_t guard[SECTOR_LEN];
    disk d = all_occupied();
    std::memset(d.vtoc, 0x5A, sizeof d.vtoc);
    std::memcpy(guard, d.vtoc, sizeof guard);
    mark_sector(d, s, true);
    mark_sector(d, s, false);
    EXPECT_EQ(std::memcmp(d.vtoc, guard, sizeof guard), 0);
    EXPECT_EQ(free_bit(d, s), 0);
  }
}

// A result of 0 means that nothing can be offered, which is unambiguous because sector 0 is never
// given to a file. Sectors 360-368 hold the VTOC and the directory and are passed over even when
// their bits say free: with 360, 361, 368 and 369 free, the answer is 369.
TEST(SectorMap, LowestFreeSectorSkipsVtocDirectoryAndLastSector) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> free;
    std::int32_t offered;
  };
  const std::vector<Case> cases = {
      {"none free", {}, 0},
      {"4 after 1-3 occupied", {4, 5, 100}, 4},
      {"1-3 never, free or not", {1, 2, 3}, 0},
      {"359", {359, 369}, 359},
      {"369 after the directory", {360, 361, 368, 369}, 369},
      {"only VTOC, directory, 0 and 720", {0, 360, 361, 362, 363, 364, 365, 366, 367, 368, 720}, 0},
      {"719", {719, 720}, 719},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    disk d = all_occupied();
    for (std::uint16_t s : c.free) mark_sector(d, s, true);
    EXPECT_EQ(next_free_sector_after(d, 0), c.offered);
  }
}

// These helpers number bits from the lowest, so bit 3 is 0x08. Sectors run the other way within a
// byte, sector 0 being 0x80, so a sector's bit number is 7 - s % 8.
TEST(SectorMap, BitHelpers) {
  std::uint8_t b = 0;
  setbit(&b, 3);
  EXPECT_EQ(b, 0x08);
  EXPECT_EQ(testbit(b, 3), 1);
  EXPECT_EQ(testbit(b, 4), 0);
  setbit(&b, 7);
  clearbit(&b, 3);
  EXPECT_EQ(b, 0x80);
}

}  // namespace

namespace {

// The bitmap is searched and counted a word or a byte at a time; the result
// must be the sector that testing each sector upward gives, and the count of
// sectors it could offer, on any bitmap, and the upward search of an import
// must give it too after each sector taken.
std::int32_t lowest_by_testing_each(const disk& d) {
  // The two loops leave out 360-368 and stop at 719, the plain statement of the rule that the
  // faster search has to match.
  for (std::uint16_t s = 4; s <= 359; s++)
    if (free_bit(d, s)) return s;
  for (std::uint16_t s = 369; s <= 719; s++)
    if (free_bit(d, s)) return s;
  return 0;
}

TEST(SectorMap, SearchAgreesWithTestingEachSector) {
  unsigned x = 12345;
  // The 300 rounds give each of the ten densities 30 bitmaps. At density 0 no bit is set, so the
  // search must return 0 at once; at 9 about nine bits in ten are free.
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE(round);
    int density = round % 10;  // from nearly full to nearly free
    disk d = all_occupied();
    for (int i = 0; i < SECTOR_LEN; i++) {
      std::uint8_t b = 0;
      for (int bit = 0; bit < 8; bit++) {
        // A fixed seed makes each run use the same bitmaps, so a failing round can be repeated.
        // The value is taken from bit 16 upward because the low bits of such a generator repeat
        // after short periods.
        x = x * 1103515245u + 12345u;
        if (static_cast<int>((x >> 16) % 10) < density) b = static_cast<std::uint8_t>(b | (1 << bit));
      }
      d.vtoc[i] = density == 0 && i % 17 != 3 ? 0 : b;
    }
    int count = 0;
    for (std::uint16_t t = 4; t <= 719; t++) count += (t < 360 || t > 368) ? free_bit(d, t) : 0;
    ASSERT_EQ(count_free_sectors(d), count);
    std::int32_t s = next_free_sector_after(d, 0);
    ASSERT_EQ(s, lowest_by_testing_each(d));
    // Taking each offered sector and searching on from it is how an import fills a disk. The
    // reference starts from the bottom each time, so agreement proves that searching only upward
    // skips no free sector. Every pass uses up one free bit, and the loop ends when 0 comes back.
    while (s != 0) {
      mark_sector(d, static_cast<std::uint16_t>(s), false);
      std::int32_t next = next_free_sector_after(d, static_cast<std::uint16_t>(s));
      ASSERT_EQ(next, lowest_by_testing_each(d)) << "after " << s;
      s = next;
    }
  }
}

}  // namespace

namespace {


// The second VTOC's bitmap starts at sector 48, so sector s is in its byte (s - 48) / 8: 720 gives
// 672 / 8 = 84, and 1023 gives 975 / 8 = 121, mask 0x01. Bits below 720 are repeated there, yet
// mark_sector changes the first VTOC alone for them, as the 719 row shows; write_vtoc makes the
// repeat.
TEST(SectorMap, BitOfEachSectorInEveryLayout) {
  struct Case {
    int density;
    std::uint16_t sector;
    bool second;  // in vtoc2
    int byte;
    std::uint8_t mask;
  };
  const std::vector<Case> cases = {
      {DENSITY_SINGLE, 720, false, 100, 0x80},   {DENSITY_DOUBLE, 720, false, 100, 0x80},
      {DENSITY_DOUBLE, 4, false, 10, 0x08},      {DENSITY_ENHANCED, 719, false, 99, 0x01},
      {DENSITY_ENHANCED, 720, true, 84, 0x80},   {DENSITY_ENHANCED, 721, true, 84, 0x40},
      {DENSITY_ENHANCED, 1000, true, 119, 0x80}, {DENSITY_ENHANCED, 1023, true, 121, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.density) + ": sector " + std::to_string(c.sector));
    disk d = all_occupied(c.density);
    mark_sector(d, c.sector, true);
    for (int i = 0; i < SECTOR_LEN; i++) {
      EXPECT_EQ(d.vtoc[i], !c.second && i == c.byte ? c.mask : 0) << "VTOC byte " << i;
      EXPECT_EQ(d.vtoc2[i], c.second && i == c.byte ? c.mask : 0) << "second VTOC byte " << i;
    }
    EXPECT_EQ(free_bit(d, c.sector), 1);
    mark_sector(d, c.sector, false);
    EXPECT_EQ(free_bit(d, c.sector), 0);
  }
  // Beyond the second bitmap nothing is touched, its free count included.
  for (std::uint16_t s : {1024, 1039, 65535}) {
    // By the same formula 1024 would land in byte (1024 - 48) / 8 = 122, the first one after the
    // bitmap.
    SCOPED_TRACE(s);
    disk d = all_occupied(DENSITY_ENHANCED);
    std::memset(d.vtoc2, 0x5A, sizeof d.vtoc2);
    mark_sector(d, s, true);
    mark_sector(d, s, false);
    EXPECT_EQ(std::vector<std::uint8_t>(d.vtoc2, d.vtoc2 + SECTOR_LEN), std::vector<std::uint8_t>(SECTOR_LEN, 0x5A));
    EXPECT_EQ(free_bit(d, s), 0);
  }
}

// Enhanced density goes on from 721 once 719 is taken and never offers 720;
// no layout offers the boot sectors 1-3, whatever their bits say; the 708
// form offers 720 last.
TEST(SectorMap, LowestFreeSectorInEveryLayout) {
  struct Case {
    const char* name;
    int density;
    std::vector<std::uint16_t> free;
    std::int32_t offered;
    // How many sectors could be offered in all, not how many bits are set: with 360, 368, 720 and
    // 1023 free on enhanced density it is 1.
    int count;
    std::uint16_t total;  // the VTOC's total
  };
  const std::vector<Case> cases = {
      {"single: 1-3 never", DENSITY_SINGLE, {1, 2, 3}, 0, 0, 707},
      {"single, 708 form: 720", DENSITY_SINGLE, {720}, 720, 1, 708},
      {"single, 708 form: 720 last", DENSITY_SINGLE, {720, 719}, 719, 2, 708},
      {"single, 708 form: 1-3 never", DENSITY_SINGLE, {1, 2, 3}, 0, 0, 708},
      {"single, total 707: never 720", DENSITY_SINGLE, {720}, 0, 0, 707},
      {"double, 708 form: 720", DENSITY_DOUBLE, {720}, 720, 1, 708},
      {"enhanced, total 708: never 720", DENSITY_ENHANCED, {720}, 0, 0, 708},
      {"single: nothing above 719", DENSITY_SINGLE, {720, 721, 1023}, 0, 0, 707},
      {"double: 1-3 never", DENSITY_DOUBLE, {1, 2, 3}, 0, 0, 707},
      {"double: 4", DENSITY_DOUBLE, {2, 4, 5}, 4, 2, 707},
      {"double: 719", DENSITY_DOUBLE, {719, 720}, 719, 1, 707},
      {"enhanced: below 720 first", DENSITY_ENHANCED, {719, 720, 721}, 719, 2, 707},
      {"enhanced: 721 after 719", DENSITY_ENHANCED, {720, 721, 1023}, 721, 2, 707},
      {"enhanced: never 720", DENSITY_ENHANCED, {720}, 0, 0, 707},
      {"enhanced: 1023", DENSITY_ENHANCED, {360, 368, 720, 1023}, 1023, 1, 707},
      {"enhanced: 1-3 never", DENSITY_ENHANCED, {1, 3, 1023}, 1023, 1, 707},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    disk d = all_occupied(c.density);
    // On single and double density a total of 708 is what lets 720 be offered; with 707 the same
    // free bit is ignored. Enhanced density ignores it under either total.
    put16(d.vtoc + VTOC_TOTAL, c.total);
    for (std::uint16_t s : c.free) mark_sector(d, s, true);
    EXPECT_EQ(next_free_sector_after(d, 0), c.offered);
    EXPECT_EQ(count_free_sectors(d), c.count);
  }
}

// The search and the count must agree with testing each sector a file may
// take, in turn, on any bitmaps.
TEST(SectorMap, SearchAgreesWithTestingEachSectorInEveryLayout) {
  struct Range {
    std::uint16_t first, last;
  };
  struct Case {
    int density;
    // The ranges stand in the order in which sectors must be offered, so 720 comes as a range of
    // its own at the end in the 708 form, and enhanced density steps from 719 to 721.
    std::vector<Range> ranges;
    std::uint16_t total;  // the VTOC's total, set after the random bits
  };
  const std::vector<Case> cases = {
      {DENSITY_SINGLE, {{4, 359}, {369, 719}}, 707},
      {DENSITY_SINGLE, {{4, 359}, {369, 719}, {720, 720}}, 708},
      {DENSITY_DOUBLE, {{4, 359}, {369, 719}}, 707},
      {DENSITY_DOUBLE, {{4, 359}, {369, 719}, {720, 720}}, 708},
      {DENSITY_ENHANCED, {{4, 359}, {369, 719}, {721, 1023}}, 708},
  };
  unsigned x = 777;
  for (const Case& c : cases) {
    for (int round = 0; round < 100; round++) {
      SCOPED_TRACE(std::to_string(c.density) + ", total " + std::to_string(c.total) + ", round " +
                   std::to_string(round));
      disk d = all_occupied(c.density);
      int density = round % 10;
      // The second bitmap gets random bits on single and double density too, where neither the
      // search nor the count may be influenced by it.
      for (std::uint8_t* map : {d.vtoc, d.vtoc2}) {
        for (int i = 0; i < SECTOR_LEN; i++) {
          std::uint8_t b = 0;
          for (int bit = 0; bit < 8; bit++) {
            x = x * 1103515245u + 12345u;
            if (static_cast<int>((x >> 16) % 10) < density) b = static_cast<std::uint8_t>(b | (1 << bit));
          }
          map[i] = b;
        }
      }
      // The random fill covers the whole VTOC sector, its total included, so the total is written
      // afterwards; otherwise chance would decide whether 720 may be offered.
      put16(d.vtoc + VTOC_TOTAL, c.total);
      // Capturing d by reference lets each call see the sectors taken since the last one.
      auto lowest = [&c, &d]() -> std::int32_t {
        for (const Range& r : c.ranges)
          for (unsigned t = r.first; t <= r.last; t++)
            if (free_bit(d, static_cast<std::uint16_t>(t))) return static_cast<std::int32_t>(t);
        return 0;
      };
      int count = 0;
      for (const Range& r : c.ranges)
        for (unsigned t = r.first; t <= r.last; t++) count += free_bit(d, static_cast<std::uint16_t>(t));
      ASSERT_EQ(count_free_sectors(d), count);
      std::int32_t s = next_free_sector_after(d, 0);
      ASSERT_EQ(s, lowest());
      while (s != 0) {
        mark_sector(d, static_cast<std::uint16_t>(s), false);
        std::int32_t next = next_free_sector_after(d, static_cast<std::uint16_t>(s));
        ASSERT_EQ(next, lowest()) << "after " << s;
        s = next;
      }
    }
  }
}

// Each sector given back raises the count of the bitmap that holds it. A
// link to a sector no file may hold (720 outside the 708 form) ends the walk:
// the sectors before it are given back, it and those after it stay in use.
TEST(SectorMap, FreeChainRaisesTheCountOfEachBitmap) {
  // Counts start from 100 and 200, which need not match the bitmaps, because only the rise is
  // tested. The chain 718, 719, 721, 1023 has two sectors on each side of 720, so the counts end
  // at 102 and 202.
  struct Case {
    const char* name;
    int density;
    std::vector<unsigned> chain;
    unsigned walked;      // the sectors given back, the first of chain
    unsigned low, high;   // the counts afterwards, from 100 and 200
    unsigned total;       // the VTOC's total
  };
  const std::vector<Case> cases = {
      {"single, 720 ends the walk", DENSITY_SINGLE, {718, 719, 720}, 2, 102, 0, 707},
      {"single, 708 form, through 720", DENSITY_SINGLE, {718, 719, 720}, 3, 103, 0, 708},
      {"single, 360 ends the walk", DENSITY_SINGLE, {100, 360, 101}, 1, 101, 0, 707},
      {"double", DENSITY_DOUBLE, {4, 600, 719}, 3, 103, 0, 707},
      {"double, 3 ends the walk", DENSITY_DOUBLE, {4, 3}, 1, 101, 0, 707},
      {"enhanced, below 720", DENSITY_ENHANCED, {40, 41}, 2, 102, 200, 1010},
      {"enhanced, across 720", DENSITY_ENHANCED, {718, 719, 721, 1023}, 4, 102, 202, 1010},
      {"enhanced, 720 ends the walk", DENSITY_ENHANCED, {718, 719, 720, 721}, 2, 102, 200, 1010},
      {"enhanced, above 720 only", DENSITY_ENHANCED, {900, 800}, 2, 100, 202, 1010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Image img = fixture::blank(c.density);
    for (std::size_t i = 0; i < c.chain.size(); i++) {
      // Each sector links to the next of the chain and the last links to 0, the regular end of a
      // file. A forbidden sector is thus reached only through the link of the one before it.
      fixture::set_data(img, c.chain[i], 1, i + 1 < c.chain.size() ? c.chain[i + 1] : 0, {1});
      fixture::set_free(img, c.chain[i], false);
    }
    fixture::set_free_count(img, 100);
    if (c.density == DENSITY_ENHANCED) fixture::set_free_count2(img, 200);
    put16(fixture::vtoc(img) + VTOC_TOTAL, static_cast<std::uint16_t>(c.total));
    WorkDir work;
    fixture::save(img, "disk.xfd");
    disk d;
    ASSERT_TRUE(open_disk(d, "disk.xfd"));
    read_vtoc(d);
    EXPECT_EQ(free_chain(d, static_cast<std::uint16_t>(c.chain[0])), c.walked);
    EXPECT_EQ(get16(d.vtoc + VTOC_FREE), c.low);
    if (c.density == DENSITY_ENHANCED) {
      EXPECT_EQ(get16(d.vtoc2 + VTOC2_FREE), c.high);
    }
    // The walk counts as damaged only when it ends on a forbidden link. On enhanced density 718,
    // 719, 720, 721 gives back two of four and sets the flag, while 900, 800 reaches its 0 link
    // and leaves it clear.
    EXPECT_EQ(d.chain_damaged, c.walked < c.chain.size());
    for (std::size_t i = 0; i < c.chain.size(); i++)
      EXPECT_EQ(free_bit(d, static_cast<std::uint16_t>(c.chain[i])), i < c.walked ? 1 : 0) << c.chain[i];
    image_close(&d.img);
  }
}

}  // namespace
