// The VTOC bitmap: which bit is which sector, and which sector is offered next.
#include <gtest/gtest.h>

#include <cstring>

#include "dos2/sectormap.h"
#include "image/image.h"

namespace {

void all_occupied() { std::memset(vtoc, 0, sizeof vtoc); }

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
    all_occupied();
    mark_sector(c.sector, 'F');
    for (int i = 0; i < SECTOR_LEN; i++) EXPECT_EQ(vtoc[i], i == c.byte ? c.mask : 0) << "byte " << i;
    EXPECT_EQ(free_sector(c.sector), 1);
    mark_sector(c.sector, 'O');
    EXPECT_EQ(vtoc[c.byte], 0);
    EXPECT_EQ(free_sector(c.sector), 0);
  }
}

TEST(SectorMap, NumbersBeyondTheBitmapTouchNothing) {
  for (std::uint16_t s : {944, 1023, 8191, 65535}) {
    SCOPED_TRACE(s);
    std::uint8_t guard[SECTOR_LEN];
    std::memset(vtoc, 0x5A, sizeof vtoc);
    std::memcpy(guard, vtoc, sizeof guard);
    mark_sector(s, 'F');
    mark_sector(s, 'O');
    EXPECT_EQ(std::memcmp(vtoc, guard, sizeof guard), 0);
    EXPECT_EQ(free_sector(s), 0);
  }
}

TEST(SectorMap, LowestFreeSectorSkipsVtocDirectoryAndLastSector) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> free;
    std::int32_t offered;
  };
  const std::vector<Case> cases = {
      {"none free", {}, 0},
      {"4 after 1-3 occupied", {4, 5, 100}, 4},
      {"sector 1", {1, 2}, 1},
      {"359", {359, 369}, 359},
      {"369 after the directory", {360, 361, 368, 369}, 369},
      {"only VTOC, directory, 0 and 720", {0, 360, 361, 362, 363, 364, 365, 366, 367, 368, 720}, 0},
      {"719", {719, 720}, 719},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    all_occupied();
    for (std::uint16_t s : c.free) mark_sector(s, 'F');
    EXPECT_EQ(next_free_sector(), c.offered);
  }
}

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
std::int32_t lowest_by_testing_each() {
  for (std::uint16_t s = 1; s <= 359; s++)
    if (free_sector(s)) return s;
  for (std::uint16_t s = 369; s <= 719; s++)
    if (free_sector(s)) return s;
  return 0;
}

TEST(SectorMap, SearchAgreesWithTestingEachSector) {
  unsigned x = 12345;
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE(round);
    int density = round % 10;  // from nearly full to nearly free
    for (int i = 0; i < SECTOR_LEN; i++) {
      std::uint8_t b = 0;
      for (int bit = 0; bit < 8; bit++) {
        x = x * 1103515245u + 12345u;
        if (static_cast<int>((x >> 16) % 10) < density) b = static_cast<std::uint8_t>(b | (1 << bit));
      }
      vtoc[i] = density == 0 && i % 17 != 3 ? 0 : b;
    }
    int count = 0;
    for (std::uint16_t t = 1; t <= 719; t++) count += (t < 360 || t > 368) ? free_sector(t) : 0;
    ASSERT_EQ(count_free_sectors(), count);
    std::int32_t s = next_free_sector();
    ASSERT_EQ(s, lowest_by_testing_each());
    while (s != 0) {
      mark_sector(static_cast<std::uint16_t>(s), 'O');
      std::int32_t next = next_free_sector_after(static_cast<std::uint16_t>(s));
      ASSERT_EQ(next, lowest_by_testing_each()) << "after " << s;
      s = next;
    }
  }
}

}  // namespace
